// The mission progress container, its entries and their bars.
#include "Vy/Ui/Hud/HudMissionProgress.h"

#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Mission/MissionCliMatch.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns the mission client's progress messages into frames in three levels: a container, an entry
// for a meter and the bar inside that entry. The container uses the meter id as the entry's child
// code and hands it down as create parameter, so entry and bar find their meter by the same
// number. The container reacts to added and removed meters; entries and bars listen for changes
// themselves and read the values afresh through HudWorldGet(). Orientation travels the other way
// from data: the container's layout decides it and sends it to the entries, which pass it to their
// bars.
constexpr float GM_PROGRESS_ROW_GAP = 3;
constexpr float GM_PROGRESS_COLUMN_GAP = 2;
constexpr uint32_t GM_PROGRESS_ENTRY_BACK = 0xA0101010;

// The meter id is the first 32-bit word of the message's payload; a null payload reads as id 0.
uint32_t IProgressId(uintptr_t wparam)
{
    return wparam ? *(const uint32_t*)wparam : 0;
}

// Whether a frame's centre lies in the lower (x) and left (y) half of the screen.
void IHalves(const FrameMsgMoved& m, bool* lower, bool* left)
{
    // The comparison uses the frame's centre, and y grows upwards. On a screen 1000 wide a frame
    // at x 100 with width 200 has its centre at 200, below 500, so it is left. A centre exactly on
    // the middle counts as neither lower nor left.
    const Vec2 screen = FrameGetScreenDims();
    *lower = m.y + m.height / 2 < screen.y / 2;
    *left = m.x + m.width / 2 < screen.x / 2;
}

// The bar of one meter. It owns the spring, which is used on the eased mission; elsewhere Load
// passes the current value straight to the skin.
class CProgressBar : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_id = (uint32_t)createParam;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const unsigned skin = FrameCreate(m_frameId, 0x80, GM_PROGRESS_BAR_SKIN, CtlProgress, 0, nullptr);
        FrameSetMouseFlags(skin, 0, 0xFFFFFFFF);
        Load();
        FrameRegisterMsg(m_frameId, MISSION_MSG_PROGRESS_CHANGED);
        // Without ticks the spring would stand still, so they are registered where Load draws from
        // it.
        if (HudWorldGet().mission() == GM_PROGRESS_EASED_MISSION)
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    // Serves both change messages and ticks. On the eased mission it moves the spring's target but
    // draws the shown value, so a change alone does not make the bar jump.
    void Load()
    {
        HudProgress p = {};
        if (!HudWorldGet().progress(m_id, &p))
        {
            // Returning before the skin is touched leaves its last value and range in place while
            // the entry fades out.
            LogMsg(2, "Mission progress %u: no such meter; the bar keeps its values", m_id);
            return;
        }
        const unsigned skin = FrameGetChild(m_frameId, GM_PROGRESS_BAR_SKIN);
        float value = p.current;
        if (HudWorldGet().mission() == GM_PROGRESS_EASED_MISSION)
        {
            m_spring.target = p.current;
            value = m_spring.shown;
        }
        // Range and value go through the same scale, so their ratio survives the conversion to
        // integers: 0.5 of 1 becomes 1024 of 2048.
        FrameSendMsg(skin, 88, GmProgressBarValue(p.maximum), 0);
        FrameSendMsg(skin, 86, GmProgressBarValue(value), 0);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == MISSION_MSG_PROGRESS_CHANGED)
        {
            // The change message reaches the bars of other meters too, so the id has to be
            // compared.
            if (IProgressId(wparam) == m_id)
                Load();
            return false;
        }
        if (hdr.msgId == GM_PROGRESS_MSG_ORIENTATION)
        {
            ASSERT_TEXT(wparam < MISSION_PROGRESS_ORIENTATIONS, "orientation < MISSION_PROGRESS_ORIENTATIONS");
            // The container sends the orientation in each layout pass. Asking for a new layout
            // without a change would make layouts request layouts without end.
            if (m_orientation != (uint32_t)wparam)
            {
                m_orientation = (uint32_t)wparam;
                FrameRequestParentLayout(m_frameId);
            }
            return true;
        }
        return false;
    }

    // The spring steps first, so that Load draws the value of this tick.
    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        GmProgressSpringStep(&m_spring, GM_PROGRESS_SMOOTHING, tick.step);
        Load();
    }

    // The bar takes the space offered along its length, but at least GM_PROGRESS_MIN_LENGTH;
    // across it has a fixed thickness. With 400 available a horizontal bar is 400 by 16, with 100
    // it is 150 by 16.
    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = m_orientation == 0
                        ? Vec2{std::max(m->availableWidth, GM_PROGRESS_MIN_LENGTH), GM_PROGRESS_THICKNESS}
                        : Vec2{GM_PROGRESS_THICKNESS, std::max(m->availableHeight, GM_PROGRESS_MIN_LENGTH)};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, GM_PROGRESS_BAR_SKIN), {0, 0}, {l.clientWidth, l.clientHeight});
    }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    // Starts at zero, so an eased bar grows from empty to its first value.
    GmProgressSpring m_spring = {0, 0, 0};
};

uintptr_t IProgressBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CProgressBar>(hdr, wparam, lparam);
}

// The entry of one meter: a bar, and a caption that is shown in horizontal orientation.
class CProgressEntry : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_id = (uint32_t)createParam;
        FrameCreate(m_frameId, 0x300, GM_PROGRESS_ENTRY_BAR, IProgressBarProc, m_id, nullptr);
        const unsigned caption = FrameCreate(m_frameId, 0x80300, GM_PROGRESS_ENTRY_CAPTION, CtlTextProc, 0, nullptr);
        FrameSetMouseFlags(caption, 0, 0xFFFFFFFF);
        UpdateText();
        FrameRegisterMsg(m_frameId, MISSION_MSG_PROGRESS_CHANGED);
    }

    void UpdateText()
    {
        HudProgress p = {};
        if (!HudWorldGet().progress(m_id, &p))
            return; // removed by the mission client: the entry fades with its last text
        // The caption is the server's coded text; one that fails the check is logged and the
        // entry goes without it.
        const unsigned caption = FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_CAPTION);
        const uint16_t* coded = (const uint16_t*)p.caption;
        if (coded && coded[0] && TextValidateCoded(coded))
            FrameSendMsg(caption, CTLTEXT_MSG_SET_CODED, (uintptr_t)coded, 0);
        else
        {
            if (coded && coded[0])
                LogMsg(2, "Mission progress %u: a caption that is no coded text; shown without it", m_id);
            // Sets an empty text, so that a caption from an earlier change does not stay behind.
            FrameSendMsg(caption, CTLTEXT_MSG_SET_TEXT, (uintptr_t)u"", 0);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == MISSION_MSG_PROGRESS_CHANGED)
        {
            if (IProgressId(wparam) == m_id)
                UpdateText();
            return false;
        }
        if (hdr.msgId == GM_PROGRESS_MSG_ORIENTATION)
        {
            ASSERT_TEXT(wparam < MISSION_PROGRESS_ORIENTATIONS, "orientation < MISSION_PROGRESS_ORIENTATIONS");
            m_orientation = (uint32_t)wparam;
            // No layout is requested here: the bar asks for its parent's layout when the
            // orientation really changes.
            FrameSendMsg(FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_BAR), GM_PROGRESS_MSG_ORIENTATION, wparam, 0);
            FrameShow(FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_CAPTION), m_orientation == 0);
            return true;
        }
        return false;
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 1)
            UiAddSolidQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, GM_PROGRESS_ENTRY_BACK, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned bar = FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_BAR);
        const unsigned caption = FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_CAPTION);
        if (m_orientation == 0)
        {
            // The caption sits at the top and the bar gets the rest. With a height of 36 and a
            // caption of 20, the caption covers y 16 to 36 and the bar 0 to 16; the clamp keeps
            // the bar's height from going negative.
            const float ch = FrameMeasure(caption, {l.clientWidth, 0}).y;
            FrameSetRect(caption, {0, l.clientHeight - ch}, {l.clientWidth, ch});
            FrameSetRect(bar, {0, 0}, {l.clientWidth, std::max(0.0f, l.clientHeight - ch)});
        }
        else
            FrameSetRect(bar, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned bar = FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_BAR);
        const Vec2 b = FrameMeasure(bar, {m->availableWidth, m->availableHeight});
        // The height available along a row is ignored: the container measures rows with height 0
        // and columns with width 0, so that dimension must come from the children.
        if (m_orientation == 0)
        {
            const float ch = FrameMeasure(FrameGetChild(m_frameId, GM_PROGRESS_ENTRY_CAPTION), {m->availableWidth, 0}).y;
            m->result = {m->availableWidth, b.y + ch};
        }
        else
            m->result = {b.x, m->availableHeight};
    }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
};

uintptr_t IProgressEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CProgressEntry>(hdr, wparam, lparam);
}

class CProgressContainer : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, MISSION_MSG_PROGRESS_ADDED);
        FrameRegisterMsg(m_frameId, MISSION_MSG_PROGRESS_REMOVED);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uint32_t id = IProgressId(wparam);
        if (hdr.msgId == MISSION_MSG_PROGRESS_ADDED)
        {
            // A meter can come back while its old entry is still fading out. That entry is about
            // to vanish, so it is replaced by a new one that starts invisible; a live entry is
            // reused.
            unsigned entry = FrameGetChild(m_frameId, id);
            if (!entry || FrameIsDestroying(entry))
            {
                if (entry)
                    FrameDestroy(entry);
                entry = FrameCreate(m_frameId, 0x100, id, IProgressEntryProc, id, nullptr);
                FrameSetOpacity(entry, 0);
            }
            FrameFadeOpacity(entry, 0, 1, 0.2f, FRAME_FADE_FROM_SOURCE);
            FrameRequestLayout(m_frameId);
            return false;
        }
        if (hdr.msgId == MISSION_MSG_PROGRESS_REMOVED)
        {
            // The fade destroys the entry at its end, so until then it can still be found under
            // its id.
            if (const unsigned entry = FrameGetChild(m_frameId, id))
                FrameFadeOpacity(entry, 1, 0, 0.4f, FRAME_FADE_DESTROY);
            return false;
        }
        return false;
    }

    void OnFramePlace(const FrameMsgMoved& m) override
    {
        bool lower = false, left = false;
        IHalves(m, &lower, &left);
        if (lower != m_lower || left != m_left)
        {
            m_lower = lower;
            m_left = left;
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = {m->availableWidth, m->availableHeight}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float W = l.clientWidth, H = l.clientHeight;
        // A square container gets columns, as the comparison is strict.
        const bool rows = H < W;
        float at = 0;
        for (unsigned e = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); e;
             e = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, e))
        {
            // Must come before the measuring below, since an entry's size depends on its
            // orientation.
            FrameSendMsg(e, GM_PROGRESS_MSG_ORIENTATION, rows ? 0 : 1, 0);
            if (rows)
            {
                const Vec2 size = FrameMeasure(e, {W, 0});
                const float x = m_left ? 0 : W - size.x;
                // In a container 100 high, two entries of 30 stand at y 0 and 33 in the lower
                // half, and at 70 and 37 in the upper half, so the first entry is nearest the
                // edge.
                const float y = m_lower ? at : H - at - size.y;
                FrameSetRect(e, {x, y}, size);
                at += size.y + GM_PROGRESS_ROW_GAP;
            }
            else
            {
                const Vec2 size = FrameMeasure(e, {0, H});
                // Columns work the same way along x: with width 100 and entries of 16, the places
                // are 0 and 18 on the left, 84 and 66 on the right.
                const float x = m_left ? at : W - at - size.x;
                const float y = m_lower ? 0 : H - size.y;
                FrameSetRect(e, {x, y}, size);
                at += size.x + GM_PROGRESS_COLUMN_GAP;
            }
        }
    }

    bool m_lower = false;
    bool m_left = false;
};

} // namespace

// The cubic in x approximates e^x, so k is close to the exact decay and stays between 0 and 1 for
// long steps. With smoothing 0.5, dt 0.1, shown and rate 0 and target 100: omega is 4, k about
// 0.671 and t -40, which gives shown about 6.1 and rate about 107. A dt of 0 changes nothing;
// smoothing must not be 0.
void GmProgressSpringStep(GmProgressSpring* s, float smoothing, float dt)
{
    const float omega = 2 / smoothing;
    const float x = omega * dt;
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = s->shown - s->target;
    const float t = (s->rate + omega * change) * dt;
    s->shown = s->target + (change + t) * k;
    s->rate = (s->rate - omega * t) * k;
}

uint32_t GmProgressBarValue(float current)
{
    // Written as a negation so that NaN gives 0 as well as zero and negative values.
    if (!(current > 0))
        return 0;
    // The cap is the largest float below 2^32.
    return (uint32_t)std::lround(std::min(current * GM_PROGRESS_SCALE, 4294967040.0f));
}

uintptr_t GmMissionProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CProgressContainer>(hdr, wparam, lparam);
}
