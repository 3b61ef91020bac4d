// The realm's content ids against the client: the project's table passes the check the content
// tool runs when the build writes the store; each kind of fault is found in a small table that has
// it; and the string files the table asks for hold the string ids the client looks for in them.
#include "Tools/Content/Content.h"
#include "Vy/Const/ConstText.h"

#include <gtest/gtest.h>

namespace
{

std::string IJoin(const std::vector<std::string>& problems)
{
    std::string out;
    for (const std::string& p : problems)
        out += p + "\n";
    return out;
}

TEST(ContentIds, TheRealmsTableAgreesWithTheClientsTables)
{
    std::vector<ContentRow> rows;
    std::set<uint32_t> fixed;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    ASSERT_TRUE(ContentReadIdList(std::string(VY_CONTENT_DIR) + "/fixed-ids.txt", &fixed, &error))
        << error;
    const std::vector<ContentNamed> named = ContentClientNames(rows);
    // Every English string file, both Latin character ranges of every font, the kit's files, the
    // cape pictures, the model effects file, the model of the realm's shots and the carried bundle.
    EXPECT_EQ(named.size(), CONST_TEXT_FILES_PER_SLOT + 2u * CONST_FONTS + ContentKitNames().size() +
                                ContentCapeNames().size() + 3u);
    const std::vector<std::string> problems =
        ContentCheck(rows, fixed, named, ContentClientManifest());
    EXPECT_TRUE(problems.empty()) << IJoin(problems);
}

// A client keeps the dependency table of an id it holds: the table's id follows its records, so
// raising one file's id gives the table a new id, and the same records keep theirs. The store's
// table text carries the new id in the table's row only.
TEST(ContentIds, TheDependencyTableIdFollowsItsRecords)
{
    std::vector<ContentRow> rows = {{"depend", 4097, 700001, "depend", "depend"},
                                    {"ui.forms", 96337, 750227, "ui-forms", "ui-forms"},
                                    {"program", 4102, 386862, "program", "-"}};
    const uint32_t first = ContentDependFileId(rows);
    EXPECT_GE(first, 0x10000000u);
    EXPECT_LT(first, 0x20000000u);
    EXPECT_EQ(ContentDependFileId(rows), first);
    rows[0].file = 700003; // the table's own row does not count
    rows[2].file = 386864; // nor does a file the store does not hold
    EXPECT_EQ(ContentDependFileId(rows), first);
    rows[1].file = 750229;
    EXPECT_NE(ContentDependFileId(rows), first);

    const std::string text = "# note\tdepend\nname\tbase\tfile\tkind\twriter\ndepend\t4097\t700001\tdepend\tdepend\n"
                             "dependx\t4\t5\tdepend\tdepend\n";
    EXPECT_EQ(ContentIdsWithFile(text, "depend", 268435457),
              "# note\tdepend\nname\tbase\tfile\tkind\twriter\ndepend\t4097\t268435457\tdepend\tdepend\n"
              "dependx\t4\t5\tdepend\tdepend\n");
}

TEST(ContentIds, TheCheckFindsEachKindOfFault)
{
    const ContentRow depend = {"depend", 4097, 800001, "depend", "depend"};
    const ContentRow text = {"text.0.0", 800010, 800011, "strings", "strings"};
    const std::set<uint32_t> fixed = {4097, 175192};
    struct Case
    {
        const char* what;
        std::vector<ContentRow> rows;
        std::vector<ContentNamed> named;
        std::vector<uint32_t> manifest;
        const char* problem; // null: none
    };
    const Case cases[] = {
        {"sound", {depend, text}, {{"text.0.0", 800010}}, {800010}, nullptr},
        {"a named file missing",
         {depend, text},
         {{"text.0.0", 800010}, {"text.0.1", 800020}},
         {800010},
         "lacks it"},
        {"a named file under another id",
         {depend, text},
         {{"text.0.0", 800012}},
         {800010},
         "holds 800010"},
        {"a fixed id",
         {depend, text, {"font.0.0", 175192, 800031, "font", "font-range"}},
         {},
         {800010, 175192},
         "one the client fixes"},
        {"the kit's art under the fixed id it is drawn by",
         {depend, text, {"ui.art.175192", 175192, 800031, "ui-art", "ui-art"}},
         {},
         {800010, 175192},
         nullptr},
        {"an interface sound under the fixed id it is played by",
         {depend, text, {"ui.sound.175192", 175192, 800031, "ui-sound", "ui-sound"}},
         {},
         {800010, 175192},
         nullptr},
        {"an agreement file under the fixed id the login screen opens",
         {depend, text, {"login.agreement.175192", 175192, 800031, "login", "agreement"}},
         {},
         {800010, 175192},
         nullptr},
        {"a model under the fixed id the client opens it by",
         {depend, text, {"model.item.drop", 175192, 800031, "model", "model"}},
         {},
         {800010, 175192},
         nullptr},
        {"a model with a fixed file id",
         {depend, text, {"model.item.drop", 800030, 175192, "model", "model"}},
         {},
         {800010, 800030},
         "one the client fixes"},
        {"an agreement file with a fixed file id",
         {depend, text, {"login.agreement.800030", 800030, 175192, "login", "agreement"}},
         {},
         {800010, 800030},
         "one the client fixes"},
        {"the kit's art with a fixed file id",
         {depend, text, {"ui.art.800030", 800030, 175192, "ui-art", "ui-art"}},
         {},
         {800010, 800030},
         "one the client fixes"},
        {"an id twice",
         {depend, text, {"text.0.2", 800040, 800011, "strings", "strings"}},
         {},
         {800010, 800040},
         "is also text.0.0's"},
        {"a name twice",
         {depend, text, {"text.0.0", 800050, 800051, "strings", "strings"}},
         {},
         {800010, 800050},
         "used twice"},
        {"outside the first manifest", {depend, text}, {}, {}, "not in the first manifest"},
        {"an unknown writer",
         {depend, {"model.1", 800060, 800061, "model", "models"}},
         {},
         {800060},
         "no writer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> problems = ContentCheck(c.rows, fixed, c.named, c.manifest);
        if (!c.problem)
        {
            EXPECT_TRUE(problems.empty()) << IJoin(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << IJoin(problems);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

// The records of a string file, counted by their sizes.
unsigned IRecords(const std::vector<uint8_t>& file)
{
    unsigned count = 0;
    for (size_t at = 0; at + 6 <= file.size(); ++count)
        at += (size_t)(file[at] | file[at + 1] << 8);
    return count;
}

TEST(ContentIds, StringFilesHoldTheClientsStringsPerFileAndTheLastOneTheRest)
{
    const std::vector<ContentRow> rows;
    const ContentSources sources{VY_CONTENT_DIR, &rows};
    std::string error;
    std::vector<uint8_t> first, last;
    ASSERT_TRUE(
        ContentWriteStringFile(sources, {"text.0.0", 1, 2, "strings", "strings"}, &first, &error))
        << error;
    ASSERT_TRUE(
        ContentWriteStringFile(sources, {"text.0.98", 3, 4, "strings", "strings"}, &last, &error))
        << error;
    EXPECT_EQ(IRecords(first), CONST_TEXT_STRINGS_PER_FILE);
    EXPECT_EQ(IRecords(last),
              TEXTSTRS - (CONST_TEXT_FILES_PER_SLOT - 1) * CONST_TEXT_STRINGS_PER_FILE);
    std::vector<uint8_t> none;
    EXPECT_FALSE(
        ContentWriteStringFile(sources, {"text.0.99", 5, 6, "strings", "strings"}, &none, &error));
}

} // namespace
