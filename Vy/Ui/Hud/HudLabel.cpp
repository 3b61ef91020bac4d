// Area labels: the open-label list, the map-name subtitles and the label frame.
#include "Vy/Ui/Hud/HudLabel.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Vy/Const/ConstMission.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Shows large captions over the game view, one at a time. GmLabelShow and GmLabelShowMapName first
// close the open labels, then fill a create record on their own stack and create a frame whose
// messages GmLabelProc routes to CGmLabel. From there the label runs itself: its main timer starts
// the other two, and the last one fades the frame out and destroys it. The shared list of frame
// ids ties the two sides together: a label adds itself on creation and removes itself on
// destruction. Closing has to come before creating, or the new label would be closed with the old
// ones.
constexpr float GM_MAP_LABEL_DELAY = 3;
constexpr float GM_MAP_LABEL_SHOW = 6;
constexpr uint32_t GM_MAP_LABEL_GUILD_TEXT = 510; // a guild's name and tag
constexpr uint32_t GM_MAP_LABEL_HELD_TEXT = 33061; // the map's kind and the guild holding it
constexpr uint32_t GM_LABEL_TEXT_STYLES = 0x24100;
constexpr uint32_t GM_LABEL_MSG_CLOSE = FRAME_MSG_EX; // fades the label out within a second

// The open labels, ascending.
std::vector<unsigned>& IOpenLabels()
{
    static std::vector<unsigned> labels;
    return labels;
}

void IOpenLabelAdd(unsigned frame)
{
    std::vector<unsigned>& labels = IOpenLabels();
    labels.push_back(frame);
    // The order is what the binary search in IOpenLabelRemove relies on: 5 added to {3, 9} must
    // give {3, 5, 9}.
    std::sort(labels.begin(), labels.end());
}

void IOpenLabelRemove(unsigned frame)
{
    std::vector<unsigned>& labels = IOpenLabels();
    const auto it = std::lower_bound(labels.begin(), labels.end(), frame);
    // An id that is not listed is normal, since GmLabelCloseAll empties the list before its labels
    // are destroyed. lower_bound then gives the end or the next larger id, and erasing that would
    // drop another label.
    if (it != labels.end() && *it == frame)
        labels.erase(it);
}

// The two lines start at opacity 0 and are revealed by timers, while the fade-out works on the
// frame itself, so both lines vanish together whatever stage they had reached.
class CGmLabel : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "data.createParam");
        const GmLabelCreate& c = *(const GmLabelCreate*)createParam;
        IOpenLabelAdd(m_frameId);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        MakeLine(GM_LABEL_CHILD_MAIN, c.mainText, 10, c.color);
        MakeLine(GM_LABEL_CHILD_SUB, c.subText, c.subStyle, c.color);
        // The create record is gone after creation, so the two times the later timers need are
        // kept here. The delay is used up at once by the timer below.
        m_times = GmLabelPackTimes(c.showTime, c.fadeTime);
        FrameSetTimer(m_frameId, GM_LABEL_TIMER_MAIN, c.delay);
    }

    // The child is created even for an empty text, because OnFrameLayout asserts that both lines
    // exist. A colour of 0 sends no colour message, so the text keeps the one it has.
    void MakeLine(uint32_t code, const uint16_t* text, int32_t style, uint32_t color)
    {
        const unsigned line = FrameCreate(m_frameId, GM_LABEL_TEXT_STYLES, code, CtlTextProc,
                                          HudCodedEmpty(text) ? 0 : (uintptr_t)text, nullptr);
        FrameSetTextStyle(line, style);
        if (color)
            FrameSendMsg(line, CTLTEXT_MSG_SET_COLOR, color, 0);
        FrameSetOpacity(line, 0);
    }

    float ShowTime() const { return (float)(m_times >> 16); }
    float FadeTime() const { return (float)(m_times & 0xFFFF); }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        switch (t.timerId)
        {
            case GM_LABEL_TIMER_MAIN:
                // Each case kills its own timer so that its step runs once.
                FrameKillTimer(m_frameId, GM_LABEL_TIMER_MAIN);
                FrameFadeOpacity(FrameGetChild(m_frameId, GM_LABEL_CHILD_MAIN), 0, 1, FadeTime(),
                                 FRAME_FADE_FROM_SOURCE);
                // Both timers count from the start of the main fade-in. A map name (delay 3, show
                // 6, fade 2) starts its main text at 3 s and its subtitle at 4 s, then fades out
                // from 9 s to 11 s.
                FrameSetTimer(m_frameId, GM_LABEL_TIMER_SUB, 1);
                FrameSetTimer(m_frameId, GM_LABEL_TIMER_END, ShowTime());
                break;
            case GM_LABEL_TIMER_SUB:
                FrameKillTimer(m_frameId, GM_LABEL_TIMER_SUB);
                FrameFadeOpacity(FrameGetChild(m_frameId, GM_LABEL_CHILD_SUB), 0, 1, FadeTime(),
                                 FRAME_FADE_FROM_SOURCE);
                break;
            case GM_LABEL_TIMER_END:
                FrameKillTimer(m_frameId, GM_LABEL_TIMER_END);
                FrameFadeOpacity(m_frameId, 1, 0, FadeTime(), FRAME_FADE_DESTROY);
                break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned main = FrameGetChild(m_frameId, GM_LABEL_CHILD_MAIN);
        const unsigned sub = FrameGetChild(m_frameId, GM_LABEL_CHILD_SUB);
        ASSERT_TEXT(main, "textId");
        ASSERT_TEXT(sub, "subTextId");
        const Vec2 m = FrameMeasure(main, {l.clientWidth, l.clientHeight});
        const Vec2 s = FrameMeasure(sub, {l.clientWidth, l.clientHeight});
        // Heights grow upward, so the subtitle sits below the main text and the pair is centred as
        // one block. With 600 of height, a main text of 60 and a subtitle of 28, the subtitle
        // starts at 250 and the main text at 290.
        const float subY = (l.clientHeight - (m.y + s.y + GM_LABEL_GAP)) / 2;
        FrameSetRect(sub, {(l.clientWidth - s.x) / 2, subY}, s);
        FrameSetRect(main, {(l.clientWidth - m.x) / 2, subY + s.y + GM_LABEL_GAP}, m);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = {m->availableWidth, m->availableHeight};
    }

    void OnFrameDestroy() override { IOpenLabelRemove(m_frameId); }

    // Stops whatever step is still pending, so no timer can start another fade over this one. The
    // loop relies on the timer ids being 0 to 2.
    void Close()
    {
        for (uint32_t timer = 0; timer < 3; ++timer)
            FrameKillTimer(m_frameId, timer);
        FrameFadeOpacity(m_frameId, 1, 0, 1, FRAME_FADE_DESTROY);
    }

    uint32_t m_times = 0;
};

} // namespace

// The text is looked up whether or not the map is labelled, so callers must test labelled first:
// kind 0 outside an outpost returns text 819 with labelled false. An unlisted kind in an outpost
// is labelled, with no subtitle.
GmLabelMapSubtitle GmLabelGetMapSubtitle(uint32_t mission, uint32_t statusKind, bool outpost)
{
    const bool labelled = mission != GM_LABEL_MISSION_NO_LABEL &&
                          (outpost || statusKind == 2 || statusKind == 14 || statusKind == 18);
    uint32_t text = 0;
    int32_t style = 9;
    switch (statusKind)
    {
        case 0: text = 819; break;
        case 1:
        case 12:
        case 15: text = 23682; break;
        case 2:
        case 14: text = 23681; break;
        case 4:
            text = 510;
            style = 8;
            break;
        case 5:
        case 6: text = 31435; break;
        case 7: text = 818; break;
        case 8: text = 1213; break;
        case 9: text = 820; break;
        case 10: text = 32240; break;
        case 11: text = 31434; break;
        case 13: text = 32241; break;
        case 18: text = 71287; break;
        case 19: text = 77605; break;
        default: break;
    }
    return {labelled, text, style};
}

// Copies the text pointers, not the texts, so the request's strings must stay valid while the
// label is created.
GmLabelCreate GmLabelMakeCreate(const GmLabelRequest& request)
{
    const bool big = !HudCodedEmpty(request.subText) && request.subFlag;
    return {request.mainText,
            request.subText,
            big ? 8 : 9,
            request.color,
            0,
            request.showTime > 0 ? request.showTime : GM_LABEL_DEFAULT_SHOW,
            GM_LABEL_FADE};
}

// Times become whole seconds: 4 and 2 give 0x00040002, and 2.5 rounds to 3. The clamp turns
// negatives into 0 and stops a long fade time from spilling into the show time's half.
uint32_t GmLabelPackTimes(float showTime, float fadeTime)
{
    const auto round16 = [](float v) {
        return (uint32_t)std::clamp(std::lround(v), 0l, 0xFFFFl);
    };
    return (round16(showTime) << 16) | round16(fadeTime);
}

unsigned GmLabelShow(unsigned parent, uint32_t childCode, const GmLabelRequest& request)
{
    GmLabelCloseAll();
    const GmLabelCreate create = GmLabelMakeCreate(request);
    return FrameCreate(parent, 0, childCode, GmLabelProc, (uintptr_t)&create, nullptr);
}

// The early returns come before GmLabelCloseAll, so a map without a label leaves the labels on
// screen alone.
unsigned GmLabelShowMapName(unsigned parent)
{
    const HudWorld& w = HudWorldGet();
    const uint32_t mission = w.mission();
    const ConstMissionClientData* row = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    if (!row)
        return 0;
    const GmLabelMapSubtitle sub = GmLabelGetMapSubtitle(mission, w.statusKind(), w.mapKind() == 0);
    if (!sub.labelled)
        return 0;
    // The main text is copied: the subtitle's encoding reuses the text buffers.
    std::vector<uint16_t> main;
    for (const uint16_t* t = TextEncodeString(row->name); *t; ++t)
        main.push_back(*t);
    main.push_back(0);
    const uint16_t* subText = nullptr;
    int32_t subStyle = sub.style;
    if (sub.textId == GM_MAP_LABEL_GUILD_TEXT)
    {
        const char16_t* name = nullptr;
        const char16_t* tag = nullptr;
        if (w.hallGuild(&name, &tag))
            subText = TextEncodeStringArgs(GM_MAP_LABEL_GUILD_TEXT, 7, name, 8, tag, 0);
    }
    else if (sub.textId)
        subText = TextEncodeString(sub.textId);
    // A map a guild holds names its holder after the kind of the map.
    std::vector<uint16_t> kind;
    const char16_t* holder = nullptr;
    const char16_t* holderTag = nullptr;
    if (row->locationKey && w.mapHolder(row->locationKey, &holder, &holderTag))
    {
        // Copied for the same reason as the main text: the guild is encoded next.
        if (subText)
            kind = HudCopyCoded(subText);
        const std::vector<uint16_t> guild =
            HudCopyCoded(TextEncodeStringArgs(GM_MAP_LABEL_GUILD_TEXT, 7, holder, 8, holderTag, 0));
        // A kind without a subtitle of its own leaves its place empty.
        subText = kind.empty() ? TextEncodeStringArgs(GM_MAP_LABEL_HELD_TEXT, 7, u"", 11, guild.data(), 0)
                               : TextEncodeStringArgs(GM_MAP_LABEL_HELD_TEXT, 10, kind.data(), 11, guild.data(), 0);
        subStyle = 8;
    }
    GmLabelCloseAll();
    // Without a subtitle the style falls back to 9, even for a guild hall whose guild is not
    // known.
    const GmLabelCreate create = {main.data(), subText, subText ? subStyle : 9, 0,
                                  GM_MAP_LABEL_DELAY, GM_MAP_LABEL_SHOW, GM_LABEL_FADE};
    return FrameCreate(parent, 0, 0, GmLabelProc, (uintptr_t)&create, nullptr);
}

void GmLabelCloseAll()
{
    // Works on a copy with the list already empty, so labels removing themselves cannot disturb
    // the loop, and a second call does not restart fades under way. The open count drops to 0 at
    // once, though the labels are still fading.
    const std::vector<unsigned> labels = IOpenLabels();
    IOpenLabels().clear();
    for (unsigned frame : labels)
        if (FrameIsValid(frame) && FrameHasClass(frame, GmLabelProc))
            FrameSendMsg(frame, GM_LABEL_MSG_CLOSE, 0, 0);
}

unsigned GmLabelOpenCount()
{
    return (unsigned)IOpenLabels().size();
}

uintptr_t GmLabelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // A label covers its parent, which it centres its lines in.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
    {
        if (FrameClassCreateMsg* create = (FrameClassCreateMsg*)wparam; create->styles)
            *create->styles |= FRAME_STYLE_FILL_PARENT;
        return 0;
    }
    // Needs an existing instance; without one the message takes the ordinary route below.
    if (hdr.msgId == GM_LABEL_MSG_CLOSE && hdr.param && *hdr.param)
    {
        UiCtlInstance::Ptr<CGmLabel>(hdr)->Close();
        return 0;
    }
    return UiCtlInstance::FrameProc<CGmLabel>(hdr, wparam, lparam);
}
