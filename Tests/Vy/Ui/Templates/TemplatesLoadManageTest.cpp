// The template load and manage windows over a temporary user-data folder: loading applies the
// selected template and reports it, party locks and foreign professions keep the load button off,
// a hero leaving greys nothing and disables loading; the manage window deletes and renames (into a
// new subfolder, keeping the content of a file never read) and every list of the type follows.
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include "Engine/Controls/CtlPage.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include <gtest/gtest.h>

using namespace tmpltest;
namespace fs = std::filesystem;

namespace
{

// Shared ground for the load and the manage tests, which use the same class under an alias. A test
// saves templates first, opens a window on them, selects by name with Pick, then reads button
// states and compares what the fake server and chat recorded. The helpers that query or message
// frames do so inside Do and use the result once it returns.
class TemplatesLoadTest : public TemplatesStoreFixture
{
protected:
    // The type picks the window procedure, and the record's address goes along as the creation
    // parameter. A second call overwrites the record the first window was given.
    unsigned Window(uint32_t type, uint32_t target)
    {
        m_record = {type, target};
        return Open(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesLoadSkillProc : TemplatesLoadEquipProc,
                    {50, 50, 650, 600}, (uintptr_t)m_record.data());
    }
    // The name is given without the star that Names puts after a greyed entry. The 1 marks the id
    // as a template's, so this helper is not for folders.
    void Pick(unsigned w, uint32_t listChild, const std::string& name)
    {
        const unsigned list = FrameGetChild(w, listChild);
        TemplatesListSel sel = {IdOf(list, name), 1};
        Do([&] { FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&sel, 0); });
    }
    // A hidden button counts as off even if its enabled state is set, so a false result does not
    // tell which of the two failed.
    bool Enabled(unsigned w, uint32_t child)
    {
        bool on = false;
        Do([&] { on = FrameIsShown(FrameGetChild(w, child)) && FrameIsEnabled(FrameGetChild(w, child)); });
        return on;
    }
    bool Exists(unsigned w)
    {
        bool valid = false;
        Do([&] { valid = FrameIsValid(w); });
        return valid;
    }
    // Two words, type then target agent. It is a member because windows get a raw pointer to it,
    // which a local vector in Window would leave dangling.
    std::vector<uintptr_t> m_record;
};

using TemplatesManageTest = TemplatesLoadTest;

} // namespace

TEST_F(TemplatesLoadTest, LoadingAppliesTheTemplateReportsItAndCloses)
{
    Save(u"Mine", 1);
    Save(u"Theirs", 2);
    const unsigned w = Window(ACCOUNT_TEMPLATE_TYPE_SKILL, kMe);
    Pick(w, TEMPLATES_LOAD_CHILD_LIST, "Theirs");
    EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD)); // another profession's
    Pick(w, TEMPLATES_LOAD_CHILD_LIST, "Mine");
    EXPECT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD));
    s_fake.partyLocked = true;
    // Setting the fake's flag tells the window nothing; the broadcast makes it look again. The
    // same message serves for locking and unlocking, so the state must come from the flag.
    Do([] { FrameBroadcastMsg(0x1000012A, 0, 0); });
    EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD)); // a locked party takes no skill template
    s_fake.partyLocked = false;
    Do([] { FrameBroadcastMsg(0x1000012A, 0, 0); });
    Click(w, TEMPLATES_LOAD_CHILD_LOAD);
    // The whole vector is compared, so an extra request or a swapped order fails as well.
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"16 10 17=8", "93 10 0 0 0 0 0 0 0 0"}));
    ASSERT_EQ(s_fake.chat.size(), 1u);
    EXPECT_TRUE(IsText(s_fake.chat[0], 50524));
    EXPECT_FALSE(Exists(w));
}

TEST_F(TemplatesLoadTest, AnUnreadableFileIsGreyAndCannotBeLoaded)
{
    Save(u"Broken");
    // The template is saved properly first, so the store knows it, and then its file is
    // overwritten. The temporary stream closes at the end of this statement, so the bad text is on
    // disk before the window opens.
    std::ofstream(Root("Skills") / "Broken.txt", std::ios::trunc) << "!!";
    const unsigned w = Window(ACCOUNT_TEMPLATE_TYPE_SKILL, kMe);
    Pick(w, TEMPLATES_LOAD_CHILD_LIST, "Broken");
    EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD));
    EXPECT_EQ(Names(FrameGetChild(w, TEMPLATES_LOAD_CHILD_LIST)), std::vector<std::string>{"Broken*"});
}

TEST_F(TemplatesLoadTest, AHeroLeavingDisablesLoadingAndClearsTheGreying)
{
    Save(u"Other", 2);
    Save(u"Own", 1);
    const unsigned w = Window(ACCOUNT_TEMPLATE_TYPE_SKILL, kHero);
    const unsigned list = FrameGetChild(w, TEMPLATES_LOAD_CHILD_LIST);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Own", "Other*"}));
    Pick(w, TEMPLATES_LOAD_CHILD_LIST, "Own");
    EXPECT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD));
    // The second word names the agent that left; it matches the window's target.
    const uint32_t hero[2] = {7, kHero};
    Do([&] { FrameBroadcastMsg(TEMPLATES_MSG_HERO_GONE, (uintptr_t)hero, 0); });
    // With no target left nothing is greyed, so plain name order returns: Other comes before Own,
    // where the greying had put it last.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Other", "Own"}));
    EXPECT_FALSE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD));
    bool notice = false;
    Do([&] { notice = FrameGetChild(w, TEMPLATES_LOAD_CHILD_GONE) != 0; });
    EXPECT_TRUE(notice);
}

TEST_F(TemplatesLoadTest, EquipmentLoadsWhileThePartyIsLocked)
{
    Do([] {
        AccountTemplateDataEquip d = {};
        d.itemCount = 1;
        d.item[0] = {0, 1, 0, {}, 0};
        unsigned error = 0;
        EXPECT_TRUE(AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Weapon", &d, &error));
    });
    // The lock is set before the window opens, so no broadcast is needed. The same lock turns the
    // button off for a skill template.
    s_fake.partyLocked = true;
    const unsigned w = Window(ACCOUNT_TEMPLATE_TYPE_EQUIP, kMe);
    Pick(w, TEMPLATES_LOAD_CHILD_LIST, "Weapon");
    EXPECT_TRUE(Enabled(w, TEMPLATES_LOAD_CHILD_LOAD));
}

TEST_F(TemplatesManageTest, DeletesAndRenamesAndEveryListFollows)
{
    Save(u"Alpha");
    Save(u"Beta");
    // Beta's file is rewritten behind the store's back: a rename must carry what the file holds.
    AccountTemplateDataSkill other = Skill(2);
    std::string otherCode;
    Do([&] {
        TArray<char16_t> code;
        otherCode = INarrow(AccountTemplateSkillToCode(&other, &code));
    });
    const uintptr_t create[1] = {2};
    const unsigned w = Open(TemplatesManageProc, {50, 50, 600, 500}, (uintptr_t)create);
    m_record = {ACCOUNT_TEMPLATE_TYPE_SKILL, kMe};
    // This second window stays open beside the manage window, from x 650 where the other ends at
    // 600, to show that its list follows a deletion made elsewhere.
    const unsigned load = Open(TemplatesLoadSkillProc, {650, 50, 1200, 500}, (uintptr_t)m_record.data());
    unsigned page = 0;
    // The pages control writes the id of its page through the pointer; the list and buttons used
    // below are that page's children, not the window's.
    Do([&] { FrameSendMsg(FrameGetChild(w, TEMPLATES_MANAGE_CHILD_PAGES), 88, 0, (uintptr_t)&page); });
    ASSERT_NE(page, 0u);
    unsigned list = 0;
    Do([&] { list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST); });
    EXPECT_FALSE(Enabled(page, TEMPLATES_PAGE_CHILD_DELETE));

    Pick(page, TEMPLATES_PAGE_CHILD_LIST, "Alpha");
    ASSERT_TRUE(Enabled(page, TEMPLATES_PAGE_CHILD_DELETE));
    Click(page, TEMPLATES_PAGE_CHILD_DELETE);
    EXPECT_FALSE(fs::exists(Root("Skills") / "Alpha.txt"));
    EXPECT_EQ(Names(list), std::vector<std::string>{"Beta"});
    EXPECT_EQ(Names(FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST)), std::vector<std::string>{"Beta"});
    // The chat log is never cleared in this test, so its size counts up by one with each action: 1
    // after the deletion, 2 after the refused rename, 3 after the move.
    ASSERT_EQ(s_fake.chat.size(), 1u);
    EXPECT_TRUE(IsText(s_fake.chat[0], 54102));

    // Renaming into a new folder moves the file; an existing name is refused.
    Save(u"Gamma");
    Pick(page, TEMPLATES_PAGE_CHILD_LIST, "Beta");
    Click(page, TEMPLATES_PAGE_CHILD_RENAME);
    unsigned dialog = 0;
    Do([&] { dialog = FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG); });
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(Enabled(dialog, TEMPLATES_RENAME_CHILD_RENAME));
    // Only the case differs from the existing Gamma, which is enough for the name to count as
    // taken; Beta's file must then still be in place.
    Type(dialog, TEMPLATES_RENAME_CHILD_NAME, u"gamma");
    Click(dialog, TEMPLATES_RENAME_CHILD_RENAME);
    ASSERT_EQ(s_fake.chat.size(), 2u);
    EXPECT_TRUE(IsText(s_fake.chat[1], 63270));
    EXPECT_TRUE(fs::exists(Root("Skills") / "Beta.txt"));

    std::ofstream(Root("Skills") / "Beta.txt", std::ios::trunc) << otherCode;
    Click(page, TEMPLATES_PAGE_CHILD_RELOAD); // Beta's file is listed again and not read yet
    Pick(page, TEMPLATES_PAGE_CHILD_LIST, "Beta");
    Click(page, TEMPLATES_PAGE_CHILD_RENAME);
    unsigned again = 0;
    Do([&] { again = FrameGetChild(page, TEMPLATES_PAGE_CHILD_DIALOG); });
    Type(again, TEMPLATES_RENAME_CHILD_NAME, u"Ladder\\Beta");
    Click(again, TEMPLATES_RENAME_CHILD_RENAME);
    ASSERT_EQ(s_fake.chat.size(), 3u);
    EXPECT_TRUE(IsText(s_fake.chat[2], 63269));
    EXPECT_FALSE(fs::exists(Root("Skills") / "Beta.txt"));
    // Comparing with the code written straight to disk shows that the move kept the file's own
    // content, not what the store had saved for Beta earlier.
    EXPECT_EQ(Read(Root("Skills") / "Ladder" / "Beta.txt"), otherCode);
    // The moved template stays in view until the list is read again, which finds the new folder.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Beta", "Gamma"}));
    Click(page, TEMPLATES_PAGE_CHILD_RELOAD);
    // Beta now lies inside Ladder, so the root shows the folder in its place, ahead of the
    // templates.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Ladder", "Gamma"}));
}
