// Error texts by context and code.
#include "Vy/Ui/UiError.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"

namespace
{

// One row of a lookup by code: the text id, and the id of a text nested in it as a parameter, 0
// for none. IFind takes the first match, so a code should appear once per table.
struct ICodeText
{
    uint32_t code, text, param;
};

constexpr uint32_t UI_ERROR_TEXT_COMMON = 1262;

// Code 128, for example, gives text 81872 with text 81862 nested in it. Codes found neither here
// nor in s_commonCodes get the unknown-error text.
constexpr ICodeText s_genericTexts[] = {
    {5, 1258, 0},      {6, 1255, 0},      {7, 1257, 0},      {9, 1283, 0},      {11, 1265, 0},
    {12, 1256, 0},     {17, 1279, 0},     {26, 1264, 0},     {34, 1302, 0},     {35, 1282, 0},
    {41, 1266, 0},     {43, 1267, 0},     {44, 1268, 0},     {45, 1271, 0},     {47, 1281, 0},
    {49, 1263, 0},     {58, 79601, 0},    {93, 1284, 0},     {94, 1299, 0},     {95, 1300, 0},
    {102, 1244, 0},    {103, 1243, 0},    {104, 1246, 0},    {105, 1247, 0},    {107, 1254, 0},
    {116, 1288, 0},    {119, 1250, 0},    {120, 1248, 0},    {121, 1249, 0},    {122, 1251, 0},
    {125, 1297, 0},    {126, 1298, 0},    {128, 81872, 81862}, {133, 1245, 0},  {140, 1306, 0},
    {141, 1305, 0},    {164, 1259, 0},    {165, 1260, 0},    {167, 31413, 31412}, {180, 61773, 0},
    {181, 41983, 0},   {186, 47358, 0},   {207, 59815, 0},   {223, 81475, 0},   {247, 99707, 0},
    {253, 79604, 0},
};
// Codes that share the common text. This list is searched before s_genericTexts, so a row added
// there for one of these codes would have no effect.
constexpr uint32_t s_commonCodes[] = {3, 4, 10, 13, 15, 16, 19, 20, 24, 40, 42, 46, 48, 50, 56, 57, 72, 109, 127, 241};

// Runs of store details: details first..last map to text + (detail - first).
struct IDetailRun
{
    // Both ends are inclusive, and the runs must not overlap, because the first one that fits is
    // taken.
    uint32_t first, last, text;
};
// Detail 1010 lies in the run from 1009, so its text is 39388 + 1 = 39389. The gaps, such as 1033
// to 1035 and 1050, fall back to the generic text of the code.
constexpr IDetailRun s_storeDetails[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401},
    {1036, 1049, 39411}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446},
    {1079, 1080, 38534}, {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454},
    {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378}, {1094, 1110, 39458},
    {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326},
    {1204, 1204, 81088}, {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374},
    {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092}, {1258, 1288, 81388},
    {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// Suspension texts by kind: permanent (above 8759 hours) and timed.
constexpr ICodeText s_suspendPermanent[] = {
    {4, 1315, 0},  {5, 1309, 0},  {6, 1308, 0},  {7, 1307, 0},  {16, 1311, 0},  {17, 1312, 0},
    {18, 1313, 0}, {19, 1314, 0}, {20, 81870, 0}, {26, 81875, 0}, {27, 81874, 0}, {29, 88053, 0},
    {30, 88053, 0},
};
// Kind 25 is the one row with a nested text, which is shown along with the hours.
constexpr ICodeText s_suspendTimed[] = {
    {1, 1319, 0},  {2, 1321, 0},  {4, 1322, 0},  {5, 1318, 0},  {6, 1317, 0},  {7, 1316, 0},
    {10, 1320, 0}, {12, 1324, 0}, {13, 1325, 0}, {14, 1326, 0}, {15, 1327, 0}, {16, 1328, 0},
    {17, 1329, 0}, {18, 1330, 0}, {19, 1331, 0}, {21, 1333, 0}, {22, 1334, 0}, {25, 79423, 81877},
    {28, 85985, 0}, {29, 88053, 0}, {30, 88053, 0},
};
// The last hour count still shown as a number; 8760 hours, which is 365 days, is already
// permanent.
constexpr uint32_t UI_SUSPEND_PERMANENT_HOURS = 8759;

// Per-context codes with a text of their own: {context, code, text, parameter text}.
struct IContextText
{
    uint32_t context, code, text, param;
};
// Searched after the special cases of UiErrorGetTextId and before the generic tables. A row here
// therefore overrides the generic text, but one for a pair handled earlier, such as context 14
// with code 45, is not reached.
constexpr IContextText s_contextTexts[] = {
    {13, 22, 1270, 0},   {14, 18, 1280, 0},   {14, 21, 1277, 0},   {14, 32, 1261, 0},
    {14, 128, 81872, 81862}, {14, 224, 81871, 0}, {14, 225, 81873, 81864}, {14, 226, 82873, 0},
    {14, 227, 89055, 0}, {14, 244, 99708, 0}, {14, 249, 1272, 0},  {14, 250, 79602, 0},
    {14, 252, 79603, 0}, {16, 22, 1270, 0},   {16, 70, 1252, 0},   {18, 21, 1277, 0},
    {18, 67, 1278, 0},   {18, 68, 1269, 0},   {29, 33, 1291, 0},   {37, 25, 1273, 0},
    {37, 29, 1274, 0},   {37, 31, 1275, 0},   {203, 25, 1273, 0},  {203, 29, 1274, 0},
    {203, 31, 1275, 0},  {203, 232, 88054, 0}, {203, 235, 87738, 0}, {55, 173, 40825, 0},
    {55, 174, 41252, 0}, {59, 173, 40825, 0}, {59, 174, 41252, 0},
};

// The territory message (its address variant carries the address and text 17 as parameters).
constexpr uint32_t UI_ERROR_TEXT_TERRITORY = 1295;

// A linear search over a short table; null tells the caller to use its own fallback text.
const ICodeText* IFind(const ICodeText* table, unsigned count, uint32_t code)
{
    for (unsigned i = 0; i < count; ++i)
        if (table[i].code == code)
            return &table[i];
    return nullptr;
}

} // namespace

// The parameter id is cleared first, so it is 0 on the common and unknown paths and the caller can
// test it without knowing which path was taken.
uint32_t UiErrorGetGenericTextId(uint32_t code, uint32_t* paramTextId)
{
    *paramTextId = 0;
    for (uint32_t common : s_commonCodes)
        if (common == code)
            return UI_ERROR_TEXT_COMMON;
    if (const ICodeText* row = IFind(s_genericTexts, arrsize(s_genericTexts), code))
    {
        *paramTextId = row->param;
        return row->text;
    }
    return UI_ERROR_TEXT_UNKNOWN;
}

uint32_t UiErrorGetSuspensionTextId(uint32_t minutes, uint32_t kind, uint32_t* hours, uint32_t* paramTextId)
{
    *hours = 0;
    *paramTextId = 0;
    // No duration gives the same text as the generic row of code 45, with no hours and no nested
    // text.
    if (!minutes)
        return 1271;
    // Rounds up to whole hours, so 61 minutes give 2 and a single minute gives 1. Dividing before
    // adding keeps large values from overflowing.
    const uint32_t h = minutes / 60 + (minutes % 60 ? 1 : 0);
    if (h > UI_SUSPEND_PERMANENT_HOURS)
    {
        // The hours stay 0 here, which later makes IEncode leave the number out. 525541 minutes
        // are the first to come this way, as they round up to 8760 hours.
        const ICodeText* row = IFind(s_suspendPermanent, arrsize(s_suspendPermanent), kind);
        return row ? row->text : 1310;
    }
    const ICodeText* row = IFind(s_suspendTimed, arrsize(s_suspendTimed), kind);
    *hours = h;
    // An unknown kind still reports its hours, since they were stored before this test.
    if (!row)
        return 1323;
    *paramTextId = row->param;
    return row->text;
}

// Values 5 and 6 share a text, and -2 has one of its own. Other values, -1 among them, give the
// empty text, so the message around it can still be built.
uint32_t UiGetTerritoryTextId(int32_t territory)
{
    switch (territory)
    {
        case 0: return 2576;
        case 1: return 2580;
        case 2: return 2578;
        case 3: return 2581;
        case 4: return 2579;
        case 5:
        case 6: return 2577;
        case -2: return 2575;
        default: return UI_TEXT_EMPTY;
    }
}

// Chooses ids and numbers only; UiErrorGetText turns them into a string. The order is from special
// to general: cases that need more of the record than its code, then s_contextTexts, then the
// generic tables.
UiErrorText UiErrorGetTextId(uint32_t context, const UiErrorRecord& record)
{
    // The code shown to the user is the record's own unless the store branch replaces it.
    UiErrorText out = {0, 0, 0, record.code};
    const uint32_t code = record.code;
    if (context == 14 && code == 45)
    {
        out.textId = UiErrorGetSuspensionTextId(record.suspendMinutes, record.suspendKind, &out.paramNumber,
                                                &out.paramTextId);
        return out;
    }
    if ((context == 14 || context == 35) && code == 8)
    {
        out.textId = UI_ERROR_TEXT_TERRITORY;
        return out;
    }
    if (context == 29 && code == 19)
    {
        // Code 19 is also in the common list, so this pair has to be caught before the generic
        // lookup.
        out.textId = record.flags ? 1290 : 1289;
        return out;
    }
    if ((context == 55 || context == 59) && (code == 175 || code == 179))
    {
        for (const IDetailRun& run : s_storeDetails)
            if (record.detail >= run.first && record.detail <= run.last)
            {
                out.textId = run.text + (record.detail - run.first);
                // Joins both numbers in decimal: code 175 with detail 1010 is shown as 1751010.
                // The details in the table have four digits, so the two parts stay readable.
                out.shownCode = code * 10000 + record.detail;
                return out;
            }
        // A detail the table does not know still shows which one it was.
        out.shownCode = code * 10000 + record.detail;
        // Codes 175 and 179 have no generic row, so this gives the unknown-error text, and the
        // joined number is what tells such failures apart.
        out.textId = UiErrorGetGenericTextId(code, &out.paramTextId);
        return out;
    }
    for (const IContextText& row : s_contextTexts)
        if (row.context == context && row.code == code)
        {
            out.textId = row.text;
            out.paramTextId = row.param;
            return out;
        }
    out.textId = UiErrorGetGenericTextId(code, &out.paramTextId);
    return out;
}

namespace
{

constexpr uint32_t UI_ERROR_TEXT_TERRITORY_ADDRESS = 1296;
constexpr uint32_t UI_ERROR_TEXT_TERRITORY_SUFFIX = 17;
constexpr uint32_t UI_ERROR_TEXT_WITH_ADDRESS = 1241;
constexpr uint32_t UI_ERROR_TEXT_WITH_TWO_ADDRESSES = 38864;
// Limits the address to 32 characters; IEncode allows four times as many for a name.
constexpr unsigned UI_ERROR_ADDRESS_CHARS = 32;
constexpr uint32_t UI_ERROR_CONTEXT_LOGIN = 14;

// Contexts whose text carries the address of the failed connection.
bool IHasAddressSuffix(uint32_t context, uint32_t code)
{
    switch (context)
    {
        case 13:
            return code != 22;
        case 14:
        case 35:
            // Code 8 in these contexts is the territory message, which places the address inside
            // its own text.
            return code != 8;
        case 22:
        case 209:
        case 29:
        case 30:
            return true;
        default:
            return false;
    }
}

// The account name as the login texts show it.
const char16_t* IShownName(const UiErrorRecord& record, bool hideName)
{
    if (hideName)
        return u"********";
    // A missing name becomes an empty string, so the result can be read without a null test.
    return record.name ? record.name : u"";
}

// The text id's segment with its parameters: the record's name for the texts that name it, the
// nested text, the number.
const uint16_t* IEncode(uint32_t context, const UiErrorText& chosen, const UiErrorRecord& record)
{
    // The name is used in five contexts whatever the code, but in the login context only for texts
    // 1277 and 99708, which codes 21 and 244 select. A record without a name falls through to the
    // plain text.
    const bool named = (context == 13 || context == 16 || context == 18 || context == 37 || context == 203 ||
                        (context == UI_ERROR_CONTEXT_LOGIN && (chosen.textId == 1277 || chosen.textId == 99708))) &&
                       record.name;
    char16_t name[UI_ERROR_ADDRESS_CHARS * 4 + 1] = {};
    if (named)
        UiErrorMakeSafeText(name, IShownName(record, false), (unsigned)(sizeof(name) / sizeof(name[0])));
    // The parameters are tested from most to least specific, and 0 means absent. Suspension kind
    // 25 with 90 minutes comes here: text 79423 with text 81877 nested and the number 2. Each
    // argument list ends with 0.
    if (chosen.paramTextId && chosen.paramNumber)
        return TextEncodeStringArgs(chosen.textId, TEXT_PARAM_CODED_FIRST, TextEncodeString(chosen.paramTextId),
                                    TEXT_PARAM_NUMBER_FIRST, chosen.paramNumber, 0);
    if (chosen.paramTextId)
        return TextEncodeStringArgs(chosen.textId, TEXT_PARAM_CODED_FIRST, TextEncodeString(chosen.paramTextId), 0);
    if (chosen.paramNumber)
        return TextEncodeStringArgs(chosen.textId, TEXT_PARAM_NUMBER_FIRST, chosen.paramNumber, 0);
    // The name is added only when there is neither a nested text nor a number.
    if (named)
        return TextEncodeStringArgs(chosen.textId, TEXT_PARAM_LITERAL_FIRST, name, 0);
    return TextEncodeString(chosen.textId);
}

// A coded string followed by a literal run.
const uint16_t* IAppendLiteral(const uint16_t* coded, const char16_t* literal)
{
    // The buffer is kept per thread to reuse its memory, so it must be emptied before each use.
    static thread_local TArray<uint16_t> s_words;
    s_words.SetCount(0);
    // Copies up to the final terminator but not the terminator itself, since the literal has to
    // come before it. The coded string must therefore end with TERM_FINAL.
    for (const uint16_t* p = coded; *p != TERM_FINAL; ++p)
        s_words.Add(*p);
    s_words.Add(CONCAT_LITERAL);
    // Characters below the format's first character value cannot stand as text in a coded string,
    // so each becomes a space.
    for (const char16_t* p = literal; *p; ++p)
        s_words.Add((uint16_t)(*p >= STRING_CHAR_FIRST ? *p : u' '));
    // The first terminator closes the literal run, the second the whole string; both are needed,
    // in this order.
    s_words.Add(TERM_INTERMEDIATE);
    s_words.Add(TERM_FINAL);
    return TextConcatCoded(nullptr, s_words.Ptr());
}

} // namespace

void UiErrorMakeSafeText(char16_t* dst, const char16_t* src, unsigned chars)
{
    // Even an empty result needs room for its terminator.
    ASSERT(chars);
    unsigned at = 0;
    // Stops one short of the buffer size, so 33 characters of room hold 32 of text. A null source
    // gives an empty string. Control characters become question marks one for one, so a line break
    // inside a name or address cannot split the message.
    for (; src && src[at] && at + 1 < chars; ++at)
        dst[at] = src[at] < 0x20 || src[at] == 0x7F ? u'?' : src[at];
    dst[at] = 0;
}

const uint16_t* UiErrorGetGenericText(uint32_t code)
{
    uint32_t param = 0;
    const uint32_t text = UiErrorGetGenericTextId(code, &param);
    // Code 167, for example, gives text 31413 with text 31412 nested as its first parameter.
    return param ? TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, TextEncodeString(param), 0)
                 : TextEncodeString(text);
}

// Builds the message from the inside out: the chosen text with its parameters, then the address
// around it, then the login diagnostics at the end. The shown code is returned separately and may
// differ from the record's code.
const uint16_t* UiErrorGetText(uint32_t context, const UiErrorRecord& record, uint32_t* shownCode)
{
    ASSERT_TEXT(shownCode, "errorCode");
    const UiErrorText chosen = UiErrorGetTextId(context, record);
    *shownCode = chosen.shownCode;
    // Starts out empty, so a missing and an empty address are treated alike by the tests on its
    // first character.
    char16_t address[UI_ERROR_ADDRESS_CHARS + 1] = {};
    if (record.address)
        UiErrorMakeSafeText(address, record.address, UI_ERROR_ADDRESS_CHARS + 1);
    const uint16_t* text;
    if (chosen.textId == UI_ERROR_TEXT_TERRITORY)
    {
        const uint16_t* territory = TextEncodeString(UiGetTerritoryTextId(record.territory));
        const uint16_t* suffix = TextEncodeString(UI_ERROR_TEXT_TERRITORY_SUFFIX);
        // The two texts number their parameters differently: with an address the suffix is the
        // third parameter, without one it moves up to second place.
        text = address[0] ? TextEncodeStringArgs(UI_ERROR_TEXT_TERRITORY_ADDRESS, TEXT_PARAM_CODED_FIRST, territory,
                                                 TEXT_PARAM_LITERAL_FIRST + 1, address,
                                                 TEXT_PARAM_CODED_FIRST + 2, suffix, 0)
                          : TextEncodeStringArgs(UI_ERROR_TEXT_TERRITORY, TEXT_PARAM_CODED_FIRST, territory,
                                                 TEXT_PARAM_CODED_FIRST + 1, suffix, 0);
    }
    else
    {
        text = IEncode(context, chosen, record);
        // The finished text becomes the first parameter of the wrapping text, so its own
        // parameters are already resolved inside it.
        if (address[0] && IHasAddressSuffix(context, record.code))
            text = TextEncodeStringArgs(UI_ERROR_TEXT_WITH_ADDRESS, TEXT_PARAM_CODED_FIRST, text,
                                        TEXT_PARAM_LITERAL_FIRST + 1, address, 0);
    }
    // Only login errors with a nonzero first value carry the diagnostics.
    if (context == UI_ERROR_CONTEXT_LOGIN && record.diag[0])
    {
        char16_t diag[64];
        // The fourth value is cut to 16 signed bits, so 0xFFFF prints as -1. The longest result is
        // 44 characters, which fits the buffer with its terminator.
        StrPrintf(diag, 64, u"\n\n[%d:%u:%u:%d]", (int)record.diag[0], (unsigned)record.diag[1],
                  (unsigned)record.diag[2], (int)(int16_t)record.diag[3]);
        text = IAppendLiteral(text, diag);
    }
    return text;
}
