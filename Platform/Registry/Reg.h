// A registry of keys and values kept in files, standing in for the system registry that the
// install settings live in.
//
// Two roots: the current user's and the machine's. Each root is one file: the user's lives in the
// user's data folder ($XDG_DATA_HOME/Orrendel/Registry, else ~/.local/share/Orrendel/Registry) and
// only the user may read or write it; the machine's (/var/lib/Orrendel/Registry) may be read by
// every user and written only by its owner, so a player without administrator rights can read the
// machine's settings but not create keys there. Key and value names are compared ignoring case
// (the file-name rule, ExePathFoldChar); a key path is its names joined by '\'.
//
// Every call looks at the root's file and decodes it again only when it changed since this
// process last read or wrote it (its identity, size, and change and modification times to the
// nanosecond), so calls see what other processes wrote; a change writes a new file in its place
// and is costly. Any thread. Results are the program's error
// numbers: 0 success, 2 not found, 5 access denied, 87 bad argument, 234 buffer too small; a
// damaged file is logged and reads as empty.
//
// File layout, little-endian, field by field: "VREG", version (u32, 1), key count (u32); per key
// its path length in UTF-16 units (u16), the path, the value count (u32); per value its name
// length (u16), the name, the type (u32), the data size in bytes (u32) and the data.
#pragma once

#include "Base/Rtl/Types.h"

struct RegKey;

enum RegRoot : unsigned
{
    REG_ROOT_CURRENT_USER,
    REG_ROOT_LOCAL_MACHINE,
    REG_ROOTS
};

// Access rights (the system's numbering).
enum : uint32_t
{
    REG_KEY_QUERY_VALUE = 0x0001,
    REG_KEY_SET_VALUE = 0x0002,
    REG_KEY_CREATE_SUB_KEY = 0x0004,
    REG_KEY_READ = 0x20019,
    REG_KEY_WRITE = 0x20006,
    REG_KEY_ALL_ACCESS = 0xF003F,
};

// Value types.
enum : uint32_t
{
    REG_TYPE_NONE = 0,
    REG_TYPE_SZ = 1,
    REG_TYPE_EXPAND_SZ = 2,
    REG_TYPE_BINARY = 3,
    REG_TYPE_DWORD = 4,
    REG_TYPE_MULTI_SZ = 7,
    REG_TYPE_QWORD = 11,
};

constexpr uint32_t REG_ERROR_MORE_DATA = 234;

// The predefined key of a root; never closed.
RegKey* RegGetRootKey(RegRoot root);

// Opens subKey below parent, creating every missing key on the way; an empty subKey opens parent
// itself. Access with write rights needs a root the caller may write.
uint32_t RegCreateKey(RegKey* parent, const char16_t* subKey, uint32_t access, RegKey** result);
// Opens an existing key (2 when it does not exist).
uint32_t RegOpenKey(RegKey* parent, const char16_t* subKey, uint32_t access, RegKey** result);
void RegCloseKey(RegKey* key);

// With data null only *type and *bytes are filled. A buffer too small gets REG_ERROR_MORE_DATA
// and the size needed in *bytes. An empty or null name is the key's default value.
uint32_t RegQueryValue(RegKey* key, const char16_t* name, uint32_t* type, void* data, uint32_t* bytes);
uint32_t RegSetValue(RegKey* key, const char16_t* name, uint32_t type, const void* data, uint32_t bytes);
uint32_t RegDeleteValue(RegKey* key, const char16_t* name);
// Deletes a key without subkeys, with its values; a key that has subkeys stays (5).
uint32_t RegDeleteKey(RegKey* parent, const char16_t* subKey);

// The native file of a root; null restores the default. Deployment and tests.
void RegSetRootFile(RegRoot root, const char* nativePath);
// The native file of a root (default or set); empty when the user's has no home to lie in.
void RegGetRootFile(RegRoot root, char* dst, unsigned dstBytes);
