// The agent dialogue in a frame queue under the test clock: how long it stays (from its text,
// cut while another waits), the chat line it leaves, and a double click that ends it while the
// next one still shows (the mend: the queue is told first).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/UiPlace.h"

#include <gtest/gtest.h>

namespace
{

std::vector<uint32_t> s_lineAgents;
uintptr_t ILineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_DIALOGUE_CHAT_LINE && wparam)
    {
        const uintptr_t* line = (const uintptr_t*)wparam;
        EXPECT_EQ(line[0], 11u);
        EXPECT_EQ(line[4], 1u);
        s_lineAgents.push_back((uint32_t)line[3]);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmAgentDialogueTest : public uitest::UiFixture
{
protected:
    void In(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    void SetUp() override
    {
        UiFixture::SetUp();
        s_lineAgents.clear();
        In([this] {
            const unsigned listener = FrameCreate(0, 0, 0x7EEE0003, ILineProc, 0, nullptr);
            FrameRegisterMsg(listener, GM_DIALOGUE_CHAT_LINE);
            const UiFrameQueueCreate create = {1, 1};
            m_queue = FrameCreate(m_parent, 0, 7, UiFrameQueueProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_queue, {100, 100}, {400, 120});
        });
    }

    unsigned Enqueue(uint32_t code, uint32_t agent, const std::u16string& text, uint32_t ms = 0)
    {
        const GmAgentDialogueCreate create = {agent, Coded(u"Vendor"), Coded(text), ms};
        unsigned id = 0;
        In([&] {
            const UiPlaceItem item = {0, code, GmAgentDialogueProc, (uintptr_t)&create};
            FrameSendMsg(m_queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&id);
        });
        return id;
    }

    static bool Queued(unsigned item)
    {
        return FrameIsValid(item) && FrameGetUserData(item) != UI_QUEUE_NOT_QUEUED;
    }

    unsigned m_queue = 0;
};

} // namespace

TEST(GmAgentDialogueTime, DurationsFromTheTextAndTheWaitingLine)
{
    EXPECT_FLOAT_EQ(GmDialogueTextSeconds(40), 4.0f);
    const struct
    {
        float duration;
        bool waiting;
        float shown;
    } rows[] = {{4, false, 5}, {12, true, 4}, {3, true, 4}, {4, true, 5}, {12, false, 13}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(GmDialogueShownSeconds(r.duration, r.waiting), r.shown)
            << r.duration << " " << r.waiting;
}

TEST_F(GmAgentDialogueTest, AFortyCharacterLineStaysFiveSeconds)
{
    const unsigned dialogue = Enqueue(1, 42, std::u16string(40, u'x'));
    Decode();
    ASSERT_TRUE(Queued(dialogue));
    EXPECT_EQ(s_lineAgents, std::vector<uint32_t>{42});
    Steps(290, 16); // 4.64 s
    EXPECT_TRUE(Queued(dialogue));
    Steps(40, 16); // past 5 s
    EXPECT_FALSE(Queued(dialogue));
}

TEST_F(GmAgentDialogueTest, ANewDialogueAfterFourSecondsEndsTheShownOne)
{
    const unsigned first = Enqueue(1, 42, u"hello", 12000);
    Decode();
    Steps(320, 16); // 5.1 s of 13
    ASSERT_TRUE(Queued(first));
    const unsigned second = Enqueue(2, 43, u"next", 2000);
    EXPECT_FALSE(Queued(first));
    Steps(100, 16);
    EXPECT_TRUE(Queued(second));
    EXPECT_TRUE(FrameIsShown(second));
}

TEST_F(GmAgentDialogueTest, ADoubleClickEndsTheDialogueAndTheNextOneShows)
{
    const unsigned first = Enqueue(1, 42, u"hello", 12000);
    const unsigned second = Enqueue(2, 43, u"next", 12000);
    Decode();
    ASSERT_TRUE(FrameIsShown(first));
    ASSERT_FALSE(FrameIsShown(second));
    Steps(80, 16); // faded in
    const Rect r = FrameGetOuterRect(first);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, true);
    Step();
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsShown(second));
    EXPECT_EQ(s_lineAgents, (std::vector<uint32_t>{42, 43}));
}
