// Command-line parameters: the option table, the three stores and the parse.
#include "Vy/Param/Param.h"
#include "Vy/Param/ParamUsage.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/Cmd.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <cstdio>

namespace
{

// Turns the command line into three plain arrays, one each for flags, strings and numbers, and
// answers every later query from them by parameter id. A parse runs the text through a temporary
// parser built from one option table, then copies each row's result into the array its type
// selects. The same table drives the usage text, so a new row shows up in both. Errors go to
// standard error at once and wait in a small buffer until the log can take them. ParamParse has to
// run before the getters mean anything; until then they read zeros and empty strings.
uint32_t s_flags[PARAM_STRING_FIRST - PARAM_FLAG_FIRST];
char16_t s_strings[PARAM_VALUE_FIRST - PARAM_STRING_FIRST][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_END - PARAM_VALUE_FIRST];
// Set before the parse starts, so a parse that ends in an error is not tried again either.
bool s_parsed;

// Errors of the parse, kept until the log is open.
constexpr unsigned PARAM_ERRORS_KEPT = 8;
// A longer message is cut to fit when it is kept.
constexpr unsigned PARAM_ERROR_CHARS = 160;
char16_t s_errors[PARAM_ERRORS_KEPT][PARAM_ERROR_CHARS];
// Doubles as the next free slot in s_errors, and returns to 0 once the errors are logged.
unsigned s_errorCount;

constexpr unsigned PARAM_STRING = CMD_TYPE_STRING;
constexpr unsigned PARAM_VALUE = CMD_TYPE_UNSIGNED;

// The options, in the order they are stored.
constexpr CmdArgDef PARAM_OPTIONS[] = {
    {PARAM_STRING, u"authsrv", PARAM_AUTHSRV},
    {0, u"autologin", PARAM_AUTOLOGIN},
    {0, u"bmp", PARAM_BMP},
    {PARAM_STRING, u"character", PARAM_CHARACTER},
    {0, u"diag", PARAM_DIAG},
    {0, u"dsound", PARAM_DSOUND},
    {PARAM_STRING, u"email", PARAM_EMAIL},
    {0, u"exit", PARAM_EXIT},
    {PARAM_VALUE, u"fps", PARAM_FPS},
    {0, u"fqdn", PARAM_FQDN},
    {0, u"lodfull", PARAM_LODFULL},
    {0, u"image", PARAM_IMAGE},
    {0, u"log", PARAM_LOG},
    {PARAM_STRING, u"map", PARAM_MAP},
    {0, u"mce", PARAM_MCE},
    {PARAM_STRING, u"mock", PARAM_MOCK},
    {0, u"mute", PARAM_MUTE},
    {0, u"nofqdn", PARAM_NOFQDN},
    {0, u"nopatchui", PARAM_NOPATCHUI},
    {0, u"noshaders", PARAM_NOSHADERS},
    {0, u"nosound", PARAM_NOSOUND},
    {0, u"noui", PARAM_NOUI},
    {0, u"oldfov", PARAM_OLDFOV},
    {0, u"fmod", PARAM_FMOD},
    {PARAM_STRING, u"password", PARAM_PASSWORD},
    {0, u"perf", PARAM_PERF},
    {PARAM_VALUE, u"port", PARAM_PORT},
    {PARAM_STRING, u"portal", PARAM_PORTAL},
    {PARAM_STRING, u"portaldll", PARAM_PORTALDLL},
    {0, u"prefresetlocal", PARAM_PREFRESETLOCAL},
    {0, u"repair", PARAM_REPAIR},
    {0, u"resetmap", PARAM_RESETMAP},
    {0, u"sndasio", PARAM_SNDASIO},
    {0, u"sndfastbuf", PARAM_SNDFASTBUF},
    {0, u"sndwinmm", PARAM_SNDWINMM},
    {PARAM_VALUE, u"sai", PARAM_SAI},
    {PARAM_VALUE, u"stress", PARAM_STRESS},
    {0, u"uisizenormal", PARAM_UISIZENORMAL},
    {0, u"uninstall", PARAM_UNINSTALL},
    {0, u"update", PARAM_UPDATE},
    {0, u"windowed", PARAM_WINDOWED},
};
// Adding or removing an option means changing this count too.
static_assert(arrsize(PARAM_OPTIONS) == 41);

// Called by the parser for an error. The UTF-8 buffer allows four bytes for each UTF-16 unit, more
// than the three a unit can need. A ninth error is still printed but no longer kept.
void IParamError(const char16_t* message, unsigned, const char16_t*, const char16_t*, void*)
{
    char utf8[4 * PARAM_ERROR_CHARS];
    StrToUtf8(utf8, message, sizeof(utf8));
    char program[32];
    StrToUtf8(program, ProductGetShortName(), sizeof(program));
    fprintf(stderr, "%s: command line: %s\n", program, utf8);
    fflush(stderr);
    if (s_errorCount < PARAM_ERRORS_KEPT)
        StrCopy(s_errors[s_errorCount++], message, PARAM_ERROR_CHARS);
}

// Null stands for the process's own command line, other text is parsed as given. Each row of the
// table is written, so an option that was not given resets its slot to 0 or "". Ids without a row,
// such as PARAM_PORTAL_PORT, keep what they held.
void IParamParse(const char16_t* text)
{
    HCmdParser parser = CmdParserCreate(PARAM_OPTIONS, arrsize(PARAM_OPTIONS));
    ASSERT_TEXT(parser, "parser");
    CmdParse(parser, nullptr, IParamError, text, nullptr);
    for (const CmdArgDef& row : PARAM_OPTIONS)
    {
        const unsigned_ptr value = CmdGetValue(parser, row.id);
        switch (row.flags & CMD_TYPE_MASK)
        {
        case CMD_TYPE_FLAG:
            // The subtraction is unsigned, so an id below the store's first wraps to a huge number
            // and fails the same check as one above it. In the string store, portal (55) lands in
            // slot 55 - 44 = 11.
            ASSERT_TEXT(row.id - PARAM_FLAG_FIRST < arrsize(s_flags),
                        "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
            s_flags[row.id - PARAM_FLAG_FIRST] = value ? 1 : 0;
            break;
        case CMD_TYPE_STRING:
            ASSERT_TEXT(row.id - PARAM_STRING_FIRST < arrsize(s_strings),
                        "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
            // The text is copied while the parser is still open, so the store does not depend on
            // the parser once it is closed.
            StrCopy(s_strings[row.id - PARAM_STRING_FIRST],
                    value ? (const char16_t*)value : u"", PARAM_STRING_CHARS);
            break;
        case CMD_TYPE_UNSIGNED:
            ASSERT_TEXT(row.id - PARAM_VALUE_FIRST < arrsize(s_values),
                        "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
            s_values[row.id - PARAM_VALUE_FIRST] = (uint32_t)value;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
        }
    }
    HandleClose(parser);
}

} // namespace

void ParamLogErrors()
{
    for (unsigned i = 0; i < s_errorCount; ++i)
        LogMsg(LOG_ERROR, "Command line: %S", s_errors[i]);
    // Empties the buffer, so a second call logs nothing.
    s_errorCount = 0;
}

void ParamPrintUsage(FILE* to)
{
    fprintf(to, "usage: Vy [-option [value]]...\n"
                "Options (a value follows its option, as in -portal <host>):\n");
    for (const CmdArgDef& row : PARAM_OPTIONS)
    {
        char name[64];
        StrToUtf8(name, row.name, sizeof(name));
        const unsigned type = row.flags & CMD_TYPE_MASK;
        fprintf(to, "  -%s%s\n", name,
                type == CMD_TYPE_STRING ? " <text>" : type == CMD_TYPE_UNSIGNED ? " <number>" : "");
    }
}

void ParamParse()
{
    if (s_parsed)
        return;
    s_parsed = true;
    IParamParse(nullptr);
}

uint32_t ParamGetFlag(unsigned flag)
{
    ASSERT_TEXT(flag - PARAM_FLAG_FIRST < arrsize(s_flags),
                "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[flag - PARAM_FLAG_FIRST];
}

// Points into the store itself: a later ParamSetString for the same id changes the text under the
// caller.
const char16_t* ParamGetString(unsigned string)
{
    ASSERT_TEXT(string - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[string - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(unsigned value)
{
    ASSERT_TEXT(value - PARAM_VALUE_FIRST < arrsize(s_values),
                "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[value - PARAM_VALUE_FIRST];
}

// Stores the value as given, not reduced to 0 or 1 as the parse does.
int ParamSetFlag(unsigned flag, uint32_t value)
{
    ASSERT_TEXT(flag - PARAM_FLAG_FIRST < arrsize(s_flags),
                "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[flag - PARAM_FLAG_FIRST] = value;
    return 1;
}

int ParamSetString(unsigned string, const char16_t* text)
{
    ASSERT_TEXT(string - PARAM_STRING_FIRST < arrsize(s_strings),
                "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    StrCopy(s_strings[string - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
    return 1;
}

// The stores are cleared first because the parse writes only ids that have an option; anything set
// by hand on another id would survive. s_parsed ends up set, so a later ParamParse leaves the
// test's values alone.
void ParamParseTextForTests(const char16_t* text)
{
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_values, sizeof(s_values));
    s_errorCount = 0;
    s_parsed = true;
    IParamParse(text);
}
