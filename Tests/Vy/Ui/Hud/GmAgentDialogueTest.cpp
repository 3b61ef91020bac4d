// The agent dialogue in a frame queue under the test clock: how long it stays (from its text,
// cut while another waits), the chat line and the sound it leaves, a double click that ends it
// while the next one still shows (the mend: the queue is told first), and the speaker's portrait
// (a recording doll in place of the character doll, a fake agent view and character client).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/UiPlace.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace
{

// ---- The fake game: the agent view's posed copies and the character client's records ----------

int s_liveHandles = 0; // model and composite objects not yet released
struct IDialogueCounted : CRefObject
{
    IDialogueCounted() { ++s_liveHandles; }
    ~IDialogueCounted() override { --s_liveHandles; }
};

struct IDialoguePiece
{
    uint32_t file, dye;
};
struct IDialogueGame
{
    std::map<uint32_t, bool> ready;    // the agent view can give a copy of the agent's model
    std::map<uint32_t, bool> players;
    std::map<uint32_t, uint32_t> looks;
    std::map<uint32_t, std::vector<IDialoguePiece>> pieces;
    unsigned sounds = 0;
} s_dialogueGame;

// What the portrait doll received: {message, words} (the composite message records whether a
// handle came with it, the alpha message its opacity in thousandths).
struct IDialogueDollMsg
{
    uint32_t msg;
    std::vector<uint32_t> words;
    bool operator==(const IDialogueDollMsg& o) const { return msg == o.msg && words == o.words; }
};
std::vector<IDialogueDollMsg> s_dollMsgs;
std::vector<uint32_t> s_dollStyles;
unsigned s_dollRenders = 0; // 3-D passes the frame system gave the doll

uintptr_t IDialogueDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const uint32_t* words = (const uint32_t*)wparam;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE: s_dollStyles.push_back(hdr.styles); break;
        case FRAME_MSG_RENDER_3D: ++s_dollRenders; return 0;
        case GM_DOLL_CTL_INPUT: s_dollMsgs.push_back({hdr.msgId, {words[0], words[1], words[2]}}); return 0;
        case GM_DOLL_CTL_PRESET: s_dollMsgs.push_back({hdr.msgId, {words[0], words[1]}}); return 0;
        case GM_DOLL_CTL_ITEM: s_dollMsgs.push_back({hdr.msgId, {words[0], words[1], words[2]}}); return 0;
        case GM_DOLL_CTL_LOOK: s_dollMsgs.push_back({hdr.msgId, {(uint32_t)wparam}}); return 0;
        case GM_DOLL_CTL_COMPOSITE:
        {
            // A composite handed over must still be open while the doll takes it.
            const bool handle = wparam && HandleGetObject(*(const HComposite*)wparam);
            s_dollMsgs.push_back({hdr.msgId, {handle ? 1u : 0u}});
            return 0;
        }
        case GM_DOLL_CTL_ALPHA:
            s_dollMsgs.push_back({hdr.msgId, {(uint32_t)(*(const float*)wparam * 1000 + 0.5f)}});
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

const GmAgentDialogueWorld DIALOGUE_FAKE_WORLD = {
    [](uint32_t agent, HModel* model, HComposite* composite) {
        *model = {};
        *composite = {};
        if (!s_dialogueGame.ready[agent])
            return;
        *model = HandleCreate<HModel>(new IDialogueCounted);
        *composite = HandleCreate<HComposite>(new IDialogueCounted);
    },
    [](uint32_t agent) { return s_dialogueGame.players[agent]; },
    [](uint32_t agent) { return s_dialogueGame.looks[agent]; },
    [](uint32_t agent, unsigned slot, uint32_t* dye) {
        const std::vector<IDialoguePiece>& list = s_dialogueGame.pieces[agent];
        *dye = slot < list.size() ? list[slot].dye : 0;
        return slot < list.size() ? list[slot].file : 0u;
    },
    [] { ++s_dialogueGame.sounds; },
    IDialogueDollProc,
};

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
        s_dialogueGame = {};
        s_dollMsgs.clear();
        s_dollStyles.clear();
        s_dollRenders = 0;
        GmAgentDialogueSetWorldForTests(&DIALOGUE_FAKE_WORLD);
        In([this] {
            const unsigned listener = FrameCreate(0, 0, 0x7EEE0003, ILineProc, 0, nullptr);
            FrameRegisterMsg(listener, GM_DIALOGUE_CHAT_LINE);
            const UiFrameQueueCreate create = {1, 1};
            m_queue = FrameCreate(m_parent, 0, 7, UiFrameQueueProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_queue, {100, 100}, {400, 120});
        });
    }

    void TearDown() override
    {
        UiFixture::TearDown();
        GmAgentDialogueSetWorldForTests(nullptr);
        EXPECT_EQ(s_liveHandles, 0) << "a model or composite was not closed";
    }

    unsigned Enqueue(uint32_t code, uint32_t agent, const std::u16string& text, uint32_t ms = 0,
                     uint32_t styles = 0)
    {
        const GmAgentDialogueCreate create = {agent, Coded(u"Vendor"), Coded(text), ms};
        unsigned id = 0;
        In([&] {
            const UiPlaceItem item = {styles, code, GmAgentDialogueProc, (uintptr_t)&create};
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
    EXPECT_EQ(s_dialogueGame.sounds, 1u);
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

// The portrait: the doll's styles by speaker, the look from the character client's record and
// pieces (a piece whose low half is 0 is no piece) or else the posed copy's own composite, then
// the framing and the dialogue's opacity; both handles are closed (checked at tear-down).
TEST_F(GmAgentDialogueTest, ThePortraitIsTheSpeakersPosedModelInTheLookTheGameKnows)
{
    const IDialogueDollMsg input = {GM_DOLL_CTL_INPUT, {0, 0, 14}}, preset = {GM_DOLL_CTL_PRESET, {3, 1}},
                   hidden = {GM_DOLL_CTL_ALPHA, {0}};
    struct Case
    {
        const char* name;
        bool player;
        uint32_t look;
        std::vector<IDialoguePiece> pieces;
        uint32_t styles;
        std::vector<IDialogueDollMsg> msgs;
    } cases[] = {
        {"a vendor in its own composite", false, 0, {}, 0x8000,
         {input, {GM_DOLL_CTL_COMPOSITE, {1}}, preset, hidden}},
        {"a player in its record", true, 0x51, {{0x00020005, 7}, {0x00030000, 8}, {0, 0}, {0x10, 0}},
         0x28000,
         {input, {GM_DOLL_CTL_COMPOSITE, {0}}, {GM_DOLL_CTL_LOOK, {0x51}}, {GM_DOLL_CTL_ITEM, {5, 2, 7}},
          {GM_DOLL_CTL_ITEM, {0x10, 0, 0}}, preset, hidden}},
    };
    uint32_t agent = 50;
    for (const Case& c : cases)
    {
        ++agent;
        s_dialogueGame.ready[agent] = true;
        s_dialogueGame.players[agent] = c.player;
        s_dialogueGame.looks[agent] = c.look;
        s_dialogueGame.pieces[agent] = c.pieces;
        s_dollMsgs.clear();
        s_dollStyles.clear();
        const unsigned dialogue = Enqueue(agent, agent, u"hello");
        ASSERT_TRUE(FrameGetChild(dialogue, GM_DIALOGUE_CHILD_PORTRAIT)) << c.name;
        ASSERT_EQ(s_dollStyles.size(), 1u) << c.name;
        EXPECT_EQ(s_dollStyles[0] & 0xFFFFF000u, c.styles) << c.name;
        EXPECT_EQ(s_dollMsgs, c.msgs) << c.name;
        In([&] { FrameDestroy(dialogue); });
    }
}

// A speaker whose model the agent view cannot copy yet shows no portrait; it comes on a later
// frame once the copy can be made, and then fades in with the panel.
TEST_F(GmAgentDialogueTest, APortraitComesLaterAndFadesWithThePanel)
{
    const unsigned dialogue = Enqueue(1, 42, u"hello", 6000);
    Decode();
    Steps(3);
    EXPECT_FALSE(FrameGetChild(dialogue, GM_DIALOGUE_CHILD_PORTRAIT));
    EXPECT_TRUE(s_dollMsgs.empty());
    s_dialogueGame.ready[42] = true;
    Steps(2);
    ASSERT_TRUE(FrameGetChild(dialogue, GM_DIALOGUE_CHILD_PORTRAIT));
    Steps(80, 16); // past the one-second fade-in
    std::vector<uint32_t> alphas;
    for (const IDialogueDollMsg& m : s_dollMsgs)
        if (m.msg == GM_DOLL_CTL_ALPHA)
            alphas.push_back(m.words[0]);
    ASSERT_GE(alphas.size(), 3u);
    EXPECT_GT(alphas.front(), 0u); // the panel had begun to fade in
    EXPECT_LT(alphas.front(), 1000u);
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
    EXPECT_EQ(alphas.back(), 1000u);
}

// The character is drawn in the frame system's 3-D pass, which only viewport frames get: while
// the panel shows, the portrait's doll has its pass every frame, and none while it waits hidden.
TEST_F(GmAgentDialogueTest, ThePortraitDollIsDrawnWhileThePanelShows)
{
    s_dialogueGame.ready[42] = true;
    s_dialogueGame.ready[43] = true;
    const unsigned first = Enqueue(1, 42, u"hello", 6000);
    const unsigned second = Enqueue(2, 43, u"next", 6000);
    Decode();
    ASSERT_TRUE(FrameGetChild(first, GM_DIALOGUE_CHILD_PORTRAIT));
    ASSERT_TRUE(FrameGetChild(second, GM_DIALOGUE_CHILD_PORTRAIT));
    ASSERT_FALSE(FrameIsShown(second));
    s_dollRenders = 0;
    Steps(10, 16);
    EXPECT_GE(s_dollRenders, 5u);
    EXPECT_LE(s_dollRenders, 10u) << "the waiting dialogue's portrait was drawn as well";
}

// The portrait stands 70 x 70 at the top of its side, the texts beside it after a gap of 4; with
// style 0x1000 it is on the right.
TEST_F(GmAgentDialogueTest, ThePortraitStandsBesideTheText)
{
    s_dialogueGame.ready[42] = true;
    for (const bool right : {false, true})
    {
        const unsigned dialogue = Enqueue(right ? 2 : 1, 42, u"hello", 6000, right ? 0x1000 : 0);
        Decode();
        Steps(2);
        const Rect panel = FrameGetClientRect(dialogue);
        const Rect portrait = FrameGetOuterRect(FrameGetChild(dialogue, GM_DIALOGUE_CHILD_PORTRAIT));
        const Rect title = FrameGetOuterRect(FrameGetChild(dialogue, 0));
        const Rect text = FrameGetOuterRect(FrameGetChild(dialogue, 1));
        EXPECT_FLOAT_EQ(portrait.x1 - portrait.x0, 70) << right;
        EXPECT_FLOAT_EQ(portrait.y1 - portrait.y0, 70) << right;
        EXPECT_FLOAT_EQ(portrait.y1, panel.y1) << right;
        if (right)
        {
            EXPECT_FLOAT_EQ(portrait.x1, panel.x1);
            EXPECT_FLOAT_EQ(title.x0, panel.x0);
            EXPECT_FLOAT_EQ(text.x1, panel.x1 - 74);
        }
        else
        {
            EXPECT_FLOAT_EQ(portrait.x0, panel.x0);
            EXPECT_FLOAT_EQ(title.x0, panel.x0 + 74);
            EXPECT_FLOAT_EQ(text.x1, panel.x1);
        }
        In([&] { FrameDestroy(dialogue); });
    }
}
