// The player's input on the world: key commands (GmViewKeys.h), a left click on an agent or the
// ground (GmViewOnWorldClick), the right button's drag turning the camera and the wheel zooming
// it, the agent under the cursor, what is dragged onto the world, and the children's
// notifications (GmViewInput.h).
#include "Vy/Ui/GameView/GmViewInput.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewLocal.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmProximity.h"
#include "Vy/Ui/Hud/GmStartMenuIcon.h"
#include "Vy/Ui/Hud/GmWorldAction.h"
#include "Vy/Ui/Hud/HudMobile.h"
#include "Vy/Ui/Hud/HudStartMenu.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Items/GmGoldEdit.h"
#include "Vy/Ui/Items/GmItemHelpers.h"
#include "Vy/Ui/Items/GmItemSplit.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPlace.h"

#include <cmath>

namespace
{

// Turns pointer, touch, drag and child-frame messages into calls on the camera, walking, items and
// dialogs. The message handlers keep the last pointer position and mark the hover dirty;
// GmViewInputHoverStep, run separately, picks the agent from that state and sets the cursor art.
// Game calls mostly go through a replaceable function table, s_inputWorld, so tests can stand in
// for the client. Item and gold drops take two passes: a drop opens a prompt, and the prompt's
// answer comes back through GmViewOnNotify, which does the sending. GmViewInputReset returns the
// shared pointer state to its defaults.
constexpr int32_t NO_TOUCH = -1;

bool s_inputRightHeld;
// Kept in the raw message order, not the order IInputButtonBits makes. The hover step only tests
// whether any of the low three bits is set, so the order makes no difference there.
uint32_t s_inputButtons; // the held buttons as the mouse messages count them
Vec2 s_inputCursor;      // the last pointer position over the view, in the camera's screen units
uint32_t s_inputCursorArt; // the art the last hovered agent set; 0: the default
// Also read by the gadget item drag, both to judge the target and to log the drop, so it must be
// refreshed by the hover step while a drag is under way.
uint32_t s_inputHovered;   // the agent under the cursor at the last hover step
int32_t s_inputTouch = NO_TOUCH; // the touch the camera zone follows

// ---- The real game ----------------------------------------------------------------------------

void IInputRealCursor(unsigned view, uint32_t file)
{
    // File 0 is the default cursor: the view's own art is cleared and no art name is built.
    if (!file)
    {
        FrameClearCursor(view);
        return;
    }
    char16_t name[UI_ART_NAME_CHARS];
    FrameSetCursorArt(view, UiArtName(file, name), {0, 0});
}

bool IInputRealCursorShown()
{
    return FrameIsCursorShown();
}

// Agents can leave between the pick and this question, so an agent that fails validation reads as
// allegiance 0 instead of being looked up.
uint32_t IInputRealAllegiance(uint32_t agent)
{
    return AvValidate(agent) ? CharCliAgentGetAllegiance(agent) : 0;
}

uint32_t IInputRealGadgetFlags(uint32_t agent)
{
    return AvValidate(agent) ? AvGadgetGetFlags(agent) : 0;
}

void IInputRealDropGold(uint32_t amount)
{
    // The map kind is tested again at sending time, because the gold prompt can be answered after
    // the map it was opened on has changed; outside a game map nothing is sent.
    if (MissionCliGetMap() == MISSION_MAP_GAME)
        CharCliSendDropGold(amount);
}

uint32_t IInputRealItemFlags(uint32_t item)
{
    // An item without data reads as having no flags. The drop query therefore checks itemValid
    // first, as zero flags alone would look like a droppable item.
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

const uint16_t* IInputRealItemName(uint32_t item)
{
    return ItemCliGetName(item, 0, ItemCliGetQuantity(item));
}

void IInputRealDropItem(uint32_t item, uint32_t count)
{
    CharCliSendDropItemCount(item, count);
}

void IInputRealMoveItem(uint32_t item, uint32_t count, uint32_t bag, uint32_t slot)
{
    GmItemMoveToBag({item, count, bag, slot});
}

void IInputRealItemMsg(uint32_t msg)
{
    // The numbers are the ones GmViewOnNotify passes: 122 when the plain salvage box is accepted,
    // 121 when the rare one is, 120 when either is cancelled. Any other number does nothing.
    switch (msg)
    {
        case 120:
            ItemCliSalvageCancel();
            break;
        case 121:
            ItemCliSalvageConfirm();
            break;
        case 122:
            ItemCliSalvageProceed();
            break;
        default:
            break;
    }
}

// The entries are matched to the fields of GmViewInputWorld by position. Several share a
// signature, such as the allegiance and gadget flag readers, so swapping two of those would still
// compile and quietly give wrong answers.
const GmViewInputWorld s_realInputWorld = {
    IInputRealCursor,      IInputRealCursorShown, AvGetType,          IInputRealAllegiance,
    IInputRealGadgetFlags, ItemCliGetGold,        IInputRealDropGold, ItemCliValidate,
    ItemCliGetQuantity,    IInputRealItemFlags,   ItemCliGetBagSlotAndCount, IInputRealItemName,
    IInputRealDropItem,    GmItemUseOnAgent,      IInputRealMoveItem, IInputRealItemMsg,
    EventQuit,             GmItemSplitProc,       MissionCliTeamGetCount,
};
// Calls read the table through this pointer at the time of use, so replacing it takes effect on
// the next message without registering anything again.
const GmViewInputWorld* s_inputWorld = &s_realInputWorld;
// When the last trade window closed (the view's file time), if one did.
bool s_tradeClosed;
uint64_t s_tradeClosedAt;

// The held buttons in the order the camera and the movement input count them: 0x1 left, 0x2
// middle, 0x4 right.
uint32_t IInputButtonBits(uint32_t buttonState)
{
    // The middle and right bits trade places. Left and right held arrive as 0x1 | 0x2 = 0x3 and
    // leave as 0x1 | 0x4 = 0x5; middle alone arrives as 0x4 and leaves as 0x2.
    return (buttonState & 0x1) | ((buttonState & 0x4) ? 0x2 : 0) | ((buttonState & 0x2) ? 0x4 : 0);
}

bool IInputObserving()
{
    return GmViewWorldGet().observing();
}

// A cinematic on a game map does not count, so gold and items dragged over the world are refused
// while one plays.
bool IInputOnGameMap()
{
    return GmViewWorldGet().mapKind() == MISSION_MAP_GAME && !GmViewWorldGet().cinematic();
}

// The pointer moved: a new position re-picks the hovered agent at the next hover step.
void IInputPointerMoved(const FrameMouseMsg& mouse)
{
    const Vec2 point = {mouse.x, mouse.y};
    // Messages that repeat the same position leave the hover clean, which spares the hover step
    // from announcing the same agent again.
    if (point.x != s_inputCursor.x || point.y != s_inputCursor.y)
    {
        s_inputCursor = point;
        GmViewSetFlag(GM_VIEW_FLAG_HOVER_DIRTY, true);
    }
    GmViewSetFlag(GM_VIEW_FLAG_CURSOR_VALID, mouse.value != 0);
    // A gadget item drag sets this flag to pick with the other filter; ordinary pointer motion
    // over the view puts the normal filter back.
    GmViewSetFlag(GM_VIEW_FLAG_CURSOR_LEFT, false);
    if (!IInputObserving())
        GmWalkMouseMoved(point);
}

// The art for an agent under the cursor: a hostile character's, anything else's, none.
uint32_t IInputCursorArt(uint32_t agent)
{
    const GmViewInputWorld& world = *s_inputWorld;
    const uint32_t type = agent ? world.viewType(agent) : 0;
    // Type 0 covers both no agent and one the view cannot name a type for; either way the cursor
    // goes back to the default art.
    if (!type)
        return 0;
    return type == GM_VIEW_TYPE_CHARACTER && world.allegiance(agent) == GM_VIEW_ALLEGIANCE_HOSTILE
               ? GM_VIEW_CURSOR_HOSTILE
               : GM_VIEW_CURSOR_AGENT;
}

uint32_t IInputDataWord(uintptr_t data, unsigned index)
{
    // The data is read as an array of 32-bit words. Null gives 0, but the length is not known
    // here, so a caller may only ask for an index that its kind of message carries.
    return data ? ((const uint32_t*)data)[index] : 0;
}

bool IInputItem(uint32_t item, const char* what)
{
    // Item 0 means no item and fails before the table is asked. Failures are logged with the
    // caller's description, so callers can simply return.
    if (item && s_inputWorld->itemValid(item))
        return true;
    LogMsg(LOG_ERROR, "Game view: %s for item %u, which is not valid", what, item);
    return false;
}

// A stack prompt's answer {item, count}.
bool IInputStackAnswer(uintptr_t data, uint32_t* item, uint32_t* count)
{
    *item = IInputDataWord(data, 0);
    *count = IInputDataWord(data, 1);
    // A zero item or count is a malformed answer and is logged. An item that has merely become
    // invalid since the prompt opened is refused silently by the last line.
    if (!*item || !*count)
    {
        LogMsg(LOG_ERROR, "Game view: a stack prompt answered item %u, count %u", *item, *count);
        return false;
    }
    return s_inputWorld->itemValid(*item);
}

// Asks a prompt (by its control message) for the {bag, slot} its item goes to.
bool IInputAskTarget(unsigned prompt, uint32_t msg, uint32_t target[2])
{
    // The target is cleared before the prompt is checked, so the caller's array is defined on each
    // path. The return value only says that a prompt was there to ask: one that leaves the message
    // unanswered yields true with {0, 0}.
    target[0] = target[1] = 0;
    if (!prompt)
        return false;
    FrameSendMsg(prompt, msg, 0, (uintptr_t)target);
    return true;
}

} // namespace

const GmViewInputWorld& GmViewInputWorldGet()
{
    return *s_inputWorld;
}

void GmViewInputWorldSetForTests(const GmViewInputWorld* world)
{
    // Null puts the real table back, which is how a test undoes its replacement. The pointer is
    // stored as given, so a test's table has to outlive its use.
    s_inputWorld = world ? world : &s_realInputWorld;
}

void GmViewInputRegister(unsigned view)
{
    GmViewRegisterKeys(view);
}

// Clears the pointer and touch state only. The time of the last closed trade is left alone, so the
// question asked before a drop soon after a trade still works after a reset.
void GmViewInputReset()
{
    s_inputRightHeld = false;
    s_inputButtons = 0;
    s_inputCursor = {0, 0};
    s_inputCursorArt = 0;
    s_inputHovered = 0;
    s_inputTouch = NO_TOUCH;
}

Vec2 GmViewInputCursor()
{
    return s_inputCursor;
}

uintptr_t GmViewInputKey(unsigned view, uint32_t msgId, const FrameKeyMsg& key)
{
    // Whatever is not a key-down is handled as a release, so callers must pass only key messages
    // here.
    return msgId == FRAME_MSG_KEY_DOWN ? GmViewOnKeyCommand(view, key) : GmViewOnKeyRelease(view, key);
}

// Returns 1 for a message it handled and 0 for one it did not know, so the caller can tell whether
// to look further.
uintptr_t GmViewInputMouse(unsigned view, uint32_t msgId, const FrameMouseMsg& mouse)
{
    // The view is a viewport frame: the frame system hands it pointer positions as the camera's
    // screen coordinates already, -1 to 1 across from the lower left.
    const Vec2 point = {mouse.x, mouse.y};
    switch (msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
            s_inputButtons = mouse.buttonState;
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            {
                // The state already includes the button just pressed, so 0x1 means left is down
                // alone and the press is a click on the world. With right also held the bits are
                // 0x5: the press only closes the popups and goes to the walk input, and nothing in
                // the world is clicked.
                if (IInputButtonBits(mouse.buttonState) == 0x1)
                    GmViewOnWorldClick(view, point, (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) != 0);
                else
                {
                    GmViewClosePopups(view);
                    GmWalkLeftPressed();
                }
            }
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
            {
                s_inputRightHeld = true;
                // Under capture the motion comes as FRAME_MSG_MOUSE_CAPTURED_MOVE, which feeds the
                // camera and leaves s_inputCursor where it was. The hover point therefore stays
                // put while the camera turns.
                FrameBeginMouseCapture(FRAME_MOUSE_BUTTON_RIGHT);
            }
            // Runs for each button, after the press itself has been handled, so the walk input
            // gets the complete set of held buttons and not only the one that changed.
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            IInputPointerMoved(mouse);
            return 1;
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
            // Captured motion arrives as the movement since the last event.
            GmCamInput(IInputButtonBits(mouse.buttonState), {mouse.x, mouse.y});
            return 1;
        case FRAME_MSG_MOUSE_UP:
            // The state after a release no longer holds that button. Once it falls to 0 the hover
            // step may change the hovered agent again.
            s_inputButtons = mouse.buttonState;
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
                GmWalkLeftReleased();
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
                s_inputRightHeld = false;
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_WHEEL:
            GmCamZoom(FrameMouseMsgAmount(mouse));
            return 1;
        default:
            return 0;
    }
}

// ---- Hover ------------------------------------------------------------------------------------

void GmViewInputHoverStep(unsigned view)
{
    // Picks the agent, announces it if allowed, then sets the art. The three are separate: the
    // pick and the art are renewed on each step, while the announcement waits for a dirty hover
    // with no hold and no button down.
    const GmViewInputWorld& world = *s_inputWorld;
    const GmMsgWorld& game = GmMsgWorldGet();
    const uint32_t flags = GmViewGetFlags();
    uint32_t agent = 0;
    // A hidden cursor drops the hover at once, even with a button down or the hover held, and
    // leaves agent at 0 so that the art falls back to the default too.
    if (!world.cursorShown())
        game.hover(0);
    else if (flags & GM_VIEW_FLAG_CURSOR_VALID)
    {
        const bool left = (flags & GM_VIEW_FLAG_CURSOR_LEFT) != 0;
        const uint32_t filter = IInputObserving() ? (left ? GM_PICK_FILTER_LEFT_OBSERVING : GM_PICK_FILTER_OBSERVING)
                                                  : (left ? GM_PICK_FILTER_LEFT_PLAYING : GM_PICK_FILTER_PLAYING);
        agent = game.pick(filter, s_inputCursor);
    }
    s_inputHovered = agent;
    // A hover held by an interface element, or a button held down, keeps the hovered agent.
    if ((flags & (GM_VIEW_FLAG_HOVER_DIRTY | GM_VIEW_FLAG_HOVER_HELD)) == GM_VIEW_FLAG_HOVER_DIRTY &&
        (s_inputButtons & 0x7) == 0)
    {
        // The dirty flag is cleared only once the agent has been announced. A move made during a
        // hold or a button press keeps it set, so the hover catches up on the first free step.
        game.hover(agent);
        GmViewSetFlag(GM_VIEW_FLAG_HOVER_DIRTY, false);
    }
    // The art follows what the agent is to the player, so a friend after a foe loses the foe's.
    const uint32_t art = IInputCursorArt(agent);
    // The frame is called only when the art changes, not on each step the pointer rests on the
    // same kind of agent.
    if (art != s_inputCursorArt)
    {
        s_inputCursorArt = art;
        world.cursor(view, art);
    }
}

void GmViewInputClearCursor(unsigned view)
{
    // The remembered art is zeroed along with the frame's cursor. If the two disagreed, the next
    // hover step would see no change and would not set the art again over the same agent.
    if (s_inputCursorArt)
    {
        s_inputCursorArt = 0;
        s_inputWorld->cursor(view, 0);
    }
}

// ---- Drag and drop ----------------------------------------------------------------------------

void GmViewOnDropQuery(unsigned view, const FrameDragMsg& query)
{
    (void)view;
    // The answer is written through this pointer. Kinds not listed, and some refusals below, leave
    // it untouched, so the value the caller put there beforehand stands as the answer.
    int32_t* out = (int32_t*)query.acceptance;
    if (!out)
        return;
    const GmViewInputWorld& world = *s_inputWorld;
    const uint32_t item = IInputDataWord(query.data, 0);
    switch (query.kind)
    {
        case GM_DRAG_COMPASS_MARKER:
            *out = 1;
            break;
        case GM_DRAG_GOLD:
            *out = IInputOnGameMap() ? GM_DROP_ACCEPT : 0;
            break;
        case GM_DRAG_ITEM:
            *out = IInputOnGameMap() && item && world.itemValid(item) && !(world.itemFlags(item) & GM_ITEM_FLAG_NO_DROP)
                       ? GM_DROP_ACCEPT
                       : 0;
            break;
        case GM_DRAG_BAG_ITEM:
        {
            // Both start at 0, so an invalid item, for which the lookup is skipped, fails on
            // bagSlot. Acceptance needs a non-zero bag slot together with a zero count: slot 2
            // with count 0 is accepted, slot 2 with count 5 is not.
            uint32_t bagSlot = 0, count = 0;
            if (item && world.itemValid(item))
                world.itemBagSlot(item, &bagSlot, &count);
            *out = IInputOnGameMap() && bagSlot && !count ? GM_DROP_ACCEPT : 0;
            break;
        }
        case GM_DRAG_KIND_7:
            *out = GM_DROP_ACCEPT;
            break;
        case GM_DRAG_SKILL:
            // Skills are accepted only in an outpost and only when the third data word does not
            // mark them as coming from outside the bar. Otherwise the answer is left as it was.
            if (GmViewWorldGet().mapKind() == MISSION_MAP_OUTPOST && IInputDataWord(query.data, 2) != GM_DRAG_SKILL_OUTSIDE_BAR)
                *out = GM_DROP_ACCEPT;
            break;
        case GM_DRAG_START_ITEM:
        case GM_DRAG_START_ICON:
            *out = (int32_t)query.kind;
            // The answer echoes the drag's own kind in place of the general accept value.
            break;
        case GM_DRAG_GADGET_ITEM:
        {
            // The dragged item follows the pointer over the world: what it would be given to is
            // the agent under it.
            const Vec2 point = {query.x, query.y};
            // Does the work of IInputPointerMoved for the drag, whose position arrives in the
            // query. Without it the hover step would go on picking at the place where the drag
            // began.
            if (point.x != s_inputCursor.x || point.y != s_inputCursor.y)
            {
                s_inputCursor = point;
                GmViewSetFlag(GM_VIEW_FLAG_HOVER_DIRTY, true);
            }
            GmViewSetFlag(GM_VIEW_FLAG_CURSOR_VALID | GM_VIEW_FLAG_CURSOR_LEFT, true);
            // This is the agent from the last hover step, not one picked at the point just stored,
            // so the answer trails the pointer until the next step. With no agent hovered, the
            // answer is not written.
            const uint32_t hovered = s_inputHovered;
            if (hovered)
                *out = world.viewType(hovered) == GM_VIEW_TYPE_GADGET &&
                               (world.gadgetFlags(hovered) & GM_GADGET_FLAG_TAKES_ITEM)
                           ? (int32_t)GM_DRAG_GADGET_ITEM
                           : 0;
            break;
        }
        default:
            break;
    }
}

void GmViewOnDrop(unsigned view, const FrameDragMsg& drop)
{
    const GmViewInputWorld& world = *s_inputWorld;
    switch (drop.kind)
    {
        case GM_DRAG_COMPASS_MARKER:
            // The compass handles its own markers, so the whole drop message is passed on to it.
            // Its reply is received but not used.
            if (const unsigned compass = FrameGetChild(view, GM_VIEW_CHILD_COMPASS))
            {
                uint32_t out = 0;
                FrameSendMsg(compass, FRAME_MSG_EX, (uintptr_t)&drop, (uintptr_t)&out);
            }
            break;
        case GM_DRAG_GOLD:
        {
            const uint32_t gold = world.gold();
            // There is nothing to choose below two coins: with 1 the coin is dropped without a
            // prompt, with 0 nothing happens.
            if (gold < 2)
            {
                if (gold)
                    world.dropGold(1);
                break;
            }
            // A prompt left from an earlier drop has the same child code, so it goes first; the
            // answer is later recognised in GmViewOnNotify by that code.
            GmViewRemoveChild(view, GM_VIEW_CHILD_GOLD_PROMPT);
            const GmGoldSplitCreate create = {TextEncodeString(GM_TEXT_GOLD_DROP_PROMPT),
                                              TextEncodeString(GM_TEXT_GOLD_DROP_OK)};
            if (const unsigned prompt =
                    GmViewCreatePart(view, 0, GM_VIEW_CHILD_GOLD_PROMPT, GM_HUD_PART_GOLD_PROMPT, (uintptr_t)&create))
                FrameAddClass(prompt, UiCtlDlgFrameProc, 0);
            break;
        }
        case GM_DRAG_ITEM:
        case GM_DRAG_BAG_ITEM:
        {
            const uint32_t item = IInputDataWord(drop.data, 0);
            // Both item kinds end in the same prompt, which itself decides between asking for a
            // count, asking for confirmation and dropping at once.
            if (IInputItem(item, "a drop on the world"))
                GmViewItemDropPrompt(view, item);
            break;
        }
        case GM_DRAG_GADGET_ITEM:
            // The item would be applied to the hovered agent, but no message of the game server's
            // does that: the drop is logged and nothing is sent.
            LogMsg(LOG_DEBUG, "Item %u dropped on agent %u: applying an item to an agent is not supported",
                   IInputDataWord(drop.data, 0), s_inputHovered);
            break;
        default:
            break;
    }
}

// ---- Item prompts -----------------------------------------------------------------------------

void GmViewItemDropPrompt(unsigned view, uint32_t item)
{
    // Chooses one of three ways. A stack gets a count prompt, a single item during or soon after a
    // trade gets a confirmation box, and any other single item is dropped immediately.
    const GmViewInputWorld& world = *s_inputWorld;
    if (!IInputItem(item, "a drop prompt"))
        return;
    if (world.itemQuantity(item) > 1)
    {
        // The count chosen here returns under GM_VIEW_CHILD_STACK_DROP. This branch returns before
        // the trade checks, so a stack does not get the trade question; the player already has the
        // count prompt to back out of.
        GmViewRemoveChild(view, GM_VIEW_CHILD_STACK_DROP);
        const GmItemSplitCreate create = {item, TextEncodeString(GM_TEXT_STACK_DROP_OK),
                                          TextEncodeString(GM_TEXT_STACK_DROP_PROMPT)};
        if (const unsigned prompt = FrameCreate(view, 0x30, GM_VIEW_CHILD_STACK_DROP, world.splitPrompt, (uintptr_t)&create, nullptr))
            FrameAddClass(prompt, UiCtlDlgFrameProc, 0);
        return;
    }
    // While a trade runs, and for a while after its window closed, a dropped item may be one the
    // player meant to offer: the drop asks first.
    const unsigned trade = DialogGetFrame(view, GM_DLG_TRADE);
    uint32_t ask = 0;
    // An open trade window is not enough by itself: it must also answer message 85 with a non-zero
    // value. If it does not, the time since the last closed trade is still considered.
    if (trade && FrameSendMsg(trade, 85, 0, 0))
        ask = GM_TEXT_DROP_WHILE_TRADING;
    else if (s_tradeClosed && GmViewWorldGet().fileTime() - s_tradeClosedAt < GM_DROP_AFTER_TRADE_FILETIME)
        ask = GM_TEXT_DROP_AFTER_TRADING;
    if (!ask)
    {
        world.dropItem(item, 1);
        return;
    }
    GmViewRemoveChild(view, GM_VIEW_CHILD_ITEM_DROP_CONFIRM);
    const uint16_t* text = TextEncodeStringArgs(ask, (unsigned)TEXT_PARAM_CODED_FIRST, world.itemName(item), 0u);
    // The box keeps the item in its user data, as its accept notification carries no item.
    // GmViewOnNotify reads it back from there and validates it again.
    if (const unsigned box = GmViewConfirmBox(view, GM_ITEM_DROP_CONFIRM_STYLES, GM_VIEW_CHILD_ITEM_DROP_CONFIRM, text))
        FrameSetUserData(box, item);
}

// Starts the period in which a single dropped item asks first. Each call restarts it from the
// current file time.
void GmViewNoteTradeClosed()
{
    s_tradeClosed = true;
    s_tradeClosedAt = GmViewWorldGet().fileTime();
}

void GmViewInputResetForTests()
{
    s_tradeClosed = false;
    s_tradeClosedAt = 0;
}

// Opens the prompt that splits a stack towards a given bag and slot. The target is stored in the
// prompt itself and fetched back when the player accepts, so the view keeps no record of it.
void GmViewItemSplitPrompt(unsigned view, uint32_t item, uint32_t bag, uint32_t slot)
{
    if (!IInputItem(item, "a split prompt"))
        return;
    GmViewRemoveChild(view, GM_VIEW_CHILD_STACK_SPLIT);
    const GmItemSplitCreate create = {item, TextEncodeString(GM_ITEM_SPLIT_OK), TextEncodeString(GM_ITEM_SPLIT_PROMPT)};
    const unsigned prompt =
        FrameCreate(view, 0, GM_VIEW_CHILD_STACK_SPLIT, s_inputWorld->splitPrompt, (uintptr_t)&create, nullptr);
    if (!prompt)
        return;
    // The dialog class is added before the target is sent, and both need a prompt that was really
    // created, hence the early return.
    FrameAddClass(prompt, UiCtlDlgFrameProc, 0);
    const uint32_t target[2] = {bag, slot};
    FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_SET_TARGET, (uintptr_t)target, 0);
}

// ---- Children's notifications -----------------------------------------------------------------

namespace
{
// Notification numbers only mean something together with the child that sent them. Number 10, for
// instance, cancels a salvage box but opens the context menu when it comes from the party window.
constexpr uint32_t NOTIFY_CLICKED = 7;
constexpr uint32_t NOTIFY_KEY = 8;
constexpr uint32_t NOTIFY_CANCEL = 10;
constexpr uint32_t NOTIFY_ACCEPT = 12;
constexpr uint32_t NOTIFY_START_ITEM = 11;
constexpr unsigned INPUT_ROW_DECK = 10;
constexpr unsigned MOBILE_TAB_INVENTORY = 5;
constexpr uint32_t UI_MSG_OBSERVE_LEAVE = 0x1000017d;
// Message numbers belong to the receiver as well: 85 asks an item prompt for its agent here, while
// GmViewItemDropPrompt sends 85 to the trade window with another meaning.
constexpr uint32_t PROMPT_MSG_TARGET_AGENT = 85, PROMPT_MSG_TARGET_SLOT = 86;
constexpr uint32_t MISSION_STATUS_MSG_PARTY_LOCKED = 84;
// The same bit IInputButtonBits gives for the right mouse button, so a touch drag reaches
// GmCamInput looking like a right-button drag.
constexpr unsigned CAMERA_ROTATE = 4;

// The touch camera zone: a tap is a click on the world, a drag turns the camera.
void IInputCameraZone(unsigned view, const FrameNotifyMsg& msg)
{
    const GmSwipeNotify* swipe = (const GmSwipeNotify*)msg.wparam;
    switch (msg.notifyId)
    {
        case GM_SWIPE_NOTIFY_DOWN:
            // The first finger down is the one followed. A second finger finds s_inputTouch taken
            // and is ignored until a tap or an end frees it.
            if (swipe && s_inputTouch == NO_TOUCH)
                s_inputTouch = swipe->touch;
            break;
        case GM_SWIPE_NOTIFY_TAP:
        {
            if (!swipe || swipe->touch != s_inputTouch)
                break;
            const unsigned zone = msg.childId;
            // The tap is in the zone's pixels. It is mapped to the view's pixels and then
            // normalized, because GmViewOnWorldClick expects the same -1 to 1 coordinates a mouse
            // press gives. Without a zone frame the point is taken as being in the view already.
            const Vec2 inView = zone ? FrameMapPoint(zone, {swipe->x, swipe->y}, view) : Vec2{swipe->x, swipe->y};
            const Vec2 screen = FramePixelToNormalized(view, inView);
            GmViewOnWorldClick(view, screen, false);
            if (!IInputObserving())
            {
                // A tap brings no mouse-up of its own, so the release is reported here along with
                // an empty button set; otherwise the walk input could keep treating left as held.
                GmWalkLeftReleased();
                GmWalkButtons(0, false);
            }
            s_inputTouch = NO_TOUCH;
            break;
        }
        case GM_SWIPE_NOTIFY_BEGIN:
            GmCamSetModeFlag(5, true);
            break;
        case GM_SWIPE_NOTIFY_STEP:
            // Steps of any finger other than the followed one are dropped, so two fingers cannot
            // pull the camera in different directions.
            if (swipe && swipe->touch == s_inputTouch)
                GmCamInput(CAMERA_ROTATE, {swipe->x, swipe->y});
            break;
        case GM_SWIPE_NOTIFY_END:
            s_inputTouch = NO_TOUCH;
            break;
        default:
            break;
    }
}

void IInputItemPrompt(unsigned view, const FrameNotifyMsg& msg)
{
    const GmViewInputWorld& world = *s_inputWorld;
    // The item comes in wparam and is validated once for all four prompts. Notifications other
    // than a click end here too, without a log line.
    const uint32_t item = (uint32_t)msg.wparam;
    if (msg.notifyId != NOTIFY_CLICKED || !IInputItem(item, "an item prompt"))
        return;
    uint32_t target[2];
    switch (msg.childCode)
    {
        case GM_VIEW_CHILD_ITEM_PROMPT_DROP:
            GmViewItemDropPrompt(view, item);
            break;
        case GM_VIEW_CHILD_ITEM_PROMPT_APPLY:
            if (msg.childId)
                if (const uint32_t agent = (uint32_t)FrameSendMsg(msg.childId, PROMPT_MSG_TARGET_AGENT, 0, 0))
                    world.useItemOn(agent, item);
            break;
        case GM_VIEW_CHILD_ITEM_PROMPT_MOVE:
            // Moves the whole stack: the current quantity is the count, and a quantity of 0 sends
            // nothing.
            if (IInputAskTarget(msg.childId, PROMPT_MSG_TARGET_SLOT, target) && world.itemQuantity(item))
                world.moveItem(item, world.itemQuantity(item), target[0], target[1]);
            break;
        case GM_VIEW_CHILD_ITEM_PROMPT_SPLIT:
            if (IInputAskTarget(msg.childId, PROMPT_MSG_TARGET_SLOT, target))
                GmViewItemSplitPrompt(view, item, target[0], target[1]);
            break;
        default:
            break;
    }
}

unsigned IInputSpawnedPartyWindows(unsigned view)
{
    // Windows already being destroyed are left out, as they may still be in the child list after
    // they were closed and would otherwise take a team's place.
    unsigned count = 0;
    for (unsigned child = FrameGetRelative(view, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(view, FRAME_REL_NEXT_SIBLING, child))
        count += FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED && !FrameIsDestroying(child);
    return count;
}

// Observing, a team gets a window of its own beside the button it was asked from, while fewer
// party windows show than the match has teams.
void IInputSpawnPartyWindow(unsigned view, const GmViewPartyRequest& request)
{
    const unsigned main = FrameGetChild(view, GM_VIEW_CHILD_PARTY);
    // The main party window counts as one when visible. With two teams, the main window plus one
    // spawned window makes 2, and a further request is ignored; with the main window hidden, a
    // second one may still be spawned.
    const unsigned shown = IInputSpawnedPartyWindows(view) + (main && FrameIsShown(main) ? 1 : 0);
    if (shown >= s_inputWorld->teamCount())
        return;
    const unsigned window = FrameCreate(view, GM_VIEW_PARTY_SPAWNED_STYLES, CONTROL_PARTY_SPAWNED,
                                        GmHudPartProc(GM_HUD_PART_PARTY_WINDOW), 0, nullptr);
    if (!window)
        return;
    if (!GmHudPartGetProc(GM_HUD_PART_PARTY_WINDOW))
        GmHudStandInSetPart(window, GM_HUD_PART_PARTY_WINDOW);
    // The team is set before the window is measured, so that the size reflects the content it will
    // show.
    FrameSendMsg(window, GM_VIEW_PARTY_MSG_TEAM, (uintptr_t)&request, 0);
    const Rect client = FrameGetClientRect(view);
    const Vec2 size = FrameMeasureUnbounded(window);
    // Places the window against the button's right side with its far vertical edge level with the
    // button's top. With a client origin of 0, 0, right 300, top 500 and a measured height of 150,
    // it is set at 300, 350 and reaches up to 500.
    FrameSetRect(window, {request.right - client.x0, request.top - client.y0 - size.y}, size);
}

// The party window: its menu, the mission choice, and (observing) the windows of the observed
// parties.
void IInputPartyWindow(unsigned view, const FrameNotifyMsg& msg)
{
    // Both kinds of window share this handler, and the child code alone tells them apart.
    const bool spawned = msg.childCode == CONTROL_PARTY_SPAWNED;
    switch (msg.notifyId)
    {
        case NOTIFY_CANCEL:
            if (!spawned)
                GmViewDialogShow(view, GM_DLG_PARTY_CONTEXT_MENU, true, msg.wparam);
            break;
        case GM_VIEW_PARTY_NOTIFY_OWN_WINDOW:
            // Observing, the party window has no mission to choose: its request is a team's window.
            if (IInputObserving())
            {
                if (msg.wparam)
                    IInputSpawnPartyWindow(view, *(const GmViewPartyRequest*)msg.wparam);
            }
            else if (spawned)
                LogMsg(LOG_ERROR, "Game view: an observed party's window asked for the mission choice");
            else
                GmViewDialogShow(view, GM_DLG_SELECT_MISSION, true, msg.wparam);
            break;
        case GM_VIEW_PARTY_NOTIFY_MISSION_CHOICE:
            // The party window's start was answered with the missions to choose from.
            if (IInputObserving() || spawned || !msg.wparam)
                LogMsg(LOG_ERROR, "Game view: a mission choice asked while observing or without its offer");
            else
                GmViewDialogShow(view, GM_DLG_SELECT_MISSION, true, msg.wparam);
            break;
        case NOTIFY_CLICKED:
            if (!IInputObserving())
                break;
            // Observing, a team's own window closes; the party window hides and stays closed with
            // the next map once no team has a window of its own.
            if (spawned)
            {
                if (msg.childId)
                    FrameDestroy(msg.childId);
                break;
            }
            GmViewSetShowMask(view, GM_VIEW_CHILD_PARTY, false, GM_SHOW_GAME);
            // The preference is cleared only if no spawned window remains. Hiding the main window
            // while a team's window is open leaves it set.
            if (!IInputSpawnedPartyWindows(view))
                HudWorldGet().prefSetFlag(GM_VIEW_PREF_FLAG_PARTY_WINDOW, false);
            break;
        default:
            break;
    }
}

} // namespace

void GmViewOnNotify(unsigned view, const FrameNotifyMsg& msg)
{
    // The two ranges of child codes are resolved first, where the offset from the range's start is
    // the dialog or start item index: GM_VIEW_CHILD_DIALOG_FIRST + 3 is dialog 3. Single codes go
    // to the switch, and unknown ones are ignored.
    const GmViewInputWorld& world = *s_inputWorld;
    const uint32_t code = msg.childCode;
    const uint32_t note = msg.notifyId;
    if (code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_VIEW_DIALOGS)
    {
        GmViewOnDialogNotify(view, code - GM_VIEW_CHILD_DIALOG_FIRST, note, msg.wparam);
        return;
    }
    if (code >= GM_HUD_CHILD_SHORTCUT_FIRST && code < GM_HUD_CHILD_SHORTCUT_FIRST + GM_HUD_START_ITEMS)
    {
        const unsigned item = code - GM_HUD_CHILD_SHORTCUT_FIRST;
        if (note == NOTIFY_CLICKED)
            GmViewStartMenuRun(view, item);
        else if (note == GM_START_MENU_ICON_NOTIFY_REMOVE)
        {
            GmViewRemoveChild(view, code);
            GmStartMenuRemoveShortcut(item, view, code);
        }
        else if (note == GM_START_MENU_ICON_NOTIFY_MOVED && msg.wparam)
        {
            // The point is copied before the icon is removed, since the notification's data may
            // not outlast the icon that sent it.
            const Vec2 point = *(const Vec2*)msg.wparam;
            GmViewRemoveChild(view, code);
            GmStartMenuDropShortcut(item, view, code, point);
        }
        return;
    }
    switch (code)
    {
        case GM_VIEW_CHILD_PARTY_MESSAGE:
            // The message only responds while the party is locked. It then shows the party battle
            // view and tells the mission status content, if that is present.
            if (note == NOTIFY_CLICKED && HudWorldGet().partyLocked())
            {
                GmViewPartyBattleShow(view, true);
                if (const unsigned status = FrameGetChild(view, GM_HUD_CHILD_MISSION_STATUS))
                    if (const unsigned content = UiPlacementContainerGetItem(status, 0))
                        FrameSendMsg(content, MISSION_STATUS_MSG_PARTY_LOCKED, 1, 0);
            }
            break;
        case GM_HUD_CHILD_CAMERA_SWIPE:
            IInputCameraZone(view, msg);
            break;
        case GM_HUD_CHILD_JOYSTICK:
            if (note == GM_JOYSTICK_NOTIFY_MOVE && msg.wparam)
            {
                GmViewClosePopups(view);
                const GmJoystickOutput& out = *(const GmJoystickOutput*)msg.wparam;
                GmWalkSetStick({out.outputX, out.outputY});
            }
            else if (note == GM_JOYSTICK_NOTIFY_PRESS && !msg.wparam)
                GmWalkSetStick({0, 0});
            break;
        case GM_HUD_CHILD_LEVEL_PROGRESS:
            if (note == NOTIFY_CLICKED)
                GmViewDialogShow(view, INPUT_ROW_DECK, true, 0);
            break;
        case GM_VIEW_CHILD_ITEM_PROMPT_DROP:
        case GM_VIEW_CHILD_ITEM_PROMPT_APPLY:
        case GM_VIEW_CHILD_ITEM_PROMPT_MOVE:
        case GM_VIEW_CHILD_ITEM_PROMPT_SPLIT:
            IInputItemPrompt(view, msg);
            break;
        case GM_HUD_CHILD_ACTION_CLUSTER:
            if (note == NOTIFY_CLICKED)
                GmViewInteract(GmKeyWorldGet().target(), false, 0);
            else if (note == NOTIFY_KEY)
            {
                // The cluster sends a key number, which is wrapped as a key message so that it
                // takes the same path as a key press from the keyboard.
                const FrameKeyMsg key = {(uint32_t)msg.wparam, 0, 0};
                GmViewOnKeyCommand(view, key);
            }
            break;
        case GM_HUD_CHILD_TOUCH_BUTTON_B:
            if (note == NOTIFY_CLICKED)
                GmViewMobileMenuShow(view, true, MOBILE_TAB_INVENTORY);
            break;
        case GM_HUD_CHILD_OBSERVE_EXIT:
            if (note == NOTIFY_ACCEPT)
            {
                const uint32_t none[2] = {0, 0};
                FrameBroadcastMsg(UI_MSG_OBSERVE_LEAVE, (uintptr_t)none, 0);
            }
            break;
        case GM_VIEW_CHILD_PARTY:
        case CONTROL_PARTY_SPAWNED:
            IInputPartyWindow(view, msg);
            break;
        case GM_VIEW_CHILD_ITEM_DROP_CONFIRM:
            if (note == NOTIFY_ACCEPT && msg.childId)
            {
                // The box may have stood open while the item was sold, moved or used up, so the
                // stored item is validated again before it is dropped.
                const uint32_t item = (uint32_t)FrameGetUserData(msg.childId);
                if (IInputItem(item, "a drop confirmation"))
                    world.dropItem(item, 1);
            }
            break;
        case GM_HUD_CHILD_PROXIMITY:
            // The list's interact key: its selected agent's world action.
            if (note == NOTIFY_CLICKED && msg.lparam)
            {
                // The entry is copied, so performing the action cannot change it through the list.
                // Its action number is checked before the cast to GmWorldAction.
                const GmProximityEntry entry = *(const GmProximityEntry*)msg.lparam;
                if (GmIsProximityAction(entry.action))
                    GmPerformWorldAction((GmWorldAction)entry.action, entry.agent, true);
            }
            break;
        case GM_HUD_CHILD_NOTIFY_TEXT:
            if (note == NOTIFY_ACCEPT)
                world.quit();
            break;
        case GM_VIEW_CHILD_SALVAGE_CONFIRM:
        case GM_VIEW_CHILD_SALVAGE_RARE_CONFIRM:
            if (note == NOTIFY_ACCEPT)
                world.itemMsg(code == GM_VIEW_CHILD_SALVAGE_CONFIRM ? 122 : 121);
            else if (note == NOTIFY_CANCEL)
                world.itemMsg(120);
            break;
        case GM_VIEW_CHILD_GOLD_PROMPT:
            if (note == NOTIFY_CLICKED)
            {
                if (msg.wparam)
                    world.dropGold((uint32_t)msg.wparam);
                else
                    LogMsg(LOG_ERROR, "Game view: the gold prompt answered no amount");
            }
            break;
        case GM_VIEW_CHILD_STACK_DROP:
        case GM_VIEW_CHILD_STACK_SPLIT:
        {
            uint32_t item = 0, count = 0, target[2];
            // The notification is tested first, so other messages from the prompt are not read as
            // an {item, count} answer and cause no error log.
            if (note != GM_ITEM_SPLIT_NOTIFY_OK || !IInputStackAnswer(msg.wparam, &item, &count))
                break;
            if (code == GM_VIEW_CHILD_STACK_DROP)
            {
                // The player may have left the game map while the prompt was open, so the map kind
                // is checked again before the stack is dropped.
                if (GmViewWorldGet().mapKind() == MISSION_MAP_GAME)
                    world.dropItem(item, count);
            }
            else if (IInputAskTarget(msg.childId, GM_ITEM_SPLIT_MSG_GET_TARGET, target))
                world.moveItem(item, count, target[0], target[1]);
            break;
        }
        case GM_VIEW_CHILD_TRADE_BUTTON:
            if (note == NOTIFY_CLICKED)
                FrameBroadcastMsg(UI_MSG_TRADE_REQUEST, GmKeyWorldGet().target(), 0);
            break;
        case GM_HUD_CHILD_START_MENU_BAR:
            // The index comes from the bar and is checked against the number of start items before
            // it is used; the drop below makes the same check, because the item also selects the
            // shortcut's child code.
            if (note == NOTIFY_START_ITEM && msg.wparam < GM_HUD_START_ITEMS)
                GmViewStartMenuRun(view, (unsigned)msg.wparam);
            else if (note == GM_START_MENU_NOTIFY_DROP && msg.wparam)
            {
                const GmStartMenuDrop& drop = *(const GmStartMenuDrop*)msg.wparam;
                if (drop.item < GM_HUD_START_ITEMS)
                    GmStartMenuDropShortcut(drop.item, view, GM_HUD_CHILD_SHORTCUT_FIRST + drop.item, {drop.x, drop.y});
            }
            break;
        case GM_VIEW_CHILD_WORLD_MAP:
            if (note == NOTIFY_CLICKED)
                GmViewWorldMapShow(view, false);
            break;
        default:
            break;
    }
}
