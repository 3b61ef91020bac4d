// Shared by the files of the install layer. Private to Base/Os/Install.
#pragma once

#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsReg.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

// The arguments of a program start, as native UTF-8 strings.
class InArgs
{
public:
    InArgs() = default;
    ~InArgs();
    InArgs(const InArgs&) = delete;
    InArgs& operator=(const InArgs&) = delete;

    // A program path (converted to native) or a plain argument.
    bool AddPath(const char16_t* path);
    void Add(const char16_t* text);
    void AddUtf8(const char* text);
    // Every argument of a command line in the usual quoting.
    void AddCommandLine(const char16_t* line);
    unsigned Count() const { return m_args.Count(); }
    const char* operator[](unsigned i) const { return m_args[i]; }
    // A null-terminated array for exec.
    char* const* Argv();

private:
    TArray<char*> m_args;
    TArray<char*> m_argv;
};

// Starts args[0] (found on the PATH when it has no '/') with its arguments in directory (native; may
// be null); its id comes back in pid when given, and the caller then waits for it. A child whose
// id is not asked for is waited for here, in the background, so that it never stays a zombie. 1
// on success; 0 with the last error set when the program cannot be started.
int IInSpawn(InArgs& args, const char* directory, int* pid);

// Folders the program makes and takes away again: the highest folder of path that does not exist
// yet ("" when path exists); removing path and each parent that has become empty, never above made
// (when given), never stopAt or above it, and without either only path itself.
void IInHighestMissing(const char16_t* path, char16_t* made);
void IInRemoveFolders(const char16_t* path, const char16_t* made, const char16_t* stopAt);

// Drops the trailing separators of a folder path, but not the one that makes it a root: "\\"
// (also for "\\\\") and a drive's "X:\\" stay roots.
void IInTrimSeparators(char16_t* path);

// path with the numbered extension ".000", ".001", ... into dst (MAX_PATH characters).
void IInNumberedName(char16_t* dst, const char16_t* path, unsigned number);
// Moves a file that cannot be opened out of the way, to the first of ".000" to ".099" that it
// can take (a file found there is deleted first).
void IInMoveAside(const char16_t* path);

// The running program's path (a test may set another, OsPatchSetProgramPathForTests).
void IInGetProgramPath(char16_t* dst, unsigned chars);

// The install context (InInit).
const char16_t* IInRegistryFolder(); // asserts "s_registryFolder[0]"
const Guid* IInGameGuid();

// Per-file resets of InResetForTests.
void IInResetContextForTests();
void IInResetInstallForTests();
void IInResetElevationForTests();
void IInResetFolderForTests();

// The kinds of install action.

// An action that makes one file, at m_path; Undo deletes it. An Apply that made nothing empties
// m_path, so that there is nothing to undo.
class InActionMadeFile : public InstallAction
{
public:
    using InstallAction::InstallAction;
    void Undo() override;

    char16_t m_path[MAX_PATH];
};

// A menu or desktop shortcut: a .desktop file named name in folder that starts target (a program,
// or an address) with args.
class InActionLink : public InActionMadeFile
{
public:
    InActionLink(uint32_t flags, const char16_t* folder, const char16_t* name, const char16_t* target,
                 const char16_t* args);
    int Apply() override;

    char16_t m_name[MAX_PATH];
    char16_t m_target[MAX_PATH];
    char16_t m_args[MAX_PATH];
};

// A web link: a .desktop file of the link kind.
class InActionUrl : public InActionMadeFile
{
public:
    InActionUrl(uint32_t flags, const char16_t* folder, const char16_t* name, const char* url);
    int Apply() override;

    char16_t m_name[MAX_PATH];
    char m_url[MAX_PATH];
};

// A file with the given bytes (copied).
class InActionFile : public InActionMadeFile
{
public:
    InActionFile(uint32_t flags, const char16_t* path, const void* data, unsigned bytes);
    int Apply() override;

    TArray<uint8_t> m_data;
};

// A folder with every missing parent. Undo removes it and each parent that has become empty, but
// never a folder this action found in place when it applied itself, nor stopAt or anything above
// it. Undone without having applied (an uninstallation), it removes the folder and, with stopAt,
// the parents below stopAt that have become empty.
class InActionDir : public InstallAction
{
public:
    InActionDir(uint32_t flags, const char16_t* path, const char16_t* stopAt);
    int Apply() override;
    void Undo() override;

    char16_t m_path[MAX_PATH];
    char16_t m_stopAt[MAX_PATH]; // empty: only the folder itself, unless Apply made more
    char16_t m_made[MAX_PATH];   // the highest folder Apply made
    bool m_applied = false;
};

// A folder that stays after uninstalling.
class InActionDirKeep : public InActionDir
{
public:
    using InActionDir::InActionDir;
    void Undo() override {}
};

// Files deleted on Undo (a pattern with wildcards, or one file).
class InActionDeleteFiles : public InstallAction
{
public:
    InActionDeleteFiles(uint32_t flags, const char16_t* pattern);
    int Apply() override { return 1; }
    void Undo() override;

    char16_t m_pattern[MAX_PATH];
};

// The numbered names ".000" to ".999" of a path (the self-update's copies and the files it moved
// aside), deleted on Undo; other names that start alike stay.
class InActionDeleteNumbered : public InActionDeleteFiles
{
public:
    InActionDeleteNumbered(uint32_t flags, const char16_t* path);
    void Undo() override;
};

// The game in the shell's game list (removed on Undo).
class InActionGameExplorer : public InstallAction
{
public:
    InActionGameExplorer(uint32_t flags, const Guid* guid, const char16_t* exePath);
    int Apply() override { return 1; }
    void Undo() override;

    uint8_t m_guid[16];
    char16_t m_exePath[MAX_PATH];
};

// A registry key, and a value in it when a value name is given.
class InActionReg : public InstallAction
{
public:
    InActionReg(uint32_t flags, RegRoot root, const char16_t* keyPath, const char16_t* valueName);
    ~InActionReg() override;
    int Apply() override;
    void Undo() override;
    virtual void SetValue() = 0;

    RegRoot m_root;
    char16_t m_keyPath[MAX_PATH];
    char16_t m_valueName[MAX_PATH];
    RegKey* m_key = nullptr;
};

class InActionRegString : public InActionReg
{
public:
    InActionRegString(uint32_t flags, RegRoot root, const char16_t* keyPath, const char16_t* valueName,
                      const char16_t* text);
    void SetValue() override;

    char16_t m_text[MAX_PATH];
};

class InActionRegDword : public InActionReg
{
public:
    InActionRegDword(uint32_t flags, RegRoot root, const char16_t* keyPath, const char16_t* valueName, uint32_t value);
    void SetValue() override;

    uint32_t m_value;
};

// The executable image (not copied) written to path.
class InActionProgram : public InstallAction
{
public:
    InActionProgram(uint32_t flags, const char16_t* path, const void* image, unsigned bytes);
    int Apply() override;
    void Undo() override;

    char16_t m_path[MAX_PATH];
    const void* m_image;
    unsigned m_bytes;
};
