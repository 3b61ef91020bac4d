// The registry's files and their contents in memory. Private to Platform/Registry.
#pragma once

#include "Platform/Registry/Reg.h"

#include "Base/Rtl/Array.h"

// Bounds of what a file may hold; a file beyond them is damaged.
constexpr unsigned REG_MAX_NAME_CHARS = 16383;
constexpr unsigned REG_MAX_DATA_BYTES = 1024 * 1024;
constexpr unsigned REG_MAX_FILE_BYTES = 64 * 1024 * 1024;

struct RegValueRec
{
    TArray<char16_t> name; // terminated
    uint32_t type = 0;
    TArray<uint8_t> data;
};

struct RegKeyRec
{
    TArray<char16_t> path; // terminated; names joined by '\', no separator at either end
    TArray<RegValueRec> values;
};

struct RegTree
{
    TArray<RegKeyRec> keys;
};

// A root's tree as its file holds it: a missing file is an empty tree; a damaged one is logged
// and empty. The tree decoded last is kept with the file's identity, size and change and
// modification times (to the nanosecond), and the file is decoded again only when one of them
// differs, so another process's write is still seen (a state younger than the clock tick that
// stamps files is not kept: a second change within the tick would leave the times alike). Callers hold the registry's lock; the tree
// is the cache's own and stays valid until the next call for the root. A caller that changes it
// must save it (IRegSave) or drop it (IRegForget).
RegTree* IRegLoad(RegRoot root);
void IRegForget(RegRoot root);
// Writes the tree in the file's place (through a temporary file and a rename); an error number.
// Saving the cache's own tree keeps it as the written file's.
uint32_t IRegSave(RegRoot root, const RegTree& tree);
// Serialises changes of a root across processes (a lock file beside it): a descriptor, or -1 when
// the lock cannot be had (the caller may not write the root then either).
int IRegLockRoot(RegRoot root);
void IRegUnlockRoot(int fd);
// 1 when this process may write the root's file (its folder made if need be).
int IRegRootWritable(RegRoot root);

// Serialised form, for IRegSave and tests of the layout.
void IRegEncode(const RegTree& tree, TArray<uint8_t>* bytes);
int IRegDecode(const uint8_t* bytes, size_t size, RegTree* tree);

// Names compared ignoring case by the file-name rule.
int IRegNameEqual(const char16_t* a, const char16_t* b);
