// The skill offer dialogs on live frames with a fake world: what the capture dialog lists and
// lets the player take, the one answer the place dialog always gives, and the tome window's list,
// choice and closing.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"
#include "Tests/Support/Ui/SkillWorldsQuiet.h"

#include "Vy/Ui/GameWindows/GmSkOffer.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace gwtest;

namespace
{

constexpr uint32_t kControlled = 10, kTome = 77;

std::set<uint32_t> s_offerOwned;
std::vector<uint32_t> s_offerUnlocked;
uint32_t s_offerBar[8];
std::vector<std::string> s_offerAnswers;

const GmSkOfferWorld kOfferWorld = {
    [] { return kControlled; },
    [](uint32_t skill) { return s_offerOwned.count(skill) ? 1u : 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = 1, *secondary = 0; },
    [](uint32_t agent, unsigned key) { return agent == kControlled && key < 8 ? s_offerBar[key] : 0u; },
    []() -> const std::vector<uint32_t>* { return &s_offerUnlocked; },
    [](uint32_t item) { return item == kTome; },
    [](uint32_t skill) { s_offerAnswers.push_back("capture " + std::to_string(skill)); },
    [] { s_offerAnswers.push_back("decline"); },
    [](uint32_t slot) { s_offerAnswers.push_back("place " + std::to_string((int32_t)slot)); },
    [](uint32_t item, uint32_t skill) { s_offerAnswers.push_back("tome " + std::to_string(item) + " " + std::to_string(skill)); },
};

// Skills of the table that pass a test, in id order.
std::vector<uint32_t> Skills(const std::function<bool(const ConstSkillData&)>& test, unsigned count)
{
    std::vector<uint32_t> out;
    for (uint32_t s = 1; s < SKILLS && out.size() < count; ++s)
        if (const ConstSkillData* d = ConstSkillGetData(s); d && test(*d))
            out.push_back(s);
    return out;
}

class GmSkOfferTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_offerOwned.clear();
        s_offerUnlocked.assign((SKILLS + 31) / 32, 0);
        std::fill(std::begin(s_offerBar), std::end(s_offerBar), 0);
        s_offerAnswers.clear();
        skquiet::Install(evtest::IRunInContext);
        // The skill lists ask the character client about the agent whose skills they show.
        void* character = CharCliContextCreate();
        PropSetSlot(PROP_SLOT_CHARACTER, character);
        evtest::IRunInContext([=] { PropSetSlot(PROP_SLOT_CHARACTER, character); });
        GmSkOfferSetWorldForTests(&kOfferWorld);
    }

    void TearDown() override
    {
        GmSkOfferSetWorldForTests(nullptr);
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_CHARACTER, nullptr); });
        CharCliContextDestroy(PropGetSlot(PROP_SLOT_CHARACTER));
        PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
        skquiet::Remove(evtest::IRunInContext);
        GameWindowFixture::TearDown();
    }

    static bool Gone(unsigned frame) { return !FrameIsValid(frame) || FrameIsDestroying(frame); }

    static bool Listed(unsigned list, uint32_t skill)
    {
        uint32_t count = 0;
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, skill, (uintptr_t)&count);
        return count != 0;
    }

    void Select(unsigned list, uint32_t skill)
    {
        Do([list, skill] { FrameSendMsg(list, GM_SKLIST_MSG_SELECT, skill, 0); });
    }

    static std::u16string Coded(const uint16_t* coded)
    {
        std::u16string out;
        for (; coded && *coded; ++coded)
            out += (char16_t)*coded;
        return out;
    }

    static std::u16string Coded(unsigned textMl)
    {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(textMl, &text);
        return Coded((const uint16_t*)text.Ptr());
    }

    static std::vector<std::string> Answers()
    {
        std::vector<std::string> out;
        out.swap(s_offerAnswers);
        return out;
    }
};

} // namespace

// What the information line says and whether Capture can take each entry: owned skills are listed
// but never taken; a skill learned while the dialog is open turns owned under the selection.
TEST_F(GmSkOfferTest, CaptureTakesOnlyASkillTheCharacterDoesNotOwn)
{
    const std::vector<uint32_t> skills = Skills([](const ConstSkillData&) { return true; }, 3);
    ASSERT_EQ(skills.size(), 3u);
    const uint32_t bosses[2] = {501, 502};
    struct Case
    {
        std::set<uint32_t> owned;
        unsigned offered;
        uint32_t info;
    };
    const Case cases[] = {
        {{}, 3, GM_SKCAPTURE_TEXT_CHOOSE},
        {{skills[0], skills[1], skills[2]}, 3, GM_SKCAPTURE_TEXT_ALL_OWNED},
        {{}, 0, GM_SKCAPTURE_TEXT_NONE},
    };
    for (const Case& c : cases)
    {
        s_offerOwned = c.owned;
        const GmSkCaptureOffer offer = {2, bosses, c.offered, skills.data()};
        const unsigned dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 60);
        Steps(2);
        ASSERT_FALSE(Gone(dlg));
        const unsigned list = FrameGetChild(dlg, GM_SKCAPTURE_CHILD_SKILLS);
        const unsigned capture = FrameGetChild(dlg, GM_SKCAPTURE_CHILD_CAPTURE);
        EXPECT_EQ(Coded(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_INFO)), Coded(TextEncodeString(c.info)));
        for (unsigned i = 0; i < c.offered; ++i)
        {
            EXPECT_TRUE(Listed(list, skills[i]));
            Select(list, skills[i]);
            EXPECT_EQ(FrameIsEnabled(capture), !c.owned.count(skills[i])) << skills[i];
        }
        EXPECT_FALSE(FrameIsEnabled(capture) && c.offered == 0);
        FrameDestroy(dlg);
        Step();
        EXPECT_EQ(Answers(), std::vector<std::string>{}); // destroying is not declining
    }

    // Learned while the dialog is open: the selected entry turns owned and Capture goes off.
    s_offerOwned.clear();
    const GmSkCaptureOffer offer = {2, bosses, 3, skills.data()};
    unsigned dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 61);
    Steps(2);
    const unsigned list = FrameGetChild(dlg, GM_SKCAPTURE_CHILD_SKILLS);
    Select(list, skills[1]);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_CAPTURE)));
    s_offerOwned.insert(skills[1]);
    Do([&] { const uint32_t added[3] = {skills[1], 0, 0xFFFFFFFF}; FrameBroadcastMsg(CHAR_MSG_SKILL_COPY_ADDED, (uintptr_t)added, 0); });
    Select(list, skills[1]);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_CAPTURE)));
    EXPECT_TRUE(Listed(list, skills[1]));

    // Capture sends the selected skill and closes.
    Select(list, skills[2]);
    ClickOn(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_CAPTURE));
    EXPECT_EQ(Answers(), std::vector<std::string>{"capture " + std::to_string(skills[2])});
    EXPECT_TRUE(Gone(dlg));

    // Decline and closing the dialog decline once each; the offer's end closes without an answer.
    dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 62);
    Steps(2);
    ClickOn(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_DECLINE));
    EXPECT_EQ(Answers(), std::vector<std::string>{"decline"});
    EXPECT_TRUE(Gone(dlg));
    dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 63);
    Steps(2);
    Do([dlg] { FrameClose(dlg); });
    EXPECT_EQ(Answers(), std::vector<std::string>{"decline"});
    dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 64);
    Steps(2);
    Do([] { FrameBroadcastMsg(CHAR_MSG_SKILL_CAPTURE, 0, 0); });
    EXPECT_TRUE(Gone(dlg));
    EXPECT_EQ(Answers(), std::vector<std::string>{});
}

// An offer without bosses, or with skills past the table, comes from a faulty server: the first
// closes at the next tick, the second lists what it can.
// The capture dialog and the tome window have a size of their own: opened with no placement
// (the game view's form centres them at their measure) they neither vanish nor take the screen.
TEST_F(GmSkOfferTest, TheCaptureDialogAndTheTomeWindowTakeTheirOwnSize)
{
    const std::vector<uint32_t> skills = Skills([](const ConstSkillData&) { return true; }, 3);
    const uint32_t bosses[1] = {501};
    const GmSkCaptureOffer offer = {1, bosses, (unsigned)skills.size(), skills.data()};
    const GmSkTomeRecord tome = {kTome, 1, 0};
    const struct
    {
        const char* name;
        FrameProc proc;
        uintptr_t param;
    } windows[] = {{"capture", GmSkillCaptureProc, (uintptr_t)&offer}, {"tome", GmSkillTomeProc, (uintptr_t)&tome}};
    uint32_t code = 60;
    for (const auto& w : windows)
    {
        const unsigned dlg = At(w.proc, {100, 100, 600, 700}, 0, w.param, code++);
        Steps(2);
        ASSERT_FALSE(Gone(dlg)) << w.name;
        const Vec2 measured = FrameMeasure(dlg, {1280, 1024});
        EXPECT_GT(measured.x, 0.0f) << w.name;
        EXPECT_LT(measured.x, 1280.0f / 2) << w.name;
        EXPECT_GT(measured.y, 0.0f) << w.name;
        EXPECT_LT(measured.y, 1024.0f / 2) << w.name;
    }
}

TEST_F(GmSkOfferTest, ACaptureOfferWithoutBossesClosesAndBadSkillsAreDropped)
{
    const uint32_t skills[2] = {SKILLS + 5, Skills([](const ConstSkillData&) { return true; }, 1)[0]};
    const GmSkCaptureOffer empty = {0, nullptr, 2, skills};
    const unsigned closing = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&empty, 65);
    Steps(2);
    EXPECT_TRUE(Gone(closing));
    const uint32_t boss = 501;
    const GmSkCaptureOffer offer = {1, &boss, 2, skills};
    const unsigned dlg = At(GmSkillCaptureProc, {100, 100, 600, 700}, 0, (uintptr_t)&offer, 66);
    Steps(2);
    ASSERT_FALSE(Gone(dlg));
    EXPECT_TRUE(Listed(FrameGetChild(dlg, GM_SKCAPTURE_CHILD_SKILLS), skills[1]));
    EXPECT_EQ(Answers(), std::vector<std::string>{});
}

// The place dialog: the bar's skills in the eight slots (following a change of the bar); a click
// chooses a slot and lifts the new skill over it; Equip sends the slot, every other way out -1,
// and always exactly one answer.
TEST_F(GmSkOfferTest, PlaceAnswersOnceWithTheChosenSlotOrPutsItOff)
{
    const std::vector<uint32_t> skills = Skills([](const ConstSkillData&) { return true; }, 3);
    s_offerBar[0] = skills[0];
    s_offerBar[5] = skills[1];
    struct Case
    {
        uint32_t owned;
        std::vector<unsigned> clicks; // slots
        int finish;                   // child clicked at the end, -1 closes the dialog
        const char* answer;
    };
    const Case cases[] = {
        {1, {2}, GM_SKPLACE_CHILD_EQUIP, "place 2"},
        {1, {2, 6}, GM_SKPLACE_CHILD_EQUIP, "place 6"},
        {1, {6, 6}, GM_SKPLACE_CHILD_EQUIP, "place 6"},
        {0, {3}, GM_SKPLACE_CHILD_CANCEL, "place -1"},
        {1, {}, -1, "place -1"},
        {1, {}, GM_SKPLACE_CHILD_EQUIP, nullptr}, // Equip is off until a slot is chosen
    };
    for (const Case& c : cases)
    {
        const GmSkPlaceRecord record = {kControlled, skills[2], c.owned};
        const unsigned dlg = At(GmSkillPlaceProc, {100, 100, 600, 700}, 0, (uintptr_t)&record, 70);
        Steps(2);
        ASSERT_FALSE(Gone(dlg));
        EXPECT_EQ(FrameGetChild(dlg, GM_SKPLACE_CHILD_LATER) != 0, c.owned != 0);
        const unsigned newSkill = FrameGetChild(dlg, GM_SKPLACE_CHILD_NEW_SKILL);
        EXPECT_FALSE(FrameIsShown(newSkill));
        for (const unsigned slot : c.clicks)
        {
            const unsigned icon = FrameGetChild(dlg, GM_SKPLACE_CHILD_FIRST_SLOT + slot);
            ClickOn(icon);
            Steps(100); // apart: no double click
            // The new skill stands over the slot, 2 above its top edge (y grows upward).
            const Rect r = FrameGetOuterRect(icon), n = FrameGetOuterRect(newSkill);
            EXPECT_TRUE(FrameIsShown(newSkill));
            EXPECT_FLOAT_EQ(n.x0, r.x0);
            EXPECT_FLOAT_EQ(n.y0, r.y1 + 2);
        }
        Steps(40); // no double click
        if (c.finish >= 0)
            ClickOn(FrameGetChild(dlg, (uint32_t)c.finish));
        else
            Do([dlg] { FrameClose(dlg); });
        EXPECT_EQ(Answers(), c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});
        if (!Gone(dlg))
        {
            Do([dlg] { FrameClose(dlg); });
            EXPECT_EQ(Answers(), std::vector<std::string>{"place -1"});
        }
    }

    // The slots follow the bar of the controlled character only.
    const GmSkPlaceRecord record = {kControlled, skills[2], 1};
    const unsigned dlg = At(GmSkillPlaceProc, {100, 100, 600, 700}, 0, (uintptr_t)&record, 71);
    Steps(2);
    s_offerBar[3] = skills[2];
    Do([] { const uint32_t other[1] = {kControlled + 1}; FrameBroadcastMsg(CHAR_MSG_SKILLBAR, (uintptr_t)other, 0); });
    const unsigned icon3 = FrameGetChild(dlg, GM_SKPLACE_CHILD_FIRST_SLOT + 3);
    EXPECT_FALSE(FrameHasTip(icon3));
    Do([] { const uint32_t self[1] = {kControlled}; FrameBroadcastMsg(CHAR_MSG_SKILLBAR, (uintptr_t)self, 0); });
    EXPECT_TRUE(FrameHasTip(icon3));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(dlg, GM_SKPLACE_CHILD_FIRST_SLOT + 5)));
    EXPECT_FALSE(FrameHasTip(FrameGetChild(dlg, GM_SKPLACE_CHILD_FIRST_SLOT + 1)));
    Do([dlg] { FrameClose(dlg); });
    EXPECT_EQ(Answers(), std::vector<std::string>{"place -1"});
}

// The tome lists the unlocked skills of its profession and kind; owned ones are listed but cannot
// be used; the choice survives a refill; the tome leaving its bag or the professions leaving the
// tome's close the window.
TEST_F(GmSkOfferTest, TheTomeListsItsProfessionsUnlockedSkillsOfItsKind)
{
    const uint8_t profession = ConstSkillGetData(Skills([](const ConstSkillData& d) { return d.profession != 0; }, 1)[0])->profession;
    const auto ofKind = [profession](bool elite)
    { return Skills([=](const ConstSkillData& d) { return d.profession == profession && ((d.flags & 0x4) != 0) == elite; }, 2); };
    const std::vector<uint32_t> plain = ofKind(false), elite = ofKind(true);
    const std::vector<uint32_t> other = Skills([=](const ConstSkillData& d) { return d.profession != profession; }, 1);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(other.empty());
    for (const uint32_t s : {plain[0], plain[1], other[0]})
        s_offerUnlocked[s / 32] |= 1u << (s % 32);
    for (const uint32_t s : elite)
        s_offerUnlocked[s / 32] |= 1u << (s % 32);
    s_offerOwned = {plain[1]};

    const GmSkTomeRecord record = {kTome, profession, 0};
    const unsigned win = At(GmSkillTomeProc, {100, 100, 600, 700}, 0, (uintptr_t)&record, 80);
    Steps(2);
    ASSERT_FALSE(Gone(win));
    const unsigned list = FrameGetChild(win, GM_SKTOME_CHILD_SKILLS), use = FrameGetChild(win, GM_SKTOME_CHILD_USE);
    EXPECT_TRUE(Listed(list, plain[0]));
    EXPECT_TRUE(Listed(list, plain[1]));
    EXPECT_FALSE(Listed(list, other[0]));
    for (const uint32_t s : elite)
        EXPECT_FALSE(Listed(list, s));
    Select(list, plain[1]);
    EXPECT_FALSE(FrameIsEnabled(use)); // owned
    Select(list, plain[0]);
    EXPECT_TRUE(FrameIsEnabled(use));
    // A refill (the account's skills changed) keeps the choice.
    Do([] { FrameBroadcastMsg(ACCOUNT_MSG_SKILL_ALL, 0, 0); });
    GmSkListEntry selection = {};
    FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&selection);
    EXPECT_EQ(selection.skillId, plain[0]);
    // A profession change that keeps the tome's profession leaves it open; one that drops it closes.
    Do([=] { const uint32_t p[3] = {kControlled, 9, profession}; FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)p, 0); });
    EXPECT_FALSE(Gone(win));
    ClickOn(use);
    EXPECT_EQ(Answers(), std::vector<std::string>{"tome 77 " + std::to_string(plain[0])});
    EXPECT_TRUE(Gone(win));

    const unsigned closing = At(GmSkillTomeProc, {100, 100, 600, 700}, 0, (uintptr_t)&record, 81);
    Steps(2);
    Do([=] { const uint32_t p[3] = {kControlled, (uint32_t)(profession % 10 + 1), 0}; FrameBroadcastMsg(CHAR_MSG_PROFESSIONS, (uintptr_t)p, 0); });
    EXPECT_TRUE(Gone(closing));
    const unsigned removed = At(GmSkillTomeProc, {100, 100, 600, 700}, 0, (uintptr_t)&record, 82);
    Steps(2);
    Do([] { const uint32_t r[4] = {1, kTome, 0, 0}; FrameBroadcastMsg(ITEM_MSG_REMOVE, (uintptr_t)r, 0); });
    EXPECT_TRUE(Gone(removed));

    // An elite tome lists the elite skills only; a tome of no item or a profession past the table
    // closes at the next tick.
    const GmSkTomeRecord eliteTome = {kTome, profession, 1};
    const unsigned eliteWin = At(GmSkillTomeProc, {100, 100, 600, 700}, 0, (uintptr_t)&eliteTome, 83);
    Steps(2);
    for (const uint32_t s : elite)
        EXPECT_TRUE(Listed(FrameGetChild(eliteWin, GM_SKTOME_CHILD_SKILLS), s));
    EXPECT_FALSE(Listed(FrameGetChild(eliteWin, GM_SKTOME_CHILD_SKILLS), plain[0]));
    for (const GmSkTomeRecord bad : {GmSkTomeRecord{0, profession, 0}, GmSkTomeRecord{kTome, 11, 0}})
    {
        const unsigned w = At(GmSkillTomeProc, {100, 100, 600, 700}, 0, (uintptr_t)&bad, 84);
        Steps(2);
        EXPECT_TRUE(Gone(w));
    }
    EXPECT_EQ(Answers(), std::vector<std::string>{});
}
