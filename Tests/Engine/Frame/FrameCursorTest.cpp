// Cursors: the art of the frame under the mouse reaches the device (or is drawn as the software
// cursor), the show counter, and the frame that follows the mouse while something is dragged.
#include "FrameDeviceSupport.h"
#include "FrameInputSupport.h"
#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Handle.h"

#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace
{

using intest::Trace;

// The SET_CURSOR records of a dump: "hotX,hotY", or "none" without a texture.
std::vector<std::string> ICursorSets(const std::string& dump)
{
    std::vector<std::string> sets;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("  SET_CURSOR", 0) != 0)
            continue;
        auto field = [&](const char* name) {
            const size_t at = line.find(std::string(" ") + name + "=") + strlen(name) + 2;
            return line.substr(at, line.find(' ', at) - at);
        };
        sets.push_back(field("texture") == "-1" ? "none" : field("hotX") + "," + field("hotY"));
    }
    return sets;
}

unsigned ICount(const std::vector<std::string>& records, const char* name)
{
    unsigned n = 0;
    for (const std::string& r : records)
        n += r == name;
    return n;
}

class FrameCursorDeviceTest : public frtest::FrameDeviceFixture
{
protected:
    void Start(uint32_t adapterFlags)
    {
        intest::s_trace.clear();
        intest::s_elements = nullptr;
        m_recorder->SetAdapterFlags(adapterFlags);
        StartLive();
        frtest::IPostClientSize(1024, 768);
        ScheduleAfter(16);
    }

    void TearDown() override
    {
        intest::s_elements = nullptr;
        intest::s_hook = nullptr;
        FrameDeviceFixture::TearDown();
    }

    std::string Frame()
    {
        m_recorder->TakeDump();
        ScheduleAfter(16);
        return m_recorder->TakeDump();
    }

    static unsigned Create(uint32_t code, Rect rect)
    {
        const unsigned id = FrameCreate(0, 0, code, intest::ITraceProc, 0, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    static void Move(float x, float y)
    {
        intest::IPostOs({OS_MSG_MOUSE_MOVE, (int32_t)x, 767 - (int32_t)y, 0, 0, nullptr});
    }
};

TEST_F(FrameCursorDeviceTest, TheHardwareCursorShowsTheArtOfTheFrameUnderTheMouse)
{
    Start(0x40);
    // The frame's right 10 units are a width edge: over it the system cursor for sizing shows.
    intest::s_elements = [](uint32_t code, Vec2 local, Vec2 size) -> uint32_t {
        return code == 10 && local.x >= size.x - 10 ? 9 : 0;
    };
    const unsigned art = Create(10, {100, 100, 200, 200});
    Create(11, {300, 100, 400, 200});
    FrameSetSystemCursorFile(FRAME_CURSOR_SIZE_WE, u"size-we.tex", {7, 7});
    // The first interface frame set the arrow; nothing changed since.
    EXPECT_EQ(ICursorSets(m_recorder->TakeDump()), std::vector<std::string>{"0,0"});
    EXPECT_EQ(ICursorSets(Frame()), std::vector<std::string>{});

    struct IStep
    {
        std::function<void()> input;
        std::vector<std::string> sets;
    };
    const IStep steps[] = {
        // Shown at once, although the mouse is not over the frame.
        {[&] { FrameSetCursorArt(art, u"art.tex", {3, 4}); }, {"3,4"}},
        {[] { Move(350, 150); }, {"0,0"}},
        {[] { Move(195, 150); }, {"7,7"}}, // the width edge: no frame owns the cursor
        {[] { Move(150, 150); }, {"3,4"}},
        {[] {}, {}},
        // Cleared under the mouse: the arrow.
        {[&] { FrameClearCursor(art); }, {"0,0"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        steps[i].input();
        EXPECT_EQ(ICursorSets(Frame()), steps[i].sets) << "step " << i;
    }
}

TEST_F(FrameCursorDeviceTest, TheShowCounterHidesTheDeviceCursorAndTellsTheFrames)
{
    Start(0x40);
    const unsigned listener = Create(10, {0, 0, 1, 1});
    FrameRegisterMsg(listener, FRAME_MSG_CURSOR_SHOW);
    Frame();
    FrameShowCursor(false);
    FrameShowCursor(false);
    EXPECT_EQ(ICursorSets(Frame()), std::vector<std::string>{"none"});
    FrameShowCursor(true); // still below zero: told, but not shown
    EXPECT_EQ(ICursorSets(Frame()), std::vector<std::string>{});
    EXPECT_FALSE(FrameIsCursorShown());
    FrameShowCursor(true);
    EXPECT_EQ(ICursorSets(Frame()), std::vector<std::string>{"0,0"});
    EXPECT_TRUE(FrameIsCursorShown());
    EXPECT_EQ(intest::s_trace, (Trace{"10:cursorshow:0", "10:cursorshow:1", "10:cursorshow:1"}));
}

// A frame that clears the device while preparing leaves the frame's first sub-frame open until
// the present; the device cursor still changes (a change made while preparing shows one frame
// later) and every clear reaches the device.
TEST_F(FrameCursorDeviceTest, AClearWhilePreparingLeavesTheHardwareCursorWorking)
{
    Start(0x40);
    const unsigned frame = Create(10, {100, 100, 200, 200});
    FrameRegisterMsg(frame, FRAME_MSG_PREPARE);
    std::function<void()> whilePreparing;
    intest::s_hook = [&](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*) {
        if (hdr.msgId != FRAME_MSG_PREPARE)
            return false;
        const uint32_t black = 0xFF000000;
        GrDeviceClear(frtest::s_device, 1, &black);
        if (whilePreparing)
            std::exchange(whilePreparing, nullptr)();
        return false;
    };
    Move(150, 150);
    Frame();

    struct IStep
    {
        std::function<void()> before, whilePreparing;
        std::vector<std::string> sets;
    };
    const IStep steps[] = {
        {[&] { FrameSetCursorArt(frame, u"art.tex", {3, 4}); }, nullptr, {"3,4"}},
        {nullptr, [&] { FrameSetCursorArt(frame, u"other.tex", {5, 6}); }, {}},
        {nullptr, nullptr, {"5,6"}},
        {[] { Move(350, 150); }, nullptr, {"0,0"}},
        {nullptr, [] { FrameShowCursor(false); }, {"none"}},
        {nullptr, [] { FrameShowCursor(true); }, {}},
        {nullptr, nullptr, {"0,0"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        if (steps[i].before)
            steps[i].before();
        whilePreparing = steps[i].whilePreparing;
        const std::string dump = Frame();
        EXPECT_EQ(ICursorSets(dump), steps[i].sets) << "step " << i;
        EXPECT_EQ(ICount(frtest::IRecords(dump), "CLEAR"), 1u) << "step " << i;
    }
}

TEST_F(FrameCursorDeviceTest, WithoutAHardwareCursorOneIsDrawnOverTheInterface)
{
    Start(0);
    EXPECT_EQ(ICount(frtest::IRecords(Frame()), "DRAW_BATCH"), 0u); // no mouse position yet
    Move(500, 400);
    const std::vector<std::string> drawn = frtest::IRecords(Frame());
    EXPECT_EQ(ICount(drawn, "DRAW_BATCH"), 1u);
    EXPECT_EQ(ICount(drawn, "SET_CURSOR"), 0u);
    FrameShowCursor(false);
    EXPECT_EQ(ICount(frtest::IRecords(Frame()), "DRAW_BATCH"), 0u);
    FrameShowCursor(true);
    EXPECT_EQ(ICount(frtest::IRecords(Frame()), "DRAW_BATCH"), 1u);
}

uintptr_t IDragFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

class FrameDragFrameTest : public intest::FrameInputFixture
{
};

TEST_F(FrameDragFrameTest, TheDragFrameFollowsTheMouseAboveThePopupsUntilTheDragEnds)
{
    const unsigned source = Create(0, 10, {100, 100, 200, 200});
    Step();
    Move(150, 150);
    Step();
    FrameDragStart(source, FRAME_MOUSE_BUTTON_LEFT, 0, 1, nullptr, 0);
    const unsigned drag = FrameCreateDragFrame(0, IDragFrameProc, 0, {40, 20}, {5, 5});
    ASSERT_TRUE(drag);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), drag);
    Move(300, 300);
    Step();
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(drag), {295, 295, 335, 315}));
    // A popup made later still goes below it.
    Create(0, 11, {0, 0, 10, 10}, FRAME_STYLE_POPUP);
    TArray<unsigned> popups;
    FrameEnumPopups(&popups);
    ASSERT_EQ(popups.Count(), 2u);
    EXPECT_EQ(popups[1], drag);
    EXPECT_ASSERT(FrameCreateDragFrame(0, IDragFrameProc, 0, {1, 1}, {0, 0}),
                  "frameProc && !s_dragFrame");
    FrameDragCancel();
    EXPECT_FALSE(FrameIsValid(drag));
}

class FrameOwnCursorTest : public frtest::FrameFixture
{
};

// What a frame's own cursor was made from: the art file, then what was laid over it, forgotten
// when the art is set anew or copied from a system cursor.
TEST_F(FrameOwnCursorTest, TellsTheArtAndThePictureLaidOverIt)
{
    const unsigned frame = Create(0, 1);
    FrameOwnCursor c = {};
    EXPECT_FALSE(FrameGetOwnCursor(frame, &c));

    FrameSetCursorArt(frame, u"art1", {3, 4});
    ASSERT_TRUE(FrameGetOwnCursor(frame, &c));
    EXPECT_EQ(std::u16string(c.art), u"art1");
    EXPECT_EQ(std::u16string(c.pictureFile), u"");
    EXPECT_EQ(c.pictureObject, nullptr);
    EXPECT_EQ(c.hotSpot.x, 3);
    EXPECT_EQ(c.hotSpot.y, 4);

    FrameSetCursorFile(frame, u"mark");
    ASSERT_TRUE(FrameGetOwnCursor(frame, &c));
    EXPECT_EQ(std::u16string(c.art), u"art1");
    EXPECT_EQ(std::u16string(c.pictureFile), u"mark");

    const HGrTexture picture =
        GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {32, 32}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    FrameSetCursorTexture(frame, picture);
    ASSERT_TRUE(FrameGetOwnCursor(frame, &c));
    EXPECT_EQ(std::u16string(c.pictureFile), u"");
    EXPECT_EQ(c.pictureObject, (const void*)HandleGetObject(picture));

    FrameSetCursorArt(frame, u"art2", {0, 0});
    ASSERT_TRUE(FrameGetOwnCursor(frame, &c));
    EXPECT_EQ(std::u16string(c.art), u"art2");
    EXPECT_EQ(c.pictureObject, nullptr);

    FrameSetCursor(frame, FRAME_CURSOR_SIZE_WE);
    ASSERT_TRUE(FrameGetOwnCursor(frame, &c));
    EXPECT_EQ(std::u16string(c.art), u"");
    FrameClearCursor(frame);
    EXPECT_FALSE(FrameGetOwnCursor(frame, &c));
    HandleClose(picture);
}

} // namespace
