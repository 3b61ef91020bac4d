// The start-menu icon.
#include "Vy/Ui/Hud/GmStartMenuIcon.h"
#include "Vy/Ui/Hud/HudStartMenu.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlModel.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Draws one start-menu item as a four-state icon button and lets the user drag it off or to a new
// place. GmStartMenuIconProc answers class, size and drag messages itself and passes the rest to a
// CGmStartMenuIcon through UiCtlInstance::FrameProc. Live icons share one image list, counted by
// s_instanceCount: the first icon creates it and the last closes it. A press is recorded on mouse
// down, becomes a drag on mouse move, and ends in DragEnd, which turns the drop effect into a
// notification to the parent. The icon doesn't move or remove itself; that is left to the parent.
const unsigned ITEM_ICON[GM_START_MENU_ICON_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};
constexpr uint32_t HOVER_CURSOR_ART = 134684;
constexpr FrameCursorHotSpot HOVER_CURSOR_HOT_SPOT = {7, 14};
constexpr uint32_t DRAG_ACCEPT_CURSOR_ART = 9075;
constexpr uint32_t DRAG_REFUSED_CURSOR_MARK = 89820; // laid over the default cursor's art
// Eight units, squared, so that GmStartMenuIconStartsDrag can compare without a square root.
constexpr float DRAG_DISTANCE_SQUARED = 64;
constexpr float ICON_SIZE = 24;
constexpr int32_t DROP_EFFECT_REMOVE = 9, DROP_EFFECT_MOVE = 10;
constexpr uint32_t BUTTON_CLASS_FLAGS = 0x40000;
constexpr float DRAG_MODEL_SHRINK = 0.875f;
constexpr uint32_t DRAG_MODEL_COLOR = 0x80808080;
constexpr int32_t DRAG_MODEL_TEX_OP = 7;
constexpr uint32_t DRAG_MODEL_TEX_FLAGS = 18;
constexpr uint32_t DRAG_MODEL_MATERIAL_FLAGS = 0x20003E0;

// Exists while s_instanceCount is above zero. GmStartMenuIconMakeModel also reads it, and returns
// null when there is no list.
HFrameImageList s_icons;
unsigned s_instanceCount;

class CGmStartMenuIcon : public UiCtlInstance
{
public:
    ~CGmStartMenuIcon() override
    {
        // m_item starts out of range, so an object that never reached OnFrameCreate fails the
        // first test and the count it never raised is not lowered.
        if (m_item < GM_START_MENU_ICON_ITEMS && --s_instanceCount == 0)
        {
            ASSERT_TEXT(s_icons, "s_icons");
            HandleClose(s_icons);
            s_icons = {};
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_START_MENU_ICON_MSG_SET_HIGHLIGHT:
                // wparam is reduced to a bool before comparing, so 1 followed by 2 is no change
                // and causes no repaint.
                if ((wparam != 0) != m_highlight)
                {
                    m_highlight = wparam != 0;
                    FrameClearContent(m_frameId);
                }
                return true;
            case GM_START_MENU_ICON_MSG_MAKE_MODEL:
                // The size in the reply structure works both ways: the caller fills in the wanted
                // size and gets back the drawn one. Without an offset in wparam the picture is
                // centred on the origin.
                if (GmStartMenuIconModel* out = (GmStartMenuIconModel*)lparam)
                {
                    const Vec2 offset = wparam ? *(const Vec2*)wparam : Vec2{0, 0};
                    out->model = GmStartMenuIconMakeModel(GmStartMenuIconFirstCell(m_item), offset, &out->size);
                }
                return true;
            case PREF_MSG_FLAG_CHANGED:
                // The message names the preference that changed, not its value, so the flag is
                // read back. The parent hears of it when dragging is now off, not when it is
                // turned on.
                if (wparam == GM_START_MENU_ICON_PREF_DRAGGING && !PrefGetFlag(GM_START_MENU_ICON_PREF_DRAGGING))
                    FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam < GM_START_MENU_ICON_ITEMS, "m_item < START_MENU_ITEMS");
        m_item = (unsigned)createParam;
        // The count before the increment decides: the first icon finds 0 and builds the list,
        // later ones reuse it.
        if (s_instanceCount++ == 0)
        {
            ASSERT_TEXT(!s_icons, "!s_icons");
            s_icons = UiImageListCreate(GM_START_MENU_ICON_ART, 3, 1, 0, {24, 24}, {256, 256},
                                        GM_START_MENU_ICON_CELLS);
        }
        FrameClearContent(m_frameId);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        if (!FrameTestStyles(m_frameId, GM_START_MENU_ICON_STYLE_NO_TIP))
            UiTipSetText(m_frameId, 0, GmStartMenuGetItemText(m_item));
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x20) || !s_icons)
            return;
        // Keyboard focus and the highlight set by message count as hot too, so an icon can look
        // hot with the mouse elsewhere.
        const bool hot = FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId) || m_highlight;
        const bool pressed = CtlGetMsg87(m_frameId) != 0; // the button is pushed
        // The picture is drawn larger than the client area: a height of 21 gives a 24-unit square
        // from -3 to 21, and the measured height of 24 gives about 27.4.
        const float size = paint.clientHeight * 24 / 21;
        UiAddImage(m_frameId, {0, -3, size, size - 3}, s_icons, GmStartMenuIconCell(m_item, hot, pressed), 5);
    }

    void OnFramePlace(const FrameMsgMoved& moved) override
    {
        // The two tip positions depend on the quarter of the parent the icon is in. At the lower
        // left they are 10 and 3, at the upper right 5 and 12: the horizontal half picks 3 or 5,
        // and the vertical half decides which of the two gets the extra 7.
        const uint32_t h = moved.x <= moved.parentWidth / 2 ? 3 : 5;
        const bool lower = moved.y <= moved.parentHeight / 2;
        const Vec2 origin = {0, 0};
        FrameSetTipPosition(m_frameId, lower ? h + 7 : h, lower ? h : h + 7, &origin);
    }

    void OnFrameMouseHover(bool entered) override
    {
        if (FrameTestStyles(m_frameId, GM_START_MENU_ICON_STYLE_HOVER_CURSOR))
        {
            if (entered)
            {
                char16_t name[UI_ART_NAME_CHARS];
                FrameSetCursorArt(m_frameId, UiArtName(HOVER_CURSOR_ART, name), HOVER_CURSOR_HOT_SPOT);
            }
            else
                FrameClearCursor(m_frameId);
        }
        // The hot state is worked out during painting from the pointer position, so both entering
        // and leaving must discard the painted cell.
        FrameClearContent(m_frameId);
        FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_HOVER, entered, 0);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // The drag distance is measured from this point, not from the previous mouse move, so slow
        // movement adds up too.
        m_press = {mouse.x, mouse.y};
        m_pressed = true;
        m_dragging = false;
    }

    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            m_pressed = false;
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        // The live button state is tested besides m_pressed, which would stay set if the release
        // never reached this frame. m_dragging keeps further moves from starting the same drag
        // again.
        if (!m_pressed || m_dragging || !(mouse.buttonState & 1) ||
            !GmStartMenuIconStartsDrag(m_press, {mouse.x, mouse.y}))
            return;
        m_dragging = true;
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, GM_START_MENU_ICON_DRAG_KIND, &item, sizeof(item));
        // The drag picture, the icon's normal cell centred on the pointer (made after the start,
        // which ends any other drag and its frame).
        Vec2 size = {ICON_SIZE, ICON_SIZE};
        // Half of 24 on both axes, so the pointer holds the middle of the picture. DragEnd relies
        // on the same 12 units to find the corner.
        const Vec2 hotSpot = {ICON_SIZE / 2, ICON_SIZE / 2};
        HGrModel picture = GmStartMenuIconMakeModel(GmStartMenuIconFirstCell(m_item), hotSpot, &size);
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&picture, {ICON_SIZE, ICON_SIZE}, hotSpot);
        HandleCloseSafe(picture);
    }

    void DragFeedback(int32_t effect) { GmStartMenuDragCursor(m_frameId, effect); }

    void DragEnd(const FrameDragMsg& msg)
    {
        // The picture, cursor and press state are cleared before the parent is told, and no member
        // is changed after the notification.
        FrameDestroyDragFrame();
        FrameClearCursor(m_frameId);
        m_dragging = false;
        m_pressed = false;
        // At the end of a drag the acceptance field holds the effect itself, cast to a pointer.
        // During FRAME_MSG_DRAG_OVER the same field is an address to write the effect to.
        const intptr_t result = (intptr_t)msg.acceptance;
        if (result == DROP_EFFECT_MOVE)
        {
            // Stepping back 12 units turns the pointer position into the icon's corner: a drop at
            // (40, 30) gives (28, 18), which is then mapped to the parent's coordinates. The
            // parent gets the address of a local, valid during the call.
            const Vec2 at = FrameMapPoint(m_frameId, {msg.x - 12, msg.y - 12}, FrameGetParent(m_frameId));
            FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_MOVED, (uintptr_t)&at, 0);
        }
        else if (result == DROP_EFFECT_REMOVE)
            FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
    }

private:
    // One past the last item means not yet created; the destructor depends on this.
    unsigned m_item = GM_START_MENU_ICON_ITEMS;
    Vec2 m_press = {0, 0};
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_highlight = false;
};

} // namespace

unsigned GmStartMenuIconFirstCell(unsigned item)
{
    ASSERT_TEXT(item < GM_START_MENU_ICON_ITEMS, "m_item < START_MENU_ITEMS");
    // Each icon takes four cells in a row. Item 0 has icon 2 and starts at cell 8; item 6 has the
    // highest icon, 17, and ends at cell 71, the last of 72. Items 13 and 14 share icon 13, so
    // they look alike.
    return 4 * ITEM_ICON[item];
}

unsigned GmStartMenuIconCell(unsigned item, bool hot, bool pressed)
{
    // Hot adds 1 and pressed adds 2, so item 0 runs from cell 8 (normal) to cell 11 (both).
    return GmStartMenuIconFirstCell(item) + (pressed ? (hot ? 3 : 2) : (hot ? 1 : 0));
}

void GmStartMenuDragCursor(unsigned frameId, int32_t effect)
{
    char16_t name[UI_ART_NAME_CHARS];
    // Effects 9 and 10 get the accepting cursor and 0 gets the refusal. With other values the
    // cursor stays as it was.
    if (effect == DROP_EFFECT_REMOVE || effect == DROP_EFFECT_MOVE)
        FrameSetCursorArt(frameId, UiArtName(DRAG_ACCEPT_CURSOR_ART, name), {0, 0});
    else if (!effect)
    {
        FrameSetCursor(frameId, FRAME_CURSOR_ARROW);
        FrameSetCursorFile(frameId, UiArtName(DRAG_REFUSED_CURSOR_MARK, name));
    }
}

bool GmStartMenuIconStartsDrag(const Vec2& press, const Vec2& at)
{
    const float dx = at.x - press.x, dy = at.y - press.y;
    // Exactly 8 units is enough: a move of (8, 0) gives 64 and starts the drag, (5, 6) gives 61
    // and does not.
    return dx * dx + dy * dy >= DRAG_DISTANCE_SQUARED;
}

HGrModel GmStartMenuIconMakeModel(unsigned cell, const Vec2& offset, Vec2* size)
{
    ASSERT_TEXT(size, "size");
    // Both this return and the one for a missing image come before the size is scaled, so the
    // caller's size is unchanged by them.
    if (!s_icons || cell >= GM_START_MENU_ICON_CELLS)
        return {};
    Vec2 texDims = {0, 0}, texPos = {0, 0};
    const HGrTexture texture = FrameImageListExtractImage(s_icons, cell, &texDims, &texPos);
    if (!texture)
        return {};
    *size = {size->x * DRAG_MODEL_SHRINK, size->y * DRAG_MODEL_SHRINK};
    const int32_t op = DRAG_MODEL_TEX_OP;
    const uint32_t flags = DRAG_MODEL_TEX_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, DRAG_MODEL_MATERIAL_FLAGS, 0);
    // The material was created from this texture, so the local handle is no longer needed, whether
    // or not the creation worked.
    HandleClose(texture);
    // The image's texture rectangle on a quad (y upward, the image's top row at the top).
    struct
    {
        // The field order must match the vertex format given to GrGeosetCreate: three position
        // floats, then two texture floats.
        float x, y, z, u, v;
    } const v[4] = {
        {0, 0, 0, texPos.x, texPos.y + texDims.y},
        {size->x, 0, 0, texPos.x + texDims.x, texPos.y + texDims.y},
        {0, size->y, 0, texPos.x, texPos.y},
        {size->x, size->y, 0, texPos.x + texDims.x, texPos.y},
    };
    // Two triangles share the edge between corners 1 and 2. Both run clockwise with y upward, so
    // they face the same way.
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    const HGrGeoset quad = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), v, 6, INDICES, 0);
    HGrModel model;
    if (quad && material)
        model = GrModelCreate(1, &quad, &material, nullptr, nullptr);
    // The quad and the material are released before the model is tested, so the failure path leaks
    // neither.
    HandleCloseSafe(quad);
    HandleCloseSafe(material);
    if (!model)
        return {};
    GrModelSetColor(model, DRAG_MODEL_COLOR);
    // Centred on the offset, the drag frame's hot spot: the whole picture lies inside the frame
    // (moved by minus the offset it would hang three quarters outside, where nothing draws).
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // With the drag's values, size 24 shrinks to 21 and offset 12 gives a shift of 1.5, so the
    // picture covers 1.5 to 22.5 of the 24-unit frame. The world transform is shared state, hence
    // the reset to identity first.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {offset.x - size->x / 2, offset.y - size->y / 2, 0});
    GrModelSetTransform(model, 0);
    return model;
}

uintptr_t GmStartMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        // A game-skin button without its face, caption or insets; the item is not the button's.
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = UiCtlBtnFrameProc;
            msg->baseFlags |= BUTTON_CLASS_FLAGS;
            msg->baseCreateParam = 0;
            return 0;
        }
        // Nothing is set up per class, because the image list follows the icon count instead.
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN: return 0;
        case FRAME_MSG_ELEMENT:
        case FRAME_MSG_GET_INSETS: return 0;
        case FRAME_MSG_MEASURE:
            if (wparam)
                ((FrameMsgMeasure*)wparam)->result = {ICON_SIZE, ICON_SIZE};
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            // The instance pointer is tested first, since a message can arrive while the frame has
            // no object. The acceptance is read as a value here.
            if (hdr.param && *hdr.param && wparam)
                UiCtlInstance::Ptr<CGmStartMenuIcon>(hdr)->DragFeedback(
                    (int32_t)(intptr_t)((const FrameDragMsg*)wparam)->acceptance);
            break;
        case FRAME_MSG_DRAG_OVER:
            if (wparam)
            {
                const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
                // A start-menu drag over this icon is answered with the move effect, so the
                // dragged icon reports a new place rather than a removal. Drags of other kinds are
                // left unanswered.
                if (msg->kind == GM_START_MENU_ICON_DRAG_KIND && msg->acceptance)
                    *(int32_t*)msg->acceptance = DROP_EFFECT_MOVE;
            }
            break;
        case FRAME_MSG_DRAG_END:
            if (hdr.param && *hdr.param && wparam &&
                ((const FrameDragMsg*)wparam)->kind == GM_START_MENU_ICON_DRAG_KIND)
                UiCtlInstance::Ptr<CGmStartMenuIcon>(hdr)->DragEnd(*(const FrameDragMsg*)wparam);
            break;
        default: break;
    }
    // The drag cases break to here, so UiCtlInstance sees those messages as well.
    return UiCtlInstance::FrameProc<CGmStartMenuIcon>(hdr, wparam, lparam);
}
