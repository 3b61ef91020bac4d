// Keys and values over the root files.
#include "Platform/Registry/RegLocal.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"

// Opens, reads, changes and deletes keys and values held as one tree per root. A key handle is
// only a root, access rights and a joined path, with no pointer into the tree, so each operation
// looks the path up again and a handle whose key was deleted meanwhile gets "file not found".
// Reads use the loaded tree under s_lock; changes go through IRegChange, which also takes the
// root's own lock and saves the tree when something changed. Handles from open and create belong
// to the caller until RegCloseKey, while the root handles are static.
struct RegKey
{
    RegRoot root;
    uint32_t access;
    bool predefined;
    TArray<char16_t> path; // terminated, as in the tree
};

namespace
{

// One lock for all roots. Readers hold it for as long as they use a reference into the tree that
// IRegLoad returned.
CritSect s_lock = CRITSECT_STATIC_INIT;

// Asking for any one of these bits makes IRegOpenKey require a writable root.
constexpr uint32_t REG_WRITE_RIGHTS = REG_KEY_SET_VALUE | REG_KEY_CREATE_SUB_KEY | 0x10000; // and DELETE

RegKey* IRegPredefined(RegRoot root)
{
    static RegKey s_roots[REG_ROOTS];
    // The initializer of a local static runs once, even with several threads calling, so the
    // handles are complete before the first one is returned. Each path is just a terminator, the
    // empty path.
    static const bool s_made = [] {
        for (unsigned i = 0; i < REG_ROOTS; ++i)
        {
            s_roots[i].root = (RegRoot)i;
            s_roots[i].access = REG_KEY_ALL_ACCESS;
            s_roots[i].predefined = true;
            s_roots[i].path.Add(0);
        }
        return true;
    }();
    (void)s_made;
    return &s_roots[root];
}

// parent's path joined with subKey: separators collapsed, none at either end.
void IRegJoin(const RegKey* parent, const char16_t* subKey, TArray<char16_t>* path)
{
    path->Clear();
    // Skips a separator at the start or after another one, then ends each non-empty part with one.
    // Parent "A\B" and subKey "\C\\D\" build "A\B\C\D\", and the last separator is cut below. A
    // null subKey adds nothing, so the result is the parent's own path.
    auto add = [path](const char16_t* text) {
        for (const char16_t* p = text; p && *p; ++p)
        {
            const bool sep = *p == u'\\';
            if (sep && (!path->Count() || *path->Top() == u'\\'))
                continue;
            path->Add(*p);
        }
        if (path->Count() && *path->Top() != u'\\')
            path->Add(u'\\');
    };
    add(parent->path.Ptr());
    add(subKey);
    if (path->Count())
        path->Trim(path->Count() - 1); // the trailing separator
    path->Add(0);
}

// Linear search giving an index or -1; the index holds only until keys are added or deleted.
int IRegFindKey(const RegTree& tree, const char16_t* path)
{
    for (unsigned i = 0; i < tree.keys.Count(); ++i)
        if (IRegNameEqual(tree.keys[i].path.Ptr(), path))
            return (int)i;
    return -1;
}

// A null name means the value with the empty name.
int IRegFindValue(const RegKeyRec& key, const char16_t* name)
{
    for (unsigned i = 0; i < key.values.Count(); ++i)
        if (IRegNameEqual(key.values[i].name.Ptr(), name ? name : u""))
            return (int)i;
    return -1;
}

// The root itself (the empty path) always exists.
bool IRegKeyExists(const RegTree& tree, const char16_t* path)
{
    return !path[0] || IRegFindKey(tree, path) >= 0;
}

bool IRegHasSubkeys(const RegTree& tree, const char16_t* path)
{
    const unsigned n = StrLen(path);
    for (const RegKeyRec& key : tree.keys)
    {
        const char16_t* other = key.path.Ptr();
        // The separator check keeps "AB" from counting as a child of "A", while "A\B" does. For
        // the root n is 0, and any key with a non-empty path counts.
        if (StrLen(other) <= n || (n && other[n] != u'\\'))
            continue;
        bool prefix = true;
        for (unsigned i = 0; i < n && prefix; ++i)
            prefix = ExePathFoldChar(other[i]) == ExePathFoldChar(path[i]);
        if (prefix)
            return true;
    }
    return false;
}

// The caller owns the new handle; path must already be joined and terminated.
RegKey* IRegNewKey(RegRoot root, uint32_t access, TArray<char16_t>&& path)
{
    RegKey* key = new RegKey;
    key->root = root;
    key->access = access;
    key->predefined = false;
    key->path = std::move(path);
    return key;
}

// Adds every missing key on the way to path; true when one was added.
bool IRegAddPath(RegTree* tree, const char16_t* path)
{
    bool added = false;
    TArray<char16_t> prefix;
    for (const char16_t* p = path;; ++p)
    {
        // At each separator and at the end, prefix is the path of one key: "A\B\C" gives "A",
        // "A\B" and "A\B\C", parents first. An empty path gives one record with the empty path,
        // which RegSetValue relies on.
        if (*p == u'\\' || !*p)
        {
            prefix.Add(0);
            if (IRegFindKey(*tree, prefix.Ptr()) < 0)
            {
                RegKeyRec key;
                key.path.Append(prefix.Ptr(), prefix.Count());
                tree->keys.Add(std::move(key));
                added = true;
            }
            // Takes the terminator off again so that the prefix can grow.
            prefix.Trim(prefix.Count() - 1);
        }
        if (!*p)
            break;
        prefix.Add(*p);
    }
    return added;
}

// Runs a change of a root's tree under the root's lock; the tree is written when change says so.
template <typename F> uint32_t IRegChange(RegRoot root, F change)
{
    CritSectScope scope(&s_lock);
    const int lock = IRegLockRoot(root);
    if (lock < 0)
        return EXE_ERROR_ACCESS_DENIED;
    // Loaded only once the root's lock is held, so the change works on the tree as it stands under
    // that lock.
    RegTree* tree = IRegLoad(root);
    bool write = false;
    uint32_t error = change(tree, &write);
    if (!error && write)
        error = IRegSave(root, *tree);
    else if (error)
        IRegForget(root); // the change may have begun on the cached tree
    IRegUnlockRoot(lock);
    return error;
}

// Opens parent's subKey; with `create`, the keys missing on the way are added first, else a
// missing key fails (2).
uint32_t IRegOpenKey(RegKey* parent, const char16_t* subKey, uint32_t access, RegKey** result, bool create)
{
    if (!parent || !result)
        return EXE_ERROR_INVALID_PARAMETER;
    *result = nullptr;
    TArray<char16_t> path;
    IRegJoin(parent, subKey, &path);
    const RegRoot root = parent->root;
    if (!create)
    {
        // The lock covers just the lookup. A missing key is reported before the access check, so
        // it gives "file not found" even on a root that cannot be written.
        CritSectScope scope(&s_lock);
        if (!IRegKeyExists(*IRegLoad(root), path.Ptr()))
            return EXE_ERROR_FILE_NOT_FOUND;
    }
    if ((access & REG_WRITE_RIGHTS) && !IRegRootWritable(root))
        return EXE_ERROR_ACCESS_DENIED;
    if (create)
    {
        // Asks for a save only if a key was added, so creating a key that exists leaves the file
        // alone. The empty path is skipped because the root needs no record to exist.
        const uint32_t error = IRegChange(root, [&](RegTree* tree, bool* write) -> uint32_t {
            *write = path[0] && IRegAddPath(tree, path.Ptr());
            return 0;
        });
        if (error)
            return error;
    }
    *result = IRegNewKey(root, access, std::move(path));
    return 0;
}

} // namespace

RegKey* RegGetRootKey(RegRoot root)
{
    ASSERT_TEXT(root < REG_ROOTS, "root < REG_ROOTS");
    return IRegPredefined(root);
}

uint32_t RegCreateKey(RegKey* parent, const char16_t* subKey, uint32_t access, RegKey** result)
{
    return IRegOpenKey(parent, subKey, access, result, true);
}

uint32_t RegOpenKey(RegKey* parent, const char16_t* subKey, uint32_t access, RegKey** result)
{
    return IRegOpenKey(parent, subKey, access, result, false);
}

void RegCloseKey(RegKey* key)
{
    // Root handles are shared statics and must not be deleted, so closing one does nothing.
    if (key && !key->predefined)
        delete key;
}

// With null data it only reports type and size, so a caller can ask first and allocate then. For
// an 8-byte value and a 4-byte buffer, *bytes becomes 8, nothing is copied and the answer is
// REG_ERROR_MORE_DATA.
uint32_t RegQueryValue(RegKey* key, const char16_t* name, uint32_t* type, void* data, uint32_t* bytes)
{
    if (!key)
        return EXE_ERROR_INVALID_PARAMETER;
    CritSectScope scope(&s_lock);
    const RegTree& tree = *IRegLoad(key->root);
    const int k = IRegFindKey(tree, key->path.Ptr());
    if (k < 0)
        return EXE_ERROR_FILE_NOT_FOUND;
    const int v = IRegFindValue(tree.keys[(unsigned)k], name);
    if (v < 0)
        return EXE_ERROR_FILE_NOT_FOUND;
    const RegValueRec& value = tree.keys[(unsigned)k].values[(unsigned)v];
    if (type)
        *type = value.type;
    // Without bytes the buffer's size is unknown, so data must be null too; such a call just tests
    // that the value exists and gets its type.
    if (!bytes)
        return data ? (uint32_t)EXE_ERROR_INVALID_PARAMETER : 0u;
    const uint32_t size = value.data.Count();
    if (data && *bytes < size)
    {
        *bytes = size;
        return REG_ERROR_MORE_DATA;
    }
    *bytes = size;
    if (data && size)
        MemCopy(data, value.data.Ptr(), size);
    return 0;
}

uint32_t RegSetValue(RegKey* key, const char16_t* name, uint32_t type, const void* data, uint32_t bytes)
{
    if (!key || (bytes && !data) || bytes > REG_MAX_DATA_BYTES || (name && StrLen(name) > REG_MAX_NAME_CHARS))
        return EXE_ERROR_INVALID_PARAMETER;
    // Uses the rights the handle was opened with.
    if (!(key->access & REG_KEY_SET_VALUE))
        return EXE_ERROR_ACCESS_DENIED;
    return IRegChange(key->root, [&](RegTree* tree, bool* write) -> uint32_t {
        if (!key->path[0])
            IRegAddPath(tree, u""); // values of the root itself live in the empty path's record
        // Looked up inside the change, since the key may have been deleted after the handle was
        // opened.
        const int k = IRegFindKey(*tree, key->path.Ptr());
        if (k < 0)
            return EXE_ERROR_FILE_NOT_FOUND;
        RegKeyRec& rec = tree->keys[(unsigned)k];
        int v = IRegFindValue(rec, name);
        // A new value gets only its name here, terminator included; type and data are set below on
        // the same path as for an existing value.
        if (v < 0)
        {
            RegValueRec value;
            const char16_t* text = name ? name : u"";
            value.name.Append(text, StrLen(text) + 1);
            v = (int)rec.values.Add(std::move(value));
        }
        RegValueRec& value = rec.values[(unsigned)v];
        value.type = type;
        // Cleared first so that new data replaces the old; with 0 bytes the value stays, empty.
        value.data.Clear();
        if (bytes)
            value.data.Append((const uint8_t*)data, bytes);
        *write = true;
        return 0;
    });
}

uint32_t RegDeleteValue(RegKey* key, const char16_t* name)
{
    if (!key)
        return EXE_ERROR_INVALID_PARAMETER;
    if (!(key->access & REG_KEY_SET_VALUE))
        return EXE_ERROR_ACCESS_DENIED;
    return IRegChange(key->root, [&](RegTree* tree, bool* write) -> uint32_t {
        const int k = IRegFindKey(*tree, key->path.Ptr());
        if (k < 0)
            return EXE_ERROR_FILE_NOT_FOUND;
        RegKeyRec& rec = tree->keys[(unsigned)k];
        const int v = IRegFindValue(rec, name);
        if (v < 0)
            return EXE_ERROR_FILE_NOT_FOUND;
        rec.values.DeleteOrdered((unsigned)v);
        *write = true;
        return 0;
    });
}

uint32_t RegDeleteKey(RegKey* parent, const char16_t* subKey)
{
    if (!parent || !subKey || !subKey[0])
        return EXE_ERROR_INVALID_PARAMETER;
    TArray<char16_t> path;
    IRegJoin(parent, subKey, &path);
    // A subKey of separators alone under a root joins to the empty path, and the root itself
    // cannot be deleted.
    if (!path[0])
        return EXE_ERROR_INVALID_PARAMETER;
    if (!IRegRootWritable(parent->root))
        return EXE_ERROR_ACCESS_DENIED;
    return IRegChange(parent->root, [&](RegTree* tree, bool* write) -> uint32_t {
        const int k = IRegFindKey(*tree, path.Ptr());
        if (k < 0)
            return EXE_ERROR_FILE_NOT_FOUND;
        // Keys below must be deleted first, or their records would be left without a parent.
        if (IRegHasSubkeys(*tree, path.Ptr()))
            return EXE_ERROR_ACCESS_DENIED;
        // The key's values are part of its record and go with it.
        tree->keys.DeleteOrdered((unsigned)k);
        *write = true;
        return 0;
    });
}
