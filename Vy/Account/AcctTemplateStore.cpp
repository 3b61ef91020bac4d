/*
 * Keeps the player's saved templates as records backed by text files, in the store of the current
 * account context. AccountCliTemplateLoad scans a type's root folder and records names only; a
 * file is read and decoded when its data is first asked for. A save writes the file before it
 * touches the records, and a delete of a local template removes the file first, so a failed file
 * operation leaves the records as they were. Changes to template records are announced by
 * broadcast. Ids are reused, so one kept after its record is gone can later name another.
 */
#include "Vy/Account/AcctTemplateStore.h"

#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Account/AcctCliLocal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const char16_t* const s_templateDirectory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates\\Skills",
                                                                     u"Templates\\Equipment"};
constexpr char16_t kTemplateExt[] = u".txt";

struct ITemplateDir
{
    std::u16string path;
    unsigned type;
};

// The name holds the folders below the type's root but no extension, as in "PvP\Mine". Of skill
// and equip only the one that matches type is used, and it has meaning once loaded is true.
struct ITemplate
{
    std::u16string name;
    unsigned store;
    unsigned type;
    bool loaded;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
};

// Records by id; id 0 is never used; freed ids are reused last in, first out.
template <class T>
struct IIdTable
{
    std::vector<T*> slots{nullptr};
    std::vector<uint32_t> freeIds;

    bool Valid(uint32_t id) const { return id && id < slots.size() && slots[id]; }
    // The table owns the record from here on. With ids 1 to 3 in use, freeing 2 makes the next Add
    // return 2 and the one after it 4.
    uint32_t Add(T* record)
    {
        if (!freeIds.empty())
        {
            const uint32_t id = freeIds.back();
            freeIds.pop_back();
            slots[id] = record;
            return id;
        }
        slots.push_back(record);
        return (uint32_t)slots.size() - 1;
    }
    // The id must be valid: freeing it twice would list it twice and later give it to two records.
    void Free(uint32_t id)
    {
        delete slots[id];
        slots[id] = nullptr;
        freeIds.push_back(id);
    }
};
} // namespace

// The state of a type is 0 before a load, 1 while its folder is scanned and 2 when ready. The
// destructor frees the records without any broadcast.
struct AcctTemplateStore
{
    uint32_t state[ACCOUNT_TEMPLATE_TYPES] = {};
    IIdTable<ITemplateDir> dirs;
    IIdTable<ITemplate> templates;

    ~AcctTemplateStore()
    {
        for (ITemplateDir* dir : dirs.slots)
            delete dir;
        for (ITemplate* record : templates.slots)
            delete record;
    }
};

namespace
{
AcctTemplateStore* IStore()
{
    AcctTemplateStore* store = AccountCliGetTemplateStore();
    ASSERT(store);
    return store;
}

ITemplate* IRecord(uint32_t templateId)
{
    AcctTemplateStore* store = IStore();
    ASSERT_TEXT(store->templates.Valid(templateId), "m_templateIdManager.Validate(templateId)");
    return store->templates.slots[templateId];
}

// The backslash passes, since it separates the folders within a name. Dropping the dot keeps ".."
// out of names and leaves the extension to IFilePath.
bool IIsDropped(char16_t ch)
{
    return ch < 32 || ch == u'.' || ch == u'*' || ch == u':' || ch == u'/' || ch == u'<' || ch == u'>' ||
           ch == u'|' || ch == u'"' || ch == u'?';
}

uint32_t IFindTemplate(const char16_t* name, unsigned store, unsigned type)
{
    const IIdTable<ITemplate>& table = IStore()->templates;
    for (uint32_t id = 1; id < table.slots.size(); ++id)
    {
        const ITemplate* record = table.slots[id];
        if (record && record->store == store && record->type == type && !StrCmpI(record->name.c_str(), name))
            return id;
    }
    return 0;
}

uint32_t IFindDir(const char16_t* path, unsigned type)
{
    const IIdTable<ITemplateDir>& table = IStore()->dirs;
    for (uint32_t id = 1; id < table.slots.size(); ++id)
    {
        const ITemplateDir* dir = table.slots[id];
        if (dir && dir->type == type && !StrCmpI(dir->path.c_str(), path))
            return id;
    }
    return 0;
}

// root\name.txt; false when it does not fit a path.
bool IFilePath(unsigned type, const char16_t* name, char16_t* path)
{
    AccountCliTemplateGetRootPath(type, path);
    const unsigned rootChars = StrLen(path);
    // Counts the separator, and uses >= to leave room for the terminator: a root of 40 characters
    // and a name of 10 make 40 + 1 + 10 + 4 = 55, which must be below MAX_PATH. An empty root
    // fails as well.
    if (!rootChars || rootChars + 1 + StrLen(name) + StrLen(kTemplateExt) >= MAX_PATH)
        return false;
    StrCat(path, u"\\", MAX_PATH);
    StrCat(path, name, MAX_PATH);
    StrCat(path, kTemplateExt, MAX_PATH);
    return true;
}

// The found path below the root, or null when it lies elsewhere.
const char16_t* IRelative(const char16_t* found, const char16_t* root)
{
    const unsigned rootChars = StrLen(root);
    // A separator must follow the root, or a path in "Skills2" would count as lying under
    // "Skills". Reading that character stays in bounds, since a match over rootChars characters
    // means found is at least that long.
    if (StrCmpI(found, root, rootChars) || (found[rootChars] != u'\\' && found[rootChars] != u'/'))
        return nullptr;
    return found + rootChars + 1;
}

// A scanned name is recorded only when it is clean already: a record's name leads to its file.
bool IScannedNameIsClean(const char16_t* relative, char16_t* clean)
{
    // A file "v1.2.txt" arrives as "v1.2" and would clean to "v12", which leads to another file,
    // so it is skipped. A name too long for the buffer is cut by the cleaning and then fails the
    // comparison.
    if (!AccountCliTemplateCleanName(clean, relative, ACCOUNT_TEMPLATE_NAME_CHARS) || StrCmp(clean, relative))
    {
        LogMsg(1, "Template store: skipping \"%s\", whose name is not a template name", relative);
        return false;
    }
    return true;
}

void IScanFolders(unsigned type, const char16_t* root)
{
    AcctTemplateStore* store = IStore();
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, root, u"*", MAX_PATH);
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE);
    for (unsigned at = 0; at < found.Count(); ++at)
    {
        const char16_t* relative = IRelative(found[at].path, root);
        char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        // The order of the tests matters: clean may be used only after relative is known and the
        // name has passed.
        if (!relative || !IScannedNameIsClean(relative, clean) || IFindDir(clean, type))
            continue;
        store->dirs.Add(new ITemplateDir{clean, type});
    }
}

void IScanFiles(unsigned type, const char16_t* root)
{
    AcctTemplateStore* store = IStore();
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, root, u"*.txt", MAX_PATH);
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
    for (unsigned at = 0; at < found.Count(); ++at)
    {
        const char16_t* relative = IRelative(found[at].path, root);
        if (!relative)
            continue;
        char16_t name[MAX_PATH];
        StrCopy(name, relative, MAX_PATH);
        const unsigned chars = StrLen(name);
        const unsigned extChars = StrLen(kTemplateExt);
        // The search matches the extension without regard to case; the record drops it.
        if (chars <= extChars || StrCmpI(name + chars - extChars, kTemplateExt))
            continue;
        name[chars - extChars] = 0;
        char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        // A save made before the load may already have a record for this file, so a known name is
        // passed over. Files whose names differ only by case share one record.
        if (!IScannedNameIsClean(name, clean) || IFindTemplate(clean, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            continue;
        char16_t path[MAX_PATH];
        if (!IFilePath(type, clean, path))
            continue;
        // The record starts with loaded false and zeroed data; ILoadData fills it on the first
        // request.
        ITemplate* record = new ITemplate{};
        record->name = clean;
        record->store = ACCOUNT_TEMPLATE_STORE_LOCAL;
        record->type = type;
        store->templates.Add(record);
    }
}

// Reads and decodes the record's file into the record.
bool ILoadData(ITemplate* record, unsigned* error)
{
    ASSERT_TEXT(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL, "ACCOUNT_TEMPLATE_STORE_LOCAL == record->store");
    char16_t path[MAX_PATH];
    unsigned openError = 0;
    // A path that does not fit gives the same empty handle as a failed open, so both report
    // ACCOUNT_TEMPLATE_ERROR_FILE.
    HFile file = IFilePath(record->type, record->name.c_str(), path) ? FileOpen(path, FILE_OPEN_READ, &openError)
                                                                     : HFile{};
    if (!file)
    {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    unsigned bytes = 0;
    void* data = FileLockData(file, &bytes);
    // The bytes are copied so that the file can be unlocked and closed before decoding. A lock
    // that gives no data becomes an empty text.
    std::string text((const char*)data, data ? bytes : 0);
    FileUnlockData(file, data);
    HandleClose(file);

    const bool ok = record->type == ACCOUNT_TEMPLATE_TYPE_SKILL
                        ? AccountTemplateSkillFromText(text.data(), (unsigned)text.size(), &record->skill, error)
                        : AccountTemplateEquipFromText(text.data(), (unsigned)text.size(), &record->equip, error);
    if (!ok)
    {
        // loaded stays false after a failure, so the next request reads the file again.
        memset(&record->skill, 0, sizeof(record->skill));
        memset(&record->equip, 0, sizeof(record->equip));
        *error = ACCOUNT_TEMPLATE_ERROR_INVALID;
        return false;
    }
    record->loaded = true;
    return true;
}

// Writes the code under the name and updates or makes the record.
bool ISave(unsigned store, unsigned type, const char16_t* name, const AccountTemplateDataSkill* skill,
           const AccountTemplateDataEquip* equip, bool overwrite, unsigned* error)
{
    // Name, code, path and folder are settled before the file is opened, and the records change
    // only once the file is written and closed. The caller sets the one of skill and equip that
    // goes with type and passes null for the other.
    ASSERT_TEXT(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT_TEXT(name, "name");
    ASSERT_TEXT(error, "error");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    if (!AccountCliTemplateCleanName(clean, name, ACCOUNT_TEMPLATE_NAME_CHARS))
    {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return false;
    }

    TArray<char16_t> code;
    const char16_t* text =
        type == ACCOUNT_TEMPLATE_TYPE_SKILL ? AccountTemplateSkillToCode(skill, &code) : AccountTemplateEquipToCode(equip, &code);
    std::string bytes;
    // Narrowing loses nothing, because a code consists of ASCII characters only.
    for (const char16_t* at = text; *at; ++at)
        bytes.push_back((char)*at);

    char16_t path[MAX_PATH];
    if (!IFilePath(type, clean, path))
    {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    const unsigned created = PathCreateDirectory(path, PATH_CREATE_PARENTS | PATH_CREATE_HAS_FILENAME);
    if (created != PATH_CREATE_OK)
    {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // AccountCliTemplateRename depends on this test: saving onto the template's own file and then
    // deleting the old record would remove the file just written.
    if (!overwrite && PathIsFile(path))
    {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // Written here and now, not through the asynchronous file layer: when the save returns, a read
    // sees the new bytes and a delete finds the file closed.
    const int fd = OsCreateFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    const bool written = ExeFdWriteAll(fd, bytes.data(), bytes.size());
    // close stands first so that the descriptor is released even when the write failed. An error
    // from close counts as a failed save.
    if (close(fd) != 0 || !written)
    {
        LogMsg(LOG_ERROR, "Template file %S not written", path);
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }

    // A record of that name keeps its id and is reported as changed, not added. Its data now
    // equals the file's, so loaded is set and no read is needed.
    if (const uint32_t id = IFindTemplate(clean, store, type))
    {
        ITemplate* record = IStore()->templates.slots[id];
        if (skill)
            record->skill = *skill;
        if (equip)
            record->equip = *equip;
        record->loaded = true;
        FrameBroadcastMsg(ACCOUNT_TEMPLATE_MSG_CHANGED, id, 0);
        return true;
    }
    ITemplate* record = new ITemplate{};
    record->name = clean;
    record->store = store;
    record->type = type;
    record->loaded = true;
    if (skill)
        record->skill = *skill;
    if (equip)
        record->equip = *equip;
    const uint32_t id = IStore()->templates.Add(record);
    FrameBroadcastMsg(ACCOUNT_TEMPLATE_MSG_ADDED, id, 0);
    return true;
}

void IDropTemplate(uint32_t id, bool broadcast)
{
    // The record is freed before the message goes out, so a receiver can forget the id but must
    // not look it up.
    IStore()->templates.Free(id);
    if (broadcast)
        FrameBroadcastMsg(ACCOUNT_TEMPLATE_MSG_REMOVED, id, 0);
}

// The filter as a folder prefix: empty for the root, else ending in "\".
std::u16string IFolderPrefix(const char16_t* filterPath)
{
    // "PvP" becomes "PvP\", which keeps it from matching the start of "PvP2\Mine" in IDirectlyIn.
    std::u16string prefix = filterPath;
    if (!prefix.empty() && prefix.back() != u'\\')
        prefix += u'\\';
    return prefix;
}

// Whether path lies directly in the folder named by prefix: it starts with the whole prefix and
// the rest is one non-empty part.
bool IDirectlyIn(const std::u16string& path, const std::u16string& prefix)
{
    // With the prefix "PvP\", the path "PvP\Mine" passes, while "PvP\Old\Mine" fails on the
    // backslash found past the prefix. An empty prefix admits the paths that have no backslash.
    if (path.size() <= prefix.size() || StrCmpI(path.c_str(), prefix.c_str(), (unsigned)prefix.size()))
        return false;
    return path.find(u'\\', prefix.size()) == std::u16string::npos;
}
} // namespace

AcctTemplateStore* AccountCliTemplateStoreCreate()
{
    return new AcctTemplateStore;
}

void AccountCliTemplateStoreDestroy(AcctTemplateStore* store)
{
    delete store;
}

// For example "  My: Build? " gives "My Build": the leading blanks are skipped, ":" and "?"
// dropped and the last blank trimmed. Longer names are cut to destChars - 1 characters. dest is
// written even when the answer is false.
bool AccountCliTemplateCleanName(char16_t* dest, const char16_t* name, unsigned destChars)
{
    ASSERT_TEXT(dest, "dest");
    ASSERT_TEXT(name, "name");
    ASSERT_TEXT(destChars, "destChars");
    // The dropped characters go first and the blanks around what is left after them, so that a
    // clean name cleans to itself (".*  x" is "x", not "  x").
    unsigned out = 0;
    for (; *name && out + 1 < destChars; ++name)
        if (!IIsDropped(*name) && (out || *name > 32))
            dest[out++] = *name;
    while (out && dest[out - 1] <= 32)
        --out;
    dest[out] = 0;
    if (!out)
        return false;
    // Every folder part and the file part must name something.
    const char16_t* part = dest;
    for (;;)
    {
        const char16_t* slash = StrChr(part, u'\\');
        // Refuses empty parts: a leading or doubled backslash is met at the start of a part, and a
        // trailing one leaves nothing after it.
        if (slash == part || !*part)
            return false;
        if (!slash)
            return true;
        part = slash + 1;
    }
}

void AccountCliTemplateGetRootPath(unsigned type, char16_t* path)
{
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_TEXT(path, "path");
    char16_t userData[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    // An empty path tells callers that there is no root: AccountCliTemplateLoad then scans nothing
    // and IFilePath fails. The buffer must hold MAX_PATH characters.
    if (!userData[0])
    {
        path[0] = 0;
        return;
    }
    PathAddFilename(path, userData, s_templateDirectory[type], MAX_PATH);
}

void AccountCliTemplateLoad(unsigned type)
{
    AcctTemplateStore* store = IStore();
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    // A type is scanned once until an unload or AccountCliTemplateClearAll puts its state back to
    // 0. A repeated call sends no message either.
    if (store->state[type])
        return;
    store->state[type] = 1;
    char16_t root[MAX_PATH];
    AccountCliTemplateGetRootPath(type, root);
    if (root[0])
    {
        IScanFolders(type, root);
        IScanFiles(type, root);
    }
    // Set before the broadcast, so that a receiver asking AccountCliTemplateIsReady gets true.
    // Without a root the type still becomes ready.
    store->state[type] = 2;
    FrameBroadcastMsg(ACCOUNT_TEMPLATE_MSG_LOADED, type, 0);
}

bool AccountCliTemplateIsReady(unsigned type)
{
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    return IStore()->state[type] == 2;
}

// Forgets records, not files. Freed slots stay in the tables as nulls, so the ids in these loops
// do not shift. Templates of other stores are kept.
void AccountCliTemplateUnload(unsigned type)
{
    AcctTemplateStore* store = IStore();
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    for (uint32_t id = 1; id < store->dirs.slots.size(); ++id)
        if (store->dirs.slots[id] && store->dirs.slots[id]->type == type)
            store->dirs.Free(id);
    for (uint32_t id = 1; id < store->templates.slots.size(); ++id)
    {
        const ITemplate* record = store->templates.slots[id];
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            IDropTemplate(id, true);
    }
    store->state[type] = 0;
}

// Unlike AccountCliTemplateUnload, this takes both types at once and the records of every store;
// the files stay.
void AccountCliTemplateClearAll()
{
    AcctTemplateStore* store = IStore();
    for (uint32_t id = 1; id < store->dirs.slots.size(); ++id)
        if (store->dirs.slots[id])
            store->dirs.Free(id);
    for (uint32_t id = 1; id < store->templates.slots.size(); ++id)
        if (store->templates.slots[id])
            IDropTemplate(id, true);
    store->state[0] = store->state[1] = 0;
}

// The id is the cursor: 0 starts a walk, and its end returns false and sets it to 0 again. With
// skill records 1 and 3 and equipment record 2, a walk over skills gives 1, 3, then false. The id
// passed in must still be valid, so a caller cannot delete the current record and go on from it.
bool AccountCliTemplateNext(unsigned type, unsigned store, uint32_t* templateId)
{
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_TEXT(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT_TEXT(templateId, "templateId");
    const IIdTable<ITemplate>& table = IStore()->templates;
    if (*templateId)
    {
        const ITemplate* record = IRecord(*templateId);
        ASSERT_TEXT(record->type == type, "record->type == type");
        ASSERT_TEXT(record->store == store, "record->store == store");
    }
    for (uint32_t id = *templateId + 1; id < table.slots.size(); ++id)
    {
        const ITemplate* record = table.slots[id];
        if (record && record->type == type && record->store == store)
        {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

bool AccountCliTemplateNextInFolder(unsigned type, const char16_t* filterPath, uint32_t* templateId)
{
    ASSERT_TEXT(filterPath, "filterPath");
    const std::u16string prefix = IFolderPrefix(filterPath);
    while (AccountCliTemplateNext(type, ACCOUNT_TEMPLATE_STORE_LOCAL, templateId))
        if (IDirectlyIn(IRecord(*templateId)->name, prefix))
            return true;
    return false;
}

bool AccountCliTemplateNextFolder(unsigned type, const char16_t* filterPath, uint32_t* dirId)
{
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_TEXT(filterPath, "filterPath");
    ASSERT_TEXT(dirId, "dirId");
    const IIdTable<ITemplateDir>& table = IStore()->dirs;
    ASSERT_TEXT(!*dirId || table.Valid(*dirId), "m_templateDirIdManager.Validate(dirId)");
    const std::u16string prefix = IFolderPrefix(filterPath);
    for (uint32_t id = *dirId + 1; id < table.slots.size(); ++id)
    {
        const ITemplateDir* dir = table.slots[id];
        if (dir && dir->type == type && IDirectlyIn(dir->path, prefix))
        {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

const char16_t* AccountCliTemplateGetName(uint32_t templateId)
{
    // "PvP\Mine" gives "Mine". The pointer leads into the record's own string and must not be used
    // after the record is dropped.
    const char16_t* name = IRecord(templateId)->name.c_str();
    const char16_t* slash = StrRChr(name, u'\\');
    return slash ? slash + 1 : name;
}

const char16_t* AccountCliTemplateGetFullName(uint32_t templateId)
{
    return IRecord(templateId)->name.c_str();
}

unsigned AccountCliTemplateGetType(uint32_t templateId)
{
    return IRecord(templateId)->type;
}

unsigned AccountCliTemplateGetStore(uint32_t templateId)
{
    return IRecord(templateId)->store;
}

const char16_t* AccountCliTemplateGetFolderPath(uint32_t dirId)
{
    const IIdTable<ITemplateDir>& table = IStore()->dirs;
    ASSERT_TEXT(table.Valid(dirId), "m_templateDirIdManager.Validate(dirId)");
    return table.slots[dirId]->path.c_str();
}

bool AccountCliTemplateGetSkillData(uint32_t templateId, AccountTemplateDataSkill* data, unsigned* error)
{
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(error, "error");
    ITemplate* record = IRecord(templateId);
    ASSERT_TEXT(record->type == ACCOUNT_TEMPLATE_TYPE_SKILL, "ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    memset(data, 0, sizeof(*data));
    // The first request reads the file and later ones are answered from the record. On failure
    // data stays zeroed and error holds the reason.
    if (!record->loaded && !ILoadData(record, error))
        return false;
    *data = record->skill;
    return true;
}

bool AccountCliTemplateGetEquipData(uint32_t templateId, AccountTemplateDataEquip* data, unsigned* error)
{
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(error, "error");
    ITemplate* record = IRecord(templateId);
    ASSERT_TEXT(record->type == ACCOUNT_TEMPLATE_TYPE_EQUIP, "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    memset(data, 0, sizeof(*data));
    if (!record->loaded && !ILoadData(record, error))
        return false;
    *data = record->equip;
    return true;
}

bool AccountCliTemplateSaveSkill(unsigned store, const char16_t* name, const AccountTemplateDataSkill* data,
                                 unsigned* error)
{
    ASSERT_TEXT(data, "data");
    // Passing true lets a save replace a file of the same name; the rename passes false.
    return ISave(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, data, nullptr, true, error);
}

bool AccountCliTemplateSaveEquip(unsigned store, const char16_t* name, const AccountTemplateDataEquip* data,
                                 unsigned* error)
{
    ASSERT_TEXT(data, "data");
    return ISave(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, nullptr, data, true, error);
}

// A rename is a save under the new name followed by a delete of the old id, so after a success the
// caller's id is no longer valid. The data goes through a local copy, which ISave writes out.
bool AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, unsigned* error)
{
    ASSERT_TEXT(newName, "newName");
    ASSERT_TEXT(error, "error");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    ITemplate* record = IRecord(templateId);
    // The data comes from the file when it was never read: a record without data has nothing to
    // write under the new name.
    bool saved;
    if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL)
    {
        AccountTemplateDataSkill data;
        saved = AccountCliTemplateGetSkillData(templateId, &data, error) &&
                ISave(record->store, record->type, newName, &data, nullptr, false, error);
    }
    else
    {
        AccountTemplateDataEquip data;
        saved = AccountCliTemplateGetEquipData(templateId, &data, error) &&
                ISave(record->store, record->type, newName, nullptr, &data, false, error);
    }
    // The delete runs only after a successful save, so a failed save keeps the old file. If the
    // delete fails, old and new both stay and the answer is false.
    return saved && AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(uint32_t templateId, unsigned* error)
{
    ASSERT_TEXT(error, "error");
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const ITemplate* record = IRecord(templateId);
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
    {
        char16_t path[MAX_PATH];
        unsigned deleteError = 0;
        // The file goes first: when it cannot be deleted, its record stays in the list. For other
        // stores only the record is dropped.
        if (!IFilePath(record->type, record->name.c_str(), path) || !FileDelete(path, &deleteError))
        {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    IDropTemplate(templateId, true);
    return true;
}
