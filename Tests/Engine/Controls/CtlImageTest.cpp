// The image controls: where a texture region is drawn (read back through the point conversion),
// measures, image lists, notifications, and the gamepad cursor showing the image control.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Handle.h"

namespace
{

using namespace ctltest;

class CtlImageTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
        const uint32_t red = 0xFFFF0000;
        m_texture = GrTextureCreateSolidColor(&red);
    }
    void TearDown() override
    {
        HandleClose(m_texture);
        CtlFixture::TearDown();
    }

    // A 200 x 100 image over the whole texture in a 100 x 100 frame.
    unsigned Image(uint32_t styles, Rect rect = {100, 100, 200, 200})
    {
        const CtlImgRec image = {m_texture, {1, 1}, {0, 0}, {200, 100}};
        const unsigned id =
            FrameCreate(m_parent, styles, 1, CtlImgProc, (uintptr_t)&image, nullptr);
        Place(id, rect);
        return id;
    }
    static Vec2 ToFrame(unsigned id, float x, float y)
    {
        Vec2 out;
        CtlImgPointMsg msg = {x, y, &out};
        FrameSendMsg(id, 84, (uintptr_t)&msg, 0);
        return out;
    }
    static Vec2 ToImage(unsigned id, float x, float y)
    {
        Vec2 out;
        CtlImgPointMsg msg = {x, y, &out};
        FrameSendMsg(id, 85, (uintptr_t)&msg, 0);
        return out;
    }
    static std::string Point(const Vec2& p) { return "(" + INum(p.x) + "," + INum(p.y) + ")"; }

    unsigned m_parent = 0;
    HGrTexture m_texture;
};

TEST_F(CtlImageTest, StretchedFittedAndCroppedImagesMapPointsAsDrawn)
{
    const unsigned stretch = Image(0);
    const unsigned fit = Image(CTLIMG_STYLE_FIT, {300, 100, 400, 200});
    const unsigned center = Image(CTLIMG_STYLE_CROP_CENTER, {500, 100, 600, 200});
    const unsigned origin = Image(CTLIMG_STYLE_CROP_ORIGIN, {700, 100, 800, 200});
    // A material shows like a texture.
    const unsigned material = FrameCreate(m_parent, CTLIMG_STYLE_FIT, 2, CtlImgProc, 0, nullptr);
    Place(material, {900, 100, 1000, 200});
    const HGrMaterial red = CtlImgMaterialFromTexture(m_texture);
    CtlImgSetMaterial(material, red, {200, 100}, {1, 1}, {0, 0});
    HandleClose(red);
    // Before drawing there is no draw rect: frame points map to (0, 0).
    EXPECT_EQ(Point(ToImage(fit, 50, 50)), "(0,0)");
    Step();
    struct Case
    {
        unsigned id;
        const char* topLeft;     // the image's (0, 0) in the frame
        const char* bottomRight; // the image's (1, 1)
    } cases[] = {
        {stretch, "(0,100)", "(100,0)"},
        {fit, "(0,75)", "(100,25)"},      // 100 x 50, centred
        {center, "(-50,100)", "(150,0)"}, // the middle half shows
        {origin, "(0,100)", "(200,0)"},   // the first half shows
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Point(ToFrame(c.id, 0, 0)), c.topLeft);
        EXPECT_EQ(Point(ToFrame(c.id, 1, 1)), c.bottomRight);
        // Frame to image and back is the same point.
        const Vec2 image = ToImage(c.id, 30, 40);
        EXPECT_EQ(Point(ToFrame(c.id, image.x, image.y)), "(30,40)");
    }
    EXPECT_EQ(Point(ToImage(center, 0, 50)), "(0.25,0.5)");
    EXPECT_EQ(Point(ToImage(center, 100, 50)), "(0.75,0.5)");

    // Measures keep the aspect and never grow past the natural size.
    EXPECT_EQ(ISize(FrameMeasure(fit, {100, 100})), "100x50");
    EXPECT_EQ(ISize(FrameMeasure(fit, {500, 500})), "200x100");
    EXPECT_EQ(ISize(FrameMeasure(fit, {400, 40})), "80x40");
}

TEST_F(CtlImageTest, ImageListsAndTheirMisuse)
{
    const HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {24, 16});
    const unsigned index = FrameImageListAllocIndex(list);
    const unsigned none = FrameCreate(m_parent, 0, 1, CtlImageListProc, 0, nullptr);
    Place(none, {10, 10, 50, 50});
    Skin(none);
    EXPECT_EQ(ISize(FrameMeasure(none, {100, 100})), "0x0");
    EXPECT_EQ(CtlGetMsg85(none), 0xFFFFFFFFu);
    EXPECT_ASSERT(CtlSendMsg86(none, 0), "m_imageList");
    const CtlImageListRec empty = {HFrameImageList(), 0};
    EXPECT_ASSERT(CtlSendMsg87(none, (uintptr_t)&empty), "image.imageList");

    const CtlImageListRec rec = {list, index};
    CtlSendMsg87(none, (uintptr_t)&rec);
    HandleClose(list); // the control keeps its own handle
    EXPECT_EQ(ISize(FrameMeasure(none, {100, 100})), "24x16");
    CtlImageListRec out = {};
    FrameSendMsg(none, 84, 0, (uintptr_t)&out);
    EXPECT_TRUE(out.imageList);
    EXPECT_EQ(out.imageIndex, index);
    HandleClose(out.imageList);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:4294967295"});
    CtlSendMsg86(none, index);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:32"});
}

TEST_F(CtlImageTest, PressesHoverAndTheGamepadCursor)
{
    const unsigned id = Image(0);
    FrameSetMouseFlags(id, FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE, 0);
    Step();
    Move(150, 150);
    EXPECT_EQ(Step(), Trace{"1:n7:1"});
    Down(150, 150);
    Trace trace = Step();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].rfind("1:n8:", 0), 0u);

    // The gamepad cursor's frames are image controls now.
    FrameGamepadEnable();
    FrameGamepadSetCursorArt(u"pad-cursor.tex", {32, 32}, {0, 0}, 16);
    const unsigned overlay = FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(FrameHasClass(overlay, CtlImgProc));
}

} // namespace
