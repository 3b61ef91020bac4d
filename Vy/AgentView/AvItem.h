// CAvItem: the view of an item lying on the ground, an agent of its own.
//
// The view shows the item's model (dyed, or a composite item model) with a small extra model
// under it once it has landed, plays the drop sound of its item type on landing, carries its name
// label (grey for an item that belongs to someone else) and is carried off when a character picks
// it up. An item that drops out of a gadget or a character can be held back by its source: the
// view then stays hidden until the source releases it (the gadget's open sequence reaches its
// execute point; the character releases its held drops) and comes down riding on the drop model.
// A picked-up item ignores the item client's destroy: the picker's pick-up trigger
// (AvItemPickUpDone) removes it, with sound and message only for the controlled agent.
//
// The item client reaches the views through AvItemViewCall, which the program installs with
// ItemCliSetViewProc. Ids from the server name what they name or nothing: every entry point does
// nothing for an agent without an item view.
//
// Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvAgent.h"

struct ItemViewCall;

enum : uint32_t
{
    AV_VIEW_FLAG_ITEM_SHOWN = 0x8000,
    AV_VIEW_FLAG_ITEM_TAKEN = 0x10000,
};

enum : uint32_t
{
    AV_ITEM_QUERY = 1024,
    AV_ITEM_QUERY_MINE = 0x1000000, // only items nobody else owns
    AV_ITEM_SEQ_REST = 0x303E5306,
    AV_ITEM_DROP_POINT = 36543, // the drop model's point that carries the item
    AV_ITEM_DROP_MODEL_FILE = 84584,
    AV_ITEM_EXTRA_MODEL_FILE = 23098,
    AV_ITEM_TRIGGER_LANDED = 20,
    AV_ITEM_FLAG_COMPOSITE = 0x4,
    AV_ITEM_FLAG_FOREIGN = 0x8,
    AV_ITEM_FLAG_NO_EXTRA = 0x2000,
    AV_ITEM_TEXT_OWNER = 2502,
    UI_MSG_ITEM_PICKED_UP = 0x100000F6, // {item id}
};

// The drop and pick-up sound files of an item type (a default pair for types without their own).
struct AvItemSounds
{
    uint32_t drop, pickUp;
};
AvItemSounds AvItemGetSounds(uint32_t itemType);

class CAvItem : public CAvAgent
{
public:
    CAvItem(uint32_t agentId, uint32_t itemId);
    void GetSelectStyle(bool highlighted, AvSelectStyle* style) override;
    void GetLabels(AvLabel* first, AvLabel* second) override;
    ~CAvItem() override;
    void Update(float seconds) override;
    bool HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool Draw(bool culled, float seconds, TArray<HGrModel>* models) override;
    bool MatchQuery(uint32_t query, float* penalty) override;
    void OnTrigger(IAgentView::CTrigger* trigger) override;

    // Shows a held-back item: riding down on the drop model when animate, else landed at once.
    void Reveal(bool animate);
    void BuildModel();
    void SetOwner(uint32_t owner);
    // The item belongs to someone else: its data says so, or another agent owns it.
    void RefreshForeign();

    uint32_t m_ownerAgent = 0;
    uint32_t m_itemId;
    HModel m_dropModel = {};
    HModel m_extraModel = {};

private:
    void Land();
    bool OwnerIsMine() const;

    TArray<uint16_t> m_nameText, m_infoText;
};

// Entry points of the item client and the interface.
void AvItemCreate(uint32_t agent, uint32_t itemId);
// An item that drops out of the source, held back until the source releases it; nothing when the
// source has no view.
void AvItemSetDropSource(uint32_t item, uint32_t source);
void AvItemSetOwner(uint32_t item, uint32_t owner);
uint32_t AvItemGetItemId(uint32_t item);
void AvItemRebuildModel(uint32_t item);
// Nothing while a character picks the item up.
void AvItemDestroy(uint32_t item);
// A character picker carries the item off at its pick-up trigger; any other picker: destroy.
void AvItemPickUp(uint32_t item, uint32_t picker);
// The picker's pick-up trigger: its items go.
void AvItemPickUpDone(uint32_t picker);
// The controlled agent changed: every item view's foreign flag.
void AvItemRefreshAll();
unsigned AvItemCountHeldBack();
void AvItemShutdown();

// Where an item dropped by a character waits: the character view registers its held-drop table.
// Without one such an item is shown at once.
using AvItemHeldDropProc = void (*)(uint32_t item, uint32_t character);
void AvItemSetCharHeldDropProc(AvItemHeldDropProc proc);

// The item client's calls for the views. Nothing happens to them while the agent view is not on a
// map; an item whose data changed (a new dye, say) re-dresses every composite wearing it, on a map
// or off it (the dolls and previews of the windows).
void AvItemViewCall(const ItemViewCall& call);
