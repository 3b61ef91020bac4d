// The advanced graphics page (inside the graphics page): one list per quality setting, gamma,
// forced filtering, post-processing with bloom and ambient occlusion, vertical sync, the HD
// interface, player resolution, full level of detail and automatic detection. Settings that reset
// the render device (shaders, textures, vertical sync, gamma) apply only when their own control
// changed.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Options/OptLocal.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <cmath>

namespace optadvanced
{

// The numeric order of these codes is part of the logic. OnNotify takes codes below CHILD_TERRAIN
// (0 to 17) as possible relayout senders, and the span from CHILD_FILTERING to CHILD_NO_LOD (8 to
// 15) as the checkboxes, so a new control must be numbered to fit. Codes 1 to 6 are taken by the
// labels in s_lists. The CHANGED_ values are not children but bits for m_changed.
enum : uint32_t
{
    CHILD_HEADER = 0,
    CHILD_GAMMA_LABEL = 7,
    CHILD_FILTERING = 8,
    CHILD_HD_UI = 9,
    CHILD_POST = 10,
    CHILD_BLOOM = 11,
    CHILD_SSAO = 12,
    CHILD_VSYNC = 13,
    CHILD_PLAYER_RES = 14,
    CHILD_NO_LOD = 15,
    CHILD_INTERFACE = 16,
    CHILD_DETECT = 17,
    CHILD_TERRAIN = 18,
    CHILD_REFLECT = 19,
    CHILD_TEXTURE = 20,
    CHILD_SHADOW = 21,
    CHILD_SHADER = 22,
    CHILD_FPS = 23,
    CHILD_GAMMA = 24,
    CHANGED_GAMMA = 0x1,
    CHANGED_SHADER = 0x2,
    CHANGED_TEXTURE = 0x4,
    CHANGED_VSYNC = 0x8,
    CHANGED_ALL = 0xF,
};

// The prefix tells which store a number belongs to: ENUM_, VALUE_ and FLAG_ index the saved
// preferences, MAP_PREF_ the map's own settings and METRIC_ the render device. Equal numbers in
// different groups do not clash: 2 is both ENUM_REFLECTIONS and MAP_PREF_TERRAIN. VALUE_PARAM_FPS
// is the exception to its prefix, since it goes to ParamGetValue.
enum : unsigned
{
    ENUM_REFLECTIONS = 2,
    ENUM_SHADER = 3,
    ENUM_SHADOW = 4,
    ENUM_TERRAIN = 5,
    ENUM_FPS = 7,
    VALUE_GAMMA = 8,
    VALUE_TEXTURE_LOD = 22,
    VALUE_TEX_FILTER = 23,
    VALUE_PARAM_FPS = 59,
    FLAG_POST = 44,
    FLAG_VSYNC = 65,
    FLAG_PLAYER_RES = 82,
    FLAG_NO_LOD = 84,
    FLAG_HD_UI = 97,
    FLAG_BLOOM = 98,
    FLAG_SSAO = 100,
    MAP_PREF_REFLECTIONS = 1,
    MAP_PREF_TERRAIN = 2,
    MAP_PREF_NO_LOD = 3,
    METRIC_TEXTURE_LOD = 13,
};

constexpr float LABEL_EXTRA = 25;
constexpr float LABEL_MAX = 300;
constexpr float MARGIN = 5;
constexpr float GAP = 3;

// One quality setting: the child codes of its label and list, their names and text, and the
// entries. The number paired with an entry's text is what the list hands back when selected, and
// ApplyAll passes it on unchanged, so it must be a value the setting itself understands.
struct IList
{
    uint32_t label;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t list;
    const char16_t* listName;
    std::initializer_list<std::pair<uint32_t, uint32_t>> items; // text -> value
};
// The row order is also the order on screen. The texture row counts down while the others count
// up: its first entry, text 1407, stands for 2 and its last, text 1409, for 0, because the value
// goes straight to METRIC_TEXTURE_LOD.
const IList s_lists[] = {
    {1, u"TxtTerrainQlty", 1388, CHILD_TERRAIN, u"CboTerrainQlty", {{1389, 1}, {1390, 2}, {1391, 3}}},
    {2, u"TxtReflectQlty", 1383, CHILD_REFLECT, u"CboReflectQlty", {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}}},
    {3, u"TxtTextureQlty", 1406, CHILD_TEXTURE, u"CboTextureQlty", {{1407, 2}, {1408, 1}, {1409, 0}}},
    {4, u"TxtShadowQlty", 1400, CHILD_SHADOW, u"CboShadowQlty",
     {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}}},
    {5, u"TxtShaderQlty", 44168, CHILD_SHADER, u"CboShaderQlty", {{44169, 1}, {44170, 2}, {44171, 3}}},
    {6, u"TxtFps", 78865, CHILD_FPS, u"CboFpsLimit", {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}}},
};

// Reads a metric stored for one display mode. Without a render device the answer is 0, so Refresh
// can still fill the page.
uint32_t IMetric(uint32_t mode, uint32_t metric)
{
    return GrDeviceExists() ? GrDeviceGetModeMetric(HGrDevice(), mode, metric) : 0;
}

uint32_t ICurrentMetric(uint32_t metric)
{
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), metric) : 0;
}

// Windowed and fullscreen keep separate metrics. Writing the same value to both keeps a setting
// from changing when the player switches mode. Without a device nothing is applied here, but
// ApplyAll still saves the preference.
void ISetBothModes(uint32_t metric, uint32_t value)
{
    if (!GrDeviceExists())
        return;
    GrDeviceSetModeMetric(HGrDevice(), GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(HGrDevice(), GR_MODE_FULLSCREEN, metric, value);
}

bool IPostActive()
{
    return PostProcGetEnabled() != 0;
}

// The controls themselves hold the page's working state. Refresh loads them from the device, the
// map and the preferences. A change travels from OnNotify, which may mark a bit in m_changed, to
// ApplyAll, which reads the controls back and writes the settings. AutoDetect takes the same road
// after filling the controls from the detected values.
class CAdvanced : public COptPage<CAdvanced>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameSetTitle(m_frameId, TextEncodeString(1349));
        OptHeader(m_frameId, CHILD_HEADER, 1366, u"TxtHeader");
        for (const IList& row : s_lists)
        {
            Label(row.label, row.labelText, row.labelName);
            OptDrop(m_frameId, row.list, row.listName);
            // The entries are added to the list frame itself, so its id is looked up by child code
            // first; a list that could not be made is skipped.
            if (const unsigned list = FrameGetChild(m_frameId, row.list))
                for (const auto& [text, value] : row.items)
                    CtlDropListAddItem(list, TextEncodeString(text), value);
        }
        // A frame rate given as a program parameter takes the choice away from the player: the
        // list stays visible but disabled.
        if (ParamGetValue(VALUE_PARAM_FPS))
            OptEnable(m_frameId, CHILD_FPS, false);
        Label(CHILD_GAMMA_LABEL, 1368, u"TxtGamma");
        OptSlider(m_frameId, CHILD_GAMMA, 0, 1000, 0, u"SliderGamma");
        OptCheck(m_frameId, CHILD_FILTERING, 73189, false, u"ChkForceFiltering");
        OptCheck(m_frameId, CHILD_POST, 1365, false, u"ChkPostProcess");
        // These two boxes exist only with the feature. ApplyAll and SetupLayout look for the child
        // frame instead of asking for the feature again.
        if (FeatureIsEnabled(FEATURE_ADVANCED_POST_PROCESSING))
        {
            OptCheck(m_frameId, CHILD_BLOOM, 79608, false, u"ChkBloomHD");
            OptCheck(m_frameId, CHILD_SSAO, 79609, false, u"ChkSsao");
        }
        OptCheck(m_frameId, CHILD_VSYNC, 1369, false, u"ChkVsync");
        if (FeatureIsEnabled(FEATURE_HD_UI))
            OptCheck(m_frameId, CHILD_HD_UI, 79610, false, u"ChkHdUi");
        OptCheck(m_frameId, CHILD_PLAYER_RES, 94122, false, u"ChkPlayerResolution");
        OptCheck(m_frameId, CHILD_NO_LOD, 78869, false, u"ChkNoLod");
        OptButton(m_frameId, CHILD_DETECT, 1367, 0x440000, u"BtnAutoDetect");
        // Must follow the creation of the controls and list entries, since it selects entries by
        // value and sets check marks on those children.
        Refresh();
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
    }

    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION); }

    void SetupLayout(Ui::CLayout* layout) override
    {
        // Room for the six rows of s_lists plus the gamma label. Another row in s_lists needs a
        // larger array, or the loop below writes past its end.
        uint32_t labels[7];
        unsigned count = 0;
        for (const IList& row : s_lists)
            labels[count++] = row.label;
        labels[count++] = CHILD_GAMMA_LABEL;
        // One width serves all labels so that the controls line up in a column. It is the widest
        // label plus 25, capped at 300: a widest label of 180 gives 205, while 290 would give 315
        // and is cut to 300.
        const float labelWidth = std::min(OptWidest(m_frameId, labels, count) + LABEL_EXTRA, LABEL_MAX);
        layout->BeginColumn(3, 0, 1);
        layout->AddSpacer(GAP, 1, 0);
        layout->AddFrame(CHILD_HEADER, 3, 0, 1);
        layout->BeginColumn(3, 0, 1)->SetSpacing({MARGIN, MARGIN, MARGIN, MARGIN});
        // Adds one label and control pair. It opens and closes its own row group, so the two
        // EndGroup calls at the end of the method match just the two columns.
        auto row = [&](uint32_t label, uint32_t control) {
            layout->BeginRow(3, 0, 1);
            layout->AddFrame(label, 0, 1, 1)->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(control, 3, 1, 1);
            layout->EndGroup();
        };
        for (const IList& r : s_lists)
            row(r.label, r.list);
        row(CHILD_GAMMA_LABEL, CHILD_GAMMA);
        for (uint32_t code : {CHILD_VSYNC, CHILD_HD_UI, CHILD_POST, CHILD_BLOOM, CHILD_SSAO, CHILD_FILTERING,
                              CHILD_NO_LOD, CHILD_PLAYER_RES, CHILD_DETECT})
        {
            // The HD interface, bloom and ambient occlusion boxes may not have been created.
            // Skipping them also leaves out their spacer, so no empty gap remains.
            if (!FrameGetChild(m_frameId, code))
                continue;
            layout->AddFrame(code, code == CHILD_DETECT ? 0 : 3, 0, 1);
            layout->AddSpacer(GAP, 1, 0);
        }
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                *result = 0;
                return true;
            case OPT_MSG_REFRESH:
                Refresh();
                *result = 0;
                return true;
            case FRAME_MSG_TIMER:
            case FRAME_MSG_SCALE_OPTION:
                // Both messages call for a new layout, but returning false reports them as not
                // consumed, unlike the two cases above.
                Relayout();
                return false;
            default:
                return false;
        }
    }

private:
    void Label(uint32_t code, uint32_t text, const char16_t* name)
    {
        if (const unsigned label = OptText(m_frameId, code, text, 0x20000, name))
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, OPT_LABEL_COLOR, 0);
    }

    // Loads the controls from the settings now in force. It leaves m_changed alone, so loading
    // does not by itself mark anything for a device reset.
    void Refresh()
    {
        // The list has no entry above 3, so a larger stored number is shown as the last one: a
        // stored 7 selects entry 3.
        OptSelectValue(m_frameId, CHILD_FPS, std::min(PrefGetEnum(ENUM_FPS), 3u));
        // GR_MODES serves as "no valid mode". Both a missing device and an out-of-range answer
        // then fall back to the windowed metrics on the next line.
        const uint32_t current = GrDeviceExists() ? GrDeviceGetMode(HGrDevice()) : GR_MODES;
        const uint32_t mode = current < GR_MODES ? current : GR_MODE_WINDOWED;
        OptSelectValue(m_frameId, CHILD_SHADER, IMetric(mode, GR_METRIC_MATERIAL_LEVEL));
        OptSelectValue(m_frameId, CHILD_SHADOW, AvGetPref(AV_PREF_SHADOW_QUALITY));
        OptSelectValue(m_frameId, CHILD_TERRAIN, (uint32_t)MapGetPref(MAP_PREF_TERRAIN));
        OptSelectValue(m_frameId, CHILD_REFLECT, (uint32_t)MapGetPref(MAP_PREF_REFLECTIONS));
        OptSelectValue(m_frameId, CHILD_TEXTURE, IMetric(mode, METRIC_TEXTURE_LOD));
        OptSetChecked(m_frameId, CHILD_FILTERING, IMetric(mode, GR_METRIC_TEXTURE_FILTER) != 0);
        OptSetChecked(m_frameId, CHILD_HD_UI, PrefGetFlag(FLAG_HD_UI) != 0);
        // The box shows whether post-processing is really running, not what FLAG_POST says. Its
        // two sub-options can be changed only while it runs.
        const bool post = IPostActive();
        OptSetChecked(m_frameId, CHILD_POST, post);
        OptSetChecked(m_frameId, CHILD_BLOOM, PrefGetFlag(FLAG_BLOOM) != 0);
        OptSetChecked(m_frameId, CHILD_SSAO, PrefGetFlag(FLAG_SSAO) != 0);
        OptEnable(m_frameId, CHILD_BLOOM, post);
        OptEnable(m_frameId, CHILD_SSAO, post);
        OptSetChecked(m_frameId, CHILD_PLAYER_RES, PrefGetFlag(FLAG_PLAYER_RES) != 0);
        OptSetChecked(m_frameId, CHILD_NO_LOD, PrefGetFlag(FLAG_NO_LOD) != 0);
        OptSetChecked(m_frameId, CHILD_VSYNC, IMetric(mode, GR_METRIC_VSYNC) != 0);
        // Gamma is read from the fullscreen metrics whatever the current mode is; ApplyAll writes
        // it to both modes.
        OptSetSlider(m_frameId, CHILD_GAMMA, OptGammaPosition(IMetric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)), 0, 1000);
    }

    // Writes the whole page, whichever control was touched. A setting generally goes to the live
    // system and to the preferences, so it acts now and survives a restart. Because everything is
    // read from the controls, they must be filled by Refresh or AutoDetect before this runs.
    void ApplyAll()
    {
        PrefSetEnum(ENUM_FPS, (uint32_t)OptSelectedValue(m_frameId, CHILD_FPS));
        UiSetFrameRateLimit(0);
        if (m_changed & CHANGED_SHADER)
        {
            const uint32_t shader = (uint32_t)OptSelectedValue(m_frameId, CHILD_SHADER);
            ISetBothModes(GR_METRIC_MATERIAL_LEVEL, shader);
            PrefSetEnum(ENUM_SHADER, shader);
        }
        const uint32_t shadow = (uint32_t)OptSelectedValue(m_frameId, CHILD_SHADOW);
        AvSetPref(AV_PREF_SHADOW_QUALITY, shadow);
        PrefSetEnum(ENUM_SHADOW, shadow);
        const uint32_t terrain = (uint32_t)OptSelectedValue(m_frameId, CHILD_TERRAIN);
        MapSetPref(MAP_PREF_TERRAIN, (int)terrain);
        PrefSetEnum(ENUM_TERRAIN, terrain);
        const uint32_t reflections = (uint32_t)OptSelectedValue(m_frameId, CHILD_REFLECT);
        MapSetPref(MAP_PREF_REFLECTIONS, (int)reflections);
        PrefSetEnum(ENUM_REFLECTIONS, reflections);
        const bool noLod = OptIsChecked(m_frameId, CHILD_NO_LOD);
        MapSetPref(MAP_PREF_NO_LOD, noLod);
        PrefSetFlag(FLAG_NO_LOD, noLod);
        if (m_changed & CHANGED_TEXTURE)
        {
            const uint32_t texture = (uint32_t)OptSelectedValue(m_frameId, CHILD_TEXTURE);
            ISetBothModes(METRIC_TEXTURE_LOD, texture);
            PrefSetValue(VALUE_TEXTURE_LOD, texture);
        }
        const bool filtering = OptIsChecked(m_frameId, CHILD_FILTERING);
        // Filtering has no change bit, so it is written to both modes on every call. The bool
        // becomes 0 or 1.
        ISetBothModes(GR_METRIC_TEXTURE_FILTER, filtering);
        PrefSetValue(VALUE_TEX_FILTER, filtering);

        const bool post = OptIsChecked(m_frameId, CHILD_POST);
        const bool hasBloom = FrameGetChild(m_frameId, CHILD_BLOOM) != 0;
        const bool hasSsao = FrameGetChild(m_frameId, CHILD_SSAO) != 0;
        // Must be read before the bloom and ambient occlusion flags are written below, since the
        // later comparison shows whether the player changed the set of effects.
        const uint32_t maskBefore = PrefGetPostProcessFlags();
        if (hasBloom)
        {
            OptEnable(m_frameId, CHILD_BLOOM, post);
            // With post-processing off the stored bloom choice is left as it was, so it is still
            // there when the player turns post-processing on again. Ambient occlusion is treated
            // the same way.
            if (post)
                PrefSetFlag(FLAG_BLOOM, OptIsChecked(m_frameId, CHILD_BLOOM));
        }
        if (hasSsao)
            OptEnable(m_frameId, CHILD_SSAO, post);
        if (post)
        {
            if (hasSsao)
                PrefSetFlag(FLAG_SSAO, OptIsChecked(m_frameId, CHILD_SSAO));
            const uint32_t mask = PrefGetPostProcessFlags();
            // A running chain is not handed a new mask directly. It is switched off first, and the
            // test below then finds it inactive and starts it with the new mask. If the mask is
            // unchanged and the chain is running, neither step happens.
            if (mask != maskBefore && IPostActive())
                PostProcSetEnabled(0);
            if (!IPostActive())
                PostProcSetEnabled(mask);
        }
        else if (IPostActive())
            PostProcSetEnabled(0);
        PrefSetFlag(FLAG_POST, post);
        // Comes after the terrain, reflection and level of detail settings have been stored, so
        // one call covers all three.
        MapApplyTerrainPrefs();

        if (m_changed & CHANGED_VSYNC)
        {
            const bool vsync = OptIsChecked(m_frameId, CHILD_VSYNC);
            ISetBothModes(GR_METRIC_VSYNC, vsync);
            PrefSetFlag(FLAG_VSYNC, vsync);
        }
        if (m_changed & CHANGED_GAMMA)
        {
            const uint32_t fixed = OptGammaFixed(OptGetSlider(m_frameId, CHILD_GAMMA));
            ISetBothModes(GR_METRIC_GAMMA, fixed);
            PrefSetValue(VALUE_GAMMA, fixed);
        }
        // Without the feature there is no box to read, so the saved flag is left untouched.
        if (FeatureIsEnabled(FEATURE_HD_UI))
            PrefSetFlag(FLAG_HD_UI, OptIsChecked(m_frameId, CHILD_HD_UI));
        PrefSetFlag(FLAG_PLAYER_RES, OptIsChecked(m_frameId, CHILD_PLAYER_RES));
        FrameNotifyParent(m_frameId, OPT_NOTIFY_SELECT, 0, 0);
        // Cleared last, once all the tests above have used it. Otherwise the next click on an
        // unrelated box would set the shaders, textures, vertical sync or gamma again.
        m_changed = 0;
    }

    // Puts the detected values into the controls and then applies the page as if the player had
    // chosen them. The shader and frame rate lists are not touched here, so ApplyAll writes their
    // present selection.
    void AutoDetect()
    {
        PrefGraphics g = {};
        PrefDetectGraphics(&g);
        OptSelectValue(m_frameId, CHILD_SHADOW, g.shadow);
        OptSelectValue(m_frameId, CHILD_TERRAIN, g.terrain);
        OptSelectValue(m_frameId, CHILD_REFLECT, g.reflections);
        OptSelectValue(m_frameId, CHILD_TEXTURE, g.textureLod);
        OptSetChecked(m_frameId, CHILD_FILTERING, g.extra1 != 0);
        OptSetChecked(m_frameId, CHILD_POST, g.postProcess != 0);
        // One detected answer decides both effects, and it counts only when the feature is
        // enabled.
        const bool advanced = g.extra2 && FeatureIsEnabled(FEATURE_ADVANCED_POST_PROCESSING);
        OptSetChecked(m_frameId, CHILD_BLOOM, advanced);
        OptSetChecked(m_frameId, CHILD_SSAO, advanced);
        OptSetChecked(m_frameId, CHILD_VSYNC, true);
        OptSetChecked(m_frameId, CHILD_HD_UI, true);
        OptSetChecked(m_frameId, CHILD_PLAYER_RES, false);
        OptSetChecked(m_frameId, CHILD_NO_LOD, false);
        OptSetSlider(m_frameId, CHILD_GAMMA, OptGammaPosition(0), 0, 1000);
        // The controls were set by code, so no notification has marked the bits. Without this,
        // ApplyAll would skip the shader, texture, vertical sync and gamma settings.
        m_changed = CHANGED_ALL;
        ApplyAll();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // Checked before the other tests so that a child asking for new room never reaches
        // ApplyAll. The lists and the gamma slider have higher codes and are not covered.
        if (n.childCode < CHILD_TERRAIN && n.notifyId == OPT_NOTIFY_RELAYOUT)
        {
            RequestRelayout();
            return;
        }
        if (n.childCode >= CHILD_FILTERING && n.childCode <= CHILD_NO_LOD &&
            (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED))
        {
            // Vertical sync is the one checkbox with a change bit; the others are written by
            // ApplyAll every time.
            if (n.childCode == CHILD_VSYNC)
                m_changed |= CHANGED_VSYNC;
            ApplyAll();
            return;
        }
        switch (n.childCode)
        {
            case CHILD_DETECT:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    AutoDetect();
                break;
            case CHILD_TERRAIN:
            case CHILD_REFLECT:
            case CHILD_SHADOW:
            case CHILD_FPS:
            case CHILD_TEXTURE:
            case CHILD_SHADER:
                // Lists act on a selection alone; any other notification from them is ignored.
                if (n.notifyId != OPT_NOTIFY_SELECT)
                    break;
                if (n.childCode == CHILD_TEXTURE)
                    m_changed |= CHANGED_TEXTURE;
                else if (n.childCode == CHILD_SHADER)
                    m_changed |= CHANGED_SHADER;
                ApplyAll();
                break;
            case CHILD_GAMMA:
                // The slider reports a new position with the same notification id that a box uses
                // for being checked. The position is not taken from the message, because ApplyAll
                // reads it from the slider.
                if (n.notifyId == OPT_NOTIFY_CHECKED)
                {
                    m_changed |= CHANGED_GAMMA;
                    ApplyAll();
                }
                break;
            default:
                break;
        }
    }

    // CHANGED_ bits for settings touched since the last ApplyAll. OnNotify and AutoDetect set them
    // and ApplyAll clears them.
    uint32_t m_changed = 0;
};

} // namespace optadvanced

// Maps the slider range 0 to 1000 onto a gamma of 0.5 to 3.5 and returns it as 16.16 fixed point.
// Position 500 gives 0.5 * 3 + 0.5 = 2.0, which is 131072; position 0 gives 32768.
uint32_t OptGammaFixed(int32_t position)
{
    const double gamma = (double)position / 1000 * 3 + 0.5;
    return (uint32_t)std::floor(gamma * 65536);
}

// The inverse of OptGammaFixed: 131072 is 2.0, and (2.0 - 0.5) / 3 * 1000 gives 500. The result is
// not clamped, so a gamma below 0.5 gives a negative position.
int32_t OptGammaPosition(uint32_t fixed)
{
    // Zero means that no gamma is set and counts as 1.0, which puts the slider at 166. AutoDetect
    // passes 0 to get this neutral position, and a missing device ends up here too.
    const double gamma = fixed ? (double)fixed / 65536 : 1.0;
    return (int32_t)std::floor((gamma - 0.5) / 3 * 1000);
}

uintptr_t DlgOptGrAdvancedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return optadvanced::CAdvanced::FrameProc(hdr, wparam, lparam);
}
