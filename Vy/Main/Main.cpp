// Start and shutdown of the client: runtime, crash texts, parameters, the log and the data
// folders that everything the client writes goes to, the install decision, the archive and the
// preferences, then the client's event context.
#include "Vy/Main/Main.h"

#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ErrDump/ErrWatchdog.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeQuit.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Install/Install.h"
#include "Base/Os/OsSys.h"
#include "Base/Os/OsX11.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/Window/X11/GrWindow.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Environment/EnvMap.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/PathEngine/PeApi.h"
#include "Engine/Map/Props/PropsRow.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Map/Zones/ZnRow.h"
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/Shore/ShrRow.h"
#include "Engine/Sound/SndOpenAlLoad.h"
#include "Net/Dll/GcDll.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Web/GcWeb.h"
#include "Vy/Const/Const.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Cinematic/CinematicCli.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Vy/Ui/UiResume.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnArchive.h"
#include "Vy/Download/DnBloat.h"
#include "Vy/Download/DnUi.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Param/Param.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Social/Social.h"
#include "Vy/Trade/TradeCli.h"
#include "Vy/Ui/UiAccountUnlock.h"
#include "Vy/Ui/Account/ActConciseOffer.h"
#include "Vy/Ui/Account/ActCreate.h"
#include "Vy/Ui/Account/ActDlgAuth.h"
#include "Vy/Ui/Account/ActDlgLogin.h"
#include "Vy/Ui/Account/ActEdit.h"
#include "Vy/Ui/Account/ActFrLogin.h"
#include "Vy/Ui/Dialog/UiDialogs.h"
#include "Vy/Ui/Options/Options.h"
#include "Vy/Ui/GameView/GmApi.h"
#include "Vy/Ui/GameView/GmContext.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/Loading/LdFrame.h"
#include "Vy/Ui/Pregame/UiChKindChoice.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/Store/StoreWindow.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiStart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// The crash reporter's texts are embedded texts 42 to 51.
constexpr int MAIN_CRASH_TEXT_FIRST = 42;

// The status of a run that the loss of its display ended.
constexpr int MAIN_EXIT_DISPLAY_LOST = 1;

LogQueue* s_logReader;
unsigned s_logFile;
bool s_patcherStarted;
// Orders a request to end (a signal, the display's loss) against the creation of the client's
// context: before it exists the start ends itself, once it exists the event system quits it.
constinit CritSect s_contextLock = CRITSECT_STATIC_INIT;
bool s_contextCreated; // under s_contextLock

// The orderly end asked for from another thread: the client's context quits, and the steps
// after the run step close the archive and the log.
void IMainRequestEnd()
{
    CritSectScope scope(&s_contextLock);
    if (s_contextCreated)
        EventQuit();
}

void IMainOnQuitSignal(int)
{
    IMainRequestEnd();
}

// The X server went away: no window can be shown any more, so the program ends, as a failure.
void IMainOnDisplayLost()
{
    ExeSetExitStatus(MAIN_EXIT_DISPLAY_LOST);
    fprintf(stderr, "Vy: the connection to the display was lost; ending\n");
    IMainRequestEnd();
}

// The preference mappings: the login method's is the login frame's, the others the interface's.
void IMainPrefMapping(unsigned valueId, const PrefMapping** table, unsigned* count)
{
    ActFrLoginGetValueMapping(valueId, table, count);
    if (!*count)
        GmApiGetPrefValueMapping(valueId, table, count);
}

// The login dialog's network diagnostic writes its report into the data folder.
void IMainLoginNetDiag()
{
    char16_t dataFolder[MAX_PATH];
    MainGetDataFolder(dataFolder, arrsize(dataFolder));
    NetDiagRun(dataFolder);
}

void IMainOpenLogFile(const char16_t* dataFolder)
{
    char16_t name[64];
    StrCopy(name, ProductGetShortName(), arrsize(name));
    StrCat(name, u".log", arrsize(name));
    char16_t path[MAX_PATH];
    PathAddFilename(path, dataFolder, name, arrsize(path));
    s_logFile = LogFileOpen(path);
    if (s_logFile)
        return;
    // Said where the user looks, once: the log cannot carry it.
    const int error = errno;
    char16_t shown[MAX_PATH];
    ExePathToDisplay(path, shown, arrsize(shown));
    char utf8[4 * MAX_PATH];
    StrToUtf8(utf8, shown, sizeof(utf8));
    fprintf(stderr, "Vy: cannot write the log file %s (%s)\n", utf8, strerror(error));
    LogMsg(LOG_ERROR, "Main: cannot open the log file %S", shown);
}

// A file the game server names (the character client asks once per file).
void IMainRequestServerFile(uint32_t fileId)
{
    DownloadRequestFiles(1, &fileId, 20);
}

// Registrations the start makes in a known order, before any other thread works: the orderly
// end, the render back ends (a device on interface 0 takes the first of Direct3D 9 and OpenGL ES 3
// whose adapter probe answers; Direct3D 9 draws through its layer over OpenGL ES on this
// platform), the derived constant tables, the language menu, the seams through which modules
// reach the ones above them and the libraries whose set-up belongs on the first thread.
void IMainRegister()
{
    // First, so that a signal or a lost display meets the orderly end from the start on.
    ExeQuitInstall(IMainOnQuitSignal);
    OsX11SetLostProc(IMainOnDisplayLost);
    // A second copy brings this one's window to the front instead of waiting for it.
    OsSingleInstanceSetFindProc(Win32WindowActivateRunning);
    // SIGQUIT (the terminal's Ctrl+\) writes the deadlock report of every thread.
    ExeThreadSetCheckFlags(EXE_THREAD_CHECK_DEADLOCK, 0);
    GrDeviceSetBackEnd(GR_INTERFACE_DX9, Dx9DdiExecute);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
    ConstStartup();
    LangStartup();
    AgentStartup();
    ConstSetRegionQuery(MissionCliIsRegionType5or6);
    // The game clients: their context slots and their messages of the game channel.
    MissionCliRegister();
    MissionCliSetPrefSource(PrefGetValue);
    CharCliRegister();
    CharCliSetFileRequestProc(IMainRequestServerFile);
    CharCliSetPrefDataProc(PrefLoadCharacter);
    CommCliRegister();
    ItemCliRegister();
    AccountCliRegister();
    CinematicCliRegister();
    MainCinematicHostInstall();
    GadgetCliRegister();
    static const GadgetHost s_gadgetHost = {AvGadgetHostCall,
                                            [](uint32_t token) { return MissionCliValidateTeam(token) != 0; }};
    GadgetCliSetHost(&s_gadgetHost);
    ItemCliSetViewProc(AvItemViewCall);
    // The interface offers to reconnect from the mission client's resume record.
    static const UiResumeSource s_resume = {
        [](UiResumeGame game, const uint8_t* characterGuid) {
            if (game == UI_RESUME_ACCOUNT_LAST_GAME)
                return characterGuid && MissionCliResumeRecordMatches(characterGuid) != 0;
            MissionResumeInfo info;
            return MissionCliGetResumeInfo(&info) != 0;
        },
        [] { MissionCliDeleteResumeRecord(); },
        [] { return MissionCliResume() != 0; },
    };
    UiResumeSetSource(&s_resume);
    UiAccountSetFeatureCounter(AccountCliGetFeatureAvailable);
    PartyCliRegister();
    TradeCliRegister();
    GuildCliRegister();
    SocialRegister();
    // What leaving a game server clears after the mission client itself, in this order.
    MissionCliAddLeaveStep(AccountCliReset);
    MissionCliAddLeaveStep(CinematicCliReset);
    MissionCliAddLeaveStep(CommCliReset);
    MissionCliAddLeaveStep(PartyCliReset);
    MissionCliAddLeaveStep(CharCliReset);
    MissionCliAddLeaveStep(ItemCliReset);
    MissionCliAddLeaveStep(GuildCliClearGuilds);
    MissionCliAddLeaveStep(TradeCliReset);
    MissionCliSetResumeReset(GuildCliReset); // a resume starts without the guilds of before
    UiGameRegister();
    UiContextSetGameProcs(GmContextCreate, GmContextDestroy);
    UiGameSetGameView(MainGameViewProc);
    MainRegisterHud();
    UiDialogRegister();
    OptRegister();
    ActRegister();
    UiRootAddClass(ChatRootClassProc);
    UiGameSetLoadingScreen(LdFrameProc);
    UiGameSetCreationScreen(CharCreateProc);
    UiGameSetStoreScreen(StoreFrameProc);
    UiGameSetAccountScreens(ActCreateProc, ActEditProc);
    UiGameSetConciseOffer(ActConciseOfferProc);
    UiPregameSetScreens({ActFrLoginProc, UiChSelectProc, UiCharKindChoiceProc, nullptr});
    UiGameSetPregameScreen(UiPregameFrameProc);
    SndSetOpenAlLoader(GcDllLoadOpenAl);
    PrConstSetMappingSource(IMainPrefMapping);
    ActSetNetDiagProc(IMainLoginNetDiag);
    DownloadBloatStartup();
    GcWebStartup();
    MainRegisterMapComponents();
}

} // namespace

void MainRegisterMapComponents()
{
    TrnRegister();
    ZnRegister();
    PropsRegister();
    MapWaterRegister();
    MapPathRegister();
    EnvMapRegister();
    CollRegister();
    ShrRegister();
    SightRegister();
    MapPeRegister();
    MainRegisterMapModels();
}

LogQueue* MainGetLogQueue()
{
    return s_logReader;
}

void MainStartup()
{
    PropStartup();
    ExeTimeGetMs(); // the tick's start value is chosen now, not at some later first use
    ErrDialogInstall();
    PathSetCurrentDirToProgram();
    for (unsigned i = 0; i < ERR_TEXTS; ++i)
        ErrSetText(i, ConstTxtEmbGet(MAIN_CRASH_TEXT_FIRST + (int)i));
    ParamParse();
    IMainRegister();

    // Everything the client writes goes below the user's data folder, never the current one.
    char16_t dataFolder[MAX_PATH];
    MainGetDataFolder(dataFolder, arrsize(dataFolder));
    ErrSetLogFolder(dataFolder);
    ErrSetDumpFolder(dataFolder);

    s_logReader = LogQueueCreate(0);
    if (ParamGetFlag(PARAM_LOG))
        IMainOpenLogFile(dataFolder);
    LogMsg(LOG_DEBUG, "Vy: started");
    ParamLogErrors();

    // Each early end asks the run step to return at once; the shutdown step still runs.
    if (ParamGetFlag(PARAM_EXIT))
    {
        ExeRequestExit();
        return;
    }
    MainInstSetRegistry();
    if (ParamGetFlag(PARAM_DIAG))
    {
        NetDiagRun(dataFolder);
        ExeRequestExit();
        return;
    }
    // The install choice, start-up errors and the patcher show in windows when there is a screen
    // to show them on, else on the terminal.
    DownloadUiStartup();
    if (!MainInstCheck(0))
    {
        ExeRequestExit();
        return;
    }
    if (const char16_t* host = ParamGetString(PARAM_AUTHSRV); host[0])
        NetGameClientSetAuthServer(host);
    s_patcherStarted = true;
    DownloadSetEnabled(1);
    if (!DownloadStartup())
    {
        ExeRequestExit();
        return;
    }
    PrefInit();
    MainStartInfo info;
    MainCliGetStartInfo(&info);
    CritSectScope scope(&s_contextLock);
    // Asked to end meanwhile (a signal, or the display went away while a window showed).
    if (ExeQuitGetSignal() || OsX11IsDisplayLost())
    {
        ExeRequestExit();
        return;
    }
    if (EventCreateContext(MainOnCreate, sizeof(info), &info, nullptr))
        s_contextCreated = true;
    else
        ExeRequestExit();
}

void MainShutdown()
{
    if (s_patcherStarted)
    {
        s_patcherStarted = false;
        DownloadShutdown();
    }
    LogQueueDestroy(s_logReader);
    s_logReader = nullptr;
    if (s_logFile)
    {
        LogFileClose(s_logFile);
        s_logFile = 0;
    }
    if (ParamGetFlag(PARAM_MCE))
        OsLaunchMediaCenter();
    InRelaunchElevated();
}
