// The data archive: start-up, opening with repair progress, references, and the install from
// disc.
#include "Vy/Download/DnArchive.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/OsSys.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnUi.h"

#include <cstdio>

namespace
{

// Opens, shares and closes the data archive, and fills it from installation discs. DownloadStartup
// finishes a pending update, checks for another running copy and only then opens the archive;
// DownloadShutdown undoes this in reverse. In between, s_refCount decides how long s_archive and
// s_snapshot stay open, and the last release flushes and closes them. The disc install merges one
// disc archive after another into the open data archive and reports to a view through
// IDiscProgress. Paths come from IFolder and IPath, so a test folder redirects them all.
constexpr unsigned ARCHIVE_OPEN_ATTEMPTS = 10;
// There is no pause after the last attempt, so ten attempts wait 9 × 500 ms, 4.5 seconds in all,
// besides the time the opens take.
constexpr unsigned ARCHIVE_OPEN_PAUSE_MS = 500;
constexpr uint32_t DISC_PROGRESS_MS = 500;
// With the 10 ms pause this bounds the wait for the file to be released at about 2 seconds.
constexpr unsigned ARCHIVE_DISCARD_WAITS = 200;
constexpr unsigned ARCHIVE_DISCARD_PAUSE_MS = 10;
constexpr char INSTANCE_TITLE[] = "Orrendel Quenmar";

// Embedded texts.
enum : int
{
    TEXT_CANNOT_OPEN_ARCHIVE = 10,
    TEXT_ALREADY_RUNNING = 11,
};

HArchive s_archive;
HArchive s_snapshot;
// Counts holders, not open archives: a reference can be held while s_archive is empty.
unsigned s_refCount;
bool s_madeNow;  // this run made the archive's file
bool s_discard;  // a failed install: the file this run made goes when the archive closes
// Kept from the opening, so that a later discard deletes the file that was opened even if the
// folder setting has changed since.
char16_t s_path[MAX_PATH];
char16_t s_testFolder[MAX_PATH];

void IFolder(char16_t* folder, unsigned chars)
{
    if (s_testFolder[0])
        StrCopy(folder, s_testFolder, chars);
    else
        PathGetProgramDir(folder, chars);
}

// <folder><short name><suffix><extension>
void IPath(char16_t* path, unsigned chars, const char16_t* folder, const char16_t* suffix, const char16_t* extension)
{
    char16_t name[64];
    StrPrintf(name, arrsize(name), u"%s%s%s", ProductGetShortName(), suffix, extension);
    PathAddFilename(path, folder, name, chars);
}

void IRepairProgress(uint64_t done, uint64_t total)
{
    DownloadGetUi()->repairProgress(done, total);
}

// State carried through a whole series. seriesPosition is the sum of the discs already copied;
// seriesBytes is a divisor and must never be 0.
struct DiscCopy
{
    IDnDiscView* view;
    uint32_t lastMs;
    uint64_t discBytes;
    uint64_t seriesPosition;
    uint64_t seriesBytes;
};

// Between updates it returns 1 without touching the view, so the window is pumped at most every
// 500 ms. The unsigned difference stays right when the millisecond counter wraps.
int IDiscProgress(void* context, uint64_t done, uint64_t total)
{
    DiscCopy* copy = (DiscCopy*)context;
    const uint32_t now = ExeTimeGetMs();
    if (now - copy->lastMs < DISC_PROGRESS_MS)
        return 1;
    copy->lastMs = now;
    const double share = total ? (double)done / (double)total : 1.0;
    // Places this disc's share within the series. With 1000 series bytes, 600 already copied and
    // half of a 400-byte disc done, (0.5 × 400 + 600) / 1000 gives 80 percent.
    double percent = (share * (double)copy->discBytes + (double)copy->seriesPosition) / (double)copy->seriesBytes * 100.0;
    // The sizes come from the disc's text file and may not match: 500 bytes copied plus a full
    // 600-byte disc out of 1000 would show 110.
    if (percent > 100.0)
        percent = 100.0;
    copy->view->SetProgress((unsigned)percent);
    return copy->view->Pump();
}

// "Bytes" and "Disc" each hold two values: the first is for this disc (its size, its number), the
// second for the series (total size, number of discs).
struct DiscIni
{
    uint64_t discBytes;
    uint64_t seriesBytes;
    unsigned number;
    unsigned count;
    unsigned chapter;
};

// "..\CDROM.ini" beside the install source folder.
bool ILoadDiscIni(const char16_t* source, DiscIni* ini)
{
    char16_t path[MAX_PATH];
    PathAddFilename(path, source, u"..\\CDROM.ini", arrsize(path));
    if (!PathIsFile(path))
        return false;
    HProfile profile = ProfileCreate();
    const bool loaded = ProfileLoadFile(profile, path) != 0;
    if (loaded)
    {
        ini->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
        ini->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
        ini->number = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
        ini->count = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
        ini->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
    }
    HandleClose(profile);
    return loaded;
}

} // namespace

// Every way out takes one reference, with open 0 on the paths that end the program, so
// DownloadShutdown has the same thing to release whichever way start-up went.
int DownloadStartup()
{
    ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    if (!OsPatchFinish())
    {
        // This process has handed over to the updated program.
        DownloadArchiveOpen(0);
        return 0;
    }
    int failed = 0;
    // A nonzero answer ends this copy. Only with failed set is the user shown a message; otherwise
    // the other copy's window has come forward and a log line is enough.
    if (OsSingleInstance(INSTANCE_TITLE, &failed))
    {
        if (failed)
            DownloadGetUi()->showError(ConstTxtEmbGet(TEXT_ALREADY_RUNNING));
        else
        {
            LogMsg(LOG_ERROR, "Download: another copy runs; its window was brought to the front");
            fprintf(stderr, "Orrendel is already running: its window was brought to the front.\n");
            fflush(stderr);
        }
        DownloadArchiveOpen(0);
        return 0;
    }
    return DownloadArchiveOpen(1);
}

void DownloadShutdown()
{
    ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    DownloadSplashClose();
    // The file client was given the archive's handles, so it is stopped before the reference that
    // keeps them open is dropped.
    IDownloadStopFileClient();
    if (s_refCount)
        DownloadArchiveRelease();
    IDownloadFreeRequests();
}

// The reference is taken first and stays taken even when the result is 0, so a failed open still
// needs its release. With open 0 the answer is 1 whether or not an archive is open.
int DownloadArchiveOpen(int open)
{
    ++s_refCount;
    if (s_archive || !open)
        return 1;
    char16_t folder[MAX_PATH], path[MAX_PATH], snapshot[MAX_PATH];
    IFolder(folder, arrsize(folder));
    IPath(path, arrsize(path), folder, u"", u".dat");
    IPath(snapshot, arrsize(snapshot), folder, u"", u".snapshot");
    char16_t shown[MAX_PATH];
    ExePathToDisplay(path, shown, arrsize(shown));
    unsigned error = 0;
    // Must be asked before the open below, which can create the file; afterwards it would exist in
    // either case.
    s_madeNow = !PathIsFile(path);
    s_discard = false;
    StrCopy(s_path, path, arrsize(s_path));
    // The snapshot is optional: if it is missing or does not open, the handle stays empty and
    // start-up goes on without it.
    if (PathIsFile(snapshot))
        s_snapshot = FileOpenArchive(snapshot, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error, nullptr);
    for (unsigned attempt = 0; attempt < ARCHIVE_OPEN_ATTEMPTS; ++attempt)
    {
        s_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, IRepairProgress);
        if (s_archive)
            break;
        LogMsg(LOG_ERROR, "Download: cannot open the archive %S (error %u)", shown, error);
        // Asked after the first failure only. A refusal ends the open at once, without the message
        // below; otherwise the remaining attempts follow.
        if (!attempt && !DownloadMayInstall(folder))
            return 0;
        if (attempt + 1 < ARCHIVE_OPEN_ATTEMPTS)
            ExeSleepMs(ARCHIVE_OPEN_PAUSE_MS);
    }
    if (!s_archive)
    {
        char message[1024];
        StrPrintfAnsi(message, sizeof(message), ConstTxtEmbGet(TEXT_CANNOT_OPEN_ARCHIVE), shown);
        DownloadGetUi()->showError(message);
        return 0;
    }
    OsFileGrantAll(path);
    FileSetDefaultArchive(s_archive);
    if (s_snapshot)
        FileAddArchive(s_snapshot);
    return 1;
}

void DownloadArchiveRelease()
{
    ASSERT_TEXT(s_refCount, "s_archiveRefCount");
    // Flushed while the count is still 1, because DownloadArchiveFlush asserts that a reference is
    // held.
    if (s_refCount == 1 && s_archive)
        DownloadArchiveFlush(1);
    if (--s_refCount || !s_archive)
        return;
    // The default is withdrawn before the handle is closed, so that file calls stop resolving to
    // this archive first.
    FileSetDefaultArchive(HArchive());
    HandleClose(s_archive);
    s_archive = HArchive();
    if (s_snapshot)
    {
        HandleClose(s_snapshot);
        s_snapshot = HArchive();
    }
    if (s_discard)
    {
        // The file layer closes the file in the background: the delete waits for it, briefly.
        unsigned error = FILE_ERROR_SHARING;
        // Repeats only while the error is a sharing conflict; success or any other error ends the
        // wait at once.
        for (unsigned wait = 0; wait < ARCHIVE_DISCARD_WAITS && !FileDelete(s_path, &error) &&
                                error == FILE_ERROR_SHARING;
             ++wait)
            ExeSleepMs(ARCHIVE_DISCARD_PAUSE_MS);
        char16_t shown[MAX_PATH];
        ExePathToDisplay(s_path, shown, arrsize(shown));
        LogMsg(LOG_DEBUG, "Download: the failed install's archive %S is gone (error %u)", shown, error);
        s_discard = false;
    }
}

// Marks the file for deletion at the last release, but only if it did not exist before this run
// opened it; an archive from earlier runs is kept. Opening the archive again clears the mark.
void IDownloadArchiveDiscardIfNew()
{
    s_discard = s_madeNow;
}

// Needs an open archive and a held reference; callers that cannot be sure check
// DownloadArchiveGetInterface first.
void DownloadArchiveFlush(int)
{
    ASSERT_TEXT(s_archive, "s_archive");
    ASSERT_TEXT(s_refCount, "s_archiveRefCount");
    FileSetAutoFlush(s_archive, 1);
}

// Answers an empty handle once no reference is held, so callers can test the result instead of the
// count.
HArchive DownloadArchiveGetInterface()
{
    return s_refCount ? s_archive : HArchive();
}

HArchive DownloadArchiveGetSnapshot()
{
    return s_refCount ? s_snapshot : HArchive();
}

// Expects the data archive to be open, since it is the target of each merge. Discs are taken
// strictly in order from 1, and giving up at any prompt or during a copy ends the whole install.
int DownloadInstallFromDisc()
{
    char16_t source[MAX_PATH];
    InGetCdPath(source, arrsize(source));
    if (!source[0])
        return 1;
    IDnDiscView* view = DownloadGetUi()->openDiscInstall();
    // The time starts 500 ms in the past, so that the first progress call updates the window at
    // once. The series size starts at 1 to keep the division valid.
    DiscCopy copy = {view, ExeTimeGetMs() - DISC_PROGRESS_MS, 0, 0, 1};
    unsigned discs = 1, chapter = 0;
    bool gaveUp = false;
    for (unsigned disc = 1; !gaveUp; ++disc)
    {
        HArchive discArchive;
        DiscIni ini{};
        // Repeats until the wanted disc is in place. The text file is read afresh each time,
        // because discs are swapped under the same path.
        for (;;)
        {
            const bool loaded = ILoadDiscIni(source, &ini);
            // The series' size, disc count and chapter are settled while disc 1 is awaited; later
            // discs have to match that chapter. A series size of 0 becomes 1, as it is divided by.
            if (loaded && disc == 1)
            {
                copy.seriesBytes = ini.seriesBytes ? ini.seriesBytes : 1;
                discs = ini.count;
                chapter = ini.chapter;
            }
            if (loaded && ini.number == disc && ini.chapter == chapter)
            {
                char16_t path[MAX_PATH], suffix[16] = u"";
                // The first disc's archive has no number in its name; disc 3's has "3" between the
                // short name and ".dat".
                if (disc > 1)
                    StrPrintf(suffix, arrsize(suffix), u"%u", disc);
                IPath(path, arrsize(path), source, suffix, u".dat");
                unsigned error = 0;
                if (PathIsFile(path))
                    discArchive = FileOpenArchive(path, FILE_OPEN_READ, &error, nullptr);
                if (discArchive)
                    break;
            }
            if (!view->AskForDisc(disc))
            {
                gaveUp = true;
                break;
            }
        }
        if (gaveUp)
            break;
        if (copy.seriesPosition >= copy.seriesBytes)
        {
            // The disc's own numbers do not add up; nothing past the series' end is copied.
            LogMsg(LOG_ERROR, "Download: disc %u starts past the series' %llu bytes", disc,
                   (unsigned long long)copy.seriesBytes);
            HandleClose(discArchive);
            break;
        }
        copy.discBytes = ini.discBytes;
        CExeArchive* from = FileGetExeObject(discArchive);
        TArray<ArchiveEnumRecord> records;
        ExeFileEnumerate(from, &records);
        int cancelled = 0;
        ExeFileMergeArchives(from, FileGetExeObject(s_archive), &records, IDiscProgress, &copy, &cancelled);
        // Closed before the cancel check, so that both ways on leave the disc released.
        HandleClose(discArchive);
        if (cancelled)
        {
            gaveUp = true;
            break;
        }
        // A count of 0 or 1 in the text file ends the install after the first disc.
        if (disc >= discs)
            break;
        copy.seriesPosition += ini.discBytes;
    }
    // The chapter is registered only when the user did not give up, so an abandoned install is not
    // recorded as present.
    if (!gaveUp)
        InWriteChapter(chapter);
    delete view;
    return !gaveUp;
}

void IDownloadArchivePath(char16_t* path, unsigned chars)
{
    char16_t folder[MAX_PATH];
    IFolder(folder, arrsize(folder));
    IPath(path, chars, folder, u"", u".dat");
}

// Affects paths built from now on; an archive that is already open stays where it is.
void DownloadSetFolderForTests(const char16_t* folder)
{
    if (folder)
        StrCopy(s_testFolder, folder, arrsize(s_testFolder));
    else
        s_testFolder[0] = 0;
}
