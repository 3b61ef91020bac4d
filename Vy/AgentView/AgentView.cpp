/*
 * Gives callers outside the agent view one set of free functions, which look up views by agent id
 * and hand the work to the manager and to the parts for characters, shadows, music, triggers and
 * so on. AvInitialize must come before the frame calls; AvShutdown ends the session. In a frame,
 * AvUpdate advances the state and AvBuildDrawList then appends the models to draw. The views
 * themselves belong to the manager; the one piece of state kept here is the shadow quality held
 * across a cinematic.
 */
#include "Vy/AgentView/AgentView.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Agent/Agent.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvDecal.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFlag.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvMannequin.h"
#include "Vy/AgentView/AvMusic.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvStreak.h"
#include "Vy/AgentView/AvTrigger.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"

#include <cmath>

// Written by AvCinematicBegin and put back by AvCinematicEnd, so an end must be paired with an
// earlier begin; before the first begin it is 0.
static unsigned s_cinematicShadowQuality;

// Used by the entry points that have no answer to give without a view, such as position or
// opacity. Queries that may meet an unknown id call ManagerFindAgent themselves and test for null.
static CAvAgent* IRequire(uint32_t agent)
{
    CAvAgent* view = ManagerFindAgent(agent);
    ASSERT_TEXT(view, "ptr");
    return view;
}

void AvInitialize()
{
    ManagerInitialize();
    AvMapStart();
    AvDecalInitialize();
    AvSelectInitialize();
    AvSoundInitialize();
    AvMusicInitialize();
    AvShadowInitialize();
    AvCharInit();
    // Installed only after AvCharInit, so the character client cannot call into the character
    // views before they are set up.
    CharCliSetAgentViewProc(AvCharOnCharCli);
    AvFootprintInitialize();
    AvTriggerResetClock();
}

void AvShutdown()
{
    // Taken out before anything is torn down, so the character client has no way into the views
    // while their parts go away.
    CharCliSetAgentViewProc(nullptr);
    AgentClear(true);
    AvUtilShutdown();
    AvGhostShutdown();
    AvProjShutdown();
    AvStreakShutdown();
    AvSoundShutdown();
    AvMusicShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvCharShutdown();
    AvMannequinShutdown();
    AvShadowShutdown();
    AvFlagShutdown();
    AvCharAnimSetClear();
    AvGadgetShutdown();
    AvItemShutdown();
    AvDecalShutdown();
    AvFootprintShutdown();
    AvMapStop();
    // The views still in the manager (a gadget's queued projectiles among them) free their action
    // records as they go, so the pools go after them.
    ManagerShutdown();
    AvEffectPoolsDestroy();
}

void AvUpdate(float seconds)
{
    // An exact test for a frame in which no time passes. AvBuildDrawList has no such test, so
    // models are still gathered then.
    if (seconds == 0)
        return;
    AvCharRetryEffectModels();
    AvDecalUpdate(seconds);
    AvMusicUpdate(seconds);
    AvTriggerUpdate(seconds);
    ManagerUpdate(seconds);
    AvShadowEndTransition();
    AvSelectFrame(seconds);
}

void AvBuildDrawList(float seconds, TArray<HGrModel>* drawList, uint32_t* first, uint32_t* count)
{
    CompositePump(); // the characters' composites are dressed before they are drawn
    AvShadowUpdateProximity(ManagerGetControlledAgent());
    // Ghost models go in before *first is taken and so stay outside the reported range. With 10
    // handles already in the list, 2 ghosts and 5 view models, *first is 12 and *count is 5.
    AvGhostUpdateAll(seconds, drawList);
    *first = drawList->Count();
    ManagerGatherModels(seconds, drawList);
    *count = drawList->Count() - *first;
    // From here on models are appended after *count is fixed, so footprints, projectiles and
    // streaks are drawn without belonging to the range.
    AvFootprintCollect(drawList);
    AvProjUpdateAll(seconds, drawList);
    AvStreakUpdateAll(seconds, drawList);
}

void AvPlayMusicCue(unsigned cue)
{
    AvMusicPlayCue(cue);
}

void AvLogSaved()
{
    LogMsgW(LOG_ERROR, u"AgentView log saved to disk");
}

// Fills the caller's vector and returns the same pointer, so the call can stand inside an
// expression; out must not be null. AvGetDirection, AvGetVelocity and AvGetReferencePoint follow
// the same pattern.
Vec3* AvGetPosition(Vec3* out, uint32_t agent)
{
    *out = IRequire(agent)->m_position;
    return out;
}

Vec2* AvGetDirection(Vec2* out, uint32_t agent)
{
    *out = IRequire(agent)->m_facing;
    return out;
}

float AvGetHeight(uint32_t agent)
{
    return IRequire(agent)->PickHeight();
}

Vec3* AvGetVelocity(Vec3* out, uint32_t agent)
{
    IRequire(agent)->GetVelocity(out);
    return out;
}

uint32_t AvGetType(uint32_t agent)
{
    CAvAgent* view = ManagerFindAgent(agent);
    return view ? view->m_viewType : 0;
}

bool AvValidate(uint32_t agent)
{
    // Both must agree: the world is asked only once a view has been found, and a view whose agent
    // the world rejects gives false.
    return ManagerFindAgent(agent) && AvWorldGet().agentIsValid(agent);
}

bool AvMatchQuery(uint32_t agent, uint32_t query)
{
    CAvAgent* view = ManagerFindAgent(agent);
    return view && view->MatchQuery(query, nullptr);
}

uint32_t AvPickAgent(uint32_t query, const Vec2& screenPoint)
{
    CAvAgent* view = ManagerPickAgent(query, screenPoint);
    return view ? view->m_agentId : 0;
}

void AvCollectAgents(uint32_t query, TArray<uint32_t>* out)
{
    ManagerCollectAgents(query, out);
}

void AvCollectAgentsInRect(const Rect& rect, uint32_t query, TArray<uint32_t>* out)
{
    ManagerCollectAgentsInRect(rect, query, out);
}

uint32_t AvGetControlledAgent()
{
    return ManagerGetControlledAgent();
}

uint32_t AvGetObservedMarker()
{
    return ManagerGetObservedMarker();
}

Vec3* AvGetReferencePoint(Vec3* out)
{
    *out = *ManagerGetReferencePoint();
    return out;
}

bool AvIsCinematic()
{
    return ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC) != 0;
}

CAvChar* AvFindChar(uint32_t agent)
{
    // The cast is unchecked and relies on ManagerFindChar returning nothing but character views;
    // null passes through as null.
    return static_cast<CAvChar*>(ManagerFindChar(agent));
}

void AvSetControlledAgent(uint32_t agent)
{
    // The manager is told before the broadcast, so a frame that asks for the controlled agent
    // while handling the message reads the state after the change.
    ManagerSetControlledAgent(agent);
    FrameBroadcastMsg(UI_MSG_AGENT_CONTROLLED, agent, 0);
}

void AvObserveMarker(uint32_t marker)
{
    ManagerSetObservedMarker(marker); // logs a marker the character client does not know
    CharMarker record = {};
    // Starts as the answer for an unknown marker, infinite coordinates with plane and word 0; a
    // successful lookup replaces the whole record.
    AvMsgObserveMarker msg = {marker, INFINITY, INFINITY, 0, 0};
    if (CharCliMarkerGet(marker, &record))
        msg = {marker, record.location.x, record.location.y, record.location.plane, record.location.word};
    // The message points at a local, so receivers must copy what they want to keep; the pointer is
    // dead once this function returns.
    FrameBroadcastMsg(UI_MSG_AGENT_OBSERVE_MARKER, (uintptr_t)&msg, 0);
}

void AvQueueDeferred(void (*callback)(uint32_t argument), uint32_t argument)
{
    AvCharQueueDeferred(callback, argument);
}

void AvQueueGroundEffect(const float point[2], uint32_t plane, uint32_t word, uint32_t effect, uint32_t duration,
                         uint8_t color)
{
    AvCharQueueGroundEffect(point, plane, word, effect, duration, color);
}

void AvSetHighlightQueryA(uint32_t query)
{
    ManagerSetHighlightQueryA(query);
}

void AvSetHighlightQueryB(uint32_t query)
{
    ManagerSetHighlightQueryB(query);
}

void AvSelectionDisable()
{
    ManagerDisableSelection();
}

void AvSelectionEnable()
{
    ManagerEnableSelection();
}

void AvClearCursorNear()
{
    ManagerClearCursorNear();
}

void AvSetTextStyle(uint32_t style)
{
    ManagerSetTextStyle(style);
}

void AvSetOpacity(uint32_t agent, uint8_t opacity)
{
    IRequire(agent)->SetOpacity(opacity);
}

void AvCinematicBegin()
{
    if (!ManagerIsStarted())
        return;
    ManagerSetFlags(AV_MANAGER_FLAG_CINEMATIC);
    ManagerDisableSelection();
    // Read before the quality is lowered, or the end would restore 1. With quality 3, 3 is saved,
    // 1 applies during the cinematic and 3 returns at the end.
    s_cinematicShadowQuality = AvShadowGetQuality();
    AvShadowSetQuality(1);
}

void AvCinematicEnd()
{
    if (!ManagerIsStarted())
        return;
    ManagerClearFlags(AV_MANAGER_FLAG_CINEMATIC);
    ManagerEnableSelection();
    TArray<uint32_t> chars(64);
    // Ids are collected first and each view is looked up again in the loop. A charCinematicEnd
    // callback must therefore not remove a character still to come, or the assertion below fires.
    ManagerCollectAgents(AV_VIEW_TYPE_CHAR, &chars);
    const AvManagerViewProcs* procs = ManagerGetViewProcs();
    for (uint32_t agent : chars)
    {
        CAvAgent* view = ManagerFindChar(agent);
        ASSERT_TEXT(view, "charAgent");
        // Both the table and its entry are optional; without them the characters are left as they
        // are and the shadow quality is still restored.
        if (procs && procs->charCinematicEnd)
            procs->charCinematicEnd(view);
    }
    AvShadowSetQuality(s_cinematicShadowQuality);
}

uint32_t AvGetPref(uint32_t pref)
{
    ASSERT_TEXT(pref == AV_PREF_SHADOW_QUALITY, "No valid case for switch variable 'pref'");
    // During a cinematic this reports the lowered quality, not the saved one.
    return AvShadowGetQuality();
}

void AvSetPref(uint32_t pref, uint32_t value)
{
    ASSERT_TEXT(pref == AV_PREF_SHADOW_QUALITY, "No valid case for switch variable 'pref'");
    // Takes effect at once, but a value set during a cinematic lasts only until AvCinematicEnd
    // writes the saved quality back.
    AvShadowSetQuality(value);
}
