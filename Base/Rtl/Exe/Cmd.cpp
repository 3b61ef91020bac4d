// The command-line parser.
#include "Base/Rtl/Exe/Cmd.h"

#include "Base/Os/Exe/OsProcess.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace
{

// Matches a command line against a table of definitions and keeps the resulting values in a parser
// object. CmdParserCreate turns the definitions into records, an id lookup and the order of the
// positionals. IParseText cuts the text into tokens and hands each to a waiting option, IOptions,
// IResponseFile or IPositional; the values they find go through ISetValue, which converts and
// stores them for CmdGetValue. Progress through one text lives in Parse, but values live in the
// records, so a second parse starts from what the first one left.
constexpr char16_t TOKEN_DELIMITERS[] = u" \"\t\r\n\x1A";
// These characters end an option name inside a token, so a definition whose name contains one of
// them cannot be matched.
constexpr char16_t PART_DELIMITERS[] = u" \"\t\r\n\x1A-/=:+";
constexpr unsigned MESSAGE_SLACK = 256;

struct CmdRecord
{
    unsigned flags;
    const char16_t* name;
    unsigned id;
    // Holds every type in one word: 0 or 1 for a flag, the bits of a float, an integer, or a
    // string pointer. The pointer is either the empty literal or the copy in owned, and only the
    // copy is freed.
    unsigned_ptr value;
    char16_t* owned;
    unsigned nameLength;
    unsigned given;
};

class CCmdParser : public CRefObject
{
public:
    ~CCmdParser() override
    {
        for (CmdRecord& record : m_records)
            FREE(record.owned);
    }

    TArray<CmdRecord> m_records;
    TArray<int> m_idMap;
    TArray<unsigned> m_order; // positionals: required first, then optional
    unsigned m_required = 0;
};

// The state of one parse.
struct Parse
{
    CCmdParser* parser;
    CmdExtraProc extra;
    CmdErrorProc error;
    void* user;
    unsigned filled = 0;
    // Index of the record whose value is the next token, or -1 for none.
    int waiting = -1;
};

CCmdParser* IGet(HCmdParser handle)
{
    CCmdParser* parser = static_cast<CCmdParser*>(HandleGetObject(handle));
    ASSERT_TEXT(parser, "ptr");
    return parser;
}

void IReport(Parse* parse, unsigned code, const char16_t* argument, const char16_t* value)
{
    if (!parse->error)
        return;
    // Indexed by the CMD_ERROR codes, so the order must follow them.
    static const char16_t* const FORMATS[] = {u"Invalid argument: %s", u"Invalid file: %s",
                                              u"Argument %s invalid value: %s",
                                              u"Too few arguments", u"Too many arguments: %s"};
    const unsigned chars =
        (argument ? StrLen(argument) : 0) + (value ? StrLen(value) : 0) + MESSAGE_SLACK;
    char16_t* message = (char16_t*)ALLOC(chars * sizeof(char16_t));
    StrPrintf(message, chars, FORMATS[code], argument ? argument : u"", value ? value : u"");
    // The message is freed right after this call, so a handler that wants to keep it must copy it.
    parse->error(message, code, argument, value, parse->user);
    FREE(message);
}

// Whether text[0..length) begins with the record's name.
bool IBeginsWith(const CmdRecord& record, const char16_t* text, unsigned length)
{
    if (record.nameLength > length)
        return false;
    const bool exact = (record.flags & CMD_FLAG_CASE_SENSITIVE) != 0;
    return (exact ? StrCmp : StrCmpI)(text, record.name, record.nameLength) == 0;
}

// The longest named definition that the text begins with; -1 for none. `prefix` restricts the
// search to names that continue a flag just matched (its name followed by this text).
int IMatch(CCmdParser* parser, const char16_t* text, unsigned length, const CmdRecord* prefix)
{
    int best = -1;
    for (unsigned i = 0; i < parser->m_records.Count(); ++i)
    {
        const CmdRecord& record = parser->m_records[i];
        if (!record.name)
            continue;
        unsigned used = record.nameLength;
        if (prefix)
        {
            if (record.nameLength <= prefix->nameLength ||
                !IBeginsWith(*prefix, record.name, record.nameLength))
                continue;
            // Stands for the part of the name behind the prefix, under the record's own case rule.
            // With prefix "a", name "abc" and text "bcd", the rest is "bc" and used becomes 2.
            const CmdRecord rest = {record.flags, record.name + prefix->nameLength,       0, 0,
                                    nullptr,      record.nameLength - prefix->nameLength, 0};
            if (!IBeginsWith(rest, text, length))
                continue;
            used = rest.nameLength;
        }
        else if (!IBeginsWith(record, text, length))
            continue;
        // Both lengths are counted without the prefix. The comparison is strict, so of two equally
        // long matches the earlier definition wins; "size9" picks "size" over "s" in either order.
        if (best < 0 ||
            used > parser->m_records[best].nameLength - (prefix ? prefix->nameLength : 0))
            best = (int)i;
        if (used == length)
            return (int)i;
    }
    return best;
}

bool ISetValue(Parse* parse, CmdRecord* record, const char16_t* text)
{
    record->given = 1;
    switch (record->flags & CMD_TYPE_MASK)
    {
        case CMD_TYPE_FLAG:
            // A bare flag gets the opposite of its default: 0 with CMD_FLAG_DEFAULT_ON, else 1. An
            // explicit sign sets 1 or 0 whatever the default is.
            if (!StrCmp(text, u"+"))
                record->value = 1;
            else if (!StrCmp(text, u"-"))
                record->value = 0;
            else if (!*text)
                record->value = (record->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
            else
            {
                IReport(parse, CMD_ERROR_INVALID_VALUE, record->name, text);
                return false;
            }
            return true;
        case CMD_TYPE_FLOAT:
        case CMD_TYPE_INT:
        case CMD_TYPE_UNSIGNED:
        {
            const char16_t* end = text;
            const unsigned type = record->flags & CMD_TYPE_MASK;
            if (type == CMD_TYPE_FLOAT)
            {
                const float number = StrToFloat(text, &end);
                uint32_t bits;
                // The bit pattern is kept, not the rounded number: 1.0 is stored as 0x3F800000,
                // and the caller has to turn the bits back into a float.
                memcpy(&bits, &number, sizeof(bits));
                record->value = bits;
            }
            else if (type == CMD_TYPE_INT)
                record->value = (unsigned_ptr)(intptr_t)StrToLong(text, &end, 0);
            else
                record->value = StrToUnsigned(text, &end, 0);
            // Refuses text with no number in it and text with something left over, such as "12x".
            if (end == text || *end)
            {
                IReport(parse, CMD_ERROR_INVALID_VALUE, record->name, text);
                return false;
            }
            return true;
        }
        default:
            // The text is often a temporary buffer, so a copy is kept. Setting the argument again
            // frees the earlier copy, and pointers taken from CmdGetValue before that go stale.
            FREE(record->owned);
            record->owned = StrDup(text);
            record->value = (unsigned_ptr)record->owned;
            return true;
    }
}

// Fills the definitions in m_order one after another; once they are used up, the extra handler may
// accept the token, and otherwise it is reported as one too many.
bool IPositional(Parse* parse, const char16_t* token)
{
    CCmdParser* parser = parse->parser;
    if (parse->filled < parser->m_order.Count())
        return ISetValue(parse, &parser->m_records[parser->m_order[parse->filled++]], token);
    if (parse->extra && parse->extra(token, parse->user))
        return true;
    IReport(parse, CMD_ERROR_TOO_MANY, token, nullptr);
    return false;
}

bool IIsPartDelimiter(char16_t ch)
{
    // The terminator must not count as a delimiter, or the skipping loop in IOptions would run
    // past the token's end.
    return ch && StrChr(PART_DELIMITERS, ch);
}

// A token of options; false when a value setting failed.
bool IOptions(Parse* parse, const char16_t* token)
{
    CCmdParser* parser = parse->parser;
    const char16_t* p = token;
    for (;;)
    {
        while (IIsPartDelimiter(*p))
            ++p;
        if (!*p)
            return true;
        const char16_t* partEnd = p;
        while (*partEnd && !IIsPartDelimiter(*partEnd))
            ++partEnd;
        const CmdRecord* lastFlag = nullptr;
        const char16_t* cur = p;
        while (cur < partEnd)
        {
            const unsigned length = (unsigned)(partEnd - cur);
            int index = lastFlag ? IMatch(parser, cur, length, lastFlag) : -1;
            unsigned used =
                index >= 0 ? parser->m_records[index].nameLength - lastFlag->nameLength : 0;
            if (index < 0)
            {
                index = IMatch(parser, cur, length, nullptr);
                used = index >= 0 ? parser->m_records[index].nameLength : 0;
            }
            if (index < 0)
            {
                // The unmatched rest is reported, then the whole token is offered as a positional,
                // so a parse can still succeed after this report. Flags already set from the same
                // token keep their values.
                TArray<char16_t> rest;
                for (const char16_t* c = cur; c < partEnd; ++c)
                    rest.Add(*c);
                rest.Add(0);
                IReport(parse, CMD_ERROR_INVALID_ARGUMENT, rest.Ptr(), nullptr);
                return IPositional(parse, token);
            }
            CmdRecord* record = &parser->m_records[index];
            const bool flag = (record->flags & CMD_TYPE_MASK) == CMD_TYPE_FLAG;
            const char16_t* after = cur + used;
            if (flag && after < partEnd)
            {
                // A flag with more text behind it is set as if it stood alone. For "-ab=3" with
                // flag a and integer b, a is set here, then b is matched and takes "3" below.
                if (!ISetValue(parse, record, u""))
                    return false;
                lastFlag = record;
                cur = after;
                continue;
            }
            const char16_t ender = *partEnd;
            // The value is everything up to the token's end, so it may contain part delimiters
            // itself: "-path=a/b:c" gives "a/b:c".
            if (ender == '=' || ender == ':')
                return ISetValue(parse, record, partEnd + 1);
            if (!flag && after < partEnd)
            {
                TArray<char16_t> value;
                for (const char16_t* c = after; c < partEnd; ++c)
                    value.Add(*c);
                value.Add(0);
                if (!ISetValue(parse, record, value.Ptr()))
                    return false;
            }
            else if (!flag)
                parse->waiting = index;
            else if (ender == '+' || ender == '-')
            {
                const char16_t sign[] = {ender, 0};
                if (!ISetValue(parse, record, sign))
                    return false;
                ++partEnd; // the sign is consumed
            }
            else if (!ISetValue(parse, record, u""))
                return false;
            break;
        }
        p = partEnd;
    }
}

int IParseText(Parse* parse, const char16_t* text);

// An '@' token: the response file's text, parsed by the same rules.
int IResponseFile(Parse* parse, const char16_t* path)
{
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
    {
        IReport(parse, CMD_ERROR_INVALID_FILE, path, nullptr);
        return 0;
    }
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
    TArray<char16_t> text;
    const bool marked = bytes >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    if (marked)
    {
        // Starts behind the mark and takes whole pairs only: of 7 bytes, those at 2 and 4 start a
        // character and the last byte is dropped.
        for (unsigned at = 2; at + 1 < bytes; at += 2)
            text.Add((char16_t)LeLoad16(data + at));
        text.Add(0);
    }
    FileUnlockData(file, data);
    HandleClose(file);
    if (!marked)
    {
        // Response files are UTF-16 with the byte order mark; anything else is refused.
        IReport(parse, CMD_ERROR_INVALID_FILE, path, nullptr);
        return 0;
    }
    // The nested state starts afresh, so the file's positionals fill m_order from the beginning
    // and the required ones must all be in the file.
    Parse nested{parse->parser, parse->extra, parse->error, parse->user};
    return IParseText(&nested, text.Ptr());
}

int IParseText(Parse* parse, const char16_t* text)
{
    const char16_t* cursor = text;
    TArray<char16_t> token;
    for (;;)
    {
        token.SetCount(0);
        if (!StrTokenizeArray(&cursor, &token, TOKEN_DELIMITERS))
            break;
        const char16_t* t = token.Ptr();
        // Checked before the token's first character, so a waiting option can take a value such as
        // "-5" or "/dir".
        if (parse->waiting >= 0)
        {
            CmdRecord* record = &parse->parser->m_records[parse->waiting];
            parse->waiting = -1;
            if (!ISetValue(parse, record, t))
                return 0;
        }
        else if (t[0] == '-' || t[0] == '/')
        {
            if (!IOptions(parse, t))
                return 0;
        }
        else if (t[0] == '@')
            return IResponseFile(parse, t + 1);
        else if (!IPositional(parse, t))
            return 0;
    }
    // Comparing counts is enough because m_order lists the required positionals first.
    if (parse->filled < parse->parser->m_required)
    {
        IReport(parse, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return 0;
    }
    return 1;
}

} // namespace

HCmdParser CmdParserCreate(const CmdArgDef* definitions, unsigned count)
{
    ASSERT_TEXT(definitions || !count, "definitions");
    CCmdParser* parser = (CCmdParser*)MemAlloc(sizeof(CCmdParser), 0, "Base\\Rtl\\Cmd", 563);
    new (parser) CCmdParser;
    unsigned maxId = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const CmdArgDef& def = definitions[i];
        // The record keeps the name pointer itself, so the name strings must outlive the parser;
        // the definition table need not.
        CmdRecord record{def.flags, def.name, def.id, 0, nullptr, def.name ? StrLen(def.name) : 0,
                         0};
        switch (def.flags & CMD_TYPE_MASK)
        {
            case CMD_TYPE_FLAG:
                record.value = (def.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
                break;
            case CMD_TYPE_FLOAT:
            case CMD_TYPE_INT:
            case CMD_TYPE_UNSIGNED:
                break;
            case CMD_TYPE_STRING:
                record.value = (unsigned_ptr)u"";
                break;
            default:
                ASSERT_FAIL("No valid case for switch variable 'argType'");
        }
        parser->m_records.Add(record);
        if (def.id > maxId)
            maxId = def.id;
    }
    // Caps the map so that one large id does not blow it up: ids 1, 2 and 500 give min(501, 6) = 6
    // slots, and IFindId searches the records for 500.
    const unsigned mapCount = maxId + 1 < 2 * count ? maxId + 1 : 2 * count;
    parser->m_idMap.SetCount(mapCount);
    for (int& slot : parser->m_idMap)
        slot = -1;
    // Runs backwards so that the first definition with a given id wins, as it does in the linear
    // search of IFindId.
    for (unsigned i = count; i-- > 0;)
        if (definitions[i].id < mapCount)
            parser->m_idMap[definitions[i].id] = (int)i;
    // One pass per kind puts required positionals before optional ones whatever their order in the
    // table: an optional at 0 and a required at 1 give 1, 0. A nameless definition without a kind
    // counts as optional.
    for (unsigned kind : {(unsigned)CMD_KIND_REQUIRED, (unsigned)CMD_KIND_OPTIONAL})
        for (unsigned i = 0; i < count; ++i)
            if ((definitions[i].flags & CMD_KIND_MASK) == kind ||
                (kind == CMD_KIND_OPTIONAL && !definitions[i].name &&
                 !(definitions[i].flags & CMD_KIND_MASK)))
                parser->m_order.Add(i);
    for (unsigned i = 0; i < count; ++i)
        parser->m_required += (definitions[i].flags & CMD_KIND_MASK) == CMD_KIND_REQUIRED;
    return HandleCreate<HCmdParser>(parser);
}

int CmdParse(HCmdParser handle, CmdExtraProc extra, CmdErrorProc error, const char16_t* text,
             void* user)
{
    Parse parse{IGet(handle), extra, error, user};
    if (!text)
    {
        const char16_t* cursor = OsCmdGetLine();
        // Steps over the program name, which is the first token of the process's command line.
        StrTokenize(&cursor, nullptr, 0, TOKEN_DELIMITERS);
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        text = cursor;
    }
    return IParseText(&parse, text);
}

namespace
{

CmdRecord* IFindId(CCmdParser* parser, unsigned id)
{
    // For an id inside the map, -1 is a final answer; only larger ids need the search below.
    if (id < parser->m_idMap.Count())
    {
        const int index = parser->m_idMap[id];
        return index >= 0 ? &parser->m_records[index] : nullptr;
    }
    for (CmdRecord& record : parser->m_records)
        if (record.id == id)
            return &record;
    return nullptr;
}

} // namespace

// An argument that was not given answers its default: 0 or 1 for a flag, 0 for a number, an empty
// string for a string. An unknown id asserts.
unsigned_ptr CmdGetValue(HCmdParser handle, unsigned id)
{
    CmdRecord* record = IFindId(IGet(handle), id);
    ASSERT_TEXT(record, "arg");
    return record->value;
}
