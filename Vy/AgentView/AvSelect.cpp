/*
 * Decides which agent the player has selected, from clicks, from cycling and from a search that
 * runs by itself, and tells the views, the character client and the interface about changes.
 * Manual and automatic targets are kept side by side as agent ids; the manual one wins where a
 * single target is needed. Target changes go through AvSelectSet, which compares old and new
 * values before storing them. The frame function drives the search, in a classic and a gamepad
 * form. The cycler walks agents in a remembered order and hands its pick to the same setter.
 * Target cursor and selection circles are separate helpers.
 */
#include "Vy/AgentView/AvSelect.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapOverlays.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFlag.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cmath>

namespace
{

// Seconds for which a newly chosen automatic target enjoys an advantage over its rivals.
constexpr float AV_STICKINESS = 0.2f;
constexpr float AV_MOVE_MIN_SQ = 0.04f;
constexpr float AV_NEAR_RANGE_SQ = 40000.0f;    // 200 units
constexpr float AV_VIEW_RANGE_SQ = 1562500.0f;  // 1250 units
constexpr float AV_HOLD_RANGE_SQ = 4700224.0f;  // 2168 units
constexpr float AV_SCORE_NEAR = 168.0f;
constexpr float AV_SCORE_FAR = 12499.997f;
constexpr float AV_AIM_COS = 0.93969f; // cos 20 degrees
constexpr float AV_AIM_MIN = 0.25f;
constexpr float AV_INDICATOR_TIME = 0.5f;
constexpr uint32_t AV_QUERY_VIEW = 0x1F800;
constexpr uint32_t AV_QUERY_NEAR = 0x301F800;
constexpr uint32_t AV_CYCLE_MAX_SCORE = 4500;
constexpr float AV_TWO_PI = 6.2831853f;
constexpr float AV_PI_F = 3.14159265f;

// Targets are ids with 0 for none, so no pointer to a view is held here. The remembered id is a
// character that was the manual target when its view went away, and the saved ids bridge a
// suspension. Countdown is in frames, while stickiness and indicator are in seconds.
struct AvSelectState
{
    uint32_t manual, autoTarget, hover, remembered;
    uint32_t savedManual, savedHover;
    float stickiness, indicator;
    Vec2 moveDir;
    bool moveValid, moveEnabled, nearEnabled, hold;
    EAvAutoTargetMode mode;
    uint32_t countdown;
    float timeSum;
    uint32_t prefs;
};

AvSelectState s_sel;
HGrTexture s_texSelect;
HGrTexture s_texSelectDashed;
// Cleared by IOnCursorGone when the ghost ends by itself, so that it is not released a second
// time.
AvGhost* s_targetCursor;

// The order of visited agents is threaded through a link inside the views themselves. A view must
// therefore be taken out by ManagerCycleForget before it is destroyed.
struct AvCycler
{
    CAvAgent* current = nullptr;
    uint32_t query = 0;
    Vec2 refPos = {};
    float refAngle = 0;
    TList<CAvAgent> visited{LinkOffsetOf(&CAvAgent::m_selectLink)};
};
AvCycler* s_cycler;

AvCycler& ICycler()
{
    if (!s_cycler)
        s_cycler = new AvCycler;
    return *s_cycler;
}

CAvAgent* IView(uint32_t agent)
{
    return agent ? ManagerFindAgent(agent) : nullptr;
}

bool IIsHostileChar(uint32_t agent)
{
    CAvAgent* view = IView(agent);
    return view && view->m_viewType == AV_VIEW_TYPE_CHAR &&
           CharCliAgentGetAllegiance(agent) == CHAR_ALLEGIANCE_HOSTILE;
}

bool INeverSelectable(const CAvAgent* view)
{
    // The type test comes first, so class data is asked for characters alone.
    return view->m_viewType == AV_VIEW_TYPE_CHAR && (CharCliAgentGetClassData(view->m_agentId)[4] & 0x10000);
}

// The agent carrying the auto-target marker for a pair of targets, or 0.
uint32_t IMarker(uint32_t manual, uint32_t autoTarget)
{
    if (!manual || !autoTarget || manual == autoTarget)
        return 0;
    // In classic mode a hostile manual target hides the marker of the automatic one; in the other
    // modes both show.
    if (s_sel.mode == AV_AUTO_TARGET_CLASSIC && IIsHostileChar(manual))
        return 0;
    return autoTarget;
}

float IHorizontalDistSq(const CAvAgent* view, const Vec3& ref)
{
    const float dx = view->m_position.x - ref.x, dy = view->m_position.y - ref.y;
    return dx * dx + dy * dy;
}

// Scores ahead of a direction: near the reference point and in the direction's cone.
void IBestAhead(const Vec2& direction, uint32_t* best, float* bestScore, float* bestAim)
{
    // The best id and score are read as well as written, so a caller can chain searches and let
    // them compete. Distances here are horizontal.
    TArray<uint32_t> candidates(32);
    const Vec3& ref = *ManagerGetReferencePoint();
    ManagerCollectAgentsNear((s_sel.prefs & 0x8) | AV_QUERY_VIEW, ref, AV_VIEW_RANGE_SQ, true, &candidates);
    // Falls from 1.1 just after a change of target to 1.0 once the 0.2 seconds are over.
    const float k = s_sel.stickiness <= 0 ? 1.0f : 1.0f + 0.1f * s_sel.stickiness / AV_STICKINESS;
    for (uint32_t id : candidates)
    {
        CAvAgent* view = ManagerFindAgent(id);
        ASSERT_TEXT(view, "agent");
        const float dx = view->m_position.x - ref.x, dy = view->m_position.y - ref.y;
        const float lengthSq = dx * dx + dy * dy;
        if (lengthSq > AV_VIEW_RANGE_SQ)
            continue;
        const float dist = std::sqrt(lengthSq);
        const float nearW = std::fmax(0.0f, (AV_SCORE_NEAR - dist) / AV_SCORE_NEAR);
        const float farW = std::fmax(0.0f, (AV_SCORE_FAR - dist) / AV_SCORE_FAR);
        // A candidate on the reference point is straight ahead.
        const float c = dist > 0 ? (dx * direction.x + dy * direction.y) / dist : 1.0f;
        // The cone is 60 degrees to each side (cosine 0.5). Cubing favours the middle: a cosine of
        // 0.75 gives a = 0.5 and an aim of 0.125.
        const float a = c <= 0.5f ? 0.0f : (c - 0.5f) * 2;
        const float aim = a * a * a;
        // Ranges from 0 to 1. Off the cone only nearness counts: at 84 units nearW is 0.5 and the
        // score (0.15 + 0.5) / 1.2 = 0.54, and from 168 units on it is 0. Straight ahead, farW
        // takes the place of nearW and fades slowly.
        const float score = ((1 - (1 - nearW) * (1 - nearW)) * 0.2f + nearW + (farW - nearW) * aim) / 1.2f;
        // Tilts the comparison towards the present automatic target. If it leads with 0.50 while k
        // is 1.1, a rival has to score above 0.55; if it is the challenger, it may win with a
        // score up to a tenth lower.
        float threshold = *bestScore;
        if (id == s_sel.autoTarget)
            threshold /= k;
        if (*best == s_sel.autoTarget)
            threshold *= k;
        if (threshold < score)
        {
            *best = id;
            *bestScore = score;
            if (bestAim)
                *bestAim = aim;
        }
    }
    // A score of 0 never beats the starting score of 0, so id and score are either both set or
    // both zero.
    ASSERT_TEXT((!*best && !*bestScore) || (*best && *bestScore), "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
}

void IBestNearby(uint32_t query, uint32_t* best, float* bestScore, float* bestAim)
{
    // Works on the same running best as IBestAhead but without stickiness, and measures distance
    // in three dimensions.
    TArray<uint32_t> candidates(32);
    const Vec3& ref = *ManagerGetReferencePoint();
    ManagerCollectAgentsNear(query, ref, AV_NEAR_RANGE_SQ, false, &candidates);
    for (uint32_t id : candidates)
    {
        CAvAgent* view = ManagerFindAgent(id);
        ASSERT_TEXT(view, "agent");
        const Vec3& p = view->m_position;
        const float dx = p.x - ref.x, dy = p.y - ref.y, dz = p.z - ref.z;
        const float distSq = dx * dx + dy * dy + dz * dz;
        if (distSq > AV_NEAR_RANGE_SQ)
            continue;
        const float dist = std::sqrt(distSq);
        const float w = std::fmax(0.0f, (200 - dist) / 200);
        const float nearW = std::fmax(0.0f, (AV_SCORE_NEAR - dist) / AV_SCORE_NEAR);
        const float flat = std::sqrt(dx * dx + dy * dy);
        // An agent straight above or below has no horizontal direction and counts as fully ahead,
        // which also avoids dividing by zero.
        const float along = flat > 0 ? (dx * s_sel.moveDir.x + dy * s_sel.moveDir.y) / flat : 1.0f;
        const float a = std::fmax(0.0f, (along - AV_AIM_COS) / (1 - AV_AIM_COS));
        const float g = 1 - std::pow(1 - a, 5.0f);
        // Blends two falloffs by how well the agent lies within 20 degrees of the move direction.
        // At 100 units w is 0.5, giving 0.25 off the direction and 1 - 0.595 * 0.595 = 0.65 right
        // along it.
        const float score = w * w + ((1 - (1 - nearW) * (1 - nearW)) - w * w) * g;
        if (*bestScore < score)
        {
            *best = id;
            *bestScore = score;
            *bestAim = g;
        }
    }
}

void IUpdateAutoClassic()
{
    uint32_t best = 0;
    if (AvSelectionIsEnabled())
    {
        float score = 0;
        if (s_sel.moveEnabled)
            IBestAhead(*AvGetViewDir2D(), &best, &score, nullptr);
        // The nearest agent is a fallback, searched for when nothing ahead of the view scored.
        if (!best && s_sel.nearEnabled)
        {
            TArray<uint32_t> candidates(32);
            const Vec3& ref = *ManagerGetReferencePoint();
            ManagerCollectAgentsNear((s_sel.prefs & 0x680) | AV_QUERY_NEAR, ref, AV_NEAR_RANGE_SQ, false, &candidates);
            float bestSq = AV_NEAR_RANGE_SQ;
            for (uint32_t id : candidates)
            {
                CAvAgent* view = ManagerFindAgent(id);
                ASSERT_TEXT(view, "agent");
                const Vec3& p = view->m_position;
                const float distSq = (p.x - ref.x) * (p.x - ref.x) + (p.y - ref.y) * (p.y - ref.y) +
                                     (p.z - ref.z) * (p.z - ref.z);
                if (distSq > AV_NEAR_RANGE_SQ)
                    continue;
                // The first candidate is taken without comparison, so one at exactly the range
                // limit still counts.
                if (!best || distSq < bestSq)
                {
                    best = id;
                    bestSq = distSq;
                }
            }
        }
    }
    if (best != s_sel.autoTarget)
    {
        // Stickiness restarts on a change alone; renewing it for the same target would keep rivals
        // out for good.
        s_sel.stickiness = AV_STICKINESS;
        AvSelectSet(s_sel.manual, best);
    }
}

void IUpdateAutoGamepad(float seconds)
{
    uint32_t best = 0;
    float score = 0, aim = 0;
    if (AvSelectionIsEnabled())
    {
        bool suppressed = false;
        // Without hold, a manual target closer than 2168 units stops the search. Best then stays
        // 0, so an existing automatic target is dropped below as well.
        if (!s_sel.hold)
            if (CAvAgent* manual = IView(s_sel.manual))
                suppressed = IHorizontalDistSq(manual, *ManagerGetReferencePoint()) < AV_HOLD_RANGE_SQ;
        if (!suppressed)
        {
            const Vec2& m = s_sel.moveDir;
            // The direction is stored normalised, so this test fails just until a first valid one
            // has been given.
            if (s_sel.moveEnabled && m.x * m.x + m.y * m.y >= AV_MOVE_MIN_SQ)
                IBestAhead(m, &best, &score, &aim);
            if (s_sel.nearEnabled)
            {
                // The two queries and the search ahead share best, score and aim, so the highest
                // score of all three wins.
                IBestNearby((s_sel.prefs & 0x680) | AV_QUERY_NEAR, &best, &score, &aim);
                IBestNearby((s_sel.prefs & 0x131) | AV_QUERY_NEAR, &best, &score, &aim);
            }
        }
    }
    const bool switching = FeatureIsEnabled(FEATURE_GAMEPAD_AUTO_TARGET) != 0;
    // With the feature on, a well aimed candidate becomes the manual target directly while the
    // player is moving, and the automatic one is cleared.
    if (switching && s_sel.moveValid && aim >= AV_AIM_MIN && best && best != s_sel.manual)
    {
        s_sel.stickiness = AV_STICKINESS;
        AvSelectSet(best, 0);
    }
    else if (best != s_sel.autoTarget)
    {
        s_sel.stickiness = AV_STICKINESS;
        AvSelectSet(s_sel.manual, best);
    }
    // While a direction is given, the indicator is set afresh from the aim. Without one it runs
    // out within half a second instead of vanishing at once.
    if (s_sel.moveValid)
        s_sel.indicator = s_sel.autoTarget && aim >= AV_AIM_MIN ? AV_INDICATOR_TIME : 0.0f;
    else
        s_sel.indicator -= seconds;
}

uint32_t IPicked(CAvAgent* view)
{
    // A cycle that found nothing yields id 0, which clears the manual target.
    const uint32_t id = view ? view->m_agentId : 0;
    AvSelectSetTarget(id);
    return id;
}

} // namespace

// ---- Start and frame ----

void AvSelectInitialize()
{
    s_sel = {};
    char16_t name[8];
    FileMakeArchivePath(AV_SELECT_TEX_FILE, name);
    s_texSelect = GrTextureCreateFromFile(name, 0x20);
    FileMakeArchivePath(AV_SELECT_TEX_DASHED_FILE, name);
    s_texSelectDashed = GrTextureCreateFromFile(name, 0x20);
}

void AvSelectShutdown()
{
    HandleCloseSafe(s_texSelect);
    HandleCloseSafe(s_texSelectDashed);
    s_texSelect = {};
    s_texSelectDashed = {};
    s_targetCursor = nullptr;
    delete s_cycler;
    s_cycler = nullptr;
    s_sel = {};
}

void AvSelectFrame(float seconds)
{
    s_sel.stickiness = seconds < s_sel.stickiness ? s_sel.stickiness - seconds : 0.0f;
    s_sel.timeSum += seconds;
    // The search runs every third frame: it sets the countdown to 2 and the next two frames only
    // count down. The summed time gives it the seconds of all frames since the last search.
    if (s_sel.countdown)
    {
        --s_sel.countdown;
        return;
    }
    AvSelectUpdateAuto(s_sel.timeSum);
    s_sel.timeSum = 0;
    s_sel.countdown = 2;
    // The direction has to be supplied again before the next search, otherwise the player counts
    // as standing still.
    s_sel.moveValid = false;
}

void AvSelectUpdateAuto(float seconds)
{
    if (s_sel.mode == AV_AUTO_TARGET_GAMEPAD)
        IUpdateAutoGamepad(seconds);
    else
        IUpdateAutoClassic();
}

// ---- Targets ----

void AvSelectSet(uint32_t manual, uint32_t autoTarget)
{
    ASSERT_TEXT(!(manual && !ManagerFindAgent(manual)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_TEXT(!(autoTarget && !ManagerFindAgent(autoTarget)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // Happens before the early return below, so choosing a target by hand drops the remembered one
    // even when nothing else changes.
    if (manual)
        s_sel.remembered = 0;
    if (!AvSelectionIsEnabled() || (manual == s_sel.manual && autoTarget == s_sel.autoTarget))
        return;
    // The target shown to the outside is the manual one, or the automatic one without it. Views
    // are notified just when this result changes.
    const uint32_t oldTarget = s_sel.manual ? s_sel.manual : s_sel.autoTarget;
    const uint32_t newTarget = manual ? manual : autoTarget;
    if (oldTarget != newTarget)
    {
        if (oldTarget)
        {
            // The old view must still be findable, so a removal has to be reported while the
            // manager still knows the agent.
            CAvAgent* view = ManagerFindAgent(oldTarget);
            ASSERT_TEXT(view, "ptr");
            view->SetTargeted(false);
        }
        if (newTarget)
        {
            CAvAgent* view = ManagerFindAgent(newTarget);
            ASSERT_TEXT(view, "ptr");
            view->SetTargeted(true);
        }
    }
    // Both markers are worked out before the new state is stored, because the old one depends on
    // the old pair.
    const uint32_t oldMarker = IMarker(s_sel.manual, s_sel.autoTarget);
    const uint32_t newMarker = IMarker(manual, autoTarget);
    if (oldMarker != newMarker)
    {
        s_sel.indicator = 0;
        if (CAvAgent* view = IView(oldMarker))
            view->SetAutoTargeted(false);
        if (CAvAgent* view = IView(newMarker))
            view->SetAutoTargeted(true);
        CharCliSendTarget(newTarget, newMarker);
    }
    else if (oldTarget != newTarget)
    {
        // Covers a changed target with an unchanged marker. The two branches exclude each other,
        // so the client hears once for each change.
        CharCliSendTarget(newTarget, newMarker);
    }
    // Built before the state is overwritten, as its flags compare new ids with the stored ones.
    UiMsgAgentTarget msg = {newTarget,  oldTarget != newTarget,    autoTarget,
                            autoTarget != s_sel.autoTarget, manual, manual != s_sel.manual};
    s_sel.autoTarget = autoTarget;
    s_sel.manual = manual;
    // Sent last, so that listeners asking the getters already see the new targets.
    FrameBroadcastMsg(UI_MSG_AGENT_TARGET, (uintptr_t)&msg, 0);
}

void AvSelectSetTarget(uint32_t agent)
{
    AvSelectSet(agent, s_sel.autoTarget);
}

uint32_t AvSelectGetTarget()
{
    return s_sel.manual ? s_sel.manual : s_sel.autoTarget;
}

uint32_t AvSelectGetManualTarget()
{
    return s_sel.manual;
}

uint32_t AvSelectGetAutoTarget()
{
    return s_sel.autoTarget;
}

uint32_t AvSelectGetHover()
{
    return s_sel.hover;
}

void AvSelectSetHover(uint32_t agent)
{
    ASSERT_TEXT(!(agent && !ManagerFindAgent(agent)), "!(agentId && !ManagerFindAgent(agentId))");
    if (!AvSelectionIsEnabled() || agent == s_sel.hover)
        return;
    // The old view may be gone by now, which is why it is looked up leniently and skipped if
    // missing.
    if (CAvAgent* old = IView(s_sel.hover))
        old->SetHover(false);
    if (CAvAgent* view = IView(agent))
        view->SetHover(true);
    s_sel.hover = agent;
}

bool AvSelectIsAutoIndicatorShown()
{
    return s_sel.indicator > 0;
}

void AvSelectClear()
{
    // The cycle history goes too, so the next step does not continue from the cleared target. The
    // automatic target stays.
    ManagerCycleReset();
    AvSelectSetTarget(0);
    AvSelectSetHover(0);
}

uint32_t AvSelectNearest(uint32_t query)
{
    return IPicked(ManagerCycleFirst(query));
}

uint32_t AvSelectNext(uint32_t query)
{
    return IPicked(ManagerCycleNext(query));
}

uint32_t AvSelectPrev(uint32_t query)
{
    return IPicked(ManagerCyclePrev(query));
}

uint32_t AvSelectRight(uint32_t query)
{
    return IPicked(ManagerCycleSide(query, true));
}

uint32_t AvSelectLeft(uint32_t query)
{
    return IPicked(ManagerCycleSide(query, false));
}

// ---- Settings ----

void AvSelectSetHold(bool hold)
{
    s_sel.hold = hold;
}

void AvSelectEnableMoveTarget(bool on)
{
    if (on == s_sel.moveEnabled)
        return;
    s_sel.moveEnabled = on;
    // Applied at once rather than at the next due search; zero seconds leave the indicator's time
    // untouched.
    AvSelectUpdateAuto(0);
}

void AvSelectEnableNearTarget(bool on)
{
    if (on == s_sel.nearEnabled)
        return;
    s_sel.nearEnabled = on;
    AvSelectUpdateAuto(0);
}

void AvSelectSetMoveDirection(const Vec2& d)
{
    const float lengthSq = d.x * d.x + d.y * d.y;
    // Too small an input leaves the last direction in place, and IBestNearby goes on using it. The
    // input (0.3, 0.4) has a square of 0.25 and is stored as (0.6, 0.8), while (0.1, 0.1) with
    // 0.02 is refused.
    s_sel.moveValid = lengthSq >= AV_MOVE_MIN_SQ;
    if (s_sel.moveValid)
    {
        const float length = std::sqrt(lengthSq);
        s_sel.moveDir = {d.x / length, d.y / length};
    }
}

void AvSelectSetAutoTargetMode(EAvAutoTargetMode mode)
{
    ASSERT_TEXT(mode >= (EAvAutoTargetMode)0 && mode < AV_AUTO_TARGET_MODES,
                "mode >= (EAvAutoTargetMode)0 && mode < AV_AUTO_TARGET_MODES");
    s_sel.mode = mode;
}

void AvSelectSetPrefs(uint32_t bits, uint32_t mask)
{
    // Replaces the masked bits and keeps the rest: prefs 0x0F with mask 0x06 and bits 0x02 become
    // 0x0B. Bits outside the mask would be added, so callers should keep them inside.
    s_sel.prefs = bits | (s_sel.prefs & ~mask);
}

// ---- Views coming and going ----

void AvSelectSuspend(bool suspend)
{
    if (suspend)
    {
        // Saved before AvSelectSet clears them. Suspending again without resuming would overwrite
        // the saved ids with zeros.
        s_sel.savedManual = s_sel.manual;
        s_sel.savedHover = s_sel.hover;
        AvSelectSet(0, 0);
        if (CAvAgent* view = IView(s_sel.hover))
            view->SetHover(false);
        s_sel.hover = 0;
        return;
    }
    // Selections are not restored on an outpost, yet the saved ids are dropped in either case. The
    // manual target needs a view that can be selected, and the automatic one is left to the next
    // search.
    if (AvMapGetKind() != 0)
    {
        CAvAgent* manual = IView(s_sel.savedManual);
        if (manual && !INeverSelectable(manual))
            AvSelectSet(s_sel.savedManual, 0);
        if (IView(s_sel.savedHover))
            AvSelectSetHover(s_sel.savedHover);
    }
    s_sel.savedManual = s_sel.savedHover = 0;
}

void AvSelectOnAgentAdded(uint32_t agent)
{
    ASSERT_TEXT(agent, "agentId");
    // Reselects a character that was the manual target when it disappeared, for instance after
    // leaving and re-entering view.
    if (agent != s_sel.remembered || AvMapGetKind() == 0)
        return;
    CAvAgent* view = ManagerFindAgent(agent);
    if (view && !INeverSelectable(view))
        AvSelectSet(agent, s_sel.autoTarget);
}

void AvSelectOnAgentRemoved(uint32_t agent, bool isChar)
{
    const bool wasManual = agent == s_sel.manual;
    // One agent can be both targets, so each slot is cleared on its own and the other keeps its
    // value.
    if (wasManual || agent == s_sel.autoTarget)
        AvSelectSet(wasManual ? 0 : s_sel.manual, agent == s_sel.autoTarget ? 0 : s_sel.autoTarget);
    // Only characters are remembered, and only when chosen by hand; automatic targets are found
    // again by the search.
    if (wasManual && isChar)
        s_sel.remembered = agent;
    if (agent == s_sel.hover)
    {
        if (AvSelectionIsEnabled())
            if (CAvAgent* view = IView(agent))
                view->SetHover(false);
        s_sel.hover = 0;
    }
}

void AvSelectRefreshAgent(uint32_t agent)
{
    // Taking the target away and giving it back makes AvSelectSet notify again; setting the same
    // pair would return early. It helps when the agent's view has changed beneath an unchanged id.
    if (agent && agent == s_sel.autoTarget)
    {
        AvSelectSet(s_sel.manual, 0);
        AvSelectSet(s_sel.manual, agent);
    }
    if (agent && agent == s_sel.manual)
    {
        const uint32_t autoTarget = s_sel.autoTarget;
        AvSelectSet(0, autoTarget);
        AvSelectSet(agent, autoTarget);
    }
    if (agent && agent == s_sel.hover)
    {
        if (CAvAgent* view = IView(agent))
            view->SetHover(false);
        // Must be 0 before the call below, which otherwise finds the hover unchanged and does
        // nothing.
        s_sel.hover = 0;
        AvSelectSetHover(agent);
    }
}

// ---- Target cursor ----

static void IOnCursorGone(AvGhost* ghost)
{
    ASSERT_TEXT(ghost == s_targetCursor, "ghost == s_targetCursor");
    s_targetCursor = nullptr;
}

void AvSelectShowTargetCursor(const AvFlagPoint& point)
{
    // The old cursor goes even when selection is disabled and no new one follows, so at most one
    // is shown.
    if (s_targetCursor)
    {
        AvGhostRelease(s_targetCursor);
        s_targetCursor = nullptr;
    }
    if (!AvSelectionIsEnabled())
        return;
    Vec3 ground;
    const float xy[2] = {point.x, point.y};
    AvMapGroundPointOnPlane(&ground, xy, point.plane);
    char16_t name[8];
    FileMakeArchivePath(AV_SELECT_CURSOR_FILE, name);
    s_targetCursor = AvGhostCreateFromFile(name, 0, 0, &ground, GHOST_FLAG_NO_PRELOAD);
    ASSERT_TEXT(s_targetCursor, "s_targetCursor");
    AvGhostSetEndCallback(s_targetCursor, IOnCursorGone);
}

// ---- Circles ----

HMapOverlay AvSelectCreateCircle(float radius, uint32_t art)
{
    ASSERT_TEXT(art < SELECT_ART, "art < SELECT_ART");
    if (art == AV_SELECT_ART_DASHED)
    {
        // An empty handle comes back when the texture is not there, so callers have to cope with
        // having no circle.
        if (!s_texSelectDashed)
            return {};
        const uint32_t flags[1] = {0x12};
        HMapOverlay circle = MapCreateOverlayCircle(radius, 1, &s_texSelectDashed, flags);
        const MapOverlayParam params[] = {{0, 6, 0.7853982f}};
        MapSetOverlayParams(circle, 1, params);
        return circle;
    }
    if (!s_texSelect)
        return {};
    if (art == AV_SELECT_ART_DOUBLE)
    {
        // The same texture is laid twice, each layer with its own parameters. The counts passed
        // below have to match the lengths of these arrays.
        const HGrTexture textures[2] = {s_texSelect, s_texSelect};
        const uint32_t flags[2] = {6, 6};
        HMapOverlay circle = MapCreateOverlayCircle(radius, 2, textures, flags);
        const MapOverlayParam params[] = {
            {0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}};
        MapSetOverlayParams(circle, 5, params);
        return circle;
    }
    const uint32_t flags[1] = {2};
    return MapCreateOverlayCircle(radius, 1, &s_texSelect, flags);
}

// ---- Target cycler ----

static bool ICycleRefresh(AvCycler& c)
{
    CAvAgent* controlled = ManagerFindAgent(ManagerGetControlledAgent());
    if (!controlled)
        return false;
    c.refPos = {controlled->m_position.x, controlled->m_position.y};
    float angle = std::atan2(controlled->m_facing.y, controlled->m_facing.x);
    // Folded into 0 to two pi, the same range ICycleScore uses for its angles.
    c.refAngle = angle < 0 ? angle + AV_TWO_PI : angle;
    return true;
}

static bool ICycleScore(const AvCycler& c, CAvAgent* view, float* score)
{
    float penalty = 0;
    if (!view->MatchQuery(c.query, &penalty))
        return false;
    const float dx = view->m_position.x - c.refPos.x, dy = view->m_position.y - c.refPos.y;
    float angle = std::atan2(dy, dx);
    if (angle < 0)
        angle += AV_TWO_PI;
    // Takes the shorter way round: 6.2 against 0.1 differs by 6.1, which becomes about 0.18.
    float diff = std::fabs(angle - c.refAngle);
    if (diff > AV_PI_F)
        diff = AV_TWO_PI - diff;
    *score = diff * 3.1830988f + std::sqrt(dx * dx + dy * dy) + penalty * 750;
    // Distance dominates, since an agent right behind adds only about 10, while a full point of
    // penalty adds 750. One 300 units away, behind, with penalty 1 scores 1060; above 4500 a view
    // drops out of the cycle.
    return *score <= (float)AV_CYCLE_MAX_SCORE;
}

static void ICycleUse(AvCycler& c, uint32_t query)
{
    // The visiting order belongs to one query, so another query starts afresh.
    if (query != c.query)
    {
        c.current = nullptr;
        c.visited.UnlinkAll();
        c.query = query;
    }
}

// The best scoring candidate: the lowest score (a later one wins a tie when asked), or the
// highest; visited views are passed over when asked. Candidates are gathered by the cycler's own
// query: a query of every bit is no wildcard, its exclusion bits refuse the living of every side.
static CAvAgent* ICycleBest(AvCycler& c, bool lowest, bool laterWinsTie, bool unvisitedOnly)
{
    CAvAgent* best = nullptr;
    float bestScore = 0;
    TArray<uint32_t> ids(32);
    ManagerCollectAgents(c.query, &ids);
    for (uint32_t id : ids)
    {
        CAvAgent* view = ManagerFindAgent(id);
        float score = 0;
        // A linked view counts as visited, so no separate set is needed. The cheap test runs
        // before scoring.
        if ((unvisitedOnly && view->m_selectLink.IsLinked()) || !ICycleScore(c, view, &score))
            continue;
        const bool better =
            lowest ? (score < bestScore || (laterWinsTie && score == bestScore)) : score >= bestScore;
        // The first match is taken whatever its score, because the initial bestScore of 0 is not a
        // real score.
        if (!best || better)
        {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

CAvAgent* ManagerCycleFirst(uint32_t query)
{
    AvCycler& c = ICycler();
    // Forgets the order, so this picks the best view again even if it was visited a moment ago.
    ManagerCycleReset();
    c.query = query;
    if (!ICycleRefresh(c))
        return nullptr;
    c.current = ICycleBest(c, true, false, false);
    if (c.current)
        c.visited.Link(c.current, LIST_LINK_BEFORE);
    return c.current;
}

static CAvAgent* ICycleStep(uint32_t query, bool forward)
{
    AvCycler& c = ICycler();
    ICycleUse(c, query);
    // Reference position and angle are renewed at every step, so views are judged from where the
    // player stands now.
    if (!ICycleRefresh(c))
        return nullptr;
    float score = 0;
    auto step = [&](CAvAgent* v) { return forward ? c.visited.Next(v) : c.visited.Prev(v); };
    // Along the visited list from the current view.
    if (c.current && c.current->m_selectLink.IsLinked())
    {
        for (CAvAgent* v = step(c.current); v;)
        {
            // The neighbour is read before v can be unlinked. Views that no longer match leave the
            // list and count as unvisited if they match again.
            CAvAgent* after = step(v);
            if (ICycleScore(c, v, &score))
                return c.current = v;
            c.visited.Unlink(v);
            v = after;
        }
    }
    // A view not visited yet.
    if (CAvAgent* fresh = ICycleBest(c, forward, true, true))
    {
        // Forward takes the lowest unvisited score and appends it, backward the highest and puts
        // it in front. From scores 100, 200 and 300, stepping forward visits them in that order,
        // and stepping back from 300 returns to 200 through the list.
        c.visited.Link(fresh, forward ? LIST_LINK_BEFORE : LIST_LINK_AFTER);
        return c.current = fresh;
    }
    // Round again from the other end.
    if (c.current)
    {
        for (CAvAgent* v = forward ? c.visited.Head() : c.visited.Tail(); v;)
        {
            CAvAgent* after = step(v);
            if (ICycleScore(c, v, &score))
            {
                // The view moves to the end being walked towards, so the next step wraps again: A,
                // B, C going forward becomes B, C, A with A current.
                c.visited.Link(v, forward ? LIST_LINK_BEFORE : LIST_LINK_AFTER);
                return c.current = v;
            }
            c.visited.Unlink(v);
            v = after;
        }
    }
    return c.current = nullptr;
}

CAvAgent* ManagerCycleNext(uint32_t query)
{
    return ICycleStep(query, true);
}

CAvAgent* ManagerCyclePrev(uint32_t query)
{
    return ICycleStep(query, false);
}

// The screen point of a view's position through the current view and projection stacks; false
// behind the eye or off the screen.
static bool ICycleOnScreen(const CAvAgent* view, float* x)
{
    Vec3 screen;
    // The coordinate is handed out even when the result is false, and ManagerCycleSide uses it for
    // a current view that has left the screen.
    GrTransformProjectPointDepth(&screen, view->m_position);
    *x = screen.x;
    return screen.z > 0 && std::fabs(screen.x) <= 1 && std::fabs(screen.y) <= 1;
}

CAvAgent* ManagerCycleSide(uint32_t query, bool right)
{
    AvCycler& c = ICycler();
    ICycleUse(c, query);
    if (!ICycleRefresh(c))
        return nullptr;
    // Mirrors the axis for left, so one comparison serves both directions.
    const float s = right ? 1.0f : -1.0f;
    float x0 = 0;
    if (c.current)
        ICycleOnScreen(c.current, &x0);
    CAvAgent* side = nullptr;
    CAvAgent* wrap = nullptr;
    float sideKey = 0, wrapKey = 0;
    TArray<uint32_t> ids(32);
    ManagerCollectAgents(c.query, &ids);
    for (uint32_t id : ids)
    {
        CAvAgent* view = ManagerFindAgent(id);
        float x = 0, score = 0;
        if (!ICycleOnScreen(view, &x) || !ICycleScore(c, view, &score))
            continue;
        const float key = s * x;
        // Side holds the closest view beyond the current one, wrap the farthest on the opposite
        // side. Going right from 0.1 with views at 0.3, 0.6 and -0.8 picks 0.3; without the first
        // two it wraps to -0.8.
        if (s * (x - x0) > 0)
        {
            if (!side || key < sideKey)
            {
                side = view;
                sideKey = key;
            }
        }
        else if (!wrap || key < wrapKey)
        {
            wrap = view;
            wrapKey = key;
        }
    }
    CAvAgent* winner = side ? side : wrap ? wrap : c.current;
    if (winner)
    {
        // Recorded as visited so that next and previous continue from here.
        c.visited.Link(winner, LIST_LINK_BEFORE); // to the tail
    }
    return c.current = winner;
}

void ManagerCycleReset()
{
    AvCycler& c = ICycler();
    // The query stays, so stepping on with the same one simply starts a new round.
    c.current = nullptr;
    c.visited.UnlinkAll();
}

void ManagerCycleForget(CAvAgent* view)
{
    // Only a view in the visited list may be passed; callers have to check the link first.
    ASSERT_TEXT(view->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    AvCycler& c = ICycler();
    if (view == c.current)
    {
        c.current = nullptr;
        float score = 0;
        // Looks for a successor among later views, then among earlier ones. This has to happen
        // before the unlinking below, which loses the view's place. Scores use the reference
        // stored by the last refresh, and without a match current stays null.
        for (CAvAgent* v = c.visited.Next(view); v && !c.current; v = c.visited.Next(v))
            if (ICycleScore(c, v, &score))
                c.current = v;
        for (CAvAgent* v = c.visited.Prev(view); v && !c.current; v = c.visited.Prev(v))
            if (ICycleScore(c, v, &score))
                c.current = v;
    }
    c.visited.Unlink(view);
}
