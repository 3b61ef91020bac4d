// The network indicator and the clock.
#include "Vy/Ui/Pregame/UiNetIndicator.h"

#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Exe/OsTime.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

// Runs two corner controls that share no data with each other. For the indicator, Step runs on
// every update tick and decides whether the icon child shows, while Refresh runs once a second and
// after each change in the byte count to rebuild the tooltip and the latency cell. The enable
// flag, the tracking flag and the source table are shared by all indicators, but the byte count,
// idle time and shown state belong to each one. The clock is driven by its timer alone: creation
// and a preference change only set that timer to fire with no delay.
constexpr uint32_t NET_LEVEL_ART = 277147;
constexpr uint32_t NET_ICON_ART = 8976;
constexpr int32_t NET_ICON_OP = 7;             // blend by the art's alpha
constexpr uint32_t NET_ICON_TEXTURE_FLAGS = 384; // clamped both ways
constexpr uint32_t NET_ICON_MATERIAL_FLAGS = 0x20003E0;
constexpr float NET_LEVEL_ART_SIZE = 64;
constexpr float NET_ICON = 16;
constexpr float NET_SHOW_SECONDS = 3.0f;
constexpr uint32_t NET_TIMER = 1;
constexpr uint32_t TEXT_FRAME_RATE = 47357;
constexpr uint32_t TEXT_PING = 47339;
constexpr uint32_t TEXT_ADDRESS = 47338;
constexpr uint32_t TEXT_KILOBYTES = 47336;
constexpr uint32_t TEXT_MEGABYTES = 47337;
constexpr uint32_t TEXT_GAP = 2;
constexpr uint32_t TEXT_WRAP = 8;
constexpr uint32_t CLOCK_TEXT_STYLES = 0xa4000;
constexpr int32_t CLOCK_TEXT_STYLE = 11;
constexpr uint32_t CLOCK_TEXT_EFFECTS = 24;
constexpr unsigned CLOCK_GAME_FLAG = 8;

bool s_netEnabled = false;
// True between a trackStart and its trackStop. All indicators share it, so the tracker is started
// once however many of them see the download layer busy.
bool s_netTracking = false;

// Gives DownloadTrackStart the argument-free signature that the source table needs.
void INetTrackStart()
{
    DownloadTrackStart(0, 0);
}
uint32_t INetTrackedBytes()
{
    uint32_t bytes = 0;
    DownloadGetBytes(&bytes);
    return bytes;
}
// Filled by position, so the order must stay that of the fields in UiNetIndicatorSources.
const UiNetIndicatorSources s_ownSources = {DownloadIsBusy, INetTrackStart, DownloadTrackStop, INetTrackedBytes,
                                            NetGameClientGetPing};
const UiNetIndicatorSources* s_sources = &s_ownSources;

// Can be called repeatedly: the flag lets only the first call after a start reach trackStop. Both
// Step, when an icon hides, and UiNetIndicatorEnable rely on this.
void INetStopTracking()
{
    if (!s_netTracking)
        return;
    s_netTracking = false;
    s_sources->trackStop();
}

class CUiNetIndicator : public CtlInstance<CUiNetIndicator>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        // The icon is child 0; Step and the layout case find it again by that code, so no frame id
        // is stored.
        const unsigned icon = FrameCreate(m_frameId, 0, 0, CtlImgProc, 0, nullptr);
        char16_t path[8];
        FileMakeArchivePath(NET_ICON_ART, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, 0);
        const HGrMaterial material = GrMaterialCreate(1, &texture, &NET_ICON_OP, &NET_ICON_TEXTURE_FLAGS, nullptr,
                                                      nullptr, NET_ICON_MATERIAL_FLAGS, 0);
        CtlImgSetMaterial(icon, material, {NET_ICON, NET_ICON}, {1, 1}, {0, 0});
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
        // The icon must start hidden to agree with m_shown being false, because Step calls
        // FrameShow only when the wanted state differs from m_shown.
        FrameShow(icon, false);
        FrameSetTimer(m_frameId, NET_TIMER, 1.0f);
        Refresh();
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {NET_ICON, NET_ICON}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_TIMER:
                // Each firing sets the timer again for the next second.
                FrameSetTimer(m_frameId, NET_TIMER, 1.0f);
                Refresh();
                break;
            case FRAME_MSG_UPDATE_TICK:
                Step(((const FrameMsgUpdateTick*)wparam)->step);
                break;
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
                // The levels are 16-unit cells side by side in the art, so level 2 (bad) is cut
                // from x = 32. Level 3 (none) draws nothing.
                if ((content.layers & 1) && m_level < UI_NET_LATENCY_NONE)
                    UiAddArt(m_frameId, content.client, NET_LEVEL_ART, {NET_LEVEL_ART_SIZE, NET_LEVEL_ART_SIZE},
                             {m_level * NET_ICON, 0}, {NET_ICON, NET_ICON}, UI_ART_OP, UI_ART_FLAGS, 0);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

    bool Shown() const { return m_shown; }

private:
    // Shows the icon while the layer is busy, bytes change, or at most 3 s have passed since the
    // last change. With the layer idle and the last bytes at 0 s, a tick at 3.0 s still shows it
    // and the first later one hides it and stops the tracker. When the indicator is disabled, show
    // stays false, so the icon goes at the next tick.
    void Step(float dt)
    {
        m_seconds += dt;
        bool show = false, changed = false;
        if (s_netEnabled)
        {
            const bool busy = s_sources->isBusy() != 0;
            if (!s_netTracking && busy)
            {
                m_seconds = 0;
                s_netTracking = true;
                s_sources->trackStart();
            }
            if (s_netTracking)
            {
                const uint32_t bytes = s_sources->trackedBytes();
                // Compares for difference, not growth, so a counter that starts again from a lower
                // value also counts as activity.
                changed = bytes != m_bytes;
                show = changed || m_seconds <= NET_SHOW_SECONDS || busy;
                if (changed)
                {
                    m_seconds = 0;
                    m_bytes = bytes;
                }
            }
        }
        if (show != m_shown)
        {
            m_shown = show;
            FrameShow(FrameGetChild(m_frameId, 0), show);
            if (!show)
                INetStopTracking();
        }
        // Comes after m_bytes is stored, since Refresh builds the download line from that field.
        if (changed)
            Refresh();
    }

    // Builds the tooltip from the parts that are available. The frame rate always leads, and each
    // optional part adds its own gap first, so a missing part leaves no empty space.
    void Refresh()
    {
        TArray<uint16_t> text;
        TextEncodeInto(&text, TEXT_FRAME_RATE, TEXT_PARAM_NUMBER_FIRST, GrPerfGetCounter(4, 3), 0);
        uint32_t last = 0, average = 0;
        s_sources->getPing(&last, &average);
        if (last || average)
        {
            Gap(&text);
            TextAppendEncoded(&text, TEXT_PING, TEXT_PARAM_NUMBER_FIRST, last, TEXT_PARAM_NUMBER_FIRST + 1, average, 0);
        }
        const uint32_t level = UiNetLatencyLevel(last, average);
        // The cell is painted from m_level, so the content is cleared only when the level changes
        // and not on every refresh.
        if (level != m_level)
        {
            m_level = level;
            FrameClearContent(m_frameId);
        }
        ExeNetAddr addr = {};
        MissionCliGetServerAddress(&addr);
        if (addr.addr)
        {
            char16_t shown[32];
            ExeAddrToString(&addr, shown, 32, 0);
            Gap(&text);
            TextAppendEncoded(&text, TEXT_ADDRESS, TEXT_PARAM_LITERAL_FIRST, shown, 0);
        }
        uint32_t whole = 0, tenth = 0;
        if (const uint32_t id = UiNetDownloadText(m_bytes, &whole, &tenth))
        {
            // The download line is encoded on its own because it goes into the wrapping text as a
            // coded parameter.
            TArray<uint16_t> line;
            TextEncodeInto(&line, id, TEXT_PARAM_NUMBER_FIRST, whole, TEXT_PARAM_NUMBER_FIRST + 1, tenth, 0);
            Gap(&text);
            TextAppendEncoded(&text, TEXT_WRAP, TEXT_PARAM_CODED_FIRST, line.Ptr(), 0);
        }
        UiTipSetText(m_frameId, 0, text.Ptr());
        const Vec2 offset = {12, 12};
        FrameSetTipPosition(m_frameId, FRAME_TIP_TOP, FRAME_TIP_BOTTOM, &offset);
    }

    static void Gap(TArray<uint16_t>* text)
    {
        TextAppendEncodedNoArgs(text, TEXT_GAP);
        TextAppendEncodedNoArgs(text, TEXT_GAP);
    }

    // The last count seen. It is not reset when tracking stops, so the tooltip goes on naming that
    // amount.
    uint32_t m_bytes = 0;
    uint32_t m_level = UI_NET_LATENCY_NONE;
    // Seconds since the count last changed or since this indicator started the tracker. It also
    // grows while the indicator is disabled.
    float m_seconds = 0;
    bool m_shown = false;
};

class CUiClock : public CtlInstance<CUiClock>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned text = FrameCreate(m_frameId, CLOCK_TEXT_STYLES, 0, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, CLOCK_TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, CLOCK_TEXT_EFFECTS, 0);
        FrameRegisterMsg(m_frameId, PREF_MSG_VALUE_CHANGED);
        FrameSetTimer(m_frameId, NET_TIMER, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_TIMER:
                FrameSetTimer(m_frameId, NET_TIMER, 1.0f);
                Refresh();
                break;
            case PREF_MSG_VALUE_CHANGED:
                // Fires the timer at once instead of calling Refresh, so one path both redraws the
                // clock and sets the next second.
                if (wparam == UI_PREF_VALUE_CLOCK)
                    FrameSetTimer(m_frameId, NET_TIMER, 0);
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {layout.clientWidth, layout.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    void Refresh()
    {
        const unsigned text = FrameGetChild(m_frameId, 0);
        unsigned flags = OsTimeGetLocaleFormat();
        uint64_t time = 0;
        switch (PrefGetValue(UI_PREF_VALUE_CLOCK))
        {
            case 1:
                time = ExeTimeGetFileTime();
                break;
            case 2:
            {
                uint32_t ms = 0;
                MissionCliClockGetTime(&ms);
                // Turns milliseconds into the 100 ns units of a file time: 90000 ms gives
                // 900000000. The cast must come before the multiplication, as 32 bits would
                // overflow after 429496 ms, about seven minutes.
                time = (uint64_t)ms * 10000;
                flags |= CLOCK_GAME_FLAG;
                break;
            }
            default:
                // Other values hide the text, but the timer keeps running, so a later change to 1
                // or 2 brings it back through the FrameShow below.
                FrameShow(text, false);
                return;
        }
        FrameShow(text, true);
        CtlTextSetCodedText(text, ConstTimeFormatClock(time, flags));
    }
};

} // namespace

// The average only decides whether there is a ping at all; the level comes from the last one. With
// last 0 and average 90 the result is good, not none.
uint32_t UiNetLatencyLevel(uint32_t lastMs, uint32_t averageMs)
{
    if (!lastMs && !averageMs)
        return UI_NET_LATENCY_NONE;
    return lastMs < 250 ? UI_NET_LATENCY_GOOD : lastMs < 750 ? UI_NET_LATENCY_MEDIUM : UI_NET_LATENCY_BAD;
}

// Both outputs are written even when 0 is returned. Kilobytes are 1024 bytes but megabytes are
// 1000 of those: 2621440 bytes are 2560 kilobytes, shown as 2 and 5 tenths, cut off and not
// rounded. From 1 to 1023 bytes the line shows 0 kilobytes.
uint32_t UiNetDownloadText(uint32_t bytes, uint32_t* whole, uint32_t* tenth)
{
    const uint32_t k = bytes / 1024;
    *whole = *tenth = 0;
    if (!bytes)
        return 0;
    if (k < 1000)
    {
        *whole = k;
        return TEXT_KILOBYTES;
    }
    *whole = k / 1000;
    *tenth = (k / 100) % 10;
    return TEXT_MEGABYTES;
}

uintptr_t UiNetIndicatorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiNetIndicator::FrameProc(hdr, wparam, lparam);
}

// Enabling only sets the flag, and the tracker starts when a Step finds the layer busy. Disabling
// stops the tracker here without waiting for a tick.
void UiNetIndicatorEnable(bool enable)
{
    s_netEnabled = enable;
    if (!enable)
        INetStopTracking();
}

uintptr_t UiClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiClock::FrameProc(hdr, wparam, lparam);
}

// Keeps the pointer and not a copy, so the table must live as long as it is set.
void UiNetIndicatorSetSources(const UiNetIndicatorSources* sources)
{
    s_sources = sources ? sources : &s_ownSources;
}
