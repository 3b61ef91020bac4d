// The registry wrappers.
#include "Base/Os/Install/OsReg.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

RegKey* OsRegOpenKey(RegKey* key, const char16_t* keyName, uint32_t access)
{
    ASSERT(key);
    ASSERT(keyName);
    RegKey* result = nullptr;
    // The registry call returns zero on success. Every failure becomes null here, so callers
    // cannot tell a missing key from a refused one.
    return RegOpenKey(key, keyName, access, &result) ? nullptr : result;
}

RegKey* OsRegCreateKey(RegKey* key, const char16_t* keyName, uint32_t access)
{
    ASSERT(key);
    ASSERT(keyName);
    RegKey* result = nullptr;
    return RegCreateKey(key, keyName, access, &result) ? nullptr : result;
}

void OsRegCloseKey(RegKey* key)
{
    RegCloseKey(key);
}

void OsRegDeleteKey(RegKey* key, const char16_t* keyName)
{
    ASSERT(keyName);
    // A null key from a failed open is accepted, so callers can chain open and delete without a
    // check.
    if (key)
        RegDeleteKey(key, keyName);
}

void OsRegDeleteValue(RegKey* key, const char16_t* value)
{
    ASSERT(value);
    if (key)
        RegDeleteValue(key, value);
}

void OsRegGetString(RegKey* key, const char16_t* value, unsigned chars, char16_t* string)
{
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    if (!key)
        return;
    uint32_t type = 0;
    // The registry counts in bytes: room for 260 characters is passed as 520.
    uint32_t bytes = chars * (uint32_t)sizeof(char16_t);
    if (RegQueryValue(key, value, &type, string, &bytes) || type != REG_TYPE_SZ)
    {
        // The read may already have put data of another type into the buffer, so it is emptied
        // again.
        string[0] = 0;
        return;
    }
    // The stored text may or may not carry its terminator; it always gets one here.
    const unsigned got = bytes / (unsigned)sizeof(char16_t);
    // With chars 10, a value of 8 bytes gives got 4 and the terminator goes to index 4. A value of
    // 20 bytes fills the buffer, so the terminator replaces the last character at index 9.
    string[got < chars ? got : chars - 1] = 0;
}

int OsRegGetDword(RegKey* key, const char16_t* value, uint32_t* result)
{
    ASSERT(value);
    ASSERT(result);
    if (!key)
        return 0;
    uint32_t type = 0, data = 0, bytes = sizeof(data);
    // One read: a larger value fails with "more data", a smaller one comes back short.
    if (RegQueryValue(key, value, &type, &data, &bytes) || type != REG_TYPE_DWORD || bytes != sizeof(data))
    {
        *result = 0;
        return 0;
    }
    *result = data;
    return 1;
}

void OsRegSetString(RegKey* key, const char16_t* value, const char16_t* string)
{
    ASSERT(value);
    ASSERT(string);
    if (key)
        RegSetValue(key, value, REG_TYPE_SZ, string, StrBytes(string));
}

void OsRegSetDword(RegKey* key, const char16_t* value, uint32_t data)
{
    ASSERT(value);
    if (key)
        RegSetValue(key, value, REG_TYPE_DWORD, &data, sizeof(data));
}

void OsRegGetProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest, unsigned chars)
{
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    char16_t keyName[MAX_PATH];
    StrPrintf(keyName, arrsize(keyName), u"Software\\%s", programName);
    RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), keyName, REG_KEY_READ);
    // The choice depends on the key, not the value: if the machine's key opens but lacks the
    // value, dest stays empty and the user's key is not consulted. InRegGetString decides by the
    // value instead, and in the opposite order.
    if (!key)
        key = OsRegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), keyName, REG_KEY_READ);
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}

void InRegGetString(unsigned chars, char16_t* dst, const char16_t* keyName, const char16_t* valueName,
                    unsigned* foundOut)
{
    dst[0] = 0;
    *foundOut = 0;
    RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), keyName, REG_KEY_READ);
    // A key that did not open is null here and simply yields an empty string.
    OsRegGetString(key, valueName, chars, dst);
    OsRegCloseKey(key);
    // An empty user value counts as missing, so the search goes on to the machine's key.
    if (dst[0])
    {
        *foundOut = IN_REG_FOUND_USER;
        return;
    }
    key = OsRegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), keyName, REG_KEY_READ);
    OsRegGetString(key, valueName, chars, dst);
    OsRegCloseKey(key);
    // When both reads come back empty, foundOut keeps the 0 set at the start and dst is empty.
    if (dst[0])
        *foundOut = IN_REG_FOUND_MACHINE;
}
