// The preference store's changes, saves, defaults and lifecycle.
#include "Vy/Pref/Pref.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/PrApiLocal.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrConstLocal.h"
#include "Vy/Pref/PrData.h"

namespace
{

// Runs the preference store from start to shutdown: it fills in defaults, loads saved data over
// them and decides when changes are saved. The public setters check their arguments and call the
// raw setters with saving on; these come back to PrefScheduleFlush, which marks the location dirty
// and arms its timer. When the timer fires, ISaveTimer sends the account or character data or
// writes the local data, and a completed save clears the dirty bit and the flush record. Those two
// pieces of state belong together and are reset together. PrefInit has to come first, because the
// accessors assert that the store is initialized.
constexpr uint32_t PREF_DELAY_NONE = 0xFFFFFFFF;
constexpr uint32_t s_delay[] = {3000, 30000}; // by volatility
constexpr uint32_t PREF_RETRY_MS = 3000;      // a send the servers did not take
constexpr unsigned PREF_FLAG_CHAT_FILTER_HIGH = 2;
constexpr unsigned PREF_FLAG_CHAT_FILTER_OFF = 3;
constexpr unsigned PREF_FLAG_POST_PROCESS = 44;
constexpr unsigned PREF_FLAG_BLOOM_HD = 98;
constexpr unsigned PREF_FLAG_FXAA = 99;
constexpr unsigned PREF_FLAG_SSAO = 100;
constexpr unsigned PREF_ENUM_REFLECTIONS = 2;
constexpr unsigned PREF_ENUM_SHADOW = 4;
constexpr unsigned PREF_ENUM_TERRAIN = 5;
constexpr unsigned PREF_ENUM_UI_SCALE = 6;
constexpr unsigned PREF_VALUE_TEXTURE_LOD = 22;
constexpr unsigned PREF_VALUE_MOBILE_UI_SCALE = 41;
constexpr unsigned PREF_WINDOW_CHAR = 96; // the character's only window

// One record for each location. The delay is PREF_DELAY_NONE while no flush is scheduled, which as
// the largest number gives way to any real delay in PrefScheduleFlush.
struct PrefFlush
{
    bool pending;
    uint32_t firstMs; // of the first change since the last save
    uint32_t delay;   // of the pending timer
};

PrefFlush s_flush[PREF_LOCATION_COUNT];
PrefTerritoryProc s_territoryProc;

void ISaveTimer(const EventHandlerHdr* hdr, const void* data);

// Leaves the timer alone, as it runs from the timer's own handler; PrApiClearFlush can kill it as
// well.
void ISaved(unsigned location)
{
    s_flush[location] = {false, TimeGetMs(), PREF_DELAY_NONE};
    g_prefDirtyFlags &= ~(1u << location);
}

void ISetTimer(unsigned location, uint32_t delay)
{
    // The old timer goes first, so that a location has one timer at a time.
    EventKillTimer(ISaveTimer, location);
    EventSetTimer((float)delay / 1000.0f, ISaveTimer, location);
    s_flush[location].delay = delay;
}

void ISaveTimer(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT(hdr->bytes >= sizeof(EventTimerMsg));
    EventTimerMsg msg;
    MemCopy(&msg, data, sizeof(msg));
    ASSERT_TEXT(g_prefDirtyFlags != 0, "s_dirtyFlags != 0");
    const unsigned location = msg.param;
    switch (location)
    {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR:
        if (!PrefIsDirty(location))
            break;
        // The dirty bit is cleared only after the send was accepted. On failure the flush stays
        // pending with its first change time.
        if (PrefDataSend(location))
            ISaved(location);
        else
        {
            // Kept dirty and tried again, so that a change is not lost at logout.
            LogMsg(LOG_ERROR, "Pref: preferences of location %u not sent; trying again", location);
            ISetTimer(location, PREF_RETRY_MS);
        }
        break;
    case PREF_LOCATION_LOCAL:
        if (!PrefIsDirty(location))
            break;
        PrefDataSaveLocal();
        ISaved(location);
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'location'");
    }
}

// Turns an enum value into its index in the row's table. A value that is not listed gives index 0.
uint32_t IEnumIndex(unsigned pref, uint32_t value)
{
    const PrefEnumInfo* info = PrConstGetEnumInfo(pref);
    ASSERT_TEXT(info->valueCount, "tableCount");
    for (unsigned i = 0; i < info->valueCount; ++i)
        if (info->values[i] == value)
            return i;
    return 0;
}

// Every row of the location to its default, through the raw setters without saving.
void ILocationDefaults(unsigned location, const PrefGraphics& graphics)
{
    PrefFlagInfo flag;
    // The lookup moves pref to the next row of this location, and the loop's increment steps past
    // it so that the same row is not found again.
    for (unsigned pref = 0; PrConstNextFlag(location, &pref, &flag); ++pref)
        PrefSetFlagRaw(pref, pref == PREF_FLAG_POST_PROCESS ? graphics.postProcess : g_prFlagDefault[pref].value, 0);
    PrefStringInfo string;
    for (unsigned pref = 0; PrConstNextString(location, &pref, &string); ++pref)
        PrefSetStringRaw(pref, u"", 0);
    PrefValueInfo value;
    for (unsigned pref = 0; PrConstNextValue(location, &pref, &value); ++pref)
    {
        const PrefDefault& def = g_prValueDefault[pref];
        // The table's number stands unless the row's kind replaces it with the system language, a
        // detected setting or the first mapped client value. Of the detected value rows only the
        // texture one has a result; others get 0.
        uint32_t number = def.value;
        if (def.kind == PREF_DEFAULT_USER_LANGUAGE)
            number = (uint32_t)OsGetUserLanguage();
        else if (def.kind == PREF_DEFAULT_DETECT)
            number = pref == PREF_VALUE_TEXTURE_LOD ? graphics.textureLod : 0;
        else if (def.kind == PREF_DEFAULT_FIRST_MAPPING)
        {
            const PrefMapping* table = nullptr;
            unsigned count = 0;
            value.getMappingProc(pref, &table, &count);
            number = table && count ? table[0].clientValue : 0;
        }
        PrefSetValueRaw(pref, number, 0);
    }
    PrefEnumInfo enumeration;
    for (unsigned pref = 0; PrConstNextEnum(location, &pref, &enumeration); ++pref)
    {
        // The default table holds values, not indexes, so the result goes through IEnumIndex
        // before it is set. Detected rows other than reflections and shadow take the terrain
        // result.
        uint32_t number = g_prEnumDefault[pref].value;
        if (g_prEnumDefault[pref].kind == PREF_DEFAULT_DETECT)
            number = pref == PREF_ENUM_REFLECTIONS ? graphics.reflections
                     : pref == PREF_ENUM_SHADOW    ? graphics.shadow
                                                   : graphics.terrain;
        PrefSetEnumIndex(pref, IEnumIndex(pref, number), 0);
    }
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeyMapRaw(PREF_KEYS, ConstKeyGetDefaultBindings(), 0);
}

// Detected rows get 0 here instead of a new look at the graphics adapter. Local rows are not
// touched.
void IServerDefaults()
{
    PrefGraphics none{};
    ILocationDefaults(PREF_LOCATION_ACCT, none);
    ILocationDefaults(PREF_LOCATION_CHAR, none);
}

} // namespace

// A timer left running after the bits are cleared could find nothing dirty and trip the assertion
// in ISaveTimer, hence the option to kill it.
void PrApiClearFlush(unsigned location, bool killTimer)
{
    s_flush[location] = {false, TimeGetMs(), PREF_DELAY_NONE};
    g_prefDirtyFlags &= ~(1u << location);
    if (killTimer)
        EventKillTimer(ISaveTimer, location);
}

// Picks graphics settings from capability bits, memory in whole MiB and two levels. With caps
// 0x8100, 64 MiB and both levels 1 it gives reflections 2, terrain 3, shadow 2 and texture LOD 0;
// post-processing stays 0 because bit 0x2000000 is missing.
void PrefGuessGraphics(uint32_t caps, uint64_t memoryBytes, uint32_t level1, uint32_t level2, PrefGraphics* out)
{
    const uint64_t mib = memoryBytes >> 20;
    const bool shaders = caps & 0x100;
    out->reflections = shaders && mib >= 32 ? (level2 < 1 ? 1 : level2 == 1 ? 2 : 3) : 0;
    out->terrain = shaders && mib >= 16 && (level1 || level2) ? (mib > 32 && (caps & 0x8000) ? 3 : 2) : 1;
    out->shadow = mib > 32 && level2 >= 1 ? 2 : 1;
    out->postProcess = (caps & 0x8000) && (caps & 0x2000000) && mib >= 64 && level1 >= 1 ? 1 : 0;
    // Needs post-processing to be on as well as both bits of 0x440000. With the level of 1 that
    // PrefDetectGraphics passes, this and extra1 are 0.
    out->extra2 = out->postProcess && mib >= 128 && (caps & 0x440000) == 0x440000 && level1 >= 2 ? 1 : 0;
    out->extra1 = (caps & 0x2008000) == 0x2008000 && level1 >= 2 ? 1 : 0;
    // The limits are inclusive: 8 MiB gives 2, 9 to 16 MiB give 1, and anything above gives 0.
    out->textureLod = mib <= 8 ? 2 : mib <= 16 ? 1 : 0;
}

void PrefDetectGraphics(PrefGraphics* out)
{
    uint32_t caps = 0, memory = 0;
    char16_t name[128];
    // A failed query counts as no capabilities and no memory, which leads to reflections 0,
    // terrain 1, shadow 1, no post-processing and texture LOD 2.
    if (!GrDeviceGetAdapterIdentifier(0, 0, arrsize(name), name, &caps, &memory))
        caps = memory = 0;
    PrefGuessGraphics(caps, memory, 1, 1, out);
}

// Leaves the cleared stores as they are: the default tables are not applied, no adapter is queried
// and no local data is loaded.
void PrefResetForTests()
{
    PrApiClearStores();
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        PrApiClearFlush(location, false);
    s_territoryProc = nullptr;
    g_prefInitialized = true;
}

void PrefInit()
{
    PrApiClearStores();
    g_prefInitialized = true;
    for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        PrApiClearFlush(location, false);
    PrefGraphics graphics;
    PrefDetectGraphics(&graphics);
    ILocationDefaults(PREF_LOCATION_ACCT, graphics);
    ILocationDefaults(PREF_LOCATION_CHAR, graphics);
    ILocationDefaults(PREF_LOCATION_LOCAL, graphics);
    // Comes after the defaults, which would otherwise overwrite what was loaded.
    PrefDataLoadLocal();
    // Applied last so that it wins over the loaded data, and without saving, so the override does
    // not itself schedule a write.
    if (ParamGetFlag(PARAM_UISIZENORMAL))
    {
        PrefSetEnumIndex(PREF_ENUM_UI_SCALE, IEnumIndex(PREF_ENUM_UI_SCALE, 0), 0);
        PrefSetValueRaw(PREF_VALUE_MOBILE_UI_SCALE, 2, 0);
    }
}

void PrefShutdown()
{
    // A dirty local location is written at once instead of waiting for its timer. Account and
    // character data are not sent here.
    if (g_prefInitialized && PrefIsDirty(PREF_LOCATION_LOCAL) && !EventIsPlayback())
        PrefDataSaveLocal();
}

void PrefResetServerPrefs()
{
    PREF_ASSERT_INIT();
    // Pending changes are dropped before the rows are reset, so they are not sent any more. The
    // resets below pass 0 for save and leave both locations clean.
    PrApiClearFlush(PREF_LOCATION_ACCT, true);
    PrApiClearFlush(PREF_LOCATION_CHAR, true);
    // Windows need their own loop because ILocationDefaults does not cover them.
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefWindowResetRaw(pref, 0);
    IServerDefaults();
}

void PrefLoadAccount(unsigned bytes, const void* data)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(bytes || !data, "bytes || !data");
    PrefDataApply(PREF_LOCATION_ACCT, bytes, data);
}

void PrefLoadCharacter(unsigned bytes, const void* data)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(bytes || !data, "bytes || !data");
    PrefWindow window;
    PrefGetWindow(PREF_WINDOW_CHAR, &window);
    // Closes the character's window before the new data is applied, so that an open state from
    // before does not carry over. The raw setter tells listeners about it.
    if (window.flags & 1)
    {
        window.flags &= ~1u;
        PrefSetWindowRaw(PREF_WINDOW_CHAR, window, 0);
    }
    PrefDataApply(PREF_LOCATION_CHAR, bytes, data);
}

void PrefScheduleFlush(unsigned location, unsigned volatility)
{
    ASSERT_TEXT(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    ASSERT_TEXT(volatility < arrsize(s_delay), "volatility < arrsize(s_delay)");
    // During playback the location is not even marked dirty, so nothing is saved later either.
    if (EventIsPlayback())
        return;
    PrefFlush& flush = s_flush[location];
    const uint32_t now = TimeGetMs();
    uint32_t elapsed = 0;
    if (!flush.pending)
    {
        flush.pending = true;
        // The time of the first change is kept for the whole batch, so further changes of the same
        // kind do not push the save back.
        flush.firstMs = now;
    }
    else
        elapsed = now - flush.firstMs;
    // The delay counts from the first change, and the test keeps the subtraction from going below
    // zero. A window change at 0 ms sets 30000; a value change at 1000 ms leaves 2000, which is
    // shorter, so both are saved at 3000 ms.
    const uint32_t remaining = s_delay[volatility] > elapsed ? s_delay[volatility] - elapsed : 0;
    ISetTimer(location, remaining < flush.delay ? remaining : flush.delay);
    g_prefDirtyFlags |= 1u << location;
}

void PrefSetTerritoryProc(PrefTerritoryProc proc)
{
    s_territoryProc = proc;
}

uint32_t PrefGetEnum(unsigned pref)
{
    PREF_ASSERT_INIT();
    return PrConstGetEnumInfo(pref)->values[PrefGetEnumIndex(pref)];
}

int PrefWindowIsOpen(unsigned pref)
{
    PrefWindow window;
    PrefGetWindow(pref, &window);
    return window.flags & 1;
}

int PrefWindowGetFlag6(unsigned pref)
{
    PrefWindow window;
    PrefGetWindow(pref, &window);
    return (window.flags >> 6) & 1;
}

int PrefWindowIsDefault(unsigned pref)
{
    PrefWindow window, standard;
    PrefGetWindow(pref, &window);
    PrefWindowGetDefault(pref, &standard);
    return PrefWindowEqual(window, standard);
}

// Territories 5 and 6 force level 3 whatever the flags say. Otherwise the high flag wins over the
// off flag, and with neither set the level is 1.
unsigned PrefGetChatFilterLevel()
{
    PREF_ASSERT_INIT();
    const uint32_t territory = s_territoryProc ? s_territoryProc() : 0;
    if (territory == 5 || territory == 6)
        return 3;
    if (PrefGetFlag(PREF_FLAG_CHAT_FILTER_HIGH))
        return 2;
    return PrefGetFlag(PREF_FLAG_CHAT_FILTER_OFF) ? 0 : 1;
}

// Level 1 is expressed by clearing both flags. Level 3 also clears both, as it comes from the
// territory and has no flag.
void PrefSetChatFilterLevel(unsigned level)
{
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_HIGH, level == 2);
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, level == 0);
}

uint32_t PrefGetPostProcessFlags()
{
    // The bits of 0x1D are set in every result. Bloom and FXAA together add 0x02 and 0x20, giving
    // 0x3F.
    return 0x1D | (PrefGetFlag(PREF_FLAG_BLOOM_HD) ? 0x02 : 0) | (PrefGetFlag(PREF_FLAG_FXAA) ? 0x20 : 0) |
           (PrefGetFlag(PREF_FLAG_SSAO) ? 0x40 : 0);
}

void PrefSetEnum(unsigned pref, uint32_t value)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    PrefSetEnumIndex(pref, IEnumIndex(pref, value), 1);
}

void PrefSetFlag(unsigned pref, uint32_t value)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_FLAGS, "pref < PREF_FLAGS");
    PrefSetFlagRaw(pref, value, 1);
}

void PrefSetString(unsigned pref, const char16_t* text)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    PrefSetStringRaw(pref, text, 1);
}

void PrefSetValue(unsigned pref, uint32_t value)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    // Rows with the check flag report a value out of range before the raw setter clamps it; other
    // rows are clamped without a report.
    if ((info->flags & PREF_VALUE_CHECK) && info->clampProc)
    {
        const uint32_t clamped = info->clampProc(pref, value);
        if (clamped != value)
        {
            LogMsg(LOG_ERROR, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, value,
                   clamped);
            ASSERT_TEXT(clamped == value, "clampedValue == clientValue");
        }
    }
    PrefSetValueRaw(pref, value, 1);
    // The raw setter sends no message for values, so it is sent here, even when nothing changed.
    // It reads the value back to report the clamped one.
    FrameBroadcastMsg(PREF_MSG_VALUE_CHANGED, pref, PrefGetValue(pref));
}

void PrefSetWindow(unsigned pref, const PrefWindow& window)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefSetWindowRaw(pref, window, 1);
}

void PrefWindowSetOpen(unsigned pref, int open)
{
    PrefWindow window;
    PrefGetWindow(pref, &window);
    // Changes bit 0 only; position and other flags are written back as they were read.
    window.flags = open ? window.flags | 1 : window.flags & ~1u;
    PrefSetWindowRaw(pref, window, 1);
}

void PrefWindowReset(unsigned pref)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    PrefWindowResetRaw(pref, 1);
}

void PrefSetKeyMap(unsigned count, const uint32_t* keys)
{
    PREF_ASSERT_INIT();
    ASSERT_TEXT(count == PREF_KEYS, "count == KEYS");
    PrefSetKeyMapRaw(count, keys, 1);
}
