// The interface's start: the render device and its display mode, the adapter warnings, the frame
// system, the UI context and the root frame; and the end that undoes them.
#include "Vy/Ui/UiStart.h"

#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameIdle.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Sound/Snd.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Ui/UiLocal.h"
#include "Vy/Ui/UiRoot.h"

#include <cstring>

namespace
{

// The start flag that asks for the OpenGL ES back end.
constexpr unsigned UI_PARAM_FLAG_GLES = 11;
// This type number goes to both GrDeviceCreate and GrDeviceEnumDisplayMode, so that the listed
// modes belong to the back end that was created; without the start flag both get 0.
constexpr int UI_DEVICE_GLES = 2;
constexpr uint32_t UI_DEVICE_METRIC_VENDOR = 17;
constexpr uint32_t UI_DEVICE_METRIC_DEVICE_ID = 18;
// A bit mask (bits 15, 24 and 25) handed to GrDeviceDisableCaps when PARAM_NOSHADERS is set.
constexpr uint32_t UI_NOSHADERS_CAPS = 0x3008000;
constexpr uint32_t UI_FORM_FILE = 96337;
constexpr uint32_t UI_GAMEPAD_SETTINGS_FILE = 382125;
constexpr unsigned UI_KEY_REMAP_ENTRIES = 117;
constexpr uint32_t UI_INLINE_IMAGE_ART = 192402;
constexpr Vec2 UI_INLINE_IMAGE_ART_DIMS = {128, 128};
constexpr Vec2 UI_INLINE_IMAGE_CELL = {16, 16};
constexpr unsigned UI_PREF_VALUE_LANGUAGE = 10;
constexpr unsigned UI_PREF_VALUE_LANGUAGE_AUDIO = 11;
constexpr unsigned UI_PREF_FLAG_AUDIO_MATCHES_TEXT = 19;
// The languages tried, in order, when the saved one may not be used.
constexpr uint32_t UI_LANGUAGE_FALLBACK_LAST = 10;

// Embedded texts of the start's alerts.
enum : int
{
    UI_TEXT_ADAPTER_CONTINUE = 56,
    UI_TEXT_ADAPTER_WARNING = 57,
    UI_TEXT_DRIVER_ERROR = 58,
    UI_TEXT_NO_DEVICE = 59,
};

constexpr UiMockProfile s_mockProfiles[] = {
    {u"SteamDeck", 1280, 800, 96, 2, 1},
};

// Adapters, by PCI vendor and an inclusive range of device ids.
struct IAdapterRange
{
    // Both ends belong to the range, so a single device is written with its id twice.
    uint32_t vendor, first, last;
};
// Looked up at every start, whatever adapter the preferences remember.
constexpr IAdapterRange s_adapterAlwaysWarn[] = {
    {0x10DE, 0x20, 0x20},     {0x10DE, 0x28, 0x2D},     {0x10DE, 0x2E, 0x2F},
    {0x10DE, 0xA0, 0xA0},     {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// Looked up only when the adapter differs from the remembered one. Changing to another adapter and
// back therefore makes a listed one warn again.
constexpr IAdapterRange s_adapterWarnOnce[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57},
    {0x1002, 0x5159, 0x515A}, {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157},
    {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A}, {0x8086, 0x1132, 0x1132},
    {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x100, 0x10F},   {0x10DE, 0x110, 0x11F},   {0x10DE, 0x150, 0x15F},
};

// The smaller modes tried, in order, when neither the wanted full-screen mode nor a window works.
struct IFallbackMode
{
    uint32_t width, height, colorBits;
};
constexpr IFallbackMode s_fallbackModes[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// One size and depth the adapter offers, with its refresh rates in ascending order.
struct IDisplayMode
{
    uint32_t width, height, colorBits;
    // IAddDisplayMode keeps this list sorted and free of duplicates.
    TArray<uint32_t> rates;
};

UiStartRecord s_startRecord;
// Owned here: set by UiContextCreate, deleted and nulled by UiContextDestroy. The accessors assert
// that it is set.
UiContext* s_context;
void (*s_gameContextCreate)();
void (*s_gameContextDestroy)();
HGrDevice s_device; // the interface's device, from UiInitialize to UiShutdown
// This flag and the next record how far UiInitialize got, so that UiShutdown undoes only the steps
// that were taken.
bool s_driverHandler;
bool s_impostors;

bool IAdapterIn(const IAdapterRange* table, unsigned count, uint32_t vendor, uint32_t device)
{
    for (unsigned i = 0; i < count; ++i)
        if (table[i].vendor == vendor && device >= table[i].first && device <= table[i].last)
            return true;
    return false;
}

// Files a rate under the entry of the same size and depth, making that entry on first sight. The
// list holds plain pointers, which the caller must delete.
void IAddDisplayMode(TArray<IDisplayMode*>* modes, uint32_t width, uint32_t height, uint32_t bits,
                     uint32_t rate)
{
    IDisplayMode* mode = nullptr;
    for (IDisplayMode* m : *modes)
        if (m->width == width && m->height == height && m->colorBits == bits)
            mode = m;
    if (!mode)
    {
        mode = new IDisplayMode{width, height, bits, TArray<uint32_t>()};
        modes->Add(mode);
    }
    // Stops at the first rate that is not below the new one. With 60 and 75 stored, 70 stops at
    // index 1 and the list becomes 60, 70, 75; a second 75 also stops at index 1, is found equal
    // and is dropped.
    unsigned at = 0;
    while (at < mode->rates.Count() && mode->rates[at] < rate)
        ++at;
    if (at < mode->rates.Count() && mode->rates[at] == rate)
        return;
    mode->rates.Insert(at, rate);
}

// A message box with an embedded text; the user's answer (1 OK).
int IAlert(int text)
{
    return InMessageBox(0, ConstTxtEmbGet(text), "Orrendel Quenmar", IN_MB_OK | IN_MB_ICONERROR);
}

// Registered by UiInitialize once the device has been accepted. The user answers the box before
// the program is asked to quit.
void IOnDriverError(const EventHandlerHdr*, const void*)
{
    IAlert(UI_TEXT_DRIVER_ERROR);
    LogMsg(LOG_ERROR, "Driver internal error encountered.");
    EventQuit();
}

// Warns about an adapter known to misbehave; false when the start must end.
bool ICheckAdapter(HGrDevice device)
{
    const uint32_t vendor = GrDeviceGetMetric(device, UI_DEVICE_METRIC_VENDOR);
    const uint32_t id = GrDeviceGetMetric(device, UI_DEVICE_METRIC_DEVICE_ID);
    bool warn = IAdapterIn(s_adapterAlwaysWarn, arrsize(s_adapterAlwaysWarn), vendor, id);
    if (!warn)
    {
        // The vendor fills the upper half and the low 16 bits of the device id the lower: vendor
        // 0x8086 with device 0x2562 gives 0x80862562.
        const uint32_t packed = vendor << 16 | (id & 0xFFFF);
        // An equal value means that an earlier start already dealt with this adapter, so the
        // warn-once table is not consulted. Adapters that are in neither table are remembered too.
        if (packed != PrefGetValue(UI_PREF_VALUE_LAST_DEVICE))
        {
            // Stored before asking, so that a declined warning is not repeated next time.
            PrefSetValue(UI_PREF_VALUE_LAST_DEVICE, packed);
            warn = IAdapterIn(s_adapterWarnOnce, arrsize(s_adapterWarnOnce), vendor, id);
        }
    }
    if (!warn)
        return true;
    LogMsg(LOG_ERROR, "Interface: adapter %04x:%04x is known to misbehave", vendor, id);
    char text[1024];
    StrPrintfAnsi(text, sizeof(text), "%s\n\n%s", ConstTxtEmbGet(UI_TEXT_ADAPTER_WARNING),
                  ConstTxtEmbGet(UI_TEXT_ADAPTER_CONTINUE));
    // Every answer but 1 counts as declining, and UiInitialize then closes the device and quits.
    if (InMessageBox(0, text, "Orrendel Quenmar", IN_MB_OK) != 1)
        return false;
    // The device had validated before the box was shown. It is validated again after the answer,
    // and a failure here ends the start just as a declined warning does.
    return GrDeviceValidate(device) != 0;
}

// The start record's volumes (percent) and sound switches, handed to the sound layer. The detail
// settings of the map wait for a map: the map applies its own preferences when it is made.
void IApplyAudio(const UiStartRecord& r)
{
    // The cast comes before the division, so 75 percent gives 0.75; dividing the integers would
    // turn everything below 100 into 0.
    SndSetMasterVolume((float)r.volMaster / 100);
    // Pairs each sound type number with its field of the record. The type numbers do not follow
    // the order of the fields, so each pair must be kept together.
    const struct
    {
        unsigned type;
        uint32_t percent;
    } volumes[] = {{3, r.volMusic}, {0, r.volBackground}, {1, r.volEffect}, {4, r.volDialog}, {2, r.volUi}};
    for (const auto& v : volumes)
        SndSetTypeVolume(v.type, (float)v.percent / 100);
    SndSetQuality((int)r.soundQuality);
    SndSetHardwareMixing(r.soundHardware3d ? 1 : 0);
    SndSetBackgroundPlay(r.soundGlobalFocus ? 1 : 0);
}

// The saved language of a use, else the first of 0 to 10 the rules allow; false when none is.
bool IStartLanguage(uint32_t saved, unsigned use)
{
    uint32_t reason = 0;
    if (UiLanguageSet(saved, use, &reason))
        return true;
    LogMsg(LOG_DEBUG, "Interface: language %u refused for use %u (reason %u)", saved, use, reason);
    // The first accepted language ends the search, so lower numbers win. If 0 is refused and 1 and
    // 2 are allowed, 1 is set.
    for (uint32_t language = 0; language <= UI_LANGUAGE_FALLBACK_LAST; ++language)
        if (UiLanguageSet(language, use, &reason))
            return true;
    LogMsg(LOG_ERROR, "Interface: no language allowed for use %u", use);
    return false;
}

// The text language must be settled first: when audio follows text, UiLanguageGet answers the
// language really in use, which may be a fallback and not the saved one. The files are registered
// after both uses are settled. A use for which no language is allowed is only logged and does not
// stop the start.
void IStartLanguages()
{
    IStartLanguage(PrefGetValue(UI_PREF_VALUE_LANGUAGE), UI_LANGUAGE_USE_TEXT);
    const uint32_t audio = PrefGetFlag(UI_PREF_FLAG_AUDIO_MATCHES_TEXT) ? UiLanguageGet(UI_LANGUAGE_USE_TEXT)
                                                                       : PrefGetValue(UI_PREF_VALUE_LANGUAGE_AUDIO);
    IStartLanguage(audio, UI_LANGUAGE_USE_AUDIO);
    UiLanguageRegisterFiles();
}

// Every font of the font table under its set, size step and face, with the file of each of its
// character ranges, then the text styles.
void IRegisterFonts()
{
    // The character ranges are shared by all fonts, so they are built once, outside the loop over
    // the rows.
    FrameFontRange ranges[CONST_FONT_RANGES];
    for (unsigned i = 0; i < CONST_FONT_RANGES; ++i)
        ranges[i] = {ConstFontGetCharRanges()[i].first, ConstFontGetCharRanges()[i].last};
    for (unsigned row = 0; row < CONST_FONTS; ++row)
    {
        const ConstFontRow* font = ConstFontGet(row);
        // The entries of names point into paths, so this buffer must stay in scope until
        // FrameFontRegister has returned.
        char16_t paths[CONST_FONT_RANGES][32];
        const char16_t* names[CONST_FONT_RANGES];
        for (unsigned i = 0; i < CONST_FONT_RANGES; ++i)
        {
            // A range without a file keeps its slot with a null name. Leaving it out would shift
            // the later names away from the ranges of the same index.
            names[i] = nullptr;
            if (const uint32_t fileId = ConstArchiveNameToFileId(font->files[i]))
            {
                FileMakeArchivePath(fileId, paths[i]);
                names[i] = paths[i];
            }
        }
        const FrameFontExtents extents = {(int32_t)font->metric1, (int32_t)font->metric2};
        FrameFontRegister(font->first, font->second, font->third, font->flag, &extents,
                          CONST_FONT_RANGES, names, ranges, font->offset);
    }
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i)
    {
        const ConstTextStyleRow* style = ConstTxtStyleGet(i);
        const uint32_t color = ConstTxtStyleGetArgb(style);
        FrameTextStyleRegister(style->index, style->font, style->flags, &color, style->name);
    }
}

} // namespace

// A null or empty name gives null, which UiInitialize and UiCreateDevice take as a start without a
// profile.
const UiMockProfile* UiFindMockProfile(const char16_t* name)
{
    if (!name || !name[0])
        return nullptr;
    for (const UiMockProfile& profile : s_mockProfiles)
        if (!StrCmpI(profile.name, name))
            return &profile;
    return nullptr;
}

// Creates the device, fills in the metrics of both the full-screen and the windowed mode, then
// selects modes until one validates: the wanted full-screen mode, the window, and last the
// fallback table. A mode counts as working only when GrDeviceValidate accepts it, and each failed
// attempt falls through to the next.
int UiCreateDevice(HGrDevice* out, uint32_t safeStart, const UiMockProfile* profile)
{
    const int type = ParamGetFlag(UI_PARAM_FLAG_GLES) ? UI_DEVICE_GLES : 0;
    const HGrDevice device = GrDeviceCreate(type, 0, HGrDevice());
    *out = device;
    if (!device)
        return 0;

    TArray<IDisplayMode*> modes;
    uint32_t w, h, bits, rate;
    // The enumeration yields one row per size, depth and rate, and ends at the first index it
    // refuses. Rows that differ only in rate are merged into one entry.
    for (unsigned i = 0; GrDeviceEnumDisplayMode(type, 0, i, &w, &h, &bits, &rate); ++i)
        IAddDisplayMode(&modes, w, h, bits, rate);
    const uint32_t wantX = PrefGetValue(UI_PREF_VALUE_SCREEN_X);
    const uint32_t wantY = PrefGetValue(UI_PREF_VALUE_SCREEN_Y);
    const IDisplayMode* wanted = nullptr;
    // The saved size counts only when the adapter offers exactly that size at 24 bits, the depth
    // that is set for full screen below.
    for (const IDisplayMode* m : modes)
        if (m->width == wantX && m->height == wantY && m->colorBits == 24)
            wanted = m;
    // These values stay when the saved size is not offered or a safe start is asked for. Refresh 0
    // stays when the saved rate is not among those of the wanted mode: with 1920 x 1080 and 75
    // saved but only 60 offered, the result is 1920 x 1080 with refresh 0.
    uint32_t fullX = 800, fullY = 600, refresh = 0;
    if (wanted && !safeStart)
    {
        fullX = wantX;
        fullY = wantY;
        const uint32_t saved = PrefGetValue(UI_PREF_VALUE_REFRESH);
        for (uint32_t r : wanted->rates)
            if (r == saved)
                refresh = saved;
    }
    // This also frees the entry that wanted points to, so wanted must not be used from here on.
    // The size and rate have been copied out above.
    for (IDisplayMode* m : modes)
        delete m;

    // Both modes are described before either is selected, so a failed full-screen attempt can go
    // on to the window with its metrics in place.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(UI_PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(UI_PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH,
                          profile ? profile->windowWidth : PrefGetValue(UI_PREF_VALUE_WINDOW_X));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT,
                          profile ? profile->windowHeight : PrefGetValue(UI_PREF_VALUE_WINDOW_Y));
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, fullX);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, fullY);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 24);
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
    {
        GrDeviceSetModeMetric(device, mode, GR_METRIC_GAMMA, PrefGetValue(UI_PREF_VALUE_GAMMA));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_VSYNC, PrefGetFlag(UI_PREF_FLAG_VSYNC));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_MULTISAMPLE, PrefGetEnum(UI_PREF_ENUM_MULTISAMPLE));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_MATERIAL_LEVEL, PrefGetEnum(UI_PREF_ENUM_SHADER_QUALITY));
        GrDeviceSetModeMetric(device, mode, GR_METRIC_TEXTURE_FILTER, PrefGetValue(UI_PREF_VALUE_TEX_FILTER));
    }
    GrDeviceSetTitle(device, u"Orrendel Quenmar");

    const bool windowed = PrefGetFlag(UI_PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_WINDOWED);
    // PARAM_MCE asks for full screen even with a mock profile or a windowed preference. Otherwise
    // a profile always starts in a window, so that its own size applies.
    if (ParamGetFlag(PARAM_MCE) || (!profile && !windowed))
    {
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
        if (GrDeviceValidate(device))
            return 1;
    }
    // The borderless window replaced the old windowed-full-screen flag once.
    if (PrefGetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN))
    {
        PrefSetValue(UI_PREF_VALUE_BORDERLESS, 2);
        PrefSetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    // Read only now, because the step above may just have changed the preference.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, PrefGetValue(UI_PREF_VALUE_BORDERLESS));
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (GrDeviceValidate(device))
        return 1;

    LogMsg(LOG_ERROR, "Interface: the windowed mode failed; trying smaller full-screen modes");
    // The last attempts drop multisampling and the chosen refresh rate, as both were picked for
    // the wanted mode and may not suit the smaller ones.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, 0);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    for (const IFallbackMode& m : s_fallbackModes)
    {
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, m.width);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, m.height);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, m.colorBits);
        if (GrDeviceValidate(device))
            return 1;
    }
    // The device stays in *out even though no mode works, and the caller has to close it.
    return 0;
}

// Each early return closes the local device handle itself, because s_device is not set yet and
// UiShutdown would not find it. The UI context, created first, is left for UiShutdown to destroy.
// A second call without a shutdown between them hits the assertion in UiContextCreate.
int UiInitialize(const UiStartRecord* record)
{
    UiContextCreate();
    s_startRecord = *record;

    const UiMockProfile* profile = UiFindMockProfile(ParamGetString(PARAM_MOCK));
    HGrDevice device;
    if (!UiCreateDevice(&device, s_startRecord.safeStart, profile))
    {
        LogMsg(LOG_ERROR, "Interface: no render device or display mode could be had");
        IAlert(UI_TEXT_NO_DEVICE);
        // The handle is null when the device itself could not be created, and set when only the
        // display modes failed.
        if (device)
            HandleClose(device);
        EventQuit();
        return 0;
    }
    if (!ICheckAdapter(device))
    {
        HandleClose(device);
        EventQuit();
        return 0;
    }
    EventRegisterHandler(EVENT_DRIVER_ERROR, IOnDriverError, 0);
    s_driverHandler = true;

    // The device is made current and loses the unwanted capabilities before the frame system
    // starts on it.
    GrDeviceSetCurrent(device);
    if (ParamGetFlag(PARAM_NOSHADERS))
        GrDeviceDisableCaps(device, UI_NOSHADERS_CAPS);
    FrameInitialize(device);
    // The controls' process-wide parts: the marked-up text's tag tables (without them every tag
    // of a marked-up text is skipped: no line breaks, colours or links) and the gamepad cursor's
    // image control.
    CtlStartup();
    // An idle interface draws nothing and waits for input.
    FrameSetDrawOnChange(true);
    // A profile brings its own dpi, so screen mode 1 is set whatever the scaling preference says;
    // without a profile the dpi passed is 0.
    if (profile)
        FrameSetScreenMode(1, profile->dpi);
    else
        FrameSetScreenMode(PrefGetFlag(UI_PREF_FLAG_DPI_SCALING) ? 1 : 0, 0);
    IStartLanguages();
    FrameSetUiScale(profile ? profile->uiScale : PrefGetEnum(UI_PREF_ENUM_UI_SCALE));
    // The sound layer follows the window's focus; the device stays the graphics core's current
    // one, the interface's handle is closed at its end.
    SndSetWindow((void*)GrDeviceGetWindow(device));
    // From here on UiShutdown owns the handle and closes it.
    s_device = device;

    // Without the interface: the player sees the world only.
    if (ParamGetFlag(PARAM_NOUI))
        FrameShowInterface(false);
    FrameSetKeyRemapTable(UI_KEY_REMAP_ENTRIES, ConstKeyGetDefaultBindings());
    UiGamepadStart();
    IApplyAudio(s_startRecord);
    ImpostorStartup();
    s_impostors = true;
    ModelSetEffectFiles(MODEL_EFFECTS_FILE_ID, nullptr);
    IRegisterFonts();
    char16_t inlineArt[32];
    FileMakeArchivePath(UI_INLINE_IMAGE_ART, inlineArt);
    CtlTextMlSetBullet(inlineArt, UI_INLINE_IMAGE_ART_DIMS, {0, 0}, UI_INLINE_IMAGE_CELL, {0, 0});
    char16_t gamepad[32];
    FileMakeArchivePath(UI_GAMEPAD_SETTINGS_FILE, gamepad);
    UiLoadGamepadSettings(gamepad);
    char16_t forms[32];
    FileMakeArchivePath(UI_FORM_FILE, forms);
    FrameLoadFormFile(forms);
    UiIconInit();
    return 1;
}

// Needs a successful UiInitialize before it, which has started the frame system and loaded the
// form file.
void UiCreateRoot()
{
    UiGamepadSetCursorArt();
    if (FeatureIsEnabled(FEATURE_ON_SCREEN_KEYBOARD))
        CtlEditSetKeyboardEnabled(true);
    FrameCreate(0, 0, 0, UiRootFrameProc, 0, u"Root");
    FrameApplyForm(0, u"SCREEN");
}

// May run after a failed start or none at all: the handler, device, impostor and context steps are
// guarded by their flag or handle. The frame system and controls are shut down before the device
// is closed, since the frame system was started on that device.
void UiShutdown()
{
    CtlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    UiInputReleaseIcons();
    if (s_driverHandler)
    {
        EventUnregisterHandler(EVENT_DRIVER_ERROR, IOnDriverError);
        s_driverHandler = false;
    }
    if (s_device)
        SndSetWindow(nullptr);
    if (s_impostors)
        ImpostorShutdown();
    s_impostors = false;
    UiIconShutdown();
    FrameShutdown();
    CtlShutdown();
    if (s_device)
        HandleClose(s_device);
    // Cleared so that a repeated shutdown does not close the same handle twice.
    s_device = HGrDevice();
    if (s_context)
        UiContextDestroy();
}

// Must run before UiContextCreate. If it is set later, the running context never gets its create
// call but still gets the destroy call at its end.
void UiContextSetGameProcs(void (*create)(), void (*destroy)())
{
    s_gameContextCreate = create;
    s_gameContextDestroy = destroy;
}

// The context is stored before the game's procedure runs, so that procedure can already call
// UiContextGet.
void UiContextCreate()
{
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = new UiContext{};
    s_context->createMinutes = s_context->lastNoticeMinutes = TimeGetMinutes2001();
    DistrictCountsCreate();
    if (s_gameContextCreate)
        s_gameContextCreate();
}

// Undoes UiContextCreate in reverse: the game's part goes first, while UiContextGet still answers,
// then the district counts, and the context itself last.
void UiContextDestroy()
{
    ASSERT_TEXT(s_context, "s_context");
    if (s_gameContextDestroy)
        s_gameContextDestroy();
    DistrictCountsDestroy();
    delete s_context;
    s_context = nullptr;
}

UiContext* UiContextGet()
{
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

// The key must point to four words. Setting the stored key again returns early, so the times and
// district counts go on undisturbed; a different key resets the counts as well as the times.
void UiContextSetAccount(const uint32_t key[4])
{
    ASSERT_TEXT(s_context, "s_context");
    if (!memcmp(s_context->accountKey, key, sizeof(s_context->accountKey)))
        return;
    memcpy(s_context->accountKey, key, sizeof(s_context->accountKey));
    DistrictCountsReset();
    s_context->createMinutes = s_context->lastNoticeMinutes = TimeGetMinutes2001();
}

// Points at the module's own copy, so the pointer stays valid, but the next UiInitialize changes
// what it shows.
const UiStartRecord* UiGetStartRecord()
{
    return &s_startRecord;
}

// Only the state is forgotten: the device is not closed and the driver handler not unregistered.
// The game's create and destroy procedures stay set.
void UiStartResetForTests()
{
    s_startRecord = UiStartRecord{};
    if (s_context)
        UiContextDestroy();
    s_driverHandler = false;
    s_impostors = false;
    s_device = HGrDevice();
}
