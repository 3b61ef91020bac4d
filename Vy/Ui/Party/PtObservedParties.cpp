// The observed parties HUD: the rosters of the parties an observer watches, side by side under
// their team names, in an inner frame that keeps to the corner of the screen the HUD stands in.
#include "Vy/Ui/Party/PtObservedParties.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/Party/PtUtil.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Shows the rosters of the watched parties in an inner frame that an outer frame creates and
// places. The outer frame makes the inner one when observing is already on or when the
// observed-parties message arrives, and lays it against a corner chosen from its own screen
// position. A ranking message gives the inner frame its party ids through NewList, which stores
// them and asks for a relayout. The layout message then runs Arrange, which creates, reuses, hides
// and places the roster frames, so the stored list and the child frames agree after a layout, not
// before.
constexpr uint32_t ROSTER_STYLES = 0x17300; // team header, dimmed, no mouse on it, compact
constexpr uint32_t ROSTER_CODE_BASE = 0x1000000;
constexpr uint32_t TIP_CLASS_PARAM = 36;
constexpr float SLOT_WIDTH = 220, MEASURE_WIDTH = 280, GAP = 4;
constexpr uintptr_t UNWANTED = 1;

class CPtObservedInner : public CtlInstance<CPtObservedInner>
{
public:
    void OnCreate(uintptr_t)
    {
        // Hidden until NewList receives at least one party; registering for the ranking comes
        // before refreshObserved, so a message sent during that call is not missed.
        FrameShow(m_frameId, false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS);
        FrameRegisterMsg(m_frameId, CHAR_MSG_OBSERVE_RANKING);
        PtWorldGet().refreshObserved();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        float height = 0;
        ForEachChild([&](unsigned child)
                     {
                         if (FrameIsShown(child))
                             height = std::max(height, FrameMeasure(child, {m->availableWidth, 0}).y);
                     });
        // The width asks for 280 per listed party, capped by what is available: three parties in
        // 1000 give 840, in 500 they give 500. The height is that of the tallest shown roster.
        m->result = {std::min((float)m_parties.size() * MEASURE_WIDTH, m->availableWidth), height};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_MOUSE_FOCUS:
            {
                const FrameMsgPair& focus = *(const FrameMsgPair*)wparam; // {new, previous}
                // True while the frame that now has the mouse belongs to this one; NewList then
                // drops incoming lists so that rosters do not move under the pointer.
                m_frozen = focus.a && FrameIsAncestor(m_frameId, (unsigned)focus.a);
                return false;
            }
            case CHAR_MSG_OBSERVE_RANKING:
                if (wparam)
                    NewList(*(const CharObserveRanking*)wparam);
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            default: return false;
        }
    }

private:
    template <class F> void ForEachChild(F&& each)
    {
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            if (!FrameIsDestroying(child))
                each(child);
    }

    void NewList(const CharObserveRanking& ranking)
    {
        // Comes before the other steps, so even an empty list cannot hide the rosters while the
        // mouse is on them. The dropped list is not stored for later.
        if (m_frozen)
            return;
        // A count of zero without tokens is valid and hides the frame; a count without tokens is
        // refused before the loop reads them.
        if (ranking.count && !ranking.tokens)
        {
            LogMsg(LOG_ERROR, "Observed parties: %u teams without their tokens", ranking.count);
            return;
        }
        std::vector<uint32_t> parties;
        // Tokens that resolve to party 0 are left out, so 0 never enters m_parties.
        for (uint32_t k = 0; k < ranking.count; ++k)
            if (const uint32_t party = PtWorldGet().teamParty(ranking.tokens[k]))
                parties.push_back(party);
        FrameShow(m_frameId, !parties.empty());
        // The comparison includes order, so the same parties in a new order still lead to a
        // relayout.
        if (parties == m_parties)
            return;
        m_parties = std::move(parties);
        PtRelayoutUp(m_frameId);
    }

    // The first rosters that fit (a slot of 220 each), in list order, reusing the shown ones.
    void Arrange(float width, float height)
    {
        // At least one roster is kept even without width (nothing is placed then).
        const unsigned fit = std::max(1u, (unsigned)std::ceil(std::max(width, 0.0f) / SLOT_WIDTH));
        // The quotient is rounded up, so a started slot counts: width 500 gives 500 / 220 = 2.27,
        // hence 3 rosters, each narrower than 220.
        const unsigned n = std::min((unsigned)m_parties.size(), fit);
        // First every child is marked unwanted, then the first n parties clear the mark on theirs.
        // What is still marked at the end is hidden, not destroyed, and can be shown again when
        // its party returns.
        ForEachChild([](unsigned child) { FrameSetUserData(child, UNWANTED); });
        for (unsigned k = 0; k < n; ++k)
            if (const unsigned roster = FrameGetChild(m_frameId, ROSTER_CODE_BASE + m_parties[k]))
                FrameSetUserData(roster, 0);
        bool changed = false;
        unsigned cursor = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0);
        for (unsigned k = 0; k < n; ++k)
        {
            unsigned roster = FrameGetChild(m_frameId, ROSTER_CODE_BASE + m_parties[k]);
            // A roster already on screen keeps its place. With A and B shown and a new list of B
            // and C, C goes in before A; A is then hidden, so C takes its slot and B does not
            // move.
            if (roster && FrameIsShown(roster))
                continue;
            if (!roster)
            {
                roster = FrameCreate(m_frameId, ROSTER_STYLES, ROSTER_CODE_BASE + m_parties[k], PtRosterProc,
                                     m_parties[k], nullptr);
                FrameSetUserData(roster, 0);
                changed = true;
            }
            // Before the first unwanted roster at or after the cursor, else at the end.
            unsigned unwanted = cursor;
            while (unwanted && !(FrameGetUserData(unwanted) & UNWANTED))
                unwanted = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, unwanted);
            if (unwanted != roster)
                FrameReorder(roster, 1, unwanted);
            cursor = unwanted;
        }
        ForEachChild([&](unsigned child)
                     {
                         const bool wanted = !(FrameGetUserData(child) & UNWANTED);
                         if (FrameIsShown(child) != wanted)
                         {
                             FrameShow(child, wanted);
                             changed = true;
                         }
                     });
        // New or newly hidden rosters can change the height the outer frame measured, so the
        // relayout starts there. A repeat with the same list and width changes nothing, which ends
        // the cycle.
        if (changed)
            PtRelayoutUp(FrameGetParent(m_frameId));
        if (!n || width <= 0)
            return;
        // Past this point n is at least 1, so the division is defined.
        const float each = width / (float)n;
        float x = 0;
        ForEachChild([&](unsigned child)
                     {
                         if (!FrameIsShown(child))
                             return;
                         const float h = FrameMeasure(child, {each, 0}).y;
                         // The gaps come out of the last roster: at width 840 with three, x is 0,
                         // 284 and 568, and the widths are 280, 280 and 272.
                         const float w = std::max(0.0f, std::min(each, width - x));
                         // y grows upward, so height - h lines up the top edges of rosters of
                         // different heights.
                         FrameSetRect(child, {x, height - h}, {w, h});
                         x += each + GAP;
                     });
    }

    std::vector<uint32_t> m_parties;
    bool m_frozen = false;
};

class CPtObservedOuter : public CtlInstance<CPtObservedOuter>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, PT_MSG_OBSERVED_PARTIES);
        // Covers a HUD created after observing began; the message covers the other case, and
        // CreateInner ignores a second call.
        if (PtWorldGet().observer())
            CreateInner();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_MSG_OBSERVED_PARTIES: CreateInner(); return false;
            case FRAME_MSG_MOVED: Sides(); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned inner = FrameGetChild(m_frameId, PT_OBSERVED_CHILD_INNER);
                if (!inner)
                    return false;
                const Vec2 size = FrameMeasure(inner, {l.clientWidth, 0});
                // A side that is not left or low is reached by subtracting the inner size: 560
                // wide in a client of 1000 starts at x 440.
                FrameSetRect(inner, {m_left ? 0 : l.clientWidth - size.x, m_low ? 0 : l.clientHeight - size.y}, size);
                return false;
            }
            default: return false;
        }
    }

private:
    void CreateInner()
    {
        if (FrameGetChild(m_frameId, PT_OBSERVED_CHILD_INNER))
            return;
        const unsigned inner = FrameCreate(m_frameId, 0, PT_OBSERVED_CHILD_INNER, PtObservedInnerProc, 0, nullptr);
        FrameAddClass(inner, UiCtlTipFrameProc, TIP_CLASS_PARAM);
    }

    // The rosters keep to the screen corner nearest the HUD's centre.
    void Sides()
    {
        const Rect r = FrameGetRect(m_frameId);
        const Vec2 screen = FrameGetScreenDims();
        const bool left = (r.x0 + r.x1) * 0.5f < screen.x * 0.5f;
        const bool low = (r.y0 + r.y1) * 0.5f < screen.y * 0.5f;
        // Layout is requested just when the corner changes, not on each move. A centre exactly in
        // the middle counts as right and top.
        if (left == m_left && low == m_low)
            return;
        m_left = left;
        m_low = low;
        FrameRequestLayout(m_frameId);
    }

    bool m_left = false, m_low = false;
};

} // namespace

uintptr_t PtObservedInnerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObservedInner::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtObservedPartiesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObservedOuter::FrameProc(hdr, wparam, lparam);
}
