// The tabard designer's pickers: colours, emblem and pattern.
#include "Vy/Ui/Guild/VnGuildTabard.h"

#include "Vy/Ui/Guild/GuildUiLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrBody.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Const/ConstColor.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

#include <cmath>
#include <cstring>

using namespace guildui;

// ---- The pickers' state -----------------------------------------------------------------------

namespace
{
// Slots run background, emblem, pattern, while the record stores background, pattern, emblem, so
// the last two cross over: slot 1 uses word 2 and slot 2 uses word 1. Set and Write both index
// through this table, which is what keeps a record unchanged in order when it is read and written
// back.
constexpr unsigned s_slotWord[3] = {0, 2, 1};
// Indexed by slot, as is s_slotName. The slot number is also the button's child code, so the
// entries must stay in the order of the VN_TABARD_COLOR_ codes.
constexpr uint32_t s_slotText[3] = {1030, 1029, 1031};
constexpr const char16_t* s_slotName[3] = {u"BtnBackground", u"BtnEmblem", u"BtnPattern"};
} // namespace

// Reads words 0 to 2 and leaves current alone, so a picker that takes a new record stays on the
// slot the player was editing. The pointer is used unchecked; the callers test it for null first.
void GuildTabardColors::Set(const uint32_t* tabard)
{
    for (unsigned slot = 0; slot < 3; ++slot)
        slots[slot] = ConstColorUnpackGuild(tabard[s_slotWord[slot]]);
}

// Touches only words 0 to 2, so the pickers can fill one shared record in any order without
// overwriting each other's words. Colour id 3 at brightness 8 is stored as 3 * 16 + 8 = 56.
void GuildTabardColors::Write(uint32_t* tabard) const
{
    for (unsigned slot = 0; slot < 3; ++slot)
        tabard[s_slotWord[slot]] = ConstColorPackGuild(slots[slot]);
}

void GuildTabardColors::Random()
{
    for (ConstColorGuild& slot : slots)
    {
        // The mask keeps both values in 0 to 15, the span of the slider and of the swatches.
        // Brightness takes the first number of each pair, so swapping the two calls would give
        // other colours from the same random sequence.
        slot.brightness = RandomUnsigned() & 15;
        slot.colorId = RandomUnsigned() & 15;
    }
}

void GuildTabardColors::Swatches(uint32_t (&out)[GUILD_TABARD_SWATCHES]) const
{
    // Swatch i has colour id i, so a position in the array doubles as a colour id; the colour
    // picker relies on this both when it marks the selection and when it stores a click. A current
    // slot past 2 falls back to slot 0.
    for (uint32_t i = 0; i < GUILD_TABARD_SWATCHES; ++i)
        out[i] = ConstColorPackGuild({i, slots[current < 3 ? current : 0].brightness});
}

void GuildTabardPattern::Set(const uint32_t* tabard)
{
    // Out-of-range words wrap instead of being rejected: type 11 becomes 11 % 9 = 2. Step's
    // arithmetic needs both values below their limits, and this keeps them there whatever the
    // record holds.
    type = tabard[3] % GUILD_TABARD_PATTERN_TYPES;
    variant = tabard[4] % GUILD_TABARD_PATTERN_VARIANTS;
}

void GuildTabardPattern::Write(uint32_t* tabard, const uint32_t* current) const
{
    tabard[3] = type;
    tabard[4] = variant;
    // No arrow edits this word; it is carried over so that a newly written record agrees with the
    // guild's present one.
    tabard[6] = current ? current[6] : 0;
}

void GuildTabardPattern::Random()
{
    type = RandomUnsigned() % GUILD_TABARD_PATTERN_TYPES;
    variant = RandomUnsigned() % GUILD_TABARD_PATTERN_VARIANTS;
}

// The large arrows change the type and keep the variant. The small ones walk all 9 * 32 = 288
// combinations as one ring, carrying into the type when the variant runs off either end.
void GuildTabardPattern::Step(uint32_t button)
{
    const uint32_t types = GUILD_TABARD_PATTERN_TYPES, variants = GUILD_TABARD_PATTERN_VARIANTS;
    switch (button)
    {
        case VN_TABARD_PATTERN_LEFT_LARGE:
            // The type is unsigned, so the count is added before 1 is taken off: type 0 gives (0 +
            // 9 - 1) % 9 = 8 instead of wrapping to a huge number.
            type = (type + types - 1) % types;
            break;
        case VN_TABARD_PATTERN_RIGHT_LARGE:
            type = (type + 1) % types;
            break;
        case VN_TABARD_PATTERN_LEFT:
            // At variant 0 the step borrows from the type: type 3, variant 0 goes to type 2,
            // variant 31.
            if (variant)
                --variant;
            else
            {
                variant = variants - 1;
                type = (type + types - 1) % types;
            }
            break;
        case VN_TABARD_PATTERN_RIGHT:
            // The opposite carry: type 3, variant 31 goes to type 4, variant 0, and type 8,
            // variant 31 comes round to type 0, variant 0.
            if (variant + 1 < variants)
                ++variant;
            else
            {
                variant = 0;
                type = (type + 1) % types;
            }
            break;
        default:
            break;
    }
}

unsigned GuildTabardRandomEmblem(unsigned current, unsigned count)
{
    // An empty emblem table has to be caught here, as the remainder below would divide by zero.
    if (!count)
        return 0;
    const unsigned index = RandomUnsigned() % count;
    // A draw that hits the current emblem moves on to the next one, wrapping at the end: with 5
    // emblems, current 4 and draw 4, the result is (4 + 1) % 5 = 0. With a single emblem the
    // result is 0 again.
    return index == current ? (index + 1) % count : index;
}

// ---- Image button ------------------------------------------------------------------------------

namespace
{
constexpr unsigned IMAGE_BTN_SIDE = 21, IMAGE_BTN_IMAGES = 10;
// One list serves every image button. It is created when the class is initialised and closed when
// the class shuts down, not per button.
HFrameImageList s_imageBtnList;
} // namespace

unsigned VnImageBtnImage(uint32_t argument, bool pushed)
{
    unsigned first = 0;
    switch (argument)
    {
        case VN_IMAGE_BTN_LEFT:
            first = 2;
            break;
        case VN_IMAGE_BTN_RIGHT:
            first = 4;
            break;
        case VN_IMAGE_BTN_RIGHT_LARGE:
            first = 6;
            break;
        case VN_IMAGE_BTN_ZOOM:
            first = 8;
            break;
        default:
            // VN_IMAGE_BTN_LEFT_LARGE has no case of its own and gets its pair, 0 and 1, from
            // here.
            first = 0;
            break;
    }
    // The pushed image directly follows the normal one, so VN_IMAGE_BTN_RIGHT shows 4 at rest and
    // 4 + 1 = 5 while pushed.
    return first + (pushed ? 1 : 0);
}

// Runs as an extra class on top of a game button: it takes over the drawing, caption and inset
// messages and hands the rest to FrameDefProc.
uintptr_t VnImageBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_imageBtnList, "!s_imageList");
            s_imageBtnList =
                UiImageListCreate(VN_IMAGE_BTN_ART, 0, UI_ART_OP, 18,
                                  {IMAGE_BTN_SIDE, IMAGE_BTN_SIDE}, {128, 64}, IMAGE_BTN_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_imageBtnList, "s_imageList");
            HandleClose(s_imageBtnList);
            s_imageBtnList = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Only element 0 draws anything. The other elements are answered with 0 as well,
            // without reaching the default handling, so the button's usual parts do not appear
            // around the image.
            if (e.element == 0)
            {
                // The class argument given to FrameAddClass arrives in the header's flags along
                // with the dispatchable bit. That bit must be masked off, or no argument would
                // match its case in VnImageBtnImage.
                const uint32_t argument = hdr.flags & ~CLASS_FLAG_DISPATCHABLE;
                UiAddImage(hdr.frameId, e.rect, s_imageBtnList,
                           VnImageBtnImage(argument, CtlGetMsg87(hdr.frameId) != 0), e.layer);
            }
            return 0;
        }
        case CTLBTN_MSG_DRAW_CAPTION:
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned VnImageBtnCreate(unsigned parent, uint32_t code, uint32_t argument, const char16_t* name)
{
    const unsigned button = FrameCreate(parent, 0x40000, code, UiCtlBtnFrameProc, 0, name);
    // The class can only be added to an existing frame, so a failed create skips it and the caller
    // gets 0.
    if (button)
        FrameAddClass(button, VnImageBtnProc, argument);
    return button;
}

namespace
{

// ---- Colour picker ----------------------------------------------------------------------------

class CTabardColor : public CtlInstance<CTabardColor>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The loop index becomes the child code, which ShowSlot, OnNotify and Layout later use to
        // find a slot's button or to recognise its press.
        for (uint32_t slot = 0; slot < 3; ++slot)
        {
            const unsigned button = UiCtlBtnCreate(m_frameId, slot == 1 ? 0x180000 : 0x80000, slot,
                                                   s_slotText[slot], s_slotName[slot]);
            FrameEnable(button, true);
        }
        // The same 0 to 15 span that a slot's brightness has in the packed word, so every slider
        // position can be stored.
        const CtlSliderRange range = {0, 15};
        FrameCreate(m_frameId, 0, VN_TABARD_COLOR_BRIGHTNESS, UiCtlSliderFrameProc,
                    (uintptr_t)&range, u"Brightness");
        // Without a tabard the slots keep their defaults, colour id 0 at brightness 8.
        if (createParam)
            m_colors.Set((const uint32_t*)createParam);
        // Besides setting the buttons and the slider, this first call creates the swatch control,
        // so it has to come after the slider and before the form is applied to the children.
        ShowSlot();
        FrameApplyForm(m_frameId, u"VnGuildTabardColor");
    }

    // The parent drives the picker with the random, write and set messages. Those handlers do not
    // tell the parent of a change themselves; that notification is sent from OnNotify, for changes
    // made on the child controls.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case VN_TABARD_MSG_RANDOM:
                m_colors.Random();
                ShowSlot();
                break;
            case VN_TABARD_MSG_WRITE:
                ASSERT_TEXT(lparam, "tabard");
                m_colors.Write((uint32_t*)lparam);
                break;
            case VN_TABARD_MSG_SET:
                // A null record is ignored and the present colours stay.
                if (wparam)
                {
                    m_colors.Set((const uint32_t*)wparam);
                    ShowSlot();
                }
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

private:
    // The current slot's button pressed and the others not, the slider at the current slot's
    // brightness and the swatches at it.
    void ShowSlot()
    {
        for (uint32_t slot = 0; slot < 3; ++slot)
            if (const unsigned button = Child(m_frameId, slot))
                FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, slot == m_colors.current, 0);
        // Should the slider report this position back, OnNotify finds it equal to the stored
        // brightness and stops there, so switching slots does not count as a change.
        FrameSendMsg(Child(m_frameId, VN_TABARD_COLOR_BRIGHTNESS), 85,
                     (uintptr_t)(int32_t)m_colors.slots[m_colors.current].brightness, 0);
        Swatches();
    }

    // The 16 swatches at the current slot's brightness, its colour id selected.
    void Swatches()
    {
        m_colors.Swatches(m_swatches);
        const int32_t selected = (int32_t)m_colors.slots[m_colors.current].colorId;
        // Once the control exists it is updated in place. Only the first call gets past this block
        // and creates it.
        if (const unsigned pick = Child(m_frameId, VN_TABARD_COLOR_PICK))
        {
            FrameSendMsg(pick, GM_COLOR_PICK_MSG_SET, (uintptr_t)m_swatches, (uintptr_t)selected);
            return;
        }
        const GmColorPickParam param = {m_swatches, 1, 0, GUILD_TABARD_SWATCHES, 2, selected};
        FrameCreate(m_frameId, 0, VN_TABARD_COLOR_PICK, GmCtlColorPickProc, (uintptr_t)&param,
                    u"ColorPick");
        // The new child has no place yet; the requested layout pass lets Layout put it under the
        // slider.
        FrameRequestLayout(m_frameId);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // Choosing a slot changes only what is shown, not the colours, so the parent is not told.
        if (n.childCode < 3 && n.notifyId == NOTIFY_PRESSED)
        {
            m_colors.current = n.childCode;
            ShowSlot();
        }
        else if (n.childCode == VN_TABARD_COLOR_BRIGHTNESS && (n.notifyId == 8 || n.notifyId == 9))
        {
            const uint32_t value = (uint32_t)(int32_t)n.wparam & 15;
            // Stops repeated reports of the same value, including one caused by ShowSlot moving
            // the slider, before they reach the parent as a change.
            if (value == m_colors.slots[m_colors.current].brightness)
                return;
            m_colors.slots[m_colors.current].brightness = value;
            // Only the swatches are refreshed. ShowSlot would also send the slider the value it
            // has just reported.
            Swatches();
            FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
        }
        else if (n.childCode == VN_TABARD_COLOR_PICK && n.notifyId == 7 &&
                 n.wparam < GUILD_TABARD_SWATCHES)
        {
            // The clicked position is the colour id, since swatch i is built from id i. The swatch
            // colours depend on brightness alone, so they need no rebuilding.
            m_colors.slots[m_colors.current].colorId = (uint32_t)n.wparam;
            FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
        }
    }

    void Layout(const FrameMsgLayout& l)
    {
        // Each button gives up 2 units of its third as a gap: a width of 300 puts buttons 98 wide
        // at 0, 100 and 200.
        const float bw = l.clientWidth / 3, bh = 24;
        for (uint32_t slot = 0; slot < 3; ++slot)
            if (const unsigned b = Child(m_frameId, slot))
                PlaceTop(b, l.clientHeight, slot * bw, 0, bw - 2, bh);
        if (const unsigned slider = Child(m_frameId, VN_TABARD_COLOR_BRIGHTNESS))
            PlaceTop(slider, l.clientHeight, 0, bh + 4, l.clientWidth, 20);
        // The swatches take what is left under the 24 of the buttons, a gap of 4, the 20 of the
        // slider and another gap of 4. A height of 100 leaves 48, and below 52 the maximum keeps
        // the height from going negative.
        if (const unsigned pick = Child(m_frameId, VN_TABARD_COLOR_PICK))
            Place(pick, {0, 0}, {l.clientWidth, std::max(l.clientHeight - bh - 28, 0.0f)});
    }

    GuildTabardColors m_colors;
    // A member, not a local, because the swatch control is handed this array's address both when
    // it is created and when it is updated.
    uint32_t m_swatches[GUILD_TABARD_SWATCHES] = {};
};

// ---- Emblem picker ----------------------------------------------------------------------------

constexpr float EMBLEM_SIDE = 64;
// The view: aligned to its bottom, its scroll bar along the bottom.
constexpr uint32_t EMBLEM_VIEW_STYLES = CTL_VIEW_STYLE_ALIGN_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;
// Room under the two rows for the view's bar: the skin's 16 and the view's gap of 4 above it.
constexpr float EMBLEM_BAR_ROOM = 16 + 4;
// Comes to 2 * 64 + 20 = 148, the fixed height the picker reports in OnMeasure.
constexpr float EMBLEM_PICKER_HEIGHT = 2 * EMBLEM_SIDE + EMBLEM_BAR_ROOM;
constexpr uint32_t EMBLEM_SCROLL_TIMER = 0;
constexpr float EMBLEM_SCROLL_SECONDS = 0.1f;
// Some of these values equal the pickers' own codes: 84 is also VN_TABARD_MSG_RANDOM and 7 is also
// VN_TABARD_NOTIFY_CHANGED. They do not collide because they pass between the entries, the list
// and the emblem picker, not between a picker and its parent.
enum : uint32_t
{
    ENTRY_MSG_SELECT = 84,   // wparam: selected or not
    ENTRY_NOTIFY_CLICK = 7,  // wparam: the entry's emblem
    LIST_MSG_SET_LAYOUT = 96,
    LIST_MSG_SET_MEASURE = 97,
};

// An emblem entry: its own image in the class's emblem list, composed from the layout art's
// background, the emblem's picture tinted in the lightest guild colour, and on the extra layer the
// frame (with the highlight under it while selected). It is composed at the first paint and again
// at the first paint after the selection changed, not on every paint.
class CTabardEmblemEntry : public CtlInstance<CTabardEmblemEntry>
{
public:
    // Sets up two lists shared by all entries: the layout art, which is only copied from, and an
    // initially empty list in which each entry owns one composed image.
    static void OnClassInit()
    {
        const Coord2u image = {VN_EMBLEM_IMAGE_SIDE, VN_EMBLEM_IMAGE_SIDE};
        sm_layoutImgList = UiImageListCreate(VN_EMBLEM_LAYOUT_ART, GR_FORMAT_ARGB8888,
                                             GR_TEXOP_BLEND, 0, image, VN_EMBLEM_LAYOUT_ART_DIMS,
                                             VN_EMBLEM_LAYOUT_IMAGES);
        sm_emblemImgList =
            FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, GR_TEXOP_BLEND, 0, image);
        // Compose puts the frame and the highlight on this second layer through EXTRA_LAYER, so it
        // has to exist before the first entry is painted.
        if (sm_emblemImgList)
            FrameImageListAddLayer(sm_emblemImgList, GR_FORMAT_ARGB8888, GR_TEXOP_BLEND, 0);
    }

    static void OnClassShutdown()
    {
        HandleCloseSafe(sm_layoutImgList);
        HandleCloseSafe(sm_emblemImgList);
    }

    void OnCreate(uintptr_t createParam)
    {
        m_index = (uint32_t)createParam;
        // Without the shared list m_image stays NO_IMAGE, and both painting and OnDestroy skip the
        // image.
        if (sm_emblemImgList)
            m_image = FrameImageListAllocIndex(sm_emblemImgList);
        const uint32_t fileId = ConstGuildGetEmblem(m_index);
        ASSERT_TEXT(fileId, "fileId");
        char16_t path[16];
        FileMakeArchivePath(fileId, path);
        m_texture = GrTextureCreateFromFile(path, VN_EMBLEM_TEXTURE_FLAGS);
        // The pictures are twice the entry's size: the second level is the one shown.
        GrTextureRemoveLevel(m_texture, 1);
        // The tint is fixed at colour id 15, brightness 15, so the pictures do not follow the
        // emblem colour chosen in the colour picker.
        ConstDyeRecord tint;
        ConstColorGuildToDye({15, 15}, &tint);
        GrTextureAdjust(m_texture, tint.brightness, tint.contrast, tint.hue, tint.saturation,
                        tint.lightness);
        // The picture's alpha lies in the lower half of the range (the cape's emblem mask): the
        // entry shows it at full strength.
        GrTextureUnpack(m_texture, 1);
    }

    void OnDestroy()
    {
        HandleCloseSafe(m_texture);
        // Gives the image's place back to the shared list, which outlives the entry. The test
        // mirrors the one in OnCreate, so only an index that was really allocated is freed.
        if (sm_emblemImgList && m_image != NO_IMAGE)
            FrameImageListFreeIndex(sm_emblemImgList, m_image);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case ENTRY_MSG_SELECT:
                // A repeated state is ignored, which spares a needless recomposition. It also
                // makes it harmless to deselect an entry that was not selected, as happens on the
                // picker's first Select.
                if (m_selected != (wparam != 0))
                {
                    m_selected = wparam != 0;
                    // The image is now stale. Clearing the frame's content brings on a new paint,
                    // and that paint composes the image again.
                    m_composed = false;
                    FrameClearContent(m_frameId);
                }
                break;
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                    FrameNotifyParent(m_frameId, ENTRY_NOTIFY_CLICK, m_index, 0);
                break;
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                if ((paint.layers & 0x1) && sm_emblemImgList && m_image != NO_IMAGE)
                {
                    if (!m_composed)
                        Compose();
                    m_composed = true;
                    UiAddImage(m_frameId, paint.outer, sm_emblemImgList, m_image, 0);
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {EMBLEM_SIDE, EMBLEM_SIDE}; }

private:
    // Marks an entry that holds no place in the shared list.
    static constexpr unsigned NO_IMAGE = ~0u;
    // Layout art images and the image list flags that say where and how each goes.
    static constexpr unsigned FRAME = 0, HIGHLIGHT = 1, BACKGROUND = 2;
    static constexpr uint32_t COPY = 0, BLEND = 1, EXTRA_LAYER = 2;

    void Compose() const
    {
        // The same image is composed again after each selection change, so the background is
        // copied over the old contents first and the emblem blended on top. In the other order the
        // copy would wipe out the emblem.
        FrameImageListCopy(sm_emblemImgList, m_image, sm_layoutImgList, BACKGROUND, COPY);
        FrameImageListBlit(sm_emblemImgList, m_image, m_texture, {0, 0}, 0, BLEND);
        if (m_selected)
            FrameImageListCopy(sm_emblemImgList, m_image, sm_layoutImgList, HIGHLIGHT,
                               EXTRA_LAYER | COPY);
        // Over a highlight the frame is blended, so that the highlight shows through. Without one
        // it is copied, which replaces the whole extra layer and so removes a highlight left from
        // an earlier selection.
        FrameImageListCopy(sm_emblemImgList, m_image, sm_layoutImgList, FRAME,
                           EXTRA_LAYER | (m_selected ? BLEND : COPY));
    }

    static inline HFrameImageList sm_layoutImgList;
    static inline HFrameImageList sm_emblemImgList;
    uint32_t m_index = 0;
    unsigned m_image = NO_IMAGE;
    HGrTexture m_texture;
    bool m_selected = false;
    bool m_composed = false;
};

// The emblems' list: the first half of the entries (rounded down) side by side in the top row,
// the rest in the row under it.
unsigned IEmblemTopRow(const TArray<unsigned>& items)
{
    // With 7 emblems, 3 go in the top row and 4 in the bottom one.
    return items.Count() / 2;
}

void IEmblemRowsLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    const unsigned top = IEmblemTopRow(items);
    for (unsigned i = 0; i < items.Count(); ++i)
    {
        // Heights count up from the bottom edge, so row 0 gets the larger offset. With 7 emblems
        // and a height of 128, entry 5 is row 1, column 5 - 3 = 2, placed at x 128, y 0, and entry
        // 2 sits above it at y 64.
        const unsigned row = i < top ? 0 : 1, column = row ? i - top : i;
        Place(items[i], {column * EMBLEM_SIDE, layout.clientHeight - (row + 1) * EMBLEM_SIDE},
                     {EMBLEM_SIDE, EMBLEM_SIDE});
    }
}

void IEmblemRowsMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure)
{
    // The longer row sets the width: 7 emblems make max(3, 4) = 4 columns, so 256 by 128. An empty
    // list measures 0 by 0.
    const unsigned top = IEmblemTopRow(items), columns = std::max(top, items.Count() - top);
    const unsigned rows = (top ? 1 : 0) + (items.Count() > top ? 1 : 0);
    measure->result = {columns * EMBLEM_SIDE, rows * EMBLEM_SIDE};
}

// The emblems in a skinned view scrolling sideways over a frame list of their entries (item code
// = emblem index). Until the view has laid its list out it cannot scroll to the selection: the
// timer asks again every 0.1 s.
class CTabardEmblem : public CtlInstance<CTabardEmblem>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        m_count = ConstGuildGetValidEmblemCount();
        const CtlViewCreate list = {0, CtlFrameListProc, 0};
        const unsigned view =
            FrameCreate(m_frameId, EMBLEM_VIEW_STYLES, VN_TABARD_EMBLEM_VIEW, UiCtlViewFrameProc, (uintptr_t)&list, u"Emblems");
        m_list = CtlViewGetPageFrame(view);
        ASSERT_TEXT(m_list, "emblemList");
        // The list gets its arranging and measuring functions before any entry is added to it.
        FrameSendMsg(m_list, LIST_MSG_SET_LAYOUT, (uintptr_t)IEmblemRowsLayout, 0);
        FrameSendMsg(m_list, LIST_MSG_SET_MEASURE, (uintptr_t)IEmblemRowsMeasure, 0);
        // The index is passed twice, as the item code by which the list finds and reports the
        // entry and as the create parameter from which the entry loads its picture. The two must
        // stay equal for a click to select the emblem shown.
        for (unsigned i = 0; i < m_count; ++i)
            CtlFrameListCreateItem(m_list, 0, i, CTabardEmblemEntry::FrameProc, i);
        // Has to follow the loop, since the entry to highlight is looked up in the list. Without a
        // tabard emblem 0 is selected.
        Select(createParam ? ((const uint32_t*)createParam)[5] : 0, false);
        FrameSetTimer(m_frameId, EMBLEM_SCROLL_TIMER, EMBLEM_SCROLL_SECONDS);
        FrameApplyForm(m_frameId, u"VnGuildTabardEmblem");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case VN_TABARD_MSG_RANDOM:
                Select(GuildTabardRandomEmblem(m_selected, m_count), false);
                ScrollToSelection();
                break;
            case VN_TABARD_MSG_WRITE:
                ASSERT_TEXT(lparam, "tabard");
                ((uint32_t*)lparam)[5] = m_selected;
                break;
            case VN_TABARD_MSG_SET:
                if (wparam)
                {
                    Select(((const uint32_t*)wparam)[5], false);
                    ScrollToSelection();
                }
                break;
            case FRAME_MSG_NOTIFY:
            {
                // An entry's click, passed on by the list with the entry's code.
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode != VN_TABARD_EMBLEM_VIEW || n.notifyId != LIST_NOTIFY_ITEM || !n.wparam)
                    break;
                const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
                if (item.notifyId != ENTRY_NOTIFY_CLICK)
                    break;
                ASSERT_TEXT(item.itemCode < m_count, "index < ConstGuildGetValidEmblemCount()");
                // Only a click asks for the parent to be told. It does not scroll either, so the
                // row stays where the player clicked it.
                Select(item.itemCode, true);
                break;
            }
            case FRAME_MSG_TIMER:
                if (((const FrameMsgTimer*)wparam)->timerId == EMBLEM_SCROLL_TIMER)
                    ScrollToSelection();
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Place(View(), {0, 0}, {l.clientWidth, l.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

    // Two rows of entries over the view's scroll bar.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, EMBLEM_PICKER_HEIGHT}; }

private:
    unsigned View() const { return FrameGetChild(m_frameId, VN_TABARD_EMBLEM_VIEW); }

    void Select(uint32_t index, bool notify)
    {
        // An index past the table, as a record may hold, is logged and replaced by 0 instead of
        // being kept and written back later.
        if (index >= m_count)
        {
            LogMsg(LOG_ERROR, "Tabard: emblem %u past the %u emblems", index, m_count);
            index = 0;
        }
        // The old entry is looked up through m_selected, so it must be deselected before the new
        // index is stored; otherwise its highlight would stay on.
        if (const unsigned old = CtlFrameListGetItemFrameId(m_list, m_selected))
            FrameSendMsg(old, ENTRY_MSG_SELECT, 0, 0);
        m_selected = index;
        if (const unsigned entry = CtlFrameListGetItemFrameId(m_list, m_selected))
            FrameSendMsg(entry, ENTRY_MSG_SELECT, 1, 0);
        if (notify)
            FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }

    // The view's sideways position follows the selected entry; before the view has laid the list
    // out there is nothing to follow yet, and the timer tries again.
    void ScrollToSelection()
    {
        const unsigned entry = CtlFrameListGetItemFrameId(m_list, m_selected);
        const Rect page = FrameGetOuterRect(m_list);
        // A list with no width has not been laid out, so its entries have no usable positions yet.
        if (!entry || page.x1 <= page.x0)
        {
            FrameSetTimer(m_frameId, EMBLEM_SCROLL_TIMER, EMBLEM_SCROLL_SECONDS);
            return;
        }
        const Rect rect = FrameGetOuterRect(entry);
        // Both rectangles move together as the view scrolls, so their difference is the entry's
        // offset within the list whatever the present position: an entry at 328 on a list starting
        // at 200 gives 128.
        CtlViewSetScrollBar2Pos(View(), (int32_t)std::lround(rect.x0 - page.x0));
    }

    unsigned m_count = 0;
    unsigned m_list = 0;
    uint32_t m_selected = 0;
};

// ---- Pattern picker ---------------------------------------------------------------------------

class CTabardPattern : public CtlInstance<CTabardPattern>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        SetTextId(Text(m_frameId, VN_TABARD_PATTERN_TEXT, 0x4000, u"TxtPattern"), 1028);
        constexpr uint32_t arguments[4] = {VN_IMAGE_BTN_LEFT_LARGE, VN_IMAGE_BTN_LEFT,
                                           VN_IMAGE_BTN_RIGHT, VN_IMAGE_BTN_RIGHT_LARGE};
        constexpr const char16_t* names[4] = {u"BtnLeftLarge", u"BtnLeft", u"BtnRight",
                                              u"BtnRightLarge"};
        // The child codes run from 2 to 5, so taking off the first one gives the place in both
        // tables. The tables therefore follow the order of the codes, which is also the order from
        // left to right.
        for (uint32_t b = VN_TABARD_PATTERN_LEFT_LARGE; b <= VN_TABARD_PATTERN_RIGHT_LARGE; ++b)
            VnImageBtnCreate(m_frameId, b, arguments[b - VN_TABARD_PATTERN_LEFT_LARGE],
                             names[b - VN_TABARD_PATTERN_LEFT_LARGE]);
        if (createParam)
            m_pattern.Set((const uint32_t*)createParam);
        // The form's name is spelt so in the game's forms.
        FrameApplyForm(m_frameId, u"VnGuldTabardPattern");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case VN_TABARD_MSG_RANDOM:
                // Nothing is redrawn here, as this picker shows only a caption and arrows, not the
                // pattern itself.
                m_pattern.Random();
                break;
            case VN_TABARD_MSG_WRITE:
                ASSERT_TEXT(lparam, "tabard");
                // The guild's tabard is fetched at the time of writing, so word 6 reflects the
                // guild's emblem at that moment, not the record the picker was created with.
                m_pattern.Write((uint32_t*)lparam,
                                GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId()));
                break;
            case VN_TABARD_MSG_SET:
                if (wparam)
                    m_pattern.Set((const uint32_t*)wparam);
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // The range test lets only the four arrows through to Step.
                if (n.notifyId == NOTIFY_PRESSED && n.childCode >= VN_TABARD_PATTERN_LEFT_LARGE &&
                    n.childCode <= VN_TABARD_PATTERN_RIGHT_LARGE)
                {
                    m_pattern.Step(n.childCode);
                    FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
                }
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const float side = std::min(21.0f, l.clientHeight);
                // Four square buttons with 2 units beside each leave the rest to the caption. At
                // 200 by 24 the side is 21 and the caption 200 - 4 * 23 = 108 wide, starting at
                // 46; the arrows stand at 0, 23, 154 and 177. In a narrow frame the caption
                // shrinks to 0 instead of going negative.
                const float textW = std::max(l.clientWidth - 4 * (side + 2), 0.0f);
                const float at[4] = {0, side + 2, side * 2 + 4 + textW, side * 3 + 6 + textW};
                for (uint32_t b = VN_TABARD_PATTERN_LEFT_LARGE; b <= VN_TABARD_PATTERN_RIGHT_LARGE;
                     ++b)
                    Place(Child(m_frameId, b), {at[b - VN_TABARD_PATTERN_LEFT_LARGE], 0},
                                 {side, side});
                Place(Child(m_frameId, VN_TABARD_PATTERN_TEXT), {side * 2 + 4, 0},
                             {textW, side});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    GuildTabardPattern m_pattern;
};

} // namespace

// The picker classes live in an unnamed namespace, so this function and the two after it are how
// other code reaches them, by passing one as the procedure of a new frame.
uintptr_t VnGuildTabardColorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTabardColor::FrameProc(hdr, wparam, lparam);
}

uintptr_t VnGuildTabardEmblemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTabardEmblem::FrameProc(hdr, wparam, lparam);
}

uintptr_t VnGuildTabardPatternProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTabardPattern::FrameProc(hdr, wparam, lparam);
}
