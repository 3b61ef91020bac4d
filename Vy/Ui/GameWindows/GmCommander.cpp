// The hero command panel, its mode and target buttons, and the game view's feed that opens and
// closes the panels.
#include "Vy/Ui/GameWindows/GmCommander.h"
#include "Vy/Ui/GameWindows/GmCommanderKit.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/GameView/GmHeroCommander.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameWindows/GmWindowsText.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Runs the panels through which the player commands heroes. A hidden feed frame turns open and
// close messages into game view dialog rows and gives an opened hero panel its agent. The panel
// passes that agent on to its parts: mode buttons, target button, doll, bars and status frames.
// The buttons read the hero's state through a table of game functions, send orders through the
// same table, and refresh when game messages report a change. The table can be replaced, and the
// parts' procedures are supplied from outside, so they must be set before a panel is created.
constexpr uint32_t CMD_MAP_EXPLORABLE = 1;
constexpr uint32_t CMD_BUTTON_STYLES = 0x100;
constexpr uint32_t CMD_DOLL_STYLES = 0x2000;
constexpr uint32_t CMD_DOLL_MSG_SET_AGENT = 98, CMD_DOLL_MSG_SHOW = 104, CMD_DOLL_MSG_CAMERA = 102;
constexpr uint32_t CMD_EFFECTS_STYLES = 0x4100, CMD_UPKEEPS_STYLES = 0x6100;
constexpr uint32_t CMD_STATUS_LOW_STYLES = 0x90100, CMD_STATUS_HIGH_STYLES = 0xA0100;
// The number 85 carries an agent to the skill bar but an icon size to the effect bars, so the
// skill bar cannot share the loop that sends 84.
constexpr uint32_t CMD_PART_MSG_SET_AGENT = 84, CMD_SKILL_BAR_MSG_SET_AGENT = 85, CMD_EFFECT_MSG_ICON_SIZE = 85;
constexpr float CMD_MAX_ICON = 26;
constexpr unsigned CMD_PET_ROW_PLAYER = 31; // then the heroes' 32-38

// The payloads differ in form: some point to a record whose first word is the agent, the two hero
// messages point to a CharHero, and the roster message carries the agent itself in wparam.
// Handlers must read each one accordingly.
enum : uint32_t
{
    CMD_MSG_VIEW_CREATED = 0x10000007,  // -> {agent}
    CMD_MSG_TARGET = 0x10000020,
    CMD_MSG_BUNDLE_TAKEN = 0x10000031,   // -> {agent, item}
    CMD_MSG_BUNDLE_DROPPED = 0x10000032, // -> {agent}
    CMD_MSG_HERO_AI_MODE = 0x1000003A,   // -> CharHero
    CMD_MSG_HERO_TARGET = 0x1000003F,    // -> CharHero
    CMD_MSG_AGENT_LEVEL = 0x10000014,    // -> {agent, ...}
    CMD_MSG_AGENT_PROFESSIONS = 0x1000001D,
    CMD_MSG_AGENT_NAME = 0x1000001E,
    CMD_MSG_ROSTER_INDEX = 0x10000189, // wparam agent
};

// ---- The real game -----------------------------------------------------------------------------

const uint16_t* ICmdRealCharacterName(uint32_t agent)
{
    // A name is looked up only while the agent's view is of the character type; otherwise null
    // leads the callers to a fallback text.
    return AvGetType(agent) == GM_CMD_CHARACTER_VIEW ? CharCliAgentGetName(agent) : nullptr;
}


int32_t ICmdRealCommanderNumber(uint32_t agent)
{
    const GmCommanderRecord* record = GmHeroCommanderFind(agent);
    // Minus one means there is no record, so a negative roster index is raised to 0 to stay
    // distinct from it. The result counts from zero, and the title adds one: index 2 is shown as
    // 3.
    return record ? std::max(record->rosterIndex, 0) : -1;
}

const uint16_t* ICmdRealProfessionLevel(uint32_t agent)
{
    return GmFormatProfessions(CharCliAgentGetProfession(agent), CharCliAgentGetSecondaryProfession(agent),
                               AvGetLevel(agent));
}

// The entries are matched to the fields by position. Two functions with the same signature could
// change places without a compile error, so the order must follow the struct.
constexpr GmCommanderWorld s_realCommanderWorld = {
    CharCliHeroFindByAgent,
    CharCliAgentGetBundle,
    CharCliAgentGetControlled,
    ICmdRealCharacterName,
    AvSelectGetTarget,
    GmCmdAttackable,
    MissionCliGetMap,
    [](uint32_t item) { return ItemCliGetName(item, 0, 0); },
    ICmdRealCommanderNumber,
    ICmdRealProfessionLevel,
    CharCliHeroSetAiMode,
    CharCliHeroSetTarget,
    CharCliSendMsg23,
    CharCliDropBundle,
    CharCliPetFind,
};
// Null selects the real game's table.
const GmCommanderWorld* s_commanderWorld = nullptr;
GmCommanderParts s_commanderParts = {};

const GmCommanderWorld& ICmdWorld()
{
    // The choice is made on each call, so a replaced table takes effect with the next lookup, even
    // for panels already open.
    return s_commanderWorld ? *s_commanderWorld : s_realCommanderWorld;
}

// A coded name, or the empty text when the game knows none.
const uint16_t* ICmdName(const uint16_t* coded)
{
    return coded && TextValidateCoded(coded) ? coded : TextEncodeString(GM_TEXT_COMMANDER_NOBODY);
}

const uint16_t* ICmdTargetName(uint32_t agent)
{
    const uint16_t* name = ICmdWorld().characterName(agent);
    // Differs from ICmdName in its fallback: an unknown target gets a text of its own instead of
    // the empty one.
    return name && TextValidateCoded(name) ? name : TextEncodeString(GM_TEXT_COMMANDER_SOME_TARGET);
}

void ICmdSetTip(unsigned frame, const uint16_t* text)
{
    if (!text)
    {
        FrameClearTip(frame);
        return;
    }
    UiTipSetText(frame, 0, text);
}

// ---- Mode button -------------------------------------------------------------------------------

GmCmdImageLists s_modeLists, s_targetLists;

class CModeButton : public CtlInstance<CModeButton>
{
public:
    // Art of 128 by 64 has room for eight 32 by 32 images, of which six are used: a normal and a
    // selected one for each of three modes.
    static void OnClassInit() { s_modeLists.Acquire(GM_COMMANDER_ART_MODES, GM_COMMANDER_ART_HIGHLIGHT, {128, 64}, 6); }
    static void OnClassShutdown() { s_modeLists.Release(); }

    void OnCreate(uintptr_t)
    {
        // The mode is still 0 here; the panel sends the real one right after creating the button.
        ICmdSetTip(m_frameId, TextEncodeString(GM_TEXT_COMMANDER_MODE_FIRST + m_mode));
        FrameRegisterMsg(m_frameId, CMD_MSG_HERO_AI_MODE);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case GM_COMMANDER_MODE_MSG_SET_MODE:
                // The mode is added to a string id and selects an image, so a value past the last
                // mode must not get through.
                ASSERT_TEXT(wparam < CHAR_AI_MODES, "aiMode < CHAR_AI_MODES");
                // A button for mode 0 already has the right tooltip from OnCreate, so the message
                // changes nothing there.
                if (wparam != m_mode)
                {
                    m_mode = (uint32_t)wparam;
                    ICmdSetTip(m_frameId, TextEncodeString(GM_TEXT_COMMANDER_MODE_FIRST + m_mode));
                    FrameClearContent(m_frameId);
                }
                break;
            case GM_COMMANDER_MSG_SET_AGENT:
                if (wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    // The mode's tooltip does not depend on the agent, but the selected image
                    // does, so only the picture is renewed.
                    FrameClearContent(m_frameId);
                }
                break;
            case FRAME_MSG_PAINT:
            {
                const CharHero* hero = m_agent ? ICmdWorld().heroFind(m_agent) : nullptr;
                // Each mode has two neighbouring images, the second for the mode the hero is in.
                // For mode 1 that is image 3 when the hero's mode is 1, and image 2 otherwise.
                const unsigned image = 2 * m_mode + (hero && hero->aiMode == m_mode ? 1 : 0);
                GmCmdPaintButton(m_frameId, *(const FrameMsgContent*)wparam, s_modeLists, image, m_hot, true);
                break;
            }
            case FRAME_MSG_MOUSE_DOWN:
                // The order goes out only for an agent that is a known hero. The picture is not
                // changed here; it follows when the game reports the new mode.
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT && m_agent &&
                    ICmdWorld().heroFind(m_agent))
                    ICmdWorld().setAiMode(m_agent, m_mode);
                break;
            case FRAME_MSG_MOUSE_HOVER:
                m_hot = wparam != 0;
                FrameClearContent(m_frameId);
                break;
            case CMD_MSG_HERO_AI_MODE:
                // Each open panel's buttons receive this message, so changes of other heroes are
                // filtered out.
                if (wparam && m_agent && ((const CharHero*)wparam)->agent == m_agent)
                    FrameClearContent(m_frameId);
                break;
            default: break;
        }
        return false;
    }

private:
    uint32_t m_agent = 0;
    uint32_t m_mode = 0;
    bool m_hot = false;
};

// ---- Target button -----------------------------------------------------------------------------

class CTargetButton : public CtlInstance<CTargetButton>
{
public:
    // Four images of 32 by 32 side by side; Image picks among them.
    static void OnClassInit() { s_targetLists.Acquire(GM_COMMANDER_ART_TARGET, GM_COMMANDER_ART_HIGHLIGHT, {128, 32}, 4); }
    static void OnClassShutdown() { s_targetLists.Release(); }

    void OnCreate(uintptr_t)
    {
        // No agent is set yet, so this first pass disables the button and clears its tooltip.
        Refresh();
        for (const uint32_t msg : {CMD_MSG_VIEW_CREATED, CMD_MSG_TARGET, CMD_MSG_BUNDLE_TAKEN, CMD_MSG_BUNDLE_DROPPED,
                                   CMD_MSG_HERO_TARGET})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case GM_COMMANDER_MSG_SET_AGENT:
                if (wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Refresh();
                }
                break;
            // The player's target decides whether an attack can be ordered, so a change renews the
            // enabled state and tooltip as well as the picture.
            case CMD_MSG_TARGET: Refresh(); break;
            case CMD_MSG_BUNDLE_TAKEN:
            case CMD_MSG_BUNDLE_DROPPED:
                // The first word of both bundle records is the agent that took or dropped it.
                if (wparam && m_agent && *(const uint32_t*)wparam == m_agent)
                    Refresh();
                break;
            case CMD_MSG_HERO_TARGET:
                if (wparam && m_agent && ((const CharHero*)wparam)->agent == m_agent)
                    Refresh();
                break;
            case CMD_MSG_VIEW_CREATED:
                // A locked target's name can be found only once its view exists. When that view
                // appears, the tooltip is built again to replace the fallback name; the picture
                // does not depend on it.
                if (const CharHero* hero = m_agent ? ICmdWorld().heroFind(m_agent) : nullptr)
                    if (wparam && hero->target && *(const uint32_t*)wparam == hero->target)
                        UpdateTip();
                break;
            case FRAME_MSG_PAINT:
                GmCmdPaintButton(m_frameId, *(const FrameMsgContent*)wparam, s_targetLists, Image(), m_hot, true);
                break;
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT && FrameIsEnabled(m_frameId))
                    Click();
                break;
            case FRAME_MSG_MOUSE_HOVER:
                m_hot = wparam != 0;
                FrameClearContent(m_frameId);
                break;
            default: break;
        }
        return false;
    }

private:
    // The order of the tests is the priority: disabled, then carrying a bundle, then holding a
    // locked target, then plain. A hero with both a bundle and a target shows image 3, matching
    // the fact that a click drops the bundle first.
    unsigned Image() const
    {
        if (!FrameIsEnabled(m_frameId))
            return 2;
        if (m_agent && ICmdWorld().bundle(m_agent))
            return 3;
        const CharHero* hero = m_agent ? ICmdWorld().heroFind(m_agent) : nullptr;
        return hero && hero->target ? 1 : 0;
    }

    bool Enabled() const
    {
        // Orders are possible only in an explorable map. There, one of three things has to be at
        // hand: a bundle to drop, a locked target to release, or an attackable target to lock.
        if (!m_agent || ICmdWorld().mapKind() != CMD_MAP_EXPLORABLE)
            return false;
        const CharHero* hero = ICmdWorld().heroFind(m_agent);
        if (!hero)
            return false;
        return ICmdWorld().bundle(m_agent) || hero->target || ICmdWorld().attackable(ICmdWorld().target());
    }

    void UpdateTip()
    {
        // Zero means that the agent is no known hero, and the tooltip is removed.
        const uint32_t text = GmCommanderTargetTipText(m_agent);
        if (!text)
        {
            ICmdSetTip(m_frameId, nullptr);
            return;
        }
        const uint16_t* hero = ICmdName(ICmdWorld().characterName(m_agent));
        // Used without a null test below, because a nonzero text id is returned only after the
        // same lookup has found the hero.
        const CharHero* record = ICmdWorld().heroFind(m_agent);
        const uint16_t* other = nullptr;
        if (text == GM_TEXT_COMMANDER_DROP_BUNDLE)
            other = ICmdName(ICmdWorld().itemName(ICmdWorld().bundle(m_agent)));
        else if (text == GM_TEXT_COMMANDER_RELEASE)
            other = ICmdTargetName(record->target);
        else if (text == GM_TEXT_COMMANDER_ATTACK)
            other = ICmdTargetName(ICmdWorld().target());
        // Drop, release and attack name a second thing, an item or a target. The remaining texts
        // take the hero's name alone.
        ICmdSetTip(m_frameId, other ? TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, hero, TEXT_PARAM_CODED_FIRST + 1,
                                                        other, 0)
                                 : TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, hero, 0));
    }

    void Refresh()
    {
        // The enabled state comes first because Image reads it back from the frame when the button
        // is painted.
        FrameEnable(m_frameId, Enabled());
        UpdateTip();
        FrameClearContent(m_frameId);
    }

    void Click()
    {
        // The cases run in the same order as in GmCommanderTargetTipText, so a click does what the
        // tooltip announces.
        if (ICmdWorld().bundle(m_agent))
        {
            // The agent the player controls drops its bundle through the player's own call; any
            // other agent is ordered to by number.
            if (m_agent == ICmdWorld().controlled())
                ICmdWorld().dropBundle();
            else
                ICmdWorld().heroDropBundle(m_agent);
        }
        else if (const CharHero* hero = ICmdWorld().heroFind(m_agent))
            ICmdWorld().lockTarget(m_agent, hero->target ? 0 : ICmdWorld().target());
        else
            LogMsg(LOG_ERROR, "Hero commander: agent %u is no hero the game knows; nothing sent", m_agent);
        // The calls above may lead to this frame being destroyed, so it is checked before it is
        // touched again.
        if (FrameIsValid(m_frameId))
            FrameClearContent(m_frameId);
    }

    uint32_t m_agent = 0;
    bool m_hot = false;
};

// ---- Panel -------------------------------------------------------------------------------------

class CAgentCommander : public CtlInstance<CAgentCommander>
{
public:
    void OnCreate(uintptr_t)
    {
        // The skill bar's styles depend on the map kind at creation and are not changed while the
        // panel lives.
        const uint32_t barStyles =
            ICmdWorld().mapKind() == 0 ? GM_COMMANDER_SKILL_BAR_OUTPOST_STYLES : GM_COMMANDER_SKILL_BAR_STYLES;
        // The mode is added to the first mode's child code, so the code tells which button it is.
        // Arrange finds the buttons by the same sum.
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        {
            const unsigned button =
                FrameCreate(m_frameId, CMD_BUTTON_STYLES, GM_COMMANDER_CHILD_MODE_FIRST + mode, GmCommanderModeButtonProc, 0, nullptr);
            FrameSendMsg(button, GM_COMMANDER_MODE_MSG_SET_MODE, mode, 0);
        }
        const unsigned doll = Part(s_commanderParts.doll, CMD_DOLL_STYLES, GM_COMMANDER_CHILD_DOLL);
        const uint32_t camera[3] = {0, 0, 14};
        FrameSendMsg(doll, CMD_DOLL_MSG_CAMERA, (uintptr_t)camera, 0);
        Part(s_commanderParts.effectBar, CMD_EFFECTS_STYLES, GM_COMMANDER_CHILD_EFFECTS);
        Part(s_commanderParts.skillBar, barStyles, GM_COMMANDER_CHILD_SKILL_BAR);
        // The same procedure makes both status frames; only their styles and codes tell them
        // apart. The two effect bars work the same way.
        Part(s_commanderParts.statusFrame, CMD_STATUS_LOW_STYLES, GM_COMMANDER_CHILD_STATUS_LOW);
        Part(s_commanderParts.statusFrame, CMD_STATUS_HIGH_STYLES, GM_COMMANDER_CHILD_STATUS_HIGH);
        FrameCreate(m_frameId, CMD_BUTTON_STYLES, GM_COMMANDER_CHILD_TARGET, GmCommanderTargetButtonProc, 0, nullptr);
        Part(s_commanderParts.effectBar, CMD_UPKEEPS_STYLES, GM_COMMANDER_CHILD_UPKEEPS);
        for (const uint32_t msg : {(uint32_t)CMD_MSG_AGENT_LEVEL, (uint32_t)CMD_MSG_AGENT_PROFESSIONS, (uint32_t)CMD_MSG_AGENT_NAME,
                                   (uint32_t)GM_COMMANDER_MSG_QUERY_OPEN, (uint32_t)CMD_MSG_ROSTER_INDEX})
            FrameRegisterMsg(m_frameId, msg);
        // Sent last, when the children exist, so a parent that answers by setting the agent
        // reaches all of them.
        FrameNotifyParent(m_frameId, GM_COMMANDER_NOTIFY_CREATED, 0, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_CLOSE:
                // The game view decides for a bound panel; one opened by its key without an agent
                // has nothing the view could close it by, so it goes.
                if (!m_agent)
                    break;
                if (lparam)
                    *(uintptr_t*)lparam = 1;
                FrameBroadcastMsg(GM_COMMANDER_MSG_CLOSE_REQUEST, m_agent, 0);
                // The feed answers the broadcast by closing the agent's dialog row, which can
                // destroy this panel before the call returns.
                if (FrameIsValid(m_frameId))
                    FrameNotifyParent(m_frameId, GM_COMMANDER_NOTIFY_CLOSE, 0, 0);
                *result = 0;
                return true;
            case GM_COMMANDER_MSG_SET_AGENT: SetAgent((uint32_t)wparam); break;
            case GM_COMMANDER_MSG_QUERY_OPEN:
                ASSERT_TEXT(lparam, "isOpen");
                // Panels write only a 1 and never a 0. The asker has to clear the flag first, and
                // an untouched flag means that no panel shows the agent.
                if (m_agent && wparam == m_agent)
                    *(uint32_t*)lparam = 1;
                break;
            case CMD_MSG_AGENT_LEVEL:
            case CMD_MSG_AGENT_PROFESSIONS:
            case CMD_MSG_AGENT_NAME:
                if (wparam && m_agent && *(const uint32_t*)wparam == m_agent)
                    UpdateTitle();
                break;
            case CMD_MSG_ROSTER_INDEX:
                // Here wparam is the agent itself, not a pointer as in the messages above.
                if (m_agent && wparam == m_agent)
                    UpdateTitle();
                break;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

    // The size is fixed and ignores the space offered.
    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {GM_CMD_HERO_PANEL_WIDTH, GM_CMD_HERO_PANEL_HEIGHT}; }

private:
    unsigned Part(::FrameProc proc, uint32_t styles, uint32_t code)
    {
        // A part without a procedure still becomes a plain frame, so later lookups by its code
        // find a child.
        return FrameCreate(m_frameId, styles, code, proc ? proc : FrameDefProc, 0, nullptr);
    }

    void SetAgent(uint32_t agent)
    {
        // Setting the same agent again sends nothing to the parts and makes no broadcast.
        if (agent == m_agent)
            return;
        // Stored before the title is built, since UpdateTitle reads it.
        m_agent = agent;
        UpdateTitle();
        static constexpr uint32_t AGENT_CHILDREN[] = {GM_COMMANDER_CHILD_EFFECTS, GM_COMMANDER_CHILD_STATUS_LOW, GM_COMMANDER_CHILD_STATUS_HIGH,
                                                      GM_COMMANDER_CHILD_UPKEEPS, GM_COMMANDER_CHILD_TARGET, 0, 1, 2};
        // The last three codes in the list are the mode buttons.
        for (const uint32_t code : AGENT_CHILDREN)
            if (const unsigned child = FrameGetChild(m_frameId, code))
                FrameSendMsg(child, CMD_PART_MSG_SET_AGENT, agent, 0);
        if (const unsigned bar = FrameGetChild(m_frameId, GM_COMMANDER_CHILD_SKILL_BAR))
            FrameSendMsg(bar, CMD_SKILL_BAR_MSG_SET_AGENT, agent, 0);
        if (const unsigned doll = FrameGetChild(m_frameId, GM_COMMANDER_CHILD_DOLL))
        {
            const uint32_t show[2] = {3, 1};
            FrameSendMsg(doll, CMD_DOLL_MSG_SET_AGENT, agent, 0);
            FrameSendMsg(doll, CMD_DOLL_MSG_SHOW, (uintptr_t)show, 0);
        }
        // Comes after the parts have been told, so listeners find the panel already showing the
        // new agent.
        FrameBroadcastMsg(GM_COMMANDER_MSG_AGENT_CHANGED, agent, 0);
    }

    void UpdateTitle()
    {
        // Without an agent the title stays as it was.
        if (!m_agent)
            return;
        const uint16_t* professions = ICmdName(ICmdWorld().professionLevel(m_agent));
        const uint16_t* name = ICmdName(ICmdWorld().characterName(m_agent));
        // A hero with a commander record is titled with its number, counted from one. A hero
        // without a record is logged and falls through to the plain title, which other agents get
        // too.
        if (ICmdWorld().heroFind(m_agent))
        {
            const int32_t number = ICmdWorld().commanderNumber(m_agent);
            if (number >= 0)
            {
                FrameSetTitle(m_frameId, TextEncodeStringArgs(GM_TEXT_COMMANDER_TITLE_HERO, TEXT_PARAM_NUMBER_FIRST,
                                                              (unsigned)number + 1, TEXT_PARAM_CODED_FIRST, professions,
                                                              TEXT_PARAM_CODED_FIRST + 1, name, 0));
                return;
            }
            LogMsg(LOG_ERROR, "Hero commander: hero agent %u has no commander record; titled without its number",
                   m_agent);
        }
        FrameSetTitle(m_frameId, TextEncodeStringArgs(GM_TEXT_COMMANDER_TITLE, TEXT_PARAM_CODED_FIRST, professions,
                                                      TEXT_PARAM_CODED_FIRST + 1, name, 0));
    }

    unsigned Child(uint32_t code) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        // A hidden child counts as missing, so the layout neither places it nor keeps room for the
        // bottom line it would need.
        return child && FrameIsShown(child) ? child : 0;
    }

    // Frame coordinates grow upward: the target button and skill bar along the bottom, the doll
    // above them at the left, the modes against the right edge, the two status frames between,
    // and the effect bars hanging below the panel.
    void Arrange(const FrameMsgLayout& l)
    {
        // For example, with a width of 400, a height of 120 and a bottom line of 40, the doll
        // starts at 43 and is 77 square. The inset above the line is 73 high, mode buttons are 69
        // square, and the status frames run from 84 for a width of 107.
        const float width = l.clientWidth, height = l.clientHeight;
        float lineHeight = 0, barHeight = 0;
        if (const unsigned target = Child(GM_COMMANDER_CHILD_TARGET))
        {
            FrameSetRect(target, {0, 0}, {GM_CMD_BUTTON, GM_CMD_BUTTON});
            lineHeight = GM_CMD_BUTTON;
        }
        if (const unsigned bar = Child(GM_COMMANDER_CHILD_SKILL_BAR))
        {
            const float barWidth = std::max(width - GM_CMD_BUTTON - 2, 0.0f);
            barHeight = std::max(FrameMeasure(bar, {barWidth, height}).y, 0.0f);
            FrameSetRect(bar, {GM_CMD_BUTTON + 2, 0}, {barWidth, barHeight});
            // The bottom line is as high as the taller of the target button and the skill bar, and
            // everything above starts from it.
            lineHeight = std::max(lineHeight, barHeight);
        }
        const float bottom = lineHeight + 3, left = 3;
        const float side = std::max(height - bottom, 0.0f);
        if (const unsigned doll = Child(GM_COMMANDER_CHILD_DOLL))
            FrameSetRect(doll, {left, bottom}, {side, side});
        const float insetBottom = bottom + 2, insetHeight = std::max(height - 2 - insetBottom, 0.0f);
        const float button = std::max(0.0f, insetHeight - 4);
        float right = width;
        // Works from the right edge inward, so mode 0 ends up leftmost. The edge moves even when a
        // button is hidden, which keeps the others in their places.
        for (const uint32_t code : {2u, 1u, 0u})
        {
            right -= button;
            if (const unsigned mode = Child(GM_COMMANDER_CHILD_MODE_FIRST + code))
                FrameSetRect(mode, {right, insetBottom + (insetHeight - button) / 2}, {button, button});
        }
        const float statusLeft = left + side + 4, statusWidth = std::max(right - 2 - statusLeft, 0.0f);
        // The two status frames share the inset's height evenly, the high one in the upper half.
        const float half = insetHeight / 2;
        if (const unsigned high = Child(GM_COMMANDER_CHILD_STATUS_HIGH))
            FrameSetRect(high, {statusLeft, insetBottom + half}, {statusWidth, half});
        if (const unsigned low = Child(GM_COMMANDER_CHILD_STATUS_LOW))
            FrameSetRect(low, {statusLeft, insetBottom}, {statusWidth, half});
        // Icons follow the skill bar's height up to the limit: a bar of 40 gives 26, a bar of 20
        // gives 20. Without a visible bar the size is 0.
        const float icon = std::min(barHeight, CMD_MAX_ICON);
        // Negative positions lie below the panel. With both bars 26 high, the upkeeps span -35 to
        // -9 and the effects span -64 to -38. A hidden bar is skipped and the next one moves up.
        float top = -9;
        for (const uint32_t code : {GM_COMMANDER_CHILD_UPKEEPS, GM_COMMANDER_CHILD_EFFECTS})
        {
            const unsigned effects = Child(code);
            if (!effects)
                continue;
            // The icon size has to arrive before the measuring below, since the bar's height is
            // taken from its answer.
            FrameSendMsg(effects, CMD_EFFECT_MSG_ICON_SIZE, (uintptr_t)&icon, 0);
            const float h = std::max(FrameMeasure(effects, {width, 0}).y, 0.0f);
            FrameSetRect(effects, {0, top - h}, {width, h});
            top -= h + 3;
        }
    }

    uint32_t m_agent = 0;
};

// ---- Feed --------------------------------------------------------------------------------------

class CCommanderFeed : public CtlInstance<CCommanderFeed>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameRegisterMsg(m_frameId, UI_MSG_OPEN_HERO_COMMANDER);
        FrameRegisterMsg(m_frameId, GM_COMMANDER_MSG_CLOSE_REQUEST);
        FrameRegisterMsg(m_frameId, GM_PET_MSG_TOGGLE);
        // The frame draws nothing and stays hidden; it is there to receive messages and to reach
        // the game view as its parent.
        FrameShow(m_frameId, false);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == GM_PET_MSG_TOGGLE)
            TogglePet((uint32_t)wparam);
        else if (hdr.msgId == UI_MSG_OPEN_HERO_COMMANDER || hdr.msgId == GM_COMMANDER_MSG_CLOSE_REQUEST)
            Hero(hdr.msgId == UI_MSG_OPEN_HERO_COMMANDER, (uint32_t)wparam);
        return false;
    }

private:
    void Hero(bool open, uint32_t agent)
    {
        const GmCommanderRecord* record = GmHeroCommanderFind(agent);
        // The slot is added to the first commander row, so it must be in range or another dialog
        // would be opened.
        if (!record || record->slot >= GM_COMMANDER_SLOTS)
        {
            // Only a failed opening is logged; closing for an agent without a slot has nothing to
            // do.
            if (open)
                LogMsg(LOG_ERROR, "Hero commander: agent %u has no commander slot; no panel opens", agent);
            return;
        }
        const unsigned view = FrameGetParent(m_frameId);
        const unsigned row = GM_DLG_AGENT_COMMANDER0 + record->slot;
        if (!open)
            GmViewDialogShow(view, row, false, 0);
        else if (const unsigned window = GmViewDialogShow(view, row, true, 0))
            FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, agent, 0);
    }

    // Open: the panel answering for the pet closes. Else the row of the pet's owner opens: the
    // player's, or the one of the owner hero's commander slot.
    void TogglePet(uint32_t pet)
    {
        // Has to start at zero, because it stays untouched when no panel answers.
        uint32_t open = 0;
        FrameBroadcastMsg(GM_PET_MSG_QUERY_OPEN, pet, (uintptr_t)&open);
        const unsigned view = FrameGetParent(m_frameId);
        if (open)
        {
            // The loop includes the upper bound because there is one row more than there are
            // slots: the player's own, followed by one for each commander slot.
            for (unsigned slot = 0; slot <= GM_COMMANDER_SLOTS; ++slot)
                if (const unsigned window = DialogGetFrame(view, CMD_PET_ROW_PLAYER + slot))
                    if (FrameSendMsg(window, GM_PET_MSG_GET_PET, 0, 0) == pet)
                        FrameClose(window);
            return;
        }
        CharPet entry = {};
        // Agent 0 is refused before the lookup, which fills the entry with the pet's owner.
        if (!pet || !ICmdWorld().petFind(pet, &entry))
        {
            LogMsg(LOG_ERROR, "Pet commander: agent %u is no pet; no panel opens", pet);
            return;
        }
        unsigned row = CMD_PET_ROW_PLAYER;
        if (entry.owner != ICmdWorld().controlled())
        {
            const GmCommanderRecord* record = GmHeroCommanderFind(entry.owner);
            if (!record || record->slot >= GM_COMMANDER_SLOTS)
            {
                LogMsg(LOG_ERROR, "Pet commander: the owner %u of pet %u has no commander slot", entry.owner, pet);
                return;
            }
            // The extra one steps over the player's row: a hero in slot 2 gets row 34.
            row = CMD_PET_ROW_PLAYER + 1 + record->slot;
        }
        // The pet is handed over while the row is opened, unlike a hero panel, which gets its
        // agent in a message afterwards.
        GmViewDialogShow(view, row, true, pet);
    }
};

} // namespace

// ---- What the hero and pet panels share ------------------------------------------------------

void GmCmdImageLists::Acquire(uint32_t art, uint32_t highlightArt, const Coord2u& artDims, unsigned count)
{
    // Tests the count before raising it, so the first user loads the images and later ones share
    // them. Each call needs its own Release.
    if (users++)
        return;
    buttons = UiImageListCreate(art, 0, UI_ART_OP, UI_ART_FLAGS, {32, 32}, artDims, count);
    highlight = UiImageListCreate(highlightArt, 0, UI_ART_OP, UI_ART_FLAGS, {32, 32}, {32, 32}, 1);
}

void GmCmdImageLists::Release()
{
    // A release without a user does nothing, and while users remain the images are kept.
    if (!users || --users)
        return;
    HandleClose(buttons);
    HandleClose(highlight);
    // Cleared handles fail the tests in GmCmdPaintButton, and the next Acquire starts afresh.
    buttons = highlight = HFrameImageList();
}

void GmCmdPaintButton(unsigned frame, const FrameMsgContent& paint, const GmCmdImageLists& lists, unsigned image,
                      bool hot, bool centred)
{
    // The image fills the client area unless it is centred, in which case it keeps the fixed
    // button size whatever the frame's size.
    Rect rect = paint.client;
    if (centred)
    {
        const float cx = (paint.client.x0 + paint.client.x1) / 2, cy = (paint.client.y0 + paint.client.y1) / 2;
        rect = {cx - GM_CMD_BUTTON / 2, cy - GM_CMD_BUTTON / 2, cx + GM_CMD_BUTTON / 2, cy + GM_CMD_BUTTON / 2};
    }
    // Picture and highlight lie on different layers, so one paint may ask for either or both, and
    // an empty list is passed over.
    if ((paint.layers & 0x1) && lists.buttons)
        UiAddImage(frame, rect, lists.buttons, image, 0);
    if ((paint.layers & 0x20) && hot && lists.highlight)
        UiAddImage(frame, rect, lists.highlight, 0, 5);
}

bool GmCmdAttackable(uint32_t agent)
{
    // The agent is checked to exist before its type and allegiance are read. Zero, meaning no
    // target, is refused at once.
    if (!agent || !AvValidate(agent) || AvGetType(agent) != GM_CMD_CHARACTER_VIEW)
        return false;
    const uint32_t allegiance = AvGetAllegiance(agent);
    return allegiance == 2 || allegiance == 3;
}

uint32_t GmCommanderTargetTipText(uint32_t agent)
{
    const CharHero* hero = agent ? ICmdWorld().heroFind(agent) : nullptr;
    // Only a known hero gets a text; GmCommanderTargetTipText returns 0 for all other agents, and
    // the button then shows no tooltip.
    if (!hero)
        return 0;
    // The order decides when several cases hold: a hero with a bundle and a locked target gets the
    // drop text, and a locked target comes before attacking the player's current one.
    if (ICmdWorld().bundle(agent))
        return GM_TEXT_COMMANDER_DROP_BUNDLE;
    if (ICmdWorld().mapKind() != CMD_MAP_EXPLORABLE)
        return GM_TEXT_COMMANDER_OUTPOST;
    if (hero->target)
        return GM_TEXT_COMMANDER_RELEASE;
    if (ICmdWorld().attackable(ICmdWorld().target()))
        return GM_TEXT_COMMANDER_ATTACK;
    return GM_TEXT_COMMANDER_NO_TARGET;
}

const GmCommanderWorld& GmCommanderWorldGet()
{
    return ICmdWorld();
}

void GmCommanderWorldSetForTests(const GmCommanderWorld* world)
{
    // Only the pointer is kept, so the table must outlive its use; null brings the real game back.
    s_commanderWorld = world;
}

void GmCommanderSetParts(const GmCommanderParts& parts)
{
    // The set is copied, and panels read it while they are being created. A later change does not
    // reach panels already open.
    s_commanderParts = parts;
}

const GmCommanderParts& GmCommanderGetParts()
{
    return s_commanderParts;
}

uintptr_t GmAgentCommanderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAgentCommander::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmCommanderModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CModeButton::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmCommanderTargetButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTargetButton::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmCommanderFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CCommanderFeed::FrameProc(hdr, wparam, lparam);
}
