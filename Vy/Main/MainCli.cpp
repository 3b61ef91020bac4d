// The client's event context: the start record, the create handler with the road to the game
// (headless patch, or the patcher and then the game), the game's start, the event handlers and
// the teardown at the context's end.
#include "Base/Os/Install/Install.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/HashKey.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndMix.h"
#include "Net/FileCli/FileCli.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Download/DnTrack.h"
#include "Vy/Main/Main.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiStart.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr float MAIN_HEADLESS_POLL_S = 0.01f;
constexpr unsigned MAIN_FRAME_CAP = 60;
constexpr unsigned MAIN_TERRITORIES = 7;
constexpr uint32_t MAIN_SOUND_CATEGORIES_FILE = 175192;

// Output kinds of the sound layer.
enum : int
{
    MAIN_SOUND_KIT = 1,
    MAIN_SOUND_DSOUND = 2,
    MAIN_SOUND_MUTE = 3,
    MAIN_SOUND_NONE = 4,
};

// Preference rows of the start record.
enum : unsigned
{
    PREF_STRING_EMAIL = 0,
    PREF_STRING_SECURITY_CHARACTER = 2,
    PREF_VALUE_TERRITORY = 21,
};

MainStartInfo s_startInfo;
bool s_active;
bool s_networkStarted;
uint32_t s_lastProgressChange = 0xFFFFFFFF;

void ICopyString(char16_t* field, unsigned chars, const char16_t* primary, const char16_t* fallback)
{
    StrCopy(field, primary[0] || !fallback ? primary : fallback, chars);
}

void MainSetActive(int active)
{
    const bool on = active != 0;
    if (on == s_active)
        return;
    s_active = on;
    SndSetAppActive(on);
    UiSetFrameRateLimit(on ? 0 : MAIN_FRAME_CAP);
}

void MainOnActivate(const EventHandlerHdr* hdr, const void* data)
{
    // Only a full-screen device follows the application's activation; none exists yet.
    (void)hdr;
    (void)data;
}

void MainOnFocusGain(const EventHandlerHdr*, const void*)
{
    MainSetActive(1);
}

void MainOnFocusLoss(const EventHandlerHdr*, const void*)
{
    MainSetActive(0);
}

void MainOnTick(const EventHandlerHdr* hdr, const void* data)
{
    uint32_t elapsed = 0;
    if (hdr->bytes >= sizeof(elapsed))
        memcpy(&elapsed, data, sizeof(elapsed));
    UiSetFrameRateLimit(s_active ? 0 : MAIN_FRAME_CAP);
    if (PropGetSlot(PROP_SLOT_AGENT))
        AgentUpdate(elapsed);
}

void MainOnShutdown(const EventHandlerHdr*, const void*)
{
    if (!EventIsPlayback())
        PrefShutdown();
    UiShutdown();
    if (PropGetSlot(PROP_SLOT_AGENT))
        AgentClear(true);
    if (s_networkStarted)
    {
        // Leaves a game server the player is on before the connection goes.
        MissionCliShutdown();
        NetGameClientShutdown();
        s_networkStarted = false;
    }
    CompositeReleaseAll();
    ModelFlushUnused();
    // A texture still loading (a model that outlives the game) reads from the archive, which
    // closes after this context has ended.
    GrTextureCloseFiles();
    SndShutdown();
}

// Preference records go to the servers: the account's through the authentication connection, the
// character's through the character client.
int MainSendPrefs(unsigned location, const uint8_t* record, unsigned bytes)
{
    return location == PREF_LOCATION_ACCT ? NetGameClientSetAuthData(bytes, record) : CharCliSendPrefData(bytes, record);
}

// A headless run ends with its reason in the log and on the terminal.
void IHeadlessEnd(const char* text)
{
    LogMsg(LOG_ERROR, "%s", text);
    fprintf(stderr, "%s\n", text);
    EventQuit();
}

// Logs the download's progress when it moved since the last line (and always at 100 %).
void ILogHeadlessProgress(unsigned state)
{
    uint32_t change, percent, phase, bytes, speed;
    int32_t filesLeft;
    DownloadGetProgress(&change, &percent, &phase, &bytes, &speed, &filesLeft);
    if (change == s_lastProgressChange && percent != 100)
        return;
    s_lastProgressChange = change;
    if (state == DOWNLOAD_HEADLESS_EXECUTABLE)
        LogMsg(LOG_DEBUG, "Download executable progress: %u%%", percent);
    else if (filesLeft >= 0) // unknown while the request's files are being worked out
        LogMsg(LOG_DEBUG, "Download manifest progress: %u files remaining (%u%%)", (unsigned)filesLeft, percent);
}

void MainPollHeadlessPatch(const EventHandlerHdr*, const void*)
{
    const unsigned state = DownloadHeadlessStep();
    switch (state)
    {
    case DOWNLOAD_HEADLESS_CONNECTING: break;
    case DOWNLOAD_HEADLESS_EXECUTABLE:
    case DOWNLOAD_HEADLESS_MANIFEST: ILogHeadlessProgress(state); break;
    case DOWNLOAD_HEADLESS_PATCHED:
        IHeadlessEnd("Executable patched, shutting down.");
        return;
    case DOWNLOAD_HEADLESS_COMPLETE:
        // The patch may end between two polls: its last progress is logged all the same.
        ILogHeadlessProgress(DOWNLOAD_HEADLESS_MANIFEST);
        MainStartGame();
        return;
    default:
        IHeadlessEnd("Download failed, shutting down.");
        return;
    }
    EventSetTimer(MAIN_HEADLESS_POLL_S, MainPollHeadlessPatch, 0);
}

} // namespace

void MainCliGetStartInfo(MainStartInfo* info)
{
    MemZero(info, sizeof(*info));
    info->flags = 0;
    info->prefFlag54 = PrefGetFlag(54);
    info->prefFlag78 = PrefGetFlag(78);
    const char16_t* email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT_TEXT(email, "email");
    ICopyString(info->email, arrsize(info->email), ParamGetString(PARAM_EMAIL), email);
    info->safeStart = OsInputIsKeyDownAsync(OS_KEY_ALT) && OsInputIsKeyDownAsync(OS_KEY_CTRL) &&
                      OsInputIsKeyDownAsync(OS_KEY_SHIFT);
    info->postProcess = PrefGetFlag(44);
    info->soundGlobalFocus = PrefGetFlag(55);
    info->soundHardware3d = PrefGetFlag(56);
    info->softwareSound3d = !ParamGetFlag(PARAM_FMOD) && PrefGetFlag(106);
    ICopyString(info->password, arrsize(info->password), ParamGetString(PARAM_PASSWORD), nullptr);
    const char16_t* character = PrefGetString(PREF_STRING_SECURITY_CHARACTER);
    ASSERT_TEXT(character, "securityCharacterName");
    ICopyString(info->securityCharacterName, arrsize(info->securityCharacterName), ParamGetString(PARAM_CHARACTER),
                character);
    info->reflections = PrefGetEnum(2);
    info->shadowQuality = PrefGetEnum(4);
    info->terrainQuality = PrefGetEnum(5);
    info->textureLod = PrefGetValue(22);
    info->noLod = PrefGetFlag(84);
    info->volMaster = PrefGetValue(39);
    info->volMusic = PrefGetValue(27);
    info->volBackground = PrefGetValue(24);
    info->volDialog = PrefGetValue(25);
    info->volEffect = PrefGetValue(26);
    info->volUi = PrefGetValue(28);
    info->soundQuality = PrefGetValue(19);
}

const MainStartInfo* MainCliGetStartRecord()
{
    return &s_startInfo;
}

void MainOnCreate(const EventHandlerHdr* hdr, const void* data)
{
    if (hdr->bytes >= sizeof(EventStartMsg) + sizeof(MainStartInfo))
        memcpy(&s_startInfo, (const uint8_t*)data + sizeof(EventStartMsg), sizeof(s_startInfo));
    EventRegisterHandler(EVENT_QUIT, MainOnShutdown, 0);
    EventRegisterHandler(EVENT_ACTIVATE_APP, MainOnActivate, 0);
    EventRegisterHandler(EVENT_FOCUS_GAINED, MainOnFocusGain, 0);
    EventRegisterHandler(EVENT_FOCUS_LOST, MainOnFocusLoss, 0);
    EventRegisterHandler(EVENT_TICK, MainOnTick, 1);
    EventSetFrameRateCap(MAIN_FRAME_CAP);

    // The generator's seed from the real-time clock.
    const uint64_t now = TimeGetRealTime();
    const uint32_t lo = (uint32_t)now, hi = (uint32_t)(now >> 32);
    const uint32_t words[2] = {((lo >> 10) | (hi << 22)) ^ ~lo, ~hi ^ lo};
    uint32_t seeds[2];
    HashKeyFromBytes(&seeds[0], &words[0], 4);
    HashKeyFromBytes(&seeds[1], &words[1], 4);
    RandomSeed(seeds[0], seeds[1]);

    ModelSetKeepUnused(true);
    if (EventIsPlayback())
        ModelSuspendImpostors(true);
    if (InGetTerritory() >= MAIN_TERRITORIES)
        InWriteTerritory(PrefGetValue(PREF_VALUE_TERRITORY));

    const int image = ParamGetFlag(PARAM_IMAGE) != 0;
    const int update = ParamGetFlag(PARAM_UPDATE) || ParamGetFlag(PARAM_REPAIR);
    if (ParamGetFlag(PARAM_NOPATCHUI))
    {
        DownloadHeadlessBegin(image, 0);
        DownloadTrackStart(0, 0);
        LogMsg(LOG_DEBUG, "Download progress: connecting");
        MainPollHeadlessPatch(nullptr, nullptr);
        return;
    }
    if (DownloadCheck(!MainInstIsRunInPlace(), image, update, 0, ParamGetFlag(PARAM_FQDN)))
        MainStartGame();
    else
        EventQuit();
}

void MainStartGame()
{
    MainCompositeStart();
    if (!NetGameClientInit(FileCliGetClientPort(), ParamGetString(PARAM_PORTAL)[0] ? ParamGetString(PARAM_PORTAL) : nullptr,
                           ParamGetValue(PARAM_PORTAL_PORT)))
    {
        EventQuit();
        return;
    }
    s_networkStarted = true;
    MissionCliRegisterEvents();
    // What the network start-up gives the preferences: where records go, the account's territory.
    PrefDataSetSendProc(MainSendPrefs);
    PrefSetTerritoryProc(NetGameClientGetAccountTerritory);
    // Without a display the game window cannot open: the patched client says so and ends.
    if (!OsX11GetDisplay())
    {
        if (MainCompositeEndIfDamaged(false))
            return;
        const char* text = "Orrendel is up to date; without a display its game window cannot open.";
        LogMsg(LOG_DEBUG, "%s", text);
        fprintf(stderr, "%s\n", text);
        EventQuit();
        return;
    }
    if (!UiInitialize(&s_startInfo))
        return;
    UiSetFrameRateLimit(s_active ? 0 : MAIN_FRAME_CAP);

    int output = -1;
    if (ParamGetFlag(PARAM_NOSOUND))
        output = MAIN_SOUND_NONE;
    else if (ParamGetFlag(PARAM_MUTE))
        output = MAIN_SOUND_MUTE;
    else if (ParamGetFlag(PARAM_DSOUND))
        output = MAIN_SOUND_DSOUND;
    else if (ParamGetFlag(PARAM_SNDASIO))
    {
        SndSetKeyValue(SND_KEY_KIT_ASIO, 1);
        output = MAIN_SOUND_KIT;
    }
    else if (ParamGetFlag(PARAM_SNDWINMM))
    {
        SndSetKeyValue(SND_KEY_KIT_WINMM, 1);
        output = MAIN_SOUND_KIT;
    }
    else if (ParamGetFlag(PARAM_SNDFASTBUF))
        SndSetKeyValue(SND_KEY_KIT_FASTBUF, 1);
    else if (ParamGetFlag(PARAM_FMOD))
        output = MAIN_SOUND_KIT;
    if (output >= 0)
        SndSetDevicePref(output);
    char16_t categories[8];
    FileMakeArchivePath(MAIN_SOUND_CATEGORIES_FILE, categories);
    SndLoadCategories(categories);
    SndInit(0);

    UiCreateRoot();
    MainCompositeEndIfDamaged(true);
    if (ParamGetFlag(PARAM_LODFULL))
    {
        ModelForceFullDetail(true);
        ModelSuspendImpostors(true);
    }
    DownloadSplashClose();
}
