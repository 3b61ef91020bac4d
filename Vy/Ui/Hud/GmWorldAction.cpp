// World actions, the action list and the target action button.
#include "Vy/Ui/Hud/GmWorldAction.h"

#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

// Decides which actions an agent offers, performs the chosen one and presents the choice in a
// button with a drop menu. The button keeps a target; when its menu opens it asks
// GmBuildActionList for codes and GmCoreActionText for their labels. A chosen code goes to
// GmPerformCoreAction, which handles the target call itself and hands world actions to
// GmPerformWorldAction. Questions about agents and the resulting sends go through the table from
// GmWorldActionGetWorld, so replacing it redirects both.
constexpr uint32_t WA_DEAD_FLAG = 0x10;
constexpr uint32_t WA_ATTACK_ITEM_FLAG = 0x02000000;
constexpr uint32_t WA_CLASS_FLAG_TALKS = 0x10;
constexpr uint32_t WA_MAP_OUTPOST = 0;
constexpr uint32_t WA_MAP_GAME = 1;

// False without a controlled character, while it holds a bundle or before the player's inventory
// is there, so the equipped item is looked up only after those tests. The item in equip slot 0
// then has to carry the attack flag; an empty slot or missing item data also means no.
bool IWaWeaponAllowsAttack()
{
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled || CharCliAgentGetBundle(controlled) || !ItemCliHasPlayerInventory())
        return false;
    const uint32_t item = ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), 0, nullptr);
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & WA_ATTACK_ITEM_FLAG);
}

// Maps the message numbers used by GmPerformWorldAction to client calls. 51 has no use for the
// flag, and an unlisted number is dropped silently, so a new send needs a case here.
void IWaSend(uint32_t msg, uint32_t agent, uint32_t flag)
{
    switch (msg)
    {
        case 38: CharCliSendActHostile(agent, flag); break;
        case 51: CharCliSendActCharacter(agent); break;
        case 57: CharCliSendActNpc(agent, flag); break;
        case 63: CharCliSendActItem(agent, flag); break;
        case 81: CharCliSendActGadget(agent, flag); break;
        default: break;
    }
}

bool IWaPoint(uint32_t agent, GmWalkPoint* out)
{
    // Starting from the invalid position lets one test below cover both an invalid agent and an
    // agent without a usable point. out is written only on success.
    AgentPoint point = AGENT_INVALID_POSITION;
    if (AgentIsValid(agent))
        AgentGetPoint(&point, agent);
    if (!AgentPointIsValid(point))
        return false;
    *out = {point.position.x, point.position.y, (int32_t)point.plane, 0};
    return true;
}

// Filled by position, so the entries must keep the order of the members of GmWorldActionWorld;
// several share a signature, and swapping those would still compile.
const GmWorldActionWorld REAL_ACTION_WORLD = {
    [](uint32_t agent) { return AvValidate(agent); },
    [](uint32_t agent) { return AvGetType(agent); },
    [](uint32_t agent) { return AvGetFlags(agent); },
    [](uint32_t agent) { return AvGetAllegiance(agent); },
    [](uint32_t agent) { return AvCharGetPlayerId(agent) != 0; },
    [](uint32_t agent) {
        // Class data may be null, for which the answer is no; the flag is looked up in word 4.
        const uint32_t* data = CharCliAgentGetClassData(agent);
        return data && (data[4] & WA_CLASS_FLAG_TALKS);
    },
    [](uint32_t agent) { return CharCliAgentGetClassData(agent) != nullptr; },
    [] { return CharCliAgentGetControlled(); },
    [] { return (uint32_t)MissionCliGetMap(); },
    [] { return MissionCliIsObserver() != 0; },
    IWaWeaponAllowsAttack,
    [] { return HudWorldGet().callKeyDown(); },
    IWaPoint,
    IWaSend,
    [](uint32_t kind, uint32_t agent) { CharCliSendMsg35(kind, agent); },
    [](uint32_t agent) { FrameBroadcastMsg(GM_MSG_PLAYER_ACTION, agent, 0); },
};

// Null selects REAL_ACTION_WORLD. The pointer is kept without a copy, so a replacement has to live
// as long as it is set.
const GmWorldActionWorld* s_actionWorld = nullptr;

bool IWaIsChar(const GmWorldActionWorld& w, uint32_t agent)
{
    return w.viewType(agent) == AV_VIEW_TYPE_CHAR;
}

bool IWaDead(const GmWorldActionWorld& w, uint32_t agent)
{
    return (w.viewFlags(agent) & WA_DEAD_FLAG) != 0;
}

// Allegiances 1, 4 and 5 talk on an outpost when their class says so.
bool IWaTalksHere(const GmWorldActionWorld& w, uint32_t agent)
{
    // Shared by IWaAllowedMask and GmGetWorldAction, so the list and the default action agree on
    // who can be talked to.
    return w.mapKind() == WA_MAP_OUTPOST && w.classFlag10(agent);
}

// Builds a set with one bit per action, starting from approach, which any target gets. A living
// character of allegiance 3 adds attack if the weapon allows it; one of allegiance 6 adds talk.
// GmBuildActionList turns the bits into menu codes.
uint32_t IWaAllowedMask(const GmWorldActionWorld& w, uint32_t agent)
{
    const auto bit = [](GmWorldAction a) { return 1u << a; };
    uint32_t mask = bit(WORLD_ACTION_APPROACH);
    switch (w.viewType(agent))
    {
        case AV_VIEW_TYPE_CHAR:
        {
            const uint32_t allegiance = w.allegiance(agent);
            // Leaves only the switch: a dead character keeps approach and can still gain the
            // player action below.
            if (IWaDead(w, agent) || allegiance < 1 || allegiance > 6)
                break;
            if (allegiance == 2 || allegiance == 3)
            {
                if (w.weaponAllowsAttack())
                    mask |= bit(WORLD_ACTION_ATTACK);
            }
            else if (allegiance == 6 || IWaTalksHere(w, agent))
                mask |= bit(WORLD_ACTION_TALK);
            break;
        }
        case AV_VIEW_TYPE_GADGET: mask |= bit(WORLD_ACTION_USE); break;
        case AV_VIEW_TYPE_ITEM: mask |= bit(WORLD_ACTION_PICK_UP); break;
        default: break;
    }
    // The type test comes first so that the player and allegiance questions are put only for
    // characters.
    if (IWaIsChar(w, agent) && w.isPlayer(agent) && w.allegiance(agent) != 3)
        mask |= bit(WORLD_ACTION_PLAYER);
    return mask;
}

} // namespace

const GmWorldActionWorld& GmWorldActionGetWorld()
{
    return s_actionWorld ? *s_actionWorld : REAL_ACTION_WORLD;
}

void GmWorldActionSetWorld(const GmWorldActionWorld* world)
{
    s_actionWorld = world;
}

// Picks the single default action for a target that must have a valid view. WORLD_ACTIONS serves
// as the answer for none, given for other view types and for allegiances outside 1 to 6, and
// callers must test for it before using the value as an action. Death is tested before allegiance,
// so a dead character of allegiance 2 is approached and not attacked.
GmWorldAction GmGetWorldAction(uint32_t agent)
{
    const GmWorldActionWorld& w = GmWorldActionGetWorld();
    ASSERT_TEXT(w.valid(agent), "AvValidate(targetAgentId)");
    switch (w.viewType(agent))
    {
        case AV_VIEW_TYPE_GADGET: return WORLD_ACTION_USE;
        case AV_VIEW_TYPE_ITEM: return WORLD_ACTION_PICK_UP;
        case AV_VIEW_TYPE_CHAR: break;
        default: return WORLD_ACTIONS;
    }
    if (IWaDead(w, agent))
        return WORLD_ACTION_APPROACH;
    switch (w.allegiance(agent))
    {
        case 2:
        case 3: return w.weaponAllowsAttack() ? WORLD_ACTION_ATTACK : WORLD_ACTION_APPROACH;
        case 6: return WORLD_ACTION_TALK;
        case 1:
        case 4:
        case 5: return IWaTalksHere(w, agent) ? WORLD_ACTION_TALK : WORLD_ACTION_APPROACH;
        default: return WORLD_ACTIONS;
    }
}

void GmPerformWorldAction(GmWorldAction action, uint32_t agent, bool singleClick)
{
    const GmWorldActionWorld& w = GmWorldActionGetWorld();
    ASSERT_TEXT(action < WORLD_ACTIONS, "action < WORLD_ACTIONS");
    ASSERT_TEXT(w.valid(agent), "AvValidate(targetAgentId)");
    // A single click never calls the target, even with the call key down; otherwise the key
    // decides.
    const uint32_t call = !singleClick && w.callKeyDown() ? 1 : 0;
    switch (action)
    {
        case WORLD_ACTION_ATTACK:
            // On other map kinds the attack is ignored without a message.
            if (w.mapKind() == WA_MAP_GAME)
                w.send(38, agent, call);
            break;
        case WORLD_ACTION_APPROACH:
            // A living character is approached by its agent id through message 51. A dead one, a
            // gadget or an item is walked to at the point it has now, and if it has no valid point
            // only a log line results.
            if (IWaIsChar(w, agent) && !IWaDead(w, agent))
                w.send(51, agent, 0);
            else
            {
                GmWalkPoint point = {};
                if (w.point(agent, &point))
                    GmWalkMoveToPoint(point);
                else
                    LogMsg(LOG_DEBUG, "Approach: agent %u has no point to walk to", agent);
            }
            // Message 51 is sent with a flag of 0 and the walk carries none, so the call goes out
            // on its own here, even if no walk was started.
            if (call)
                w.send35(3, agent);
            break;
        case WORLD_ACTION_TALK: w.send(57, agent, call); break;
        case WORLD_ACTION_PICK_UP: w.send(63, agent, call); break;
        case WORLD_ACTION_PLAYER: w.playerAction(agent); break;
        case WORLD_ACTION_USE: w.send(81, agent, call); break;
        default: break;
    }
}

// Replaces the contents of list with menu codes, the default action first. It stays empty with no
// target, with an invalid one or while observing. For a target of allegiance 6 that is no player,
// the mask holds approach and talk, the default is talk, and the list becomes talk, approach, call
// target.
void GmBuildActionList(uint32_t target, std::vector<uint32_t>* list)
{
    const GmWorldActionWorld& w = GmWorldActionGetWorld();
    list->clear();
    list->reserve(CORE_ACTIONS);
    if (!target || !w.valid(target) || w.observing())
        return;
    const uint32_t controlled = w.controlled();
    // For the player's own character, or while that character is dead, calling the target is the
    // one thing offered. The controlled agent is validated before its flags are read.
    if (target == controlled || (controlled && w.valid(controlled) && IWaDead(w, controlled)))
    {
        list->push_back(CORE_ACTION_CALL_TARGET);
        return;
    }
    uint32_t mask = IWaAllowedMask(w, target);
    const GmWorldAction first = GmGetWorldAction(target);
    // The range test must come first, since WORLD_ACTIONS is no action and has no bit. A character
    // of allegiance 0 takes this way out, and its approach is then added by the loop below.
    if (first < WORLD_ACTIONS && (mask & (1u << first)))
    {
        list->push_back(CORE_ACTION_WORLD_FIRST + (uint32_t)first);
        // Removing the bit keeps the loop from listing the default action twice.
        mask &= ~(1u << first);
    }
    for (GmWorldAction a : {WORLD_ACTION_ATTACK, WORLD_ACTION_PICK_UP, WORLD_ACTION_USE,
                            WORLD_ACTION_APPROACH, WORLD_ACTION_TALK, WORLD_ACTION_PLAYER})
        if (mask & (1u << a))
            list->push_back(CORE_ACTION_WORLD_FIRST + (uint32_t)a);
    list->push_back(CORE_ACTION_CALL_TARGET);
}

// Returns a text id, or 0 for a code it does not know. Code 25 is the only one whose text depends
// on the target: a living character with a valid view gives 38890, anything else, no target
// included, 38891.
uint32_t GmCoreActionText(uint32_t code, uint32_t target)
{
    const GmWorldActionWorld& w = GmWorldActionGetWorld();
    switch (code)
    {
        case CORE_ACTION_CALL_TARGET: return 38888;
        case 24: return 38887;
        case 25:
            return target && w.valid(target) && IWaIsChar(w, target) && !IWaDead(w, target) ? 38890
                                                                                        : 38891;
        case 26: return 38892;
        case 27: return 38893;
        case 28: return 38894;
        case 29: return 38895;
        case CORE_ACTION_EMPTY: return CORE_ACTION_TEXT_EMPTY;
        default: return 0;
    }
}

void GmPerformCoreAction(uint32_t code, uint32_t target)
{
    const GmWorldActionWorld& w = GmWorldActionGetWorld();
    ASSERT_TEXT(code < CORE_ACTIONS, "code < CORE_ACTIONS");
    if (code == CORE_ACTION_CALL_TARGET)
    {
        // Kind 0 is sent for a dead character, kind 10 otherwise; the character data test guards
        // the reading of the dead flag. This path comes before the validity assertion, so a call
        // also works for a target whose view is gone.
        w.send35(w.hasCharData(target) && IWaDead(w, target) ? 0 : 10, target);
        return;
    }
    // The upper bound is exclusive. Other codes are ignored, and within the range the offset from
    // CORE_ACTION_WORLD_FIRST is the GmWorldAction value, so the codes must follow that
    // enumeration's order.
    if (code < CORE_ACTION_WORLD_FIRST || code >= CORE_ACTION_WORLD_TERM)
        return;
    ASSERT_TEXT(w.valid(target), "AvValidate(m_target.agentId)");
    // A menu choice is no single click: the call flag is the call key.
    GmPerformWorldAction((GmWorldAction)(code - CORE_ACTION_WORLD_FIRST), target, false);
}

// ---- The target action button --------------------------------------------------------------

namespace
{

// Includes the terminator, so a name may have at most 19 characters.
constexpr unsigned WA_NAME_CHARS = 20;
constexpr uint32_t WA_ELEMENT_COLOURS[5] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF,
                                         0x8080FF80};

// Holds a target and lets its drop menu child do the interaction. The menu is filled when it
// reports being opened, so the entries reflect the target at that moment, and a choice is
// performed on the target held when it arrives.
class CCoreActionButton : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const UiDropMenuCreate param = {UiCtlDropMenuButtonProc, 0};
        FrameCreate(m_frameId, 0x80, CORE_BUTTON_CHILD_MENU, UiCtlDropMenuFrameProc,
                    (uintptr_t)&param, nullptr);
    }

    void OnFrameElement(const FrameElementMsg& e) override
    {
        // Elements count from 1, so element 1 takes entry 0 of the table; numbers outside 1 to 5
        // draw nothing.
        if (e.element >= 1 && e.element <= 5)
            UiAddSolidQuad(m_frameId, e.rect, WA_ELEMENT_COLOURS[e.element - 1], e.layer, nullptr);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != CORE_BUTTON_CHILD_MENU)
            return;
        if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
            Fill(n.childId);
        else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN && n.wparam < CORE_ACTIONS)
        {
            // The target may have lost its view while the menu was open.
            const uint32_t code = (uint32_t)n.wparam;
            const bool world = code >= CORE_ACTION_WORLD_FIRST && code < CORE_ACTION_WORLD_TERM;
            // GmPerformCoreAction asserts a valid target for world actions, so a lost view has to
            // be caught here. Calling the target has no such condition and passes.
            if (world && !(m_agent && GmWorldActionGetWorld().valid(m_agent)))
            {
                LogMsg(LOG_ERROR, "Target action %u dropped: agent %u has no view", code, m_agent);
                return;
            }
            GmPerformCoreAction(code, m_agent);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // Without the menu child the result is left as it came.
        if (const unsigned menu = FrameGetChild(m_frameId, CORE_BUTTON_CHILD_MENU))
            m->result = FrameMeasure(menu, {m->availableWidth, m->availableHeight});
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned menu = FrameGetChild(m_frameId, CORE_BUTTON_CHILD_MENU))
            FrameSetRect(menu, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // changed means the value differs from the stored one, set that the new value is not
        // empty; the menu is refreshed only when both hold. Sending agent 7 twice refreshes once,
        // and sending 0 afterwards clears the target without a refresh.
        bool changed = false, set = false;
        switch (hdr.msgId)
        {
            case CORE_BUTTON_MSG_AGENT:
            {
                const uint32_t agent = (uint32_t)wparam;
                ASSERT_TEXT(!agent || GmWorldActionGetWorld().valid(agent), "AvValidate(agentId)");
                changed = agent != m_agent;
                if (changed)
                {
                    Clear();
                    m_agent = agent;
                }
                set = agent != 0;
                break;
            }
            case CORE_BUTTON_MSG_NAME:
            {
                const char16_t* name = (const char16_t*)wparam;
                const bool empty = !name || !name[0];
                // StrCopy below gets a buffer of 20, and a longer name is stopped here.
                ASSERT_TEXT(empty || StrLen(name) < WA_NAME_CHARS,
                            "StrLen(decodedName) < arrsize(m_target.decodedName)");
                changed = empty ? m_name[0] != 0 : StrCmp(name, m_name) != 0;
                if (changed)
                {
                    Clear();
                    if (!empty)
                        StrCopy(m_name, name, WA_NAME_CHARS);
                }
                set = !empty;
                break;
            }
            case CORE_BUTTON_MSG_KEY_A:
            case CORE_BUTTON_MSG_KEY_B:
            {
                // A reference to the member, so the comparison and the store share one path. Clear
                // zeroes both keys, which is why the new value has to be stored after it.
                uint32_t& key = hdr.msgId == CORE_BUTTON_MSG_KEY_A ? m_keyA : m_keyB;
                changed = key != (uint32_t)wparam;
                if (changed)
                {
                    Clear();
                    key = (uint32_t)wparam;
                }
                set = wparam != 0;
                break;
            }
            default: return false;
        }
        if (changed && set)
            if (const unsigned menu = FrameGetChild(m_frameId, CORE_BUTTON_CHILD_MENU))
                FrameSendMsg(menu, UI_DROP_MENU_MSG_REFRESH, 0, 0);
        return true;
    }

private:
    // The target is one of an agent, a name or a key, never a mix: each message that brings a
    // change wipes all four fields before it stores its own.
    void Clear()
    {
        m_agent = m_keyA = m_keyB = 0;
        m_name[0] = 0;
    }

    // Each entry carries its code as the first member. An empty list, as with no target or while
    // observing, still yields one disabled entry, so the opened menu has a line to show.
    void Fill(unsigned menu)
    {
        std::vector<uint32_t> list;
        list.reserve(64);
        GmBuildActionList(m_agent, &list);
        for (uint32_t code : list)
        {
            const UiDropMenuEntry entry = {code, nullptr, nullptr, 0,
                                           TextEncodeString(GmCoreActionText(code, m_agent))};
            FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
        }
        if (list.empty())
        {
            const UiDropMenuEntry entry = {CORE_ACTION_EMPTY, nullptr, nullptr, 0,
                                           TextEncodeString(CORE_ACTION_TEXT_EMPTY)};
            FrameSendMsg(menu, UI_DROP_MENU_MSG_ADD_DISABLED, (uintptr_t)&entry, 0);
        }
    }

    uint32_t m_agent = 0;
    char16_t m_name[WA_NAME_CHARS] = {};
    uint32_t m_keyA = 0, m_keyB = 0;
};

} // namespace

uintptr_t GmCoreActionButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCoreActionButton>(hdr, wparam, lparam);
}
