// The party roster: lists of entries kept in step with the party client's composition messages.
#include "Vy/Ui/Party/PtRoster.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtMinionRoster.h"

namespace
{

// Keeps a list frame for each kind of party entry and changes the lists as party messages arrive.
// OnCreate builds the lists that the styles and the map call for, fills them from the party world,
// then registers for later changes, which go through the same add methods as the first fill.
// Players, henchmen and invitations pass through Count, which tells the parent when the roster
// becomes empty or stops being so; pets and other team agents are not counted and drive their
// group headers instead. Entry choices arrive in OnNotify and end in Select, which holds the one
// selection. An entry must be in its list before it is selected, and is deselected before it is
// removed.
constexpr uint32_t ROSTER_LIST_STYLES = 0x300;
constexpr uint32_t ROSTER_ITEM_STYLES = 0x300;
constexpr uint32_t ROSTER_HEADER_STYLES = 0x2300;
constexpr uint32_t TEXT_PETS = 51862, TEXT_AGENTS = 56559;
constexpr float ROSTER_GAP = 2;

// The list holding each counted member type.
uint32_t IListOf(uint32_t memberType)
{
    // Heroes share the players' list, so a hero selection is looked up there, under the id that
    // EntryOf unpacks. Pets and other team agents have no case here because they are neither
    // counted nor selected through this roster.
    switch (memberType)
    {
        case MEMBER_TYPE_PLAYER:
        case MEMBER_TYPE_HERO: return PT_ROSTER_LIST_PLAYERS;
        case MEMBER_TYPE_HENCHMAN: return PT_ROSTER_LIST_HENCHMEN;
        case MEMBER_TYPE_INVITE_IN: return PT_ROSTER_LIST_INVITES_IN;
        case MEMBER_TYPE_INVITE_OUT: return PT_ROSTER_LIST_INVITES_OUT;
        default: ASSERT_FAIL("No valid case for switch variable 'selection.memberType'"); return 0;
    }
}

class CPtRoster : public CtlInstance<CPtRoster>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // Party 0 is the own party, the one ShowMinions accepts.
        m_party = (uint32_t)createParam;
        const bool incomingOnly = FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY) != 0;
        if (!incomingOnly)
        {
            // The lists are created before anything is added, since the add methods find them by
            // child code. An incoming-only roster has none of these, so code that looks up a list
            // has to cope with a missing one.
            FrameCreate(m_frameId, ROSTER_LIST_STYLES, PT_ROSTER_LIST_PLAYERS, CtlFrameListProc, 0, nullptr);
            FrameCreate(m_frameId, ROSTER_LIST_STYLES, PT_ROSTER_LIST_HENCHMEN, CtlFrameListProc, 0, nullptr);
            Header(PT_ROSTER_HEADER_PETS, TEXT_PETS);
            FrameCreate(m_frameId, ROSTER_LIST_STYLES, PT_ROSTER_LIST_PETS, CtlFrameListProc, 0, nullptr);
            Header(PT_ROSTER_HEADER_AGENTS, TEXT_AGENTS);
            FrameCreate(m_frameId, ROSTER_LIST_STYLES, PT_ROSTER_LIST_AGENTS, CtlFrameListProc, 0, nullptr);
        }
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_TEAM_HEADER))
            TeamHeader();
        const PtWorld& w = PtWorldGet();
        // Invitations exist in the roster just on an outpost map, and a roster has one of the two
        // invitation lists, never both.
        if (w.map() == MISSION_MAP_OUTPOST)
        {
            const uint32_t list = incomingOnly ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT;
            FrameCreate(m_frameId, ROSTER_LIST_STYLES, list, CtlFrameListProc, 0, nullptr);
            TArray<uint32_t> ids;
            w.invites(incomingOnly, &ids);
            const uint32_t type = incomingOnly ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
            for (const uint32_t id : ids)
                AddInvite(type, id);
            if (incomingOnly && !m_selection.selected)
                SelectFirstIncoming();
            FrameRegisterMsg(m_frameId, incomingOnly ? PT_MSG_INVITE_IN_ADDED : PT_MSG_INVITE_OUT_ADDED);
            FrameRegisterMsg(m_frameId, PT_MSG_INVITE_REMOVED);
        }
        // An incoming-only roster has no member lists, so it must neither fill them nor register
        // for member messages: AddMember asserts that its list exists.
        if (incomingOnly)
            return;
        for (unsigned at = 0; at < w.playerCount(m_party); ++at)
        {
            const PartyPlayer* player = w.player(m_party, at);
            ASSERT_TEXT(player, "addMsg.member");
            // Built in the same shape as the payload of the player-added message, so PtPlayerProc
            // gets the same parameter from the first fill and from a live message. The array lives
            // on the stack and is valid just for the duration of the call.
            const uintptr_t msg[2] = {m_party, (uintptr_t)player};
            AddMember(PT_ROSTER_LIST_PLAYERS, MEMBER_TYPE_PLAYER, player->playerId, PtPlayerProc, msg);
        }
        for (unsigned at = 0; at < w.henchmanCount(m_party); ++at)
        {
            const PartyHenchman* henchman = w.henchman(m_party, at);
            ASSERT_TEXT(henchman, "addMsg.henchman");
            const uintptr_t msg[2] = {m_party, (uintptr_t)henchman};
            AddMember(PT_ROSTER_LIST_HENCHMEN, MEMBER_TYPE_HENCHMAN, henchman->agentId, PtHenchmanProc, msg);
        }
        // The loop ends at the first null answer; there is no count to compare with.
        for (unsigned at = 0; const uint32_t* agent = w.teamAgent(m_party, at); ++at)
            AddTeamAgent(*agent);
        for (const uint32_t msg : {PT_MSG_HENCHMAN_ADDED, PT_MSG_HENCHMAN_REMOVED, PT_MSG_HENCHMEN_CLEARED,
                                   PT_MSG_PLAYER_ADDED, PT_MSG_PLAYER_REMOVED, PT_MSG_TEAM_AGENT_ADDED,
                                   PT_MSG_TEAM_AGENT_REMOVED})
            FrameRegisterMsg(m_frameId, msg);
    }

    // A height of -1 makes Arrange add up the heights without placing anything, so measuring and
    // placing follow the same path.
    void OnMeasure(FrameMsgMeasure* m) { m->result = {m->availableWidth, Arrange(m->availableWidth, -1)}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        const uintptr_t* payload = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case PT_ROSTER_MSG_PARTY:
                if (wparam)
                    *(uint32_t*)wparam = m_party;
                return false;
            case PT_ROSTER_MSG_SELECTION:
            {
                ASSERT_TEXT(wparam, "selection");
                PartySelection minion = {};
                if (const unsigned minions = FrameGetChild(m_frameId, PT_ROSTER_MINIONS))
                    FrameSendMsg(minions, PT_MINION_MSG_SELECTION, (uintptr_t)&minion, 0);
                *(PartySelection*)wparam = minion.selected ? minion : m_selection;
                return false;
            }
            case PT_ROSTER_MSG_DIRTY:
            {
                uint32_t minion = 0;
                if (const unsigned minions = FrameGetChild(m_frameId, PT_ROSTER_MINIONS))
                    FrameSendMsg(minions, PT_MINION_MSG_DIRTY, (uintptr_t)&minion, 0);
                if (wparam)
                    *(uint32_t*)wparam = m_dirty | minion;
                // Asking clears the flag, here even when the caller passes no place for the
                // answer, so one change is reported once. The minion roster's flag is merged into
                // the same answer.
                m_dirty = 0;
                return false;
            }
            case PT_ROSTER_MSG_MINIONS: ShowMinions(wparam != 0); return false;
            case FRAME_MSG_ENABLE: Enable(wparam != 0); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Arrange(l.clientWidth, l.clientHeight);
                return false;
            }
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case PT_MSG_INVITE_REMOVED:
                if (payload)
                {
                    // The second payload value picks the list: 0 and 2 mean an incoming
                    // invitation, other values an outgoing one. A removal for the list this roster
                    // does not have is passed over.
                    const uint32_t type = payload[1] == 0 || payload[1] == 2 ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
                    if (FrameGetChild(m_frameId, IListOf(type)))
                        RemoveCounted(type, (uint32_t)payload[0]);
                }
                return false;
            default: break;
        }
        (void)lparam;
        if (!payload || !IsCompositionOrAgentMsg(hdr.msgId))
            return false;
        // Handled before the party check below, because the payload begins with the party of the
        // invitation and not with the party this roster shows.
        if (hdr.msgId == PT_MSG_INVITE_IN_ADDED || hdr.msgId == PT_MSG_INVITE_OUT_ADDED)
        {
            const uint32_t party = (uint32_t)payload[0];
            ASSERT_TEXT(party, "msg.partyId");
            AddInvite(hdr.msgId == PT_MSG_INVITE_IN_ADDED ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT, party);
            return false;
        }
        if ((uint32_t)payload[0] != m_party)
            return false;
        switch (hdr.msgId)
        {
            case PT_MSG_PLAYER_ADDED:
                ASSERT_TEXT(payload[1], "msg.member");
                AddMember(PT_ROSTER_LIST_PLAYERS, MEMBER_TYPE_PLAYER, ((const PartyPlayer*)payload[1])->playerId,
                          PtPlayerProc, payload);
                break;
            // Removal payloads carry the id itself, while the added messages carry a pointer to
            // the member's record; the two must not be read alike.
            case PT_MSG_PLAYER_REMOVED: RemoveCounted(MEMBER_TYPE_PLAYER, (uint32_t)payload[1]); break;
            case PT_MSG_HENCHMAN_ADDED:
                ASSERT_TEXT(payload[1], "msg.henchman");
                AddMember(PT_ROSTER_LIST_HENCHMEN, MEMBER_TYPE_HENCHMAN, ((const PartyHenchman*)payload[1])->agentId,
                          PtHenchmanProc, payload);
                break;
            case PT_MSG_HENCHMAN_REMOVED: RemoveCounted(MEMBER_TYPE_HENCHMAN, (uint32_t)payload[1]); break;
            case PT_MSG_HENCHMEN_CLEARED: ClearHenchmen(); break;
            case PT_MSG_TEAM_AGENT_ADDED:
                if (payload[1])
                    AddTeamAgent(*(const uint32_t*)payload[1]);
                break;
            case PT_MSG_TEAM_AGENT_REMOVED: RemoveTeamAgent((uint32_t)payload[1]); break;
            default: break;
        }
        return false;
    }

private:
    static bool IsCompositionOrAgentMsg(uint32_t msg)
    {
        return PtIsCompositionMsg(msg) || msg == PT_MSG_TEAM_AGENT_ADDED || msg == PT_MSG_TEAM_AGENT_REMOVED ||
               msg == PT_MSG_INVITE_IN_ADDED || msg == PT_MSG_INVITE_OUT_ADDED;
    }

    void Header(uint32_t code, uint32_t text)
    {
        const unsigned header = FrameCreate(m_frameId, 0, code, UiCtlGroupHeaderFrameProc,
                                            (uintptr_t)TextEncodeString(text), nullptr);
        FrameSendMsg(header, 86, 1, 0);
        // A group header stays hidden until AddTeamAgent puts an entry in its list, and
        // RemoveTeamAgent hides it again when the list is empty.
        FrameShow(header, false);
    }

    void TeamHeader()
    {
        const uint16_t* text = PtTeamDisplayName(m_party);
        const unsigned header = FrameCreate(m_frameId, ROSTER_HEADER_STYLES, PT_ROSTER_TEAM_HEADER, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(header, text);
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_TEAM_HEADER_DIM))
            FrameSetOpacity(header, 0.7f);
    }

    uint32_t EntryStyles() const
    {
        // Entries inherit the roster's own style bits that lie within the entry mask, on top of
        // the fixed item styles.
        return (FrameTestStyles(m_frameId, 0xFFFFFFFF) & PT_ROSTER_ENTRY_STYLE_MASK) | ROSTER_ITEM_STYLES;
    }

    void Count(uint32_t memberType, int delta)
    {
        ASSERT_TEXT(memberType < arrsize(m_count), "memberType < arrsize(m_count)");
        // Callers pass 1 or -1, and the asserts keep the unsigned counters from wrapping below
        // zero. m_totalCount stays the sum of m_count.
        if (delta < 0)
        {
            ASSERT_TEXT(m_count[memberType] >= 1, "m_count[memberType] >= count");
            ASSERT_TEXT(m_totalCount >= 1, "m_totalCount >= count");
        }
        m_count[memberType] += delta;
        m_totalCount += delta;
        m_dirty = 1;
        // The parent hears just of the steps between 0 and 1. Adding two players to an empty
        // roster notifies once, with 1, at the first; removing both notifies once, with 0, at the
        // second.
        if (delta > 0 && m_totalCount == 1)
            FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_COUNT, 1, 0);
        else if (delta < 0 && m_totalCount == 0)
            FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_COUNT, 0, 0);
    }

    void AddMember(uint32_t listCode, uint32_t memberType, uint32_t id, ::FrameProc proc, const uintptr_t* msg)
    {
        const unsigned list = FrameGetChild(m_frameId, listCode);
        ASSERT_TEXT(list, "listFrame");
        if (CtlFrameListGetItemFrameId(list, id))
        {
            // The party client never sends a member twice; a repeat changes nothing.
            LogMsg(LOG_ERROR, "Party roster: member %u listed twice", id);
            return;
        }
        const unsigned item = CtlFrameListCreateItem(list, EntryStyles(), id, proc, (uintptr_t)msg);
        // The new entry takes over the roster's present enabled state, as Enable reaches just the
        // entries that exist when it runs. Count comes afterwards, so a parent notified by it
        // finds the entry already in place.
        FrameEnable(item, FrameIsEnabled(m_frameId));
        Count(memberType, 1);
        RelayoutParents();
    }

    void AddInvite(uint32_t memberType, uint32_t party)
    {
        const unsigned list = FrameGetChild(m_frameId, IListOf(memberType));
        ASSERT_TEXT(list, "listFrame");
        // A repeated invitation is ignored without a log line, unlike a repeated member. Party 0
        // is refused, which leaves 0 free to mean \"no item\" in the neighbour searches.
        if (!party || CtlFrameListGetItemFrameId(list, party))
            return;
        const uint32_t styles = (memberType == MEMBER_TYPE_INVITE_IN ? (uint32_t)PT_ROSTER_STYLE_INCOMING_ONLY : 0u) | ROSTER_ITEM_STYLES;
        const unsigned item = CtlFrameListCreateItem(list, styles, party, PtPartyEntryProc, party);
        FrameEnable(item, FrameIsEnabled(m_frameId));
        Count(memberType, 1);
        // The first incoming invitation becomes the selection by itself. The item has to exist by
        // now, since Select asserts that it can find the entry.
        if (memberType == MEMBER_TYPE_INVITE_IN && m_count[MEMBER_TYPE_INVITE_IN] == 1)
            Select({MEMBER_TYPE_INVITE_IN, 1, party});
        RelayoutParents();
    }

    void RemoveCounted(uint32_t memberType, uint32_t id)
    {
        const unsigned list = FrameGetChild(m_frameId, IListOf(memberType));
        if (!list || !CtlFrameListGetItemFrameId(list, id))
            return;
        // The selected incoming invitation hands the selection to its neighbour, the one after it
        // or else the one before.
        uint32_t next = 0;
        // The order matters: the neighbour is found and the entry deselected while the item is
        // still in the list, and the neighbour is selected after the removal. With 11, 12 and 13
        // listed and 12 selected, 13 follows; if 13 was selected, 12 does. Other member types are
        // deselected without a successor.
        if (m_selection.selected && m_selection.memberType == memberType && m_selection.value == id)
        {
            if (memberType == MEMBER_TYPE_INVITE_IN &&
                !CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, id, &next))
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_BEFORE, id, &next);
            Select({memberType, 0, id});
        }
        FrameSendMsg(list, 86, id, 0);
        Count(memberType, -1);
        // Stays 0 when the removed item was not selected or was the last invitation; the selection
        // is then left as it is.
        if (next)
            Select({MEMBER_TYPE_INVITE_IN, 1, next});
        RelayoutParents();
    }

    void ClearHenchmen()
    {
        const unsigned list = FrameGetChild(m_frameId, PT_ROSTER_LIST_HENCHMEN);
        if (!list)
            return;
        // Done before the list is emptied, so the selected entry can still be told that it is no
        // longer selected.
        if (m_selection.selected && m_selection.memberType == MEMBER_TYPE_HENCHMAN)
            Select({MEMBER_TYPE_HENCHMAN, 0, m_selection.value});
        FrameSendMsg(list, 84, 0, 0);
        // The number is copied first because Count lowers m_count during the loop. Going one at a
        // time keeps the asserts and the notification right: with one player and three henchmen
        // the total goes from 4 to 1 and the parent hears nothing; without the player the last
        // step reports 0.
        const uint32_t n = m_count[MEMBER_TYPE_HENCHMAN];
        for (uint32_t k = 0; k < n; ++k)
            Count(MEMBER_TYPE_HENCHMAN, -1);
        RelayoutParents();
    }

    void AddTeamAgent(uint32_t agent)
    {
        if (!agent)
            return;
        const uint32_t flags = PtWorldGet().agentClassFlags(agent);
        // A compact roster takes just the agents with flag 0x400, pets included.
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_COMPACT) && !(flags & 0x400))
            return;
        uint32_t code = PT_ROSTER_LIST_PETS, header = PT_ROSTER_HEADER_PETS;
        if (!PtWorldGet().isPet(agent))
        {
            // Checked for agents that are not pets: one with either bit of 0x4100 is left out,
            // while a pet is listed whatever those bits say.
            if (flags & 0x4100)
                return;
            code = PT_ROSTER_LIST_AGENTS, header = PT_ROSTER_HEADER_AGENTS;
        }
        const unsigned list = FrameGetChild(m_frameId, code);
        if (!list || CtlFrameListGetItemFrameId(list, agent))
            return;
        // The entry gets a pointer to the local agent id, shaped like the message payload and
        // valid just during the create call.
        const uintptr_t msg[2] = {m_party, (uintptr_t)&agent};
        CtlFrameListCreateItem(list, EntryStyles(), agent, PtTeamAgentProc, (uintptr_t)msg);
        FrameShow(FrameGetChild(m_frameId, header), true);
        // Set by hand, since team agents do not go through Count, which sets it for the other
        // entries.
        m_dirty = 1;
        RelayoutParents();
    }

    void RemoveTeamAgent(uint32_t agent)
    {
        // Both lists are searched rather than asking isPet, because the answer may have changed
        // since the agent was listed. OnNotify relies on this when it moves an agent that has
        // become a pet.
        for (const auto& [code, header] : {std::pair{PT_ROSTER_LIST_AGENTS, PT_ROSTER_HEADER_AGENTS},
                                          std::pair{PT_ROSTER_LIST_PETS, PT_ROSTER_HEADER_PETS}})
        {
            const unsigned list = FrameGetChild(m_frameId, code);
            if (!list || !CtlFrameListGetItemFrameId(list, agent))
                continue;
            FrameSendMsg(list, 86, agent, 0);
            if (!FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0))
                FrameShow(FrameGetChild(m_frameId, header), false);
            m_dirty = 1;
            RelayoutParents();
            return;
        }
    }

    void SelectFirstIncoming()
    {
        ASSERT_TEXT(FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY),
                    "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)");
        const unsigned list = FrameGetChild(m_frameId, PT_ROSTER_LIST_INVITES_IN);
        if (!list)
            return;
        uint32_t code = 0;
        if (m_selection.selected && m_selection.memberType == MEMBER_TYPE_INVITE_IN &&
            CtlFrameListGetItemFrameId(list, m_selection.value))
        {
            if (!CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, m_selection.value, &code))
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_BEFORE, m_selection.value, &code);
        }
        else
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code);
        // Code 0 means that no item was found, which is unambiguous because AddInvite refuses
        // party 0.
        if (code)
            Select({MEMBER_TYPE_INVITE_IN, 1, code});
    }

    unsigned EntryOf(const PartySelection& selection) const
    {
        uint32_t id = selection.value;
        // A hero's selection value is packed, and its entry is found under the first id unpacked
        // from it. Other types use the value as the list id directly.
        if (selection.memberType == MEMBER_TYPE_HERO)
            PtUnpackHero(selection.value, &id, nullptr);
        const unsigned list = FrameGetChild(m_frameId, IListOf(selection.memberType));
        return list ? CtlFrameListGetItemFrameId(list, id) : 0;
    }

    // A new selection from an entry (or the roster itself): a deselection counts only for the
    // current selection.
    void Select(const PartySelection& selection)
    {
        // A late deselection from an entry that has already lost the selection must not clear the
        // new one: with A selected, a deselection of B returns here.
        if (!selection.selected &&
            !(m_selection.selected && m_selection.memberType == selection.memberType && m_selection.value == selection.value))
            return;
        if (m_selection.selected)
        {
            // The old entry is told first, with a copy whose selected field is 0, before
            // m_selection is overwritten. An entry that can no longer be found is skipped, whereas
            // a newly selected one must exist.
            const PartySelection old = {m_selection.memberType, 0, m_selection.value};
            if (const unsigned entry = EntryOf(old))
                FrameSendMsg(entry, PT_ENTRY_MSG_SELECTION, (uintptr_t)&old, 0);
        }
        if (selection.selected)
        {
            m_selection = selection;
            const unsigned entry = EntryOf(selection);
            ASSERT_TEXT(entry, "childFrame");
            FrameSendMsg(entry, PT_ENTRY_MSG_SELECTION, (uintptr_t)&m_selection, 0);
        }
        else
            m_selection = {};
        // The parent gets a pointer to the live field, which is all zero after a deselection and
        // changes with the next selection.
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    // The minion roster below the lists: only the own party's, only in a game map.
    void ShowMinions(bool show)
    {
        if (m_party != 0 || PtWorldGet().map() != MISSION_MAP_GAME)
            return;
        const unsigned minions = FrameGetChild(m_frameId, PT_ROSTER_MINIONS);
        if (show && !minions)
            FrameCreate(m_frameId, EntryStyles(), PT_ROSTER_MINIONS, PtMinionRosterProc, m_party, nullptr);
        else if (!show && minions)
            FrameDestroy(minions);
        else
            return;
        RelayoutParents();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == PT_ROSTER_MINIONS)
        {
            // The minion roster's count and selection notifications go on unchanged.
            if (n.notifyId == PT_ROSTER_NOTIFY_COUNT || n.notifyId == PT_ROSTER_NOTIFY_SELECTION)
                FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam);
            return;
        }
        if (n.childCode == PT_ROSTER_HEADER_PETS || n.childCode == PT_ROSTER_HEADER_AGENTS)
        {
            if (n.notifyId != 7)
                return;
            const uint32_t code = n.childCode == PT_ROSTER_HEADER_PETS ? PT_ROSTER_LIST_PETS : PT_ROSTER_LIST_AGENTS;
            // The header's state decides whether its list is shown. The entries stay in the list
            // and the header stays visible, so the group can be opened again.
            FrameShow(FrameGetChild(m_frameId, code), n.wparam != 0);
            m_dirty = 1;
            RelayoutParents();
            return;
        }
        // The codes up to PT_ROSTER_LIST_INVITES_OUT are taken as lists. Their notification wraps
        // that of the entry, whose own id and parameter are read from the structure below.
        if (n.notifyId != 7 || n.childCode > PT_ROSTER_LIST_INVITES_OUT)
            return;
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        if (item.notifyId == PT_ENTRY_NOTIFY_SELECT && item.wparam)
            Select(*(const PartySelection*)item.wparam);
        else if (item.notifyId == PT_ENTRY_NOTIFY_CHANGED &&
                 (n.childCode == PT_ROSTER_LIST_PETS || n.childCode == PT_ROSTER_LIST_AGENTS))
        {
            // A team agent whose pet data changed moves to the list it now belongs in.
            const uint32_t agent = (uint32_t)item.wparam;
            const unsigned agents = FrameGetChild(m_frameId, PT_ROSTER_LIST_AGENTS);
            const unsigned pets = FrameGetChild(m_frameId, PT_ROSTER_LIST_PETS);
            // Limited to an agent that is in the agents' list and not yet among the pets. It is
            // removed and added again, and AddTeamAgent chooses the list from the current pet
            // data; if it is still no pet, it returns to the agents' list.
            if (agents && CtlFrameListGetItemFrameId(agents, agent) && !(pets && CtlFrameListGetItemFrameId(pets, agent)))
            {
                RemoveTeamAgent(agent);
                AddTeamAgent(agent);
            }
        }
    }

    void Enable(bool enable)
    {
        FrameSetMouseFlags(m_frameId, enable ? 17 : 0, 17);
        // Relies on the list codes being consecutive from players to outgoing invitations; codes
        // without a frame in this roster are skipped.
        for (uint32_t code = PT_ROSTER_LIST_PLAYERS; code <= PT_ROSTER_LIST_INVITES_OUT; ++code)
            if (const unsigned list = FrameGetChild(m_frameId, code))
            {
                FrameSetMouseFlags(list, enable ? 17 : 0, 17);
                PtEnableItems(list, enable);
            }
        if (const unsigned header = FrameGetChild(m_frameId, PT_ROSTER_TEAM_HEADER))
            FrameEnable(header, enable);
    }

    void RelayoutParents() { PtRelayoutUp(m_frameId); }

    // Stacks the shown children from the top edge down; height < 0 only measures. Answers the
    // height used.
    float Arrange(float width, float height)
    {
        float used = 0;
        PtStackTop(FrameGetChild(m_frameId, PT_ROSTER_TEAM_HEADER), width - 8, height, &used, ROSTER_GAP);
        // The order here is the order on screen, whatever order the frames were created in; each
        // group header must come directly before its list. A missing list yields frame 0.
        for (const uint32_t code : {PT_ROSTER_LIST_PLAYERS, PT_ROSTER_LIST_HENCHMEN, PT_ROSTER_LIST_INVITES_IN,
                                    PT_ROSTER_HEADER_PETS, PT_ROSTER_LIST_PETS, PT_ROSTER_HEADER_AGENTS,
                                    PT_ROSTER_LIST_AGENTS, PT_ROSTER_LIST_INVITES_OUT})
            PtStackTop(FrameGetChild(m_frameId, code), width, height, &used);
        // Checked here and not left to PtStackTop alone, because the extra gap would otherwise be
        // added for a hidden or absent minion roster.
        if (const unsigned minions = FrameGetChild(m_frameId, PT_ROSTER_MINIONS); minions && FrameIsShown(minions))
        {
            used += ROSTER_GAP;
            PtStackTop(minions, width, height, &used);
        }
        return used;
    }

    uint32_t m_party = 0;
    // Set when the counts, the team agents or a group's folding change, and cleared by
    // PT_ROSTER_MSG_DIRTY.
    uint32_t m_dirty = 0;
    PartySelection m_selection = {};
    // Indexed by member type. Team agents and the minion roster's entries are in neither this nor
    // the total, so a roster holding just pets has a total of 0.
    uint32_t m_count[MEMBER_TYPES] = {};
    uint32_t m_totalCount = 0;
};

} // namespace

uintptr_t PtRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtRoster::FrameProc(hdr, wparam, lparam);
}
