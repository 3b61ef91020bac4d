// The skill image's overlay children: marks and images from their image lists, the animated
// adrenaline fill and pending animation, the progress bar, the key cap, the placeholder of an
// icon still downloading, the recharge clock and the requirement markers.
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmClock.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Random.h"

#include <algorithm>
#include <cmath>

namespace
{

// Seconds each animation image stays up: 16 images at 0.0625 s make a one-second cycle.
constexpr float ANIMATION_STEP = 0.0625f;
// Must stay a power of two, because OnFrameCreate masks a random number with this count minus one,
// and must match the image count in the rows of the animated lists.
constexpr unsigned ANIMATION_IMAGES = 16;
// Bar units of a full progress bar. GmSkProgressValue scales times to it and the bar child is
// given it as its range, so both must use the same constant.
constexpr uint32_t PROGRESS_RANGE = 10000;
constexpr uint32_t PROGRESS_BAR_STYLES = 256;
constexpr float PENDING_POLL_SECONDS = 1.0f;
constexpr float PENDING_FADE_SECONDS = 1.5f;
constexpr uint32_t DIMMED_ART = 122685;
// Alpha 0x80 over white, which leaves the veil's own colours alone and draws it at about half
// strength.
constexpr uint32_t DIMMED_COLOR = 0x80FFFFFF;

// How one image list is built and, for a plain mark, which of its images is shown. Kind is the
// texture operation that GmSkImageGetOverlayArts reports.
struct IListRow
{
    uint32_t art;
    unsigned format;
    uint32_t kind;
    uint32_t flags;
    Coord2u image, artDims;
    unsigned count;
    // Read only by CGmSkMark. The animated and requirement classes choose their image at paint
    // time, so their rows leave it 0.
    unsigned drawn;
};

// Indexes both LIST_ROWS and s_lists, so a new entry needs its row at the same position in the
// table; LISTS has to stay last.
enum : unsigned
{
    LIST_HOTKEY,
    LIST_ADRENALINE,
    LIST_DIMMED,
    LIST_CHOSEN,
    LIST_PENDING_FILE,
    LIST_HIGHLIGHT,
    LIST_PENDING,
    LIST_ACTIVE,
    LIST_OVERLAY_FLAG,
    LIST_SELECTED,
    LIST_PROVIDED,
    LIST_REQUIRED,
    LIST_WEAPON,
    LIST_FAILED,
    LISTS
};

// Rows follow the order of the enum above. The hotkey and active marks cut the same art into four
// 32 x 32 images and differ only in the one drawn, 3 against 1. The dimmed row has no art size
// because IListInit copies that picture whole and never reads the field.
const IListRow LIST_ROWS[LISTS] = {
    {157942, 0, 7, 410, {32, 32}, {64, 64}, 4, 3},
    {143772, 15, 13, 394, {64, 64}, {256, 256}, 16, 0},
    {DIMMED_ART, 15, 7, 410, {56, 56}, {0, 0}, 1, 0},
    {265557, 2, 7, 384, {56, 56}, {64, 64}, 1, 0},
    {257172, 19, 7, 410, {56, 56}, {64, 64}, 1, 0},
    {144753, 21, 14, 1048960, {64, 64}, {64, 64}, 1, 0},
    {143774, 21, 14, 1048960, {64, 64}, {256, 256}, 16, 0},
    {157942, 0, 7, 410, {32, 32}, {64, 64}, 4, 1},
    {143776, 21, 14, 1048960, {64, 64}, {64, 64}, 1, 0},
    {265562, 2, 7, 410, {56, 56}, {64, 64}, 1, 0},
    {164476, 0, 7, 410, {32, 32}, {128, 64}, 6, 0},
    {164477, 0, 7, 410, {32, 32}, {128, 64}, 6, 0},
    {158160, 19, 7, 410, {21, 64}, {128, 128}, 9, 0},
    {158162, 0, 7, 410, {56, 56}, {64, 64}, 1, 0},
};

// One list per overlay kind, shared by all frames of its class: filled at class init, closed at
// class shutdown. Paint code tests the handle before use, so an overlay whose list could not be
// made draws nothing.
HFrameImageList s_lists[LISTS];

} // namespace

// Fills a static table on the first call and returns the same table afterwards, so the caller must
// not free it. With the dimmed row skipped it holds 13 entries, and the art shared by the hotkey
// and active marks appears twice. The count pointer must not be null.
const GmSkOverlayArt* GmSkImageGetOverlayArts(unsigned* count)
{
    static GmSkOverlayArt s_arts[LISTS];
    static unsigned s_count = 0;
    if (!s_count)
        for (unsigned list = 0; list < LISTS; ++list)
            if (list != LIST_DIMMED)
            {
                const IListRow& row = LIST_ROWS[list];
                s_arts[s_count++] = {row.art, row.image.x, row.image.y, row.artDims.x, row.artDims.y, row.count, row.kind};
            }
    *count = s_count;
    return s_arts;
}

namespace
{

// Runs once per class before its frames paint. The assert catches a list that two procedures try
// to own, or a second init without a shutdown between, which would otherwise leak the first
// handle.
void IListInit(unsigned list)
{
    ASSERT_TEXT(!s_lists[list], "!sm_imageList");
    const IListRow& row = LIST_ROWS[list];
    if (list == LIST_DIMMED)
    {
        // An empty list with the dimming picture copied into its one image.
        s_lists[list] = FrameImageListCreateEmpty(row.format, row.kind, row.flags, row.image);
        const unsigned index = FrameImageListAllocIndex(s_lists[list]);
        char16_t name[UI_ART_NAME_CHARS];
        const HGrTexture texture = GrTextureCreateFromFile(UiArtName(row.art, name), 16);
        FrameImageListBlit(s_lists[list], index, texture, {0, 0}, 0, 0);
        HandleClose(texture);
        return;
    }
    s_lists[list] = UiImageListCreate(row.art, row.format, row.kind, row.flags, row.image,
                                      row.artDims, row.count);
}

void IListShutdown(unsigned list)
{
    ASSERT_TEXT(s_lists[list], "sm_imageList");
    HandleClose(s_lists[list]);
    // Clearing the handle lets a later class init pass its assert and keeps a paint from using a
    // closed list.
    s_lists[list] = {};
}

// ---- Marks that show one image of their list --------------------------------------------------

template <unsigned LIST> class CGmSkMark : public UiCtlInstance
{
public:
    // Draws the row's fixed image over the whole client rect, in layer 0 only. The dimmed list
    // alone asks UiAddImage to hand back the model, since its colour has to be changed after the
    // image is added; that handle is then ours to close.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x1) || !s_lists[LIST])
            return;
        HGrModel model = {};
        UiAddImage(m_frameId, paint.client, s_lists[LIST], LIST_ROWS[LIST].drawn, 0,
                   LIST == LIST_DIMMED ? &model : nullptr);
        if (model)
        {
            GrModelSetColor(model, DIMMED_COLOR);
            HandleClose(model);
        }
    }
};

// Frame procedure for a class that owns exactly one list. Class init and shutdown concern the
// class and not a frame, so they are answered here before any instance is involved; the rest goes
// to T. T must paint from the same LIST, or it would use a list that this procedure does not load.
template <unsigned LIST, typename T = CGmSkMark<LIST>>
uintptr_t IListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT: IListInit(LIST); return 0;
        case FRAME_MSG_CLASS_SHUTDOWN: IListShutdown(LIST); return 0;
        default: return UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
    }
}

// ---- Animated lists -----------------------------------------------------------------------------

template <unsigned LIST> class CGmSkAnimated : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // A random first image and phase keep several overlays created together from stepping in
        // unison. The mask gives 0 to 15.
        m_image = RandomUnsigned() & (ANIMATION_IMAGES - 1);
        m_phase = RandomFloatRange(0, ANIMATION_STEP);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override { Animate(tick.step); }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if ((paint.layers & 0x1) && s_lists[LIST])
            UiAddImage(m_frameId, paint.client, s_lists[LIST], m_image, 0);
    }

protected:
    // Advances at most one image a call and drops the surplus time. A tick of 0.2 s therefore
    // moves one image and not three, so a slow frame rate slows the animation instead of skipping
    // images. Only layer 0 is redrawn, and only when the image changes.
    void Animate(float elapsed)
    {
        m_phase += elapsed;
        if (m_phase >= ANIMATION_STEP)
        {
            m_image = (m_image + 1) % ANIMATION_IMAGES;
            m_phase = 0;
            FrameClearContentLayers(m_frameId, 0x1);
        }
    }

    unsigned m_image = 0;
    float m_phase = 0;
};

class CGmSkAdrenaline : public CGmSkAnimated<LIST_ADRENALINE>
{
public:
    // Takes the fill as a fraction and the remaining time in seconds, both through pointers that
    // must not be null. The fill is clamped to 0 to 1 before the comparison, so going from 1.0 to
    // 1.2 causes no redraw.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == GM_SKEFFECT_MSG_84)
        {
            ASSERT_TEXT(wparam, "ptr");
            const float fill = std::clamp(*(const float*)wparam, 0.0f, 1.0f);
            if (fill != m_fill)
            {
                m_fill = fill;
                FrameClearContentLayers(m_frameId, 0x1);
            }
            return true;
        }
        if (hdr.msgId == GM_SKEFFECT_MSG_85)
        {
            ASSERT_TEXT(wparam, "ptr");
            GmSkAdrenalineStart(&m_blink, *(const float*)wparam);
            return true;
        }
        return false;
    }

    // Replaces the base tick, so it has to call Animate itself or the image would stand still. The
    // blink can ask for a redraw between two animation steps.
    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        Animate(tick.step);
        if (GmSkAdrenalineTick(&m_blink, tick.step))
            FrameClearContentLayers(m_frameId, 0x1);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x1) || !s_lists[LIST_ADRENALINE])
            return;
        Vec2 size, origin;
        const HGrMaterial material = FrameImageListGetImage(s_lists[LIST_ADRENALINE], m_image, &size, &origin);
        if (!material)
            return;
        const Rect& r = paint.client;
        // The height where the two quads meet. With a fill of 0.25 over a rect from 0 to 64 it is
        // 16: the part from 16 to 64 gets the stretched row and the part from 0 to 16 the top
        // quarter of the image. While blinked off it drops to y0, so the stretched row covers
        // everything and the fill vanishes.
        const float split = m_blink.blink ? r.y0 : r.y0 + (r.y1 - r.y0) * m_fill;
        // Above the split the image's top texel row stretched; below it the top of the image.
        FrameAddTextureQuad(m_frameId, {r.x0, split, r.x1, r.y1}, material, {size.x, 0}, origin, 0, nullptr);
        // Skipped at zero fill too, where this quad would have no height.
        if (!m_blink.blink && split > r.y0)
            FrameAddTextureQuad(m_frameId, {r.x0, r.y0, r.x1, split}, material,
                                {size.x, m_fill * size.y}, origin, 0, nullptr);
        HandleClose(material);
    }

private:
    float m_fill = 1.0f;
    // Starts with an infinite timer, so the fill stays steady until message 85 supplies a time.
    GmSkAdrenalineBlink m_blink;
};

// ---- Progress bar -------------------------------------------------------------------------------

class CGmSkProgress : public UiCtlInstance
{
public:
    // Passes colour and time on to the bar, which is child 0. The bar may be missing if its
    // creation failed; the messages then still count as handled and do nothing.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const unsigned bar = FrameGetChild(m_frameId, 0);
        if (hdr.msgId == GM_SKEFFECT_MSG_84)
        {
            ASSERT_TEXT(wparam, "ptr");
            if (bar)
                FrameSendMsg(bar, UI_PROGRESS_MSG_FLASH_COLOR, *(const uint32_t*)wparam, 0);
            return true;
        }
        if (hdr.msgId == GM_SKEFFECT_MSG_85)
        {
            ASSERT_TEXT(wparam, "ptr");
            const GmSkImageTime& time = *(const GmSkImageTime*)wparam;
            if (!bar)
                return true;
            uint32_t value = 0;
            float rate = 0;
            GmSkProgressValue(time.remaining, time.total, PROGRESS_RANGE, &value, &rate);
            uint32_t current = 0;
            // The bar's present value must be read before message 86 overwrites it. Only a rise
            // flashes: a bar that has run down to 2000 and is set to 2500 flashes, one set to 1500
            // does not.
            FrameSendMsg(bar, 84, 0, (uintptr_t)&current);
            if (value > current)
                FrameSendMsg(bar, UI_PROGRESS_MSG_FLASH, 0, 0);
            FrameSendMsg(bar, 86, value, 0);
            // Negated because GmSkProgressValue returns a positive speed and the bar has to run
            // down between messages.
            CtlProgressSetRate(bar, -rate);
            return true;
        }
        return false;
    }

    void OnFrameCreate(uintptr_t) override
    {
        const unsigned bar = FrameCreate(m_frameId, PROGRESS_BAR_STYLES, 0, UiCtlProgressFlashProc, 0, nullptr);
        if (bar)
        {
            // The bar starts empty at the full range, so the first time message that yields a
            // value above 0 also flashes it.
            FrameSendMsg(bar, 88, PROGRESS_RANGE, 0);
            FrameSendMsg(bar, 86, 0, 0);
        }
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned bar = FrameGetChild(m_frameId, 0);
        if (!bar)
            return;
        const float width = 0.85f * layout.clientWidth;
        const float height = FrameMeasureUnbounded(bar).y;
        const float s = FrameGetScale();
        // Four percent of the height, rounded down to a whole multiple of the frame scale. At
        // height 84 and scale 1.5 that is 3.36 / 1.5 = 2.24, so 2 x 1.5 = 3. A scale of 0 would
        // divide by zero and gives 0 instead.
        const float y = s > 0 ? std::floor(layout.clientHeight * 0.04f / s) * s : 0;
        FrameSetRect(bar, {(layout.clientWidth - width) / 2, y}, {width, height});
    }
};

// ---- Key cap ------------------------------------------------------------------------------------

class CGmSkKeyCap : public UiCtlInstance
{
public:
    // Stores the action only; the icon is looked up at paint time. That is why a gamepad message
    // needs no more than clearing the content, and nothing at all while no action is set. Action 0
    // empties the cap.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_SKEFFECT_MSG_84:
            {
                const uint32_t action = (uint32_t)wparam;
                ASSERT_TEXT((action >= 128 && action < 298) || action == 0,
                            "(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0");
                if (action != m_action)
                {
                    m_action = action;
                    FrameClearContent(m_frameId);
                }
                return true;
            }
            case FRAME_MSG_GAMEPAD_ACTIVE:
            case FRAME_MSG_GAMEPAD_MODIFIER:
                if (m_action)
                    FrameClearContent(m_frameId);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_MODIFIER);
    }

    // Asks for 24 x 24, or less where the space offered is smaller.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {std::min(msg->availableWidth, 24.0f), std::min(msg->availableHeight, 24.0f)};
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x1) || !m_action)
            return;
        HFrameImageList list = {};
        unsigned cell = 0;
        uint32_t key = 0, kind = 0;
        if (!UiInputGetHotkeyIcon(m_action, &list, &cell, &key, &kind) || !list)
            return;
        // An action whose lookup reports key 0 still shows its icon, at half opacity. This is set
        // on each paint, so the cap returns to full opacity once the lookup reports a key.
        FrameSetOpacity(m_frameId, key ? 1.0f : 0.5f);
        UiAddImage(m_frameId, paint.client, list, cell, 0);
    }

private:
    uint32_t m_action = 0;
};

// ---- Placeholder of an icon still downloading ----------------------------------------------------

class CGmSkPendingFile : public CGmSkMark<LIST_PENDING_FILE>
{
public:
    // The create parameter is the id of the awaited file and must not be 0. The first check comes
    // a second later, not at creation.
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_pendingFileId = (uint32_t)createParam;
        ASSERT_TEXT(m_pendingFileId, "m_pendingFileId");
        FrameSetTimer(m_frameId, 0, PENDING_POLL_SECONDS);
    }

    // Sets the timer again only while the file is absent. Once the file exists no further check is
    // scheduled, so the fade starts once; it takes 1.5 s and removes the frame at its end.
    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        if (timer.timerId != 0)
            return;
        if (FileIdExists(HArchive(), m_pendingFileId, 0))
            FrameFadeOpacity(m_frameId, 1.0f, 0.0f, PENDING_FADE_SECONDS, FRAME_FADE_DESTROY);
        else
            FrameSetTimer(m_frameId, 0, PENDING_POLL_SECONDS);
    }

private:
    uint32_t m_pendingFileId = 0;
};

// ---- Recharge clock -----------------------------------------------------------------------------

class CGmSkClock : public UiCtlInstance
{
public:
    // Pairs with GmClockInit in OnFrameCreate.
    ~CGmSkClock() override { GmClockRelease(&m_clock); }

    // Starts or restarts the clock. It listens to ticks only from here until it runs out, so an
    // idle clock costs nothing per frame.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != GM_SKEFFECT_MSG_84)
            return false;
        *result = 0;
        ASSERT_TEXT(wparam, "ptr");
        const GmSkImageTime& time = *(const GmSkImageTime*)wparam;
        // The clock wants time elapsed, not time left: 3 s remaining of 10 gives 7. Equal values
        // are tested first because two infinities would subtract to NaN; they give 0, as a
        // recharge that has just begun does. More remaining than total is also held at 0.
        const float progress = time.total == time.remaining ? 0 : std::max(0.0f, time.total - time.remaining);
        GmClockSet(&m_clock, progress, time.total);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        GmClockInit(&m_clock);
        GmClockSetRect(&m_clock, {0, 0, 1, 1});
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        if (!GmClockAdvance(&m_clock, tick.step))
        {
            // Stopping the ticks makes the notice go out once per start. The parent is told last,
            // so this method touches nothing more after the parent has reacted.
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
            FrameNotifyParent(m_frameId, GM_SKEFFECT_NOTIFY_DONE, 0, 0);
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x1))
            return;
        HGrModel model = GmClockModel(&m_clock);
        if (!model)
            return;
        // The clock is built over a unit rect and stretched to the client size by the world
        // transform. Resetting it first keeps an earlier transform from adding to the scale.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleVector(GR_TRANSFORM_WORLD, {paint.clientWidth, paint.clientHeight, 1});
        GrModelSetTransform(model, 0);
        UiAddModels(m_frameId, 1, &model, 0);
    }

private:
    GmClockState m_clock = {};
};

// ---- Requirement markers ------------------------------------------------------------------------

class CGmSkRequirements : public UiCtlInstance
{
public:
    // Message 84 reads back whether the requirements failed. Message 85 stores new marks and
    // reports through lparam whether any field changed, which lets the sender skip work when none
    // did; both of its pointers are required.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == GM_SKEFFECT_MSG_84)
        {
            ASSERT_TEXT(wparam, "requirementsFailed");
            *(uint32_t*)wparam = m_marks.failed;
            return true;
        }
        if (hdr.msgId == GM_SKEFFECT_MSG_85)
        {
            ASSERT_TEXT(wparam && lparam, "ptr");
            const GmSkImageMarks& marks = *(const GmSkImageMarks*)wparam;
            // The none value 9 is allowed here; GmSkRequirementMarks tests for it before indexing
            // its weapon table.
            ASSERT_TEXT(marks.weapon <= GM_SKIMG_WEAPON_NONE,
                        "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
            const bool same = marks.provided == m_marks.provided && marks.required == m_marks.required &&
                              marks.weapon == m_marks.weapon && marks.failed == m_marks.failed;
            if (!same)
            {
                m_marks = marks;
                FrameClearContent(m_frameId);
            }
            *(uint32_t*)lparam = same ? 0 : 1;
            return true;
        }
        return false;
    }

    // The failed frame lies in layer 0 and the markers in layer 5, whose bit is 0x20, so the
    // markers come above the frame. Each part is added only when its own layer is being painted.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if ((paint.layers & 0x1) && m_marks.failed && s_lists[LIST_FAILED])
            UiAddImage(m_frameId, paint.client, s_lists[LIST_FAILED], 0, 0);
        if (!(paint.layers & 0x20))
            return;
        // Two places are enough, since the weapon and the required link exclude each other.
        GmSkMark marks[2];
        const unsigned n = GmSkRequirementMarks(m_marks, paint.clientWidth, paint.clientHeight, marks);
        static const unsigned LIST_OF[3] = {LIST_PROVIDED, LIST_REQUIRED, LIST_WEAPON};
        for (unsigned i = 0; i < n; ++i)
            if (const HFrameImageList list = s_lists[LIST_OF[marks[i].list]])
                UiAddImage(m_frameId, marks[i].rect, list, marks[i].image, 5);
    }

private:
    // Starts with no markers but failed set, so a first evaluation that finds everything met
    // counts as a change and clears the failed frame.
    GmSkImageMarks m_marks = {GM_SKIMG_COMBO_NONE, GM_SKIMG_COMBO_NONE, GM_SKIMG_WEAPON_NONE, 1};
};

// Does the work of IListProc for the one class that owns four lists: all are loaded and closed
// together.
uintptr_t IRequirementsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    static const unsigned LISTS_OF[4] = {LIST_PROVIDED, LIST_REQUIRED, LIST_WEAPON, LIST_FAILED};
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            for (unsigned list : LISTS_OF)
                IListInit(list);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            for (unsigned list : LISTS_OF)
                IListShutdown(list);
            return 0;
        default: return UiCtlInstance::FrameProc<CGmSkRequirements>(hdr, wparam, lparam);
    }
}

} // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

void GmSkAdrenalineStart(GmSkAdrenalineBlink* blink, float seconds)
{
    blink->timer = std::max(0.0f, seconds);
    blink->nextToggle = std::min(blink->timer, 4.0f);
    blink->blink = 0;
}

// Counts the timer down and flips the fill each time it reaches nextToggle, at most once a call.
// When the timer ends the fill is hidden and stays so until the next start. An infinite timer
// stays infinite and never reaches a toggle.
bool GmSkAdrenalineTick(GmSkAdrenalineBlink* blink, float elapsed)
{
    if (!(blink->timer > 0))
        return false;
    blink->timer -= elapsed;
    if (blink->timer <= 0)
    {
        blink->timer = 0;
        blink->blink = 1;
        return true;
    }
    if (blink->timer > blink->nextToggle)
        return false;
    blink->blink ^= 1;
    // An eighth of the time left, within limits. With 4 s left that would be 0.5 and is cut to a
    // third of a second; with 1 s left it is 0.125; under half a second it stays at 0.0625.
    const float step = std::clamp(blink->timer * 0.125f, 0.0625f, 0.33333334f);
    blink->nextToggle = std::max(0.0f, blink->timer - step);
    return true;
}

// The flash lasts 3 s and then holds its last pose at brightness 0. Brightness rises over the
// first 0.3 s and falls over the last 0.3 s, while all three quads shrink to 0.75. At 1.5 s the
// brightness is 255, the scales are 0.875, 0.875 and 1.125, and the angles are 90, -54 and 45
// degrees.
GmSkFlashPose GmSkFlashPoseAt(float t)
{
    constexpr float PI = 3.14159265358979f;
    const float f = std::min(t / 3, 1.0f);
    float b = f <= 0.1f ? f / 0.1f : f <= 0.9f ? 1.0f : 1 - (f - 0.9f) / 0.1f;
    // Float rounding can put the end of the fade just below 0, and floor would then give -1, which
    // does not fit the unsigned byte.
    b = std::clamp(b, 0.0f, 1.0f);
    GmSkFlashPose pose;
    pose.brightness = (uint8_t)std::floor(b * 255);
    pose.scale[0] = pose.scale[1] = 1 - f / 4;
    pose.scale[2] = ((1 - f) * 0.5f + 0.5f) * 1.5f;
    pose.angle[0] = f * PI;
    pose.angle[1] = -f * PI * 3 / 5;
    pose.angle[2] = f * PI / 2;
    return pose;
}

// Translates combo and weapon codes to image cells and places them in proportion to a 56 x 56
// icon. There the link markers are 32 x 32 in opposite corners, and the weapon is 21 x 64,
// reaching from -8 to 56 and so past the icon's edge.
unsigned GmSkRequirementMarks(const GmSkImageMarks& marks, float w, float h, GmSkMark out[2])
{
    // Indexed by code, giving the cell in the art. The bounds tested below must match the table
    // lengths.
    static const unsigned PROVIDED_IMAGE[6] = {3, 0, 1, 2, 4, 5};
    static const unsigned WEAPON_IMAGE[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    static const unsigned REQUIRED_IMAGE[5] = {3, 0, 1, 2, 4};
    unsigned n = 0;
    if (marks.provided < 6)
        out[n++] = {0, PROVIDED_IMAGE[marks.provided], {w - 4.0f / 7 * w, h - 4.0f / 7 * h, w, h}};
    // The weapon takes the place of the required link, since both use the left side; the link is
    // drawn only when no weapon is marked.
    if (marks.weapon < 9)
        out[n++] = {2, WEAPON_IMAGE[marks.weapon], {0, h - 8.0f / 7 * h, 0.375f * w, h}};
    else if (marks.required < 5)
        out[n++] = {1, REQUIRED_IMAGE[marks.required], {0, h - 4.0f / 7 * h, 4.0f / 7 * w, h}};
    return n;
}

// With 2 s left of 8 and a range of 10000 the value is 2500 and the rate 1250 a second, so the bar
// empties in exactly the 2 s left.
void GmSkProgressValue(float remaining, float total, uint32_t range, uint32_t* value, float* rate)
{
    *rate = 0;
    // Tested before the total, so an endless time shows a full bar that does not move, even when
    // the total is 0.
    if (std::isinf(remaining) && remaining > 0)
        *value = range;
    else if (total <= 0)
        *value = 0;
    else
    {
        const float v = std::floor((float)range * std::clamp(remaining / total, 0.0f, 1.0f));
        *value = (uint32_t)v;
        *rate = (float)range / total;
    }
}

// ---- Procedures ---------------------------------------------------------------------------------

uintptr_t GmCtlSkEffectHotkeyMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_HOTKEY>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectAdrenalineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_ADRENALINE, CGmSkAdrenaline>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The bar draws itself and needs no image list, so class messages go straight to the common
    // procedure.
    return UiCtlInstance::FrameProc<CGmSkProgress>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectDimmedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_DIMMED>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectChosenProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_CHOSEN>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectKeyCapProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GAMEPAD_ACTIVE || hdr.msgId == FRAME_MSG_GAMEPAD_MODIFIER)
    {
        // These messages bypass FrameProc, so the instance pointer has to be checked here: the
        // frame may have none attached. The default procedure still gets the message afterwards,
        // whatever the control made of it.
        if (hdr.param && *hdr.param)
        {
            uintptr_t result = 0;
            UiCtlInstance::Ptr<CGmSkKeyCap>(hdr)->OnControlMsg(hdr, wparam, lparam, &result);
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    return UiCtlInstance::FrameProc<CGmSkKeyCap>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectPendingFileProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_PENDING_FILE, CGmSkPendingFile>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectHighlightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_HIGHLIGHT>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectPendingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_PENDING, CGmSkAnimated<LIST_PENDING>>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectActiveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_ACTIVE>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectOverlayFlagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_OVERLAY_FLAG>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkClock>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectRequirementsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IRequirementsProc(hdr, wparam, lparam);
}

uintptr_t GmCtlSkEffectSelectedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IListProc<LIST_SELECTED>(hdr, wparam, lparam);
}
