// The graphics page of the options window: display mode (windowed styles and the adapter's
// full-screen sizes), refresh rate, anti-aliasing, interface size, DPI scaling and the overall
// quality; the advanced page is its child 0. A change of full-screen size, rate or mode must be
// confirmed within 15 s or it is put back; a change the device cannot take is put back at once.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Alert/Alert.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Options/OptLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <utility>

namespace optgraphics
{

// OnNotify relies on the order here: codes 0 to 7, the advanced page and the labels, may ask for a
// new layout because they lie below CHILD_CONFIRM. A code inserted before CHILD_CONFIRM joins that
// group.
enum : uint32_t
{
    CHILD_ADVANCED = 0,
    CHILD_RES_LABEL = 1,
    CHILD_RATE_LABEL = 2,
    CHILD_AA_LABEL = 3,
    CHILD_QUALITY_LABEL = 4,
    CHILD_QUALITY_LOW = 5,
    CHILD_QUALITY_HIGH = 6,
    CHILD_SCALE_LABEL = 7,
    CHILD_CONFIRM = 8,
    CHILD_RESTART = 9,
    CHILD_HEADER = 10,
    CHILD_RESOLUTION = 11,
    CHILD_REFRESH = 12,
    CHILD_MULTISAMPLE = 13,
    CHILD_QUALITY = 14,
    CHILD_SCALE = 15,
    CHILD_DPI = 16,
    // The APPLY_ values are bits that Apply can return together. The ANSWER_ values are notify ids
    // that OnNotify compares for the confirmation box.
    APPLY_FAILED = 0x1,
    APPLY_CONFIRM = 0x2,
    ANSWER_REVERT = 10,
    ANSWER_KEEP = 12,
};

// The prefix tells which call takes the number: ENUM_ goes to PrefSetEnum, VALUE_ to PrefSetValue,
// FLAG_ to the flag calls and METRIC_ to the device metrics. The ranges overlap, 13 being both
// VALUE_REFRESH and METRIC_TEXTURE_LOD, so a constant must not be handed to another family's call.
enum : unsigned
{
    ENUM_MULTISAMPLE = 1,
    ENUM_REFLECTIONS = 2,
    ENUM_SHADER = 3,
    ENUM_SHADOW = 4,
    ENUM_TERRAIN = 5,
    ENUM_UI_SCALE = 6,
    VALUE_REFRESH = 13,
    VALUE_TEXTURE_LOD = 22,
    VALUE_TEX_FILTER = 23,
    VALUE_BORDERLESS = 38,
    VALUE_MOBILE_UI_SCALE = 41,
    FLAG_POST = 44,
    FLAG_WINDOWED = 46,
    FLAG_PLAYER_RES = 82,
    FLAG_DPI = 94,
    FLAG_FXAA = 99,
    METRIC_MULTISAMPLE_BLOCKED = 2,
    METRIC_TEXTURE_LOD = 13,
};

constexpr uint32_t CONFIRM_SECONDS = 15;
constexpr uint32_t DIALOG_SKIN_FLAGS = 89;
constexpr float COLUMN_WIDTH = 300;
constexpr float GAP = 3;

struct IKind
{
    uint32_t caps;
    uint32_t text;
};
// The index is the kind stored as the item value, so the order is fixed: kind 1 is tied to
// FLAG_FXAA, and kinds 2 to 5 become multisample levels 1 to 4 in Apply. Kind 0 asks for no
// capability.
constexpr IKind s_kinds[6] = {{0, 1360}, {0x40000, 79607}, {0x400, 1361}, {0x800, 1362}, {0x1000, 1363}, {0x2000, 100268}};

struct IScale
{
    uint32_t text;
    int32_t value;
};
// Row 0 must stay the -1 entry, since UpdateScaleList picks it by index when the choice is locked.
// Values 3 and 4 are listed only when FillScaleList allows the largest sizes.
constexpr IScale s_scales[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}, {79617, 3}, {79618, 4}};

// Without a device every metric reads 0, which callers then treat as a real value;
// UpdateScaleList, for example, sees a width of 0 as a small screen.
uint32_t IMetric(uint32_t mode, uint32_t metric)
{
    return GrDeviceExists() ? GrDeviceGetModeMetric(HGrDevice(), mode, metric) : 0;
}

// Before the device has a mode the windowed one stands for it.
uint32_t IMode()
{
    const uint32_t mode = GrDeviceExists() ? GrDeviceGetMode(HGrDevice()) : GR_MODES;
    return mode < GR_MODES ? mode : GR_MODE_WINDOWED;
}

// Without a device the call does nothing, though callers still write the matching preference.
void ISetMetric(uint32_t mode, uint32_t metric, uint32_t value)
{
    if (GrDeviceExists())
        GrDeviceSetModeMetric(HGrDevice(), mode, metric, value);
}

// This asks the running post-processing service, not the stored FLAG_POST, so it tells what is in
// effect now.
bool IPostActive()
{
    return PostProcGetEnabled() != 0;
}

// The drop lists hold the choice being tried. Apply pushes it to the device and the preferences,
// Accept remembers the selected rows as the fallback, and Revert selects those rows again and
// reapplies them. SelectCurrent works the other way, from the device to the controls.
class CGraphics : public COptPage<CGraphics>
{
public:
    // The controls come first because the fill methods look them up by child code. The resolution
    // rows must exist before SelectCurrent can match one, and Accept comes after it so that a
    // fallback is known before the user changes anything.
    void OnCreate(uintptr_t)
    {
        OptHeader(m_frameId, CHILD_HEADER, 1349, u"TxtHeader");
        OptText(m_frameId, CHILD_RES_LABEL, 1350, 0, u"TxtResolution");
        OptDrop(m_frameId, CHILD_RESOLUTION, u"DropResolution");
        OptText(m_frameId, CHILD_RATE_LABEL, 1353, 0, u"TxtRefresh");
        OptDrop(m_frameId, CHILD_REFRESH, u"DropRefresh");
        OptText(m_frameId, CHILD_AA_LABEL, 1364, 0, u"TxtMultiSample");
        OptDrop(m_frameId, CHILD_MULTISAMPLE, u"DropMultiSample");
        OptText(m_frameId, CHILD_SCALE_LABEL, 1395, 0, u"TxtScale");
        OptDrop(m_frameId, CHILD_SCALE, u"DropScale");
        OptCheck(m_frameId, CHILD_DPI, 79619, PrefGetFlag(FLAG_DPI) != 0, u"ChkDpiScaling");
        OptText(m_frameId, CHILD_QUALITY_LABEL, 1357, 0, u"TxtQualityLabel");
        OptText(m_frameId, CHILD_QUALITY_LOW, 1358, 0, u"TxtQualityLow");
        OptText(m_frameId, CHILD_QUALITY_HIGH, 1359, CTLTEXT_STYLE_RIGHT, u"TxtQualityHigh");
        OptSlider(m_frameId, CHILD_QUALITY, 0, 3, 0, u"SliderQuality");
        FrameCreate(m_frameId, 0, CHILD_ADVANCED, DlgOptGrAdvancedProc, 0, u"Advanced");
        FillMultiSampleList();
        FillScaleList();
        BuildResolutionList();
        SelectCurrent();
        Accept();
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCREEN_CHANGED);
    }

    void OnDestroy()
    {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_SCREEN_CHANGED);
    }

    // The four grid rows pair up: a row of two labels, then the row of the two lists they name.
    // The left cell has a fixed width so that the right column starts at the same place in each
    // row. The two message boxes are not placed here.
    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(CHILD_HEADER, 3, 0, 1);
        layout->AddSpacer(GAP, 1, 0);
        const uint32_t grid[4][2] = {{CHILD_RES_LABEL, CHILD_RATE_LABEL},
                                     {CHILD_RESOLUTION, CHILD_REFRESH},
                                     {CHILD_SCALE_LABEL, CHILD_AA_LABEL},
                                     {CHILD_SCALE, CHILD_MULTISAMPLE}};
        for (const auto& row : grid)
        {
            layout->BeginRow(3, 0, 1);
            layout->AddFrame(row[0], 0, 1, 1)->SetDims({COLUMN_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(row[1], 3, 1, 1);
            layout->EndGroup();
            layout->AddSpacer(GAP, 1, 0);
        }
        layout->AddFrame(CHILD_DPI, 3, 0, 1);
        layout->AddSpacer(GAP, 1, 0);
        layout->AddFrame(CHILD_QUALITY_LABEL, 3, 0, 1);
        layout->AddSpacer(1, 1, 0);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(CHILD_QUALITY_LOW, 0, 1, 1);
        layout->AddFrame(CHILD_QUALITY_HIGH, 3, 1, 1);
        layout->EndGroup();
        layout->AddFrame(CHILD_QUALITY, 3, 0, 1);
        layout->AddFrame(CHILD_ADVANCED, 3, 3, 1);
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
            // A layout pass reads the device state back into the controls. While the confirmation
            // box is open the result is not accepted, or the setting still on trial would become
            // its own fallback.
            case FRAME_MSG_LAYOUT:
                SelectCurrent();
                if (!FrameGetChild(m_frameId, CHILD_CONFIRM))
                    Accept();
                return false;
            case FRAME_MSG_TIMER:
            case FRAME_MSG_SCALE_OPTION:
                Relayout();
                return false;
            // A new screen size can cross the small-screen limit, which decides whether the scale
            // list is usable.
            case FRAME_MSG_SCREEN_CHANGED:
                UpdateScaleList();
                return false;
            default:
                return false;
        }
    }

    // The selected indices of the resolution and refresh lists are the accepted display setting.
    uint32_t m_acceptedRes = 0, m_acceptedRate = 0;

private:
    // One row of the resolution list. Windowed rows differ by windowStyle and keep a size of 0;
    // full-screen rows keep style 0. refreshFirst and refreshCount mark the row's slice of
    // m_rates.
    struct IRes
    {
        uint32_t mode, windowStyle, width, height, refreshFirst, refreshCount;
    };

    void FillScaleList()
    {
        const unsigned list = FrameGetChild(m_frameId, CHILD_SCALE);
        if (!list)
            return;
        FrameSendMsg(list, 86, 0, 0);
        // On a Steam Deck the two largest sizes are left out whatever the feature switch says.
        const bool largest = !GcPlatformIsSteamDeck() && FeatureIsEnabled(FEATURE_LARGEST_FONTS);
        for (const IScale& s : s_scales)
            if (s.value < 3 || largest)
                CtlDropListAddItem(list, TextEncodeString(s.text), (uintptr_t)(intptr_t)s.value);
        UpdateScaleList();
    }

    // On a small screen or with automatic scaling the list is locked on row 0; otherwise it shows
    // the scale the frame system reports.
    void UpdateScaleList()
    {
        const uint32_t mode = IMode();
        // Either side is enough: 1024 x 600 counts as small through its height, while 801 x 601
        // does not.
        const bool small = IMetric(mode, GR_METRIC_WIDTH) <= 800 || IMetric(mode, GR_METRIC_HEIGHT) <= 600;
        if (small || FrameIsUiScaleAuto())
        {
            OptSelectIndex(m_frameId, CHILD_SCALE, 0);
            OptEnable(m_frameId, CHILD_SCALE, false);
            return;
        }
        // The casts through signed types widen -1 in the same way as FillScaleList did when it
        // stored the item, so the two values compare equal.
        OptSelectValue(m_frameId, CHILD_SCALE, (uintptr_t)(intptr_t)(int32_t)FrameUpdateAutoScale());
        OptEnable(m_frameId, CHILD_SCALE, true);
    }

    // Rows 0 to 2 are the windowed styles and the full-screen sizes follow. m_res and the drop
    // list grow in step, because Selection's row number is used directly as an index into m_res.
    void BuildResolutionList()
    {
        m_res.SetCount(0);
        m_rates.SetCount(0);
        const unsigned list = FrameGetChild(m_frameId, CHILD_RESOLUTION);
        if (list)
            FrameSendMsg(list, 86, 0, 0);
        // Entry 0 of m_rates is a single rate of 0 shared by the three windowed rows, hence their
        // slice of first 0 and count 1.
        m_rates.Add(0);
        const uint32_t windowTexts[3] = {1351, 78864, 100267};
        for (uint32_t style = 0; style < 3; ++style)
        {
            m_res.Add(IRes{GR_MODE_WINDOWED, style, 0, 0, 0, 1});
            if (list)
                CtlDropListAddItem(list, TextEncodeString(windowTexts[style]), style);
        }
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> groups;
        uint32_t width = 0, height = 0, bits = 0, rate = 0;
        for (unsigned i = 0; GrDeviceEnumDisplayMode(0, 0, i, &width, &height, &bits, &rate); ++i)
        {
            // Modes below 24 bits, 800 wide or 600 high are dropped: 800 x 600 at 32 bits stays,
            // 1920 x 1080 at 16 bits goes.
            if (bits <= 23 || width <= 799 || height <= 599)
                continue;
            std::vector<uint32_t>& rates = groups[{width, height}];
            // Each size starts with a rate of 0, which the sort below keeps in front, so row 0 of
            // a refresh list is the entry without a number. Reported rates of 144 and 60 become 0,
            // 60, 144.
            if (rates.empty())
                rates.push_back(0);
            rates.push_back(rate);
        }
        // The map orders the groups by width, then height.
        for (auto& [size, rates] : groups)
        {
            std::sort(rates.begin(), rates.end());
            // The slice starts where m_rates ends now. If the first size has 0, 60 and 144, it
            // gets first 1 and count 3, and the next size starts at 4.
            const uint32_t first = m_rates.Count();
            for (uint32_t r : rates)
                m_rates.Add(r);
            m_res.Add(IRes{GR_MODE_FULLSCREEN, 0, size.first, size.second, first, (uint32_t)rates.size()});
            if (!list)
                continue;
            // Two 32-bit numbers take at most 10 digits each, so with the separator and the
            // terminator 24 characters are enough and both buffers hold them. The text is plain
            // ASCII, so widening it one character at a time is exact.
            char narrow[32];
            char16_t literal[32];
            snprintf(narrow, sizeof(narrow), "%u x %u", size.first, size.second);
            unsigned n = 0;
            for (; narrow[n]; ++n)
                literal[n] = (char16_t)narrow[n];
            literal[n] = 0;
            CtlDropListAddItem(list, TextEncodeStringArgs(1352, TEXT_PARAM_LITERAL_FIRST, literal, 0),
                               m_res.Count() - 1);
        }
    }

    // An index outside m_res leaves the list as it was. After a refill the caller selects a rate
    // itself.
    void FillRefreshList(uint32_t index)
    {
        const unsigned list = FrameGetChild(m_frameId, CHILD_REFRESH);
        if (!list || index >= m_res.Count())
            return;
        FrameSendMsg(list, 86, 0, 0);
        const IRes& res = m_res[index];
        // Rows are added in slice order, so Apply can turn a row back into a rate by adding it to
        // refreshFirst.
        for (uint32_t i = 0; i < res.refreshCount && res.refreshFirst + i < m_rates.Count(); ++i)
        {
            const uint32_t rate = m_rates[res.refreshFirst + i];
            CtlDropListAddItem(list,
                               rate ? TextEncodeStringArgs(1354, TEXT_PARAM_NUMBER_FIRST, rate, 0)
                                    : TextEncodeString(1355),
                               rate);
        }
    }

    // The choices depend on the current mode's capabilities and on FLAG_POST, so SelectCurrent
    // rebuilds the list each time rather than only moving the selection.
    void FillMultiSampleList()
    {
        const unsigned list = FrameGetChild(m_frameId, CHILD_MULTISAMPLE);
        if (!list)
            return;
        FrameSendMsg(list, 86, 0, 0);
        const uint32_t mode = IMode();
        const uint32_t caps = IMetric(mode, GR_METRIC_CAPS);
        // The block counts only while the device is in full-screen mode; a window still offers the
        // levels its capabilities allow.
        const bool blocked = mode == GR_MODE_FULLSCREEN && IMetric(GR_MODE_FULLSCREEN, METRIC_MULTISAMPLE_BLOCKED);
        uint32_t count = 0;
        for (uint32_t kind = 0; kind < 6; ++kind)
        {
            m_multiSampleItem[kind] = 0;
            // All the bits a kind asks for must be present. Kind 0 asks for none and passes every
            // test, so the list has a row 0 to fall back on.
            if ((caps & s_kinds[kind].caps) != s_kinds[kind].caps)
                continue;
            if (kind == 1 && !PrefGetFlag(FLAG_POST))
                continue;
            if (kind >= 2 && blocked)
                continue;
            CtlDropListAddItem(list, TextEncodeString(s_kinds[kind].text), kind);
            m_multiSampleItem[kind] = count++;
        }
        const uint32_t level = IMetric(mode, GR_METRIC_MULTISAMPLE);
        // A multisample level wins over the post-process bit: level 3 selects kind 4, and only a
        // level outside 1 to 4 lets the bit choose kind 1. The resulting kind may have been
        // filtered out above, in which case row 0 is selected.
        uint32_t kind = level >= 1 && level <= 4 ? level + 1 : (PrefGetPostProcessFlags() & 0x20) ? 1 : 0;
        if (!OptSelectValue(m_frameId, CHILD_MULTISAMPLE, kind))
            OptSelectIndex(m_frameId, CHILD_MULTISAMPLE, 0);
    }

    // Brings the controls in line with the device, map and shadow settings. It runs on creation,
    // on layout and after a change on the advanced page.
    void SelectCurrent()
    {
        const uint32_t mode = IMode();
        const uint32_t width = IMetric(mode, GR_METRIC_WIDTH), height = IMetric(mode, GR_METRIC_HEIGHT);
        const uint32_t style = IMetric(mode, GR_METRIC_WINDOW_STYLE);
        // If no row matches, for instance a full-screen size the enumeration did not report, the
        // first windowed row is shown.
        uint32_t index = 0;
        for (uint32_t i = 0; i < m_res.Count(); ++i)
        {
            const IRes& r = m_res[i];
            if (r.mode != mode || r.windowStyle != (mode == GR_MODE_WINDOWED ? style : 0))
                continue;
            if (mode != GR_MODE_WINDOWED && (r.width != width || r.height != height))
                continue;
            index = i;
            break;
        }
        OptSelectIndex(m_frameId, CHILD_RESOLUTION, index);
        FillRefreshList(index);
        // The rate can be matched only after FillRefreshList has loaded the rows of the chosen
        // size. An unlisted rate falls back to row 0.
        if (!OptSelectValue(m_frameId, CHILD_REFRESH, IMetric(mode, GR_METRIC_REFRESH_RATE)))
            OptSelectIndex(m_frameId, CHILD_REFRESH, 0);
        FillMultiSampleList();

        // Roughly undoes ApplyQuality. Terrain gives the base step, and active post-processing
        // lifts terrain 1 or 2 to step 2, because steps 0 and 1 have it off. Terrain 2 without it
        // is step 1.
        const int terrain = MapGetPref(2);
        const bool post = IPostActive();
        int32_t step = 0;
        switch (terrain)
        {
            case 1: step = post ? 2 : 0; break;
            case 2: step = post ? 2 : 1; break;
            case 3: step = 2; break;
            default:
                LogMsg(LOG_ERROR, "Options: terrain quality %d", terrain);
                break;
        }
        // Only the top row of ApplyQuality's table pairs reflections 3 with shadows 4, so both are
        // needed for step 3. Step 2 has the same terrain with 2 and 3.
        if (MapGetPref(1) == 3 && AvGetPref(AV_PREF_SHADOW_QUALITY) == 4)
            step = 3;
        OptSetSlider(m_frameId, CHILD_QUALITY, step, 0, 3);
    }

    // A missing list gives the null index, which the range checks in FillRefreshList and Apply are
    // there to turn away.
    uint32_t Selection(uint32_t code) const
    {
        const unsigned list = FrameGetChild(m_frameId, code);
        return list ? CtlDropListGetSelection(list) : CTL_DROPLIST_INDEX_NULL;
    }

    void Accept()
    {
        m_acceptedRes = Selection(CHILD_RESOLUTION);
        m_acceptedRate = Selection(CHILD_REFRESH);
    }

    // Writes the selected rows to the device and the preferences, touching display values only
    // where they differ. The result says whether the user must confirm and whether the device
    // refused; it does not undo anything itself, which is left to ApplyAndConfirm.
    uint32_t Apply()
    {
        uint32_t flags = 0;
        const uint32_t resIndex = Selection(CHILD_RESOLUTION);
        if (resIndex >= m_res.Count())
        {
            LogMsg(LOG_ERROR, "Options: no display entry selected");
            return flags;
        }
        const IRes entry = m_res[resIndex];
        if (entry.mode == GR_MODE_WINDOWED)
        {
            const uint32_t style = entry.windowStyle < 3 ? entry.windowStyle : 0;
            if (style != IMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE))
            {
                ISetMetric(GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, style);
                PrefSetValue(VALUE_BORDERLESS, style);
            }
        }
        else
        {
            // Comparing before writing keeps an unchanged size from raising a question. Reapplying
            // the current full-screen entry sets no confirm bit here.
            if (entry.width != IMetric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH))
            {
                ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, entry.width);
                flags |= APPLY_CONFIRM;
            }
            if (entry.height != IMetric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT))
            {
                ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, entry.height);
                flags |= APPLY_CONFIRM;
            }
            // The row is relative to the size's slice: with refreshFirst 4, row 2 means
            // m_rates[6]. With no valid row the device keeps its rate.
            const uint32_t rateIndex = Selection(CHILD_REFRESH);
            if (rateIndex < entry.refreshCount && entry.refreshFirst + rateIndex < m_rates.Count())
            {
                const uint32_t rate = m_rates[entry.refreshFirst + rateIndex];
                if (rate != IMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE))
                {
                    ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
                    PrefSetValue(VALUE_REFRESH, rate);
                    flags |= APPLY_CONFIRM;
                }
            }
        }
        // The mode switches after its size and rate are set. Going to a window needs no
        // confirmation; going to full screen does, even at a size and rate the device already had
        // stored.
        if (GrDeviceExists() && entry.mode != GrDeviceGetMode(HGrDevice()))
        {
            GrDeviceSetMode(HGrDevice(), entry.mode);
            if (entry.mode == GR_MODE_WINDOWED)
                PrefSetFlag(FLAG_WINDOWED, 1);
            else
                flags |= APPLY_CONFIRM;
        }
        const uint32_t kind = (uint32_t)OptSelectedValue(m_frameId, CHILD_MULTISAMPLE);
        // Kinds 2 to 5 become levels 1 to 4; kinds 0 and 1 both mean level 0, and kind 1 is told
        // apart further down through FLAG_FXAA.
        const uint32_t level = kind >= 2 && kind <= 5 ? kind - 1 : 0;
        if (level != IMetric(entry.mode, GR_METRIC_MULTISAMPLE))
        {
            ISetMetric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, level);
            // The window's level is stored in either case, the full-screen one only when the
            // device does not block it.
            if (!IMetric(GR_MODE_FULLSCREEN, METRIC_MULTISAMPLE_BLOCKED))
                ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, level);
            PrefSetEnum(ENUM_MULTISAMPLE, level);
        }
        // The check comes after the metrics and the mode are set, so it judges the whole
        // combination. A refusal returns before the FXAA flag is touched and keeps the bits
        // gathered so far.
        if (GrDeviceExists() && !GrDeviceValidate(HGrDevice()))
            return flags | APPLY_FAILED;
        // Setting the flag can alter the combined mask, so it is read before and after. Running
        // post-processing is switched off and on again only when the mask really changed.
        const uint32_t maskBefore = PrefGetPostProcessFlags();
        PrefSetFlag(FLAG_FXAA, kind == 1);
        const uint32_t mask = PrefGetPostProcessFlags();
        if (mask != maskBefore && IPostActive())
        {
            PostProcSetEnabled(0);
            PostProcSetEnabled(mask);
        }
        return flags;
    }

    // The resolution row must be restored first, because the accepted rate is a row number within
    // that size's refresh list. Multisampling goes to row 0, kind 0, rather than to its earlier
    // choice.
    void Revert()
    {
        OptSelectIndex(m_frameId, CHILD_RESOLUTION, m_acceptedRes);
        FillRefreshList(m_acceptedRes);
        OptSelectIndex(m_frameId, CHILD_REFRESH, m_acceptedRate);
        OptSelectIndex(m_frameId, CHILD_MULTISAMPLE, 0);
        // The confirm bit is ignored, so going back raises no second question. If even the
        // accepted setting is refused, there is nothing left to fall back on: the user gets an
        // alert and the program is asked to quit.
        if (Apply() & APPLY_FAILED)
        {
            AlertRunModal(ConstTxtEmbGet(60), 0);
            EventQuit();
        }
    }

    void ApplyAndConfirm()
    {
        const uint32_t flags = Apply();
        // Failure is tested first because both bits may be set, and a setting the device refused
        // must not be offered for confirmation. The display is put back before the message is
        // shown.
        if (flags & APPLY_FAILED)
        {
            Revert();
            const DlgMsgCreateParam message = {TextEncodeString(1356)};
            const unsigned box =
                FrameCreate(m_frameId, 0x88020, CHILD_RESTART, UiCtlDlgMsgProc, (uintptr_t)&message, nullptr);
            if (box)
            {
                FrameAddClass(box, UiCtlDlgFrameProc, DIALOG_SKIN_FLAGS);
                FrameSendMsg(box, 91, (uintptr_t)TextEncodeString(23), 0);
            }
            return;
        }
        if (flags & APPLY_CONFIRM)
        {
            // A further change while the question is open replaces the box and starts a new count.
            // Accept is not called on this path, so the fallback stays the last accepted setting,
            // not the first unconfirmed one.
            if (const unsigned old = FrameGetChild(m_frameId, CHILD_CONFIRM))
                FrameDestroy(old);
            const unsigned box = FrameCreate(m_frameId, DLG_MSG_STYLE_PAIR_TOO | DLG_MSG_STYLE_PAIR, CHILD_CONFIRM,
                                             DlgTimeout, (uintptr_t)TextEncodeString(1373), nullptr);
            if (box)
            {
                FrameSendMsg(box, 90, (uintptr_t)TextEncodeString(30), 0);
                FrameSendMsg(box, 92, (uintptr_t)TextEncodeString(1374), 0);
                DlgTimeoutStart(box, CONFIRM_SECONDS);
            }
            return;
        }
        // Nothing risky changed, for example only the window style, so the new rows become the
        // fallback at once.
        Accept();
    }

    // Sets a whole preset, sending each value both to the part that uses it and to its preference.
    // Resolution, refresh rate and multisampling are left alone, so no confirmation is needed.
    void ApplyQuality(int32_t step)
    {
        struct IStep
        {
            int terrain, reflections;
            uint32_t shader, filter, shadow, lod;
            bool post;
            uint32_t playerRes;
        };
        // One row per slider position, 0 to 3. SelectCurrent recognises the steps by terrain,
        // post, reflections and shadow, so a change to those columns must be matched there.
        static constexpr IStep steps[4] = {
            {1, 0, 1, 0, 1, 1, false, 0},
            {2, 1, 2, 0, 2, 0, false, 0},
            {3, 2, 3, 0, 3, 0, true, 0},
            {3, 3, 3, 1, 4, 0, true, 1},
        };
        if (step < 0 || step > 3)
        {
            LogMsg(LOG_ERROR, "Options: quality step %d", step);
            return;
        }
        const IStep& s = steps[step];
        MapSetPref(2, s.terrain);
        PrefSetEnum(ENUM_TERRAIN, (uint32_t)s.terrain);
        MapSetPref(1, s.reflections);
        PrefSetEnum(ENUM_REFLECTIONS, (uint32_t)s.reflections);
        // Device values are written for both modes, so a later switch between window and full
        // screen keeps the preset.
        ISetMetric(GR_MODE_WINDOWED, GR_METRIC_MATERIAL_LEVEL, s.shader);
        ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_MATERIAL_LEVEL, s.shader);
        PrefSetEnum(ENUM_SHADER, s.shader);
        ISetMetric(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER, s.filter);
        ISetMetric(GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_FILTER, s.filter);
        PrefSetValue(VALUE_TEX_FILTER, s.filter);
        AvSetPref(AV_PREF_SHADOW_QUALITY, s.shadow);
        PrefSetEnum(ENUM_SHADOW, s.shadow);
        ISetMetric(GR_MODE_WINDOWED, METRIC_TEXTURE_LOD, s.lod);
        ISetMetric(GR_MODE_FULLSCREEN, METRIC_TEXTURE_LOD, s.lod);
        PrefSetValue(VALUE_TEXTURE_LOD, s.lod);
        PrefSetFlag(FLAG_POST, s.post);
        if (s.post)
            PostProcSetEnabled(PrefGetPostProcessFlags());
        else
            PostProcSetEnabled(0);
        PrefSetFlag(FLAG_PLAYER_RES, s.playerRes);
        MapApplyTerrainPrefs();
        // The advanced page is told to refresh because the preset has just changed settings behind
        // its back.
        RefreshAdvanced();
    }

    void RefreshAdvanced()
    {
        if (const unsigned advanced = FrameGetChild(m_frameId, CHILD_ADVANCED))
            FrameSendMsg(advanced, OPT_MSG_REFRESH, 0, 0);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The limit leaves out the confirmation box and the controls numbered above it, whose
        // notifications go to the switch.
        if (n.childCode < CHILD_CONFIRM && n.notifyId == OPT_NOTIFY_RELAYOUT)
        {
            RequestRelayout();
            return;
        }
        switch (n.childCode)
        {
            // A choice on the advanced page can move the quality step, so the controls here are
            // read again.
            case CHILD_ADVANCED:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    SelectCurrent();
                break;
            // Keeping makes the tried rows the fallback; reverting reapplies the old ones. Another
            // notify id leaves the box open.
            case CHILD_CONFIRM:
            {
                if (n.notifyId == ANSWER_KEEP)
                    Accept();
                else if (n.notifyId == ANSWER_REVERT)
                    Revert();
                else
                    break;
                // The box goes after its answer (it would by itself after a button or its count).
                const unsigned box = FrameGetChild(m_frameId, CHILD_CONFIRM);
                if (box && !FrameIsDestroying(box))
                    FrameDestroy(box);
                break;
            }
            case CHILD_RESOLUTION:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                {
                    // The rates belong to the size, so the refresh list is refilled and set to row
                    // 0 before ApplyAndConfirm reads both selections.
                    FillRefreshList(Selection(CHILD_RESOLUTION));
                    OptSelectIndex(m_frameId, CHILD_REFRESH, 0);
                    ApplyAndConfirm();
                }
                break;
            case CHILD_REFRESH:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                    ApplyAndConfirm();
                break;
            case CHILD_MULTISAMPLE:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                {
                    // A refused level makes Revert select row 0. The advanced page is refreshed
                    // here only if the choice survived: picking row 2 and ending on row 0 skips
                    // it.
                    const uint32_t before = Selection(CHILD_MULTISAMPLE);
                    ApplyAndConfirm();
                    if (before == Selection(CHILD_MULTISAMPLE))
                        RefreshAdvanced();
                }
                break;
            case CHILD_QUALITY:
                if (n.notifyId == OPT_NOTIFY_CHECKED)
                    ApplyQuality((int32_t)n.wparam);
                break;
            case CHILD_SCALE:
                if (n.notifyId == OPT_NOTIFY_SELECT)
                {
                    // The cast back to 32 bits restores the sign, so the item stored as -1 is read
                    // as -1.
                    const int32_t value = (int32_t)OptSelectedValue(m_frameId, CHILD_SCALE);
                    FrameSetUiScale((uint32_t)value);
                    // The Steam Deck keeps its scale in a preference of its own, so the choice
                    // made there does not overwrite the ordinary one.
                    if (GcPlatformIsSteamDeck())
                        PrefSetValue(VALUE_MOBILE_UI_SCALE, (uint32_t)value);
                    else
                        PrefSetEnum(ENUM_UI_SCALE, (uint32_t)value);
                }
                break;
            case CHILD_DPI:
                if (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED)
                {
                    FrameSetScreenMode(n.notifyId == OPT_NOTIFY_CHECKED, 0);
                    PrefSetFlag(FLAG_DPI, n.notifyId == OPT_NOTIFY_CHECKED);
                }
                break;
            default:
                break;
        }
    }

    uint32_t m_multiSampleItem[6] = {};
    // The refresh rates of all rows, one slice after another. BuildResolutionList clears it
    // together with m_res, since the slices in m_res would otherwise point at the wrong rates.
    TArray<uint32_t> m_rates;
    TArray<IRes> m_res;
};

} // namespace optgraphics

uintptr_t DlgOptGrProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return optgraphics::CGraphics::FrameProc(hdr, wparam, lparam);
}
