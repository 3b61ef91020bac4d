// Failures that end the patch and must reach the user: the archive cannot be written (a full
// disk above all) and a folder the client must write but cannot. The texts are the download
// front end's own (English); paths are shown as the file system names them.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnUi.h"


namespace
{

// The status of a run that ended on a failure the user must mend.
constexpr int DOWNLOAD_EXIT_FAILURE = 1;

constexpr char TEXT_DISK_FULL[] =
    "Disk Full\n\nOrrendel cannot write to %S because the disk is full. The files already written "
    "are kept. Free some space on that disk and start Orrendel again.";
constexpr char TEXT_WRITE_FAILED[] =
    "Unable To Write\n\nOrrendel cannot write to %S (error %u). The files already written are "
    "kept. Check that disk and start Orrendel again.";
constexpr char TEXT_FOLDER_READ_ONLY[] =
    "Unable To Write\n\nOrrendel cannot write to the folder %S: you have no permission to write "
    "there. Give your user the right to write to that folder, or put Orrendel in a folder of your "
    "own, and start it again.";
constexpr char TEXT_FOLDER_ELEVATING[] =
    "Administrator Rights Needed\n\nOrrendel cannot write to the folder %S. When it ends, it "
    "starts again and asks for administrator rights to write there.";

} // namespace

unsigned IDownloadArchiveWriteFailure(char* message, unsigned chars)
{
    HArchive archive = DownloadArchiveGetInterface();
    if (!archive)
        return 0;
    const unsigned error = ExeFileArchiveGetWriteError(FileGetExeObject(archive));
    if (!error)
        return 0;
    char16_t path[MAX_PATH], shown[MAX_PATH];
    IDownloadArchivePath(path, arrsize(path));
    ExePathToDisplay(path, shown, arrsize(shown));
    if (error == FILE_ERROR_DISK_FULL)
        StrPrintfAnsi(message, chars, TEXT_DISK_FULL, shown);
    else
        StrPrintfAnsi(message, chars, TEXT_WRITE_FAILED, shown, error);
    return error;
}

void IDownloadEndOnWriteFailure(const char* message)
{
    LogMsg(LOG_ERROR, "Download: %s", message);
    ExeSetExitStatus(DOWNLOAD_EXIT_FAILURE);
    // The windows show it; the terminal's table prints it itself.
    if (DownloadGetUi() != DownloadTerminalUi())
        IDownloadPrint(message);
}

int DownloadMayInstall(const char16_t* folder)
{
    char16_t path[MAX_PATH];
    char16_t created[MAX_PATH];
    StrCopy(path, folder, arrsize(path));
    const uint32_t error = InFolderTestWritable(arrsize(path), path, created);
    if (!error)
        return 1;
    char16_t shown[MAX_PATH];
    ExePathToDisplay(folder, shown, arrsize(shown));
    LogMsg(LOG_ERROR, "Download: cannot write to the folder %S (error %u)", shown, error);
    if (InCheckElevation())
        return 1;
    // Said in every case, where the user looks: a window, else the terminal.
    char message[1024];
    if (InElevationIsPending())
        StrPrintfAnsi(message, sizeof(message), TEXT_FOLDER_ELEVATING, shown);
    else
    {
        ExeSetExitStatus(DOWNLOAD_EXIT_FAILURE);
        StrPrintfAnsi(message, sizeof(message), TEXT_FOLDER_READ_ONLY, shown);
    }
    DownloadGetUi()->showError(message);
    return 0;
}
