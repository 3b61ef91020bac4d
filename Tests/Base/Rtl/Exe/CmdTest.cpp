// The command-line parser: option forms, flags, positionals, errors and response files.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/Cmd.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <cstring>
#include <vector>

namespace
{

// These tests run command lines through parsers built from one shared option table and compare the
// stored values, the reported errors and the arguments left over. A ParseRun travels through
// CmdParse as the user pointer and the two callbacks fill it in, while small helpers turn stored
// values back into strings and floats. One test feeds the parser from response files on disk, and
// the last checks that misuse asserts. The ids here tie the table's entries to the lookups.
enum : unsigned
{
    ID_LOG = 1,
    ID_LOGFILE,
    ID_PORT,
    ID_FPS,
    ID_SOUND,
    ID_A,
    ID_B,
    ID_NAME,
    ID_SCALE,
    ID_OFFSET,
    ID_FIRST,
    ID_SECOND,
    ID_CASE,
};

// Entries without a name are positionals. The required one is filled first although the optional
// one stands before it: "first second" puts first in ID_FIRST and second in ID_SECOND. The name
// log is a prefix of logfile, so the parser has to choose between them.
const CmdArgDef DEFS[] = {
    {CMD_TYPE_FLAG, u"log", ID_LOG},
    {CMD_TYPE_STRING, u"logfile", ID_LOGFILE},
    {CMD_TYPE_UNSIGNED, u"port", ID_PORT},
    {CMD_TYPE_UNSIGNED, u"fps", ID_FPS},
    {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", ID_SOUND},
    {CMD_TYPE_FLAG, u"a", ID_A},
    {CMD_TYPE_FLAG, u"b", ID_B},
    {CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_TYPE_INT, u"offset", ID_OFFSET},
    {CMD_TYPE_STRING | CMD_KIND_OPTIONAL, nullptr, ID_SECOND},
    {CMD_TYPE_STRING | CMD_KIND_REQUIRED, nullptr, ID_FIRST},
    {CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Exact", ID_CASE},
};

// Nothing clears the vectors between parses, so a run used for two CmdParse calls gathers the
// errors of both.
struct ParseRun
{
    int result = 0;
    std::vector<std::pair<unsigned, std::u16string>> errors; // code, message
    std::vector<std::u16string> extras;
    // The answer OnExtra gives the parser; nonzero accepts the extra argument and lets parsing go
    // on.
    bool acceptExtras = false;
};

void OnError(const char16_t* message, unsigned code, const char16_t*, const char16_t*, void* user)
{
    ((ParseRun*)user)->errors.push_back({code, message});
}

int OnExtra(const char16_t* text, void* user)
{
    ParseRun* run = (ParseRun*)user;
    run->extras.push_back(text);
    return run->acceptExtras;
}

// The stored value of a string option is a pointer to its text. Copying it into a u16string makes
// the tests compare characters instead of addresses. The id must belong to a string entry, because
// any other value would be read as an address.
std::u16string Str(HCmdParser p, unsigned id)
{
    return (const char16_t*)CmdGetValue(p, id);
}

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? (char)*text : '?';
    return out;
}

// A float is stored as its bit pattern, so it has to be copied bit by bit: 2.5 is held as
// 0x40200000, and a plain numeric cast would turn that into 1075838976.
float Float(HCmdParser p, unsigned id)
{
    const uint32_t bits = (uint32_t)CmdGetValue(p, id);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

} // namespace

TEST(CmdParse, OptionFormsSetTheirValues)
{
    struct Case
    {
        const char16_t* text;
        unsigned id;
        unsigned_ptr value; // for flags and numbers
    };
    // The leading x fills the required positional; without it the parse would fail with too few
    // arguments. Numbers follow C prefixes, so 0x1F is 31 and 010 is 8. The sound flag starts on,
    // so naming it bare turns it off, while an explicit plus sets it to 1. The -12 is widened
    // through intptr_t so that its sign fills the whole stored value.
    const Case cases[] = {
        {u"x -port=6112", ID_PORT, 6112},
        {u"x -port:6112", ID_PORT, 6112},
        {u"x -port6112", ID_PORT, 6112},
        {u"x -port 6112", ID_PORT, 6112},
        {u"x /PORT 0x1F", ID_PORT, 31},
        {u"x -port=010", ID_PORT, 8},
        {u"x -log", ID_LOG, 1},
        {u"x -log+", ID_LOG, 1},
        {u"x -log-", ID_LOG, 0},
        {u"x -sound", ID_SOUND, 0},
        {u"x -sound+", ID_SOUND, 1},
        {u"x", ID_SOUND, 1},
        {u"x -ab", ID_B, 1},
        {u"x -ab", ID_A, 1},
        {u"x -offset=-12", ID_OFFSET, (unsigned_ptr)(intptr_t)-12},
        {u"x -Exact", ID_CASE, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.text));
        // A new parser for each case, so that no value set by an earlier line can satisfy a later
        // one.
        HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
        ParseRun run;
        EXPECT_EQ(CmdParse(p, nullptr, OnError, c.text, &run), 1);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(CmdGetValue(p, c.id), c.value);
        HandleClose(p);
    }
}

TEST(CmdParse, TheLongestNameWinsAndStringsAndFloatsAreKept)
{
    HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
    ParseRun run;
    ASSERT_EQ(
        CmdParse(p, nullptr, OnError, u"first -logfile \"my log.txt\" -scale 2.5 second", &run), 1);
    EXPECT_EQ(CmdGetValue(p, ID_LOG), 0u);
    EXPECT_EQ(Str(p, ID_LOGFILE), u"my log.txt");
    EXPECT_FLOAT_EQ(Float(p, ID_SCALE), 2.5f);
    EXPECT_EQ(Str(p, ID_FIRST), u"first");
    EXPECT_EQ(Str(p, ID_SECOND), u"second");
    EXPECT_EQ(Str(p, ID_NAME), u""); // the default
    // Parses again with the same parser: log, 0 after the first line, is now set, and of two
    // values for name the last one stays.
    ASSERT_EQ(CmdParse(p, nullptr, OnError, u"again -log -name=a -name=b", &run), 1);
    EXPECT_EQ(CmdGetValue(p, ID_LOG), 1u);
    EXPECT_EQ(Str(p, ID_NAME), u"b");
    HandleClose(p);
}

TEST(CmdParse, ErrorsAreReportedWithTheirCodesAndMessages)
{
    struct Case
    {
        const char16_t* text;
        int result;
        unsigned code;
        const char16_t* message;
    };
    // No extras handler is passed, so the third positional, z, is an error. The unknown -exact is
    // reported too, but its text then fills the free optional positional, and the parse still
    // returns 1.
    const Case cases[] = {
        {u"x -fps 12x", 0, CMD_ERROR_INVALID_VALUE, u"Argument fps invalid value: 12x"},
        {u"x -port=", 0, CMD_ERROR_INVALID_VALUE, u"Argument port invalid value: "},
        {u"x -log=yes", 0, CMD_ERROR_INVALID_VALUE, u"Argument log invalid value: yes"},
        {u"x y z", 0, CMD_ERROR_TOO_MANY, u"Too many arguments: z"},
        {u"", 0, CMD_ERROR_TOO_FEW, u"Too few arguments"},
        {u"x -exact", 1, CMD_ERROR_INVALID_ARGUMENT,
         u"Invalid argument: exact"}, // then a positional
        {u"x @/no/such/file", 0, CMD_ERROR_INVALID_FILE, u"Invalid file: /no/such/file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.text));
        HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
        ParseRun run;
        EXPECT_EQ(CmdParse(p, nullptr, OnError, c.text, &run), c.result);
        // Only the first error is compared, so a case may report more. The assertion keeps
        // errors[0] from being read when there is none.
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors[0].first, c.code);
        EXPECT_EQ(run.errors[0].second, c.message);
        HandleClose(p);
    }
    // The number read before the bad characters stays stored.
    HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
    ParseRun run;
    CmdParse(p, nullptr, OnError, u"x -fps 12x", &run);
    EXPECT_EQ(CmdGetValue(p, ID_FPS), 12u);
    HandleClose(p);
    ExeIoShutdown();
}

TEST(CmdParse, AnUnknownOptionBecomesAPositionalAndExtrasGoToTheHandler)
{
    HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
    ParseRun run;
    run.acceptExtras = true;
    // The unknown -zz is reported once and still takes the required slot, one takes the optional
    // slot, and the remaining two words reach OnExtra in order.
    EXPECT_EQ(CmdParse(p, OnExtra, OnError, u"-zz one two three", &run), 1);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].second, u"Invalid argument: zz");
    EXPECT_EQ(Str(p, ID_FIRST), u"-zz");
    EXPECT_EQ(Str(p, ID_SECOND), u"one");
    EXPECT_EQ(run.extras, (std::vector<std::u16string>{u"two", u"three"}));
    HandleClose(p);
}

TEST(CmdParse, ResponseFilesAreUtf16WithTheByteOrderMark)
{
    TempDir dir;
    auto utf16 = [](const std::string& text, bool bom)
    {
        std::string bytes = bom ? "\xFF\xFE" : "";
        // Each character is followed by a zero byte, which gives little-endian UTF-16 for ASCII
        // text only. The zero is appended as a char, because a string literal would end at it.
        for (char ch : text)
            bytes += std::string(1, ch) + '\0';
        return bytes;
    };
    // The line break separates arguments just as a space does, and the quotes keep the space
    // inside the name's value.
    WriteFileBytes(dir.File("args.rsp"), utf16("first -port 99\r\n-name \"a b\"", true));
    WriteFileBytes(dir.File("plain.rsp"), "first -port 99");
    WriteFileBytes(dir.File("nomark.rsp"), utf16("first -port 99", false));
    const std::u16string good = u"@" + ProgramPathOf(dir.File("args.rsp"));
    HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
    ParseRun run;
    EXPECT_EQ(CmdParse(p, nullptr, OnError, good.c_str(), &run), 1);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(CmdGetValue(p, ID_PORT), 99u);
    EXPECT_EQ(Str(p, ID_NAME), u"a b");
    EXPECT_EQ(Str(p, ID_FIRST), u"first");
    for (const char* name : {"plain.rsp", "nomark.rsp"})
    {
        const std::u16string bad = u"@" + ProgramPathOf(dir.File(name));
        // A fresh run for each file, so the count of exactly one error covers this file alone; no
        // second error about the missing positional may follow.
        ParseRun refused;
        EXPECT_EQ(CmdParse(p, nullptr, OnError, bad.c_str(), &refused), 0);
        ASSERT_EQ(refused.errors.size(), 1u);
        EXPECT_EQ(refused.errors[0].first, (unsigned)CMD_ERROR_INVALID_FILE);
    }
    HandleClose(p);
    ExeIoShutdown();
}

TEST(CmdParse, MisuseIsAnAssertion)
{
    // The type bits 0x0900 match no case of the parser's switch, so creating the parser must
    // assert. Below, 999 is an id that no table entry has.
    const CmdArgDef bad[] = {{0x0900, u"x", 1}};
    EXPECT_ASSERT(CmdParserCreate(bad, 1), "No valid case for switch variable 'argType'");
    HCmdParser p = CmdParserCreate(DEFS, arrsize(DEFS));
    EXPECT_ASSERT(CmdGetValue(p, 999), "arg");
    HandleClose(p);
}
