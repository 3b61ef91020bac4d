// CAvGadget: the view of a gadget, a static interactive object of the map that the game state
// reports as an agent (a chest, a door, a lever, a launcher).
//
// The view shows the model of the gadget's kind (archive file = the kind's value, scaled by its
// byte value in percent), rests in the closed sequence, and plays the open, close and launch
// sequences the gadget client orders. Opening releases the items held back in the pending-drop
// table for this gadget once the open sequence reaches its execute trigger (at once when the model
// has no open sequence or the sequence no execute trigger). Launching waits for the launch
// sequence's execute trigger; the projectiles queued for the gadget leave then, and each one's
// impact comes after its flight time, taking the callbacks queued for the gadget with it. A view
// that goes fires its pending launch and impact triggers and drops the rest.
//
// The entry points are called by the gadget client's host (AvGadgetHostCall, which the program
// installs with GadgetCliSetHost) and the item views. Those that need a view assert one ("ptr"),
// except launch and the two queues, which do nothing without one; the host checks what the server
// names before it calls them and logs what it refuses (a second view for an agent, an unknown
// team). A kind the gadget client does not know gives a view without a model.
//
// Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvAgent.h"

struct GadgetCall;

enum : uint32_t
{
    AV_VIEW_FLAG_GADGET_OPEN = 0x8000,
    AV_VIEW_FLAG_GADGET_CLEARED = 0x10000, // cleared at construction
    AV_VIEW_FLAG_NO_TARGET = 0x20000,
};

enum : uint32_t
{
    AV_GADGET_SEQ_CLOSED = 0x36F05E31,
    AV_GADGET_SEQ_OPEN = 0x35E6AE29,
    AV_GADGET_SEQ_LAUNCH = 0x6EBF21C4,
    AV_GADGET_LAUNCH_POINT = 34894, // the action point projectiles leave from
    AV_GADGET_TRIGGER_OPENED = 0,
    AV_GADGET_TRIGGER_IMPACT = 14,
    AV_GADGET_TRIGGER_LAUNCH = 15,
    AV_GADGET_ACTION_PROJECTILE = 11,
    AV_GADGET_ACTION_CALLBACK = 12,
    AV_GADGET_QUERY = 512,
};

// What the view reads of the gadget's kind: model file id, flags (bits 0x2 and 0x4: the gadget can
// be targeted) and scale in percent.
struct AvGadgetData
{
    uint32_t modelFileId;
    uint32_t flags;
    uint32_t scale;
};
// The kind's data; {0, 0, 100} for a kind the gadget client does not know.
AvGadgetData AvGadgetGetData(uint32_t gadgetId);

class CAvGadget : public CAvAgent
{
public:
    CAvGadget(uint32_t agentId, uint32_t gadgetId);
    void GetSelectStyle(bool highlighted, AvSelectStyle* style) override;
    void GetLabels(AvLabel* first, AvLabel* second) override;
    ~CAvGadget() override;
    void Flush() override;
    bool Draw(bool culled, float seconds, TArray<HGrModel>* models) override;
    bool MatchQuery(uint32_t query, float* penalty) override;
    void OnTrigger(IAgentView::CTrigger* trigger) override;

    void Open(uint32_t flags);
    void Close(uint32_t flags);
    void Launch();
    void QueueProjectile(float x, float y, uint32_t plane, float flightTime, uint32_t effectId, uint32_t word);
    void QueueCallback(uintptr_t callback, uint32_t word);
    void SetTeamColor(uint32_t colorId);
    void SetTeam(uint32_t teamToken);

    // The first listed trigger of the type, or a new one with delay 0 appended.
    IAgentView::CTrigger* FindOrAddTrigger(uint32_t type);
    IAgentView::CTrigger* AddTrigger(uint32_t type, float delay);
    // A queued projectile leaves: its effect's model flies from the launch point to the ground
    // under its aim point.
    void LaunchProjectile(const IAgentView::ActionChar& action, float flightTime);

    TList<IAgentView::ActionChar> m_actionList{LinkOffsetOf(&IAgentView::ActionChar::link0)};
    uint32_t m_gadgetId;
    uint32_t m_gadgetFlags;
    IAgentView::TriggerList m_triggerList;
};

void AvGadgetCreate(uint32_t agent, uint32_t gadgetId);
void AvGadgetDestroy(uint32_t agent);
// Flags: bit 0x8 loops the sequence; bit 0x2 (open) or 0x4 (close) blends it in.
void AvGadgetOpen(uint32_t agent, uint32_t flags);
void AvGadgetClose(uint32_t agent, uint32_t flags);
void AvGadgetLaunch(uint32_t agent);
void AvGadgetQueueProjectile(uint32_t agent, float x, float y, uint32_t plane, float flightTime, uint32_t effectId,
                             uint32_t word);
void AvGadgetQueueCallback(uint32_t agent, uintptr_t callback, uint32_t word);
uint32_t AvGadgetGetFlags(uint32_t agent);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId);
// The token must name a party ("partyId").
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
void AvGadgetSetNoTarget(uint32_t agent, bool on);
// An item that drops out of the gadget, held back until the gadget's open sequence has played.
void AvGadgetAddPendingDrop(uint32_t item, uint32_t source);
unsigned AvGadgetCountPendingDrops(uint32_t source);
void AvGadgetShutdown();

// The gadget client's calls for the views: create and remove, trigger (launch), team, state on
// (open) and off (close) with the state bits, state bit 5 (cannot be targeted). Prop calls and
// values are not the views'. Nothing happens while the agent view is not on a map.
void AvGadgetHostCall(const GadgetCall& call);
