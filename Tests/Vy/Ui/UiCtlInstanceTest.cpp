// The two binding templates: the game window binding routes frame messages to its handler table
// and on to the lower classes; the control binding builds its object, its layout and measure.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameText.h"

#include <gtest/gtest.h>

using namespace frtest;

namespace
{

std::vector<std::string> s_calls;

class CTestWindow : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != 90)
            return false;
        s_calls.push_back("own90");
        *result = wparam + 1;
        return true;
    }
    void OnFrameCreate(uintptr_t createParam) override
    {
        s_calls.push_back("create:" + std::to_string(createParam) + ":" +
                          std::to_string(m_frameId != 0));
    }
    void OnFrameCreateStyles(uintptr_t, uint32_t classFlags) override
    {
        s_calls.push_back("styles:" + std::to_string(classFlags));
    }
    void OnFrameDestroy() override { s_calls.push_back("destroy"); }
    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        s_calls.push_back("tick:" + std::to_string((int)tick.step));
    }
    void OnFrameEnable(bool enabled) override
    {
        s_calls.push_back("enable:" + std::to_string(enabled));
    }
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        s_calls.push_back("measure");
        msg->result = {33, 44};
    }
};

uintptr_t ITestWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CTestWindow>(hdr, wparam, lparam);
}

// The class below the window: "<msg>" for what reaches it.
uintptr_t ILowerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const uint32_t m = hdr.msgId;
    if (hdr.frameId && (m == FRAME_MSG_ENABLE || m == FRAME_MSG_MEASURE ||
                        m == FRAME_MSG_TEXT_STYLE || m >= FRAME_MSG_EX))
        s_calls.push_back("lower" + std::to_string(m));
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlInstanceTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        s_calls.clear();
    }

    // A frame whose class chain is the lower tracer under the window.
    static unsigned WindowOverLower()
    {
        const unsigned id = FrameCreate(0, 0, 1, ILowerProc, 0, nullptr);
        FrameAddClass(id, ITestWindowProc, 0x5);
        return id;
    }

    static std::vector<std::string> Take()
    {
        std::vector<std::string> out = s_calls;
        s_calls.clear();
        return out;
    }
};

TEST_F(UiCtlInstanceTest, CreationReachesCreateWithTheBoundFrameThenTheClassFlags)
{
    const unsigned id = FrameCreate(0, 0, 1, ITestWindowProc, 1234, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"create:1234:1", "styles:0"}));
    FrameDestroy(id);
    Take();
    WindowOverLower();
    EXPECT_EQ(Take(), (std::vector<std::string>{"create:0:1", "styles:5"}));
}

TEST_F(UiCtlInstanceTest, HandlersSeeTheirMessagesAndTheLowerClassesAlwaysToo)
{
    const unsigned id = WindowOverLower();
    Take();
    FrameEnable(id, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"enable:0", "lower12"}));
    // A message the table does not list reaches no handler and still goes on.
    FrameSetTextStyle(id, 3);
    EXPECT_EQ(Take(), (std::vector<std::string>{"lower57"}));
    // The measure handler answers, and the lower class sees the message after it.
    EXPECT_EQ(FrameMeasure(id, {0, 0}).x, 33);
    EXPECT_EQ(Take(), (std::vector<std::string>{"measure", "lower56"}));
}

TEST_F(UiCtlInstanceTest, OwnControlMessagesStopThereOthersGoOn)
{
    const unsigned id = WindowOverLower();
    Take();
    EXPECT_EQ(FrameSendMsg(id, 90, 41, 0), 42u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"own90"}));
    FrameSendMsg(id, 91, 0, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"lower91"}));
}

TEST_F(UiCtlInstanceTest, DestructionReachesTheHandlerThenTheObjectGoes)
{
    const unsigned id = WindowOverLower();
    Take();
    FrameDestroy(id);
    // The object is deleted by the binding; the sanitizer build finds a leak otherwise.
    EXPECT_EQ(Take(), (std::vector<std::string>{"destroy"}));
}

// ---- Control binding --------------------------------------------------------------------------

struct ITestControl : CtlInstance<ITestControl>
{
    static inline int s_inits = 0;
    static void OnClassInit() { ++s_inits; }
    void OnCreate(uintptr_t createParam)
    {
        s_calls.push_back("create:" + std::to_string(createParam));
        if (createParam)
        {
            FrameCreate(m_frameId, 0, 1, FrameDefProc, 0, nullptr);
            FrameCreate(m_frameId, 0, 2, FrameDefProc, 0, nullptr);
        }
    }
    void SetupLayout(Ui::CLayout* layout) override
    {
        s_calls.push_back("setup");
        layout->BeginRow(3, 3, 0);
        layout->AddFrame(1, 0, 3, 1)->SetDims({40, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddFrame(2, 3, 3, 1);
        layout->EndGroup();
    }
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != 95)
            return false;
        *result = wparam * 2;
        return true;
    }
};

// Measures as 70 x 20 unless a class above answers.
uintptr_t IFixedMeasureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {70, 20};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(UiCtlInstanceTest, TheControlBindingBuildsItsObjectAndLayoutOnce)
{
    ITestControl::s_inits = 0;
    const unsigned a = FrameCreate(0, 0, 1, ITestControl::FrameProc, 1, nullptr);
    FrameCreate(0, 0, 2, ITestControl::FrameProc, 0, nullptr);
    EXPECT_EQ(ITestControl::s_inits, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"create:1", "setup", "create:0", "setup"}));
    FrameSetRect(a, {10, 10}, {200, 50});
    FrameLayoutPass();
    // The row: child 1 exactly 40 wide at the x0 edge, child 2 filling the rest.
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(FrameGetChild(a, 1)), {10, 10, 50, 60}));
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(FrameGetChild(a, 2)), {50, 10, 210, 60}));
    EXPECT_EQ(FrameSendMsg(a, 95, 21, 0), 42u);
}

TEST_F(UiCtlInstanceTest, AnEmptyLayoutLeavesTheLowerClassesMeasure)
{
    const unsigned id = FrameCreate(0, 0, 1, IFixedMeasureProc, 0, nullptr);
    FrameAddClass(id, ITestControl::FrameProc, 0); // no children: the layout measures 0 x 0
    const Vec2 size = FrameMeasure(id, {0, 0});
    EXPECT_EQ(size.x, 70);
    EXPECT_EQ(size.y, 20);
}

} // namespace
