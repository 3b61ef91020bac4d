// The patcher's interface on the terminal: progress lines and messages on standard error, in
// the texts the windows show; nothing is asked of the user.
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Str.h"
#include "Net/FileCli/FcProgress.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnUi.h"

#include <atomic>
#include <cstdio>

namespace
{

// Embedded texts of the windows.
enum : int
{
    TEXT_INSTALLED_AT = 0,
    TEXT_WHAT_TO_DO = 1,
    TEXT_RUN_INSTALLED = 3,
    TEXT_REPAIRING = 7,
    TEXT_CANNOT_CONNECT = 8,
    TEXT_CANNOT_INSTALL = 9,
    TEXT_CONNECTING = 14,
    TEXT_DOWNLOADING_MB = 17,
    TEXT_DOWNLOADING_KB = 18,
    TEXT_DECOMPRESSING = 19,
    TEXT_LOADING = 20,
    TEXT_FAILED = 21,
    TEXT_FILE_LEFT = 22,
    TEXT_FILES_LEFT = 23,
    TEXT_INSTALLING = 24,
    TEXT_INSERT_DISC = 25,
};

constexpr uint32_t TERM_LINE_MS = 1000; // progress lines at most once a second
// A thousand units of 1024 bytes, so the KB figure reaches 999 before the MB text takes over.
constexpr uint32_t TERM_MB = 1024000;

// Holds only the pointer, so an installed table must outlive its use. Null stands for the
// terminal's table, which DownloadGetUi puts in its place.
std::atomic<const DnUi*> s_ui{nullptr};


// A label and a path as the user's file system names it.
void IPrintPath(const char* label, const char16_t* path)
{
    char16_t shown[MAX_PATH];
    ExePathToDisplay(path, shown, arrsize(shown));
    char utf8[3072];
    StrToUtf8(utf8, shown, sizeof(utf8));
    // The label is 8-bit text and takes the same route through UTF-16 to UTF-8 as in
    // IDownloadPrint. The path is already UTF-16 and needs only the second step.
    char16_t wideLabel[256];
    StrFromAnsi(wideLabel, label, arrsize(wideLabel));
    char labelUtf8[768];
    StrToUtf8(labelUtf8, wideLabel, sizeof(labelUtf8));
    fprintf(stderr, "%s %s\n", labelUtf8, utf8);
    fflush(stderr);
}

// The status line of the patch window for the tracker's figures.
void IStatus(const DownloadTrackInfo& info, char* line, unsigned chars)
{
    switch (info.phase)
    {
    case DOWNLOAD_PHASE_DOWNLOADING:
        // The byte count is cut down while the speed is rounded to the nearest KB: 1023999 bytes
        // gives 999, and 1536 bytes per second gives 2. From 1024000 bytes on, whole MB and a
        // tenth are passed separately: 2560000 gives 2 and 5.
        if (info.bytes < TERM_MB)
            StrPrintfAnsi(line, chars, ConstTxtEmbGet(TEXT_DOWNLOADING_KB), info.bytes >> 10, (info.speed + 512) >> 10);
        else
            StrPrintfAnsi(line, chars, ConstTxtEmbGet(TEXT_DOWNLOADING_MB), info.bytes / TERM_MB,
                          (info.bytes / 102400) % 10, (info.speed + 512) >> 10);
        break;
    case DOWNLOAD_PHASE_DECOMPRESSING: StrCopyAnsi(line, ConstTxtEmbGet(TEXT_DECOMPRESSING), chars); break;
    case DOWNLOAD_PHASE_DONE: StrCopyAnsi(line, ConstTxtEmbGet(TEXT_LOADING), chars); break;
    case DOWNLOAD_PHASE_FAILED: StrCopyAnsi(line, ConstTxtEmbGet(TEXT_FAILED), chars); break;
    default: StrCopyAnsi(line, ConstTxtEmbGet(TEXT_CONNECTING), chars); break;
    }
    // The tracker leaves -1 while the count is unknown, as when it is not connected or the request
    // set is still being made; the line then ends without a count.
    if (info.filesLeft < 0)
        return;
    char left[128];
    // Only a count of exactly 1 takes the singular text; 0 takes the plural.
    StrPrintfAnsi(left, arrsize(left), ConstTxtEmbGet(info.filesLeft == 1 ? TEXT_FILE_LEFT : TEXT_FILES_LEFT),
                  (unsigned)info.filesLeft);
    StrCatAnsi(line, ", ", chars);
    StrCatAnsi(line, left, chars);
}

class CTermPatchView final : public IDnPatchView
{
public:
    CTermPatchView(char16_t* installFolder, unsigned chars) : m_folder(installFolder), m_chars(chars) {}

    int Update(unsigned fileCliState, const DownloadTrackInfo& progress) override
    {
        // Once a failure has been printed, here or through ShowFailure or ShowInstallFailure,
        // every later round answers 0 and prints nothing.
        if (m_ended)
            return 0;
        if (fileCliState > FILECLI_STATE_COMPLETE)
        {
            // The failure is shown and, on a terminal, acknowledged at once.
            IDownloadPrint(ConstTxtEmbGet(TEXT_CANNOT_CONNECT));
            m_ended = true;
            return 0;
        }
        // The folder is settled only after the connection stands. A folder that fails validation
        // leaves m_ready false, so the next connected round tries again.
        if (m_folder && !m_ready && (fileCliState == FILECLI_STATE_CONNECTED || fileCliState == FILECLI_STATE_COMPLETE))
            AcceptFolder();
        const uint32_t now = ExeTimeGetMs();
        char line[256];
        IStatus(progress, line, arrsize(line));
        const bool phaseMoved = progress.phase != m_phase;
        // The downloading line last printed may be a second old, and a fast download has
        // finished since: the figures it ended with come before the next phase's line.
        if (phaseMoved && m_phase == DOWNLOAD_PHASE_DOWNLOADING && progress.bytes)
        {
            // IStatus picks its text by phase, so a copy with the phase put back gives the
            // downloading line with the final byte count. It is skipped when it equals the line
            // last printed.
            DownloadTrackInfo ended = progress;
            ended.phase = DOWNLOAD_PHASE_DOWNLOADING;
            char last[256];
            IStatus(ended, last, arrsize(last));
            if (StrCmpAnsi(last, m_line))
                IDownloadPrint(last);
        }
        // A line needs moved figures and a text that differs from the last one printed. Within the
        // same second it also needs a phase change or 100 percent. The unsigned subtraction stays
        // right when the millisecond clock wraps.
        if (progress.change != m_change && (phaseMoved || now - m_lineMs >= TERM_LINE_MS || progress.percent == 100) &&
            StrCmpAnsi(line, m_line))
        {
            IDownloadPrint(line);
            StrCopyAnsi(m_line, line, arrsize(m_line));
            m_lineMs = now;
        }
        // Both are stored every round, printed or not, so phaseMoved is true only in the round
        // where the phase changes.
        m_change = progress.change;
        m_phase = progress.phase;
        return 1;
    }

    // The patch view has no folder and is ready from the start; the installer waits for
    // AcceptFolder to succeed.
    bool IsReadyForExecutable() override { return !m_folder || m_ready; }

    void ShowInstallFailure() override
    {
        IDownloadPrint(ConstTxtEmbGet(TEXT_CANNOT_INSTALL));
        m_ended = true;
    }

    void ShowFailure(const char* message) override
    {
        IDownloadPrint(message);
        m_ended = true;
    }

    void Repaint() override {}

private:
    // The installer takes the registered folder, else the one it was given.
    void AcceptFolder()
    {
        char16_t registered[MAX_PATH];
        // The registered path ends in a file name, which is cut off. The result overwrites the
        // caller's buffer, so the patcher sees the folder chosen here.
        if (InGetInstallPath(arrsize(registered), registered) && registered[0])
            PathRemoveFilename(m_folder, registered, m_chars);
        if (!InFolderValidate(0, m_chars, m_folder))
            return;
        IPrintPath("Installing Orrendel to:", m_folder);
        m_ready = true;
    }

    // Borrowed from the caller and written in place: it must outlive the view, which never frees
    // it.
    char16_t* m_folder; // the installer's folder; null for the patch view
    unsigned m_chars;
    bool m_ready = false;
    bool m_ended = false;
    uint32_t m_change = 0xFFFFFFFF;
    // No phase has this value, so the first round counts as a phase change but not as the end of a
    // download.
    uint32_t m_phase = 0xFFFFFFFF;
    uint32_t m_lineMs = 0;
    char m_line[256] = {};
};

class CTermDiscView final : public IDnDiscView
{
public:
    void SetProgress(unsigned percent) override
    {
        // Prints only when the tens digit moves: after 40, a 47 is silent and a 52 prints 52%.
        if (percent / 10 == m_shown / 10 && m_shown != 0xFFFFFFFF)
            return;
        m_shown = percent;
        char line[256];
        StrPrintfAnsi(line, arrsize(line), "%s %u%%", ConstTxtEmbGet(TEXT_INSTALLING), percent);
        IDownloadPrint(line);
    }
    bool Pump() override { return true; }
    int AskForDisc(unsigned disc) override
    {
        char line[256];
        StrPrintfAnsi(line, arrsize(line), ConstTxtEmbGet(TEXT_INSERT_DISC), disc);
        IDownloadPrint(line);
        return 0; // nobody to put it in
    }

private:
    unsigned m_shown = 0xFFFFFFFF;
};

IDnPatchView* ITermOpenPatch()
{
    return new CTermPatchView(nullptr, 0);
}

IDnPatchView* ITermOpenInstall(char16_t* installFolder, unsigned chars)
{
    return new CTermPatchView(installFolder, chars);
}

// The uninstall flag is ignored: the answer is 0, run the installed copy, in either case.
int ITermInstallChoice(const char16_t* installPath, int)
{
    IPrintPath(ConstTxtEmbGet(TEXT_INSTALLED_AT), installPath);
    IDownloadPrint(ConstTxtEmbGet(TEXT_RUN_INSTALLED));
    return 0;
}

void ITermShowError(const char* message)
{
    IDownloadPrint(message);
}

void ITermRepairProgress(uint64_t done, uint64_t total)
{
    static unsigned s_tenth = 0xFFFFFFFF;
    // An empty total counts as finished. Otherwise the tenth is cut down: 37 of 120 gives 3,
    // printed as 30%.
    const unsigned tenth = total ? (unsigned)(done * 10 / total) : 10;
    if (tenth == s_tenth)
        return;
    // The value outlives the call, so it is reset at the end; a later repair then prints from its
    // first tenth again.
    s_tenth = done == total ? 0xFFFFFFFF : tenth;
    char line[256];
    StrPrintfAnsi(line, arrsize(line), "%s %u%%", ConstTxtEmbGet(TEXT_REPAIRING), tenth * 10);
    IDownloadPrint(line);
}

IDnDiscView* ITermOpenDisc()
{
    return new CTermDiscView();
}

// Filled by position, so the order must follow the members of DnUi.
const DnUi s_terminal = {ITermOpenPatch,      ITermOpenInstall,    ITermInstallChoice,
                         ITermShowError,      ITermRepairProgress, ITermOpenDisc};

} // namespace

void IDownloadPrint(const char* text)
{
    // A UTF-16 unit needs at most three UTF-8 bytes, so 3072 bytes hold whatever fits in these
    // 1024 units.
    char16_t wide[1024];
    StrFromAnsi(wide, text, arrsize(wide));
    char utf8[3072];
    StrToUtf8(utf8, wide, sizeof(utf8));
    fprintf(stderr, "%s\n", utf8);
    fflush(stderr);
}

void DownloadSetUi(const DnUi* ui)
{
    s_ui.store(ui);
}

const DnUi* DownloadGetUi()
{
    const DnUi* ui = s_ui.load();
    return ui ? ui : &s_terminal;
}

const DnUi* DownloadTerminalUi()
{
    return &s_terminal;
}
