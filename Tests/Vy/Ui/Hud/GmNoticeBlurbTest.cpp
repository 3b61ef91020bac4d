// The notice blurb on a logging parent standing for its queue: the notices held at creation (none:
// it leaves at once), bullets of lone and longer lists, the sound of a batch's first notice, 21 s
// shown and 1 s of fading with the queue told each step, a new notice starting the time over, a
// batch flag or a dismissal starting a new list, the close request, and wrapping at 500.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmNoticeBlurb.h"

#include "Engine/Controls/CtlList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct INoticeFake
{
    std::vector<GmNotice> held;
    unsigned sounds = 0;
    uint32_t active = 0; // the queue's answer to "am I active"
};

INoticeFake* s_notices = nullptr;

const GmNoticeWorld FAKE_NOTICE_WORLD = {
    [](unsigned* cursor, GmNotice* out) {
        if (*cursor >= s_notices->held.size())
            return false;
        *out = s_notices->held[(*cursor)++];
        return true;
    },
    [] { ++s_notices->sounds; },
};

class GmNoticeBlurbTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_notices = &m_fake;
        GmNoticeSetWorld(&FAKE_NOTICE_WORLD);
        uitest::s_onNotify = [this](const FrameNotifyMsg& n) {
            if (n.notifyId == 11 && n.lparam)
                *(uint32_t*)n.lparam = m_fake.active;
        };
    }
    void TearDown() override
    {
        GmNoticeSetWorld(nullptr);
        s_notices = nullptr;
        UiFixture::TearDown();
    }
    void Open()
    {
        uitest::s_log.clear();
        m_blurb = At(GmNoticeBlurbProc, {100, 100, 600, 300});
        Step();
    }
    void Notice(const std::u16string& text, uint32_t flags = 0)
    {
        const uintptr_t words[2] = {(uintptr_t)Coded(text), flags};
        FrameBroadcastMsg(GM_NOTICE_MSG_ADD, (uintptr_t)words, 0);
        Step();
    }
    // What the queue heard since the last call: "n<notification>".
    std::vector<std::string> Queue()
    {
        std::vector<std::string> heard;
        for (const std::string& line : uitest::s_log)
            if (line.rfind("n", 0) == 0 && line.rfind("n11:", 0) != 0)
                heard.push_back(line.substr(0, line.find(':')));
        uitest::s_log.clear();
        return heard;
    }
    // Per row in order: "b" with its bullet shown, "-" without one.
    std::string Bullets() const
    {
        std::string out;
        const unsigned list = FrameGetChild(m_blurb, GM_NOTICE_CHILD_LIST);
        uint32_t code = 0;
        unsigned row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code);
        while (row)
        {
            const unsigned bullet = FrameGetChild(row, GM_NOTICE_ROW_CHILD_BULLET);
            out += bullet && FrameIsShown(bullet) ? "b" : "-";
            row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code);
        }
        return out;
    }
    void Activate()
    {
        FrameSendMsg(m_blurb, 84, 0, 0);
        Step();
    }
    void Seconds(float seconds) { Steps((unsigned)(seconds * 1000 / 16 + 0.5f)); }

    INoticeFake m_fake;
    unsigned m_blurb = 0;
};

using Heard = std::vector<std::string>;

} // namespace

TEST_F(GmNoticeBlurbTest, WithoutNoticesItLeavesTheQueueAtOnce)
{
    Open();
    EXPECT_EQ(Queue(), Heard{"n7"});
    EXPECT_EQ(FrameGetOpacity(m_blurb), 0.0f);
}

TEST_F(GmNoticeBlurbTest, ALoneNoticeShowsTwentyOneSecondsWithSoundAndNoBullet)
{
    m_fake.held.push_back({Coded(u"Welcome to the vale."), 0});
    Open();
    EXPECT_EQ(Queue(), Heard{});
    EXPECT_EQ(Bullets(), "-");
    Activate();
    EXPECT_EQ(m_fake.sounds, 1u);
    Seconds(1.2f);
    EXPECT_EQ(FrameGetOpacity(m_blurb), 1.0f);
    Seconds(19.5f);
    EXPECT_EQ(Queue(), Heard{}); // 20.7 s: still shown
    Seconds(0.6f);
    EXPECT_EQ(Queue(), Heard{"n8"}); // 21 s: fading, the slot is free
    Seconds(1.1f);
    EXPECT_EQ(Queue(), Heard{"n9"}); // and a second later hidden
    EXPECT_EQ(FrameGetOpacity(m_blurb), 0.0f);
}

TEST_F(GmNoticeBlurbTest, NoticesJoinTheListUntilABatchOrADismissalStartsANewOne)
{
    m_fake.held.push_back({Coded(u"News"), GM_NOTICE_FLAG_HEADING});
    Open();
    Activate();
    m_fake.active = 1;
    EXPECT_EQ(Bullets(), "-"); // a heading never has one
    Seconds(15);
    // While shown: joined, every line with a bullet, no second sound, the 21 s start over.
    Notice(u"The well is dry.");
    Notice(u"The bridge is open.");
    EXPECT_EQ(Bullets(), "-bb");
    EXPECT_EQ(m_fake.sounds, 1u);
    Seconds(15);
    EXPECT_EQ(Queue(), Heard{});
    EXPECT_EQ(FrameGetOpacity(m_blurb), 1.0f);
    // A batch notice replaces the lines, alone again, with its own sound once shown.
    m_fake.active = 0;
    Notice(u"A new season.", GM_NOTICE_FLAG_BATCH);
    EXPECT_EQ(Bullets(), "-");
    EXPECT_EQ(Queue(), Heard{"n10"}); // not active: it asks to be shown
    Activate();
    EXPECT_EQ(m_fake.sounds, 2u);
    // A dismissal fades it out; the next notice starts a new list.
    FrameBroadcastMsg(GM_NOTICE_MSG_DISMISS, 0, 0);
    Step();
    EXPECT_EQ(Queue(), Heard{"n8"});
    Notice(u"First of the next.");
    Notice(u"Second of the next.");
    EXPECT_EQ(Bullets(), "bb");
}

TEST_F(GmNoticeBlurbTest, ACloseRequestHidesItAtOnceAndLongTextsWrapAt500)
{
    m_fake.held.push_back({Coded(u"Short."), 0});
    Open();
    Activate();
    const Vec2 line = FrameMeasure(m_blurb, {2000, 0});
    std::u16string words;
    for (unsigned i = 0; i < 60; ++i)
        words += u"word ";
    Notice(words, GM_NOTICE_FLAG_BATCH);
    const Vec2 wrapped = FrameMeasure(m_blurb, {2000, 0});
    // The list wraps at 500 (the tooltip box's border lies around it) into several lines.
    EXPECT_LE(wrapped.x, 540.0f);
    EXPECT_GT(wrapped.x, 400.0f);
    EXPECT_GT(wrapped.y, 2 * line.y);
    Seconds(2);
    uitest::s_log.clear();
    FrameClose(m_blurb);
    Step();
    EXPECT_TRUE(FrameIsValid(m_blurb)); // vetoed: the queue hides it
    EXPECT_EQ(FrameGetOpacity(m_blurb), 0.0f);
    EXPECT_EQ(Queue(), Heard{"n7"});
}
