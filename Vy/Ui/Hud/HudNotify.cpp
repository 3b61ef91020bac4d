// The notification box and the colour overlay.
#include "Vy/Ui/Hud/HudNotify.h"

#include "Vy/Ui/Hud/HudBlurb.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgPerf.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Runs three frame classes behind their frame procedures: one hands a display time to its
// CHudBlurb base once its text child reports, one paints a single quad, one shows figures that
// arrive as decoded text. The CPerf instances share s_perfFrames, s_perfGraph and one timer; the
// first to register creates graph and timer, the last to leave releases them. Text flows from the
// timer through GmPerfUpdateText, which starts a decode for each overlay, to OnFrameTextReady and
// the next paint. Graph samples take a separate path through OnFramePrepare.
constexpr uint32_t GM_NOTIFY_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t GM_NOTIFY_TEXT_STYLES = 0x24300;

class CNotifyText : public CHudBlurb
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint16_t* text = (const uint16_t*)createParam;
        ASSERT_TEXT(text && text[0], "notifyText");
        const unsigned child = FrameCreate(m_frameId, GM_NOTIFY_TEXT_STYLES, 0, CtlTextProc, createParam, nullptr);
        FrameSetTextStyle(child, 8);
        FrameSendMsg(child, CTLTEXT_MSG_SET_COLOR, GM_NOTIFY_TEXT_COLOR, 0);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Opacity 0 keeps the box invisible from creation until the blurb logic starts it.
        FrameSetOpacity(m_frameId, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Only notification 7 from the text child (code 0) counts, and HasTime() keeps a repeated
        // one from setting a second display time.
        if (n.childCode != 0 || n.notifyId != 7 || HasTime())
            return;
        SetTimeAndAsk(GmNotifyShowSeconds(DecodedLength(n.childId)));
    }

    void OnFrameTimer(const FrameMsgTimer& t) override { OnBlurbTimer(t, true); }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // The box takes the text's own size at the available width; the available height is not
        // passed on.
        m->result = FrameMeasure(FrameGetChild(m_frameId, 0), {m->availableWidth, 0});
    }
};

class CColorOverlay : public UiCtlInstance
{
public:
    ~CColorOverlay() override { HandleCloseSafe(m_material); }

    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "color");
        // The colour is copied, so the caller's variable is not needed after creation.
        m_color = *(const uint32_t*)createParam;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        m_material = UiSolidMaterial(m_color);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // The bit tested here and the last argument of the quad call both name layer 8, so change
        // them together.
        if (paint.layers & (1u << 8))
            UiAddMaterialQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, m_material,
                              m_color, 8);
    }

    HGrMaterial m_material = {};
    uint32_t m_color = 0;
};

// ---- The performance overlay ----

constexpr float PERF_TEXT_SECONDS = 1;
constexpr uint32_t PERF_TEXT_LAYOUT = 16;
// Index of "Memory" in the names array of CPerf::OnFrameCreate; reordering the series means
// changing this too.
constexpr unsigned PERF_SOUND_MEMORY = 3;
constexpr float PERF_BYTES_PER_MEBIBYTE = 1024.0f * 1024.0f;

class CPerf;

// Every performance overlay, in creation order; the graph and the timer live while one does.
std::vector<CPerf*> s_perfFrames;
// Null whenever s_perfFrames is empty; OnFramePrepare and GmPerfGetGraph rely on that.
HGrPerfGraph s_perfGraph;

void IPerfTimer(const EventHandlerHdr*, const void*)
{
    GmPerfUpdateText();
}

class CPerf : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        // Registered before the size test, so the first overlay sees a size of 1 and goes on to
        // create the graph and the timer, while later ones return.
        s_perfFrames.push_back(this);
        if (s_perfFrames.size() > 1)
            return;
        // Names, colours and the samples from GmPerfSoundSamples share one index, so the three
        // must keep the same order.
        static const char16_t* const names[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                               u"Cache Misses"};
        static const uint32_t colors[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
        const float range[2] = {0, 100};
        s_perfGraph = GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, names, colors, range, 0, nullptr);
        // The first update is due without delay; after it GmPerfUpdateText sets the timer again
        // with PERF_TEXT_SECONDS.
        EventSetTimer(0, IPerfTimer, 0);
    }

    void OnFrameDestroy() override
    {
        s_perfFrames.erase(std::remove(s_perfFrames.begin(), s_perfFrames.end(), this), s_perfFrames.end());
        // While another overlay is alive the shared timer and graph must stay.
        if (!s_perfFrames.empty())
            return;
        EventKillTimer(IPerfTimer, 0);
        HandleCloseSafe(s_perfGraph);
        s_perfGraph = HGrPerfGraph();
    }

    void OnFramePrepare(float) override
    {
        if (!s_perfGraph)
            return;
        uint32_t stats[GM_PERF_SERIES];
        for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
            stats[i] = SndGetStat((int)i);
        float samples[GM_PERF_SERIES];
        GmPerfSoundSamples(stats, samples);
        GrPerfGraphUpdate(s_perfGraph, samples);
    }

    void OnFrameTextReady(const FrameMsgTextDecoded& t) override
    {
        // A null text is stored as an empty string, which OnFramePaint skips. Clearing the content
        // afterwards makes the new figures get painted.
        m_text = t.text ? t.text : u"";
        FrameClearContent(m_frameId);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (m_text.empty())
            return;
        const FrameTextRec rec = {m_text.c_str(), (unsigned)m_text.size(), {0, 0, paint.clientWidth, paint.clientHeight},
                                  PERF_TEXT_LAYOUT, 0, 0, nullptr, nullptr};
        FrameDrawTextRec(m_frameId, rec);
    }

    void OnFrameScale(uintptr_t) override { Refresh(); }

    void Refresh()
    {
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }

    std::u16string m_text;
};

} // namespace

// A changed text style needs a new layout and paint. The message is handled here only if the word
// behind hdr.param is non-zero, and it still goes on to FrameProc like the others.
uintptr_t GmPerfProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_TEXT_STYLE && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<CPerf>(hdr)->Refresh();
    return UiCtlInstance::FrameProc<CPerf>(hdr, wparam, lparam);
}

void GmPerfUpdateText()
{
    // Returning before the timer is set again ends the chain of updates once no overlay is left.
    if (s_perfFrames.empty())
        return;
    // The busier direction counts, not the sum: 300 received and 1200 sent give 1200.
    const uint32_t rate = std::max(MsgPerfGetRate(MSG_PERF_RECV), MsgPerfGetRate(MSG_PERF_SEND));
    // The arguments are pairs of slot number and value, closed by a 0.
    const uint16_t* text = TextEncodeStringArgs(GM_PERF_TEXT, 1, GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST_FRAME), 2,
                                                GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND), 3, rate, 0);
    // A frame may go while another decodes: walk their ids.
    std::vector<unsigned> frames;
    for (const CPerf* perf : s_perfFrames)
        frames.push_back(perf->m_frameId);
    // Each id is checked just before use, since an earlier decode in this loop may have ended that
    // frame.
    for (unsigned frame : frames)
        if (FrameIsValid(frame))
            FrameDecodeCodedText(frame, text, 0);
    EventSetTimer(PERF_TEXT_SECONDS, IPerfTimer, 0);
}

void GmPerfSoundSamples(const uint32_t stats[GM_PERF_SERIES], float samples[GM_PERF_SERIES])
{
    for (unsigned i = 0; i < GM_PERF_SERIES; ++i)
        samples[i] = (float)stats[i];
    // Only the memory series is scaled: 3145728 bytes become 3.0, which fits the graph's range of
    // 0 to 100.
    samples[PERF_SOUND_MEMORY] /= PERF_BYTES_PER_MEBIBYTE;
}

HGrPerfGraph GmPerfGetGraph()
{
    return s_perfGraph;
}

// The pointer belongs to the overlay's m_text and holds only until its next decoded text or its
// destruction. An overlay still waiting for its first text gives an empty string, not null.
const char16_t* GmPerfGetText(unsigned frame)
{
    for (const CPerf* perf : s_perfFrames)
        if (perf->m_frameId == frame)
            return perf->m_text.c_str();
    return nullptr;
}

float GmHudReadingSeconds(unsigned characters)
{
    return 1.0f + 0.075f * (float)characters;
}

// The minimum wins for short texts: 20 characters read in 2.5 s, plus 1 is 3.5, so the box stays 4
// s. With 40 characters it is 4 + 1 = 5 s.
float GmNotifyShowSeconds(unsigned characters)
{
    return std::max(GM_NOTIFY_MIN_SECONDS, GmHudReadingSeconds(characters) + 1);
}

uintptr_t GmNotifyTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CNotifyText>(hdr, wparam, lparam);
}

uintptr_t GmColorOverlayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CColorOverlay>(hdr, wparam, lparam);
}
