// The help guide window, its page of groups and the entry groups.
#include "Vy/Ui/GameWindows/GmHelpGuide.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/GameWindows/GmWindowsText.h"
#include "Vy/Ui/Hud/HelpGuide.h"
#include "Vy/Ui/Ui.h"

#include <algorithm>
#include <cstring>

namespace
{

// Builds a window of nested frames: a search line and a scrolling view, in the view a page of two
// lists, in the lists entry groups, and in the groups web links. The groups read game state
// through a replaceable table of functions and rebuild their links when a message they subscribe
// to arrives. Availability travels the other way: a link reports to its group, the group counts
// available links and tells the page when the count leaves or reaches zero, and the page shows or
// hides the group. Live groups share one set of open bits.
constexpr uint32_t HELP_SEARCH_STYLES = 0x40100, HELP_EDIT_STYLES = 0x100, HELP_PANEL_STYLES = 0x2100;
constexpr uint32_t HELP_VIEW_STYLES = 0x20100, HELP_HEADING_STYLES = 0x80300, HELP_HEADING_TEXT_STYLE = 8;
constexpr uint32_t HELP_GROUP_HEADED = 0x1000, HELP_LIST_STYLES = 0x300, HELP_ENTRY_STYLES = 0x1000;
// The clicked, available and list-item notifications are all 7, so a handler must check which
// child sent the message, and at which level, before it reads the number.
constexpr uint32_t HELP_NOTIFY_CLICKED = 7, HELP_NOTIFY_ENTER = 10, HELP_NOTIFY_AVAILABLE = 7;
constexpr uint32_t HELP_NOTIFY_TEXT_CHANGED = 8, HELP_LIST_NOTIFY_ITEM = 7, HELP_LIST_NOTIFY_EMPTIED = 3;
constexpr uint32_t HELP_HEADER_MSG_OPEN = 86, HELP_LIST_MSG_SORT_ONE = 95, HELP_LIST_MSG_SORT_HANDLER = 98;
constexpr uint32_t HELP_BUTTON_MSG_PRESS = 84;
constexpr float HELP_MIN_BUTTON = 100, HELP_GAP = 3, HELP_LIST_GAP = 12, HELP_INDENT = 18;
constexpr uint32_t HELP_URL_WIKI = 20;
constexpr uint32_t HELP_CHALLENGES = 1452; // the quests a web link knows
// Paired by index with the texts from GM_TEXT_HELP_GENERAL_FIRST on, so both must keep the same
// order. Fill walks exactly these five.
constexpr uint32_t HELP_GENERAL_URLS[5] = {4, 5, 19, 3, 39};
// Both end as an empty type text in AddMission. HELP_NO_TYPE is logged as an error first, while
// HELP_EMPTY_TYPE marks a mission type whose text is meant to be empty.
constexpr uint32_t HELP_NO_TYPE = 0xFFFFFFFF, HELP_EMPTY_TYPE = 0xFFFFFFFE;

// ---- The real game ----------------------------------------------------------------------------

const uint16_t* IHelpRealQuestName(uint32_t quest)
{
    CharChallengeInfo info = {};
    CharCliQuestGetInfo(quest, &info);
    return info.name;
}

// Takes one step of the enumeration from a fresh cursor, so it tells whether there is a first
// group without walking the rest.
bool IHelpRealHasQuestGroups()
{
    unsigned cursor = 0;
    return CharCliQuestGroupEnum(&cursor) != 0xFFFFFFFF;
}

uint32_t IHelpRealHotKey(uint32_t agent, unsigned slot)
{
    // Starts at 0, which AddSkill drops, so a slot the call leaves unfilled makes no entry. The
    // second value is needed for the call but not used.
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKeyState(agent, slot, &skill, &copy);
    return skill;
}

// The player's own guild, then its alliance's guilds.
std::vector<std::u16string> IHelpRealGuildNames()
{
    std::vector<std::u16string> names;
    // Guild id 0 and a null name add nothing, so a player without a guild simply yields a shorter
    // list. Repeated names are left in here; Fill drops them.
    const auto add = [&names](uint32_t guild)
    {
        if (const char16_t* name = guild ? GuildCliGetGuildName(guild) : nullptr)
            names.emplace_back(name);
    };
    add(GuildCliGetPlayerGuildId());
    for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
        add(e->guildId);
    return names;
}

// Filled by position, so the order must match the fields of GmHelpGuideWorld. The mission and map
// getters are called alike, and swapping them could compile and still pair the wrong values.
constexpr GmHelpGuideWorld s_realHelpWorld = {
    CharCliQuestEnum,
    IHelpRealQuestName,
    IHelpRealHasQuestGroups,
    MissionCliGetMission,
    MissionCliGetMap,
    CharCliAgentGetControlled,
    [](uint32_t agent, bool secondary)
    { return secondary ? CharCliAgentGetSecondaryProfession(agent) : CharCliAgentGetProfession(agent); },
    IHelpRealHotKey,
    IHelpRealGuildNames,
    UiOpenUrl,
};
// Null selects the real game's table. The pointer is borrowed, so a table set here must outlive
// its use.
const GmHelpGuideWorld* s_helpWorld = nullptr;

// Chosen anew on each call, so a changed table takes effect at the next read. Links already built
// stay as they are until their group refills.
const GmHelpGuideWorld& IHelpWorld()
{
    return s_helpWorld ? *s_helpWorld : s_realHelpWorld;
}

// The open groups, one bit a type: made with the first group, all open, freed with the last.
struct IHelpOpenBits
{
    // Counts live groups, not open ones. Since the bits belong to the type and not to the frame, a
    // group made while others live takes up the last state of its type.
    unsigned groups = 0;
    uint32_t bits = 0;
} s_helpOpen;

// The type text of a mission entry by its mission type and map kind (game 1, outpost 0).
uint32_t IHelpMissionTypeText(uint32_t type, uint32_t mapKind)
{
    static constexpr uint32_t A = GM_TEXT_HELP_MISSION_GAME_FIRST, B = GM_TEXT_HELP_MISSION_OUTPOST_FIRST;
    static constexpr uint32_t N = HELP_NO_TYPE;
    struct Row
    {
        uint32_t game, outpost;
    };
    // The index is the mission type. Type 5 gives A + 4 in a game and B + 3 in an outpost, type 14
    // has no text for either, and type 20 in a game is deliberately empty.
    static constexpr Row rows[21] = {
        {A + 0, B + 0}, {A + 1, B + 1}, {A + 2, N}, {A + 3, N}, {N, B + 2}, {A + 4, B + 3}, {A + 4, B + 3},
        {A + 4, B + 3}, {A + 4, B + 3}, {A + 4, B + 3}, {N, B + 4}, {A + 5, B + 5}, {A + 1, B + 1}, {N, B + 6},
        {N, N}, {N, B + 7}, {A + 6, B + 8}, {N, N}, {A + 7, N}, {N, B + 9}, {HELP_EMPTY_TYPE, N},
    };
    // A type beyond the table answers like a blank cell, so the caller has one failure value to
    // handle.
    if (type >= 21)
        return N;
    return mapKind ? rows[type].game : rows[type].outpost;
}

// ---- Entry group ------------------------------------------------------------------------------

int IHelpEntryCompare(unsigned a, unsigned b);

// One list of web links, with a header above it if the style asks for one. Its main invariant is
// that m_available equals the number of links in the list that are available; AddEntry, Clear and
// OnNotify each keep their part of it.
class CHelpEntryGroup : public CtlInstance<CHelpEntryGroup>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The parameter points at the type and is read here at once, so the creator may pass the
        // address of a local. Without one, the type becomes the out-of-range value that the assert
        // below rejects.
        m_type = createParam ? *(const uint32_t*)createParam : GM_HELP_GROUP_TYPES;
        ASSERT_TEXT(m_type < GM_HELP_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
        // Only the first live group sets the bits. With six types, for example, (1 << 6) - 1 = 63
        // sets the six low bits, one for each type.
        if (!s_helpOpen.groups++)
            s_helpOpen.bits = (1u << GM_HELP_GROUP_TYPES) - 1;
        const bool open = (s_helpOpen.bits >> m_type) & 1;
        // A group without this style gets no header, and so no control here that could close it.
        // Header texts are found by adding the type, so they must follow the order of the type
        // values.
        if (FrameTestStyles(m_frameId, HELP_GROUP_HEADED))
        {
            const unsigned header = FrameCreate(m_frameId, HELP_LIST_STYLES, GM_HELP_GROUP_CHILD_HEADER,
                                                UiCtlGroupHeaderFrameProc,
                                                (uintptr_t)TextEncodeString(GM_TEXT_HELP_GROUP_FIRST + m_type), nullptr);
            // Puts the header in step with the shared bit, which also decides below whether the
            // list starts shown.
            FrameSendMsg(header, HELP_HEADER_MSG_OPEN, open ? 1 : 0, 0);
        }
        const unsigned list =
            FrameCreate(m_frameId, HELP_LIST_STYLES, GM_HELP_GROUP_CHILD_ENTRIES, CtlFrameListProc, 0, nullptr);
        FrameShow(list, open);
        // Set before Fill so that the handler is in place when the first links arrive. The other
        // groups get no handler and are filled in the order of their source.
        if (m_type == GM_HELP_GROUP_QUESTS || m_type == GM_HELP_GROUP_GUILDS)
            FrameSendMsg(list, HELP_LIST_MSG_SORT_HANDLER, (uintptr_t)IHelpEntryCompare, 0);
        Fill();
        for (const uint32_t msg : Subscriptions())
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnDestroy()
    {
        // The test for zero keeps the unsigned count from wrapping. Once the last group is gone
        // the open state is forgotten, and the next first group starts with everything open.
        if (s_helpOpen.groups && !--s_helpOpen.groups)
            s_helpOpen.bits = 0;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == GM_HELP_GROUP_MSG_AVAILABLE)
        {
            // The caller must pass the address of a uint32_t. The answer is 1 or 0, not the number
            // of available links, and this is the one message reported as handled.
            ASSERT_TEXT(lparam, "pagesAreAvailable");
            *(uint32_t*)lparam = m_available ? 1 : 0;
            *result = 0;
            return true;
        }
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
            Arrange(*(const FrameMsgLayout*)wparam);
        else if (Refills(hdr.msgId, wparam))
            Fill();
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Heights add up and the wider part sets the width. At 200 available, the list is measured
        // at 182; a header of 200 by 20 over a list of 150 by 60 gives 200 by 80. Arrange must use
        // the same indent, or the measured height will not fit.
        Vec2 size = {0, 0};
        if (const unsigned header = Shown(GM_HELP_GROUP_CHILD_HEADER))
            size = FrameMeasure(header, {msg->availableWidth, 0});
        if (const unsigned list = Shown(GM_HELP_GROUP_CHILD_ENTRIES))
        {
            const Vec2 s = FrameMeasure(list, {std::max(msg->availableWidth - HELP_INDENT, 0.0f), 0});
            size = {std::max(size.x, s.x + HELP_INDENT), size.y + s.y};
        }
        msg->result = size;
    }

private:
    // Used both to register the messages and to recognise them in Refills, so one added here takes
    // effect in both places. The general group has none and keeps the links made at creation.
    std::vector<uint32_t> Subscriptions() const
    {
        switch (m_type)
        {
            case GM_HELP_GROUP_QUESTS: return {0x1000014E, 0x10000152, 0x1000015A};
            case GM_HELP_GROUP_GUILDS:
                return {0x100000C8, 0x100000C9, 0x100000CA, 0x100000CB, 0x100000CC, 0x100000CE, 0x100000D5, 0x100000D6};
            case GM_HELP_GROUP_MISSIONS: return {HELP_GUIDE_MSG_MISSIONS};
            // This group and the character group both read the controlled character's skill bar,
            // this one to leave out the skills on it, and both listen for 0x1000005E.
            case GM_HELP_GROUP_SKILLS: return {HELP_GUIDE_MSG_SKILLS, 0x1000005E};
            case GM_HELP_GROUP_CHARACTER: return {0x1000004E, 0x1000005E};
            default: return {};
        }
    }

    // Skill-bar and profession changes count only for the controlled character.
    bool Refills(uint32_t msg, uintptr_t wparam) const
    {
        const std::vector<uint32_t> subscribed = Subscriptions();
        if (std::find(subscribed.begin(), subscribed.end(), msg) == subscribed.end())
            return false;
        // For these two messages wparam points at data that begins with the agent id. A null
        // pointer or another agent leaves the links alone.
        if (msg == 0x1000005E || msg == 0x1000004E)
            return wparam && *(const uint32_t*)wparam == IHelpWorld().controlled();
        return true;
    }

    // Gives 0 for a missing child and for a hidden one alike, so a group without a header and a
    // closed group need no special case in measuring and layout.
    unsigned Shown(uint32_t code) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child && FrameIsShown(child) ? child : 0;
    }

    unsigned List() const { return FrameGetChild(m_frameId, GM_HELP_GROUP_CHILD_ENTRIES); }

    void Available(int change)
    {
        // The parent hears only of a crossing between none and some. Going 0, 1, 2, 1, 0 sends 1
        // at the first step and 0 at the last, and nothing between. A refill may therefore send a
        // 0 and then a 1.
        const bool was = m_available > 0;
        if (change < 0)
            ASSERT_TEXT(m_available > 0, "m_availablePageCount > 0");
        m_available += change;
        if (was != (m_available > 0))
            FrameNotifyParent(m_frameId, HELP_NOTIFY_AVAILABLE, m_available > 0 ? 1 : 0, 0);
    }

    // A web link in the entries list; the caller sends its topic.
    unsigned AddEntry(const uint16_t* text)
    {
        const unsigned list = List();
        // The code counter runs on across refills, so a new link does not take the code of an
        // earlier one.
        const unsigned item = CtlFrameListCreateItem(list, HELP_ENTRY_STYLES, m_nextCode++, UiCtlWebLinkFrameProc, 0);
        if (!item)
            return 0;
        // The starting state must be counted before the caller sends the topic. A change that the
        // topic causes is reported to OnNotify, which moves the count by one from here.
        uint32_t available = 0;
        FrameSendMsg(item, UI_WEB_LINK_MSG_GET_AVAILABLE, 0, (uintptr_t)&available);
        if (available)
            Available(1);
        CtlFrameListShowItem(list, m_nextCode - 1, available != 0);
        FrameSendMsg(item, UI_WEB_LINK_MSG_SET_CAPTION, (uintptr_t)text, 0);
        return item;
    }

    void Clear()
    {
        const unsigned list = List();
        // The links are asked for their state while they can still be reached, so this loop has to
        // come before the message to the list.
        for (unsigned item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        {
            uint32_t available = 0;
            FrameSendMsg(item, UI_WEB_LINK_MSG_GET_AVAILABLE, 0, (uintptr_t)&available);
            if (available)
                Available(-1);
        }
        FrameSendMsg(list, 84, 0, 0);
        // A count left over here means that a link changed state without OnNotify hearing of it.
        ASSERT_TEXT(!m_available, "!m_availablePageCount");
    }

    void AddMission(uint32_t mission, uint32_t mapKind)
    {
        // Ids outside the table, missions without data and map kinds other than 0 and 1 are logged
        // and get no entry.
        const ConstMissionClientData* data = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
        if (!data || mapKind > 1)
        {
            LogMsg(LOG_ERROR, "Help guide: mission %u in map kind %u makes no link", mission, mapKind);
            return;
        }
        uint32_t typeText = IHelpMissionTypeText(data->mapType, mapKind);
        // A missing type text is logged but costs only the type: the entry is still made, with an
        // empty text in its place.
        if (typeText == HELP_NO_TYPE)
        {
            LogMsg(LOG_ERROR,
                   "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and "
                   "missionMap (%u)",
                   mission, mapKind);
            typeText = HELP_EMPTY_TYPE;
        }
        const uint16_t* type =
            typeText == HELP_EMPTY_TYPE ? TextEncodeString(GM_TEXT_HELP_EMPTY) : TextEncodeString(typeText);
        // The type text is copied before the name is encoded below, so the entry does not depend
        // on the first coded string outlasting the next TextEncodeString call.
        TArray<uint16_t> typeCopy;
        TextAppendCodedInto(&typeCopy, type);
        const uint16_t* text = TextEncodeStringArgs(GM_TEXT_HELP_MISSION_ENTRY, TEXT_PARAM_CODED_FIRST,
                                                    TextEncodeString(data->name), TEXT_PARAM_CODED_FIRST + 1,
                                                    typeCopy.Ptr(), 0);
        if (const unsigned item = AddEntry(text))
        {
            // Lives only to the end of this block, so the address sent is good for the length of
            // the call.
            const UiWebLinkMission topic = {mission, mapKind};
            FrameSendMsg(item, UI_WEB_LINK_MSG_MISSION, (uintptr_t)&topic, 0);
        }
    }

    void AddSkill(uint32_t skill)
    {
        // Skill 0, ids from SKILLS up and skills without data are dropped silently, so callers can
        // pass raw slot values.
        const ConstSkillData* data = skill && skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
        if (!data)
            return;
        if (const unsigned item = AddEntry(TextEncodeString(data->name)))
            FrameSendMsg(item, UI_WEB_LINK_MSG_SKILL, skill, 0);
    }

    // Rebuilds the links from nothing, whatever message asked for it. In each case the entry is
    // made first and its topic sent after, and only if the item was created.
    void Fill()
    {
        Clear();
        const GmHelpGuideWorld& w = IHelpWorld();
        switch (m_type)
        {
            case GM_HELP_GROUP_QUESTS:
            {
                unsigned cursor = 0;
                for (uint32_t quest = w.questEnum(&cursor); quest != 0xFFFFFFFF; quest = w.questEnum(&cursor))
                {
                    // Ids from 1452 up are passed over without looking up a name; 1451 is the last
                    // that can make a link. A name that is not valid coded text is skipped too.
                    const uint16_t* name = quest < HELP_CHALLENGES ? w.questName(quest) : nullptr;
                    if (!name || !TextValidateCoded(name))
                        continue;
                    if (const unsigned item = AddEntry(name))
                        FrameSendMsg(item, UI_WEB_LINK_MSG_QUEST, quest, 0);
                }
                // The current mission gets an entry among the quests only when at least one quest
                // group exists.
                if (w.hasQuestGroups())
                    AddMission(w.mission(), w.mapKind());
                break;
            }
            case GM_HELP_GROUP_GUILDS:
            {
                std::vector<std::u16string> added;
                for (const std::u16string& name : w.guildNames())
                {
                    // The name goes into the text as a literal, so one that is not plain is
                    // skipped. The search through the earlier names drops a guild met both as the
                    // player's own and in the alliance.
                    if (name.empty() || !TextIsPlainLiteral(name.c_str()) ||
                        std::find(added.begin(), added.end(), name) != added.end())
                        continue;
                    added.push_back(name);
                    if (const unsigned item = AddEntry(TextEncodeStringArgs(GM_TEXT_HELP_NAME, TEXT_PARAM_LITERAL_FIRST,
                                                                            name.c_str(), 0)))
                        FrameSendMsg(item, UI_WEB_LINK_MSG_GUILD, (uintptr_t)name.c_str(), 0);
                }
                break;
            }
            case GM_HELP_GROUP_MISSIONS:
                for (const HelpGuideMission& m : HelpGuideGetMissions())
                    AddMission(m.mission, m.mapKind);
                break;
            case GM_HELP_GROUP_SKILLS:
                // Skills on the bar are already left out of this list; the character group shows
                // those.
                for (const uint32_t skill : GmHelpGuideRecentSkills())
                    AddSkill(skill);
                break;
            case GM_HELP_GROUP_CHARACTER:
            {
                const uint32_t agent = w.controlled();
                // Without a controlled character the group stays empty, so it has no available
                // link and the page does not show it.
                if (!agent)
                    break;
                for (const bool secondary : {false, true})
                {
                    const uint32_t profession = w.profession(agent, secondary);
                    // A secondary profession of 0 is skipped, while a primary of 0 still gets an
                    // entry. Values from CHAR_PROFESSIONS up are dropped for both.
                    if ((secondary && !profession) || profession >= CHAR_PROFESSIONS)
                        continue;
                    if (const unsigned item = AddEntry(TextEncodeString(ConstCharGetProfessionName(profession))))
                        FrameSendMsg(item, UI_WEB_LINK_MSG_PROFESSION, profession, 0);
                }
                for (unsigned slot = 0; slot < 8; ++slot)
                    AddSkill(w.hotKeySkill(agent, slot));
                break;
            }
            default:
                // The index picks the text and the URL number together: i = 2 joins the third text
                // with URL number 19.
                for (unsigned i = 0; i < 5; ++i)
                    if (const unsigned item = AddEntry(TextEncodeString(GM_TEXT_HELP_GENERAL_FIRST + i)))
                        FrameSendMsg(item, UI_WEB_LINK_MSG_URL, HELP_GENERAL_URLS[i], 0);
                break;
        }
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GM_HELP_GROUP_CHILD_HEADER && n.notifyId == 7)
        {
            // The header's state is applied to the list and also kept in the shared bits, so that
            // a group made later starts the same way.
            FrameShow(List(), n.wparam != 0);
            if (n.wparam)
                s_helpOpen.bits |= 1u << m_type;
            else
                s_helpOpen.bits &= ~(1u << m_type);
            // Opening or closing changes the group's height, so the frames around it must be laid
            // out again as well.
            FrameRequestLayout(m_frameId);
            FrameRequestParentLayout(m_frameId);
        }
        else if (n.childCode == GM_HELP_GROUP_CHILD_ENTRIES && n.notifyId == HELP_LIST_NOTIFY_EMPTIED)
            Clear();
        else if (n.childCode == GM_HELP_GROUP_CHILD_ENTRIES && n.notifyId == HELP_LIST_NOTIFY_ITEM && n.wparam)
        {
            // The list wraps a link's own notification in this record. A caption change with a
            // zero wparam re-sorts that single item, and only in the two groups that have a sort
            // handler, since the place found for the earlier caption may no longer fit.
            const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
            if (item.notifyId == HELP_NOTIFY_AVAILABLE)
            {
                // Each report moves the count by one, so this relies on a link reporting real
                // changes only; the same state sent twice would upset the count.
                Available(item.wparam ? 1 : -1);
                CtlFrameListShowItem(List(), item.itemCode, item.wparam != 0);
            }
            else if (item.notifyId == HELP_NOTIFY_TEXT_CHANGED && !item.wparam &&
                     (m_type == GM_HELP_GROUP_QUESTS || m_type == GM_HELP_GROUP_GUILDS))
                FrameSendMsg(List(), HELP_LIST_MSG_SORT_ONE, item.itemCode, 0);
        }
    }

    void Arrange(const FrameMsgLayout& l)
    {
        // Frame coordinates grow upward, so placing starts at the client height and works down. At
        // height 100, a header of 20 lands at y = 80 and a list of 60 below it at y = 20.
        float top = l.clientHeight;
        if (const unsigned header = Shown(GM_HELP_GROUP_CHILD_HEADER))
        {
            const Vec2 s = FrameMeasure(header, {l.clientWidth, 0});
            top -= s.y;
            FrameSetRect(header, {0, top}, s);
        }
        if (const unsigned list = Shown(GM_HELP_GROUP_CHILD_ENTRIES))
        {
            const float width = std::max(l.clientWidth - HELP_INDENT, 0.0f);
            const float h = FrameMeasure(list, {width, 0}).y;
            FrameSetRect(list, {HELP_INDENT, top - h}, {width, h});
        }
    }

    // Out of range until OnCreate reads the real type.
    uint32_t m_type = GM_HELP_GROUP_TYPES;
    uint32_t m_nextCode = 1;
    int m_available = 0;
};

std::u16string IHelpCaption(unsigned item)
{
    // The link writes its caption into this array. An empty array becomes an empty string, so its
    // pointer is not read.
    TArray<char16_t> text;
    FrameSendMsg(item, UI_WEB_LINK_MSG_GET_CAPTION, 0, (uintptr_t)&text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

int IHelpEntryCompare(unsigned a, unsigned b)
{
    // The result is 1 when a belongs after b and 0 otherwise, equal captions included; it is not a
    // three-way compare. Strings compare by UTF-16 code unit, so "Zed" comes before "apple".
    return IHelpCaption(a) > IHelpCaption(b) ? 1 : 0;
}

// ---- Page -------------------------------------------------------------------------------------

class CHelpGuidePage : public CtlInstance<CHelpGuidePage>
{
public:
    void OnCreate(uintptr_t)
    {
        // The lists come first because AddGroup finds them by code.
        for (const uint32_t code : {(uint32_t)GM_HELP_PAGE_CHILD_GENERAL, (uint32_t)GM_HELP_PAGE_CHILD_GROUPS})
            FrameCreate(m_frameId, 0, code, CtlFrameListProc, 0, nullptr);
        for (const uint32_t code : {2u, 3u})
        {
            const unsigned heading = FrameCreate(m_frameId, HELP_HEADING_STYLES, code, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(heading, HELP_HEADING_TEXT_STYLE);
            // Heading codes 2 and 3 map to the first and second heading text, so those two texts
            // must stay next to each other.
            CtlTextSetCodedText(heading, TextEncodeString(GM_TEXT_HELP_HEADING_GENERAL + code - 2));
        }
        AddGroup(GM_HELP_PAGE_CHILD_GENERAL, GM_HELP_GROUP_GENERAL, 0);
        for (const uint32_t type : {GM_HELP_GROUP_QUESTS, GM_HELP_GROUP_CHARACTER, GM_HELP_GROUP_SKILLS,
                                    GM_HELP_GROUP_MISSIONS, GM_HELP_GROUP_GUILDS})
            AddGroup(GM_HELP_PAGE_CHILD_GROUPS, type, HELP_GROUP_HEADED);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // The gap is counted once, as Arrange leaves it once. Children of 20, 100, 20 and 200 high
        // give 12 + 340 = 352.
        float height = HELP_LIST_GAP;
        for (const uint32_t code : {2u, 0u, 3u, 1u})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                height += FrameMeasure(child, {msg->availableWidth, 0}).y;
        msg->result = {msg->availableWidth, height};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            Arrange(*(const FrameMsgLayout*)wparam);
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Two levels are unpacked here: the list reports that an item sent something, and the
            // inner record says which group and what. The test on the child code keeps the
            // headings out.
            if (n.notifyId == HELP_LIST_NOTIFY_ITEM && n.wparam && n.childCode <= GM_HELP_PAGE_CHILD_GROUPS)
            {
                const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
                if (item.notifyId == HELP_NOTIFY_AVAILABLE)
                {
                    // Hides or shows the whole group, header included, then lays the page out
                    // again because its height has changed.
                    CtlFrameListShowItem(n.childId, item.itemCode, item.wparam != 0);
                    FrameRequestLayout(m_frameId);
                }
            }
        }
        return false;
    }

private:
    void AddGroup(uint32_t listCode, uint32_t type, uint32_t styles)
    {
        const unsigned list = FrameGetChild(m_frameId, listCode);
        const uint32_t code = m_nextCode++;
        // The group fills itself while it is being created, so its state is asked for afterwards
        // instead of waiting for a notification. If creation fails, the state stays 0.
        const unsigned group = CtlFrameListCreateItem(list, styles, code, GmHelpEntryGroupProc, (uintptr_t)&type);
        uint32_t available = 0;
        if (group)
            FrameSendMsg(group, GM_HELP_GROUP_MSG_AVAILABLE, 0, (uintptr_t)&available);
        CtlFrameListShowItem(list, code, available != 0);
    }

    void Arrange(const FrameMsgLayout& l)
    {
        float top = l.clientHeight;
        for (const uint32_t code : {2u, 0u, 3u, 1u})
        {
            // Taken off before the child is looked up, so the gap remains even without that
            // heading and agrees with OnMeasure. With a height of 400 and children of 20, 100, 20
            // and 200, the bottoms fall at 380, 280, 248 and 48.
            if (code == 3u)
                top -= HELP_LIST_GAP;
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            const float h = FrameMeasure(child, {l.clientWidth, 0}).y;
            top -= h;
            FrameSetRect(child, {0, top}, {l.clientWidth, h});
        }
    }

    // Shared by both lists, so the general group gets code 1 and the headed groups 2 to 6.
    uint32_t m_nextCode = 1;
};

// ---- Window -----------------------------------------------------------------------------------

class CHelpGuideWindow : public CtlInstance<CHelpGuideWindow>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned search = UiCtlBtnCreate(m_frameId, HELP_SEARCH_STYLES, GM_HELP_CHILD_SEARCH, GM_TEXT_HELP_SEARCH, nullptr);
        FrameSetClassFlags(search, UiCtlBtnFrameProc, UI_BTN_CLASS_SMALL, 0);
        FrameCreate(m_frameId, HELP_EDIT_STYLES, GM_HELP_CHILD_EDIT, UiCtlEditFrameProc, 0, nullptr);
        FrameCreate(m_frameId, HELP_PANEL_STYLES, GM_HELP_CHILD_PANEL, UiCtlPanelFrameProc, 0, nullptr);
        // A local passed by address, good only until this method returns. It names the procedure
        // that the view uses for its page.
        const CtlViewCreate page = {0, GmHelpGuidePageProc, 0};
        FrameCreate(m_frameId, HELP_VIEW_STYLES, GM_HELP_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            Arrange(*(const FrameMsgLayout*)wparam);
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Enter in the edit box sends a press to the button instead of calling Search, which
            // leaves the click branch as the one place that starts a search.
            if (n.childCode == GM_HELP_CHILD_SEARCH && n.notifyId == HELP_NOTIFY_CLICKED)
                Search();
            else if (n.childCode == GM_HELP_CHILD_EDIT && n.notifyId == HELP_NOTIFY_ENTER)
                FrameSendMsg(FrameGetChild(m_frameId, GM_HELP_CHILD_SEARCH), HELP_BUTTON_MSG_PRESS, 0, 0);
        }
        return false;
    }

private:
    void Search()
    {
        // Zeroed, so that a missing edit box counts as empty text and leads to the wiki's page
        // instead of a search. The extra place holds the terminator.
        char16_t text[GM_HELP_SEARCH_CHARS + 1] = {};
        if (const unsigned edit = FrameGetChild(m_frameId, GM_HELP_CHILD_EDIT))
            CtlEditGetText(edit, text, GM_HELP_SEARCH_CHARS + 1);
        IHelpWorld().openUrl(GmHelpGuideSearchUrl(text).c_str());
    }

    // Frame coordinates grow upward: the search line along the bottom (the button in the corner,
    // at least 100 wide, the edit box to its left), the panel above it and the view above that.
    void Arrange(const FrameMsgLayout& l)
    {
        const unsigned button = FrameGetChild(m_frameId, GM_HELP_CHILD_SEARCH);
        const unsigned edit = FrameGetChild(m_frameId, GM_HELP_CHILD_EDIT);
        float bottom = 0;
        if (button)
        {
            const Vec2 s = FrameMeasureUnbounded(button);
            // In a client 400 wide, a button measured at 60 by 24 becomes 100 wide at x = 300. An
            // edit box 20 high then sits at y = 2, centred on the button, and is 400 - 100 - 3 =
            // 297 wide.
            const float w = std::max(s.x, HELP_MIN_BUTTON);
            FrameSetRect(button, {l.clientWidth - w, 0}, {w, s.y});
            if (edit)
            {
                const float eh = FrameMeasureUnbounded(edit).y;
                FrameSetRect(edit, {0, (s.y - eh) / 2}, {std::max(l.clientWidth - w - HELP_GAP, 0.0f), eh});
            }
            bottom = s.y;
        }
        if (const unsigned panel = FrameGetChild(m_frameId, GM_HELP_CHILD_PANEL))
        {
            const float h = FrameMeasure(panel, {l.clientWidth, 0}).y;
            FrameSetRect(panel, {0, bottom}, {l.clientWidth, h});
            bottom += h;
        }
        // Takes the height that is left, held at zero when the search line and the panel already
        // fill the window.
        if (const unsigned view = FrameGetChild(m_frameId, GM_HELP_CHILD_VIEW))
            FrameSetRect(view, {0, bottom}, {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }
};

} // namespace

std::vector<uint32_t> GmHelpGuideRecentSkills()
{
    const GmHelpGuideWorld& w = IHelpWorld();
    const uint32_t agent = w.controlled();
    std::vector<uint32_t> bar;
    // With no controlled character the bar stays empty and nothing is filtered out.
    for (unsigned slot = 0; agent && slot < 8; ++slot)
        bar.push_back(w.hotKeySkill(agent, slot));
    std::vector<uint32_t> out;
    for (const uint32_t skill : HelpGuideGetSkills())
    {
        // The limit counts skills kept, not skills looked at, so those on the bar use up no
        // places. With a limit of 3, skills 5, 7, 9, 11 and 7 on the bar, the result is 5, 9, 11.
        if (out.size() >= GM_HELP_RECENT_SKILLS)
            break;
        if (std::find(bar.begin(), bar.end(), skill) == bar.end())
            out.push_back(skill);
    }
    return out;
}

std::string GmHelpGuideSearchUrl(const char16_t* text)
{
    // Zeroed and one longer than the limit, so the cut text ends in a null. Longer input is
    // shortened without notice.
    char16_t cut[GM_HELP_SEARCH_CHARS + 1] = {};
    // The tests run in this order so that a null text is not read and reading stops at the limit,
    // even if the text has no terminator by then.
    for (unsigned i = 0; text && i < GM_HELP_SEARCH_CHARS && text[i]; ++i)
        cut[i] = text[i];
    char url[2048];
    // Null and empty text both take the second branch, which builds the wiki address without a
    // search. The result is copied into the returned string before the buffer goes away.
    if (cut[0])
        UrlBuildSearch(cut, sizeof(url), url);
    else
        UrlBuild(HELP_URL_WIKI, "", sizeof(url), url);
    return url;
}

const GmHelpGuideWorld& GmHelpGuideWorldGet()
{
    return IHelpWorld();
}

// Keeps the pointer and not a copy, so the table must live until it is replaced. Null returns to
// the real game. Existing groups are not refilled by this call.
void GmHelpGuideWorldSetForTests(const GmHelpGuideWorld* world)
{
    s_helpWorld = world;
}

uintptr_t GmHelpGuideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CHelpGuideWindow::FrameProc(hdr, wparam, lparam);
}

// Handed to the view by the window, which creates the page through it.
uintptr_t GmHelpGuidePageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CHelpGuidePage::FrameProc(hdr, wparam, lparam);
}

// Handed to the lists by the page. The create parameter must point at a group type below
// GM_HELP_GROUP_TYPES.
uintptr_t GmHelpEntryGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CHelpEntryGroup::FrameProc(hdr, wparam, lparam);
}
