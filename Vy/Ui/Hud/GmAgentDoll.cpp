// The agent doll: a character doll kept in step with one agent, and its highlight overlay.
#include "Vy/Ui/Hud/GmAgentDoll.h"

#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeSummary.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiTip.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

constexpr uint32_t kAdDollStyles = 0x4080, kAdTipStyles = 0x80, kAdOverlayStyles = 0x80;
constexpr uint32_t kAdMouse = 8;
constexpr unsigned kAdPieces = 5, kAdSlots = 9, kAdCostumeSlot = 7;
constexpr uint32_t kAdPoseFit = 3, kAdPoseMask = 0xFFFFFF70u; // -144: the fitted portrait's parts
constexpr uint32_t kAdNoLookKind = 3, kAdNoLookVariant = 1;
// A hero's mercenary look is a player body of the doll's own kind; hero 16's model brings its own
// framing.
constexpr uint32_t kAdHeroBodyKind = 6, kAdFramedHero = 16;
// Drops: storage gold onto the player's doll (answered 5) while the character may take more; an
// equippable item (answered 6), a hero taking only items for the hands (slots 0 and 1).
constexpr uint32_t kAdDragGold = 4, kAdDragItem = 5;
// The answers DropEffect gives for a drag. Both are non-zero because 0 is the refusal, and Drop
// compares the stored answer with kAdTakeItem.
constexpr int32_t kAdTakeGold = 5, kAdTakeItem = 6;
// 0x1FC is bits 2 to 8, so of the nine equipment slots only 0 and 1 are left to a hero.
constexpr uint32_t kAdGoldHeld = 100000, kAdHeroRefusedSlots = 0x1FC;
constexpr uint32_t kAdTipAnchor = FRAME_TIP_RIGHT, kAdTipAlign = FRAME_TIP_LEFT;
// The overlay: 0x1 hover, 0x2 selected; the selection on content layer 0, the hover on 5.
constexpr uint32_t AD_OVERLAY_HOVER = 0x1, AD_OVERLAY_SELECTED = 0x2;
constexpr uint32_t AD_OVERLAY_MSG_HOVER = 84, AD_OVERLAY_MSG_SELECTED = 85;
constexpr Vec2 kAdBorderArtDims = {16, 16};
constexpr uint32_t kAdHoverOp = 14, kAdBorderFlags = 0x1A;
// The game-wide messages the doll follows.
constexpr uint32_t AD_MSG_AGENT_VIEW = 0x10000007, AD_MSG_HERO = 0x1000003E, AD_MSG_VIS_FLAGS = 0x1000006C,
                   AD_MSG_GUILD_A = 0x100000CB, AD_MSG_GUILD_B = 0x100000CC, AD_MSG_GUILD_C = 0x100000E0;

// ---- The real clients ---------------------------------------------------------------------------

uint32_t IAdPlayerLook()
{
    CompositeSummary summary;
    return CompositeGetSummary({}, &summary) ? summary.appearance : 0;
}

// The dye is written even when the piece has no file id, so callers must test the returned id
// before using either.
uint32_t IAdAgentPiece(uint32_t agent, unsigned piece, uint32_t* dye)
{
    *dye = CharCliAgentGetCompositeDye(agent, piece);
    return CharCliAgentGetCompositeFileId(agent, piece);
}

// The clone hands back two handles and only the composite is wanted, so the model handle is closed
// here. The composite belongs to the caller, which must close it.
HComposite IAdAgentComposite(uint32_t agent)
{
    HModel model;
    HComposite composite;
    AvCharCloneModel(agent, &model, &composite);
    HandleCloseSafe(model);
    return composite;
}

// The agent is tested for 0 before the comparison, otherwise "no agent" would match a player agent
// that is itself still 0. An agent that is neither the player nor a hero gets 0.
uint32_t IAdInventory(uint32_t agent)
{
    if (agent && agent == HudWorldGet().playerAgent())
        return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    const CharHero* hero = agent ? CharCliHeroFindByAgent(agent) : nullptr;
    return hero ? hero->inventoryId : 0;
}

uint32_t IAdEquippedItem(uint32_t inventory, unsigned slot)
{
    uint32_t shown = 0;
    return ItemCliGetEquippedItem(inventory, slot, &shown);
}

// The mask is zeroed first, so a refused item leaves no stale slots behind. The id is validated
// before the item is asked about its kind.
bool IAdEquippable(uint32_t item, uint32_t* slotMask)
{
    *slotMask = 0;
    if (!item || !ItemCliValidate(item) || !ItemCliIsEquippable(item))
        return false;
    *slotMask = ItemCliGetEquipSlotMask(item);
    return true;
}

const uint32_t* IAdPlayerEmblem()
{
    const uint32_t guild = GuildCliGetPlayerGuildId();
    return guild ? GuildCliGetGuildEmblem(guild) : nullptr;
}

// The entries are matched to GmAgentDollWorld by position alone. Several members share the type
// uint32_t (*)(), so two of them swapped would still compile; keep this order in step with the
// struct.
const GmAgentDollWorld s_adClients = {
    [] { return HudWorldGet().playerAgent(); },
    IAdPlayerLook,
    CharCliAgentGetCompositeData,
    IAdAgentPiece,
    IAdAgentComposite,
    IAdInventory,
    IAdEquippedItem,
    CharCliHeroFindByAgent,
    CharCliHeroDataFind,
    CharCliGetDisplayFlags,
    [] { return HudWorldGet().mapKind(); },
    [] { return HudWorldGet().missionFlags(); },
    IAdPlayerEmblem,
    CharCliAgentGetName,
    [] { return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0u; },
    ItemCliGetStorageGold,
    IAdEquippable,
};

// A hero's look from its record: a player body of the mercenary's appearance wearing the record's
// five pieces; null for a hero with no mercenary look (or no body for it).
HComposite IAdHeroComposite(const CharHeroData& data)
{
    if (!data.mercenary)
        return {};
    HModel model;
    const HComposite composite =
        CompositeCreatePlayer(kAdHeroBodyKind, COMPOSITE_RES_FULL, data.mercenary, {0, 0, 0}, &model, nullptr);
    // Closed before the composite is tested, so the model handle is released on the failing path
    // as well.
    HandleCloseSafe(model);
    if (!composite)
        return {};
    for (unsigned piece = 0; piece < 5; ++piece)
    {
        // A file id packs two values: the item in the low 16 bits and a second number, passed on
        // as the last argument, in the high 16. 0x00030123 gives item 0x123 and 3. Empty pieces
        // and items at or above the player limit are skipped.
        const uint32_t file = data.compositeFileIds[piece], item = file & 0xFFFF;
        if (item && item < GM_DOLL_PLAYER_ITEM_LIMIT)
            CompositeSetItem(composite, item, data.compositeDyes[piece], file >> 16);
    }
    // The caller owns this handle; ApplyAppearance closes it once the doll has been told.
    return composite;
}
// Shared by all agent dolls and read afresh at each use. It is not null:
// GmAgentDollSetWorldForTests puts the real clients back when given null.
const GmAgentDollWorld* s_adWorld = &s_adClients;

// ---- The highlight overlay ----------------------------------------------------------------------

class CAdOverlay : public UiCtlInstance
{
public:
    // Hover and selection are separate bits, so either can change without touching the other: from
    // 0x1, selection on gives 0x3, and hover off then gives 0x2. The content is cleared for a
    // repaint only when the state really changes, so repeated messages cost nothing.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        uint32_t bit;
        switch (hdr.msgId)
        {
            case AD_OVERLAY_MSG_HOVER: bit = AD_OVERLAY_HOVER; break;
            case AD_OVERLAY_MSG_SELECTED: bit = AD_OVERLAY_SELECTED; break;
            default: return false;
        }
        const uint32_t state = wparam ? m_state | bit : m_state & ~bit;
        if (state != m_state)
        {
            m_state = state;
            FrameClearContent(m_frameId);
        }
        return true;
    }

    // The skin's border art: the selection's nine-grid on layer 0, the hover's on layer 5.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const Rect r = paint.client;
        // The border reaches outside the client area, by 1 on the left and 4 on the other sides: a
        // client of (0, 0) to (100, 80) gives (-1, -4) to (104, 84).
        const Rect grown = {r.x0 - 1, r.y0 - 4, r.x1 + 4, r.y1 + 4};
        if ((paint.layers & 0x1) && (m_state & AD_OVERLAY_SELECTED))
            UiAddNineGrid(m_frameId, grown, UI_ART_SELECTED, kAdBorderArtDims, UI_ART_OP, kAdBorderFlags, 0);
        // Layer bits are 1 << layer, so 0x20 is layer 5 and must agree with the layer passed as
        // the last argument.
        if ((paint.layers & 0x20) && (m_state & AD_OVERLAY_HOVER))
            UiAddNineGrid(m_frameId, grown, UI_ART_HIGHLIGHT, kAdBorderArtDims, kAdHoverOp, kAdBorderFlags, 5);
    }

private:
    uint32_t m_state = 0;
};

uintptr_t IAdOverlayProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CAdOverlay>(hdr, wparam, lparam);
}

// ---- The agent doll -----------------------------------------------------------------------------

class CAgentDoll : public UiCtlInstance
{
public:
    // Builds the children that exist from the start and subscribes to the game's messages. The
    // overlay is left to Overlay(), which makes it on first use. The ring style is copied to the
    // character doll here, once, so it has to be among the agent doll's styles at creation.
    void OnFrameCreate(uintptr_t) override
    {
        if (FrameTestStyles(m_frameId, GM_AGENT_DOLL_STYLE_TIP))
        {
            // The frame that carries the doll's tooltip: it lies over the portrait, so it draws
            // nothing (the tooltip box skin would cover the character, and its class flag 1 is
            // the skin's close box).
            const unsigned tip = FrameCreate(m_frameId, kAdTipStyles, GM_AGENT_DOLL_CHILD_TIP, FrameDefProc, 0, nullptr);
            FrameSetDepth(tip, 1);
            FrameSetMouseFlags(tip, 0, 0xFFFFFFFFu);
        }
        // A viewport, so that the frame system gives it its 3-D pass.
        const uint32_t styles = kAdDollStyles | FRAME_STYLE_VIEWPORT |
                                (FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? DOLL_STYLE_BACKGROUND : 0);
        const unsigned doll = FrameCreate(m_frameId, styles, GM_AGENT_DOLL_CHILD_DOLL, GmDollProc, 0, nullptr);
        FrameSetDepth(doll, 0);
        // Hidden until SetAgent is given a non-zero agent.
        FrameShow(doll, false);
        FrameSetMouseFlags(m_frameId, kAdMouse, 0);
        // OnControlMsg has a case for each message registered here; one added to this list needs
        // its case there too.
        for (const uint32_t msg : {AD_MSG_AGENT_VIEW, AD_MSG_HERO, AD_MSG_VIS_FLAGS, AD_MSG_GUILD_A, AD_MSG_GUILD_B, AD_MSG_GUILD_C,
                                   (uint32_t)ITEM_MSG_EQUIP, (uint32_t)ITEM_MSG_UNEQUIP})
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The overlay may not exist yet, hence the test of each child. When it is made later,
        // Overlay() gives it this same rectangle itself.
        for (const uint32_t child : {GM_AGENT_DOLL_CHILD_DOLL, GM_AGENT_DOLL_CHILD_OVERLAY})
            if (const unsigned frame = FrameGetChild(m_frameId, child))
                FrameSetRect(frame, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != GM_AGENT_DOLL_CHILD_DOLL)
            return;
        // The doll's record pointer is forwarded unchanged; only the notification code differs, so
        // the parent can tell an agent doll from a bare character doll.
        if (n.notifyId == GM_DOLL_NOTIFY_MOUSE_DOWN)
            FrameNotifyParent(m_frameId, GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN, n.wparam, 0);
        else if (n.notifyId == GM_DOLL_NOTIFY_HOVER)
            FrameNotifyParent(m_frameId, GM_AGENT_DOLL_NOTIFY_HOVER, n.wparam, 0);
    }

    // Requests addressed to this doll return true. The game-wide messages return false even after
    // being acted on, which leaves them to further handling. Those messages reach all registered
    // dolls, so most cases first check that the message concerns this doll's agent.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId < DOLL_MSG_EX)
        {
            LogMsg(LOG_ERROR, "Agent doll: the character doll's message %u sent to the agent doll", hdr.msgId);
            return true;
        }
        switch (hdr.msgId)
        {
            case DOLL_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
            case DOLL_MSG_SET_BACKGROUND: SetBackground((const GmDollBackground*)wparam); return true;
            case DOLL_MSG_SET_HOVER: Overlay(AD_OVERLAY_MSG_HOVER, wparam); return true;
            case DOLL_MSG_SET_SELECTED: Overlay(AD_OVERLAY_MSG_SELECTED, wparam); return true;
            case DOLL_MSG_SET_INTERACTION:
                if (wparam)
                    Doll(GM_DOLL_CTL_INPUT, wparam);
                return true;
            case DOLL_MSG_SET_EMBLEM:
                // The emblem is copied, so the sender's buffer need not outlive the message. It is
                // kept even with no agent set, and SetAgent applies it later.
                m_emblem.reset();
                if (wparam)
                {
                    m_emblem = std::make_unique<CompositeTabard>();
                    std::memcpy(m_emblem.get(), (const void*)wparam, sizeof(CompositeTabard));
                }
                ApplyEmblem();
                // Having an emblem of its own also changes the visibility bits, so they are sent
                // again whenever the emblem is set or removed.
                ApplyVisibility();
                return true;
            case DOLL_MSG_SET_POSE:
            {
                if (!wparam)
                    return true;
                const uint32_t* pose = (const uint32_t*)wparam;
                Doll(GM_DOLL_CTL_PRESET, wparam);
                // The part mask goes with preset 3 only when the second word is set: {3, 1} sends
                // 0xFFFFFF70, while {3, 0} or another preset sends 0, which also undoes an earlier
                // mask.
                Doll(GM_DOLL_CTL_HIDE_PARTS, pose[1] && pose[0] == kAdPoseFit ? kAdPoseMask : 0);
                return true;
            }
            case AD_MSG_AGENT_VIEW:
                if (m_agent && wparam == m_agent)
                    ApplyAppearance();
                return false;
            case AD_MSG_HERO:
                // The hero message points to a record whose second word is the agent.
                if (m_agent && wparam && ((const uint32_t*)wparam)[1] == m_agent)
                    ApplyAppearance();
                return false;
            case AD_MSG_VIS_FLAGS:
                // Only the player's doll follows the display options, so dolls of other agents
                // ignore the change.
                if (m_agent && m_agent == s_adWorld->playerAgent())
                    ApplyVisibility();
                return false;
            case AD_MSG_GUILD_A:
            case AD_MSG_GUILD_B:
            // The guild emblem does not enter the visibility bits, only the doll's own m_emblem
            // does, so the emblem alone is refreshed.
            case AD_MSG_GUILD_C: ApplyEmblem(); return false;
            case ITEM_MSG_EQUIP:
            case ITEM_MSG_UNEQUIP:
                // The record's words are inventory, item, slot and shown. An unequip, or an equip
                // with shown 0, empties the slot: {inventory, 812, 3, 0} sends item 0 for slot 3.
                // Slots from 9 up are ignored.
                if (wparam && OwnsInventory(((const uint32_t*)wparam)[0]))
                {
                    const uint32_t* w = (const uint32_t*)wparam;
                    const bool shown = hdr.msgId == ITEM_MSG_EQUIP && w[3];
                    if (w[2] < kAdSlots)
                        Equip(w[2], shown ? w[1] : 0);
                }
                return false;
            default: return false;
        }
    }

    // What a drag over the doll would do: 5 takes storage gold, 6 equips an item, 0 refuses.
    int32_t DropEffect(const FrameDragMsg& drag) const
    {
        if (!m_agent)
            return 0;
        if (drag.kind == kAdDragGold)
        {
            if (m_agent != s_adWorld->playerAgent())
                return 0;
            // The room is worked out with a test first because the subtraction is unsigned and
            // would wrap above the limit. With 99,500 held the room is 500, so 200 in storage is
            // accepted; with 100,000 held the room is 0 and the drag is refused, as it is when
            // storage is empty.
            const uint32_t held = s_adWorld->gold();
            const uint32_t room = held < kAdGoldHeld ? kAdGoldHeld - held : 0;
            return std::min(s_adWorld->storageGold(), room) ? kAdTakeGold : 0;
        }
        // An agent without a known inventory refuses items here, which leaves the player and its
        // heroes.
        if (drag.kind != kAdDragItem || !drag.data || !s_adWorld->inventory(m_agent))
            return 0;
        uint32_t slots = 0;
        if (!s_adWorld->equippable(*(const uint32_t*)drag.data, &slots))
            return 0;
        // One refused bit is enough for a hero to turn the item down: a mask of 0x3 is accepted,
        // while 0x4 and also 0x6 are refused. The player takes any equippable item.
        return s_adWorld->hero(m_agent) && (slots & kAdHeroRefusedSlots) ? 0 : kAdTakeItem;
    }

    // Relies on the drag-over step: it acts only if the acceptance word still holds the 6 that
    // DropEffect gave. Dropped gold is not acted on here.
    void Drop(const FrameDragMsg& drag) const
    {
        if (drag.kind != kAdDragItem || !drag.data || !drag.acceptance || *(const int32_t*)drag.acceptance != kAdTakeItem)
            return;
        // The words live on this stack frame, so receivers must read them during the broadcast and
        // not keep the pointer.
        const uint32_t words[2] = {*(const uint32_t*)drag.data, m_agent};
        FrameBroadcastMsg(UI_MSG_USE_ITEM_ON_AGENT, (uintptr_t)words, 0);
    }

private:
    // Without a character doll the message is dropped silently. Many callers pass the address of a
    // local, so the data is good only until the send returns.
    void Doll(uint32_t msg, uintptr_t wparam)
    {
        if (const unsigned doll = FrameGetChild(m_frameId, GM_AGENT_DOLL_CHILD_DOLL))
            FrameSendMsg(doll, msg, wparam, 0);
    }

    // Item 0 empties the slot. The character doll takes the item first and the slot second, the
    // reverse of this method's arguments.
    void Equip(unsigned slot, uint32_t item)
    {
        const uint32_t words[3] = {item, slot, 0};
        Doll(GM_DOLL_CTL_EQUIP, (uintptr_t)words);
    }

    bool OwnsInventory(uint32_t inventory) const
    {
        // The test for a non-zero inventory matters: the world answers 0 for agents with none
        // known, and a message carrying 0 would otherwise match them all.
        return m_agent && inventory && inventory == s_adWorld->inventory(m_agent);
    }

    // Makes the overlay on the first hover or selection message, even one that switches it off,
    // then passes the message on.
    void Overlay(uint32_t msg, uintptr_t on)
    {
        unsigned overlay = FrameGetChild(m_frameId, GM_AGENT_DOLL_CHILD_OVERLAY);
        if (!overlay)
        {
            overlay = FrameCreate(m_frameId, kAdOverlayStyles, GM_AGENT_DOLL_CHILD_OVERLAY, IAdOverlayProc, 0, nullptr);
            // In front of the character doll at 0 and the tooltip frame at 1.
            FrameSetDepth(overlay, 2);
            FrameSetMouseFlags(overlay, 0, 0xFFFFFFFFu);
            // Sized here because the last layout ran before this child existed; later layouts keep
            // it in step.
            const Rect r = FrameGetClientRect(m_frameId);
            FrameSetRect(overlay, {0, 0}, {r.x1 - r.x0, r.y1 - r.y0});
        }
        FrameSendMsg(overlay, msg, on, 0);
    }

    void SetBackground(const GmDollBackground* background)
    {
        if (!background)
            return;
        // The ring is fixed by style when the character doll is created, so a colour sent to a
        // doll without it is logged and not forwarded.
        if (!FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND))
        {
            LogMsg(LOG_ERROR, "Agent doll: a ring colour for a doll without the ring");
            return;
        }
        Doll(GM_DOLL_CTL_TINT, (uintptr_t)background);
        if (!m_agent)
        {
            Doll(GM_DOLL_CTL_LOOK, CharCliAppearanceMake(kAdNoLookKind, kAdNoLookVariant));
            Doll(GM_DOLL_CTL_HIDE_PARTS, 0xFFFFFFFFu);
        }
    }

    // Switches the doll to another agent, or to none with 0. Naming the same agent again does
    // nothing, since later changes of that agent arrive through the registered messages.
    void SetAgent(uint32_t agent)
    {
        if (agent == m_agent)
            return;
        // Set before anything else, because the Apply methods below read m_agent and not the
        // argument.
        m_agent = agent;
        const unsigned doll = FrameGetChild(m_frameId, GM_AGENT_DOLL_CHILD_DOLL);
        if (doll)
            FrameShow(doll, agent != 0);
        if (!agent)
        {
            // The name tooltip sits on the character doll, so it is taken off here with the agent
            // it names.
            if (doll)
                FrameClearTip(doll);
            return;
        }
        // Empties the previous agent's equipment in full. The loop further down may fill just two
        // slots, or none for an agent without an inventory, and would leave old items on show.
        for (unsigned slot = 0; slot < kAdSlots; ++slot)
            Equip(slot, 0);
        const bool playerLook = ApplyAppearance();
        ApplyEmblem();
        ApplyVisibility();
        if (const uint32_t inventory = s_adWorld->inventory(agent))
            for (unsigned slot = 0; slot < (playerLook ? 2u : kAdSlots); ++slot)
                Equip(slot, s_adWorld->equippedItem(inventory, slot));
        if (doll && FrameTestStyles(m_frameId, GM_AGENT_DOLL_STYLE_NAME_TIP))
            if (const uint16_t* name = s_adWorld->agentName(agent))
            {
                UiTipSetText(doll, 0, name);
                FrameSetTipPosition(doll, kAdTipAnchor, kAdTipAlign, nullptr);
            }
    }

    // The look from the first source that has one; true when it is another player's composite
    // record (its armour comes with the look).
    bool ApplyAppearance()
    {
        // The player comes first and uses its own summary word, so it is not dressed from its
        // agent record; its equipment is filled in slot by slot from the inventory instead.
        if (m_agent == s_adWorld->playerAgent())
        {
            Doll(GM_DOLL_CTL_COMPOSITE, 0);
            Doll(GM_DOLL_CTL_LOOK, s_adWorld->playerLook());
            return false;
        }
        if (const uint32_t look = s_adWorld->agentLook(m_agent))
        {
            Doll(GM_DOLL_CTL_COMPOSITE, 0);
            Doll(GM_DOLL_CTL_LOOK, look);
            // The pieces go on after the look they belong to. Empty ones are skipped, not sent as
            // 0.
            for (unsigned piece = 0; piece < kAdPieces; ++piece)
            {
                uint32_t dye = 0;
                const uint32_t file = s_adWorld->agentPiece(m_agent, piece, &dye);
                if (!file)
                    continue;
                // Splits the file id as IAdHeroComposite does: 0x00020450 is sent as {0x450, 2,
                // dye}.
                const uint32_t words[3] = {file & 0xFFFF, file >> 16, dye};
                Doll(GM_DOLL_CTL_ITEM, (uintptr_t)words);
            }
            return true;
        }
        // Any miss along this chain, be it no hero, no record or no body, falls through to the
        // agent view's composite below.
        if (const CharHero* hero = s_adWorld->hero(m_agent))
            if (const CharHeroData* data = s_adWorld->heroData(hero->hero))
                if (const HComposite composite = IAdHeroComposite(*data))
                {
                    Doll(hero->hero == kAdFramedHero ? GM_DOLL_CTL_MODEL : GM_DOLL_CTL_COMPOSITE, (uintptr_t)&composite);
                    // The handle was made for this call and is released straight after the send,
                    // so the character doll needs its own reference if it keeps the composite. The
                    // same holds for the agent view's composite below.
                    HandleClose(composite);
                    return false;
                }
        // A pet, a monster, a hero without a mercenary look: the agent view's own composite.
        if (const HComposite composite = s_adWorld->agentComposite(m_agent))
        {
            Doll(GM_DOLL_CTL_COMPOSITE, (uintptr_t)&composite);
            HandleClose(composite);
        }
        else
            LogMsg(LOG_DEBUG, "Agent doll: agent %u has no look to show", m_agent);
        return false;
    }

    // An emblem set by message wins, whoever the agent is. Without one, the player shows its
    // guild's emblem and other agents are sent 0.
    void ApplyEmblem()
    {
        if (!m_agent)
            return;
        if (m_emblem)
        {
            Doll(GM_DOLL_CTL_OVERRIDE, (uintptr_t)m_emblem.get());
            return;
        }
        const uint32_t* words = m_agent == s_adWorld->playerAgent() ? s_adWorld->playerEmblem() : nullptr;
        CompositeTabard emblem;
        // The local copy is filled, and its address sent, only when there are words to copy;
        // otherwise it stays uninitialised and unused.
        if (words)
            std::memcpy(&emblem, words, sizeof(emblem));
        Doll(GM_DOLL_CTL_OVERRIDE, words ? (uintptr_t)&emblem : 0);
    }

    // Does nothing for agents other than the player, whose options these are. The costume in slot
    // 7 is looked up again each time and sent along with the bits.
    void ApplyVisibility()
    {
        if (!m_agent || m_agent != s_adWorld->playerAgent())
            return;
        const uint32_t bits = GmAgentDollVisibility(s_adWorld->displayOptions(), s_adWorld->mapKind(),
                                                    s_adWorld->missionFlags(), m_emblem != nullptr);
        const uint32_t inventory = s_adWorld->inventory(m_agent);
        const uint32_t costume = inventory ? s_adWorld->equippedItem(inventory, kAdCostumeSlot) : 0;
        // The first word is the mask and covers all bits, so the second replaces the whole set and
        // not just the bits that are on.
        const uint32_t words[3] = {0xFFFFFFFFu, bits, costume};
        Doll(GM_DOLL_CTL_FLAGS, (uintptr_t)words);
    }

    // 0 means no agent; the Apply methods for emblem and visibility then do nothing.
    uint32_t m_agent = 0;
    // Null means no emblem was set by message, and the guild's is used for the player.
    std::unique_ptr<CompositeTabard> m_emblem;
};

} // namespace

// Starts from the options, then lets the mission and finally the emblem override them; the emblem
// step must stay last to have the final say. Example: kind 0 with options 0x8 hides bit 1 and
// gives 0xD, and an emblem turns that into 0xC.
uint32_t GmAgentDollVisibility(uint32_t options, uint32_t mapKind, uint32_t missionFlags, bool emblem)
{
    // One row per map kind, one column per visibility bit. A set option bit means hidden, so
    // options of 0 show all four.
    static const uint32_t s_hidden[2][4] = {{0x2, 0x8, 0x20, 0x80}, {0x1, 0x4, 0x10, 0x40}};
    uint32_t bits = 0;
    // Also keeps the index inside the two rows. Other map kinds start with nothing shown.
    if (mapKind <= 1)
        for (unsigned bit = 0; bit < 4; ++bit)
            if (!(options & s_hidden[mapKind][bit]))
                bits |= 1u << bit;
    // On the game map, mission flag 0x40000 forces bits 2 and 3 on unless 0x40000000 is set too:
    // options 0x50 alone give 0x3, with the flag 0xF.
    if (mapKind == 1 && (missionFlags & 0x40000) && !(missionFlags & 0x40000000))
        bits |= 0xC;
    if (emblem)
        bits = (bits & ~1u) | 0xC;
    return bits;
}

void GmAgentDollSetWorldForTests(const GmAgentDollWorld* world)
{
    // Existing dolls keep what they already show and use the new functions from their next update.
    s_adWorld = world ? world : &s_adClients;
}

uintptr_t GmAgentDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Drag messages are answered here, before the common handling, which still receives them
    // afterwards. They need a live instance, hence the test of *hdr.param. Drag-over writes the
    // answer into the acceptance word, and the drop then reads it back.
    if (wparam && hdr.param && *hdr.param && (hdr.msgId == FRAME_MSG_DRAG_OVER || hdr.msgId == FRAME_MSG_DROP))
    {
        const CAgentDoll* doll = UiCtlInstance::Ptr<CAgentDoll>(hdr);
        const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_DROP)
            doll->Drop(drag);
        else if (drag.acceptance)
            *(int32_t*)drag.acceptance = doll->DropEffect(drag);
    }
    return UiCtlInstance::FrameProc<CAgentDoll>(hdr, wparam, lparam);
}
