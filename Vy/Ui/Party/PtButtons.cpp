// The commander and assist buttons of the party entries, the party-mode panel, the party action
// buttons and the ready menu's faces.
#include "Vy/Ui/Party/PtButtons.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Engine/Text/Text.h"

#include <algorithm>
#include "Vy/Ui/UiDraw.h"

namespace
{

// Layer numbers for the commander and assist buttons. The mode and invite buttons draw in the
// MODE_LAYER_ set further down.
constexpr unsigned BT_LAYER_FACE = 0, BT_LAYER_HIGHLIGHT = 2, BT_LAYER_TEXT = 6;
constexpr uint32_t BT_COLOR_DISABLED = 0xFFA0A0A0, BT_COLOR_HOVER = 0xFFFFFF00, BT_COLOR_TEXT = 0xFFFFFFFF;
// Bits of IAssist::flags. The element handler turns them into an image index, 2 for highlighted
// plus 1 for right, so their meaning is tied to the order of the four images in s_assistImages.
constexpr uint32_t BT_ASSIST_HIGHLIGHTED = 0x1, BT_ASSIST_RIGHT = 0x2;
constexpr float BT_COMMANDER_SIZE = 20, BT_ASSIST_WIDTH = 32, BT_ASSIST_HEIGHT = 16;
constexpr float BT_ASSIST_TEXT_SCALE = 0.5f; // the key name in half-size letters

// Shared by every button of the class: filled at class init, closed at class shutdown. The asserts
// at init require an empty handle, so a list must be closed through ICloseList, which also resets
// it.
HFrameImageList s_commanderImages;
HFrameImageList s_commanderHighlight;
HFrameImageList s_assistImages;

// The check state lives in the button control and is asked for by message. The result starts at 0,
// so a frame that does not answer reads as unchecked.
bool IChecked(unsigned frameId)
{
    uint32_t checked = 0;
    FrameSendMsg(frameId, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    return checked != 0;
}

// The assist button's flags, in its instance slot.
struct IAssist
{
    // A combination of the BT_ASSIST_ bits; 0 is neither highlighted nor right.
    uint32_t flags = 0;
};

// Gives 0 while the slot is empty, that is before FRAME_MSG_CREATE has stored the IAssist and
// after FRAME_MSG_DESTROY has cleared it, so messages arriving at those times can still be
// answered.
uint32_t IAssistFlags(const FrameMsgHdr& hdr)
{
    return hdr.param && *hdr.param ? ((const IAssist*)*hdr.param)->flags : 0;
}

// Sets or clears one bit and repaints just when the value changes. With flags 0x1, switching
// BT_ASSIST_RIGHT on gives 0x3 and a repaint; switching it on again gives 0x3 once more and
// returns early. Without an instance the request is dropped.
void ISetAssistFlag(const FrameMsgHdr& hdr, uint32_t flag, bool on)
{
    if (!hdr.param || !*hdr.param)
        return;
    IAssist& a = *(IAssist*)*hdr.param;
    const uint32_t changed = on ? a.flags | flag : a.flags & ~flag;
    if (changed == a.flags)
        return;
    a.flags = changed;
    FrameClearContent(hdr.frameId);
}

// Resets the handle after closing it, so the "list is empty" assert holds if the class is
// initialised again.
void ICloseList(HFrameImageList* list)
{
    HandleCloseSafe(*list);
    *list = HFrameImageList();
}

// The caption: the first key bound to the assist action, or none.
void IAssistCaption(unsigned frameId)
{
    // The cursor starts at 0 and the enumeration is called once, which yields the first binding
    // and ignores further ones. If there is no binding, s_none is sent in place of null, so the
    // message carries a valid string and replaces the name of a key that was bound before.
    unsigned at = 0;
    uint32_t key = 0;
    const uint16_t* name = FrameEnumRemappedKeys(PT_ASSIST_KEY_ACTION, &at, &key) ? ConstKeyGetName(key) : nullptr;
    static const uint16_t s_none[] = {0};
    FrameSendMsg(frameId, CTLBTN_MSG_SET_CODED, (uintptr_t)(name ? name : s_none), 0);
}

// ---- Party mode ----

constexpr uint32_t TEXT_MODE_ON = 61769, TEXT_MODE_OFF = 64897;
// A paint message names the layers to draw as a bit mask, bit n for layer n: face layer 0 is
// tested as 0x1 and highlight layer 5 as 0x20 in the paint handlers. Changing a number here means
// changing its mask there.
constexpr unsigned MODE_LAYER_FACE = 0, MODE_LAYER_HIGHLIGHT = 5;
constexpr float MODE_SIDE = 24, MODE_SIDE_COMPACT = 36, MODE_GAP = 4;

// Shared by the mode buttons and held from class init to class shutdown.
HFrameImageList s_modeImages;
HFrameImageList s_modeHighlight;

// Decides between the normal and the unavailable face of a mode button that is not the current
// one. The lock is part of the answer, which is why the buttons register for
// PARTY_MSG_MEMBERSHIP_LOCK.
bool IMayChangeMode()
{
    return PtWorldGet().leader() && !PtMembershipLocked();
}

// One button stands for one value of the party mode, fixed at creation. It keeps no copy of the
// mode in force but compares with PtWorldGet() while painting, so someone has to repaint it when
// the mode changes: CPtModePanel::Refresh does that, while the button itself listens for the
// membership lock.
class CPtModeButton : public CtlInstance<CPtModeButton>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_modeImages, "!sm_buttonImageList");
        // Six images, three for each value; PtModeButtonImage yields the indices 0 to 5.
        s_modeImages = UiImageListCreate(PT_ART_MODE, 0, UI_ART_OP, 18, {22, 22}, {128, 64}, 6);
        ASSERT_TEXT(!s_modeHighlight, "!sm_highlightImageList");
        s_modeHighlight = UiImageListCreate(PT_ART_COMMANDER_HIGHLIGHT, 0, UI_ART_OP, 18, {32, 32}, {32, 32}, 1);
    }

    static void OnClassShutdown()
    {
        ASSERT_TEXT(s_modeImages, "sm_buttonImageList");
        ICloseList(&s_modeImages);
        ASSERT_TEXT(s_modeHighlight, "sm_highlightImageList");
        ICloseList(&s_modeHighlight);
    }

    void OnCreate(uintptr_t createParam)
    {
        // Any nonzero parameter becomes 1, so m_value can be compared with the mode as a bool and
        // sent as it is by a click.
        m_value = createParam ? 1 : 0;
        if (!FrameTestStyles(m_frameId, PT_MODE_STYLE_COMPACT))
            UiTipSetText(m_frameId, 0, TextEncodeString(m_value ? TEXT_MODE_ON : TEXT_MODE_OFF));
        // The lock changes the result of IMayChangeMode and with it the image, so the button must
        // hear of it to repaint.
        FrameRegisterMsg(m_frameId, PARTY_MSG_MEMBERSHIP_LOCK);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const float side = FrameTestStyles(m_frameId, PT_MODE_STYLE_COMPACT) ? MODE_SIDE_COMPACT : MODE_SIDE;
        m->result = {side, side};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
            {
                // The image is worked out here from the current world state, so clearing the
                // content is enough to bring the button up to date.
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                if (paint.layers & 0x1)
                    UiAddImage(m_frameId, paint.client, s_modeImages,
                               PtModeButtonImage(m_value, PtWorldGet().partyMode() == (m_value != 0), IMayChangeMode()),
                               MODE_LAYER_FACE);
                if ((paint.layers & 0x20) && FrameIsUnderMouse(m_frameId))
                    UiAddImage(m_frameId, paint.client, s_modeHighlight, 0, MODE_LAYER_HIGHLIGHT);
                return false;
            }
            case FRAME_MSG_MOUSE_DOWN:
                // The server decides, even when the value is the current one.
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                    PtWorldGet().setPartyMode(m_value);
                return false;
            // Both change what is painted, the hover the highlight and the lock the face; neither
            // changes any state of the button.
            case FRAME_MSG_MOUSE_HOVER:
            case PARTY_MSG_MEMBERSHIP_LOCK: FrameClearContent(m_frameId); return false;
            default: return false;
        }
    }

private:
    uint32_t m_value = 0;
};

// Holds the two mode buttons and, unless compact, a text naming the mode in force.
// PARTY_MSG_OPTION or a direct PT_MODE_MSG_REFRESH leads to Refresh, which updates the children
// and asks for a new layout; Arrange serves both measuring and placing, so the two cannot
// disagree.
class CPtModePanel : public CtlInstance<CPtModePanel>
{
public:
    void OnCreate(uintptr_t)
    {
        // The two style values differ just in bit 0x1000, which the buttons of a compact panel get
        // in addition.
        const uint32_t styles = FrameTestStyles(m_frameId, PT_MODE_STYLE_COMPACT) ? 0x1300u : 0x300u;
        // The create parameter, 1 or 0, becomes the button's m_value, the mode a click asks for.
        FrameCreate(m_frameId, styles, PT_MODE_CHILD_ON, PtModeButtonProc, 1, nullptr);
        FrameCreate(m_frameId, styles, PT_MODE_CHILD_OFF, PtModeButtonProc, 0, nullptr);
        if (!FrameTestStyles(m_frameId, PT_MODE_STYLE_COMPACT))
            FrameCreate(m_frameId, 0x300, PT_MODE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        FrameRegisterMsg(m_frameId, PARTY_MSG_OPTION);
        // Must follow the creation of the children: it sets the first text, which the text child
        // was created without.
        Refresh();
    }

    // A negative height makes Arrange measure without moving any child.
    void OnMeasure(FrameMsgMeasure* m) { m->result = Arrange(-1); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_MODE_MSG_REFRESH:
            case PARTY_MSG_OPTION: Refresh(); return false;
            case FRAME_MSG_LAYOUT: Arrange(((const FrameMsgLayout*)wparam)->clientHeight); return false;
            default: return false;
        }
    }

private:
    // The compact panel has no text child; FrameGetChild then gives 0 and the text step is
    // skipped. The buttons are repainted because which of them shows as current depends on the
    // mode.
    void Refresh()
    {
        if (const unsigned text = FrameGetChild(m_frameId, PT_MODE_CHILD_TEXT))
            CtlTextSetCodedText(text, TextEncodeString(PtWorldGet().partyMode() ? TEXT_MODE_ON : TEXT_MODE_OFF));
        for (const uint32_t code : {PT_MODE_CHILD_ON, PT_MODE_CHILD_OFF})
            FrameClearContent(FrameGetChild(m_frameId, code));
        // The two texts can differ in width, which changes the panel's own size. The request
        // therefore goes to the panel and to each frame above it up to the root, so that parents
        // sized by their content follow.
        for (unsigned frame = m_frameId; frame; frame = FrameGetParent(frame))
            FrameRequestLayout(frame);
    }

    // The value-0 button, the value-1 button and the text side by side, each at its measured
    // size, centred on the row; height < 0 only measures.
    Vec2 Arrange(float height)
    {
        // For example, two buttons of 24 x 24 and a text of 60 x 16 stand at x = 0, 28 and 56. The
        // running x ends at 56 + 60 + 4 = 120, and the result is 116 x 24. In a row 24 high the
        // text gets y = (24 - 16) / 2 = 4.
        float x = 0, rowHeight = 0;
        Vec2 sizes[3] = {};
        const uint32_t order[3] = {PT_MODE_CHILD_OFF, PT_MODE_CHILD_ON, PT_MODE_CHILD_TEXT};
        // Sizes are taken first for the whole row; a missing child keeps size 0 and adds nothing
        // to the height.
        for (unsigned i = 0; i < 3; ++i)
            if (const unsigned child = FrameGetChild(m_frameId, order[i]))
            {
                sizes[i] = FrameMeasureUnbounded(child);
                rowHeight = std::max(rowHeight, sizes[i].y);
            }
        for (unsigned i = 0; i < 3; ++i)
        {
            // A missing child is skipped before x moves on, so it leaves no gap behind.
            const unsigned child = FrameGetChild(m_frameId, order[i]);
            if (!child)
                continue;
            if (height >= 0)
                FrameSetRect(child, {x, (height - sizes[i].y) / 2}, sizes[i]);
            x += sizes[i].x + MODE_GAP;
        }
        // Takes off the gap added after the last child. With no children x is 0 and the difference
        // would be -4, hence the clamp to 0.
        return {std::max(x - MODE_GAP, 0.0f), rowHeight};
    }
};

// ---- Small invite button ----

constexpr uint32_t TEXT_INVITE_TIP = 68602;
// Indices into the PT_ART_READY sheet of 21 images, the same one the ready menu's faces use. A
// changed sheet layout affects both.
constexpr unsigned INVITE_IMAGE_ENABLED = 6, INVITE_IMAGE_PRESSED = 7, INVITE_IMAGE_DISABLED = 8;
constexpr float INVITE_SIDE = 22;

HFrameImageList s_inviteImages;
HFrameImageList s_inviteHighlight;

// A small image button that does no inviting itself: it reports PT_INVITE_BUTTON_NOTIFY_CLICK to
// its parent, which acts on it. The report comes from a left press followed by a left release, or
// from PT_INVITE_BUTTON_MSG_CLICK, which triggers it without the mouse.
class CPtInviteButton : public CtlInstance<CPtInviteButton>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_inviteImages, "!sm_buttonImageList");
        // Size, sheet and count have to match the PT_ART_READY entry in s_readyFaces, since both
        // cut up the same art.
        s_inviteImages = UiImageListCreate(PT_ART_READY, 0, UI_ART_OP, 18, {22, 22}, {256, 64}, 21);
        ASSERT_TEXT(!s_inviteHighlight, "!sm_highlightImageList");
        s_inviteHighlight = UiImageListCreate(PT_ART_COMMANDER_HIGHLIGHT, 0, UI_ART_OP, 18, {32, 32}, {32, 32}, 1);
    }

    static void OnClassShutdown()
    {
        ASSERT_TEXT(s_inviteImages, "sm_buttonImageList");
        ICloseList(&s_inviteImages);
        ASSERT_TEXT(s_inviteHighlight, "sm_highlightImageList");
        ICloseList(&s_inviteHighlight);
    }

    void OnCreate(uintptr_t) { UiTipSetText(m_frameId, 0, TextEncodeString(TEXT_INVITE_TIP)); }

    void OnMeasure(FrameMsgMeasure* m) { m->result = {INVITE_SIDE, INVITE_SIDE}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                // Disabled wins over pressed in the choice of the image and also suppresses the
                // highlight, so a disabled button does not react visibly to the mouse.
                const bool enabled = FrameIsEnabled(m_frameId);
                if (paint.layers & 0x1)
                    UiAddImage(m_frameId, paint.client, s_inviteImages,
                               !enabled ? INVITE_IMAGE_DISABLED : m_pressed ? INVITE_IMAGE_PRESSED : INVITE_IMAGE_ENABLED,
                               MODE_LAYER_FACE);
                if ((paint.layers & 0x20) && enabled && FrameIsUnderMouse(m_frameId))
                    UiAddImage(m_frameId, paint.client, s_inviteHighlight, 0, MODE_LAYER_HIGHLIGHT);
                return false;
            }
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                {
                    // Remembers that the press began on this button and repaints it with the
                    // pressed image.
                    m_pressed = true;
                    FrameClearContent(m_frameId);
                }
                return false;
            case FRAME_MSG_MOUSE_UP:
                // A release without a remembered press is ignored, for instance when the button
                // went down over another frame.
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT && m_pressed)
                {
                    // State and repaint come before the notification, so nothing here touches the
                    // button after the parent has acted on the click.
                    m_pressed = false;
                    FrameClearContent(m_frameId);
                    FrameNotifyParent(m_frameId, PT_INVITE_BUTTON_NOTIFY_CLICK, 0, 0);
                }
                return false;
            case PT_INVITE_BUTTON_MSG_CLICK: FrameNotifyParent(m_frameId, PT_INVITE_BUTTON_NOTIFY_CLICK, 0, 0); return false;
            case FRAME_MSG_MOUSE_HOVER:
            // Enabling or disabling swaps the image, so the old content has to go.
            case FRAME_MSG_ENABLE: FrameClearContent(m_frameId); return false;
            default: return false;
        }
    }

private:
    // True from a left press until the next left release; selects the pressed image.
    bool m_pressed = false;
};

// ---- Party action buttons ----

struct IActionRow
{
    // Text ids. PT_TEXT_NONE as tooltip means that none is set at creation.
    uint32_t caption;
    uint32_t tooltip; // the remove button's follows its state
};
// Indexed by the PT_ACTION_ type, so the rows must stand in the order of those constants.
constexpr IActionRow ACTION_ROWS[PT_ACTION_TYPES] = {{1209, PT_TEXT_NONE}, {1212, 39942}, {79358, 79355}, {57810, 52266}};
constexpr float ACTION_SQUARE = 48;
constexpr uint32_t PT_EVERY_HERO = 38; // the hero id that sends every hero of the player back

// One class for the four party actions; the create parameter picks which. Messages about the party
// lead to Recompute, which shows, hides or enables the button, and a click from the mouse or by
// message ends in Click. The remove button acts on a selection its owner sends with
// PT_ACTION_MSG_SELECTION.
class CPtActionButton : public CtlInstance<CPtActionButton>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg)
    {
        *msg.styles |= UI_BTN_STYLE_FRAMED;
        msg.baseProc = UiCtlBtnFrameProc;
        msg.baseCreateParam = 0; // the caption is set once the type is known
    }

    void OnCreate(uintptr_t type)
    {
        // After a bad type m_type stays at PT_ACTION_TYPES, which matches no action: Recompute
        // returns at once, and Click tells the parent but does nothing more.
        if (type >= PT_ACTION_TYPES)
        {
            LogMsg(LOG_ERROR, "Party action button: no type %u", (unsigned)type);
            return;
        }
        m_type = (uint32_t)type;
        CtlBtnSetCodedText(m_frameId, TextEncodeString(ACTION_ROWS[m_type].caption));
        // Square buttons get no tooltip, neither here nor in Recompute.
        if (ACTION_ROWS[m_type].tooltip != PT_TEXT_NONE && !Square())
            UiTipSetText(m_frameId, 0, TextEncodeString(ACTION_ROWS[m_type].tooltip));
        // The leave button depends on the number of party members, so it has to hear of changes to
        // the composition.
        PtSubscribeComposition(m_frameId);
        for (const uint32_t msg : {(uint32_t)PARTY_MSG_LEADER, (uint32_t)PARTY_MSG_MEMBERSHIP_LOCK, (uint32_t)PT_MSG_SEARCH_CLOSED,
                                   (uint32_t)PT_MSG_SEARCH_OPENED, (uint32_t)PT_MSG_TARGET_CHANGED, (uint32_t)CHAR_MSG_PARTY_WINDOW,
                                   (uint32_t)PARTY_MSG_OPTION})
            FrameRegisterMsg(m_frameId, msg);
        // Recompute ignores a type other than the button's own, so at most one of the two calls
        // has an effect. The event and search buttons get neither.
        Recompute(PT_ACTION_LEAVE);
        Recompute(PT_ACTION_REMOVE);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // A button that is not square keeps the measure result as it came in.
        if (Square())
            m->result = {ACTION_SQUARE, ACTION_SQUARE};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_ACTION_MSG_SELECTION:
                // The selection is copied, so the sender's record need not outlive the message. A
                // null pointer keeps the previous selection and just evaluates it again.
                if (wparam)
                    m_selection = *(const PartySelection*)wparam;
                Recompute(PT_ACTION_REMOVE);
                return false;
            case PT_ACTION_MSG_CLICK: Click(); return false;
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                    m_pressed = true;
                return false;
            case FRAME_MSG_MOUSE_UP:
            {
                const FrameMouseMsg& mouse = *(const FrameMouseMsg*)wparam;
                if (mouse.button == FRAME_MOUSE_BUTTON_LEFT && m_pressed)
                {
                    // Cleared whether or not the mouse is still over the button, so pressing,
                    // dragging off and releasing cancels the click instead of leaving a press
                    // pending.
                    m_pressed = false;
                    if (mouse.value) // released over the button
                        Click();
                }
                return false;
            }
            // The leader flag goes into the choice of the remove button's tooltip.
            case PARTY_MSG_LEADER: Recompute(PT_ACTION_REMOVE); return false;
            case PARTY_MSG_MEMBERSHIP_LOCK:
                Recompute(PT_ACTION_LEAVE);
                Recompute(PT_ACTION_REMOVE);
                return false;
            case PT_MSG_SEARCH_CLOSED:
            case PT_MSG_SEARCH_OPENED: FrameClearContent(m_frameId); return false;
            default: break;
        }
        // Composition messages are recognised by a function and so cannot be case labels. Just
        // those that fall out of the switch through default get here; the cases above return
        // first.
        if (PtIsCompositionMsg(hdr.msgId))
            Recompute(PT_ACTION_LEAVE);
        return false;
    }

private:
    bool Square() const { return FrameTestStyles(m_frameId, PT_ACTION_STYLE_SQUARE); }

    // The parent hears first, then the button acts; the frame may be gone afterwards.
    void Click()
    {
        // The id is copied because the parent may destroy the button while handling the
        // notification. Members may be read again after FrameIsValid has confirmed the frame;
        // before that, just the local copy is used.
        const unsigned frame = m_frameId;
        FrameNotifyParent(frame, PT_ACTION_NOTIFY_CLICKED, 0, 0);
        if (!FrameIsValid(frame))
            return;
        const PtWorld& w = PtWorldGet();
        switch (m_type)
        {
            case PT_ACTION_REMOVE:
                // Tested again at the moment of the click: PT_ACTION_MSG_CLICK arrives here
                // without a look at the enabled state, and the party may have changed since the
                // last Recompute.
                if (!m_selection.selected || !PtSelectionActionable(m_selection))
                    return;
                PtSelectionRemove(m_selection);
                // The selected member has been asked to go, so the selection is dropped; the
                // Recompute that follows brings the enabled state and the tooltip in line with the
                // empty selection.
                m_selection = {};
                Recompute(PT_ACTION_REMOVE);
                break;
            case PT_ACTION_LEAVE:
                // The player's heroes go back with it.
                w.leave();
                w.removeHero(PT_EVERY_HERO);
                break;
            // The event and search actions change nothing here. They are broadcast, and whoever
            // handles the message does the work.
            case PT_ACTION_EVENT: FrameBroadcastMsg(PT_MSG_PARTY_EVENT, 0, 0); break;
            case PT_ACTION_SEARCH: FrameBroadcastMsg(PT_MSG_SEARCH_TOGGLE, 0, 0); break;
            default: break;
        }
    }

    // Whether the button of that type shows (and, for removing, whether it may be pressed and
    // its tooltip); other types are left alone.
    void Recompute(uint32_t type)
    {
        // Lets callers name the type a message concerns without knowing which button they are in.
        if (type != m_type)
            return;
        const PtWorld& w = PtWorldGet();
        const bool locked = PtMembershipLocked();
        // Leaving needs at least two members and no lock. One player with one hero makes 1 + 1 + 0
        // = 2 and shows the button; a player alone makes 1 and hides it.
        if (type == PT_ACTION_LEAVE)
            FrameShow(m_frameId, !locked && w.playerCount(0) + w.heroCount(0) + w.henchmanCount(0) >= 2);
        else
        {
            FrameShow(m_frameId, !locked);
            // A remove button that cannot act stays visible but disabled, with a tooltip chosen
            // for that state; just the lock hides it.
            const bool enabled = PtSelectionActionable(m_selection);
            FrameEnable(m_frameId, enabled);
            const uint32_t tip = PtRemoveTooltip(enabled, m_selection, w.leader());
            // The last tooltip is remembered so that an unchanged one is not set again with each
            // message. m_tooltip starts as PT_TEXT_NONE, so the first real text differs and is
            // set.
            if (tip != m_tooltip && !Square())
            {
                m_tooltip = tip;
                UiTipSetText(m_frameId, 0, TextEncodeString(tip));
            }
        }
        // Sent after each evaluation, even when the visibility stayed the same, so the parent must
        // cope with repeated notifications.
        FrameNotifyParent(m_frameId, PT_ACTION_NOTIFY_SHOWN, 0, 0);
    }

    bool m_pressed = false;
    // The remove button's target as last received; emptied once the removal has been requested.
    PartySelection m_selection = {};
    uint32_t m_tooltip = PT_TEXT_NONE;
    // Starts one past the last valid type, so a button whose creation failed matches no action.
    uint32_t m_type = PT_ACTION_TYPES;
};

// ---- Ready menu faces ----


void IDrawReady(unsigned frame, const FrameElementMsg& e, const UiDropMenuFaces& faces)
{
    // The element number picks the list: 1 and 2 the background in lists[0], 3 the highlight in
    // lists[2], 4 and 5 the ready state in lists[1]. These indices follow the order of the art in
    // s_readyFaces.
    switch (e.element)
    {
        case 1:
        case 2:
            // Just the menu's own face, value 0, has a background here. Disabled gives image 0 for
            // both elements; otherwise element 1 takes image 2 and element 2 takes image 1.
            if (e.value == 0)
                UiAddImage(frame, e.rect, faces.lists[0], !FrameIsEnabled(frame) ? 0 : e.element == 1 ? 2 : 1, e.layer);
            break;
        case 3: UiAddImage(frame, e.rect, faces.lists[2], 0, e.layer); break;
        case 4:
        case 5:
        {
            // Entry 1 is "ready" and keeps this default, entry 2 is "not ready". Any other nonzero
            // value logs an error and leaves the switch before drawing.
            unsigned image = PT_READY_IMAGE_READY;
            if (e.value == 0) // the menu's own face shows the local player's state
                image = PtWorldGet().ready() ? PT_READY_IMAGE_READY : PT_READY_IMAGE_NOT_READY;
            else if (e.value == 2)
                image = PT_READY_IMAGE_NOT_READY;
            else if (e.value != 1)
            {
                LogMsg(LOG_ERROR, "Party ready menu: no face for entry %u", e.value);
                break;
            }
            UiAddImage(frame, e.rect, faces.lists[1], image, e.layer);
            break;
        }
        default: break;
    }
}

// One description shared by all ready faces and handed by address to UiCtlDropMenuFaceProc. The
// order background, ready icons, highlight is what IDrawReady relies on with lists[0] to lists[2].
UiDropMenuFaces s_readyFaces = {{{PT_ART_READY_BACK, 0, UI_ART_OP, 18, 24, 24, 64, 64, 3},
                                 {PT_ART_READY, 0, UI_ART_OP, 18, 22, 22, 256, 64, 21},
                                 {PT_ART_COMMANDER_HIGHLIGHT, 0, UI_ART_OP, 18, 32, 32, 32, 32, 1}},
                                23,
                                IDrawReady,
                                {}};

} // namespace

// Each value owns three images: plus 0 available, plus 1 current, plus 2 not changeable. Being
// current wins over not being changeable. Value 1, not current and not changeable, gives 3 + 2 =
// 5; value 0 as the current mode gives 1 whatever mayChange says.
unsigned PtModeButtonImage(uint32_t value, bool current, bool mayChange)
{
    return (value ? 3u : 0u) + (current ? 1u : !mayChange ? 2u : 0u);
}

uintptr_t PtActionButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtActionButton::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtModePanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtModePanel::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtInviteButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtInviteButton::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtModeButton::FrameProc(hdr, wparam, lparam);
}

// The menu's own face (value 0) follows the local player's ready flag: it redraws and retitles
// its tooltip when a party player's flags change for the local player.
uintptr_t PtReadyFaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // The base handles creation first, so the frame is set up before messages are
            // registered and the tooltip is set; its result is what the caller gets.
            const uintptr_t result = UiCtlDropMenuFaceProc(&s_readyFaces, hdr, wparam, lparam);
            // The create record begins with a pointer to the entry's value, hence the double
            // indirection. A missing record or a null pointer counts as value 0, the menu's own
            // face.
            const uintptr_t* value = wparam ? *(const uintptr_t* const*)wparam : nullptr;
            if (!value || *value == 0)
            {
                // Entry faces show a fixed state and do not register, so flag changes leave them
                // alone.
                for (const uint32_t msg : {PARTY_MSG_PLAYER_FLAG1, PARTY_MSG_PLAYER_FLAG2_SET, PARTY_MSG_PLAYER_FLAG2_CLEARED})
                    FrameRegisterMsg(hdr.frameId, msg);
                UiTipSetText(hdr.frameId, 0, TextEncodeString(PtWorldGet().ready() ? PT_TEXT_READY : PT_TEXT_NOT_READY));
            }
            return result;
        }
        case PARTY_MSG_PLAYER_FLAG1:
        case PARTY_MSG_PLAYER_FLAG2_SET:
        case PARTY_MSG_PLAYER_FLAG2_CLEARED:
        {
            // The second word of the payload is the player whose flag changed. A null payload or
            // player is ignored, as are changes of other players, since this face shows just the
            // local one.
            const uintptr_t* payload = (const uintptr_t*)wparam;
            const PartyPlayer* player = payload ? (const PartyPlayer*)payload[1] : nullptr;
            if (player && player->playerId == PtWorldGet().localPlayer())
            {
                FrameClearContent(hdr.frameId);
                UiTipSetText(hdr.frameId, 0, TextEncodeString(PtWorldGet().ready() ? PT_TEXT_READY : PT_TEXT_NOT_READY));
            }
            // Leaves the switch instead of returning, so the base face proc sees the message too.
            break;
        }
        default: break;
    }
    return UiCtlDropMenuFaceProc(&s_readyFaces, hdr, wparam, lparam);
}

// A checkbox button with its own art. CtlBtnProc as base keeps the check state and the clicks; the
// cases here replace its drawing, size, metrics and insets by returning without passing the
// message on, and the rest goes through FrameDefProc.
uintptr_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = CtlBtnProc;
            *msg->styles |= CTLBTN_STYLE_CHECKBOX;
            return 0;
        }
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_commanderImages, "!s_imageList");
            s_commanderImages = UiImageListCreate(PT_ART_COMMANDER, 0, UI_ART_OP, 18, {20, 20}, {64, 32}, 2);
            ASSERT_TEXT(!s_commanderHighlight, "!s_highlightImageList");
            s_commanderHighlight = UiImageListCreate(PT_ART_COMMANDER_HIGHLIGHT, 0, UI_ART_OP, 18, {32, 32}, {32, 32}, 1);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ICloseList(&s_commanderImages);
            ICloseList(&s_commanderHighlight);
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Element 0 carries the whole face. The others are swallowed, so the base button draws
            // none of its own parts.
            if (e.element != 0)
                return 0;
            // Image 1 is the checked face, image 0 the unchecked one.
            UiAddImage(hdr.frameId, e.rect, s_commanderImages, IChecked(hdr.frameId) ? 1 : 0, BT_LAYER_FACE);
            if (FrameIsUnderMouse(hdr.frameId))
                UiAddImage(hdr.frameId, e.rect, s_commanderHighlight, 0, BT_LAYER_HIGHLIGHT);
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            // The highlight and the caption colour depend on the mouse, so a hover change needs a
            // repaint. The break lets the base handle the message as well.
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            // The base measures first and the fixed size then overwrites its result. In the
            // opposite order the base could replace the fixed size.
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {BT_COMMANDER_SIZE, BT_COMMANDER_SIZE};
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
        {
            // Works on a copy because the incoming record is read-only here; the text area loses
            // one unit at the right and one at the bottom.
            FrameTextMsg rec = *(const FrameTextMsg*)wparam;
            rec.rect.x1 -= 1;
            rec.rect.y0 += 1; // y counts up: the bottom edge moves in
            // Disabled is tested before hover, so a disabled button keeps its grey caption under
            // the mouse.
            const uint32_t color = !FrameIsEnabled(hdr.frameId)    ? BT_COLOR_DISABLED
                                   : FrameIsUnderMouse(hdr.frameId) ? BT_COLOR_HOVER
                                                                    : BT_COLOR_TEXT;
            UiDrawTextMsg(hdr.frameId, rec, 0, color, BT_LAYER_TEXT);
            return 0;
        }
        case CTLBTN_MSG_METRICS:
            // All metrics are zero, so the base adds no margins around the art. The pointer may be
            // null, in which case nothing is written.
            if (lparam)
                *(CtlBtnMetrics*)lparam = {0, 0, 0, 0, 0, 0, 0, 0};
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A button showing one of four images and, while highlighted, the name of the key bound to the
// assist action. Its flags live in an IAssist owned by the frame's instance slot, allocated in
// FRAME_MSG_CREATE and deleted in FRAME_MSG_DESTROY; owners change them through the PT_ASSIST_MSG_
// messages.
uintptr_t PtAssistButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_assistImages, "!s_iconImageList");
            s_assistImages = UiImageListCreate(PT_ART_ASSIST, 0, UI_ART_OP, 18, {32, 16}, {64, 32}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ICloseList(&s_assistImages);
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The slot must be empty, otherwise the instance already there would leak. The IAssist
            // is stored before FrameDefProc runs, so a message that arrives during the base's
            // creation finds its flags.
            ASSERT_TEXT(hdr.param && !*hdr.param, "!obj");
            *hdr.param = (uintptr_t) new IAssist;
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            // The scale goes by address because a float does not fit the integer parameter as a
            // value; the constant has static storage, so the pointer stays valid.
            FrameSendMsg(hdr.frameId, CTLBTN_MSG_SET_TEXT_SCALE, (uintptr_t)&BT_ASSIST_TEXT_SCALE, 0);
            IAssistCaption(hdr.frameId);
            // Keeps the caption right when the player binds another key; the handler reads the
            // binding anew.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_KEY_REMAP);
            return result;
        }
        case FRAME_MSG_DESTROY:
            // The slot is zeroed after the delete, so IAssistFlags gives 0 for a late message
            // instead of reading freed memory. The break lets the base do its own cleanup.
            delete (IAssist*)*hdr.param;
            *hdr.param = 0;
            break;
        case FRAME_MSG_KEY_REMAP:
            IAssistCaption(hdr.frameId);
            break;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                return 0;
            Rect r = e.rect;
            // Under the mouse the image grows by a tenth on each side without the button's layout
            // changing: a 32 x 16 face is drawn 38.4 x 19.2 around the same centre.
            if (FrameIsUnderMouse(hdr.frameId))
            {
                const float dx = (r.x1 - r.x0) * 0.1f, dy = (r.y1 - r.y0) * 0.1f;
                r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
            }
            const uint32_t flags = IAssistFlags(hdr);
            // Highlighted adds 2 and right adds 1, so a highlighted right button takes image 3 and
            // a plain one image 0.
            const unsigned index =
                ((flags & BT_ASSIST_HIGHLIGHTED) ? 2 : 0) + ((flags & BT_ASSIST_RIGHT) ? 1 : 0);
            UiAddImage(hdr.frameId, r, s_assistImages, index, BT_LAYER_FACE);
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            // The mouse coming over it brings the popup that holds it to the front.
            if (wparam)
                FrameActivatePopup(hdr.frameId);
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            // The base goes first here too, so that the fixed size is the one that stands.
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {BT_ASSIST_WIDTH, BT_ASSIST_HEIGHT};
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
        {
            const FrameTextMsg& in = *(const FrameTextMsg*)wparam;
            const uint32_t flags = IAssistFlags(hdr);
            // No key name unless the button is highlighted, and just for text records with value 1
            // or 2; returning 0 keeps the base from drawing the caption itself.
            if (!(flags & BT_ASSIST_HIGHLIGHTED) || in.value < 1 || in.value > 2)
                return 0;
            FrameTextMsg rec = in;
            // The text area depends on the side: right buttons use x from 12 to 44 measured from
            // the left edge, the others 0 to 18. It is 13 high around the middle, so a rectangle
            // from y = 0 to 16 gives 1.5 to 14.5.
            const float x = (flags & BT_ASSIST_RIGHT) ? 12.0f : 0.0f, w = (flags & BT_ASSIST_RIGHT) ? 32.0f : 18.0f;
            const float midY = (in.rect.y0 + in.rect.y1) / 2;
            rec.rect = {in.rect.x0 + x, midY - 6.5f, in.rect.x0 + x + w, midY + 6.5f};
            UiDrawTextMsg(hdr.frameId, rec, 0, BT_COLOR_TEXT, BT_LAYER_TEXT);
            return 0;
        }
        case CTLBTN_MSG_METRICS:
            if (lparam)
                *(CtlBtnMetrics*)lparam = {0, 0, 0, 0, 0, 0, 0, 0};
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        case PT_ASSIST_MSG_GET_RIGHT:
            // The caller must supply the result pointer. The answer is 1 or 0, not the raw flag
            // bit 0x2.
            ASSERT_TEXT(lparam, "isRight");
            *(uint32_t*)lparam = (IAssistFlags(hdr) & BT_ASSIST_RIGHT) ? 1 : 0;
            return 0;
        case PT_ASSIST_MSG_SET_RIGHT:
            // Any nonzero wparam switches the flag on. The repaint happens inside ISetAssistFlag,
            // so sending the same state repeatedly costs no redraw.
            ISetAssistFlag(hdr, BT_ASSIST_RIGHT, wparam != 0);
            return 0;
        case PT_ASSIST_MSG_SET_HIGHLIGHT:
            ISetAssistFlag(hdr, BT_ASSIST_HIGHLIGHTED, wparam != 0);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
