// The headless patcher: the patcher's road in steps, driven by the client's event timer, with
// no window.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FileCli.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnUi.h"

namespace
{

constexpr unsigned HEADLESS_MANIFEST = 0;

unsigned s_state;
// The request under way, or 0 for none. It is cleared whenever a request is given up or the
// program file has arrived, so that the failure path of DownloadHeadlessStep cancels only a live
// one.
uint32_t s_sequence;
int s_image;
DnServerWatch s_watch;

} // namespace

// Only prepares the run: the first request is made by DownloadHeadlessStep, once the program
// file's id is known. The image choice is kept because both the manifest request and the
// installation need it later.
void DownloadHeadlessBegin(int image, int fqdn)
{
    if (DownloadIsEnabled())
    {
        IDownloadStartFileClient(fqdn);
        DownloadFlushBatch();
        DownloadSetMode(0);
    }
    s_image = image;
    s_state = DOWNLOAD_HEADLESS_CONNECTING;
    s_sequence = 0;
    IDownloadWatchBegin(&s_watch);
}

namespace
{

// A write of the archive failed (the disk is full), or the servers' data is damaged: the patch
// ends here, said where or which.
bool IPatchFailed()
{
    char message[1024];
    if (!IDownloadFailure(message, sizeof(message)))
        return false;
    IDownloadEndOnFailure(message);
    // The headless patch has no window: the terminal hears it in every case.
    if (DownloadGetUi() != DownloadTerminalUi())
        return true;
    // IDownloadEndOnFailure prints only when the interface is not the terminal's, so the two tests
    // together make the terminal show the message once.
    DownloadGetUi()->showError(message);
    return true;
}

} // namespace

// Call it repeatedly; each call handles one state and returns the state reached. From connecting
// the road forks: a different program is fetched and installed (patched), or the manifest's files
// are fetched and flushed (complete).
unsigned DownloadHeadlessStep()
{
    ASSERT_TEXT(!PropIsDefault(), "!PropIsDefault()");
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    // Relies on the order of the state constants: those below DOWNLOAD_HEADLESS_PATCHED are
    // checked for a failure before their own work.
    if (s_state < DOWNLOAD_HEADLESS_PATCHED && IPatchFailed())
    {
        if (s_sequence)
            FileCliCancel(s_sequence);
        s_sequence = 0;
        s_state = DOWNLOAD_HEADLESS_FAILED;
        // The exit status is already set by IDownloadEndOnFailure, so leaving before the check at
        // the end loses nothing.
        return s_state;
    }
    switch (s_state)
    {
    case DOWNLOAD_HEADLESS_CONNECTING:
    {
        IDownloadPassWriter();
        uint32_t programFileId = 0;
        const unsigned known = FileCliGetProgramFileId(&programFileId);
        if (IDownloadNoServerForTooLong(&s_watch, known))
        {
            s_state = DOWNLOAD_HEADLESS_FAILED;
            return s_state;
        }
        if (known < FILECLI_STATE_COMPLETE)
            return s_state;
        // Only a completed answer may call for a new program. With id 0x20 from the servers and
        // 0x10 in the manifest constant, the program is fetched; with equal ids the manifest's
        // files are. An id of 0 fails before either.
        const bool differs = known == FILECLI_STATE_COMPLETE && programFileId != ConstManifestGetValue();
        if (!programFileId)
            s_state = DOWNLOAD_HEADLESS_FAILED;
        else if (differs)
        {
            s_sequence = FileCliRequestProgramFile();
            s_state = DOWNLOAD_HEADLESS_EXECUTABLE;
        }
        else
        {
            unsigned count = 0;
            const uint32_t* ids = ConstManifestGet(HEADLESS_MANIFEST, &count);
            s_sequence = FileCliRequest(ids, count, s_image ? 0x42 : 2);
            s_state = DOWNLOAD_HEADLESS_MANIFEST;
        }
        IDownloadPassWriter();
        break;
    }
    case DOWNLOAD_HEADLESS_EXECUTABLE:
    {
        unsigned task = FileCliGetTaskState(s_sequence);
        if (IDownloadNoServerForTooLong(&s_watch, task))
        {
            FileCliCancel(s_sequence);
            // Gives the timed-out request a failure state, so that the tests below end it like one
            // that failed by itself.
            task = FILECLI_STATE_CONNECT_FAILURE;
        }
        if (task > FILECLI_STATE_CONNECTED)
        {
            s_sequence = 0;
            if (task > FILECLI_STATE_COMPLETE)
                s_state = DOWNLOAD_HEADLESS_FAILED;
            else
            {
                DownloadHeadlessPatch(s_image);
                s_state = DOWNLOAD_HEADLESS_PATCHED;
            }
        }
        break;
    }
    case DOWNLOAD_HEADLESS_MANIFEST:
    {
        const unsigned task = FileCliGetTaskState(s_sequence);
        if (task > FILECLI_STATE_COMPLETE || IDownloadNoServerForTooLong(&s_watch, task))
        {
            // A state above complete means the request ended by itself; only one given up for want
            // of a server still needs cancelling.
            if (task <= FILECLI_STATE_COMPLETE)
                FileCliCancel(s_sequence);
            s_sequence = 0;
            s_state = DOWNLOAD_HEADLESS_FAILED;
        }
        else if (task == FILECLI_STATE_COMPLETE)
        {
            // Up to date once the archive holds it on disk; a write that fails meanwhile ends
            // the patch above.
            DownloadArchiveFlush(0);
            // Until the flush is done the state stays as it is, and the next step comes here again
            // after looking for write failures.
            if (ExeFileArchiveIsFlushed(FileGetExeObject(DownloadArchiveGetInterface())))
                s_state = DOWNLOAD_HEADLESS_COMPLETE;
        }
        break;
    }
    default: break;
    }
    if (s_state == DOWNLOAD_HEADLESS_FAILED)
        ExeSetExitStatus(DOWNLOAD_EXIT_FAILURE);
    return s_state;
}

// Must run after the program file has arrived, since it opens that file by id and asserts that it
// is there.
void DownloadHeadlessPatch(int image)
{
    uint32_t programFileId = 0;
    FileCliGetProgramFileId(&programFileId);
    unsigned error = 0;
    HFile file = FileOpenId(programFileId, FILE_OPEN_READ, &error);
    ASSERT_TEXT(file, "file");
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    // The bytes are copied so that the file can be unlocked and closed before the installation
    // starts.
    TArray<uint8_t> copy;
    copy.Append((const uint8_t*)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    char16_t target[MAX_PATH];
    IDownloadHeadlessTarget(target, arrsize(target));
    LogMsg(LOG_DEBUG, "Download: the servers' program %#x replaces this one (%u bytes)", programFileId, bytes);
    OsPatchInstall(copy.Ptr(), copy.Count(), target, image);
}
