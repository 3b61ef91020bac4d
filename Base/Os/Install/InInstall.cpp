// The installation's action list, installing with its rollback, and uninstalling.
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/MediaShell/MediaShell.h"

#include <atomic>

namespace
{

std::atomic<InPatchInstallProc> s_patchInstallProc{nullptr};

// Both keys end in a separator so that the product's name can be put directly behind them.
constexpr char16_t MAKER_KEY[] = u"Software\\Tessaryn\\";
constexpr char16_t UNINSTALL_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The files in the program's folder that the client itself writes (logs and reports); an
// uninstallation deletes these and leaves everything else the user put there.
const char16_t* const CLIENT_LOG_FILES[] = {u"Tessaryn.log", u"MemErr.log",  u"MemLeak.log",
                                            u"AvError.log",  u"NetworkDiag.log"};

// Makes an action and hands it to the list, which InRollback or InUninstall later empties by
// deleting. The order of these calls matters: folders must be added before the files that go into
// them.
template <typename T, typename... A> void IInAdd(InActionList* list, A... args)
{
    list->Link(new T(args...), LIST_LINK_BEFORE);
}

void IInFolderOf(const char16_t* path, char16_t* folder)
{
    PathRemoveFilename(folder, path, MAX_PATH);
    IInTrimSeparators(folder);
}

void IInJoin(char16_t* dst, const char16_t* folder, const char16_t* name)
{
    PathAddFilename(dst, folder, name, MAX_PATH);
}

// The shortcut folders: the programs menu (machine's and user's, with a product subfolder and the
// web links) and the desktop (machine's and user's).
void IInAddShortcuts(InActionList* list, const char16_t* exePath)
{
    // One row for each shortcut folder. With subfolder the link goes into a folder named after the
    // game, otherwise straight into the folder itself.
    struct Entry
    {
        unsigned folderId;
        uint32_t flags;
        bool subfolder;
        bool webLinks;
    };
    static const Entry ENTRIES[] = {
        {IN_CSIDL_COMMON_PROGRAMS, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL, true, true},
        {IN_CSIDL_PROGRAMS, IN_ACTION_USER | IN_ACTION_OPTIONAL, true, true},
        {IN_CSIDL_COMMON_DESKTOPDIRECTORY, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY, false, false},
        {IN_CSIDL_DESKTOPDIRECTORY, IN_ACTION_USER | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY, false, false},
    };
    const char16_t* name = IInStrGetLocalizedGameName();
    for (const Entry& entry : ENTRIES)
    {
        char16_t folder[MAX_PATH];
        // A folder that cannot be had drops only its own row.
        if (!InGetFolderPath(entry.folderId | IN_CSIDL_FLAG_CREATE, MAX_PATH, folder))
            continue;
        if (entry.subfolder)
            IInJoin(folder, folder, name);
        IInAdd<InActionDirKeep>(list, entry.flags, (const char16_t*)folder, (const char16_t*)nullptr);
        IInAdd<InActionLink>(list, entry.flags, (const char16_t*)folder, name, exePath, u"");
        if (entry.webLinks)
        {
            char16_t linkName[MAX_PATH];
            // linkName is used for both links in turn; this works because the action's constructor
            // copies the name.
            IInAdd<InActionUrl>(list, entry.flags, (const char16_t*)folder,
                                (const char16_t*)InStrGetWide(9, MAX_PATH, linkName), InStrGet(11));
            IInAdd<InActionUrl>(list, entry.flags, (const char16_t*)folder,
                                (const char16_t*)InStrGetWide(10, MAX_PATH, linkName), InStrGet(12));
        }
    }
}

// The media-centre application description.
unsigned IInMceText(char* dst, unsigned dstChars, const char* title, const char16_t* shortcut)
{
    // Returns the length that the caller passes on as the file's size. The two image names must
    // match the .jpg that InBuildGameExplorerActions writes beside this text; both come from
    // string 0.
    return StrPrintfAnsi(dst, dstChars,
                         "<application\r\n"
                         "\tTitle = \"%s\"\r\n"
                         "\tID = \"\"\r\n"
                         "\tRun = \"%S\"\r\n"
                         "\tBGColor = \"RGB(0,0,0)\" \r\n"
                         "\tName = \"%s\"\r\n"
                         "\tCompanyName = \"Tessaryn\"\r\n"
                         "\tStartImage = \"%s.jpg\" \r\n"
                         "\tThumbnailImage = \"%s.jpg\" \r\n"
                         "\tSharedViewport = \"\"\r\n"
                         "\tNowPlayingDirective = \"\"\r\n"
                         ">\r\n"
                         "    <capabilitiesRequired\r\n"
                         "        directX=\"True\"\r\n"
                         "        audio=\"False\"\r\n"
                         "        video=\"False\"\r\n"
                         "        intensiveRendering=\"True\"\r\n"
                         "        console=\"False\"\r\n"
                         "    />\r\n"
                         "</application>\r\n",
                         title, shortcut, title, title, title);
}

} // namespace

// The list links actions through their own m_link member, so the offset must be set before the
// first action is added.
void InActionListInit(InActionList* list)
{
    list->SetLinkOffset(LinkOffsetOf(&InstallAction::m_link));
}

// An installation is made for the machine or for the user, and the other kind's actions are passed
// over. Mode 0 skips nothing, and an action with neither flag runs in both modes.
bool InModeSkips(unsigned mode, uint32_t flags)
{
    return ((mode & IN_MODE_MACHINE) && (flags & IN_ACTION_USER)) ||
           ((mode & IN_MODE_USER) && (flags & IN_ACTION_MACHINE));
}

// Adds the game's entry, its play and support tasks, and the media-centre files. With preVista
// set, the Game Explorer entry is left out, the media-centre files go below the start menu, and
// registry values for a later system upgrade are added.
void InBuildGameExplorerActions(InActionList* list, const char16_t* exePath, int preVista)
{
    char16_t guidText[40];
    char16_t braced[44];
    GuidToString(IInGameGuid(), arrsize(guidText), guidText);
    // GuidToString gives the text without braces, while the folder and key names below need them.
    StrPrintf(braced, arrsize(braced), u"{%s}", guidText);
    const char16_t* name = IInStrGetLocalizedGameName();

    static const struct
    {
        uint32_t flags;
        unsigned folderId;
    } ENTRIES[] = {{IN_ACTION_MACHINE | IN_ACTION_OPTIONAL, IN_CSIDL_COMMON_APPDATA},
                   {IN_ACTION_USER | IN_ACTION_OPTIONAL, IN_CSIDL_LOCAL_APPDATA}};
    for (const auto& entry : ENTRIES)
    {
        char16_t special[MAX_PATH];
        if (!InGetFolderPath(entry.folderId | IN_CSIDL_FLAG_CREATE, MAX_PATH, special))
            continue;
        char16_t game[MAX_PATH];
        StrPrintf(game, MAX_PATH, u"%s\\Microsoft\\Windows\\GameExplorer\\%s", special, braced);
        if (!preVista)
            IInAdd<InActionGameExplorer>(list, entry.flags, IInGameGuid(), exePath);
        char16_t folder[MAX_PATH];
        char16_t linkName[MAX_PATH];
        char16_t target[MAX_PATH];
        StrPrintf(folder, MAX_PATH, u"%s\\PlayTasks\\0\\", game);
        // special is the limit for Undo: after the link is gone it removes 0, PlayTasks, the
        // {guid} folder and the folders above as long as they are empty, but never special itself.
        IInAdd<InActionDir>(list, entry.flags, (const char16_t*)folder, (const char16_t*)special);
        IInAdd<InActionLink>(list, entry.flags, (const char16_t*)folder, u"Play", exePath, u"");
        StrPrintf(folder, MAX_PATH, u"%s\\SupportTasks\\0\\", game);
        IInAdd<InActionDir>(list, entry.flags, (const char16_t*)folder, (const char16_t*)special);
        // The link's name and target need separate buffers, because both are read in the same
        // constructor call. InActionLink::Apply decides from the target's text whether it writes a
        // link to an address or a program entry.
        IInAdd<InActionLink>(list, entry.flags, (const char16_t*)folder,
                             (const char16_t*)InStrGetWide(9, MAX_PATH, linkName),
                             (const char16_t*)InStrGetWide(11, MAX_PATH, target), u"");
        StrPrintf(folder, MAX_PATH, u"%s\\SupportTasks\\1\\", game);
        IInAdd<InActionDir>(list, entry.flags, (const char16_t*)folder, (const char16_t*)special);
        IInAdd<InActionLink>(list, entry.flags, (const char16_t*)folder,
                             (const char16_t*)InStrGetWide(10, MAX_PATH, linkName),
                             (const char16_t*)InStrGetWide(12, MAX_PATH, target), u"");
    }

    if (MediaShellIsPresent())
    {
        const uint32_t flags = IN_ACTION_MACHINE | IN_ACTION_OPTIONAL;
        char16_t special[MAX_PATH];
        char16_t mce[MAX_PATH];
        const bool found = preVista ? InGetFolderPath(IN_CSIDL_COMMON_STARTMENU | IN_CSIDL_FLAG_CREATE, MAX_PATH, special)
                                    : InGetFolderPath(IN_CSIDL_COMMON_APPDATA | IN_CSIDL_FLAG_CREATE, MAX_PATH, special);
        if (found)
        {
            StrPrintf(mce, MAX_PATH,
                      preVista ? u"%s\\Programs\\Accessories\\Media Center\\Media Center Programs"
                               : u"%s\\Media Center Programs",
                      special);
            IInAdd<InActionDir>(list, flags, (const char16_t*)mce, (const char16_t*)special);
            char16_t exeFolder[MAX_PATH];
            IInFolderOf(exePath, exeFolder);
            // Made by hand instead of through IInAdd, because the text below needs the path that
            // the constructor worked out for the shortcut file. Once linked, the list owns it like
            // the others.
            InActionLink* shortcut = new InActionLink(flags, exeFolder, name, exePath, u"-mce");
            list->Link(shortcut, LIST_LINK_BEFORE);

            char title[MAX_PATH];
            StrCopyAnsi(title, InStrGet(0), sizeof(title));
            char text[1024];
            const unsigned length = IInMceText(text, sizeof(text), title, shortcut->m_path);
            char16_t file[MAX_PATH];
            StrPrintf(file, MAX_PATH, u"%s\\%s.mcl", mce, name);
            // text lies on this function's stack and is gone before Apply runs; InActionFile takes
            // its own copy of the length bytes.
            IInAdd<InActionFile>(list, flags, (const char16_t*)file, (const void*)text, length);
            unsigned imageBytes;
            const uint8_t* image = InGetMceImage(&imageBytes);
            StrPrintf(file, MAX_PATH, u"%s\\%s.jpg", mce, name);
            IInAdd<InActionFile>(list, flags, (const char16_t*)file, (const void*)image, imageBytes);
        }
    }

    if (preVista)
    {
        char16_t folder[MAX_PATH];
        IInFolderOf(exePath, folder);
        char16_t k1[MAX_PATH];
        char16_t k2[MAX_PATH];
        StrPrintf(k1, MAX_PATH, u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\%s",
                  braced);
        StrPrintf(k2, MAX_PATH,
                  u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\%s",
                  braced);
        // The machine's and the user's keys get the same two values; the mode picks one pair when
        // the list is run.
        IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, (const char16_t*)k1, u"GDFBinaryPath", exePath);
        IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, (const char16_t*)k1, u"GameInstallPath",
                                  (const char16_t*)folder);
        IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, (const char16_t*)k2, u"GDFBinaryPath", exePath);
        IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, (const char16_t*)k2, u"GameInstallPath",
                                  (const char16_t*)folder);
    }
}

// Builds the one list that serves both directions: InInstallProgram applies it from the head,
// InUninstall undoes it from the tail. exePath is the name that gets registered, programPath the
// file that is written; they differ when the running program installs over itself.
void InBuildActions(InActionList* list, const char16_t* exePath, const char16_t* programPath, const void* image,
                    unsigned bytes)
{
    const char16_t* registryFolder = IInRegistryFolder();
    char16_t folder[MAX_PATH];
    IInFolderOf(exePath, folder);
    char16_t source[MAX_PATH];
    IInGetProgramPath(source, MAX_PATH);

    // These two carry no kind flag, so they run in either mode and a failure ends the
    // installation. The folder stands first: the program needs it, and in an uninstallation its
    // turn comes last, when the files are gone.
    IInAdd<InActionDir>(list, 0u, (const char16_t*)folder, (const char16_t*)nullptr);
    IInAdd<InActionProgram>(list, 0u, programPath, image, bytes);
    // The first action bound to a kind, so it settles the mode. If the machine's key can be made,
    // the installation is for the machine; if not, the user's key on the next line is tried
    // instead. The empty value name makes the key alone.
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, MAKER_KEY, u"", u"");
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, MAKER_KEY, u"", u"");
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, registryFolder, u"Path", exePath);
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, registryFolder, u"Path", exePath);
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, registryFolder, u"Src",
                              (const char16_t*)source);
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, registryFolder, u"Src",
                              (const char16_t*)source);
    // InUninstall passes 0 bytes, so its list covers these entries; a list built with an image's
    // bytes does not contain them.
    if (!bytes)
        InBuildGameExplorerActions(list, exePath, 0);
    IInAddShortcuts(list, exePath);

    char16_t uninstall[MAX_PATH];
    StrPrintf(uninstall, MAX_PATH, u"%s%s", UNINSTALL_KEY, ProductGetName());
    char16_t command[MAX_PATH];
    // The quotes keep a path with blanks in one piece: "C:\My Games\Orrendel" -uninstall.
    StrPrintf(command, MAX_PATH, u"\"%s\" -uninstall", exePath);
    const char16_t* name = IInStrGetLocalizedGameName();
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, (const char16_t*)uninstall, u"", u"");
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, (const char16_t*)uninstall, u"", u"");
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, (const char16_t*)uninstall,
                              u"DisplayName", name);
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, (const char16_t*)uninstall,
                              u"DisplayName", name);
    IInAdd<InActionRegString>(list, IN_ACTION_MACHINE, REG_ROOT_LOCAL_MACHINE, (const char16_t*)uninstall,
                              u"UninstallString", (const char16_t*)command);
    IInAdd<InActionRegString>(list, IN_ACTION_USER, REG_ROOT_CURRENT_USER, (const char16_t*)uninstall,
                              u"UninstallString", (const char16_t*)command);

    // InUninstall passes no image. These deletions stand at the end of the list, so walking it
    // backwards runs them first, and the program's folder can be empty when its own action is
    // reached.
    if (!image)
    {
        char16_t path[MAX_PATH];
        PathSetExtension(path, exePath, u".dat", MAX_PATH);
        IInAdd<InActionDeleteFiles>(list, 0u, (const char16_t*)path);
        // What the self-update leaves beside the program: its ".tmp" file, numbered copies and
        // names moved aside, and the program under its proper name when an older installation
        // registered another one.
        PathSetExtension(path, exePath, u".tmp", MAX_PATH);
        IInAdd<InActionDeleteFiles>(list, 0u, (const char16_t*)path);
        IInAdd<InActionDeleteNumbered>(list, 0u, exePath);
        PathSetExtension(path, exePath, OS_PROGRAM_EXTENSION, MAX_PATH);
        // When both names are equal, the program's own action already deletes the file.
        if (StrCmp(path, exePath))
            IInAdd<InActionDeleteFiles>(list, 0u, (const char16_t*)path);
        // The logs the client wrote, by name: other files in the folder are the user's.
        char16_t log[MAX_PATH];
        StrPrintf(log, MAX_PATH, u"%s.log", ProductGetShortName());
        IInJoin(path, folder, log);
        IInAdd<InActionDeleteFiles>(list, 0u, (const char16_t*)path);
        for (const char16_t* file : CLIENT_LOG_FILES)
        {
            IInJoin(path, folder, file);
            IInAdd<InActionDeleteFiles>(list, 0u, (const char16_t*)path);
        }
    }
}

// Undoes from fromAction back to the head, the failed action included, since it may have left a
// partial result. Later actions were never applied and are only deleted. With a null fromAction
// nothing is undone and the list is just freed.
void InRollback(InActionList* list, InstallAction* fromAction, unsigned mode)
{
    for (InstallAction* action = fromAction; action; action = list->Prev(action))
        if (!InModeSkips(mode, action->m_flags))
            action->Undo();
    // Deleting an action also unlinks it, which is what moves the head on and ends the loop.
    while (InstallAction* action = list->Head())
        delete action;
}

int InInstallProgram(const void* image, unsigned bytes, const char16_t* exePathAsked, int withImageSwitch)
{
    // The program's file carries the program's own extension (none): the self-update hands over
    // to that name, so the file, the registered path and the shortcuts all take it from here on.
    char16_t exePath[MAX_PATH];
    PathSetExtension(exePath, exePathAsked, OS_PROGRAM_EXTENSION, MAX_PATH);
    char16_t programPath[MAX_PATH];
    char16_t self[MAX_PATH];
    IInGetProgramPath(self, MAX_PATH);
    // The program is installing over its own file. The image then goes to the .tmp name: for
    // C:\Games\Orrendel it is written to C:\Games\Orrendel.tmp, and the patch procedure at the end
    // gets that path. The registry and the shortcuts still name exePath.
    if (!StrCmpI(self, exePath))
        PathSetExtension(programPath, exePath, u".tmp", MAX_PATH);
    else
        StrCopy(programPath, exePath, MAX_PATH);

    InActionList list;
    InActionListInit(&list);
    InBuildActions(&list, exePath, programPath, image, bytes);

    // 0 means undecided. The first action with a kind flag settles the mode, whether it succeeds
    // or fails, so no more than one kind is ever installed.
    unsigned mode = 0;
    InstallAction* stoppedAt = nullptr;
    for (InstallAction* action = list.Head(); action; action = list.Next(action))
    {
        const uint32_t flags = action->m_flags;
        if (InModeSkips(mode, flags))
            continue;
        if (action->Apply())
        {
            // The action's flags are stored as the mode, so the IN_ACTION_ and IN_MODE_ bits for
            // machine and user must have the same values.
            mode |= flags & (IN_ACTION_MACHINE | IN_ACTION_USER);
            continue;
        }
        // A failure counts only for an action of no kind or once the mode is settled, and then an
        // optional action is passed over. While the mode is open, the failure of an action with a
        // kind changes the mode instead.
        if (!(flags & (IN_ACTION_MACHINE | IN_ACTION_USER)) || mode)
        {
            if (flags & IN_ACTION_OPTIONAL)
                continue;
            stoppedAt = action;
            break;
        }
        // The first failure of one kind decides for the other kind.
        mode = (flags & IN_ACTION_MACHINE) ? IN_MODE_USER : IN_MODE_MACHINE;
    }

    if (stoppedAt)
    {
        InRollback(&list, stoppedAt, mode);
        return 0;
    }
    // Nothing is undone here; the call frees the list, which also closes the registry keys before
    // the patch procedure takes over.
    InRollback(&list, nullptr, mode);
    InPatchInstallProc proc = s_patchInstallProc.load();
    (proc ? proc : OsPatchInstall)(image, bytes, programPath, withImageSwitch);
    return 1;
}

void InUninstall()
{
    char16_t path[MAX_PATH];
    unsigned found;
    // found tells where the path was registered and is used as the mode below, so a user's
    // uninstallation leaves the machine's entries alone, and the other way round.
    InRegGetString(MAX_PATH, path, IInRegistryFolder(), u"Path", &found);
    // Without a registered path nothing can be located, so the function ends before it removes or
    // reports anything.
    if (!path[0] || !PathFromString(path, path, MAX_PATH) || !path[0])
        return;

    InActionList list;
    InActionListInit(&list);
    // The list is built only to be undone; no Apply runs, so each action works from what its
    // constructor stored.
    InBuildActions(&list, path, path, nullptr, 0);
    // Backwards, so that files go before the folders that hold them.
    for (InstallAction* action = list.Tail(); action; action = list.Prev(action))
        if (!InModeSkips(found, action->m_flags))
            action->Undo();
    while (InstallAction* action = list.Head())
        delete action;

    // This is the same key as IInRegistryFolder. It is deleted under both roots, whatever found
    // says.
    char16_t key[MAX_PATH];
    StrPrintf(key, MAX_PATH, u"%s%s", MAKER_KEY, ProductGetName());
    OsRegDeleteKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), key);
    OsRegDeleteKey(RegGetRootKey(REG_ROOT_CURRENT_USER), key);
    InMessageBox(0, InStrGet(14), InStrGet(0), IN_MB_OK);
}

void InSetPatchInstallProc(InPatchInstallProc proc)
{
    // A null procedure brings back OsPatchInstall, as InInstallProgram falls back to it.
    s_patchInstallProc.store(proc);
}

void IInResetInstallForTests()
{
    s_patchInstallProc.store(nullptr);
}
