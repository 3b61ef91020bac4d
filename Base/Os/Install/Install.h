// Installation and uninstallation of the client, its install settings, the elevation check and
// the install folder.
//
// An installation is a list of install actions, each able to apply and to undo itself: the
// program folder and executable, registry values under the maker's key (Platform/Registry, under
// the machine's root for a machine-wide installation and the user's root for a per-user one), menu
// and desktop shortcuts (XDG .desktop files) with web-site links, and an uninstall entry.
// Installing applies the list in order and undoes it backwards when a required action fails;
// uninstalling undoes the whole list backwards. The first action that succeeds for one kind of
// installation (machine-wide or per-user) decides the kind, and actions of the other kind are
// skipped from then on.
//
// InInit sets the install context once at start-up; everything else asserts that it was set.
// Everything runs on the start-up and install paths of one thread; the calls touch files and the
// registry and are costly. Messages to the user go through one message-box procedure (the console
// and the log unless a window layer or a test installs another).
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

struct Guid;

constexpr unsigned IN_STRINGS = 15;

// Texts in the user's language, by index: 0 game name, 1 "&Location", 2 "&Folders", 3 folder
// dialog caption, 4 "Invalid folder name", 5 "Error: unable to create folder.", 6 "OK", 7 "Cancel",
// 8 default program folder (unused), 9 and 10 names of the web-site links, 11 and 12 their
// addresses, 13 the free-space message ("%u" needed, "%u" free, in MB), 14 "Uninstall Successful".
void InInit(const char* const strings[IN_STRINGS], const Guid* guid);
const char16_t* IInStrGetLocalizedGameName();
const char* InStrGet(unsigned index);
char16_t* InStrGetWide(unsigned index, unsigned chars, char16_t* dst);

// Action flags.
enum : uint32_t
{
    IN_ACTION_MACHINE = 0x1,  // belongs to a machine-wide installation
    IN_ACTION_USER = 0x2,     // belongs to a per-user installation
    IN_ACTION_OPTIONAL = 0x4, // a failed Apply does not stop the installation
    IN_ACTION_NOTIFY = 0x8,   // the shell is told about a new shortcut's folder
};

// Installation kinds of the mode filter.
enum : unsigned
{
    IN_MODE_MACHINE = 0x1,
    IN_MODE_USER = 0x2,
};

class InstallAction
{
public:
    explicit InstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~InstallAction() = default; // the link leaves its list
    InstallAction(const InstallAction&) = delete;
    InstallAction& operator=(const InstallAction&) = delete;

    virtual int Apply() = 0; // non-zero on success
    virtual void Undo() = 0;

    uint32_t m_flags;
    TLink m_link;
};

using InActionList = TList<InstallAction>;

// An empty action list.
void InActionListInit(InActionList* list);
// True when the mode filter skips an action of these flags.
bool InModeSkips(unsigned mode, uint32_t flags);

// Appends the installation's actions (exePath: where the program is installed; programPath: where
// its image is written; image null for an uninstallation).
void InBuildActions(InActionList* list, const char16_t* exePath, const char16_t* programPath, const void* image,
                    unsigned bytes);
void InBuildGameExplorerActions(InActionList* list, const char16_t* exePath, int preVista);
// 1 when the installation succeeded and the installed program was started (OsPatchInstall); 0
// when it was rolled back. exePath's extension gives way to the program's own (OsPatch.h).
int InInstallProgram(const void* image, unsigned bytes, const char16_t* exePath, int withImageSwitch);
// Undoes the actions from fromAction towards the head (none when it is null), then destroys all.
void InRollback(InActionList* list, InstallAction* fromAction, unsigned mode);
void InUninstall();
// The media-centre image (JPEG) and its size.
const uint8_t* InGetMceImage(unsigned* bytesOut);

// Install settings, under the registry folder of the user's or the machine's root.
void InGetCdPath(char16_t* dst, unsigned chars);
int InGetInstallPath(unsigned chars, char16_t* dst);
uint32_t InGetTerritory(); // -1 when no registration exists, 0 when it has no territory
void InWriteTerritory(uint32_t value);
void InWriteChapter(unsigned number);
// The folder for the user's files: the documents folder joined with the game's name.
void InGetUserDataPath(char16_t* userDataPath, unsigned chars);

// 1 when the client may go on; 0 when it must stop (a relaunch with administrator rights is then
// arranged for the exit, or the user was told why).
int InCheckElevation();
// Whether InCheckElevation arranged the relaunch (until InRelaunchElevated runs it).
int InElevationIsPending();
// At exit: the relaunch with administrator rights (pkexec), when InCheckElevation asked for it.
// A relaunch that cannot start is logged, said on standard error and makes the exit status 1.
void InRelaunchElevated();

// The install folder.
void InFolderGetDefault(unsigned chars, char16_t* directory);
int InFolderTryCandidate(unsigned chars, char16_t* path);
// 0 or the error number of making the folder and a file in it; createdOut gets the full path.
uint32_t InFolderTestWritable(unsigned chars, char16_t* path, char16_t* createdOut);
int InFolderValidate(uintptr_t owner, unsigned chars, char16_t* path);
// 1 and the chosen folder in path, 0 when the user cancelled or no folder chooser exists.
int InFolderBrowse(char16_t* path, unsigned chars);

// Message boxes: text and caption in 8-bit text; the result is the button pressed (1 OK).
enum : unsigned
{
    IN_MB_OK = 0x0,
    IN_MB_ICONERROR = 0x10,
};
using InMessageBoxProc = int (*)(uintptr_t owner, const char* text, const char* caption, unsigned flags);
void InSetMessageBoxProc(InMessageBoxProc proc);
int InMessageBox(uintptr_t owner, const char* text, const char* caption, unsigned flags);

// Seams for tests: whether the process counts as an administrator (null: its effective user is
// root), the free bytes of a disk (null: the file system's), the folder chooser (null: zenity or
// kdialog when installed), and the start of the installed program (null: OsPatchInstall).
using InAdminProc = int (*)();
using InDiskFreeProc = uint64_t (*)(const char16_t* path);
using InFolderChooserProc = int (*)(const char16_t* start, unsigned chars, char16_t* chosen); // 1, 0 cancel, -1 none
using InPatchInstallProc = int (*)(const void* image, unsigned bytes, const char16_t* exePath, int withImageSwitch);
void InSetAdminProc(InAdminProc proc);
void InSetDiskFreeProc(InDiskFreeProc proc);
void InSetFolderChooserProc(InFolderChooserProc proc);
void InSetPatchInstallProc(InPatchInstallProc proc);
// Forgets the context, the relaunch flag and the seams. Tests only.
void InResetForTests();
