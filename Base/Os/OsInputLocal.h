// State shared by the files of OS input. Private to Base/Os.
#pragma once

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Array.h"

// Windows-layout virtual keys used by the key tables and records.
enum : unsigned
{
    OS_VK_BACK = 0x08,
    OS_VK_TAB = 0x09,
    OS_VK_CLEAR = 0x0C,
    OS_VK_RETURN = 0x0D,
    OS_VK_SHIFT = 0x10,
    OS_VK_CONTROL = 0x11,
    OS_VK_MENU = 0x12,
    OS_VK_PAUSE = 0x13,
    OS_VK_CAPITAL = 0x14,
    OS_VK_KANA = 0x15,
    OS_VK_KANJI = 0x19,
    OS_VK_ESCAPE = 0x1B,
    OS_VK_SPACE = 0x20,
    OS_VK_PRIOR = 0x21,
    OS_VK_NEXT = 0x22,
    OS_VK_END = 0x23,
    OS_VK_HOME = 0x24,
    OS_VK_LEFT = 0x25,
    OS_VK_UP = 0x26,
    OS_VK_RIGHT = 0x27,
    OS_VK_DOWN = 0x28,
    OS_VK_SNAPSHOT = 0x2C,
    OS_VK_INSERT = 0x2D,
    OS_VK_DELETE = 0x2E,
    OS_VK_LWIN = 0x5B,
    OS_VK_RWIN = 0x5C,
    OS_VK_APPS = 0x5D,
    OS_VK_NUMPAD0 = 0x60,
    OS_VK_MULTIPLY = 0x6A,
    OS_VK_ADD = 0x6B,
    OS_VK_SUBTRACT = 0x6D,
    OS_VK_DECIMAL = 0x6E,
    OS_VK_DIVIDE = 0x6F,
    OS_VK_F1 = 0x70,
    OS_VK_F10 = 0x79,
    OS_VK_NUMLOCK = 0x90,
    OS_VK_SCROLL = 0x91,
    OS_VK_OEM_1 = 0xBA,
    OS_VK_OEM_PLUS = 0xBB,
    OS_VK_OEM_COMMA = 0xBC,
    OS_VK_OEM_MINUS = 0xBD,
    OS_VK_OEM_PERIOD = 0xBE,
    OS_VK_OEM_2 = 0xBF,
    OS_VK_OEM_3 = 0xC0,
    OS_VK_OEM_4 = 0xDB,
    OS_VK_OEM_5 = 0xDC,
    OS_VK_OEM_6 = 0xDD,
    OS_VK_OEM_7 = 0xDE,
    OS_VK_OEM_102 = 0xE2,
    OS_VK_PROCESSKEY = 0xE5,
};

// Key-record lParam bits.
constexpr uint32_t OS_KEY_LPARAM_EXTENDED = 1u << 24;
constexpr uint32_t OS_KEY_LPARAM_ALT = 1u << 29;
constexpr uint32_t OS_KEY_LPARAM_PREVIOUS = 1u << 30;
constexpr uint32_t OS_KEY_LPARAM_RELEASE = 1u << 31;

// The US-layout virtual key of a scan code (0 when none).
unsigned OsInputScanToVirtualKey(unsigned scan);
// The scan code of a US-layout virtual key ({scan, extended}); 0 when none.
unsigned OsInputVirtualKeyToScan(unsigned virtualKey, bool extended);
// The scan code of a key code with the extended flag as 0x100; 0 when none.
unsigned OsInputScanExtOfKey(unsigned key);
// The key code of a key record (wParam virtual key, lParam scan code and extended flag).
unsigned OsInputKeyFromRecord(uint32_t wParam, uint32_t lParam);

// The X11 side of translation; each does nothing (or fails) without a display.
void OsX11SetCapture(uintptr_t window);
void OsX11ReleaseCapture();
bool OsX11ScreenToClient(uintptr_t window, int32_t* x, int32_t* y);
void OsX11DestroyWindow(uintptr_t window);
bool OsX11GetScreenSize(int32_t* width, int32_t* height);
// Physical state of a scan code (extended in bit 8) now.
bool OsX11IsScanDown(unsigned scanExt);
bool OsX11IsCapsLockOn();
unsigned OsX11GetScanChar(unsigned scanExt);
// Relative mode on the X11 side: hide and confine the cursor to the focused window.
// Begin fails unless one of our windows has the focus; it gives the cursor position before
// (saved) and after (now) confining it.
bool OsX11BeginRelative(int32_t now[2], int32_t saved[2]);
void OsX11EndRelative(int32_t savedX, int32_t savedY);

struct OsInputState
{
    // Queue.
    TArray<uint8_t> queue{4096};
    unsigned recordSize = 0;
    unsigned readOffset = 0;
    int closeOffset = -1;
    unsigned marks[2] = {0, 0};
    unsigned markToggle = 0;

    // Keys and buttons whose press went to the event layer and whose release did not yet
    // (bit = scan code | extended << 8; buttons 0..4).
    uint64_t keysDelivered[8] = {};
    uint32_t buttonsDelivered = 0;
    // Keys held as of the records converted so far (same numbering).
    uint64_t keysConverted[8] = {};

    uint32_t buttonMask = 0;
    bool relative = false;
    int32_t savedCursor[2] = {0, 0};
    int32_t lastAbsolute[2] = {0, 0};
    int32_t screen[2] = {0, 0};
    bool leaveTracking = false;
    bool quitPosted = false;

    struct TouchSlot
    {
        uint32_t inUse;
        uint32_t id;
    };
    TArray<TouchSlot> touchSlots{32};
};

OsInputState& OsInputGetState();

inline bool OsInputBitTest(const uint64_t* set, unsigned bit)
{
    return (set[(bit >> 6) & 7] >> (bit & 63)) & 1;
}
inline void OsInputBitSet(uint64_t* set, unsigned bit, bool on)
{
    const uint64_t mask = 1ull << (bit & 63);
    if (on)
        set[(bit >> 6) & 7] |= mask;
    else
        set[(bit >> 6) & 7] &= ~mask;
}
inline unsigned OsInputScanExt(uint32_t lParam)
{
    return ((lParam >> 16) & 0xFF) | ((lParam & OS_KEY_LPARAM_EXTENDED) ? 0x100 : 0);
}
