// The name entry control: which rule lines a mode lists and their texts, the name module's
// verdict as the edit field's marks, and the control over an account with one naming mode.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiNameCreator.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameInput.h"
#include "Net/Gm/GmName.h"

#include <vector>

namespace
{

using namespace uitest;

std::vector<unsigned> IChecks(uint32_t flags)
{
    unsigned checks[RULE_CHECKS];
    const unsigned count = UiNameRuleChecks(flags, checks);
    return std::vector<unsigned>(checks, checks + count);
}

class UiNameCreatorTest : public UiFixture
{
protected:
    // The image a rule line shows (1 tick, 3 cross), or -1 without a line.
    static int Mark(unsigned creator, unsigned check)
    {
        const unsigned line = FrameGetChild(creator, UI_NAME_CHILD_RULES + check);
        const unsigned image = line ? FrameGetChild(line, 0) : 0;
        if (!image)
            return -1;
        CtlImageListRec rec = {};
        CtlImageListGetImage(image, &rec);
        if (!rec.imageList)
            return -1;
        HandleClose(rec.imageList);
        return (int)rec.imageIndex;
    }
};

} // namespace

TEST(UiNameRules, LinesInLookupOrderWithTheirTexts)
{
    // 0x1, 0x2, 0x4, 0x8, 0x40, then 0x30.
    EXPECT_EQ(IChecks(0x73), (std::vector<unsigned>{0, 1, 5, 2}));
    EXPECT_EQ(IChecks(0x0F), (std::vector<unsigned>{0, 1, 3, 4}));
    EXPECT_EQ(IChecks(0x10), (std::vector<unsigned>{2}));

    struct Row
    {
        unsigned check, type;
        uint32_t mode;
        uint32_t violated, satisfied;
    };
    const Row rows[] = {
        {0, 0, 2, 1179, 1180},    {1, 1, 2, 1181, 1182},   {2, 0, 0, 1193, 1194},
        {2, 1, 4, 1201, 1202},    {2, 2, 4, 1203, 1204},   {2, 2, 0, 1203, 1204},
        {3, 0, 0, 18430, 18431},  {3, 0, 1, 1185, 1186},   {3, 0, 4, 1189, 1190},
        {4, 0, 2, 1191, 1192},    {5, 2, 3, 1205, 1206},   {4, 0, UI_NAME_MODE_NONE, 3, 3},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(UiNameRuleTextId(r.check, r.type, r.mode, false), r.violated) << r.check << "/" << r.mode;
        EXPECT_EQ(UiNameRuleTextId(r.check, r.type, r.mode, true), r.satisfied) << r.check << "/" << r.mode;
    }
    // Hints: none for mode 0 and none for tags.
    EXPECT_EQ(UiNameModeHintTextId(0, 0), 0u);
    EXPECT_EQ(UiNameModeHintTextId(1, 0), 1175u);
    EXPECT_EQ(UiNameModeHintTextId(4, 1), 1178u);
    EXPECT_EQ(UiNameModeHintTextId(4, 2), 0u);
    EXPECT_EQ(UiNameRules(3, 2), UI_NAME_TAG_RULES);
}

TEST(UiNameRules, TheVerdictMarksWhatTheNameModuleReplaced)
{
    for (const char16_t* name : {u"", u"Ab1 Cd", u"Aril Venn", u"x"})
    {
        UiNameVerdict verdict;
        UiNameCheck(name, NAME_MODE_ENGLISH, 0, &verdict);
        char16_t marked[UI_NAME_MAX_CHARS + 1];
        unsigned failed = 0, vacant = 0;
        GmNameValidate(marked, name, UI_NAME_MAX_CHARS + 1, NAME_MODE_ENGLISH, &failed, &vacant);
        EXPECT_EQ(verdict.failedRules, failed);
        EXPECT_EQ(verdict.length, std::char_traits<char16_t>::length(name));
        const size_t copied = std::char_traits<char16_t>::length(marked);
        for (unsigned i = 0; i < verdict.length; ++i)
            EXPECT_EQ(verdict.marks[i], (i >= copied || marked[i] == u'#') ? 1u : 0u) << i;
    }
    // The digit is marked; an empty name marks nothing and fails its minimum length.
    UiNameVerdict verdict;
    UiNameCheck(u"Ab1 Cd", NAME_MODE_ENGLISH, 0, &verdict);
    EXPECT_EQ(verdict.marks[2], 1u);
    EXPECT_EQ(verdict.marks[0], 0u);
    UiNameCheck(u"", NAME_MODE_ENGLISH, 0, &verdict);
    EXPECT_EQ(verdict.length, 0u);
    EXPECT_TRUE(verdict.failedRules & NAME_RULE_FLAG_MINIMUM_CHARS);

    UiNameVerdict status{};
    status.failedRules = NAME_RULE_FLAG_MAXIMUM_CHARS;
    status.vacantEnglish = 4;
    EXPECT_EQ(UiNameStatusTextId(status), 1173u);
    status.failedRules = NAME_RULE_FLAG_MINIMUM_CHARS;
    EXPECT_EQ(UiNameStatusTextId(status), 1171u);
    status.vacantEnglish = 0;
    EXPECT_EQ(UiNameStatusTextId(status), 1172u);
}

TEST_F(UiNameCreatorTest, OneNamingModeHidesTheChoiceAndTheNameIsCheckedAsTyped)
{
    const unsigned creator = At(UiNameCreatorFrameProc, {0, 0, 400, 300}, 0, 0);
    ASSERT_NE(creator, 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CHILD_MODE_LABEL)));
    // English names: lines for the lengths, the two words and the foreign characters and digits.
    for (unsigned check : IChecks(GmNameGetRules(NAME_MODE_ENGLISH)))
        EXPECT_NE(FrameGetChild(creator, UI_NAME_CHILD_RULES + check), 0u) << check;

    uint32_t valid = 9;
    evtest::IRunInContext([&] { FrameSendMsg(creator, UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid); });
    Step();
    EXPECT_EQ(valid, 0u);
    // The empty name breaks the minimum length and keeps the maximum.
    EXPECT_EQ(Mark(creator, 1), (int)UI_NAME_RULE_IMAGE_VIOLATED);
    EXPECT_EQ(Mark(creator, 0), (int)UI_NAME_RULE_IMAGE_SATISFIED);

    FrameSetFocus(FrameGetChild(creator, UI_NAME_CHILD_EDIT));
    Step();
    // Characters as the OS hands them over while a key is held.
    KeyDown(OS_KEY_F1 + 11);
    for (char16_t ch : std::u16string(u"Aril Venn"))
        Char(ch);
    KeyUp(OS_KEY_F1 + 11);
    Step();
    evtest::IRunInContext([&] { FrameSendMsg(creator, UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid); });
    Step();
    EXPECT_EQ(valid, 1u);
    for (unsigned check : IChecks(GmNameGetRules(NAME_MODE_ENGLISH)))
        EXPECT_EQ(Mark(creator, check), (int)UI_NAME_RULE_IMAGE_SATISFIED) << check;
    // A digit breaks the foreign-characters rule: its line turns to the cross.
    KeyDown(OS_KEY_F1 + 11);
    Char(u'7');
    KeyUp(OS_KEY_F1 + 11);
    Step();
    unsigned broken = 0;
    for (unsigned check : IChecks(GmNameGetRules(NAME_MODE_ENGLISH)))
        broken += Mark(creator, check) == (int)UI_NAME_RULE_IMAGE_VIOLATED;
    EXPECT_EQ(broken, 1u);
    Key(OS_KEY_BACKSPACE);
    Step();
    char16_t name[8] = {};
    uint32_t length = 0;
    evtest::IRunInContext([&] {
        FrameSendMsg(creator, UI_NAME_MSG_GET_NAME, 8, (uintptr_t)name);
        FrameSendMsg(creator, UI_NAME_MSG_GET_LENGTH, 0, (uintptr_t)&length);
    });
    Step();
    EXPECT_EQ(std::u16string(name), u"Aril Ve");
    EXPECT_EQ(length, 9u);
}
