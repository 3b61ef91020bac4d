// The patcher loop with its window, the executable's replacement, the install choice.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeQuit.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/OsSys.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Net/FileCli/FcArchive.h"
#include "Net/FileCli/FileCli.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnUi.h"

namespace
{

constexpr unsigned PATCH_ROUND_MS = 10;
constexpr unsigned PATCH_STATE_NONE = 0xFFFFFFFF;
// A patch that has had no working file server for this long says that it cannot connect and
// ends, as when no server name resolves (the file client itself, in the game, keeps trying).
constexpr uint32_t PATCH_CONNECT_LIMIT_MS = 60000;
constexpr unsigned PATCH_MANIFEST = 0;
constexpr unsigned FILE_ERROR_ACCESS_DENIED = 4;

enum DownloadPatchState : unsigned
{
    PATCH_CONNECT = 0,
    PATCH_FETCH_EXECUTABLE = 1,
    PATCH_EXECUTABLE_FETCHED = 2,
    PATCH_FETCH_MANIFEST = 4,
    PATCH_DONE = 5,
    PATCH_FAILED = 6,
};

IDnPatchView* s_view;
bool s_installMode;
bool s_failureLogged;
uint32_t s_connectLimitMs = PATCH_CONNECT_LIMIT_MS;
char16_t s_installFolder[MAX_PATH];

void ICloseView()
{
    if (!s_view)
        return;
    DownloadTrackStop();
    delete s_view;
    s_view = nullptr;
}

// The new program's file: <folder><short name><the program's extension>.
void IProgramTarget(const char16_t* folder, char16_t* target, unsigned chars)
{
    char16_t name[64];
    StrPrintf(name, arrsize(name), u"%s%s", ProductGetShortName(), OS_PROGRAM_EXTENSION);
    PathAddFilename(target, folder, name, chars);
}

// Makes sure a replacement of the running program can be written beside it: ".tmp", else
// ".000". 0 when the administrator check refused.
int IPrepareReplacement()
{
    char16_t self[MAX_PATH];
    OsPatchGetProgramPath(self, arrsize(self));
    for (const char16_t* extension : {u".tmp", u".000"})
    {
        char16_t name[MAX_PATH];
        PathSetExtension(name, self, extension, arrsize(name));
        unsigned error = 0;
        HFile file = FileOpen(name, FILE_OPEN_WRITE, &error);
        if (file)
            HandleClose(file);
        if (error == FILE_ERROR_ACCESS_DENIED)
        {
            char16_t folder[MAX_PATH];
            PathRemoveFilename(folder, self, arrsize(folder));
            if (!DownloadMayInstall(folder))
                return 0;
        }
        if (!error || file)
        {
            OsFileGrantAll(name);
            break;
        }
    }
    return 1;
}

// Reads the whole archive file.
bool IReadArchiveFile(uint32_t fileId, TArray<uint8_t>* image)
{
    unsigned error = 0;
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    image->Clear();
    image->Append((const uint8_t*)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return true;
}

// The state of a task (the progress query comes first; when it already says complete while the
// task does not, the task is asked once more).
unsigned ITaskState(uint32_t sequence)
{
    FileCliProgress progress;
    const unsigned overall = FileCliGetProgress(&progress);
    unsigned state = FileCliGetTaskState(sequence);
    if (overall == FILECLI_STATE_COMPLETE && state < FILECLI_STATE_COMPLETE)
        state = FileCliGetTaskState(sequence);
    return state;
}

uint32_t IRequestMainManifest(int image)
{
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(PATCH_MANIFEST, &count);
    return FileCliRequest(ids, count, image ? 0x42 : 2);
}

// The file client's state as the patcher takes it: a client that has had no working server for
// the limit counts as finding none.
unsigned IWithConnectLimit(unsigned fileCliState, DnServerWatch* watch)
{
    return IDownloadNoServerForTooLong(watch, fileCliState) ? FILECLI_STATE_CONNECT_FAILURE : fileCliState;
}

int IPatchLoop(int install, int image, int update, int arg)
{
    s_installMode = DownloadArchiveGetSnapshot() ? false : install != 0;
    InFolderGetDefault(arrsize(s_installFolder), s_installFolder);
    if (s_installMode && !DownloadMayInstall(s_installFolder))
        return 0;
    unsigned state = PATCH_CONNECT;
    unsigned fileCliState = PATCH_STATE_NONE;
    uint32_t sequence = 0;
    uint32_t programFileId = 0;
    DnServerWatch watch;
    IDownloadWatchBegin(&watch);
    bool settling = false;   // done: waiting until the archive holds everything on disk
    char failure[1024] = {}; // the message of a failure that ends the patch
    bool failureShown = false;
    const DnUi* ui = DownloadGetUi();
    for (;; ExeSleepMs(PATCH_ROUND_MS))
    {
        // Asked to end (a signal): the loop leaves as a closed window does, and the program
        // closes everything on its way out.
        if (ExeQuitGetSignal())
        {
            ICloseView();
            return 0;
        }
        switch (state)
        {
        case PATCH_CONNECT:
        {
            IDownloadPassWriter();
            fileCliState = FileCliGetProgramFileId(&programFileId);
            FileCliProgress progress;
            if (FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE && fileCliState < FILECLI_STATE_COMPLETE)
                FileCliGetProgramFileId(&programFileId);
            fileCliState = IWithConnectLimit(fileCliState, &watch);
            if (fileCliState > FILECLI_STATE_COMPLETE)
                state = PATCH_FAILED;
            else if (fileCliState == FILECLI_STATE_COMPLETE)
            {
                const bool differs = programFileId != ConstManifestGetValue();
                if (differs && !IPrepareReplacement())
                    return 0;
                if (s_installMode || differs)
                    state = PATCH_FETCH_EXECUTABLE;
                else
                {
                    // The manifest step.
                    if (update || s_installMode)
                    {
                        ICloseView();
                        if (!DownloadInstallFromDisc())
                            return 0;
                    }
                    state = PATCH_FETCH_MANIFEST;
                }
            }
            break;
        }
        case PATCH_FETCH_EXECUTABLE:
            if (!sequence)
                sequence = FileCliRequestProgramFile();
            IDownloadPassWriter();
            fileCliState = IWithConnectLimit(ITaskState(sequence), &watch);
            if (fileCliState > FILECLI_STATE_COMPLETE)
                state = PATCH_FAILED;
            else if (fileCliState == FILECLI_STATE_COMPLETE)
            {
                state = PATCH_EXECUTABLE_FETCHED;
                sequence = 0;
            }
            break;
        case PATCH_FETCH_MANIFEST:
            if (!sequence)
                sequence = IRequestMainManifest(image);
            IDownloadPassWriter();
            fileCliState = IWithConnectLimit(ITaskState(sequence), &watch);
            if (fileCliState > FILECLI_STATE_COMPLETE)
                state = PATCH_FAILED;
            else if (fileCliState == FILECLI_STATE_COMPLETE)
                state = PATCH_DONE;
            break;
        default: break;
        }

        // Writes that fail (the disk is full) and damaged server data end the patch: nothing
        // more is fetched, and the user learns what happened and where. Done is only done once
        // the archive is on disk.
        if (!failure[0] && IDownloadFailure(failure, sizeof(failure)))
        {
            IDownloadEndOnFailure(failure);
            if (sequence)
                FileCliCancel(sequence);
            sequence = 0;
            state = PATCH_FAILED;
            settling = false;
        }
        else if (state == PATCH_DONE && !settling)
        {
            settling = true;
            DownloadArchiveFlush(0);
        }

        if (!s_view)
        {
            s_view = s_installMode ? ui->openInstall(s_installFolder, arrsize(s_installFolder)) : ui->openPatch();
            DownloadTrackStart(0, 0);
        }
        ASSERT_TEXT(s_view, "s_dlg");
        ASSERT_TEXT(fileCliState != PATCH_STATE_NONE, "state != (EFileCliState)-1");
        if (failure[0] && !failureShown)
        {
            s_view->ShowFailure(failure);
            failureShown = true;
        }
        DownloadTrackInfo info;
        IDownloadTrackQuery(&info);
        if (fileCliState > FILECLI_STATE_COMPLETE && state == PATCH_FAILED && !s_failureLogged)
        {
            LogMsg(LOG_ERROR, "Download: cannot reach the file servers");
            s_failureLogged = true;
        }
        if (!s_view->Update(fileCliState, info))
        {
            // A failed patch ends the run with its status once the user has seen why (a signal
            // meanwhile ends it with the signal's).
            if (state == PATCH_FAILED)
            {
                ExeSetExitStatus(DOWNLOAD_EXIT_FAILURE);
                if (s_installMode)
                    IDownloadArchiveDiscardIfNew();
            }
            ICloseView();
            return 0;
        }
        if (state == PATCH_EXECUTABLE_FETCHED && s_view->IsReadyForExecutable())
        {
            if (DownloadWriteExecutable(programFileId, arg))
                return 0;
            if (!s_installMode)
                return 0;
            s_view->ShowInstallFailure();
            state = PATCH_FAILED;
        }
        if (state == PATCH_DONE && ExeFileArchiveIsFlushed(FileGetExeObject(DownloadArchiveGetInterface())))
        {
            s_view->Repaint();
            return image ? 0 : 1;
        }
    }
}

} // namespace

int DownloadCheck(int install, int image, int update, int arg, int fqdn)
{
    ASSERT_TEXT(!PropIsDefault(), "!PropIsDefault()");
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    if (!DownloadIsEnabled())
        return 1;
    IDownloadStartFileClient(fqdn);
    DownloadFlushBatch();
    DownloadSetMode(0);
    return IPatchLoop(install, image, update, arg) ? 1 : 0;
}

int DownloadWriteExecutable(uint32_t programFileId, int arg)
{
    TArray<uint8_t> image;
    const bool read = IReadArchiveFile(programFileId, &image);
    ASSERT_TEXT(read, "file");
    char16_t target[MAX_PATH];
    IProgramTarget(s_installFolder, target, arrsize(target));
    LogMsg(LOG_DEBUG, "Download: the servers' program %#x replaces this one (%u bytes)", programFileId, image.Count());
    if (s_installMode)
        return InInstallProgram(image.Ptr(), image.Count(), target, arg);
    OsPatchInstall(image.Ptr(), image.Count(), target, arg);
    return 1;
}

int DownloadShowInstallChoice(const char16_t* installPath, int uninstall, int)
{
    return DownloadGetUi()->installChoice(installPath, uninstall);
}

void DownloadSplashClose()
{
    ICloseView();
}

// The headless patcher shares the target rule.
void IDownloadHeadlessTarget(char16_t* target, unsigned chars)
{
    char16_t folder[MAX_PATH];
    InFolderGetDefault(arrsize(folder), folder);
    IProgramTarget(folder, target, chars);
}

void DownloadSetConnectLimitForTests(uint32_t ms)
{
    s_connectLimitMs = ms ? ms : PATCH_CONNECT_LIMIT_MS;
}

uint32_t IDownloadConnectLimitMs()
{
    return s_connectLimitMs;
}

void IDownloadWatchBegin(DnServerWatch* watch)
{
    watch->lastWorkingMs = ExeTimeGetMs();
    watch->lastBytes = 0;
}

bool IDownloadNoServerForTooLong(DnServerWatch* watch, unsigned state)
{
    const uint32_t now = ExeTimeGetMs();
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    const bool receiving = state == FILECLI_STATE_CONNECTED && progress.totalBytes != watch->lastBytes;
    watch->lastBytes = progress.totalBytes;
    if (state == FILECLI_STATE_COMPLETE || receiving)
        watch->lastWorkingMs = now;
    else if (state < FILECLI_STATE_COMPLETE && now - watch->lastWorkingMs >= s_connectLimitMs)
    {
        LogMsg(LOG_ERROR, "Download: no file server answered for %u s", s_connectLimitMs / 1000);
        return true;
    }
    return false;
}

void DownloadPatchResetForTests()
{
    if (s_view)
    {
        delete s_view;
        s_view = nullptr;
    }
    s_installMode = false;
    s_failureLogged = false;
}
