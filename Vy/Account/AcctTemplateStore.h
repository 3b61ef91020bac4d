// The template store: the player's saved skill and equipment templates, one text file per template
// holding its template code, under "Templates/Skills" and "Templates/Equipment" in the user-data
// folder, in subfolders of any depth. One store per property context, inside the account client's
// context.
//
// A kind is listed on demand (AccountCliTemplateLoad scans its folders and files); a template's
// data is read from its file the first time it is asked for. Saves, renames and deletes work in
// any state and tell the template windows through interface messages whose first argument is the
// value itself (ACCOUNT_TEMPLATE_MSG_*).
//
// Names: a template's name is its file's path below the kind's root, without ".txt", with "\"
// between folders. Every name that becomes a file name is cleaned first (leading blanks, control
// characters and full stops, and the characters . * : / < > | " ? anywhere, go; trailing blanks
// go); cleaning a clean name changes nothing. A name that cleans to nothing, or to a path with an
// empty folder or file part, is unusable (error 1). Files and folders found by a scan whose own
// names are not clean are skipped with a log line, so every listed template leads to its file.
//
// Folder filters name a folder by its whole relative path ("" the root, "Pvp\" or "Pvp" the folder
// Pvp directly below it), compared without regard to case.
//
// Costs: a load is one recursive folder search and one file search; a read or a save is one small
// file. Finding a record by name is a linear walk over the kind's records (a player keeps tens to
// hundreds of templates).
//
// Failure: file problems never assert: false with error 2; undecodable contents give error 0 and
// leave the record unloaded. Invalid ids, types, stores and null pointers are caller errors and
// assert. Threads: the thread of the owning property context; the file operations are synchronous.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Account/AcctTemplate.h"

enum : unsigned
{
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES = 2,
    ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
    ACCOUNT_TEMPLATE_STORES = 1,
    ACCOUNT_TEMPLATE_NAME_CHARS = 260,
};

enum : uint32_t
{
    ACCOUNT_TEMPLATE_MSG_ADDED = 0x10000002,   // template id: a save made a new record
    ACCOUNT_TEMPLATE_MSG_REMOVED = 0x10000003, // template id: the record was dropped
    ACCOUNT_TEMPLATE_MSG_LOADED = 0x10000004,  // type: the kind finished loading
    ACCOUNT_TEMPLATE_MSG_CHANGED = 0x10000005, // template id: a save replaced the record's data
};

struct AcctTemplateStore;

// The account client's context makes and destroys its store; destruction broadcasts nothing.
AcctTemplateStore* AccountCliTemplateStoreCreate();
void AccountCliTemplateStoreDestroy(AcctTemplateStore* store);

void AccountCliTemplateLoad(unsigned type);
bool AccountCliTemplateIsReady(unsigned type);
void AccountCliTemplateUnload(unsigned type);
// Drops every record of both kinds (ACCOUNT_TEMPLATE_MSG_REMOVED for each template).
void AccountCliTemplateClearAll();

// Walks the ids above *id (0 to start); false and *id = 0 at the end.
bool AccountCliTemplateNext(unsigned type, unsigned store, uint32_t* templateId);
bool AccountCliTemplateNextInFolder(unsigned type, const char16_t* filterPath, uint32_t* templateId);
bool AccountCliTemplateNextFolder(unsigned type, const char16_t* filterPath, uint32_t* dirId);

// The part of the name after its last "\".
const char16_t* AccountCliTemplateGetName(uint32_t templateId);
// The whole name, folders included.
const char16_t* AccountCliTemplateGetFullName(uint32_t templateId);
unsigned AccountCliTemplateGetType(uint32_t templateId);
unsigned AccountCliTemplateGetStore(uint32_t templateId);
const char16_t* AccountCliTemplateGetFolderPath(uint32_t dirId);
// The user-data folder joined with the kind's folder; `path` holds MAX_PATH characters.
void AccountCliTemplateGetRootPath(unsigned type, char16_t* path);

// The errors are AccountTemplateError values, preset to ACCOUNT_TEMPLATE_ERROR_NONE.
bool AccountCliTemplateGetSkillData(uint32_t templateId, AccountTemplateDataSkill* data, unsigned* error);
bool AccountCliTemplateGetEquipData(uint32_t templateId, AccountTemplateDataEquip* data, unsigned* error);
// Saves with overwrite; the data must be a valid template (the writers assert).
bool AccountCliTemplateSaveSkill(unsigned store, const char16_t* name, const AccountTemplateDataSkill* data,
                                 unsigned* error);
bool AccountCliTemplateSaveEquip(unsigned store, const char16_t* name, const AccountTemplateDataEquip* data,
                                 unsigned* error);
// Saves the data under the new name (which must not exist yet), then deletes the old template.
bool AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, unsigned* error);
bool AccountCliTemplateDelete(uint32_t templateId, unsigned* error);

// The cleaned name (at most ACCOUNT_TEMPLATE_NAME_CHARS - 1 characters); true when usable.
bool AccountCliTemplateCleanName(char16_t* dest, const char16_t* name, unsigned destChars);
