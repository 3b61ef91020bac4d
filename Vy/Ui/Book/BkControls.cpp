// The books' small controls: the close and contents buttons, the page state icon and the shade
// along a turning page's fold; and the rules they draw by.
#include "Vy/Ui/Book/BkFrames.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include <algorithm>

namespace IBkControlsFile
{

constexpr uint32_t CLOSE_ART = 329767, CONTENTS_ART = 332772, ICON_ART = 329741;
constexpr uint32_t BUTTON_STYLE_CLOSE = 0x1000000;
constexpr unsigned ICON_CELLS = 15;

// A press-and-release control: pressed, hovered, clicked.
class CBkPress : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
    }
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !FrameIsEnabled(m_frameId))
            return;
        m_pressed = true;
        FrameClearContent(m_frameId);
    }
    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT || !m_pressed)
            return;
        m_pressed = false;
        FrameClearContent(m_frameId);
        if (mouse.value == 1 && FrameIsEnabled(m_frameId))
            FrameNotifyParent(m_frameId, BK_CTL_NOTIFY_CLICK, 0, 0);
    }
    void OnFrameMouseHover(bool entered) override
    {
        m_hover = entered;
        FrameClearContent(m_frameId);
    }
    void OnFrameEnable(bool) override { FrameClearContent(m_frameId); }

protected:
    bool m_pressed = false, m_hover = false;
};

class CBkButton : public CBkPress
{
public:
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT};
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const unsigned cell = !FrameIsEnabled(m_frameId) || m_pressed ? 2 : m_hover ? 1 : 0;
        const uint32_t art =
            FrameTestStyles(m_frameId, BUTTON_STYLE_CLOSE) ? CLOSE_ART : CONTENTS_ART;
        BkArtDrawFile(m_frameId, art, {64, 128}, {0, cell * BK_BUTTON_HEIGHT}, {BK_BUTTON_WIDTH, BK_BUTTON_HEIGHT},
                      paint.client, 4);
    }
};

class CBkIcon : public CBkPress
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_ICON_MSG_STATE && hdr.msgId != BK_ICON_MSG_ROW)
            return false;
        (hdr.msgId == BK_ICON_MSG_STATE ? m_state : m_row) = (uint32_t)wparam;
        FrameClearContent(m_frameId);
        return true;
    }
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {BK_ICON_SIZE, BK_ICON_SIZE};
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const unsigned cell =
            BkIconCell(m_state, m_row, !FrameIsEnabled(m_frameId) || m_pressed, m_hover);
        if (cell >= ICON_CELLS)
            return;
        const Rect r = {paint.client.x0 - 5, paint.client.y0 - 5, paint.client.x1 + 6,
                        paint.client.y1 + 6};
        UiAddArt(m_frameId, r, ICON_ART, {256, 64},
                 {(float)(cell % 8 * 32), (float)(cell / 8 * 32)}, {32, 32}, UI_ART_OP,
                 UI_ART_FLAGS, 1);
    }

private:
    uint32_t m_state = BK_ICON_STATE_FOLLOW, m_row = BK_ICON_ROW_NONE;
};

class CBkShade : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != BK_SHADE_MSG_MIRROR)
            return false;
        if (m_mirrored != (wparam != 0))
        {
            m_mirrored = wparam != 0;
            FrameClearContent(m_frameId);
        }
        return true;
    }
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_file = (unsigned)createParam;
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    }
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const BkArtRow& row = BK_ART[m_file];
        BkArtDraw(m_frameId, m_file, paint.client, {(float)row.width, (float)row.height}, 4,
                  m_mirrored);
    }

private:
    unsigned m_file = 8;
    bool m_mirrored = false;
};

} // namespace IBkControlsFile

using namespace IBkControlsFile;

BkTocRange BkTocLeftRange(unsigned n)
{
    return {std::min(n, 1u), std::min(n, 10u), 0};
}

BkTocRange BkTocRightRange(unsigned n)
{
    return {std::min(n, 10u), std::min(n, 19u), 1};
}

unsigned BkIconCell(uint32_t state, uint32_t row, bool pressedOrDisabled, bool hover)
{
    if (state == BK_ICON_STATE_FOLLOW)
        state = pressedOrDisabled ? 2 : hover ? 1 : 0;
    return row >= BK_ICON_ROW_NONE ? ICON_CELLS : std::min<unsigned>(state + 3 * row, ICON_CELLS);
}

unsigned BkBackgroundArt(uint32_t kind, unsigned half, bool variant)
{
    if (kind == 1)
        return 0;
    return half == 1 ? 6 : variant ? 4 : 3;
}

uintptr_t BkButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkButton>(hdr, wparam, lparam);
}

uintptr_t BkIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkIcon>(hdr, wparam, lparam);
}

uintptr_t BkShadeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CBkShade>(hdr, wparam, lparam);
}
