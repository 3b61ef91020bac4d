// Registry wrappers, the shell's special folders and the shell's "open" and "runas".
//
// The registry calls (OsReg*) are thin wrappers over Platform/Registry that turn failures into
// null keys, empty strings and 0, as the install code wants them; a null key is accepted by the
// readers, writers and deleters, which then do nothing. Pointer arguments are asserted.
//
// Special folders are the XDG folders of the desktop: programs (the menu's .desktop files),
// desktop, documents, application data; the machine-wide ones lie below a system root ("/" unless
// a test moves it). Starting documents and programs goes through one procedure (xdg-open for
// "open" of a document, the program itself for an executable, pkexec for "runas") that tests can
// replace. Any thread.
#pragma once

#include "Platform/Registry/Reg.h"

#include "Base/Rtl/Types.h"

RegKey* OsRegOpenKey(RegKey* key, const char16_t* keyName, uint32_t access);
RegKey* OsRegCreateKey(RegKey* key, const char16_t* keyName, uint32_t access);
void OsRegCloseKey(RegKey* key);
void OsRegDeleteKey(RegKey* key, const char16_t* keyName);
void OsRegDeleteValue(RegKey* key, const char16_t* value);
// A REG_SZ value into dst (chars characters); empty for a null key, a missing value, one that does
// not fit (chars - 1 characters at most) or one of another type.
void OsRegGetString(RegKey* key, const char16_t* value, unsigned chars, char16_t* string);
// 1 and the REG_DWORD value; 0 and *result = 0 when missing or of another type; 0 and *result
// untouched for a null key.
int OsRegGetDword(RegKey* key, const char16_t* value, uint32_t* result);
void OsRegSetString(RegKey* key, const char16_t* value, const char16_t* string);
void OsRegSetDword(RegKey* key, const char16_t* value, uint32_t data);
// Value of "Software\<programName>": the machine's key first; only when it cannot be opened, the
// user's. dest is empty when neither opens.
void OsRegGetProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest, unsigned chars);

// Where a string was found.
enum : unsigned
{
    IN_REG_FOUND_MACHINE = 0x1,
    IN_REG_FOUND_USER = 0x2,
};
// The user's value when it is not empty, else the machine's; foundOut tells which.
void InRegGetString(unsigned chars, char16_t* dst, const char16_t* keyName, const char16_t* valueName,
                    unsigned* foundOut);

// Special folders by their shell ids; IN_CSIDL_FLAG_CREATE makes a missing folder.
enum : unsigned
{
    IN_CSIDL_PROGRAMS = 0x02,
    IN_CSIDL_PERSONAL = 0x05,
    IN_CSIDL_DESKTOPDIRECTORY = 0x10,
    IN_CSIDL_COMMON_STARTMENU = 0x16,
    IN_CSIDL_COMMON_PROGRAMS = 0x17,
    IN_CSIDL_COMMON_DESKTOPDIRECTORY = 0x19,
    IN_CSIDL_LOCAL_APPDATA = 0x1C,
    IN_CSIDL_COMMON_APPDATA = 0x23,
    IN_CSIDL_PROGRAM_FILES = 0x26,
    IN_CSIDL_FLAG_CREATE = 0x8000,
};
// 1 and the folder's path (no trailing separator), or 0 and an empty dst when this system has no
// such folder (the machine's desktop) or it cannot be made.
int InGetFolderPath(unsigned folderId, unsigned chars, char16_t* dst);
// The root below which the machine-wide folders lie (native, "/" by default). Tests only.
void InSetSystemRootForTests(const char* nativeRoot);

// Starting a document or program through the shell.
enum : uint32_t
{
    IN_SEE_MASK_NOCLOSEPROCESS = 0x40, // the started process's id comes back in process
    IN_SEE_MASK_FLAG_NO_UI = 0x400,
    IN_SEE_MASK_UNICODE = 0x4000,
    IN_SEE_MASK_NO_CONSOLE = 0x8000,
};
struct InShellExecuteInfo
{
    uint32_t mask;
    const char16_t* verb;       // "open" or "runas"
    const char16_t* file;
    const char16_t* parameters; // in the usual quoting; may be null
    const char16_t* directory;  // may be null
    int show;
    int process; // out: the process id with IN_SEE_MASK_NOCLOSEPROCESS, else 0
};
// 1 on success, 0 on failure. Asserts "cmd", "cmd->lpVerb" and "cmd->fMask & SEE_MASK_UNICODE".
int InShellExecuteEx(InShellExecuteInfo* info);
// The procedure that starts what InShellExecuteEx was asked for (null: the system's). Tests.
using InShellExecuteProc = int (*)(InShellExecuteInfo* info);
void InSetShellExecuteProc(InShellExecuteProc proc);
