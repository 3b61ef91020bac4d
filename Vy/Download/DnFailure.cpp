// Failures that end the patch and must reach the user: the archive cannot be written (a full
// disk above all), the servers' data is damaged, and a folder the client must write but cannot.
// The texts are the download front end's own (English); paths are shown as the file system
// names them, files by their id.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Net/FileCli/FileCli.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnUi.h"


namespace
{

// The %S of these texts takes a char16_t path in display form, the %#x a file id, and the %u of
// TEXT_WRITE_FAILED the error number. StrPrintfAnsi gets them as variable arguments, so a changed
// placeholder needs the matching change in the calls below. Each text keeps the form heading,
// blank line, body, which DownloadShowError expects.
constexpr char TEXT_DISK_FULL[] =
    "Disk Full\n\nOrrendel cannot write to %S because the disk is full. The files already written "
    "are kept. Free some space on that disk and start Orrendel again.";
constexpr char TEXT_WRITE_FAILED[] =
    "Unable To Write\n\nOrrendel cannot write to %S (error %u). The files already written are "
    "kept. Check that disk and start Orrendel again.";
constexpr char TEXT_DAMAGED_TABLE[] =
    "Damaged Server Data\n\nThe file servers' table of files (file %#x) is damaged, so Orrendel cannot "
    "tell what to download. Nothing of it was kept. Try again later; if it stays so, tell the "
    "servers' keepers.";
constexpr char TEXT_DAMAGED_FILE[] =
    "Damaged Server Data\n\nThe file servers' copy of file %#x is damaged: fetching it again would "
    "not mend it. Nothing of it was kept. Try again later; if it stays so, tell the servers' "
    "keepers.";
constexpr char TEXT_REFUSED_FILE[] =
    "File Not Available\n\nThe file servers do not send file %#x, which Orrendel needs: they "
    "drop the connection instead. Try again later; if it stays so, tell the servers' keepers.";
constexpr char TEXT_FOLDER_READ_ONLY[] =
    "Unable To Write\n\nOrrendel cannot write to the folder %S: you have no permission to write "
    "there. Give your user the right to write to that folder, or put Orrendel in a folder of your "
    "own, and start it again.";
constexpr char TEXT_FOLDER_ELEVATING[] =
    "Administrator Rights Needed\n\nOrrendel cannot write to the folder %S. When it ends, it "
    "starts again and asks for administrator rights to write there.";

} // namespace

namespace
{

// One call gives both the kind of failure and the file it concerns. The id goes into the text in
// hexadecimal: file 4096 reads as 0x1000. IDownloadFailure hands the returned code on to its own
// caller.
unsigned IFetchFailure(char* message, unsigned chars)
{
    uint32_t fileId = 0;
    const unsigned failure = FileCliGetFailure(&fileId);
    if (failure == FILECLI_FAILURE_DEPEND_TABLE)
        StrPrintfAnsi(message, chars, TEXT_DAMAGED_TABLE, fileId);
    else if (failure == FILECLI_FAILURE_DAMAGED_FILE)
        StrPrintfAnsi(message, chars, TEXT_DAMAGED_FILE, fileId);
    else if (failure == FILECLI_FAILURE_REFUSED)
        StrPrintfAnsi(message, chars, TEXT_REFUSED_FILE, fileId);
    return failure;
}

} // namespace

// Answers 0 when there is nothing to report, and then the caller must not use the message. The
// nonzero values come from two sets, archive write errors and FileCli failures, so they only serve
// as a yes, which is how IPatchFailed reads them.
unsigned IDownloadFailure(char* message, unsigned chars)
{
    HArchive archive = DownloadArchiveGetInterface();
    if (!archive)
        return 0;
    const unsigned error = ExeFileArchiveGetWriteError(FileGetExeObject(archive));
    // A write error wins over a fetch failure: FileCli is asked only when the archive reports
    // none.
    if (!error)
        return IFetchFailure(message, chars);
    char16_t path[MAX_PATH], shown[MAX_PATH];
    IDownloadArchivePath(path, arrsize(path));
    ExePathToDisplay(path, shown, arrsize(shown));
    // A full disk has its own text, since freeing space cures it; for other errors the number is
    // printed.
    if (error == FILE_ERROR_DISK_FULL)
        StrPrintfAnsi(message, chars, TEXT_DISK_FULL, shown);
    else
        StrPrintfAnsi(message, chars, TEXT_WRITE_FAILED, shown, error);
    return error;
}

// Records the failure but stops nothing: the caller must move its own state to failed.
void IDownloadEndOnFailure(const char* message)
{
    LogMsg(LOG_ERROR, "Download: %s", message);
    ExeSetExitStatus(DOWNLOAD_EXIT_FAILURE);
    // The windows show it; the terminal's table prints it itself.
    if (DownloadGetUi() != DownloadTerminalUi())
        IDownloadPrint(message);
}

// Answers 1 when the install may go on, and 0 once the user has been told why it may not.
int DownloadMayInstall(const char16_t* folder)
{
    char16_t path[MAX_PATH];
    char16_t created[MAX_PATH];
    // The test works on a copy, so the folder as given remains for the messages below.
    StrCopy(path, folder, arrsize(path));
    const uint32_t error = InFolderTestWritable(arrsize(path), path, created);
    if (!error)
        return 1;
    char16_t shown[MAX_PATH];
    ExePathToDisplay(folder, shown, arrsize(shown));
    LogMsg(LOG_ERROR, "Download: cannot write to the folder %S (error %u)", shown, error);
    // A nonzero answer lets the install go on although the write test failed; the log line above
    // remains.
    if (InCheckElevation())
        return 1;
    // Said in every case, where the user looks: a window, else the terminal.
    char message[1024];
    // With elevation pending the program starts again by itself, so the exit status is left alone;
    // only the final refusal counts as a failure.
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
