// Administrator rights for installing, and the relaunch that asks for them.
//
// The process counts as an administrator when it runs as root. A player who is not gets the
// program restarted at exit through pkexec, which asks for the rights, as long as the program
// runs under its proper name; otherwise the player is told that the folder cannot be made. The
// policy value "EnableLUA" keeps its place: with it off, only systems older than the version this
// program reports would refuse outright.
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace
{

constexpr char16_t POLICY_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// The version the program counts as: a system whose elevation prompt exists and that reports the
// version the program's manifest does not name.
constexpr unsigned REPORTED_MAJOR = 6;
constexpr unsigned REPORTED_MINOR = 2;

std::atomic<int> s_relaunch;
std::atomic<InAdminProc> s_adminProc{nullptr};

int IInIsAdministrator()
{
    InAdminProc proc = s_adminProc.load();
    return proc ? proc() : geteuid() == 0;
}

uint32_t IInReadEnableLua()
{
    uint32_t value = 0;
    RegKey* key = nullptr;
    const uint32_t error = RegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), POLICY_KEY, REG_KEY_READ, &key);
    if (error)
    {
        // Named as the file that holds it: the key's path alone names no file on this system.
        char file[4096];
        RegGetRootFile(REG_ROOT_LOCAL_MACHINE, file, sizeof(file));
        LogMsg(LOG_DEBUG, "Failed to open registry key (%u): %s, key %S", error, file, POLICY_KEY);
        return 0;
    }
    if (!OsRegGetDword(key, u"EnableLUA", &value))
        LogMsg(LOG_DEBUG, "Failed to read registry value(%u): %s", EXE_ERROR_FILE_NOT_FOUND, "EnableLUA");
    RegCloseKey(key);
    return value;
}

// The restart that was to ask for the rights cannot start (pkexec missing, say): the player
// learns it on the terminal, the log keeps it, and the run ends as a failure.
void IInRelaunchFailed()
{
    LogMsg(LOG_ERROR, "Elevation: the restart with administrator rights (pkexec) cannot start");
    fprintf(stderr, "Orrendel could not restart to ask for administrator rights: pkexec cannot be "
                    "started. Run it as a user who may write its folder.\n");
    fflush(stderr);
    ExeSetExitStatus(1);
}

int IInElevationError()
{
    InMessageBox(0, InStrGet(5), InStrGet(0), IN_MB_ICONERROR);
    return 0;
}

} // namespace

int InCheckElevation()
{
    if (REPORTED_MAJOR < 6)
        return 1;
    if (IInIsAdministrator())
        return 1;
    const bool uacOff = IInReadEnableLua() == 0;
    if (uacOff && REPORTED_MINOR < 2)
        return IInElevationError();
    char16_t self[MAX_PATH];
    IInGetProgramPath(self, MAX_PATH);
    if (!OsPatchIsProgramName(self))
        return IInElevationError();
    s_relaunch.store(1);
    return 0;
}

int InElevationIsPending()
{
    return s_relaunch.load();
}

void InRelaunchElevated()
{
    if (!s_relaunch.exchange(0))
        return;
    char16_t self[MAX_PATH];
    if (!PathGetModuleName(nullptr, self, MAX_PATH) || !self[0])
    {
        IInRelaunchFailed();
        return;
    }
    // The parameters: the command line without its first token and the blanks after it.
    const char16_t* cursor = OsCmdGetLine();
    StrTokenize(&cursor, nullptr, 0, u" \"\t\r\n\x1a");
    while (*cursor == u' ')
        ++cursor;
    InShellExecuteInfo info = {};
    info.mask = IN_SEE_MASK_UNICODE;
    info.verb = u"runas";
    info.file = self;
    info.parameters = cursor;
    info.show = 1;
    if (!InShellExecuteEx(&info))
        IInRelaunchFailed();
}

void InSetAdminProc(InAdminProc proc)
{
    s_adminProc.store(proc);
}

void IInResetElevationForTests()
{
    s_relaunch.store(0);
    s_adminProc.store(nullptr);
}
