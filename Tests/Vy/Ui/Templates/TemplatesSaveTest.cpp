// The template save window over a temporary user-data folder: the player's bar saved as a file
// holding its code, a name that differs only in case overwriting the template it names, a name
// ending in a backslash that names no folder refused as a bad name, typed folders opened, and an
// equipment template waiting for the server's equipment record.
#include "Tests/Vy/Ui/Templates/TemplatesStoreFixture.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include <gtest/gtest.h>

using namespace tmpltest;
namespace fs = std::filesystem;

namespace
{

constexpr unsigned kSaved = 50529, kBadName = 54104;

class TemplatesSaveTest : public TemplatesStoreFixture
{
protected:
    void SetUp() override
    {
        TemplatesStoreFixture::SetUp();
        s_fake.attribs = {{17, 8, 8, 0, 0}};
        s_fake.secondary = 0;
    }
    // The window for the player's own skills.
    unsigned Window(uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL)
    {
        m_record = {type, kMe};
        const unsigned w = Open(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSaveSkillProc : TemplatesSaveEquipProc,
                                {50, 50, 650, 600}, (uintptr_t)m_record.data());
        Steps(2);
        return w;
    }
    bool Enabled(unsigned w, uint32_t child)
    {
        bool on = false;
        Do([&] { on = FrameIsShown(FrameGetChild(w, child)) && FrameIsEnabled(FrameGetChild(w, child)); });
        return on;
    }
    // The player's bar as its code, as a save writes it.
    std::string OwnCode()
    {
        std::string bytes;
        Do([&] {
            AccountTemplateDataSkill d = Skill(1);
            TArray<char16_t> code;
            bytes = INarrow(AccountTemplateSkillToCode(&d, &code));
        });
        return bytes;
    }
    std::vector<uintptr_t> m_record;
};

} // namespace

TEST_F(TemplatesSaveTest, SavesTheBarAsAFileHoldingItsCode)
{
    const unsigned w = Window();
    EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE)); // no name yet
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"Ladder\\Build2");
    ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    Click(w, TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_EQ(Read(Root("Skills") / "Ladder" / "Build2.txt"), OwnCode());
    ASSERT_EQ(s_fake.chat.size(), 1u);
    EXPECT_TRUE(IsText(s_fake.chat[0], kSaved));
}

TEST_F(TemplatesSaveTest, ANameDifferingOnlyInCaseOverwritesThatTemplate)
{
    Save(u"Build", 2);
    const unsigned w = Window();
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"bUILD");
    const unsigned list = FrameGetChild(w, TEMPLATES_SAVE_CHILD_LIST);
    EXPECT_EQ(Sel(list).id, IdOf(list, "Build"));
    EXPECT_EQ(EditText(w, TEMPLATES_SAVE_CHILD_NAME), u"bUILD"); // the typed text stays
    Click(w, TEMPLATES_SAVE_CHILD_SAVE);
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(Root("Skills")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Build.txt"});
    EXPECT_EQ(Read(Root("Skills") / "Build.txt"), OwnCode());
    ASSERT_EQ(s_fake.chat.size(), 1u);
    EXPECT_TRUE(IsText(s_fake.chat[0], kSaved));
}

TEST_F(TemplatesSaveTest, AFolderNameOpensAndANameOfNoFolderIsRefused)
{
    Save(u"Ladder\\Old");
    const unsigned w = Window();
    const unsigned list = FrameGetChild(w, TEMPLATES_SAVE_CHILD_LIST);
    // "ladder\" selects the folder Ladder and empties the box; Enter opens it.
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"ladder\\");
    EXPECT_EQ(EditText(w, TEMPLATES_SAVE_CHILD_NAME), u"");
    EXPECT_EQ(Sel(list).isTemplate, 0u);
    EXPECT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_OPEN));
    EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    Do([&] { FrameNotifyParent(FrameGetChild(w, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    EXPECT_EQ(Path(list), u"\\Ladder\\");
    // "..\" selects the parent entry.
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"..\\");
    EXPECT_EQ(Sel(list).isTemplate, 0u);
    EXPECT_EQ(Sel(list).id, 0u);

    // A folder that does not exist leaves the name as typed, and saving it is refused.
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"Gone"); // no template of that name: nothing selected
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"Gone\\");
    EXPECT_EQ(EditText(w, TEMPLATES_SAVE_CHILD_NAME), u"Gone\\");
    ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    Click(w, TEMPLATES_SAVE_CHILD_SAVE);
    ASSERT_EQ(s_fake.chat.size(), 1u);
    EXPECT_TRUE(IsText(s_fake.chat[0], kBadName));
    EXPECT_FALSE(fs::exists(Root("Skills") / "Ladder" / "Gone"));
    EXPECT_FALSE(fs::exists(Root("Skills") / "Ladder" / ".txt"));
}

TEST_F(TemplatesSaveTest, EquipmentWaitsForTheServersEquipmentRecord)
{
    s_fake.spec.itemCount = 3;
    s_fake.spec.item[0] = {2, 5, 0, {}, 0};
    s_fake.spec.item[1] = {7, 9, 0, {}, 0};   // a costume slot: left out
    s_fake.spec.item[2] = {3, 999, 0, {}, 0}; // an item past the table: left out, logged
    const unsigned w = Window(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{"equip spec 500"});
    Type(w, TEMPLATES_SAVE_CHILD_NAME, u"Armour");
    EXPECT_FALSE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    const uint32_t inventory = 500;
    Do([&] { FrameBroadcastMsg(ITEM_MSG_EQUIP_SPEC, (uintptr_t)&inventory, 0); });
    ASSERT_TRUE(Enabled(w, TEMPLATES_SAVE_CHILD_SAVE));
    Click(w, TEMPLATES_SAVE_CHILD_SAVE);
    AccountTemplateDataEquip expected = {};
    expected.itemCount = 1; // the entries left out are not counted (an empty one would name slot 0)
    expected.item[0] = s_fake.spec.item[0];
    std::string bytes;
    Do([&] {
        TArray<char16_t> code;
        bytes = INarrow(AccountTemplateEquipToCode(&expected, &code));
    });
    EXPECT_EQ(Read(Root("Equipment") / "Armour.txt"), bytes);
}
