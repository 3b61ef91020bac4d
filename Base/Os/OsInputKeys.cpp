// Key codes: the fixed table {US virtual key with extended flag, key code}, the US layout's scan
// codes, and the key-state queries.
#include "Base/Os/OsInputLocal.h"
#include "Base/Rtl/Err.h"

#include <algorithm>

namespace
{

// The top bit lies above every virtual key, so key and flag compare as one number and extended
// keys sort after all plain ones.
constexpr unsigned EXT = 0x80000000u; // extended flag on a virtual key

struct KeyRow
{
    unsigned virtualKey; // with EXT
    unsigned key;
};

// Letters, digits, F-keys and number-pad digits follow their rules; the rest are listed.
constexpr KeyRow kKeyRowsListed[] = {
    {OS_VK_MENU, OS_KEY_ALT},
    {OS_VK_CONTROL, OS_KEY_CTRL},
    {OS_VK_SHIFT, OS_KEY_SHIFT},
    {OS_VK_OEM_7, OS_KEY_QUOTE},
    {OS_VK_OEM_5, OS_KEY_BACKSLASH},
    {OS_VK_CAPITAL, OS_KEY_CAPS_LOCK},
    {OS_VK_OEM_COMMA, OS_KEY_COMMA},
    {OS_VK_OEM_MINUS, OS_KEY_MINUS},
    {OS_VK_OEM_PLUS, OS_KEY_EQUALS},
    {OS_VK_ESCAPE, OS_KEY_ESCAPE},
    {OS_VK_OEM_4, OS_KEY_LEFT_BRACKET},
    {OS_VK_NUMLOCK | EXT, OS_KEY_NUM_LOCK},
    {OS_VK_OEM_PERIOD, OS_KEY_PERIOD},
    {OS_VK_OEM_6, OS_KEY_RIGHT_BRACKET},
    {OS_VK_OEM_1, OS_KEY_SEMICOLON},
    {OS_VK_OEM_2, OS_KEY_SLASH},
    {OS_VK_OEM_3, OS_KEY_GRAVE},
    {OS_VK_BACK, OS_KEY_BACKSPACE},
    {OS_VK_DELETE | EXT, OS_KEY_DELETE},
    {OS_VK_RETURN, OS_KEY_ENTER},
    {OS_VK_SPACE, OS_KEY_SPACE},
    {OS_VK_TAB, OS_KEY_TAB},
    {OS_VK_END | EXT, OS_KEY_END},
    {OS_VK_HOME | EXT, OS_KEY_HOME},
    {OS_VK_INSERT | EXT, OS_KEY_INSERT},
    {OS_VK_NEXT | EXT, OS_KEY_PAGE_DOWN},
    {OS_VK_PRIOR | EXT, OS_KEY_PAGE_UP},
    {OS_VK_DOWN | EXT, OS_KEY_DOWN},
    {OS_VK_LEFT | EXT, OS_KEY_LEFT},
    {OS_VK_RIGHT | EXT, OS_KEY_RIGHT},
    {OS_VK_UP | EXT, OS_KEY_UP},
    {OS_VK_ADD, OS_KEY_NUMPAD_ADD},
    {OS_VK_DECIMAL, OS_KEY_NUMPAD_DECIMAL},
    {OS_VK_DELETE, OS_KEY_NUMPAD_DECIMAL},
    {OS_VK_DIVIDE, OS_KEY_NUMPAD_DIVIDE},
    {OS_VK_OEM_2 | EXT, OS_KEY_NUMPAD_DIVIDE},
    {OS_VK_MULTIPLY, OS_KEY_NUMPAD_MULTIPLY},
    // The number pad without Num Lock.
    {OS_VK_INSERT, OS_KEY_NUMPAD0 + 0},
    {OS_VK_END, OS_KEY_NUMPAD0 + 1},
    {OS_VK_DOWN, OS_KEY_NUMPAD0 + 2},
    {OS_VK_NEXT, OS_KEY_NUMPAD0 + 3},
    {OS_VK_LEFT, OS_KEY_NUMPAD0 + 4},
    {OS_VK_CLEAR, OS_KEY_NUMPAD0 + 5},
    {OS_VK_RIGHT, OS_KEY_NUMPAD0 + 6},
    {OS_VK_HOME, OS_KEY_NUMPAD0 + 7},
    {OS_VK_UP, OS_KEY_NUMPAD0 + 8},
    {OS_VK_PRIOR, OS_KEY_NUMPAD0 + 9},
    {OS_VK_RETURN | EXT, OS_KEY_NUMPAD_ENTER},
    {OS_VK_SUBTRACT, OS_KEY_NUMPAD_SUBTRACT},
    {OS_VK_KANA, OS_KEY_KANA},
    {OS_VK_KANJI, OS_KEY_KANJI},
    {OS_VK_MENU | EXT, OS_KEY_RIGHT_ALT},
    {OS_VK_CONTROL | EXT, OS_KEY_RIGHT_CTRL},
};

// 26 letters, 10 digits, 12 F-keys, 10 number-pad digits and the 53 listed rows. Adding a row
// above means raising this too.
constexpr unsigned KEY_ROWS = 111;

// The same rows in two orders, so that lookups in either direction are binary searches.
struct KeyTables
{
    KeyRow byVirtualKey[KEY_ROWS];
    KeyRow byKey[KEY_ROWS];
};

// Built once, on the first lookup, and constant afterwards.
const KeyTables& IKeyTables()
{
    static const KeyTables tables = [] {
        KeyTables t{};
        unsigned n = 0;
        for (unsigned c = 'A'; c <= 'Z'; ++c)
            t.byVirtualKey[n++] = {c, c};
        for (unsigned c = '0'; c <= '9'; ++c)
            t.byVirtualKey[n++] = {c, c};
        for (unsigned i = 0; i < 12; ++i)
            t.byVirtualKey[n++] = {OS_VK_F1 + i, OS_KEY_F1 + i};
        // These go in before the listed rows, so OS_KEY_NUMPAD0 + 1 leads back to the digit's
        // virtual key and not to OS_VK_END, which shares the key code.
        for (unsigned i = 0; i < 10; ++i)
            t.byVirtualKey[n++] = {OS_VK_NUMPAD0 + i, OS_KEY_NUMPAD0 + i};
        for (const KeyRow& row : kKeyRowsListed)
            t.byVirtualKey[n++] = row;
        // With too few rows the zeroed remainder would map virtual key 0 to OS_KEY_ALT, whose code
        // is 0.
        ASSERT(n == KEY_ROWS);
        // Copied before the sort below, because the stable sort by key code relies on the rows
        // still being in listed order.
        std::copy(t.byVirtualKey, t.byVirtualKey + KEY_ROWS, t.byKey);
        // No virtual key occurs twice once the flag is included, so an unstable sort is enough
        // here.
        std::sort(t.byVirtualKey, t.byVirtualKey + KEY_ROWS,
                  [](const KeyRow& a, const KeyRow& b) { return a.virtualKey < b.virtualKey; });
        // Several virtual keys share a key code; the first listed names the key.
        std::stable_sort(t.byKey, t.byKey + KEY_ROWS,
                         [](const KeyRow& a, const KeyRow& b) { return a.key < b.key; });
        return t;
    }();
    return tables;
}

// US English layout: scan code (set 1) to virtual key, without the extended flag.
constexpr uint8_t kUsScanToVk[0x59] = {
    0,                                                                           // 0x00
    OS_VK_ESCAPE, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',              // 0x01..0x0B
    OS_VK_OEM_MINUS, OS_VK_OEM_PLUS, OS_VK_BACK, OS_VK_TAB,                      // 0x0C..0x0F
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',                            // 0x10..0x19
    OS_VK_OEM_4, OS_VK_OEM_6, OS_VK_RETURN, OS_VK_CONTROL,                       // 0x1A..0x1D
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L',                                 // 0x1E..0x26
    OS_VK_OEM_1, OS_VK_OEM_7, OS_VK_OEM_3, OS_VK_SHIFT, OS_VK_OEM_5,             // 0x27..0x2B
    'Z', 'X', 'C', 'V', 'B', 'N', 'M',                                           // 0x2C..0x32
    OS_VK_OEM_COMMA, OS_VK_OEM_PERIOD, OS_VK_OEM_2, OS_VK_SHIFT,                 // 0x33..0x36
    OS_VK_MULTIPLY, OS_VK_MENU, OS_VK_SPACE, OS_VK_CAPITAL,                      // 0x37..0x3A
    OS_VK_F1, OS_VK_F1 + 1, OS_VK_F1 + 2, OS_VK_F1 + 3, OS_VK_F1 + 4,            // 0x3B..0x3F
    OS_VK_F1 + 5, OS_VK_F1 + 6, OS_VK_F1 + 7, OS_VK_F1 + 8, OS_VK_F1 + 9,        // 0x40..0x44
    OS_VK_NUMLOCK, OS_VK_SCROLL, OS_VK_HOME, OS_VK_UP, OS_VK_PRIOR,              // 0x45..0x49
    OS_VK_SUBTRACT, OS_VK_LEFT, OS_VK_CLEAR, OS_VK_RIGHT, OS_VK_ADD,             // 0x4A..0x4E
    OS_VK_END, OS_VK_DOWN, OS_VK_NEXT, OS_VK_INSERT, OS_VK_DELETE,               // 0x4F..0x53
    OS_VK_SNAPSHOT, 0, OS_VK_OEM_102, OS_VK_F1 + 10, OS_VK_F1 + 11,              // 0x54..0x58
};

// Scan codes outside the block above that the US layout maps (Korean and Japanese keys, and the
// extended-only Windows and menu keys).
struct ScanRow
{
    unsigned scan;
    unsigned virtualKey;
};
// OS_VK_KANA appears twice; the reverse lookup takes the first row, 0x70.
constexpr ScanRow kUsScanExtra[] = {
    {0x5B, OS_VK_LWIN}, {0x5C, OS_VK_RWIN}, {0x5D, OS_VK_APPS},
    {0x70, OS_VK_KANA}, {0xF1, OS_VK_KANJI}, {0xF2, OS_VK_KANA},
};

} // namespace

// Returns 0 for a scan code the US layout does not map. The result leaves out the extended flag:
// 0x4D gives OS_VK_RIGHT for both the arrow key and the number pad's 6, and the caller tells them
// apart by the flag.
unsigned OsInputScanToVirtualKey(unsigned scan)
{
    if (scan < arrsize(kUsScanToVk))
        return kUsScanToVk[scan];
    for (const ScanRow& row : kUsScanExtra)
        if (row.scan == scan)
            return row.virtualKey;
    return 0;
}

// The reverse of OsInputScanToVirtualKey. The result is the bare scan code even for an extended
// key; OsInputScanExtOfKey adds the flag. Returns 0 when the virtual key has no scan code here.
unsigned OsInputVirtualKeyToScan(unsigned virtualKey, bool extended)
{
    // Keys whose extended form has a scan code of its own on the US layout.
    if (extended)
    {
        switch (virtualKey)
        {
            case OS_VK_RETURN: return 0x1C;
            case OS_VK_CONTROL: return 0x1D;
            case OS_VK_OEM_2: return 0x35;
            case OS_VK_MENU: return 0x38;
            default: break;
        }
    }
    // The number pad's digits share the scan codes of its navigation keys.
    static constexpr uint8_t kNumpadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    // The table holds only the navigation meaning of these positions, so the digits need a rule of
    // their own: OS_VK_NUMPAD0 + 1 gives 0x4F, the scan code of OS_VK_END.
    if (virtualKey >= OS_VK_NUMPAD0 && virtualKey < OS_VK_NUMPAD0 + 10)
        return kNumpadScan[virtualKey - OS_VK_NUMPAD0];
    // Likewise the decimal point sits on the scan code of OS_VK_DELETE.
    if (virtualKey == OS_VK_DECIMAL)
        return 0x53;
    // The first match wins, so OS_VK_SHIFT gives the left key, 0x2A, rather than 0x36. Entry 0
    // stands for no key and is left out.
    for (unsigned scan = 1; scan < arrsize(kUsScanToVk); ++scan)
        if (kUsScanToVk[scan] == virtualKey)
            return scan;
    for (const ScanRow& row : kUsScanExtra)
        if (row.virtualKey == virtualKey)
            return row.scan;
    return 0;
}

// The flag is part of the search value: OS_VK_RETURN gives OS_KEY_ENTER when plain and
// OS_KEY_NUMPAD_ENTER when extended.
unsigned OsInputKeyFromVirtualKey(unsigned virtualKey, bool extended)
{
    const KeyTables& t = IKeyTables();
    const unsigned wanted = virtualKey | (extended ? EXT : 0);
    const KeyRow* end = t.byVirtualKey + KEY_ROWS;
    const KeyRow* row = std::lower_bound(t.byVirtualKey, end, wanted,
                                         [](const KeyRow& r, unsigned v) { return r.virtualKey < v; });
    // lower_bound stops at the first row not below the wanted value, which may be a different key,
    // hence the test for equality.
    return (row != end && row->virtualKey == wanted) ? row->key : OS_KEY_UNKNOWN;
}

// Where several virtual keys share the code, the search lands on the first of them in listed
// order: OS_KEY_NUMPAD_DECIMAL gives OS_VK_DECIMAL, not OS_VK_DELETE. OS_KEY_PRINT_SCREEN has no
// row, so it gives 0.
unsigned OsInputVirtualKeyFromKey(unsigned key, bool* extended)
{
    const KeyTables& t = IKeyTables();
    const KeyRow* end = t.byKey + KEY_ROWS;
    const KeyRow* row = std::lower_bound(t.byKey, end, key,
                                         [](const KeyRow& r, unsigned k) { return r.key < k; });
    if (row == end || row->key != key)
    {
        // The flag pointer may be null; when given, it is written on failure too, so the caller
        // never reads a stale value.
        if (extended)
            *extended = false;
        return 0;
    }
    if (extended)
        *extended = (row->virtualKey & EXT) != 0;
    return row->virtualKey & ~EXT;
}

unsigned OsInputKeyFromRecord(uint32_t wParam, uint32_t lParam)
{
    // Print Screen is recognised by its virtual key, because OS_VK_SNAPSHOT has no row in the key
    // table.
    if (wParam == OS_VK_SNAPSHOT)
        return OS_KEY_PRINT_SCREEN;
    // From here on only the position counts and wParam is ignored: scan 0x10 is 'Q' even if the
    // user's layout types another letter there. An lParam of 0x011C0000 holds scan 0x1C with the
    // extended flag and gives OS_KEY_NUMPAD_ENTER.
    const unsigned virtualKey = OsInputScanToVirtualKey((lParam >> 16) & 0xFF);
    return OsInputKeyFromVirtualKey(virtualKey, (lParam & OS_KEY_LPARAM_EXTENDED) != 0);
}

// Packs the scan code with 0x100 for extended keys: OS_KEY_RIGHT becomes OS_VK_RIGHT extended,
// then 0x4D, then 0x14D. Returns 0 when the key has no position.
unsigned OsInputScanExtOfKey(unsigned key)
{
    bool extended = false;
    const unsigned virtualKey = OsInputVirtualKeyFromKey(key, &extended);
    // Has to stop here: 0 also fills the unused entry 0x55 of the scan table, so the reverse
    // search would match it.
    if (!virtualKey)
        return 0;
    const unsigned scan = OsInputVirtualKeyToScan(virtualKey, extended);
    return scan ? (scan | (extended ? 0x100 : 0)) : 0;
}

// Asks the X11 side directly, by scan code with 0x100 for extended keys. Alt and Ctrl have an
// extended right-hand twin, while the two Shift keys have separate plain codes, 0x2A and 0x36.
// Other keys assert.
bool OsInputIsKeyDownAsync(unsigned key)
{
    switch (key)
    {
        case OS_KEY_ALT: return OsX11IsScanDown(0x38) || OsX11IsScanDown(0x138);
        case OS_KEY_CTRL: return OsX11IsScanDown(0x1D) || OsX11IsScanDown(0x11D);
        case OS_KEY_SHIFT: return OsX11IsScanDown(0x2A) || OsX11IsScanDown(0x36);
        case OS_KEY_SPACE: return OsX11IsScanDown(0x39);
        case OS_KEY_RIGHT: return OsX11IsScanDown(0x14D);
        default: ASSERT_FAIL("No valid case for switch variable 'key'");
    }
}

// Reads the recorded input state instead of asking X11, so the answer matches the events handled
// so far. Either Shift key counts; any other key asserts.
bool OsInputIsKeyDown(unsigned key)
{
    if (key != OS_KEY_SHIFT)
        ASSERT_FAIL("No valid case for switch variable 'key'");
    const OsInputState& s = OsInputGetState();
    return OsInputBitTest(s.keysConverted, 0x2A) || OsInputBitTest(s.keysConverted, 0x36);
}

bool OsInputIsKeyToggled(unsigned key)
{
    if (key != OS_KEY_CAPS_LOCK)
        ASSERT_FAIL("No valid case for switch variable 'key'");
    return OsX11IsCapsLockOn();
}

unsigned OsInputGetKeyChar(unsigned key)
{
    const unsigned scanExt = OsInputScanExtOfKey(key);
    // The position comes from the US table but the character from the current layout, so a key
    // name shows what the user's keyboard really types.
    return scanExt ? OsX11GetScanChar(scanExt) : 0;
}
