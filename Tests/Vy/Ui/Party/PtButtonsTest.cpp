// The commander and assist buttons: their images by state, the shared image lists, the assist
// button's side and highlight flags and its key caption.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Ui/Party/PtButtons.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
// The coded captions a button is given.
std::vector<std::u16string> s_captions;

std::u16string IWords(const uint16_t* coded)
{
    std::u16string out;
    for (; coded && *coded; ++coded)
        out += (char16_t)*coded;
    return out;
}

uintptr_t ICaptionSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CTLBTN_MSG_SET_CODED)
        s_captions.push_back(IWords((const uint16_t*)wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class PtButtonsTest : public PtFixture
{
protected:
    void TearDown() override
    {
        ConstKeySetCharSource(nullptr);
        std::vector<uint32_t> identity(KEYS);
        for (unsigned i = 0; i < KEYS; ++i)
            identity[i] = i;
        FrameSetKeyRemapTable(KEYS, identity.data());
        PtFixture::TearDown();
    }

    // The image lines {art:index@layer} a frame draws now.
    std::vector<std::string> Images(unsigned frame)
    {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(frame))
            if (line.rfind("image:", 0) == 0)
                out.push_back(line.substr(6, line.find(':', 6) - 6) + ":" +
                              line.substr(line.find(':', 6) + 1, line.find(':', line.find('@')) - line.find(':', 6) - 1));
        return out;
    }

    std::vector<std::string> Texts(unsigned frame)
    {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(frame))
            if (line.rfind("text:", 0) == 0)
                out.push_back(line.substr(line.find('\'')));
        return out;
    }
};
} // namespace

// Off draws image 0, on image 1; under the mouse the highlight joins on layer 2. Clicks toggle and
// notify 8 and 9. Both buttons draw from the one pair of lists, which go with the last button:
// a button made after that opens them anew.
TEST_F(PtButtonsTest, CommanderButtonTogglesAndSharesItsImages)
{
    const unsigned a = At(PtAgentCommanderBtnProc, {0, 0, 20, 20}, 0, 0, 1);
    const unsigned b = At(PtAgentCommanderBtnProc, {100, 0, 120, 20}, 0, 0, 2);
    Step();
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:0@0"}));
    EXPECT_EQ(Images(b), (std::vector<std::string>{"886000:0@0"}));
    ctltest::s_log.clear();
    ClickOn(a);
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:1@0", "886002:0@2"}));
    ClickOn(a);
    std::vector<std::string> notes;
    for (const std::string& line : ctltest::s_log)
        if (line.rfind("n8:", 0) == 0 || line.rfind("n9:", 0) == 0)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{"n8:1:0", "n9:1:0"}));
    Move(300, 300);
    Step();
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:0@0"}));
    EXPECT_EQ(FrameMeasure(a, {100, 100}).x, 20.0f);

    FrameDestroy(a);
    FrameDestroy(b);
    Step();
    const unsigned c = At(PtAgentCommanderBtnProc, {0, 0, 20, 20}, 0, 0, 3);
    Step();
    EXPECT_EQ(Images(c), (std::vector<std::string>{"886000:0@0"}));
}

// Icon index 2 x highlighted + right; setting a flag it already has draws nothing new.
TEST_F(PtButtonsTest, AssistButtonIconsByFlags)
{
    const unsigned button = At(PtAssistButtonProc, {0, 0, 32, 16});
    Step();
    struct Case
    {
        uint32_t msg;
        uintptr_t flag;
        const char* image;
        uint32_t right;
    };
    const Case cases[] = {
        {PT_ASSIST_MSG_SET_RIGHT, 1, "886004:1@0", 1},
        {PT_ASSIST_MSG_SET_HIGHLIGHT, 1, "886004:3@0", 1},
        {PT_ASSIST_MSG_SET_RIGHT, 0, "886004:2@0", 0},
        {PT_ASSIST_MSG_SET_HIGHLIGHT, 0, "886004:0@0", 0},
    };
    for (const Case& c : cases)
    {
        FrameSendMsg(button, c.msg, c.flag, 0);
        EXPECT_EQ(Images(button), (std::vector<std::string>{c.image})) << c.msg << " " << c.flag;
        uint32_t right = 9;
        FrameSendMsg(button, PT_ASSIST_MSG_GET_RIGHT, 0, (uintptr_t)&right);
        EXPECT_EQ(right, c.right);
    }
    FrameSendMsg(button, PT_ASSIST_MSG_SET_RIGHT, 1, 0);
    Step();
    EXPECT_FALSE(Drawn(button).empty());
    FrameSendMsg(button, PT_ASSIST_MSG_SET_RIGHT, 1, 0);
    Step();
    EXPECT_TRUE(Drawn(button).empty());
    EXPECT_EQ(FrameMeasure(button, {100, 100}).x, 32.0f);
    EXPECT_EQ(FrameMeasure(button, {100, 100}).y, 16.0f);
    EXPECT_DEATH(FrameSendMsg(button, PT_ASSIST_MSG_GET_RIGHT, 0, 0), "isRight");
}

// The caption is the assist key's name, given again when the keys are rebound (none without a
// binding); it is drawn only while highlighted and only when one or two characters long.
TEST_F(PtButtonsTest, AssistCaptionFollowsTheKeyAndItsLength)
{
    const unsigned button = At(PtAssistButtonProc, {0, 0, 32, 16});
    FrameAddClass(button, ICaptionSpy, 0);
    Step();
    FrameSendMsg(button, PT_ASSIST_MSG_SET_HIGHLIGHT, 1, 0);
    EXPECT_TRUE(Texts(button).empty());

    constexpr unsigned key = 20;
    ConstKeySetCharSource([](unsigned k) { return k == key ? (unsigned)'Q' : 0u; });
    std::vector<uint32_t> table(KEYS);
    for (unsigned i = 0; i < KEYS; ++i)
        table[i] = i;
    table[key] = PT_ASSIST_KEY_ACTION;
    s_captions.clear();
    FrameSetKeyRemapTable(KEYS, table.data());
    Step();
    EXPECT_EQ(s_captions, (std::vector<std::u16string>{IWords(ConstKeyGetName(key))}));
    table[key] = key;
    FrameSetKeyRemapTable(KEYS, table.data());
    Step();
    ASSERT_EQ(s_captions.size(), 2u);
    EXPECT_EQ(s_captions[1], u"");

    struct Case
    {
        const char16_t* caption;
        bool highlighted;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {u"F5", true, {"'F5'"}}, {u"Q", true, {"'Q'"}}, {u"F5", false, {}}, {u"Tab", true, {}}, {u"Space", true, {}},
    };
    for (const Case& c : cases)
    {
        FrameSendMsg(button, PT_ASSIST_MSG_SET_HIGHLIGHT, c.highlighted, 0);
        FrameSendMsg(button, CTLBTN_MSG_SET_TEXT, (uintptr_t)c.caption, 0);
        EXPECT_EQ(Texts(button), c.drawn);
    }
}
