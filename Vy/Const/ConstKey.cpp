#include "Vy/Const/ConstLocal.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Engine/Text/Text.h"

#include <atomic>

namespace
{

constexpr uint32_t KEY_STRING_CHARACTER = 8; // the literal in slot 7
// Numeric keypad keys always take their names from the table, never the layout's character.
constexpr unsigned KEY_NUMPAD_FIRST = 91;
constexpr unsigned KEY_NUMPAD_LAST = 106;

std::atomic<unsigned (*)(unsigned)> s_keyToChar{nullptr};

// The character of a US keyboard, from the key's US virtual key: digits and capitals are their
// own codes, punctuation has the OEM codes.
unsigned IUsKeyChar(unsigned key)
{
    bool extended = false;
    const unsigned vk = OsInputVirtualKeyFromKey(key, &extended);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    static constexpr struct
    {
        unsigned vk;
        char ch;
    } s_oem[] = {{0xBA, ';'}, {0xBB, '='}, {0xBC, ','},  {0xBD, '-'}, {0xBE, '.'}, {0xBF, '/'},
                 {0xC0, '`'}, {0xDB, '['}, {0xDC, '\\'}, {0xDD, ']'}, {0xDE, '\''}};
    for (const auto& oem : s_oem)
    {
        if (oem.vk == vk)
            return (unsigned)oem.ch;
    }
    return 0;
}

// The layout's character (XKB); the US character when the layout gives none (no display).
unsigned IKeyToChar(unsigned key)
{
    unsigned (*source)(unsigned) = s_keyToChar.load();
    if (source)
        return source(key);
    const unsigned ch = OsInputGetKeyChar(key);
    return ch ? ch : IUsKeyChar(key);
}

const ConstKeyInfo& IKeyInfo(unsigned key)
{
    ASSERT_TEXT(key >= CONST_KEY_FIRST && key - CONST_KEY_FIRST < CONST_ARRSIZE(g_constKeyInfo),
                "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    return g_constKeyInfo[key - CONST_KEY_FIRST];
}

// The name of an extended key with the numbers of its family.
const uint16_t* IExtendedName(unsigned key, uint32_t stringId)
{
    for (const ConstKeyFamily& family : g_constKeyFamily)
    {
        if (key < family.first || key > family.last)
            continue;
        if (family.second)
            return TextEncodeStringArgs(stringId, 1, key - family.base, 2, family.second, 0);
        return TextEncodeStringArgs(stringId, 1, key - family.base, 0);
    }
    return TextEncodeString(stringId);
}

} // namespace

void ConstKeySetCharSource(unsigned (*keyToChar)(unsigned key))
{
    s_keyToChar.store(keyToChar);
}

const uint16_t* ConstKeyGetName(unsigned key)
{
    if (key < CONST_KEY_ORDINARY)
    {
        if (key < KEY_NUMPAD_FIRST || key > KEY_NUMPAD_LAST)
        {
            const unsigned ch = IKeyToChar(key);
            if (ch > 32 && ch != 127)
            {
                const char16_t text[2] = {(char16_t)ch, 0};
                return TextEncodeStringArgs(KEY_STRING_CHARACTER, 7, text, 0);
            }
        }
        for (const ConstKeyShared& shared : g_constKeyShared)
        {
            if (key >= shared.first && key <= shared.last)
                return TextEncodeStringArgs(g_constKeyName[key], 1, key - shared.base, 0);
        }
        return TextEncodeString(g_constKeyName[key]);
    }
    return IExtendedName(key, IKeyInfo(key).fullName);
}

const uint16_t* ConstKeyGetShortName(unsigned key)
{
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    return IExtendedName(key, IKeyInfo(key).shortName);
}

const uint32_t* ConstKeyGetDefaultBindings()
{
    return g_constKeyBindings;
}
