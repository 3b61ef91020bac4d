// The agent status frame and the target frame.
#include "Vy/Ui/Hud/GmTarget.h"

#include "Vy/Ui/Hud/GmWorldAction.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmStatusDots.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Shows an agent's or party member's name and bars in a status frame, and wraps one such frame in
// a target frame with a background and a clear button. CGmAgentStatus keeps its state as flag
// bits, and Highlights and RefreshBars pass them on to the child controls. CGmTarget follows the
// target broadcast and hands the current target to its status child. A click only broadcasts a
// selection; the marks change when the target broadcast comes back. Most game state is read
// through the table behind s_statusWorld, which tests can replace.
constexpr uint32_t MOUSE_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE; // 17
constexpr uint32_t RECORD_DEAD = 0x10;
constexpr uint32_t NAME_EFFECTS = 0x10;
constexpr uint32_t PARTY_ENTRY_READY = 0x2;
constexpr float READY_SIDE = 24;

// ---- The game's world ---------------------------------------------------------------------------

uint32_t INameColour(uint32_t agent)
{
    const CAvChar* view = agent ? AvCharFind(agent) : nullptr;
    // Opaque white stands in when there is no agent or it has no view.
    return view ? view->GetNameColor(false) : 0xFFFFFFFF;
}

bool IPartyMate(uint32_t player)
{
    unsigned index = 0;
    // A party member may have no agent at the moment. Agent 0 is not compared with the controlled
    // one, so such a member still counts as a mate; the player's own character does not.
    const uint32_t agent = CharCliPlayerGetAgent(player);
    return PartyCliFindPlayer(PartyCliGetPartyId(), player, &index) &&
           !(agent && agent == CharCliAgentGetControlled());
}

bool IPartyReady(uint32_t player)
{
    unsigned index = 0;
    const uint32_t party = PartyCliGetPartyId();
    // The lookup fills in the index, so the entry is fetched only after the player was found. A
    // player outside the party is never ready.
    const PartyPlayer* entry = PartyCliFindPlayer(party, player, &index) ? PartyCliGetPlayer(party, index) : nullptr;
    return entry && (entry->flags & PARTY_ENTRY_READY);
}

// The entries are matched to the fields of GmStatusWorld by position, so a reordering there must
// be repeated here.
const GmStatusWorld GAME_WORLD = {
    AvSelectGetTarget,
    AvSelectGetManualTarget,
    [] { AvSelectSetTarget(0); },
    [] { return MissionCliGetMap() == MISSION_MAP_OUTPOST; },
    MissionCliGetMissionFlags,
    AvValidate,
    AvCharExists,
    AvGetAllegiance,
    [](uint32_t agent) { return ConstCharIsNonCode(AgentGetTeamToken(agent)) != 0; },
    INameColour,
    AvGetFlags,
    [](uint32_t agent) -> uint32_t {
        const CAvChar* view = agent ? AvCharFind(agent) : nullptr;
        // The low three bits give an index from 0 to 7, and 7 is also the answer without a view.
        return view ? view->GetNameColor(true) & 7 : 7;
    },
    AvGetStat,
    AvGetEnergy,
    [] { return HudWorldGet().callKeyDown(); },
    CharCliSendMsg35,
    CharCliPlayerGetAgent,
    IPartyMate,
    IPartyReady,
    [] { return MissionCliIsObserver() != 0; },
};

// Never null: GmStatusWorldSetForTests puts the game's table back when given null, so users don't
// test it.
const GmStatusWorld* s_statusWorld = &GAME_WORLD;

// ---- The party ready mark -----------------------------------------------------------------------

HFrameImageList s_markImages = {};

uintptr_t IMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // One list serves all the marks and lives as long as the class, so it must not exist
            // yet.
            ASSERT_TEXT(!s_markImages, "!s_imageList");
            s_markImages = UiImageListCreate(GM_STATUS_READY_ART, 2, UI_ART_OP, 0x12, {32, 32}, {128, 32}, 3);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            HandleCloseSafe(s_markImages);
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // The second of the three images is the one drawn. Whether the party member is ready
            // is told by showing or hiding the whole frame, not by the image.
            if ((paint.layers & 0x1) && s_markImages)
                UiAddImage(hdr.frameId, paint.client, s_markImages, 1, 0);
            return 0;
        }
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = {READY_SIDE, READY_SIDE}; return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

// ---- The status frame ---------------------------------------------------------------------------

class CGmAgentStatus : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            // Player 0 marks the frame as given by agent: clicks then select the agent, and no
            // ready mark is made.
            case GM_STATUS_MSG_SET_AGENT: SetAgent((uint32_t)wparam, 0); return true;
            case GM_STATUS_MSG_SET_PLAYER:
                // The player's agent is looked up once, here. If the player has none, the frame
                // keeps the player id with agent 0, so the name and clicks still work by player.
                SetAgent(wparam ? s_statusWorld->playerAgent((uint32_t)wparam) : 0, (uint32_t)wparam);
                return true;
            case GM_STATUS_MSG_ENABLE: Enable(wparam != 0); return true;
            case GM_STATUS_MSG_SET_TARGET_FLAG:
                // Sets the mark without asking for the real target; TargetRule can change it again
                // at the next target broadcast.
                SetFlag(GM_STATUS_FLAG_TARGET, wparam != 0);
                Highlights();
                return true;
            case GM_STATUS_MSG_NAME:
            case GM_STATUS_MSG_PROFESSIONS:
                // Both messages are passed on to the name plate under its own ids. A frame in the
                // values style has no name plate, so they have no effect there.
                if (const unsigned name = FrameGetChild(m_frameId, GM_STATUS_CHILD_NAME))
                    FrameSendMsg(name,
                                 hdr.msgId == GM_STATUS_MSG_NAME ? GM_NAME_PLATE_MSG_SET_NAME
                                                                 : GM_NAME_PLATE_MSG_SET_PROFESSIONS,
                                 wparam, 0);
                return true;
            case GM_STATUS_UI_PARTY_READY:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                // The second word points to the party entry, which begins with the player id. The
                // ready state is not taken from the message; ShowReady reads it from the world
                // table.
                const uint32_t* entry = words ? (const uint32_t*)words[1] : nullptr;
                if (entry && m_player && entry[0] == m_player)
                    ShowReady();
                return true;
            }
            case GM_STATUS_UI_VIEW_CREATED:
            case GM_STATUS_UI_VIEW_DESTROYED:
                // The agent view names the agent by value.
                if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_TRACK_VIEW) && m_agent && wparam == m_agent)
                {
                    // Created clears the flag and destroyed sets it, since both broadcasts end up
                    // in this one line.
                    SetFlag(GM_STATUS_FLAG_NO_VIEW, hdr.msgId == GM_STATUS_UI_VIEW_DESTROYED);
                    Highlights();
                }
                return true;
            case GM_STATUS_UI_CHAR_FLAGS:
            {
                const uint32_t* words = (const uint32_t*)wparam;
                // The third word holds the changed bits and the second the new flags. Without a
                // change of the dead bit there is nothing to redraw.
                if (words && m_agent && words[0] == m_agent && (words[2] & RECORD_DEAD))
                {
                    SetFlag(GM_STATUS_FLAG_DEAD, (words[1] & RECORD_DEAD) != 0);
                    Highlights();
                    RefreshBars();
                }
                return true;
            }
            case GM_STATUS_UI_TARGET:
                // The fifth word of the broadcast is the manual target, the same value SetAgent
                // takes from the world table.
                if (wparam)
                    TargetRule(((const uint32_t*)wparam)[4]);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        const bool values = FrameTestStyles(m_frameId, GM_STATUS_STYLE_VALUES) != 0;
        // A mask with all bits set returns the full style word, from which the bar styles are
        // worked out.
        const uint32_t barStyles = GmStatusBarStyles(FrameTestStyles(m_frameId, 0xFFFFFFFF));
        for (uint32_t code : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY})
        {
            // The styles decide which bars exist, and a bar left out is never created later. The
            // rest of the class therefore asks Bar() for the child and treats 0 as absent.
            if (!FrameTestStyles(m_frameId, code == GM_STATUS_CHILD_HEALTH ? GM_STATUS_STYLE_SHOW_HEALTH
                                                                          : GM_STATUS_STYLE_SHOW_ENERGY))
                continue;
            const unsigned bar = FrameCreate(m_frameId, barStyles, code, UiCtlProgressStatProc, 0, nullptr);
            FrameSetDepth(bar, -1);
            // The bars, name and dots take no mouse input, so hover and clicks on them reach this
            // frame.
            FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
            FrameSendMsg(bar, 88, GM_STATUS_BAR_SCALE, 0);
        }
        if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_ACTION_BUTTON))
            FrameCreate(m_frameId, 0x100, GM_STATUS_CHILD_ACTION, GmCoreActionButtonProc, 0, nullptr);
        // The values style shows bars with numbers and has neither a name nor dots.
        if (!values)
        {
            const unsigned name = FrameCreate(m_frameId, GmStatusNameStyles(FrameTestStyles(m_frameId, 0xFFFFFFFF)),
                                              GM_STATUS_CHILD_NAME, GmNamePlateProc, 0, nullptr);
            FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
            FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_EFFECTS, NAME_EFFECTS, 0);
            if (!FrameTestStyles(m_frameId, GM_STATUS_STYLE_NO_DOT))
            {
                const unsigned dot =
                    FrameCreate(m_frameId, 0x100, GM_STATUS_CHILD_DOT, GmAgentStatusDotProc, 0, nullptr);
                FrameSetMouseFlags(dot, 0, 0xFFFFFFFF);
            }
        }
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        FrameRegisterMsg(m_frameId, GM_STATUS_UI_VIEW_CREATED);
        FrameRegisterMsg(m_frameId, GM_STATUS_UI_VIEW_DESTROYED);
        FrameRegisterMsg(m_frameId, GM_STATUS_UI_CHAR_FLAGS);
        FrameRegisterMsg(m_frameId, GM_STATUS_UI_TARGET);
        // The tick does nothing but refresh the bars, so a frame without bars doesn't subscribe to
        // it.
        if (Bar(GM_STATUS_CHILD_HEALTH) || Bar(GM_STATUS_CHILD_ENERGY))
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
        RefreshBars();
    }

    // The stats are polled at every tick, so no stat broadcast needs to be followed.
    void OnFrameTick(const FrameMsgUpdateTick&) override { RefreshBars(); }

    void OnFrameEnable(bool enabled) override
    {
        if (enabled)
            FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        else
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    void OnFrameMouseHover(bool entered) override
    {
        SetFlag(GM_STATUS_FLAG_MOUSE, entered);
        Highlights();
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // A frame with neither agent nor player has nothing to select. A player without an agent
        // passes, because the player id is enough.
        if (mouse.button != 0 || (!m_agent && !m_player))
            return;
        const GmStatusWorld& world = *s_statusWorld;
        const bool doubleClick = mouse.flags & 1;
        // A single click sends 6 and a double click 3. In the values style these become 6 and 7,
        // set further down.
        uintptr_t flags = doubleClick ? 3 : 6;
        if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_VALUES))
        {
            const bool health = Bar(GM_STATUS_CHILD_HEALTH) != 0, energy = Bar(GM_STATUS_CHILD_ENERGY) != 0;
            // With the call key held, a click also calls out the stats: 0 for a dead agent,
            // otherwise 5 for health and 1 for energy, both if both bars exist. The selection
            // below still goes out afterwards.
            if ((health || energy) && world.callKeyDown() && world.hasCharData(m_agent))
            {
                if (m_flags & GM_STATUS_FLAG_DEAD)
                    world.sendCall(0, m_agent);
                else
                {
                    if (health)
                        world.sendCall(5, m_agent);
                    if (energy)
                        world.sendCall(1, m_agent);
                }
            }
            flags = 6 | (doubleClick ? 1 : 0);
        }
        // The id must match the broadcast chosen on the next line, so both test m_player. The
        // array is a local and is valid during the broadcast.
        const uintptr_t select[2] = {flags, m_player ? m_player : m_agent};
        FrameBroadcastMsg(m_player ? GM_STATUS_UI_SELECT_PLAYER : GM_STATUS_UI_SELECT_AGENT, (uintptr_t)select, 0);
        if (world.outpost())
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 1, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = GmStatusMeasure(msg->availableWidth, msg->availableHeight, FrameTestStyles(m_frameId, 0xFFFFFFFF),
                                      Bar(GM_STATUS_CHILD_HEALTH) && Bar(GM_STATUS_CHILD_ENERGY));
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        float w = layout.clientWidth, h = layout.clientHeight;
        // An empty client area would give the children negative sizes further down, so they keep
        // their old rectangles.
        if (w <= 0 || h <= 0)
            return;
        const unsigned health = Bar(GM_STATUS_CHILD_HEALTH), energy = Bar(GM_STATUS_CHILD_ENERGY);
        // The action button, a square at the left edge, then 3 more.
        float left = 0;
        if (const unsigned action = FrameGetChild(m_frameId, GM_STATUS_CHILD_ACTION))
        {
            // In a frame of 200 x 30 the button is 30 wide, the rest starts at 33 and 167 remain.
            // In a very narrow frame the remaining width stops at 0.
            const float side = std::min(h, w);
            FrameSetRect(action, {0, 0}, {side, h});
            left = side + 3;
            w = std::max(0.0f, w - left);
        }
        float barBottom = 0;
        // With both bars, energy takes the bottom 12 units and health the rest, 18 of 30. A single
        // bar fills the whole height and barBottom stays 0.
        if (health && energy)
        {
            FrameSetRect(energy, {left, 0}, {w, 12});
            FrameSetRect(health, {left, 12}, {w, h - 12});
            barBottom = 12;
        }
        else if (health || energy)
            FrameSetRect(health ? health : energy, {left, 0}, {w, h});
        // x0 and x1 bound the space left for the name, and the ready mark and the dots each cut a
        // piece off. In the 200 x 30 example they start at 36 and 196.
        float x0 = left + 3, x1 = left + w - 4;
        // The ready mark before the name, centred in the height above the energy bar.
        const unsigned ready = FrameGetChild(m_frameId, GM_STATUS_CHILD_READY);
        if (ready && FrameIsShown(ready))
        {
            // In the example only 18 units lie above the energy bar, so the mark is 18 square and
            // x0 moves to 54.
            const float side = std::min(READY_SIDE, h - barBottom);
            FrameSetRect(ready, {x0, barBottom + (h - barBottom - side) / 2}, {side, side});
            x0 += side;
        }
        const unsigned dot = FrameGetChild(m_frameId, GM_STATUS_CHILD_DOT);
        if (dot && FrameIsShown(dot))
        {
            // Four dot widths are reserved however many are shown. In the example that is 64 units
            // from 132 to 196, and with a gap of 4 the name ends at 128.
            const float side = std::min(16.0f, h - barBottom);
            FrameSetRect(dot, {x1 - 4 * side, barBottom}, {4 * side, h - barBottom});
            x1 -= 4 * side + 4;
        }
        // The name at its measured size (at most the room left) and centred upright: a character's
        // (or any with style 0x400000) against the left, 2 further in; another's centred across.
        if (const unsigned name = FrameGetChild(m_frameId, GM_STATUS_CHILD_NAME))
        {
            // The style comes first, so a frame that shows full bars without data also places its
            // name to the left while the data is missing.
            const bool character = FrameTestStyles(m_frameId, GM_STATUS_STYLE_FULL_WITHOUT_DATA) ||
                                   (m_agent && s_statusWorld->hasCharData(m_agent));
            // When mark and dots use up all the space, the maximum keeps the room at zero width
            // instead of turning it inside out.
            Rect room = {x0, barBottom, std::max(x0, x1), std::max(barBottom, h)};
            if (character)
                FrameMarginsConsume(2, FRAME_MARGIN_X0, &room);
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX | FrameMarginsParams::INPUT_HEIGHT_MAX;
            params.width = room.x1 - room.x0;
            params.height = room.y1 - room.y0;
            FramePlaceInMargins(name, character ? FRAME_MARGIN_CENTER | FRAME_MARGIN_X0 : FRAME_MARGIN_CENTER,
                                &room, &params);
        }
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0; // 0 when the frame was given an agent
    // GM_STATUS_FLAG bits. Changing them draws nothing by itself; Highlights or RefreshBars must
    // follow.
    uint32_t m_flags = 0;

private:
    unsigned Bar(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void SetFlag(uint32_t flag, bool on)
    {
        m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
    }

    void SetAgent(uint32_t agent, uint32_t player)
    {
        const GmStatusWorld& world = *s_statusWorld;
        // A different agent puts the bars back to neutral colours, so they don't keep those of the
        // previous one. Setting the same agent again skips this.
        if (agent != m_agent)
            for (uint32_t code : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY})
                if (const unsigned bar = Bar(code))
                {
                    FrameSendMsg(bar, UI_PROGRESS_MSG_TEAM_COLOR, 8, 0);
                    FrameSendMsg(bar, UI_PROGRESS_MSG_STAT_SKIN, 9, 0);
                }
        m_agent = agent;
        m_player = player;
        // Being disabled belongs to the frame and outlives a change of agent. The other bits
        // describe the old agent, so they are cleared and worked out again below.
        m_flags &= GM_STATUS_FLAG_DISABLED;
        // The flags are read only after the world confirms that it has data for this agent.
        if (agent && world.hasCharData(agent) && (world.charFlags(agent) & RECORD_DEAD))
            m_flags |= GM_STATUS_FLAG_DEAD;
        if (agent && agent == world.manualTarget())
            m_flags |= GM_STATUS_FLAG_TARGET;
        // The pointer may already rest on the frame, and then no hover event comes to set the bit.
        if (FrameIsUnderMouse(m_frameId))
            m_flags |= GM_STATUS_FLAG_MOUSE;
        if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_TRACK_VIEW) && !world.hasView(agent))
            m_flags |= GM_STATUS_FLAG_NO_VIEW;
        const unsigned name = FrameGetChild(m_frameId, GM_STATUS_CHILD_NAME);
        if (!player)
        {
            if (name)
                FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_AGENT, agent, 0);
            DropReady();
        }
        else
        {
            if (name)
                FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_PLAYER, player, 0);
            // The mark of another party member's readiness, in an outpost only.
            DropReady();
            // The old mark is always dropped first, so a frame reused for other players never has
            // two. Observers get none.
            if (world.partyMate(player) && world.outpost() && !world.observing())
            {
                const unsigned ready = FrameCreate(m_frameId, 0, GM_STATUS_CHILD_READY, GmAgentStatusMarkProc, 0, nullptr);
                FrameSetDepth(ready, 1);
                FrameSetMouseFlags(ready, 0, 0xFFFFFFFF);
                // Subscribed only while the mark exists; DropReady ends both together.
                FrameRegisterMsg(m_frameId, GM_STATUS_UI_PARTY_READY);
                // The mark is created without the hidden style, so this call hides it at once if
                // the player isn't ready.
                ShowReady();
            }
        }
        if (const unsigned action = FrameGetChild(m_frameId, GM_STATUS_CHILD_ACTION))
        {
            // The button takes only an agent with a view; one without leaves it empty.
            const bool valid = agent && GmWorldActionGetWorld().valid(agent);
            FrameSendMsg(action, CORE_BUTTON_MSG_AGENT, valid ? agent : 0, 0);
        }
        if (const unsigned dot = FrameGetChild(m_frameId, GM_STATUS_CHILD_DOT))
        {
            FrameSendMsg(dot, GM_STATUS_DOTS_MSG_SET_AGENT, agent, 0);
            FrameShow(dot, !(m_flags & GM_STATUS_FLAG_DISABLED));
        }
        Highlights();
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        // Must come after m_agent is set, since it compares the two. If this agent is the manual
        // target in an outpost, the parent is notified here too.
        TargetRule(world.manualTarget());
        RefreshBars();
        FrameRequestLayout(m_frameId);
    }

    // The ready mark goes with its subscription (a frame given an agent, or a player it is not
    // for, shows none).
    void DropReady()
    {
        // The child's existence also records that the subscription is active, so it is ended
        // exactly when there was a mark.
        if (const unsigned ready = FrameGetChild(m_frameId, GM_STATUS_CHILD_READY))
        {
            FrameDestroy(ready);
            FrameUnregisterMsg(m_frameId, GM_STATUS_UI_PARTY_READY);
        }
    }

    void ShowReady()
    {
        const unsigned ready = FrameGetChild(m_frameId, GM_STATUS_CHILD_READY);
        if (!ready)
            return;
        const bool shown = s_statusWorld->partyReady(m_player);
        // The name's position depends on whether the mark is shown, so a change needs a new
        // layout, while a repeated state costs nothing.
        if (shown != FrameIsShown(ready))
        {
            FrameShow(ready, shown);
            FrameRequestLayout(m_frameId);
        }
    }

    void Enable(bool enabled)
    {
        // The old state is read before the flag is changed, so repeated calls stop here and send
        // nothing to the children.
        const bool was = !(m_flags & GM_STATUS_FLAG_DISABLED);
        SetFlag(GM_STATUS_FLAG_DISABLED, !enabled);
        if (was == enabled)
            return;
        if (const unsigned dot = FrameGetChild(m_frameId, GM_STATUS_CHILD_DOT))
            FrameShow(dot, enabled);
        if (const unsigned name = FrameGetChild(m_frameId, GM_STATUS_CHILD_NAME))
            FrameSendMsg(name, GM_NAME_PLATE_MSG_SHOW_NAME, enabled, 0);
        // In an outpost a disabled frame still takes the mouse, so its entry can be clicked;
        // elsewhere it lets the mouse through.
        if (enabled || s_statusWorld->outpost())
            FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        else
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        RefreshBars();
        Highlights();
    }

    // The target rule: on an outpost a target change never takes the mark away.
    void TargetRule(uint32_t manual)
    {
        const bool mine = m_agent && m_agent == manual;
        // Remembering the old flags limits the work in Highlights to real changes, since target
        // broadcasts also arrive for other agents.
        const uint32_t before = m_flags;
        if (mine)
            m_flags |= GM_STATUS_FLAG_TARGET;
        else if (!s_statusWorld->outpost())
            m_flags &= ~GM_STATUS_FLAG_TARGET;
        if (before != m_flags)
            Highlights();
        // Sent each time this agent is the manual target, even if the mark was set before, so the
        // parent also hears of a repeated selection.
        if (mine && s_statusWorld->outpost())
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 1, 0);
    }

    void Highlights()
    {
        const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        // The bars show hover and target only with the highlight style, but the name's colour
        // follows the flags in every frame that has a name.
        if (styles & GM_STATUS_STYLE_HIGHLIGHT)
            for (uint32_t code : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY})
                if (const unsigned bar = Bar(code))
                {
                    FrameSendMsg(bar, UI_PROGRESS_MSG_OPTION1, (m_flags & GM_STATUS_FLAG_MOUSE) ? 1 : 0, 0);
                    FrameSendMsg(bar, UI_PROGRESS_MSG_OPTION2, (m_flags & GM_STATUS_FLAG_TARGET) ? 1 : 0, 0);
                }
        if (const unsigned name = FrameGetChild(m_frameId, GM_STATUS_CHILD_NAME))
            FrameSendMsg(name, GM_NAME_PLATE_MSG_SET_COLOR, GmStatusNameColour(m_flags, styles), 0);
    }

    void SendBar(unsigned bar, const GmStatusBarValues& v, uint32_t fill, uint32_t second)
    {
        // Without text a null pointer is sent, which replaces the number left by an earlier
        // update.
        const uint16_t* text = v.hasText ? TextEncodeStringArgs(4, 1, (unsigned)v.text, 0) : nullptr;
        FrameSendMsg(bar, 86, v.current, 0);
        FrameSendMsg(bar, 90, (uintptr_t)text, 0);
        FrameSendMsg(bar, UI_PROGRESS_MSG_SECOND_VALUE, v.cap, 0);
        // The marks are signed. Widening through intptr_t keeps a value like -1 negative on a
        // 64-bit build.
        FrameSendMsg(bar, UI_PROGRESS_MSG_ARROWS, (uintptr_t)(intptr_t)v.marks, 0);
        FrameSendMsg(bar, UI_PROGRESS_MSG_TEAM_COLOR, second, 0);
        FrameSendMsg(bar, UI_PROGRESS_MSG_STAT_SKIN, fill, 0);
    }

    void EmptyBar(unsigned bar, uint32_t fill)
    {
        // Going through SendBar overwrites the text, marks and colours too, so nothing of the
        // previous agent remains.
        SendBar(bar, {0, GM_STATUS_BAR_SCALE, 0, false, 0}, fill, 8);
    }

    void RefreshBars()
    {
        const GmStatusWorld& world = *s_statusWorld;
        const bool values = FrameTestStyles(m_frameId, GM_STATUS_STYLE_VALUES) != 0;
        const bool disabled = m_flags & GM_STATUS_FLAG_DISABLED;
        const bool data = m_agent && world.hasCharData(m_agent);
        if (const unsigned energy = Bar(GM_STATUS_CHILD_ENERGY))
        {
            // Disabled wins over data, so a disabled frame shows an empty bar with fill 2 even for
            // a living agent. An agent without data gets fill 8.
            if (disabled)
                EmptyBar(energy, 2);
            else if (data)
            {
                AvCharStatBar record = {};
                world.energy(m_agent, &record);
                // The game's record is copied into the module's own type, so that the calculation
                // in GmStatusBarFromRecord doesn't depend on the agent view.
                const GmStatRecord r = {record.fraction, record.maximum, record.valueRate, record.limit, record.status};
                SendBar(energy, GmStatusBarFromRecord(r, values, 0.33f, 0, 0), 3, 8);
            }
            else
                EmptyBar(energy, 8);
        }
        if (const unsigned health = Bar(GM_STATUS_CHILD_HEALTH))
        {
            // Follows the order used for energy, with one more case: with no data, the
            // full-without-data style draws a full bar instead of an empty one.
            if (disabled)
                EmptyBar(health, 2);
            else if (data)
            {
                AvCharStatBar record = {};
                world.health(m_agent, &record);
                const GmStatRecord r = {record.fraction, record.maximum, record.valueRate, record.limit, record.status};
                // This style moves the colour to the second slot and keeps fill 5. Without a view
                // the index is 7, the same fallback the game's table uses.
                if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_CHAR_COLOUR))
                    SendBar(health, GmStatusBarFromRecord(r, values, 2, 1, 0), 5,
                            world.hasView(m_agent) ? world.charColourIndex(m_agent) : 7);
                else
                {
                    // The first matching flag wins, in the order 0x40, 0x1, 0x400, so flags 0x41
                    // give fill 7 and not 0. Flag 0x20 doesn't affect the fill; it passes 0.8 to
                    // the calculation on the next line.
                    const uint32_t fill = (r.viewFlags & 0x40) ? 7 : (r.viewFlags & 0x1) ? 0 : (r.viewFlags & 0x400) ? 1 : 5;
                    SendBar(health, GmStatusBarFromRecord(r, values, 2, 1, (r.viewFlags & 0x20) ? 0.8f : 0), fill, 8);
                }
            }
            else if (FrameTestStyles(m_frameId, GM_STATUS_STYLE_FULL_WITHOUT_DATA))
                SendBar(health, GmStatusBarFromRecord({1, 1, 0, 1, 0}, values, 2, 1, 0), 5, 8);
            else
                EmptyBar(health, 8);
        }
    }
};

// ---- The target frame ---------------------------------------------------------------------------

uintptr_t IClearFaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Added on top of the engine button's procedure, so it sees messages first; what it doesn't
    // answer goes on through FrameDefProc.
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & 0x1)
            {
                uint32_t pushed = 0;
                FrameSendMsg(hdr.frameId, CTLBTN_MSG_GET_PUSHED, 0, (uintptr_t)&pushed);
                // Pushed wins over hover. The faces lie side by side, 16 units each, so pushed is
                // cut from x 32 of the 64-wide art.
                const unsigned face = pushed ? 2 : FrameIsUnderMouse(hdr.frameId) ? 1 : 0;
                UiAddArt(hdr.frameId, paint.client, GM_TARGET_CLEAR_ART, {64, 16}, {16.0f * face, 0}, {16, 16},
                         UI_ART_OP, 0, 0);
            }
            break;
        }
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = {16, 16}; return 0;
        // The face art is the whole button: no border, and not the engine button's grey face.
        case FRAME_MSG_GET_INSETS: *(Rect*)lparam = {0, 0, 0, 0}; return 0;
        case FRAME_MSG_ELEMENT:
            // Answering element 0 here keeps the button's own face from being drawn, while other
            // elements still reach it.
            if (((const FrameElementMsg*)wparam)->element == 0)
                return 0;
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CGmTarget : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        // The content of the broadcast is ignored; Update reads both targets again from the world
        // table.
        if (hdr.msgId != GM_STATUS_UI_TARGET)
            return false;
        *result = 0;
        Update();
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        // The frame itself takes no mouse input, and neither does its background. The status frame
        // and the clear button handle their own.
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameCreate(m_frameId, 0x20100, GM_TARGET_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
        const unsigned background =
            FrameCreate(m_frameId, 0x80, GM_TARGET_CHILD_BACKGROUND, UiCtlTipFrameProc, 0, nullptr);
        FrameSetDepth(background, -1);
        FrameSetMouseFlags(background, 0, 0xFFFFFFFF);
        // The engine button with its faces over it.
        const unsigned clear = FrameCreate(m_frameId, 0x100, GM_TARGET_CHILD_CLEAR, CtlBtnProc, 0, nullptr);
        FrameAddClass(clear, IClearFaceProc, 0);
        FrameSetDepth(clear, 1);
        // Needs all three children, so it runs after they are created, and it shows a target that
        // was chosen before this frame existed.
        Update();
        FrameRegisterMsg(m_frameId, GM_STATUS_UI_TARGET);
    }

    void OnFrameQueryRect(Rect* insets) override
    {
        ASSERT_TEXT(insets, "clientBorder");
        *insets = {0, 1, 0, 2};
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // Only the target is cleared here. The frame hides when the resulting change is broadcast,
        // so all frames follow the same path.
        if (notify.childCode == GM_TARGET_CHILD_CLEAR && notify.notifyId == GM_TARGET_NOTIFY_CLEAR)
            s_statusWorld->clearTarget();
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // A fifth of the width, limited by the height on offer: 200 wide gives 40 high.
        msg->result = {msg->availableWidth, std::min(0.2f * msg->availableWidth, msg->availableHeight)};
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const bool small = FrameTestStyles(m_frameId, 0x1000) != 0;
        const float ix = small ? 3 : 7, iy = small ? 3 : 9;
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, GM_TARGET_CHILD_BACKGROUND), {0, 0}, {w, h});
        // For 200 x 40 with the large margins, 186 x 22 remain inside. The clear button is 16
        // square at (177, 12), and the status frame gets 168 x 22, which leaves a gap of 2. The
        // maximum keeps sizes from going negative in a tiny frame.
        const float innerW = std::max(0.0f, w - 2 * ix), innerH = std::max(0.0f, h - 2 * iy);
        const float side = std::min(16.0f, innerH);
        FrameSetRect(FrameGetChild(m_frameId, GM_TARGET_CHILD_CLEAR), {ix + innerW - side, iy + (innerH - side) / 2},
                     {side, side});
        FrameSetRect(FrameGetChild(m_frameId, GM_TARGET_CHILD_STATUS), {ix, iy},
                     {std::max(0.0f, innerW - side - 2), innerH});
    }

private:
    void Update()
    {
        const GmStatusWorld& world = *s_statusWorld;
        const uint32_t target = world.target(), manual = world.manualTarget();
        const unsigned status = FrameGetChild(m_frameId, GM_TARGET_CHILD_STATUS);
        const unsigned background = FrameGetChild(m_frameId, GM_TARGET_CHILD_BACKGROUND);
        const unsigned clear = FrameGetChild(m_frameId, GM_TARGET_CHILD_CLEAR);
        // Sent even when the frame is about to be hidden, so the status child doesn't hold on to
        // an old agent.
        FrameSendMsg(status, GM_STATUS_MSG_SET_AGENT, target, 0);
        // A target alone is not enough; one must also have been chosen manually.
        const bool show = target && manual;
        if (show)
        {
            // Has to be tested before the FrameShow calls below. A frame already on screen
            // brightens from 0.65 to 1 over 0.25 to mark the update, while a newly shown one
            // starts at full opacity.
            if (FrameIsShown(status))
                FrameFadeOpacity(status, 0.65f, 1, 0.25f, FRAME_FADE_FROM_SOURCE);
            else
                FrameFadeOpacity(status, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
            const uint32_t tint = GmTargetTint(world, target);
            // The colour is passed by address and lives until the end of this block.
            FrameSendMsg(background, UI_CTL_MSG_SET_COLOR, (uintptr_t)&tint, 0);
        }
        FrameShow(status, show);
        FrameShow(background, show);
        FrameShow(clear, show);
    }
};

} // namespace

const GmStatusWorld& GmStatusWorldGet()
{
    return *s_statusWorld;
}

void GmStatusWorldSetForTests(const GmStatusWorld* world)
{
    // The pointer is stored, not the table, so a test's table must stay alive until it is
    // replaced.
    s_statusWorld = world ? world : &GAME_WORLD;
}

uint32_t GmTargetTint(const GmStatusWorld& world, uint32_t target)
{
    // Zero means no tint. The outpost and the missing view are tested first, so the allegiance,
    // team and name colour are only asked for a target with a view.
    if (world.outpost() || !world.hasView(target))
        return 0;
    // Under this mission flag only targets of allegiance 3 go on to the remaining tests.
    if ((world.missionFlags() & 0x20000) && world.allegiance(target) != 3)
        return 0;
    if (world.teamIsNonCode(target))
        return 0;
    // Keeps the name's colour but replaces its alpha with 0x80, so 0xFFFFCC00 becomes 0x80FFCC00.
    return (world.nameColour(target) & 0x00FFFFFF) | 0x80000000;
}

uintptr_t GmAgentStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmAgentStatus>(hdr, wparam, lparam);
}

uintptr_t GmAgentStatusMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // IMarkProc is local to this file; this function gives it a name that can be used from
    // outside.
    return IMarkProc(hdr, wparam, lparam);
}

uintptr_t GmTargetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmTarget>(hdr, wparam, lparam);
}
