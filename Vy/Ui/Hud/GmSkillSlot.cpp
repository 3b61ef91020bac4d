// The skill slot: one hot key of an agent shown through a skill image, its clicks, drops and
// drags, and the placing of skills.
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmHudHooks.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Read together with a skill's counterpart in GmSkSlotPlaceSkill: a skill with this flag and a
// counterpart below SKILLS goes on the bar as that counterpart.
constexpr uint32_t SKILL_FLAG_LINKED = 0x400000;
constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
// Tested on a skill that a placement pushed off the bar: with this flag its removal is told in the
// chat, without it the skill leaves silently.
constexpr uint32_t SKILL_FLAG_LIMITED = 0x80000;
constexpr uint32_t SKILL_REPLACED = 3068;
constexpr uint32_t SKILL_REPLACEMENT = 411;
// The slot's answer to a skill it would take. The code that reads the answer back tests only for
// zero or not zero, so 0 must stay the value for a refusal.
constexpr int32_t DROP_EFFECT_ACCEPT = 3;
constexpr uint32_t SLOT_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t IMAGE_STYLES = 0x2080;
constexpr uint32_t DARKENER_STYLES = 0x80;
constexpr uint32_t DARKENER_COLOR = 0xA0000000;
constexpr uint32_t PREF_NO_BAR_TIPS = 52;
constexpr uint32_t PREF_DECK_SEED = 34;
// The key actions of the hot keys follow one another from here, so hot key 2 shows the key bound
// to action 164 + 2 = 166.
constexpr uint32_t KEY_USE_SKILL_FIRST = 164;
// The same mark is compared with the remaining time in milliseconds and with a skill's recharge in
// seconds. It must be tested before either number is used as a time.
constexpr uint32_t RECHARGE_ENDLESS = 0x7FFFFFFF;
constexpr uint32_t CALL_KIND_SKILL_BAR = 9; // the kind word of the call request
constexpr uint32_t DRAG_CURSOR_ACCEPTED = 9075, DRAG_CURSOR_REFUSED = 8957;
constexpr uint32_t DRAG_CURSOR_REFUSED_MARK = 89820; // laid over the refused art
constexpr uint32_t FREE_DECK_MISSION_FIRST = 721, FREE_DECK_MISSION_LAST = 725;
constexpr uint32_t FRAME_MSG_MOUSE_OVER_CHANGED = FRAME_MSG_MOUSE_FOCUS; // 78: the frame under the mouse

// The character client's messages about hot keys.
enum : uint32_t
{
    // Word 0 of these messages is the agent. The disabled change then carries the hot key and its
    // state; the pending, active and recharge messages carry the skill, its copy and then the
    // value, so a slot matches those by skill and copy and not by hot key.
    UI_MSG_SKILL_ADRENALINE_GAIN = 0x10000058,
    UI_MSG_SKILL_ADRENALINE_CHANGED = 0x10000059,
    UI_MSG_SKILL_DISABLED_CHANGED = 0x1000005A,
    UI_MSG_SKILL_PENDING_CHANGED = 0x1000005B,
    UI_MSG_SKILL_ACTIVE_CHANGED = 0x1000005C,
    UI_MSG_SKILL_RECHARGE_STARTED = 0x1000005D,
    UI_MSG_SKILL_HOTKEY_CHANGED = 0x1000005E,
};

// Null until a procedure is set, and null counts each skill as usable.
GmSkUsableHereProc s_usableHere;
// Counts the times any slot forgot what it last read (its image was told something apart from a
// refresh, or its agent changed): a bar's memo of its last pass holds while this stays the same.
uint32_t s_slotsForgotten = 0;

bool SameState(const GmSkHotKeyState& a, const GmSkHotKeyState& b)
{
    return a.skill == b.skill && a.copy == b.copy && a.adrenaline == b.adrenaline && a.rechargeMs == b.rechargeMs &&
           a.marks == b.marks;
}

uint32_t IMapKind()
{
    return MissionCliGetMap();
}

bool IIsHero(uint32_t agent)
{
    return CharCliHeroFindByAgent(agent) != nullptr;
}

// The unlocked skills are a bit array in 32-bit words: skill 70 is bit 6 of word 2, as 70 / 32 = 2
// and 70 % 32 = 6. A skill past the end of the array, or no array, counts as not unlocked.
bool IHeroUnlocked(uint32_t skill)
{
    const std::vector<uint32_t>* bits = nullptr;
    AccountCliGetUnlockedSkills(&bits);
    return bits && skill / 32 < bits->size() && ((*bits)[skill / 32] >> (skill % 32)) & 1;
}

bool IDisabled(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsDisabled(agent, hotKey) != 0;
}

bool IPending(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsPending(agent, hotKey) != 0;
}

bool IActive(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsActive(agent, hotKey) != 0;
}

// The target is read at the moment of use, so the skill goes to whatever is selected when the
// click arrives.
void IUse(uint32_t agent, unsigned hotKey)
{
    CharCliSkillUseHotKey(agent, hotKey, AvSelectGetTarget(), 0);
}

uint32_t IDeckSeed()
{
    return PrefGetValue(PREF_DECK_SEED);
}

void IPostChat(const uint16_t* coded, unsigned channel)
{
    ChatLogAdd(coded, channel);
}

// Hot keys' states through the world's single entries (the character client keeps them apart).
void IHotKeyStatesOneByOne(uint32_t agent, uint32_t mask, GmSkHotKeyState out[CHAR_SKILL_HOTKEYS_SHOWN])
{
    // The entries are taken from the current world and not from CHAR_CLI_WORLD, so this also
    // serves a world set by GmSkSetWorld that brings no hotKeyStates of its own.
    const GmSkBarWorld& world = GmSkGetWorld();
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
    {
        // An entry outside the mask is left as the caller made it. A caller that reads such
        // entries has to clear the array first.
        if (!((mask >> k) & 1))
            continue;
        GmSkHotKeyState& key = out[k];
        key = {};
        world.getHotKey(agent, k, &key.skill, &key.copy);
        key.adrenaline = world.adrenaline(agent, k);
        key.rechargeMs = world.rechargeMs(agent, k);
        key.marks = (world.disabled(agent, k) ? (uint32_t)GM_SK_HOTKEY_DISABLED : 0u) |
                    (world.pending(agent, k) ? (uint32_t)GM_SK_HOTKEY_PENDING : 0u) |
                    (world.active(agent, k) ? (uint32_t)GM_SK_HOTKEY_ACTIVE : 0u);
    }
}

// The entries are matched to the fields of GmSkBarWorld by position, so a field added or moved
// there needs the same change here.
const GmSkBarWorld CHAR_CLI_WORLD = {
    IMapKind,
    CharCliAgentGetControlled,
    IIsHero,
    CharCliSkillGetHotKeyState,
    CharCliHotKeySet,
    CharCliHotKeySwap,
    CharCliSkillGetCopies,
    IHeroUnlocked,
    CharCliHotKeyGetAdrenaline,
    IDisabled,
    IPending,
    IActive,
    CharCliHotKeyGetRecharge,
    IUse,
    CharCliHotKeyUse,
    CharCliHotKeyCancel,
    CharCliSendMsg25,
    MissionCliGetMission,
    IDeckSeed,
    IPostChat,
    IHotKeyStatesOneByOne,
    [] { return HudWorldGet().callKeyDown(); },
    CharCliSendMsg35,
};

// Points at the character client's table or at the filled copy inside GmSkSetWorld, and is not
// null at any time, so GmSkGetWorld can return a reference without a test.
const GmSkBarWorld* s_skWorld = &CHAR_CLI_WORLD;

// An empty hot key counts as usable, which keeps an empty slot from being dimmed.
bool IUsableHere(uint32_t skill)
{
    return !skill || !s_usableHere || s_usableHere(skill);
}

// The slot keeps two memories to spare its image repeated messages. m_read holds what the last
// refresh read and lets a whole refresh be skipped; m_sent holds what the image was last told and
// lets a single message be skipped. A state message sent outside a refresh makes m_read unknown
// through Forget, since the image may then differ from what that refresh showed. New state
// messages should go through ImageState, SendRecharge or SendAdrenaline to keep both memories
// right.
class CGmSkillSlot : public UiCtlInstance
{
public:
    // A slot without an agent matches no message, even one whose first word is 0.
    bool Mine(const uint32_t* words) const { return words && m_agentId && words[0] == m_agentId; }
    // What the slot last read is what its image shows.
    bool ReadKnown() const { return m_read.known; }

    // True means the message is one the slot knows, even when it concerns another agent and
    // nothing was done; false is left for messages it does not know.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* words = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case SKILL_SLOT_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
            case SKILL_SLOT_MSG_SET_MODE:
            {
                const GmSkBarMode* mode = (const GmSkBarMode*)wparam;
                ASSERT_TEXT(mode->modeEdge < SKILL_BAR_MODE_EDGES, "msg.modeEdge < SKILL_BAR_MODE_EDGES");
                ASSERT_TEXT(mode->modeType < SKILL_BAR_MODE_TYPES, "msg.modeType < SKILL_BAR_MODE_TYPES");
                if (mode->modeEdge != m_modeEdge || mode->modeType != m_modeType)
                {
                    m_modeEdge = mode->modeEdge;
                    m_modeType = mode->modeType;
                    PlaceTip();
                }
                return true;
            }
            case UI_MSG_SKILL_ADRENALINE_GAIN:
                if (Mine(words))
                {
                    // The timer moves the image's fill on its own: the next refresh says it again.
                    m_sent.known &= ~SentBit(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE);
                    Forget();
                    // The image gets the address of the words after the agent, which points into
                    // the message itself and holds only while the message is being handled.
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (uintptr_t)&words[1]);
                }
                return true;
            case UI_MSG_SKILL_ADRENALINE_CHANGED:
                // The message only says that something changed: the value is read from the world
                // again, not taken from the words.
                if (Mine(words))
                    SendAdrenaline();
                return true;
            case UI_MSG_SKILL_DISABLED_CHANGED:
                // This message names the hot key itself, so it is matched by index and reaches the
                // slot even when its hot key is empty.
                if (Mine(words) && words[1] == m_hotKey)
                {
                    ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK, words[2] != 0);
                    // For a hero the tip's hint depends on the disabled state, so the tip follows
                    // the mark. The state comes from the message and is not asked of the world
                    // again.
                    UpdateTip(words[2] != 0);
                }
                return true;
            case UI_MSG_SKILL_PENDING_CHANGED:
                if (MineSkill(words))
                    ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, words[3] != 0);
                return true;
            case UI_MSG_SKILL_ACTIVE_CHANGED:
                if (MineSkill(words))
                    ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, words[3] != 0);
                return true;
            case UI_MSG_SKILL_RECHARGE_STARTED:
                if (MineSkill(words))
                {
                    GmSkImageTime recharge;
                    // The time lies in the message as plain words; copying its bytes avoids
                    // reading them through a pointer of another type.
                    memcpy(&recharge, &words[3], sizeof(recharge));
                    SendRecharge(recharge);
                }
                return true;
            case UI_MSG_SKILL_HOTKEY_CHANGED:
                // Reached by a slot that registered for the broadcast itself. A slot under a bar
                // gets the same OnSkillBarMsg call from GmSkSlotsOnSkillBarMsg, with values read
                // once for the whole bar.
                if (Mine(words))
                {
                    const GmSkHotKeyState key = ReadState();
                    OnSkillBarMsg(key, MapOf(key), MissionOf(key));
                }
                return true;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_NO_BAR_TIPS)
                    UpdateTip();
                return true;
            case UI_MSG_DECK_BUILDER_DARKEN: SetDarkened(wparam != 0); return true;
            case UI_MSG_HINT_HIGHLIGHT:
                // Hints 6 and up name the hot keys in order, so hint 8 flashes hot key 2, and only
                // on the controlled agent's slot.
                if (wparam == 6 + m_hotKey && m_agentId && m_agentId == GmSkGetWorld().controlledAgent())
                    Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_hotKey = (uint32_t)createParam;
        // The creation parameter is the hot key's index and stays the same for the slot's life. It
        // is used as an array index and a shift count, so it must be in range from here on.
        ASSERT_TEXT(m_hotKey < CHAR_SKILL_HOTKEYS_SHOWN, "m_hotKey < CHAR_SKILL_HOTKEYS");
        const unsigned image = FrameCreate(m_frameId, IMAGE_STYLES, SKILL_SLOT_CHILD_IMAGE,
                                           GmCtlSkImageProc, 0, nullptr);
        if (image)
        {
            FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
            FrameSetDepth(image, 0);
        }
        // The image must exist by now. Image drops a message when there is no child, while m_sent
        // would still note it as told and hold back the next equal one.
        Refresh();
        PlaceTip();
        UpdateKeyLabel();
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameGamepadSetFlags(m_frameId, SLOT_GAMEPAD_FLAGS, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
        if (DeckBuilderButton())
            FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_OVER_CHANGED);
        // The hot-key change (the character client's skill-bar broadcast) reaches a slot under a
        // bar through the bar, which passes it on to its eight slots at once.
        const unsigned parent = FrameGetParent(m_frameId);
        // The bar answers 1 when it takes the slot. The pointer is converted to UiCtlInstance*
        // before it becomes a number, because the receiver can only turn it back into that same
        // type; OnFrameDestroy sends it in the same form.
        m_underBar = parent && FrameHasClass(parent, GmSkBarProc) &&
                     FrameSendMsg(parent, SKILL_BAR_MSG_ADD_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this) == 1;
        // The loop stops before the hot-key change, which is registered below only for a slot that
        // no bar took. Registering it for both would handle the change twice.
        for (uint32_t msg = UI_MSG_SKILL_ADRENALINE_GAIN; msg < UI_MSG_SKILL_HOTKEY_CHANGED; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        if (!m_underBar)
            FrameRegisterMsg(m_frameId, UI_MSG_SKILL_HOTKEY_CHANGED);
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_DECK_BUILDER_DARKEN);
        FrameRegisterMsg(m_frameId, UI_MSG_HINT_HIGHLIGHT);
    }

    void OnFrameDestroy() override
    {
        // The bar was given a raw pointer to this slot, so it has to be told before the slot is
        // gone.
        if (m_underBar)
            if (const unsigned parent = FrameGetParent(m_frameId))
                FrameSendMsg(parent, SKILL_BAR_MSG_REMOVE_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this);
    }

    // The hot key of this slot's agent changed: read it again; a new skill on a game map flashes.
    // Under a bar, the bar has read the hot key, the map kind and the mission for its slots.
    void OnSkillBarMsg(const GmSkHotKeyState& key, uint32_t map, uint32_t mission)
    {
        // Taken before the refresh, which overwrites m_skillId through TakeHotKey.
        const uint32_t before = m_skillId;
        Refresh(key, map, mission);
        if (m_skillId && m_skillId != before && map == MISSION_MAP_GAME)
            Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
    }

    void OnFrameKeyRemap() override { UpdateKeyLabel(); }

    // The first matching case takes the click: toggling a hero's hot key, calling the bar to the
    // party, opening the deck builder, using the skill, and last starting a drag. On a game map a
    // usable slot ends at the use, so its skills cannot be dragged there; the same slot on an
    // outpost goes on to the drag.
    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // The click acts on the hot key as it is now, which may be newer than what the image
        // shows.
        ReadHotKey();
        const GmSkBarWorld& world = GmSkGetWorld();
        const bool hero = m_agentId && world.isHero(m_agentId);
        if (hero && m_skillId)
        {
            uint32_t suppressing = 0;
            // The answer comes back through the address: a listener sets the number during the
            // broadcast, and with no listener it stays 0 and the click goes on.
            FrameBroadcastMsg(UI_MSG_QUERY_SUPPRESSING_ACTIONS, (uintptr_t)&suppressing, 0);
            if (suppressing)
            {
                world.heroToggle(m_agentId, m_hotKey);
                return;
            }
        }
        // On an outpost the call key calls the agent's bar to the party instead.
        if (world.callKeyDown() && world.mapKind() == MISSION_MAP_OUTPOST)
        {
            world.sendCall(CALL_KIND_SKILL_BAR, m_agentId);
            return;
        }
        if (DeckBuilderButton())
        {
            const uint32_t record[1] = {m_agentId};
            FrameBroadcastMsg(UI_MSG_OPEN_DECK_BUILDER, (uintptr_t)record, 0);
            return;
        }
        if (FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE))
        {
            if (!m_skillId)
                return;
            if (world.mapKind() == MISSION_MAP_GAME)
            {
                // The controlled agent uses its own skill and a hero is ordered to. For another
                // agent the click does nothing, yet it still returns, so no drag begins.
                if (m_agentId == world.controlledAgent())
                    world.use(m_agentId, m_hotKey);
                else if (hero)
                {
                    // A second click on a hero's hot key that is already active takes the order
                    // back instead of giving it again.
                    if (world.active(m_agentId, m_hotKey))
                        world.heroCancel(m_agentId, m_hotKey);
                    else
                        world.heroUse(m_agentId, m_hotKey, AvSelectGetTarget());
                }
                return;
            }
        }
        if (!m_skillId)
            return;
        // The record carries the source hot key, so a drop on another slot can swap the two. An
        // index equal to CHAR_SKILL_HOTKEYS_SHOWN stands for a skill that comes from no hot key,
        // which Drop places instead.
        const GmSkillDrag drag = {m_skillId, m_agentId, m_hotKey};
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, MOUSE_OP_DRAG_SKILL, &drag, sizeof(drag));
        // The skill follows the pointer at the size of the slot's image, held at its centre (made
        // after the start, which ends any other drag and its frame).
        if (const unsigned image = FrameGetChild(m_frameId, SKILL_SLOT_CHILD_IMAGE))
        {
            const Rect r = FrameGetOuterRect(image);
            const Vec2 size = {r.x1 - r.x0, r.y1 - r.y0};
            if (const unsigned dragged =
                    FrameCreateDragFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2}))
                FrameSendMsg(dragged, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId, 0);
        }
    }

    void OnFrameMouseHover(bool entered) override
    {
        // A deck builder button is lit by MouseOverChanged together with its neighbours; lighting
        // it here as well would let the two disagree.
        if (DeckBuilderButton())
            return;
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, entered && m_skillId);
    }

    void MouseOverChanged(unsigned frameUnder)
    {
        const unsigned parent = FrameGetParent(m_frameId);
        // The pointer counts as over when it is on the parent or on anything inside it, so the
        // buttons that share a parent light up and go dark together, whichever of them is under
        // the pointer.
        const bool over = frameUnder && (frameUnder == parent || FrameIsAncestor(parent, frameUnder));
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, over);
    }

    void DragOver(const FrameDragMsg& msg)
    {
        if (msg.kind != MOUSE_OP_DRAG_SKILL || !msg.data)
            return;
        ReadHotKey();
        const GmSkillDrag& drag = *(const GmSkillDrag*)msg.data;
        // A slot takes a skill of its own agent that it does not already hold. On an outpost it
        // may come from anywhere; on other maps only from another hot key, so there the bar can be
        // reordered but gets no new skills.
        const bool accept = m_agentId && drag.agentId == m_agentId && drag.skillId != m_skillId &&
                            (GmSkGetWorld().mapKind() == MISSION_MAP_OUTPOST ||
                             drag.hotKeyIndex != CHAR_SKILL_HOTKEYS_SHOWN);
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, accept);
        // While a drag is over the slot, acceptance is an address to write the answer to. In
        // DragFeedback and DragEnd the same field holds the answer itself, cast to a number, and
        // must not be followed.
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = accept ? DROP_EFFECT_ACCEPT : 0;
    }

    void DragLeave() { Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, 0); }

    void Drop(const FrameDragMsg& msg)
    {
        // Drops of another kind are not the slot's.
        if (msg.kind != MOUSE_OP_DRAG_SKILL || !msg.data)
            return;
        // The mark is cleared before the checks below, so a drop that turns out to be refused does
        // not leave the slot marked.
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, 0);
        const GmSkillDrag& drag = *(const GmSkillDrag*)msg.data;
        // An index equal to CHAR_SKILL_HOTKEYS_SHOWN passes, since it marks a skill from outside
        // the hot keys; only larger ones are refused.
        if (!drag.skillId || !drag.agentId || drag.hotKeyIndex > CHAR_SKILL_HOTKEYS_SHOWN ||
            drag.agentId != m_agentId)
            return;
        ReadHotKey();
        if (drag.skillId == m_skillId)
            return;
        const GmSkBarWorld& world = GmSkGetWorld();
        if (drag.hotKeyIndex == CHAR_SKILL_HOTKEYS_SHOWN)
            GmSkSlotPlaceSkill(m_agentId, m_hotKey, drag.skillId);
        else
        {
            uint32_t skill = 0, copy = 0;
            world.getHotKey(m_agentId, drag.hotKeyIndex, &skill, &copy);
            // The source may have changed while the drag went on. With a skill dragged from hot
            // key 2 to hot key 5, the two are swapped only if hot key 2 still holds that skill;
            // otherwise the drop does nothing.
            if (skill == drag.skillId)
                world.swapHotKeys(m_agentId, drag.hotKeyIndex, m_hotKey);
        }
    }

    // What the target under the pointer would do with the skill shows in the cursor.
    void DragFeedback(const FrameDragMsg& msg)
    {
        if (msg.kind != MOUSE_OP_DRAG_SKILL)
            return;
        const GmSkSlotDragCursor cursor = GmSkSlotDragCursorFor((int32_t)(intptr_t)msg.acceptance);
        char16_t name[UI_ART_NAME_CHARS];
        FrameSetCursorArt(m_frameId, UiArtName(cursor.art, name), {0, 0});
        if (cursor.picture)
            FrameSetCursorFile(m_frameId, UiArtName(cursor.picture, name));
    }

    // This runs on the slot the drag started from, so m_hotKey below is the source of the skill
    // and not the place of the drop.
    void DragEnd(const FrameDragMsg& msg)
    {
        if (msg.kind != MOUSE_OP_DRAG_SKILL)
            return;
        FrameClearCursor(m_frameId);
        FrameDestroyDragFrame();
        // Dropped off the bar where nothing took it: the skill leaves the bar. A drop the bar
        // itself refused (its own skill onto another slot) keeps it.
        if ((intptr_t)msg.acceptance != 0 || !m_agentId)
            return;
        const Rect client = FrameGetClientRect(m_frameId);
        // The message gives the point relative to the slot, and the bar's rectangle needs it in
        // the slot's own outer space. A slot at x0 = 150 with msg.x = -60 gives 90, which lies
        // outside a bar that starts at 100, so the skill is removed.
        const Vec2 at = {client.x0 + msg.x, client.y0 + msg.y};
        const Rect bar = FrameGetClientRect(FrameGetParent(m_frameId));
        if (at.x >= bar.x0 && at.x < bar.x1 && at.y >= bar.y0 && at.y < bar.y1)
            return;
        // Skill 0 with copy 0 is how a hot key is emptied.
        GmSkGetWorld().setHotKey(m_agentId, m_hotKey, 0, 0);
    }

private:
    bool DeckBuilderButton() const
    {
        return FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) != 0;
    }

    // The copy is compared too, because one skill may sit in several hot keys of the same agent
    // under different copy numbers, and the message is about one of them.
    bool MineSkill(const uint32_t* words) const
    {
        return Mine(words) && m_skillId && words[1] == m_skillId && words[2] == m_skillCopy;
    }

    void Image(uint32_t msg, uintptr_t wparam)
    {
        if (const unsigned image = FrameGetChild(m_frameId, SKILL_SLOT_CHILD_IMAGE))
            FrameSendMsg(image, msg, wparam, 0);
    }

    // The next refresh looks at everything, and no bar may take its last refresh as this slot's.
    void Forget()
    {
        m_read.known = false;
        ++s_slotsForgotten;
    }

    // The image's state messages go through these: each remembers what it last said, and a
    // refresh that finds the same state sends nothing.
    static uint32_t SentBit(uint32_t msg) { return 1u << (msg - GM_CTL_SKILL_IMAGE_MSG_FLASH); }

    void ImageState(uint32_t msg, uintptr_t wparam)
    {
        const uint32_t bit = SentBit(msg);
        uintptr_t& last = m_sent.value[msg - GM_CTL_SKILL_IMAGE_MSG_FLASH];
        Forget(); // told apart from a refresh: the next one looks at everything
        if ((m_sent.known & bit) && last == wparam)
            return;
        m_sent.known |= bit;
        last = wparam;
        Image(msg, wparam);
    }

    void SendRecharge(const GmSkImageTime& recharge)
    {
        Forget();
        const uint32_t bit = SentBit(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE);
        // Infinity equals itself, so an endless recharge compares as unchanged and is sent once,
        // like a finite one that was read twice with the same numbers.
        if ((m_sent.known & bit) && m_sent.recharge.remaining == recharge.remaining &&
            m_sent.recharge.total == recharge.total)
            return;
        m_sent.known |= bit;
        m_sent.recharge = recharge;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
    }

    void SetAgent(uint32_t agent)
    {
        if (agent == m_agentId)
            return;
        m_agentId = agent;
        // The new agent may have the same skill and state on the same map, and Refresh would then
        // skip its work, though the tip also depends on the agent.
        Forget();
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
        Refresh();
        UpdateKeyLabel();
        uint32_t darken = 0;
        // The slot asks for the present darkening itself, as it may get its agent after
        // UI_MSG_DECK_BUILDER_DARKEN was broadcast. With no answer the number stays 0 and the slot
        // is not darkened.
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_QUERY_DARKEN, (uintptr_t)&darken, 0);
        SetDarkened(darken != 0);
    }

    // The character client's word for the hot key now, which may run ahead of its broadcast.
    void ReadHotKey()
    {
        uint32_t skill = 0, copy = 0;
        if (m_agentId)
            GmSkGetWorld().getHotKey(m_agentId, m_hotKey, &skill, &copy);
        // Without an agent this passes 0 and 0, so the slot counts as empty.
        TakeHotKey(skill, copy);
    }

    // Both ways of reading a hot key end here, and m_skillId is set nowhere else. It is therefore
    // below SKILLS wherever it is used to look up the skill's data; a number out of range is
    // logged and becomes an empty hot key.
    void TakeHotKey(uint32_t skill, uint32_t copy)
    {
        m_skillId = skill;
        m_skillCopy = copy;
        if (m_skillId >= SKILLS)
        {
            LogMsg(LOG_ERROR, "Skill slot: hot key %u holds skill %u", m_hotKey, m_skillId);
            m_skillId = m_skillCopy = 0;
        }
    }

    void SendAdrenaline()
    {
        const bool game = GmSkGetWorld().mapKind() == MISSION_MAP_GAME;
        SendAdrenaline(m_skillId && game ? GmSkGetWorld().adrenaline(m_agentId, m_hotKey) : 0, game);
    }

    // The hot key's adrenaline with a skill on a game map; otherwise none.
    void SendAdrenaline(uint32_t adrenaline, bool game)
    {
        const bool shown = m_skillId && game;
        // A skill that needs no adrenaline and an empty hot key both give {0, 0}. That is why
        // adrenalineShown is compared as well: the first is sent as a record, the second as a
        // null.
        const GmSkImageAdrenaline a = {shown ? adrenaline : 0,
                                       shown ? (uint32_t)ConstSkillGetData(m_skillId)->adrenaline : 0u};
        Forget();
        const uint32_t bit = SentBit(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE);
        if ((m_sent.known & bit) && m_sent.adrenalineShown == shown && m_sent.adrenaline.value == a.value &&
            m_sent.adrenaline.needed == a.needed)
            return;
        m_sent.known |= bit;
        m_sent.adrenalineShown = shown;
        m_sent.adrenaline = a;
        // The address is that of a local, so it holds only until the send returns.
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, shown ? (uintptr_t)&a : 0);
    }

    void Refresh()
    {
        const GmSkHotKeyState key = ReadState();
        Refresh(key, MapOf(key), MissionOf(key));
    }

    // An empty hot key shows the same on every map: the map and mission are read only for a skill.
    static uint32_t MapOf(const GmSkHotKeyState& key) { return key.skill ? GmSkGetWorld().mapKind() : 0; }
    static uint32_t MissionOf(const GmSkHotKeyState& key) { return key.skill ? GmSkGetWorld().mission() : 0; }

    GmSkHotKeyState ReadState() const
    {
        // The world writes at the hot key's own index, so a full array is needed even for one key:
        // hot key 3 asks with mask 8 and is read from keys[3]. Without an agent the cleared entry
        // is returned, which is an empty hot key.
        GmSkHotKeyState keys[CHAR_SKILL_HOTKEYS_SHOWN] = {};
        if (m_agentId)
            GmSkGetWorld().hotKeyStates(m_agentId, 1u << m_hotKey, keys);
        return keys[m_hotKey];
    }

    void Refresh(const GmSkHotKeyState& key, uint32_t map, uint32_t mission)
    {
        // The same hot key on the same map and mission as last time: the image shows it already.
        if (!m_read.known || !SameState(m_read.key, key) || m_read.map != map || m_read.mission != mission)
            RefreshImage(key, map, mission);
    }

    void RefreshImage(const GmSkHotKeyState& key, uint32_t map, uint32_t mission)
    {
        // This comes first because the lines below use the checked m_skillId and not key.skill. A
        // skill number out of range is thus shown as an empty hot key in each of them.
        TakeHotKey(key.skill, key.copy);
        const bool has = m_skillId != 0;
        const bool game = map == MISSION_MAP_GAME;
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId);
        SendAdrenaline(has && game ? key.adrenaline : 0, game);
        const bool disabled = has && (key.marks & GM_SK_HOTKEY_DISABLED);
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK, disabled);
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, has && (key.marks & GM_SK_HOTKEY_PENDING));
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, has && (key.marks & GM_SK_HOTKEY_ACTIVE));
        // An empty hot key gives {0, 0}, which also ends a recharge still showing from the skill
        // that was there before.
        SendRecharge(GmSkSlotRecharge(has ? key.rechargeMs : 0, has ? ConstSkillGetData(m_skillId)->recharge : 0));
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, !IUsableHere(m_skillId));
        ImageState(GM_CTL_SKILL_IMAGE_MSG_SET_OVERLAY_FLAG,
                   has && game && FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE));
        UpdateTip(disabled);
        // This has to be last: the sends above each call Forget and would make the memory unknown
        // again. The key is kept as it was read, not as TakeHotKey corrected it, so a bad skill
        // number compares equal next time and is not processed on each refresh.
        m_read = {true, key, map, mission};
    }

    void UpdateKeyLabel()
    {
        // The label is for a usable slot of the controlled agent, since the key acts on that
        // agent's bar. Action 0 tells the image to show none.
        const bool label = FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE) &&
                           !FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_NO_KEY_LABEL) && m_agentId &&
                           m_agentId == GmSkGetWorld().controlledAgent();
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ACTION, label ? KEY_USE_SKILL_FIRST + m_hotKey : 0);
    }

    void UpdateTip() { UpdateTip(m_skillId && m_agentId && GmSkGetWorld().disabled(m_agentId, m_hotKey)); }

    void UpdateTip(bool disabled)
    {
        GmTipSkillCreate record = {};
        // The preference hides the tips of a bar, but a slot with the always-tip style shows its
        // tip regardless. An empty hot key leaves the record zero, which means no tip.
        if (m_skillId && !(PrefGetFlag(PREF_NO_BAR_TIPS) && !FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_ALWAYS_TIP)))
        {
            uint32_t flags = 0;
            // Only a hero's slot gets a hint: how to enable the hot key when it is disabled, and
            // the key hint otherwise.
            if (m_agentId && GmSkGetWorld().isHero(m_agentId))
                flags = disabled ? GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT : GM_TIP_SKILL_FLAG_SHOW_KEY_HINT;
            record = {m_skillId, flags, 0, m_agentId, 0};
        }
        // The same tip as last time stays as it is.
        if (m_tipKnown && record.skillId == m_tip.skillId && record.flags == m_tip.flags &&
            record.agentId == m_tip.agentId)
            return;
        m_tipKnown = true;
        m_tip = record;
        if (!record.skillId)
        {
            FrameClearTip(m_frameId);
            return;
        }
        FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&record, sizeof(record));
        PlaceTip();
    }

    void PlaceTip()
    {
        // Until SKILL_SLOT_MSG_SET_MODE arrives both numbers are one past the last valid one, and
        // there is no layout row to read. The creation and the first tip both come through here in
        // that state.
        if (m_modeEdge >= SKILL_BAR_MODE_EDGES || m_modeType >= SKILL_BAR_MODE_TYPES)
            return;
        const GmSkBarLayout& row = *GmSkBarGetLayout(m_modeType, m_modeEdge);
        FrameSetTipPosition(m_frameId, row.tipFlags, row.tipValue, &row.tipOffset);
    }

    void SetDarkened(bool darken)
    {
        // For a slot that is not a deck builder button the request becomes false, which equals its
        // starting state, so it returns on the next line.
        darken = darken && DeckBuilderButton();
        if (darken == m_darkened)
            return;
        m_darkened = darken;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, darken);
        const unsigned darkener = FrameGetChild(m_frameId, SKILL_SLOT_CHILD_DARKENER);
        if (!darken)
        {
            // m_darkened and the darkener child change together: darkened means there is exactly
            // this child. The early return above keeps a repeated request from creating or
            // destroying it twice.
            ASSERT_TEXT(darkener, "darkenerFrameId");
            FrameDestroy(darkener);
            return;
        }
        ASSERT_TEXT(!darkener, "!darkenerFrameId");
        const unsigned made = FrameCreate(m_frameId, DARKENER_STYLES, SKILL_SLOT_CHILD_DARKENER,
                                          GmSkSlotDarkenerProc, 0, nullptr);
        if (made)
        {
            FrameSetMouseFlags(made, 0, 0xFFFFFFFF);
            FrameSetDepth(made, 2);
        }
    }

    uint32_t m_agentId = 0;
    uint32_t m_hotKey = 0;
    bool m_darkened = false;
    // The hot key's skill as last read, 0 for none. A click or a drag reads it without telling the
    // image, so it may be newer than what the image and m_read hold.
    uint32_t m_skillId = 0;
    // The counts serve as the value for no mode yet, which PlaceTip recognises because they are
    // out of range.
    uint32_t m_modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t m_modeType = SKILL_BAR_MODE_TYPES;
    uint32_t m_skillCopy = 0;
    bool m_underBar = false; // the bar passes the skill-bar broadcast on

    // What the image was last told (a bit in `known` for each state message said at least once).
    struct SentToImage
    {
        uint32_t known = 0;
        // Holds the messages whose whole state is the number sent. Adrenaline and recharge are
        // sent by address, and an address says nothing about a change, so their contents are kept
        // in the fields below.
        uintptr_t value[GM_CTL_SKILL_IMAGE_MSG_SET_SKILL - GM_CTL_SKILL_IMAGE_MSG_FLASH + 1] = {};
        bool adrenalineShown = false;
        GmSkImageAdrenaline adrenaline = {};
        GmSkImageTime recharge = {};
    } m_sent;
    // What the last refresh read (`known` false: the next refresh looks at everything).
    struct ReadState
    {
        bool known = false;
        GmSkHotKeyState key = {};
        uint32_t map = 0;
        uint32_t mission = 0;
    } m_read;
    // A zero m_tip is also a real state, the one with no tip. This flag tells it from not yet set,
    // so the first update reaches the frame even for an empty hot key.
    bool m_tipKnown = false;
    GmTipSkillCreate m_tip = {};
};

} // namespace

// The bar's share of a hot-key change: it reads the agent's hot keys, the map and the mission once
// and hands them to the slots of that agent. If they equal what the memo kept from the last pass,
// no slot is touched.
void GmSkSlotsOnSkillBarMsg(UiCtlInstance* const slots[CHAR_SKILL_HOTKEYS_SHOWN], const uint32_t* words,
                            GmSkBarMemo* memo)
{
    if (!words)
        return;
    const uint32_t agent = words[0];
    // The memo holds while no slot forgot what it read since the bar's last pass for this agent:
    // then every slot of the mask read what the memo keeps.
    const bool remembered = memo->known && memo->agent == agent && memo->forgotten == s_slotsForgotten;
    // A remembered mask is used without looking at the slots again, so a memo may be kept only
    // while the array holds the same slots. A null entry is skipped in the loop below only when
    // the mask is built anew.
    uint32_t mask = remembered ? memo->mask : 0;
    if (!remembered)
        for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
            if (slots[k] && static_cast<CGmSkillSlot*>(slots[k])->Mine(words))
                mask |= 1u << k;
    // That no slot belongs to this agent is remembered too, and its next message ends here without
    // the loop. A slot that later takes the agent raises s_slotsForgotten in SetAgent, which ends
    // the memo.
    if (!mask)
    {
        *memo = {true, agent, 0, s_slotsForgotten, 0, 0, {}};
        return;
    }
    // The hot keys of the slots of the message's agent, read at once.
    const GmSkBarWorld& world = GmSkGetWorld();
    constexpr uint32_t ALL = (1u << CHAR_SKILL_HOTKEYS_SHOWN) - 1;
    // With a full mask the array is left unset, so hotKeyStates has to write each field of the
    // entries asked for; the loop and the comparison below read them whole.
    GmSkHotKeyState keys[CHAR_SKILL_HOTKEYS_SHOWN]; // all read when every slot is the agent's
    if (mask != ALL)
        memset(keys, 0, sizeof(keys));
    world.hotKeyStates(agent, mask, keys);
    // The hot keys outside the mask are zero here (cleared before the read) as in the memo (which
    // keeps only the mask's), so both are read whole, without a test a key.
    // An empty hot key shows the same on every map: the map and mission are read only for skills.
    uint32_t skills = 0;
    // The skills are joined bit by bit, so the result is 0 only when each hot key is empty. It
    // serves as a yes or no and is not itself a skill.
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
        skills |= keys[k].skill;
    const uint32_t map = skills ? world.mapKind() : 0, mission = skills ? world.mission() : 0;
    static_assert(sizeof(keys) == sizeof(memo->keys), "the memo keeps every hot key");
    if (remembered && map == memo->map && mission == memo->mission && !memcmp(keys, memo->keys, sizeof(keys)))
        return; // every slot shows this already
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
        if ((mask >> k) & 1)
            static_cast<CGmSkillSlot*>(slots[k])->OnSkillBarMsg(keys[k], keys[k].skill ? map : 0,
                                                                keys[k].skill ? mission : 0);
    // What a slot's image was told as a result of another's refresh is not in the memo: a slot
    // that forgot after its own refresh leaves the memo unknown.
    bool known = true;
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
        known = known && (!((mask >> k) & 1) || static_cast<CGmSkillSlot*>(slots[k])->ReadKnown());
    *memo = {known, agent, mask, s_slotsForgotten, map, mission, {}};
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
        if ((mask >> k) & 1)
            memo->keys[k] = keys[k];
}

// Any answer other than 0 counts as accepted. A picture of 0 means there is nothing to lay over
// the cursor, and DragFeedback then sets none.
GmSkSlotDragCursor GmSkSlotDragCursorFor(int32_t effect)
{
    if (effect)
        return {DRAG_CURSOR_ACCEPTED, 0};
    return {DRAG_CURSOR_REFUSED, DRAG_CURSOR_REFUSED_MARK};
}

uintptr_t GmSkSlotDarkenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT && wparam)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
            UiAddSolidQuad(hdr.frameId, paint.client, DARKENER_COLOR, 0);
    }
    // The default handling follows for the paint message as well, after the quad has been added.
    return FrameDefProc(hdr, wparam, lparam);
}

void GmSkSetWorld(const GmSkBarWorld* world)
{
    if (!world)
    {
        s_skWorld = &CHAR_CLI_WORLD;
        return;
    }
    // A world that leaves entries out gets quiet ones: nothing shown, nothing used.
    static GmSkBarWorld s_filled;
    // The table is copied, so the caller's need not outlive the call, and a later change to it has
    // no effect until it is set again. There is one such copy: setting a second world overwrites
    // it in place, also for a reference taken earlier from GmSkGetWorld.
    s_filled = *world;
    if (!s_filled.adrenaline)
        s_filled.adrenaline = [](uint32_t, unsigned) { return 0u; };
    if (!s_filled.disabled)
        s_filled.disabled = [](uint32_t, unsigned) { return false; };
    if (!s_filled.pending)
        s_filled.pending = [](uint32_t, unsigned) { return false; };
    if (!s_filled.active)
        s_filled.active = [](uint32_t, unsigned) { return false; };
    if (!s_filled.rechargeMs)
        s_filled.rechargeMs = [](uint32_t, unsigned) { return 0u; };
    if (!s_filled.use)
        s_filled.use = [](uint32_t, unsigned) {};
    if (!s_filled.heroUse)
        s_filled.heroUse = [](uint32_t, unsigned, uint32_t) {};
    if (!s_filled.heroCancel)
        s_filled.heroCancel = [](uint32_t, unsigned) {};
    if (!s_filled.heroToggle)
        s_filled.heroToggle = [](uint32_t, unsigned) {};
    if (!s_filled.mission)
        s_filled.mission = [] { return 0u; };
    if (!s_filled.deckSeed)
        s_filled.deckSeed = [] { return 0u; };
    if (!s_filled.postChat)
        s_filled.postChat = [](const uint16_t*, unsigned) {};
    if (!s_filled.hotKeyStates)
        s_filled.hotKeyStates = IHotKeyStatesOneByOne;
    if (!s_filled.callKeyDown)
        s_filled.callKeyDown = [] { return false; };
    if (!s_filled.sendCall)
        s_filled.sendCall = [](uint32_t, uint32_t) {};
    s_skWorld = &s_filled;
}

const GmSkBarWorld& GmSkGetWorld()
{
    return *s_skWorld;
}

void GmSkSetUsableHereProc(GmSkUsableHereProc proc)
{
    s_usableHere = proc;
}

// Turns milliseconds left and the skill's recharge in seconds into the pair the image takes. 2500
// ms of an 8 second recharge gives {2.5, 8}; nothing left gives {0, 0}.
GmSkImageTime GmSkSlotRecharge(uint32_t remainingMs, uint32_t skillRechargeSeconds)
{
    if (!remainingMs)
        return {0, 0};
    if (remainingMs == RECHARGE_ENDLESS)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return {inf, inf};
    }
    const float remaining = (float)remainingMs / 1000;
    float total = skillRechargeSeconds == RECHARGE_ENDLESS ? remaining : (float)skillRechargeSeconds;
    // The time left may exceed the skill's own recharge: 12000 ms with a skill of 8 seconds gives
    // {12, 12}. The total is thus not below the remaining time, and the part left does not go over
    // the whole.
    if (total < remaining)
        total = remaining;
    return {remaining, total};
}

// How many copies of the skill the agent may have on its bar at once. Zero forbids placing it,
// which is the answer for an agent that is neither the controlled one nor a hero.
uint32_t GmSkSlotCopiesAllowed(uint32_t agent, uint32_t skill)
{
    const GmSkBarWorld& world = GmSkGetWorld();
    if (agent == world.controlledAgent())
    {
        uint32_t copies = world.copiesOwned(skill);
        const uint32_t mission = world.mission();
        if (ConstSealedDeckIsDeckMission(mission))
        {
            const ConstSkillData* row = ConstSkillGetData(skill);
            const bool elite = (row->flags & SKILL_FLAG_ELITE) != 0;
            const uint32_t seed = world.deckSeed();
            // The deck is looked up for the skill's own profession and then for profession 0. A
            // skill found there counts as one copy, whatever number is owned; for one not found,
            // or with seed 0, the count from copiesOwned stays.
            if (seed && (ConstSealedDeckContains(skill, seed, row->profession, elite) ||
                         ConstSealedDeckContains(skill, seed, 0, elite)))
                copies = 1;
        }
        // Both ends are included: on missions 721 to 725 the controlled agent may place one copy
        // of a skill without owning it.
        if (mission >= FREE_DECK_MISSION_FIRST && mission <= FREE_DECK_MISSION_LAST)
            copies = 1;
        return copies;
    }
    if (world.isHero(agent))
    {
        if (!world.heroUnlocked(skill))
        {
            LogMsg(LOG_ERROR, "Skill slot: skill %u is not unlocked for heroes", skill);
            return 0;
        }
        return 1;
    }
    return 0;
}

// Places a skill in a hot key and makes room for it: the skill is first exchanged for the one that
// stands in for it, then a free copy number is chosen, or copy 0 is moved when none is free. False
// means that nothing on the bar was changed.
bool GmSkSlotPlaceSkill(uint32_t agent, unsigned hotKey, uint32_t skill)
{
    const GmSkBarWorld& world = GmSkGetWorld();
    if (!skill || skill >= SKILLS || hotKey >= CHAR_SKILL_HOTKEYS_SHOWN)
    {
        LogMsg(LOG_ERROR, "Skill slot: cannot place skill %u in hot key %u", skill, hotKey);
        return false;
    }
    const ConstSkillData* row = ConstSkillGetData(skill);
    if (row->counterpart < SKILLS && (row->flags & SKILL_FLAG_LINKED))
        skill = row->counterpart;
    // Comes after the counterpart step, so a counterpart that is itself the replaced skill is
    // exchanged too. The copies below are counted for the final skill.
    if (skill == SKILL_REPLACED)
        skill = SKILL_REPLACEMENT;

    const uint32_t copies = GmSkSlotCopiesAllowed(agent, skill);
    if (!copies)
        return false;

    uint32_t bar[CHAR_SKILL_HOTKEYS_SHOWN] = {};
    uint32_t used = 0;
    unsigned hotKeyOfCopyZero = CHAR_SKILL_HOTKEYS_SHOWN;
    // Counts down, so if copy 0 were found in several hot keys, the lowest of them would be kept
    // as the one to move.
    for (unsigned k = CHAR_SKILL_HOTKEYS_SHOWN; k--;)
    {
        uint32_t s = 0, copy = 0;
        world.getHotKey(agent, k, &s, &copy);
        // A skill number out of range is taken as empty, since bar is used below to look up skill
        // data.
        bar[k] = s < SKILLS ? s : 0;
        // The limit on the copy keeps the shift within the 32 bits of used.
        if (s == skill && copy < 32)
        {
            used |= 1u << copy;
            if (copy == 0)
                hotKeyOfCopyZero = k;
        }
    }
    // The lowest number not in use: with copies 0 and 2 on the bar, used is binary 101 and the
    // result is 1. If all 32 are in use the loop stops at 32.
    uint32_t freeCopy = 0;
    while (freeCopy < 32 && (used >> freeCopy) & 1)
        ++freeCopy;
    // With one copy allowed and copy 0 on the bar, the free number is 1, which is not below 1, so
    // the skill moves. With two allowed it is placed a second time as copy 1.
    if (freeCopy >= copies)
    {
        // Every copy the agent may have is on the bar: copy 0 moves here.
        if (hotKeyOfCopyZero == CHAR_SKILL_HOTKEYS_SHOWN)
            return false;
        // The old place is emptied before the new one is set, so copy 0 is not in two hot keys at
        // once. If it already sits in the target, it is cleared and set again there.
        world.setHotKey(agent, hotKeyOfCopyZero, 0, 0);
        freeCopy = 0;
    }
    else
    {
        // The result has a bit for each hot key whose skill cannot stay beside the new one. It is
        // worked out from the bar as read above, before anything is changed.
        const uint32_t conflicts = ConstSkillGetBarConflicts(skill, hotKey, bar);
        for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
            if ((conflicts >> k) & 1)
            {
                world.setHotKey(agent, k, 0, 0);
                // The name for the chat has to come from the earlier reading, because the hot key
                // itself has just been emptied.
                const uint32_t removed = bar[k];
                if (removed && (ConstSkillGetData(removed)->flags & SKILL_FLAG_LIMITED))
                    world.postChat(TextEncodeStringArgs(SKILL_SLOT_LIMITED_TEXT,
                                                        (unsigned)TEXT_PARAM_CODED_FIRST,
                                                        TextEncodeString(ConstSkillGetData(removed)->name), 0u),
                                   SKILL_SLOT_CHAT_CHANNEL);
            }
    }
    // Whatever the target still holds is replaced here without a message; only the skills removed
    // for a conflict can be told in the chat.
    world.setHotKey(agent, hotKey, skill, freeCopy);
    return true;
}

uintptr_t GmSkSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const bool drag = hdr.msgId == FRAME_MSG_DRAG_OVER || hdr.msgId == FRAME_MSG_DROP ||
                      hdr.msgId == FRAME_MSG_DRAG_END || hdr.msgId == FRAME_MSG_DRAG_MOVE;
    // The drag messages may arrive while the frame has no slot object, so the object's pointer is
    // tested before it is used. Messages of other kinds of drag pass this test and are turned away
    // inside the methods.
    if (drag && hdr.param && *hdr.param && wparam)
    {
        CGmSkillSlot* slot = UiCtlInstance::Ptr<CGmSkillSlot>(hdr);
        const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_DRAG_OVER)
            slot->DragOver(*msg);
        else if (hdr.msgId == FRAME_MSG_DROP)
            slot->Drop(*msg);
        else if (hdr.msgId == FRAME_MSG_DRAG_MOVE)
            slot->DragFeedback(*msg);
        else
            slot->DragEnd(*msg);
    }
    else if (hdr.msgId == FRAME_MSG_DRAG_TARGET && !wparam && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<CGmSkillSlot>(hdr)->DragLeave();
    else if (hdr.msgId == FRAME_MSG_MOUSE_OVER_CHANGED && hdr.param && *hdr.param && wparam &&
             FrameTestStyles(hdr.frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        UiCtlInstance::Ptr<CGmSkillSlot>(hdr)->MouseOverChanged(*(const uint32_t*)wparam);
    // The drag and mouse messages handled above are passed on as well, and the remaining ones
    // reach the slot's methods from here.
    return UiCtlInstance::FrameProc<CGmSkillSlot>(hdr, wparam, lparam);
}
