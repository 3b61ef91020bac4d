// The start-menu icon.
#include "Vy/Ui/Hud/GmStartMenuIcon.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

const unsigned ITEM_ICON[GM_START_MENU_ICON_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};
constexpr uint32_t HOVER_CURSOR_ART = 134684;
constexpr FrameCursorHotSpot HOVER_CURSOR_HOT_SPOT = {7, 14};
constexpr uint32_t DRAG_ACCEPT_CURSOR_ART = 9075;
constexpr uint32_t DRAG_REFUSED_CURSOR_ART = 89820;
constexpr float DRAG_DISTANCE_SQUARED = 64;
constexpr float ICON_SIZE = 24;
constexpr int32_t DROP_EFFECT_REMOVE = 9, DROP_EFFECT_MOVE = 10;

HFrameImageList s_icons;
unsigned s_instanceCount;
const uint16_t* (*s_itemText)(unsigned item);

class CGmStartMenuIcon : public UiCtlInstance
{
public:
    ~CGmStartMenuIcon() override
    {
        if (m_item < GM_START_MENU_ICON_ITEMS && --s_instanceCount == 0)
        {
            ASSERT_TEXT(s_icons, "s_icons");
            HandleClose(s_icons);
            s_icons = {};
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_START_MENU_ICON_MSG_SET_HIGHLIGHT:
                if ((wparam != 0) != m_highlight)
                {
                    m_highlight = wparam != 0;
                    FrameClearContent(m_frameId);
                }
                return true;
            case PREF_MSG_FLAG_CHANGED:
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
        if (s_instanceCount++ == 0)
        {
            ASSERT_TEXT(!s_icons, "!s_icons");
            s_icons = UiImageListCreate(GM_START_MENU_ICON_ART, 3, 1, 0, {24, 24}, {256, 256},
                                        GM_START_MENU_ICON_CELLS);
        }
        FrameClearContent(m_frameId);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        if (!FrameTestStyles(m_frameId, GM_START_MENU_ICON_STYLE_NO_TIP) && s_itemText)
            UiTipSetText(m_frameId, 0, s_itemText(m_item));
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x20) || !s_icons)
            return;
        const bool hot = FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId) || m_highlight;
        const float size = paint.clientHeight * 24 / 21;
        UiAddImage(m_frameId, {0, -3, size, size - 3}, s_icons, GmStartMenuIconCell(m_item, hot, m_pressed), 5);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {ICON_SIZE, ICON_SIZE}; }

    void OnFramePlace(const FrameMsgMoved& moved) override
    {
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
        FrameClearContent(m_frameId);
        FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_HOVER, entered, 0);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        m_press = {mouse.x, mouse.y};
        m_pressed = true;
        m_dragging = false;
        FrameClearContent(m_frameId);
    }

    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        m_pressed = false;
        FrameClearContent(m_frameId);
    }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        if (!m_pressed || m_dragging || !(mouse.buttonState & 1) ||
            !GmStartMenuIconStartsDrag(m_press, {mouse.x, mouse.y}))
            return;
        m_dragging = true;
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, GM_START_MENU_ICON_DRAG_KIND, &item, sizeof(item));
    }

    void DragFeedback(int32_t effect)
    {
        char16_t name[UI_ART_NAME_CHARS];
        if (effect == DROP_EFFECT_REMOVE || effect == DROP_EFFECT_MOVE)
            FrameSetCursorArt(m_frameId, UiArtName(DRAG_ACCEPT_CURSOR_ART, name), {0, 0});
        else
            FrameSetCursorArt(m_frameId, UiArtName(DRAG_REFUSED_CURSOR_ART, name), {0, 0});
    }

    void DragEnd(const FrameDragMsg& msg)
    {
        FrameClearCursor(m_frameId);
        m_dragging = false;
        m_pressed = false;
        const intptr_t result = (intptr_t)msg.acceptance;
        if (result == DROP_EFFECT_MOVE)
        {
            const Vec2 at = FrameMapPoint(m_frameId, {msg.x - 12, msg.y - 12}, FrameGetParent(m_frameId));
            FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_MOVED, (uintptr_t)&at, 0);
        }
        else if (result == DROP_EFFECT_REMOVE)
            FrameNotifyParent(m_frameId, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
    }

private:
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
    return 4 * ITEM_ICON[item];
}

unsigned GmStartMenuIconCell(unsigned item, bool hot, bool pressed)
{
    return GmStartMenuIconFirstCell(item) + (pressed ? (hot ? 3 : 2) : (hot ? 1 : 0));
}

bool GmStartMenuIconStartsDrag(const Vec2& press, const Vec2& at)
{
    const float dx = at.x - press.x, dy = at.y - press.y;
    return dx * dx + dy * dy >= DRAG_DISTANCE_SQUARED;
}

void GmStartMenuIconSetTextProc(const uint16_t* (*itemText)(unsigned item))
{
    s_itemText = itemText;
}

uintptr_t GmStartMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_ELEMENT:
        case FRAME_MSG_GET_INSETS: return 0;
        case FRAME_MSG_DRAG_MOVE:
            if (hdr.param && *hdr.param && wparam)
                UiCtlInstance::Ptr<CGmStartMenuIcon>(hdr)->DragFeedback(
                    (int32_t)(intptr_t)((const FrameDragMsg*)wparam)->acceptance);
            break;
        case FRAME_MSG_DRAG_OVER:
            if (wparam)
            {
                const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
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
    return UiCtlInstance::FrameProc<CGmStartMenuIcon>(hdr, wparam, lparam);
}
