// The template code window on a fake character: a pasted code enables save at once and load only
// where the check passes; an empty name disables the link alone; a code that does not read
// disables all three; the link text keeps ";" and "]" out of the name; the player's own build
// shows as its code.
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include "Vy/Ui/Templates/TemplatesCode.h"

#include "Engine/Controls/CtlEdit.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tmpltest;

namespace
{

std::vector<std::u16string> s_links;

unsigned s_linkCatcher = 0;
uintptr_t ILinkCatcher(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == TEMPLATES_MSG_CHAT_LINK && wparam)
        s_links.push_back((const char16_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The first skill of the profession a bar can hold.
uint32_t IBarSkillOf(uint32_t profession)
{
    for (uint32_t s = 1; s < SKILLS; ++s)
        if (ConstSkillGetData(s)->category == 1 && ConstSkillGetData(s)->profession == profession)
            return s;
    return 0;
}

// A skill template of the primary profession (its primary attribute at 8) using profession 5
// (attribute 1 at 4) and a skill of the primary profession, as its code.
std::u16string ISkillCode(uint32_t primary)
{
    AccountTemplateDataSkill d = {};
    d.profPrimary = primary;
    d.profSecondary = 5;
    d.attribCount = 2;
    d.attrib[0] = primary == 1 ? 17 : 23;
    d.attribValue[0] = 8;
    d.attrib[1] = 1;
    d.attribValue[1] = 4;
    d.skill[0] = IBarSkillOf(primary);
    TArray<char16_t> code;
    return AccountTemplateSkillToCode(&d, &code);
}

class TemplatesCodeTest : public TemplatesStoreFixture
{
protected:
    void SetUp() override
    {
        TemplatesStoreFixture::SetUp();
        s_links.clear();
        s_linkCatcher = FrameCreate(0, 0, 0x7EEE0077, ILinkCatcher, 0, nullptr);
        FrameRegisterMsg(s_linkCatcher, TEMPLATES_MSG_CHAT_LINK);
    }
    // "load save link" each as 1 (enabled) or 0.
    static std::string Buttons(unsigned w)
    {
        std::string out;
        for (uint32_t c : {TEMPLATES_CODE_CHILD_LOAD, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_LINK})
            out += FrameIsEnabled(FrameGetChild(w, c)) ? "1" : "0";
        return out;
    }
    // The box's text as a paste leaves it: the box tells the window it changed.
    void SetText(unsigned w, uint32_t child, const std::u16string& text)
    {
        Do([&] {
            CtlEditSetText(FrameGetChild(w, child), text.c_str());
            FrameNotifyParent(FrameGetChild(w, child), 7, 0, 0);
        });
    }
};

} // namespace

TEST_F(TemplatesCodeTest, APastedCodeEnablesTheButtonsItsChecksAllow)
{
    const std::u16string own = ISkillCode(1), other = ISkillCode(2);
    const TemplatesCodeCreate create = {0, 0, own.c_str(), {}, u"Ladder build"};
    const unsigned w = Open(TemplatesCodeSkillProc, {100, 100, 700, 500}, (uintptr_t)&create);
    Steps(2);
    EXPECT_EQ(Buttons(w), "111");
    SetText(w, TEMPLATES_CODE_CHILD_NAME, u"");
    EXPECT_EQ(Buttons(w), "110"); // no name: no link, load and save stay
    SetText(w, TEMPLATES_CODE_CHILD_CODE, other);
    EXPECT_EQ(Buttons(w), "010"); // another profession's: saved but not loaded
    s_fake.outpost = false;
    SetText(w, TEMPLATES_CODE_CHILD_CODE, own);
    EXPECT_EQ(Buttons(w), "010"); // not in an outpost
    SetText(w, TEMPLATES_CODE_CHILD_CODE, u"!!");
    EXPECT_EQ(Buttons(w), "000"); // not a code
}

TEST_F(TemplatesCodeTest, TheLinkNamesTheTemplateWithoutTheCharactersThatEndItsName)
{
    EXPECT_EQ(TemplatesCodeLinkText(u"Ladder", u"OAB"), u"[Ladder;OAB]");
    EXPECT_EQ(TemplatesCodeLinkText(u"a;b]c", u"OAB"), u"[abc;OAB]");
    EXPECT_EQ(TemplatesCodeLinkText(u"", u"OAB"), u"[;OAB]");

    const std::u16string code = ISkillCode(1);
    const TemplatesCodeCreate create = {0, 0, code.c_str(), {}, u"Sword;Shield]"};
    const unsigned w = Open(TemplatesCodeSkillProc, {100, 100, 700, 500}, (uintptr_t)&create);
    Steps(2);
    Do([w] { FrameNotifyParent(FrameGetChild(w, TEMPLATES_CODE_CHILD_LINK), 7, 0, 0); });
    ASSERT_EQ(s_links.size(), 1u);
    EXPECT_EQ(s_links[0], u"[SwordShield;" + code + u"]");
    // Loading sends the template's requests for the player's own character.
    Do([w] { FrameNotifyParent(FrameGetChild(w, TEMPLATES_CODE_CHILD_LOAD), 7, 0, 0); });
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"65 10 5", "16 10 17=8 1=4",
                                                     "93 10 " + std::to_string(IBarSkillOf(1)) + " 0 0 0 0 0 0 0"}));
}

TEST_F(TemplatesCodeTest, WithoutARecordItShowsThePlayersOwnBuild)
{
    s_fake.attribs = {{17, 8, 8, 0, 0}, {1, 4, 4, 0, 0}};
    s_fake.bar[0] = IBarSkillOf(1);
    const unsigned w = Open(TemplatesCodeSkillProc, {100, 100, 700, 500});
    Steps(2);
    char16_t text[512] = {};
    Do([&] { CtlEditGetText(FrameGetChild(w, TEMPLATES_CODE_CHILD_CODE), text, 512); });
    EXPECT_EQ(std::u16string(text), ISkillCode(1));
    EXPECT_EQ(Buttons(w), "110"); // no name yet
}
