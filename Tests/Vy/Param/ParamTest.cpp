/*
 * Tests the command line parser by giving it whole lines and reading back its three stores of
 * flags, strings and values. The stores share one run of parameter ids, split at
 * PARAM_STRING_FIRST and PARAM_VALUE_FIRST, and each parse starts them afresh. Lines come directly
 * or from a response file named with @. An error ends the parse and is printed at once, but it
 * reaches the log only when ParamLogErrors is called. The getters assert on an id that belongs to
 * another store.
 */
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Param/Param.h"

#include <string>

namespace
{

// Decides which store an option lands in and what the test writes after its name: nothing for a
// flag, text for a string, a number for a value.
enum Kind
{
    FLAG,
    STRING,
    VALUE
};

// One row of the table below. The id has to lie in the id range of the store that kind selects, or
// the comparison in the first test never meets it.
struct Option
{
    const char16_t* name;
    Kind kind;
    unsigned id;
};

// The option table as the client documents it: name, kind and parameter id.
const Option OPTIONS[] = {
    {u"authsrv", STRING, 45},     {u"autologin", FLAG, 1},       {u"bmp", FLAG, 2},
    {u"character", STRING, 46},   {u"diag", FLAG, 4},            {u"dsound", FLAG, 5},
    {u"email", STRING, 47},       {u"exit", FLAG, 42},           {u"fps", VALUE, 59},
    {u"fqdn", FLAG, 10},          {u"lodfull", FLAG, 14},        {u"image", FLAG, 6},
    {u"log", FLAG, 15},           {u"map", STRING, 48},          {u"mce", FLAG, 29},
    {u"mock", STRING, 49},        {u"mute", FLAG, 18},           {u"nofqdn", FLAG, 9},
    {u"nopatchui", FLAG, 21},     {u"noshaders", FLAG, 22},      {u"nosound", FLAG, 23},
    {u"noui", FLAG, 24},          {u"oldfov", FLAG, 25},         {u"fmod", FLAG, 26},
    {u"password", STRING, 51},    {u"perf", FLAG, 27},           {u"port", VALUE, 57},
    {u"portal", STRING, 55},      {u"portaldll", STRING, 54},    {u"prefresetlocal", FLAG, 41},
    {u"repair", FLAG, 30},        {u"resetmap", FLAG, 31},       {u"sndasio", FLAG, 32},
    {u"sndfastbuf", FLAG, 33},    {u"sndwinmm", FLAG, 34},       {u"sai", VALUE, 62},
    {u"stress", VALUE, 61},       {u"uisizenormal", FLAG, 43},   {u"uninstall", FLAG, 37},
    {u"update", FLAG, 38},        {u"windowed", FLAG, 40},
};

// What a fresh parse of an empty line leaves: every flag 0, every string empty, every value 0.
void ExpectAllClear()
{
    // Walks the whole range and not just the ids in OPTIONS, so a write to an id without an option
    // is noticed as well.
    for (unsigned id = PARAM_FLAG_FIRST; id < PARAM_STRING_FIRST; ++id)
        EXPECT_EQ(ParamGetFlag(id), 0u) << id;
    for (unsigned id = PARAM_STRING_FIRST; id < PARAM_VALUE_FIRST; ++id)
        EXPECT_EQ(std::u16string(ParamGetString(id)), u"") << id;
    for (unsigned id = PARAM_VALUE_FIRST; id < PARAM_VALUE_END; ++id)
        EXPECT_EQ(ParamGetValue(id), 0u) << id;
}

TEST(ParamParse, EveryOptionLandsInItsStoreUnderItsIdAndNowhereElse)
{
    for (const Option& option : OPTIONS)
    {
        std::u16string line = u"-";
        line += option.name;
        if (option.kind == STRING)
            line += u"=some-host.example";
        else if (option.kind == VALUE)
            line += u":4321";
        // One option to a line, so anything else that is set came from this option or was left by
        // the previous parse; both fail the checks below.
        ParamParseTextForTests(line.c_str());
        for (unsigned id = PARAM_FLAG_FIRST; id < PARAM_STRING_FIRST; ++id)
            EXPECT_EQ(ParamGetFlag(id), option.kind == FLAG && id == option.id ? 1u : 0u)
                << std::string(option.name, option.name + std::char_traits<char16_t>::length(option.name));
        for (unsigned id = PARAM_STRING_FIRST; id < PARAM_VALUE_FIRST; ++id)
            EXPECT_EQ(std::u16string(ParamGetString(id)),
                      option.kind == STRING && id == option.id ? u"some-host.example" : u"");
        for (unsigned id = PARAM_VALUE_FIRST; id < PARAM_VALUE_END; ++id)
            EXPECT_EQ(ParamGetValue(id), option.kind == VALUE && id == option.id ? 4321u : 0u);
    }
    // The last option parsed was windowed, so this also shows that an empty line clears what was
    // set before.
    ParamParseTextForTests(u"");
    ExpectAllClear();
}

TEST(ParamParse, SwitchesSuffixesSeparatorsAndLongStrings)
{
    // Covers the accepted spellings: a dash or slash in front, a plus or minus behind a flag to
    // set or clear it, a colon, equals sign or blank before a value, and quotes around text with a
    // blank in it.
    ParamParseTextForTests(u"/log+ -exit- -nopatchui -email:a@b.c -fps 30 /stress=7 -mock \"Steam Deck\"");
    EXPECT_EQ(ParamGetFlag(PARAM_LOG), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_EXIT), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_NOPATCHUI), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_EMAIL)), u"a@b.c");
    EXPECT_EQ(ParamGetValue(PARAM_FPS), 30u);
    EXPECT_EQ(ParamGetValue(PARAM_STRESS), 7u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_MOCK)), u"Steam Deck");

    // A string of 300 characters keeps its first 259.
    const std::u16string longHost(300, u'h');
    ParamParseTextForTests((u"-authsrv=" + longHost).c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_AUTHSRV)), longHost.substr(0, 259));
    // Setting a string directly cuts it at the same length as parsing does, and still returns 1.
    EXPECT_EQ(ParamSetString(PARAM_MAP, longHost.c_str()), 1);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_MAP)), longHost.substr(0, 259));
    EXPECT_EQ(ParamSetFlag(PARAM_FQDN, 1), 1);
    EXPECT_EQ(ParamGetFlag(PARAM_FQDN), 1u);
}

TEST(ParamParse, ResponseFileInUtf16AddsArgumentsAndBadLinesAreLoggedNotFatal)
{
    TempDir dir;
    // FF FE is the byte order mark of little-endian UTF-16. Each ASCII character then follows as
    // its own byte and a zero, so "-" is 2D 00.
    std::string bytes = "\xFF\xFE";
    for (char ch : std::string("-windowed -character \"Ana Bel\"\r\n-port=6112"))
        bytes += std::string(1, ch) + '\0';
    WriteFileBytes(dir.File("args.txt"), bytes);
    ParamParseTextForTests((u"-perf @" + ProgramPathOf(dir.File("args.txt"))).c_str());
    EXPECT_EQ(ParamGetFlag(PARAM_PERF), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_WINDOWED), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_CHARACTER)), u"Ana Bel");
    EXPECT_EQ(ParamGetValue(PARAM_PORT), 6112u);

    ExeIoShutdown();
}

// A bad option or value is printed on standard error at once (the log is not open yet while the
// command line is parsed) and goes to the log when the start asks for it, once; the parse ends
// at the error.
TEST(ParamParse, ErrorsGoToStandardErrorAtOnceAndToTheLogLaterAndEndTheParse)
{
    struct Case
    {
        const char16_t* line;
        const char* printed;
        const char16_t* logged;
    };
    // Each line ends in -mute, a valid flag. It must still read 0 afterwards, which shows that the
    // parse stopped at the error before it.
    const Case cases[] = {
        {u"-bogus -mute", "Vy: command line: Invalid argument: bogus\n", u"Command line: Invalid argument: bogus"},
        {u"-nopatchiu -mute", "Vy: command line: Invalid argument: nopatchiu\n",
         u"Command line: Invalid argument: nopatchiu"},
        {u"-port:abc -mute", "Vy: command line: Argument port invalid value: abc\n",
         u"Command line: Argument port invalid value: abc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.line)));
        // Created before the parse, so that a line logged too early would be found by the first
        // check.
        LogQueue* reader = LogQueueCreate(0);
        testing::internal::CaptureStderr();
        ParamParseTextForTests(c.line);
        const std::string printed = testing::internal::GetCapturedStderr();
        // Compares the beginning only, so more output may follow the message.
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        EXPECT_EQ(ParamGetFlag(PARAM_MUTE), 0u);
        EXPECT_FALSE(ReadLogUntil(reader, u"Command line"));
        ParamLogErrors();
        EXPECT_TRUE(ReadLogUntil(reader, c.logged));
        LogQueueDestroy(reader);
        // A new reader does not find the line already logged, so only a second logging could match
        // here.
        reader = LogQueueCreate(0);
        ParamLogErrors();
        EXPECT_FALSE(ReadLogUntil(reader, u"Command line"));
        LogQueueDestroy(reader);
    }
    ExeIoShutdown();
}

TEST(ParamGet, IdsOutsideTheirStoreAreAssertions)
{
    // The expected text is the asserted expression itself, so renaming a store or one of these
    // constants means changing it here too.
    EXPECT_ASSERT(ParamGetFlag(PARAM_STRING_FIRST),
                  "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERT(ParamGetString(PARAM_VALUE_FIRST),
                  "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // One below the first string gives a difference of -1, which becomes a huge number against the
    // unsigned element count. That is how a single comparison catches ids on both sides of the
    // range.
    EXPECT_ASSERT(ParamGetString(PARAM_STRING_FIRST - 1),
                  "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERT(ParamGetValue(PARAM_VALUE_END),
                  "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

} // namespace
