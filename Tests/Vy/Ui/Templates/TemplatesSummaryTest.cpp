// The template summary: the attribute line's order, the skills shown in PvP and sealed-deck
// missions, and the summary of a stored template (its sub-summary and code button, an unreadable
// file's error text, id 0 keeping the caption).
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"

#include <gtest/gtest.h>

using namespace tmpltest;

namespace
{

// The catcher appends to both vectors together, so an index means the same request in each. The
// code text gets a string of its own, which stays readable once the message is over. Both outlive
// a single test, so a test clears them before it counts requests.
std::vector<TemplatesCodeCreate> s_opened;
std::vector<std::u16string> s_openedCodes;

// Records an open-code request that carries data, then hands every message, recorded or not, to
// the default procedure, so the frame otherwise behaves normally.
uintptr_t IOpenCatcher(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == TEMPLATES_MSG_OPEN_CODE && wparam)
    {
        s_opened.push_back(*(const TemplatesCodeCreate*)wparam);
        s_openedCodes.push_back(((const TemplatesCodeCreate*)wparam)->code);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class TemplatesSummaryTest : public TemplatesStoreFixture
{
protected:
    // The lookup goes through Do because frames are reached inside the live context; a child id of
    // 0 from the lookup means there is no such child.
    bool Has(unsigned frame, uint32_t child)
    {
        bool has = false;
        Do([&] { has = FrameGetChild(frame, child) != 0; });
        return has;
    }
};

} // namespace

TEST(TemplatesSummaryRules, AttributesAreListedLowestRankFirstEqualRanksReversed)
{
    AccountTemplateDataSkill d = {};
    d.attribCount = 3;
    d.attribValue[0] = 12;
    d.attribValue[1] = 9;
    d.attribValue[2] = 12;
    // Rank 9 at index 1 comes first; the two 12s tie, so index 2 precedes index 0.
    EXPECT_EQ(TemplatesSummaryAttribOrder(d), (std::vector<unsigned>{1, 2, 0}));
    // The ranks stay in the array, so an empty result shows that the count alone decides what is
    // listed.
    d.attribCount = 0;
    EXPECT_TRUE(TemplatesSummaryAttribOrder(d).empty());
}

TEST(TemplatesSummaryRules, SealedDecksShowTheirOwnFormAndPairedSkillsStayInPvp)
{
    ConstStartup();
    uint32_t paired = 0; // a skill stored as its counterpart: already the form a PvP mission uses
    // Stops at the first flagged skill; skill 0 is left out because 0 marks "none found" for the
    // assertion below.
    for (uint32_t s = 1; s < SKILLS && !paired; ++s)
        if (ConstSkillGetData(s)->flags & 0x400000)
            paired = s;
    ASSERT_NE(paired, 0u);
    struct Case
    {
        uint32_t skill;
        bool pvp, sealed;
        uint32_t shown;
    };
    // 411 turns into 3068 only in the sealed case, 3068 is not mapped again, and 0 stays 0 even
    // with both flags set.
    const Case cases[] = {
        {paired, true, false, paired}, {paired, false, false, paired}, {411, false, true, 3068},
        {411, true, false, 411},       {3068, false, true, 3068},      {0, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplatesSkillShownForm(c.skill, c.pvp, c.sealed), c.shown) << c.skill << " " << c.pvp << c.sealed;
}

TEST_F(TemplatesSummaryTest, AStoredTemplateShowsItsSummaryOrItsError)
{
    Save(u"Good");
    Save(u"Bad");
    // Overwrites the saved file behind the store's back, which is why the templates are unloaded
    // and loaded again below.
    std::ofstream(Root("Skills") / "Bad.txt", std::ios::trunc) << "!!";
    uint32_t good = 0, bad = 0;
    Do([&] {
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL); // the files are read afresh
        AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        uint32_t id = 0;
        // The walk starts from id 0 and ends when Next returns false. Any name other than Good
        // counts as bad, so the store must hold just these two templates.
        while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
            (AccountCliTemplateGetName(id) == std::u16string(u"Good") ? good : bad) = id;
    });
    s_opened.clear();
    s_openedCodes.clear();
    // The catcher has to be registered before the click below, or the request would go unrecorded.
    Do([] { FrameRegisterMsg(FrameCreate(0, 0, 0x7EEE0078, IOpenCatcher, 0, nullptr), TEMPLATES_MSG_OPEN_CODE); });
    unsigned summary = 0;
    // Calls At directly because the fixture's Open passes 0 where the code button style goes.
    Do([&] { summary = At(TemplatesSummaryProc, {50, 50, 450, 400}, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON); });
    Do([&] { FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, good, 0); });
    EXPECT_TRUE(Has(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_TRUE(Has(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_TRUE(Has(summary, TEMPLATES_SUMMARY_CHILD_TITLE));
    EXPECT_FALSE(Has(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    Click(summary, TEMPLATES_SUMMARY_CHILD_CODE);
    // Fatal on a mismatch, since the lines below index the first element.
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0].sourceAgent, 0u);
    EXPECT_EQ(s_opened[0].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    std::string code;
    Do([&] {
        // The same data Save wrote by default, so the button must offer the code of the template
        // as read back from disk. INarrow copies the result while the buffer still exists.
        const AccountTemplateDataSkill d = Skill(1);
        TArray<char16_t> text;
        code = INarrow(AccountTemplateSkillToCode(&d, &text));
    });
    EXPECT_EQ(INarrow(s_openedCodes[0]), code);

    // The same window is reused, so the children made for the good template must go away.
    Do([&] { FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, bad, 0); });
    EXPECT_FALSE(Has(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_FALSE(Has(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_TRUE(Has(summary, TEMPLATES_SUMMARY_CHILD_ERROR));

    // Id 0 removes the sub-summary and the button but keeps a caption.
    Do([&] {
        // The good template is shown again first, so that id 0 has a sub-summary and a button to
        // remove.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, good, 0);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_CAPTION, (uintptr_t)TextEncodeString(3), 0);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, 0, 0);
    });
    EXPECT_FALSE(Has(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    EXPECT_FALSE(Has(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_TRUE(Has(summary, TEMPLATES_SUMMARY_CHILD_TITLE));
}
