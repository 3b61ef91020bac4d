// Install settings under the registry folder, and the user-data folder.
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

namespace
{

// Writes one value where the installation is registered (the user's root or the machine's).
void IInWriteRegistered(InActionReg& forMachine, InActionReg& forUser)
{
    // The registered install path serves only as proof of an installation: with no "Path" value,
    // or one that PathFromString rejects or turns into an empty string, neither action is applied.
    char16_t path[MAX_PATH];
    unsigned found;
    InRegGetString(MAX_PATH, path, IInRegistryFolder(), u"Path", &found);
    if (path[0] && PathFromString(path, path, MAX_PATH) && path[0])
    {
        // The two tests are independent, so a path found under both roots gets the value written
        // in both.
        if (found & IN_REG_FOUND_MACHINE)
            forMachine.Apply();
        if (found & IN_REG_FOUND_USER)
            forUser.Apply();
    }
}

} // namespace

void InGetCdPath(char16_t* dst, unsigned chars)
{
    unsigned found;
    InRegGetString(chars, dst, IInRegistryFolder(), u"CD", &found);
}

int InGetInstallPath(unsigned chars, char16_t* dst)
{
    unsigned found;
    InRegGetString(chars, dst, IInRegistryFolder(), u"Path", &found);
    if (!dst[0])
        return 0;
    // The conversion works in place and may leave nothing, so success also requires a non-empty
    // result.
    return PathFromString(dst, dst, chars) && dst[0];
}

// The user's value wins; the machine's key is read only when the user's key does not open or its
// value cannot be read. When neither key opens, the caller gets 0xFFFFFFFF.
uint32_t InGetTerritory()
{
    const char16_t* folder = IInRegistryFolder();
    uint32_t result = 0xFFFFFFFF;
    if (RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), folder, REG_KEY_READ))
    {
        const int read = OsRegGetDword(key, u"Territory", &result);
        OsRegCloseKey(key);
        if (read)
            return result;
    }
    if (RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), folder, REG_KEY_READ))
    {
        OsRegGetDword(key, u"Territory", &result);
        OsRegCloseKey(key);
    }
    return result;
}

void InWriteTerritory(uint32_t value)
{
    const char16_t* folder = IInRegistryFolder();
    InActionRegDword forMachine(IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, folder, u"Territory", value);
    InActionRegDword forUser(IN_ACTION_USER, REG_ROOT_CURRENT_USER, folder, u"Territory", value);
    IInWriteRegistered(forMachine, forUser);
}

// The number becomes part of the value's name and the data is the text "1": number 3 writes "1" to
// a value named "Chapter 3". Each chapter thus has its own value, and writing one leaves the
// others alone.
void InWriteChapter(unsigned number)
{
    const char16_t* folder = IInRegistryFolder();
    char16_t name[32];
    StrPrintf(name, arrsize(name), u"%S %d", "Chapter", (int)number);
    InActionRegString forMachine(IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, folder, name, u"1");
    InActionRegString forUser(IN_ACTION_USER, REG_ROOT_CURRENT_USER, folder, name, u"1");
    IInWriteRegistered(forMachine, forUser);
}

void InGetUserDataPath(char16_t* userDataPath, unsigned chars)
{
    ASSERT(userDataPath);
    ASSERT(chars);
    // Emptied first, so that a caller sees "" when the personal folder cannot be found.
    userDataPath[0] = 0;
    char16_t documents[MAX_PATH];
    if (!GetPersonalDir(documents, MAX_PATH))
        return;
    PathAddFilename(userDataPath, documents, IInStrGetLocalizedGameName(), chars);
}
