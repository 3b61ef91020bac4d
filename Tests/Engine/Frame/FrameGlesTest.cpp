// A frame with a background and text drawn by the interface frame through the graphics core and
// the OpenGL ES 3 back end (Mesa, an off-screen pbuffer), read back as a picture: the background
// is its placeholder grey exactly where the frame lies, and the text's glyphs are lit inside its
// line and nowhere else.
#include "Tests/Engine/Frame/FrameDeviceSupport.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <string>
#include <vector>

namespace
{

using frtest::s_device;

constexpr uint32_t GLES_WIDTH = 1280;
constexpr uint32_t GLES_HEIGHT = 960;
constexpr uint32_t GLES_CLEAR = 0xFF102040;
constexpr uint32_t GLES_GREY = 0xFF808080; // the placeholder of content layer 2
const Rect FRAME_RECT = {100, 100, 400, 180};
const Rect TEXT_RECT = {10, 10, 290, 70}; // in the frame's client coordinates
const char16_t TEXT[] = u"Orrendel 42";

std::vector<uint32_t> s_glesPixels; // ARGB, top row first
TArray<FrameTextLine>* s_glesLines;

uintptr_t IWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
            return 0;
        case FRAME_MSG_PREPARE:
            GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &GLES_CLEAR);
            return 0;
        case FRAME_MSG_RENDER_DONE:
            s_glesPixels.assign(GLES_WIDTH * GLES_HEIGHT, 0);
            GrDeviceReadPixels(HGrDevice(), GR_FORMAT_ARGB8888, GLES_WIDTH, GLES_HEIGHT, s_glesPixels.data());
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 0x4)
                FrameSendElementMsg(hdr.frameId, 1, 0, content.outer, 2, 0);
            if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
            {
                FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, s_glesLines, nullptr};
                FrameTextRec rec = {TEXT, (unsigned)std::size(TEXT) - 1, TEXT_RECT, 0, 0, 0, &params,
                                    nullptr};
                FrameDrawTextRec(hdr.frameId, rec);
            }
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

void IStartOnGles(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    s_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(s_device);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, GLES_WIDTH);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, GLES_HEIGHT);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    FrameInitialize(s_device);
}

uint32_t IGlesPixel(float x, float y) // frame units, y up; one unit a pixel
{
    return s_glesPixels[(size_t)(GLES_HEIGHT - 1 - (uint32_t)y) * GLES_WIDTH + (uint32_t)x];
}

bool IGlesNear(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d > 2 || d < -2)
            return false;
    }
    return true;
}

// Brighter than the grey in every channel: covered by a white glyph.
bool ILit(uint32_t argb)
{
    return ((argb >> 16) & 0xFF) > 0xA0 && ((argb >> 8) & 0xFF) > 0xA0 && (argb & 0xFF) > 0xA0;
}

class FrameGles : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        GrDeviceResetForTests();
        GrIdResetForTests();
        GrPerfResetForTests();
        GrTransformResetForTests();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        FrameFontResetForTests();
        s_glesLines = &m_lines;
        s_glesPixels.clear();
    }
    void TearDown() override
    {
        EndContext();
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        FrameFontResetForTests();
        EventFixture::TearDown();
        GrTransformResetForTests();
    }

    TArray<FrameTextLine> m_lines;
};

TEST_F(FrameGles, AFrameWithTextDrawsThroughTheBackEnd)
{
    evtest::s_context = EventCreateContext(IStartOnGles, 0, nullptr, nullptr);
    Schedule();
    frtest::IPostClientSize(GLES_WIDTH, GLES_HEIGHT);
    ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    const unsigned frame = FrameCreate(0, 0, 1, IWindowProc, 0, nullptr);
    FrameSetRect(frame, {FRAME_RECT.x0, FRAME_RECT.y0},
                 {FRAME_RECT.x1 - FRAME_RECT.x0, FRAME_RECT.y1 - FRAME_RECT.y0});
    for (uint32_t msg : {FRAME_MSG_PREPARE, FRAME_MSG_RENDER_DONE})
        FrameRegisterMsg(frame, msg);
    ScheduleAfter(16);
    ScheduleAfter(16);
    ASSERT_EQ(s_glesPixels.size(), (size_t)GLES_WIDTH * GLES_HEIGHT);
    if (std::all_of(s_glesPixels.begin(), s_glesPixels.end(), [](uint32_t p) { return p == 0; }))
        GTEST_SKIP() << "no OpenGL ES 3 surface on this machine";

    // The background: grey over the frame's rect, the clear colour around it.
    for (const Vec2 p : {Vec2{100.5f, 100.5f}, Vec2{399.5f, 179.5f}, Vec2{250, 140}})
        EXPECT_TRUE(IGlesNear(IGlesPixel(p.x, p.y), GLES_GREY)) << std::hex << IGlesPixel(p.x, p.y);
    for (const Vec2 p : {Vec2{99.5f, 140}, Vec2{400.5f, 140}, Vec2{250, 99.5f}, Vec2{250, 180.5f}})
        EXPECT_TRUE(IGlesNear(IGlesPixel(p.x, p.y), GLES_CLEAR)) << std::hex << IGlesPixel(p.x, p.y);

    // The text: one line at the top of its rect, 14 units high, lit inside and nowhere else.
    ASSERT_GE(m_lines.Count(), 1u);
    const Rect line = m_lines[m_lines.Count() - 1].rect;
    EXPECT_FLOAT_EQ(line.y1, TEXT_RECT.y1);
    EXPECT_FLOAT_EQ(line.y1 - line.y0, 14);
    const Rect onScreen = {FRAME_RECT.x0 + line.x0, FRAME_RECT.y0 + line.y0, FRAME_RECT.x0 + line.x1,
                           FRAME_RECT.y0 + line.y1};
    unsigned inside = 0, outside = 0;
    float litLeft = 1e9f, litRight = -1;
    for (float y = FRAME_RECT.y0 + 0.5f; y < FRAME_RECT.y1; ++y)
        for (float x = FRAME_RECT.x0 + 0.5f; x < FRAME_RECT.x1; ++x)
        {
            if (!ILit(IGlesPixel(x, y)))
                continue;
            const bool in = x >= onScreen.x0 && x <= onScreen.x1 && y >= onScreen.y0 && y <= onScreen.y1;
            (in ? inside : outside)++;
            if (in)
            {
                litLeft = std::min(litLeft, x);
                litRight = std::max(litRight, x);
            }
        }
    EXPECT_GT(inside, 60u);
    EXPECT_EQ(outside, 0u);
    // The glyphs spread over most of the measured line.
    EXPECT_LT(litLeft, onScreen.x0 + 4);
    EXPECT_GT(litRight, onScreen.x1 - 6);
    FrameDestroy(frame);
}

} // namespace
