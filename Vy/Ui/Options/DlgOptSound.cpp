// The audio page of the options window: volumes, sound quality, device options, defaults.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Options/OptLocal.h"
#include "Vy/Ui/UiDraw.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace optsound
{

constexpr uint32_t CHILD_STYLES = 0x300;

// Codes 1 and 3 to 12 are not free: the rows of s_volumes use them for their labels and sliders.
enum : uint32_t
{
    CHILD_HEADER = 0,
    CHILD_MASTER = 2,
    CHILD_FOCUS = 13,
    CHILD_QUALITY_TEXT = 14,
    CHILD_QUALITY_HINT = 15,
    CHILD_QUALITY_LABEL = 16,
    CHILD_QUALITY = 17,
    CHILD_STEREO = 18,
    CHILD_DEVICE = 19,
    CHILD_SOFTWARE_3D = 20,
    CHILD_DEFAULTS = 21,
    CHILD_MUSIC_STATUS = 22,
};

// The adaptive-music status icons: four 64 x 64 cells of one art file.
constexpr uint32_t MUSIC_STATUS_ART = 844000;
constexpr uint32_t MUSIC_STATUS_ICON_STYLES = 0x280;
constexpr uint32_t MUSIC_STATUS_MOUSE = 16;

// One image list shared by all instances of CMusicStatus. The class creates it in OnClassInit and
// closes it in OnClassShutdown, so an instance must not close it.
HFrameImageList s_musicIcons;

// The icon of the library's status, with its tooltip; nothing while there is no library.
class CMusicStatus : public CtlInstance<CMusicStatus>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_musicIcons, "!s_musicIcons");
        // The 128 x 128 art holds two cells across and two down, so the valid image numbers are 0
        // to 3. OptMusicStatusIcon must stay within them.
        s_musicIcons = UiImageListCreate(MUSIC_STATUS_ART, 0, UI_ART_OP, 18, {64, 64}, {128, 128}, 4);
    }
    static void OnClassShutdown()
    {
        if (s_musicIcons)
            HandleClose(s_musicIcons);
        // Clearing the handle after closing it lets a later OnClassInit pass its assertion and
        // keeps OnCreate from using a closed list.
        s_musicIcons = HFrameImageList();
    }

    void OnCreate(uintptr_t)
    {
        uint32_t image = 0, text = 0;
        // With no image list or no icon for the status, the frame simply stays empty. The status
        // is read once here, so a later change does not alter an existing icon.
        if (!s_musicIcons || !OptMusicStatusIcon(SndGetMusicLibraryStatus(), &image, &text))
            return;
        const CtlImageListRec icon = {s_musicIcons, image};
        const unsigned child = FrameCreate(m_frameId, MUSIC_STATUS_ICON_STYLES, 0, CtlImageListProc,
                                           (uintptr_t)&icon, nullptr);
        if (!child)
            return;
        FrameSetMouseFlags(child, MUSIC_STATUS_MOUSE, 0);
        UiTipSetText(child, 0, TextEncodeString(text));
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(0, 0, 1);
        layout->AddFrame(0, 0, 0, 1);
        layout->EndGroup();
    }
};

// FLAG_ numbers go to PrefSetFlag and VALUE_ numbers to PrefSetValue. The other volume preferences
// are given directly in s_volumes.
enum : unsigned
{
    FLAG_SOUND_EAX = 54,
    FLAG_GLOBAL_FOCUS = 55,
    FLAG_HARDWARE_3D = 56,
    FLAG_OPTIMIZE_STEREO = 78,
    FLAG_SOFTWARE_3D = 106,
    VALUE_QUALITY = 19,
    VALUE_MASTER = 39,
};

// Label, slider, label text, sound type (none for the master), preference value.
struct IVolumeRow
{
    uint32_t label, slider, text, type;
    unsigned value;
};
// Type 0 is a real sound type in the table below, so the mark for "no type" has to be a number
// outside the range in use.
constexpr uint32_t NO_TYPE = ~0u;
// Creation, layout, loading and notification all walk this table, so a new volume needs just a new
// row with unused child codes. The row order is the order on screen; the sound types need not
// follow it.
constexpr IVolumeRow s_volumes[] = {
    {1, CHILD_MASTER, 78870, NO_TYPE, VALUE_MASTER},
    {3, 4, 1413, 3, 27},
    {5, 6, 1411, 0, 24},
    {7, 8, 1412, 1, 26},
    {9, 10, 38705, 4, 25},
    {11, 12, 38706, 2, 28},
};

// Kinds 1 to 4 have the texts 83472 to 83475, so kind 3 gives 83474. Any other kind, negative ones
// included, falls back to 83471.
uint32_t IDeviceKindText(int kind)
{
    return kind >= 1 && kind <= 4 ? 83471 + (uint32_t)kind : 83471;
}

bool IFmod()
{
    return ParamGetFlag(PARAM_FMOD) != 0;
}

// The sound engine holds most of the live values and the preferences hold the saved copy. Refresh
// loads the controls, mainly from the engine. OnNotify sends a changed control to both sides at
// once, so there is no separate apply step. RestoreDefaults resets the engine and copies the
// result into the preferences.
class CSound : public CtlInstance<CSound>
{
public:
    void OnCreate(uintptr_t)
    {
        OptHeader(m_frameId, CHILD_HEADER, 1410, nullptr);
        for (const IVolumeRow& row : s_volumes)
        {
            OptText(m_frameId, row.label, row.text, CHILD_STYLES, nullptr);
            OptSlider(m_frameId, row.slider, 0, 100, 0, nullptr);
        }
        OptCheck(m_frameId, CHILD_FOCUS, 50543, false, nullptr, CHILD_STYLES);
        OptText(m_frameId, CHILD_QUALITY_TEXT, 1414, CHILD_STYLES, nullptr);
        OptText(m_frameId, CHILD_QUALITY_HINT, 50541, CHILD_STYLES, nullptr);
        OptText(m_frameId, CHILD_QUALITY_LABEL, 50542, CHILD_STYLES, nullptr);
        OptSlider(m_frameId, CHILD_QUALITY, 0, 4, 0, nullptr);
        OptCheck(m_frameId, CHILD_SOFTWARE_3D, 79620, false, nullptr, CHILD_STYLES);
        OptCheck(m_frameId, CHILD_STEREO, 83476, false, nullptr, CHILD_STYLES);
        // The name of the device kind is a string of its own, inserted as a parameter into text
        // 83470. The line is built once here and Refresh does not update it.
        const uint16_t* kind = TextEncodeString(IDeviceKindText(SndGetDevicePref()));
        if (const unsigned device = OptText(m_frameId, CHILD_DEVICE, 0, CHILD_STYLES, nullptr))
            CtlTextSetCodedText(device, TextEncodeStringArgs(83470, TEXT_PARAM_CODED_FIRST, kind, 0));
        OptButton(m_frameId, CHILD_DEFAULTS, 22, 0x440300, nullptr);
        // The image and text are dropped; the call is made to learn whether there is an icon at
        // all. The status frame asks again for itself when it is created.
        uint32_t image = 0, text = 0;
        if (OptMusicStatusIcon(SndGetMusicLibraryStatus(), &image, &text))
            FrameCreate(m_frameId, 0, CHILD_MUSIC_STATUS, CMusicStatus::FrameProc, 0, nullptr);
        Refresh();
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        // Each layout pass reloads the controls, so they also pick up settings changed elsewhere
        // since the page was made.
        Refresh();
        const float gap = FrameGetTextHeight(m_frameId) / 2;
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(CHILD_HEADER, 3, 0, 1);
        for (const IVolumeRow& row : s_volumes)
        {
            layout->AddSpacer(gap, 1, 0);
            layout->AddFrame(row.label, 3, 0, 1);
            layout->AddFrame(row.slider, 3, 0, 1);
        }
        layout->AddSpacer(gap, 1, 0);
        layout->AddFrame(CHILD_FOCUS, 3, 0, 1);
        layout->AddSpacer(gap, 1, 0);
        layout->AddFrame(CHILD_QUALITY_TEXT, 3, 0, 1);
        layout->AddFrame(CHILD_QUALITY_HINT, 0, 0, 1);
        layout->AddFrame(CHILD_QUALITY_LABEL, 1, 0, 1);
        layout->AddFrame(CHILD_QUALITY, 3, 0, 1);
        layout->AddSpacer(gap, 1, 0);
        layout->AddFrame(CHILD_SOFTWARE_3D, 3, 0, 1);
        layout->AddSpacer(gap, 1, 0);
        layout->AddFrame(CHILD_STEREO, 3, 0, 1);
        layout->AddSpacer(gap, 1, 0);
        layout->AddFrame(CHILD_DEVICE, 3, 0, 1);
        layout->AddFrame(CHILD_DEFAULTS, 0, 0, 1);
        layout->AddFrame(CHILD_MUSIC_STATUS, 0, 0, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        OnNotify(*(const FrameNotifyMsg*)wparam);
        *result = 0;
        return true;
    }

private:
    // The master volume comes from its preference, already a percentage. The other volumes come
    // from the engine as fractions, and adding 0.5 rounds them to the nearest step: 0.578 becomes
    // 57.8, then 58.3, and shows as 58 instead of 57.
    void Refresh()
    {
        for (const IVolumeRow& row : s_volumes)
            OptSetSlider(m_frameId, row.slider,
                         row.type == NO_TYPE ? (int32_t)PrefGetValue(VALUE_MASTER)
                                             : (int32_t)(SndGetTypeVolume(row.type) * 100 + 0.5f),
                         0, 100);
        // The box means the opposite of the engine setting: it is checked when sound does not play
        // in the background. OnNotify inverts it again on the way back.
        OptSetChecked(m_frameId, CHILD_FOCUS, !SndGetBackgroundPlay());
        OptSetSlider(m_frameId, CHILD_QUALITY, SndGetQuality(), 0, 4);
        // The choice is open to the player only when FMOD is not in use.
        OptEnable(m_frameId, CHILD_SOFTWARE_3D, !IFmod());
        OptSetChecked(m_frameId, CHILD_SOFTWARE_3D, SndGetOpenAlPref() != 0);
        OptEnable(m_frameId, CHILD_STEREO, true);
        OptSetChecked(m_frameId, CHILD_STEREO, SndGetForceStereo() != 0);
    }

    // The engine is reset first and then asked for its values, so the saved preferences follow its
    // defaults without a second list of them here.
    void RestoreDefaults()
    {
        SndResetSettings();
        // This setting depends on the sound library: 0 with FMOD, 1 without. It has to be set
        // before FLAG_SOFTWARE_3D is saved from it below.
        SndSetOpenAlPref(IFmod() ? 0 : 1);
        PrefSetFlag(FLAG_OPTIMIZE_STEREO, SndGetForceStereo() != 0);
        PrefSetFlag(FLAG_HARDWARE_3D, SndGetHardwareMixing() != 0);
        PrefSetFlag(FLAG_SOUND_EAX, SndGetEnvironmentEffects() != 0);
        PrefSetFlag(FLAG_SOFTWARE_3D, SndGetOpenAlPref() != 0);
        PrefSetFlag(FLAG_GLOBAL_FOCUS, SndGetBackgroundPlay() != 0);
        // The master volume is not read back like the others but set outright: 100 in the
        // preference and 1.0 in the engine are the same full volume.
        PrefSetValue(VALUE_MASTER, 100);
        SndSetMasterVolume(1.0f);
        for (const IVolumeRow& row : s_volumes)
            if (row.type != NO_TYPE)
                PrefSetValue(row.value, (uint32_t)(SndGetTypeVolume(row.type) * 100));
        PrefSetValue(VALUE_QUALITY, (uint32_t)SndGetQuality());
        Refresh();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // For a checkbox this means it was switched on. Sliders send the same id when their
        // position changes, with the position in wparam, so below it also serves as "the slider
        // moved".
        const bool on = n.notifyId == OPT_NOTIFY_CHECKED;
        const bool toggled = on || n.notifyId == OPT_NOTIFY_UNCHECKED;
        for (const IVolumeRow& row : s_volumes)
            if (row.slider == n.childCode)
            {
                // Returning here ends the handling of a volume slider, so its other notifications
                // do not go on to the switch.
                if (!on)
                    return;
                // The slider and the preference count in percent, the engine in fractions:
                // position 75 sets a volume of 0.75 and saves 75.
                const float x = (float)(int32_t)n.wparam / 100;
                if (row.type == NO_TYPE)
                    SndSetMasterVolume(x);
                else
                    SndSetTypeVolume(row.type, x);
                PrefSetValue(row.value, (uint32_t)n.wparam);
                return;
            }
        switch (n.childCode)
        {
            case CHILD_FOCUS:
                if (toggled)
                {
                    // Checked means silent in the background, so both the engine setting and the
                    // flag get the inverted value.
                    SndSetBackgroundPlay(on ? 0 : 1);
                    PrefSetFlag(FLAG_GLOBAL_FOCUS, on ? 0 : 1);
                }
                break;
            case CHILD_QUALITY:
                if (on)
                {
                    SndSetQuality((int)(int32_t)n.wparam);
                    PrefSetValue(VALUE_QUALITY, (uint32_t)n.wparam);
                }
                break;
            case CHILD_STEREO:
                if (toggled)
                {
                    SndSetForceStereo(on);
                    PrefSetFlag(FLAG_OPTIMIZE_STEREO, on);
                }
                break;
            case CHILD_SOFTWARE_3D:
                if (toggled)
                {
                    SndSetOpenAlPref(on);
                    PrefSetFlag(FLAG_SOFTWARE_3D, on);
                }
                break;
            case CHILD_DEFAULTS:
                // Restoring needs a press of the button; its other notifications are ignored.
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    RestoreDefaults();
                break;
            default:
                break;
        }
    }
};

} // namespace optsound

// Chooses the icon cell and tooltip text for a library status. The cells do not follow the status
// numbers: status 2 uses cell 3 and status 3 uses cell 0. For any other status it returns false
// and leaves both outputs untouched, so callers must test the result before using them.
bool OptMusicStatusIcon(uint32_t status, uint32_t* image, uint32_t* text)
{
    switch (status)
    {
        case 1:
            *image = 1, *text = 481;
            return true;
        case 2:
            *image = 3, *text = 482;
            return true;
        case 3:
            *image = 0, *text = 483;
            return true;
        default:
            return false;
    }
}


uintptr_t DlgOptSoundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optsound;
    return CSound::FrameProc(hdr, wparam, lparam);
}
