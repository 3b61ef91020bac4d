// The corner button: an engine button that takes clicks on one side of a diagonal.
#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Engine/Controls/CtlButton.h"

namespace
{

// Per corner: the line's intercept A, slope B and side C.
struct ICornerLine
{
    float a, b, c;
};

constexpr ICornerLine CORNER_LINES[4] = {
    {0.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}, {0.0f, 1.0f, -1.0f}};

} // namespace

bool UiCtlCornerBtnHits(uint32_t corner, float fraction, float x, float y, float w, float h)
{
    // Masking with 3 keeps the table index in range, so corner 4 is treated as corner 0.
    const ICornerLine& k = CORNER_LINES[corner & 3];
    // d is the point's signed distance in y from the dividing line. A fraction of 0.5 leaves the
    // intercept at A, and a larger one moves the line so that the accepted side grows. With corner
    // 0, fraction 0.5 and a 100 x 100 button, the point (20, 80) gives 0.8 - 0.2 = 0.6.
    const float d = y / h - ((h * k.b / w) * (x / w) + (k.a - 2.0f * (fraction - 0.5f) * k.c));
    // A point exactly on the line misses for corners 0 and 1 and hits for corners 2 and 3.
    return (d > 0) == (k.c > 0);
}

uintptr_t UiCtlCornerBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = CtlBtnProc;
            msg->baseFlags = 0;
            return 0;
        }
        case FRAME_MSG_HIT_TEST_CLIENT:
        {
            FrameMsgHitTest* test = (FrameMsgHitTest*)wparam;
            // This shape stands when nothing answers the shape message: corner 0, cut through the
            // middle.
            UiCornerBtnShape shape = {0, 0.5f};
            FrameSendMsg(hdr.frameId, UI_CORNER_BTN_MSG_SHAPE, 0, (uintptr_t)&shape);
            // The test can turn a hit into a miss but never the reverse, so a result that is
            // already zero stays zero.
            if (!UiCtlCornerBtnHits(shape.corner, shape.fraction, test->point.x, test->point.y,
                                    test->size.x, test->size.y))
                test->result = 0;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
