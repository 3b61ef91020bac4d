// The salvage window: after a kit was dropped on an item, the player picks what the kit extracts:
// one of the upgrade components the server offered, or the item's materials. Every way of closing
// it that does not salvage cancels the salvage on the server.
#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace IInvSalvageFile
{

// Runs the choice between a proposal's components and its materials, from the six words it is
// created with to one request to the item client. OnFrameCreate unpacks the words and fills a list
// with one entry per option; each entry draws itself and only reports clicks. The list's selection
// notice reaches Select, which records the option that Salvage later acts on. Salvage and Cancel
// send their request and then destroy the frame, while m_done keeps a second request from
// following the first. Choosing materials while components are offered goes through a question
// first, and a stack can keep the window open for another round.
constexpr uint32_t TEXT_CANCEL = 24, TEXT_SALVAGE = 38526, TEXT_PROMPT_STACK = 50580, TEXT_PROMPT_PARTS = 38527,
                   TEXT_PROMPT_MATERIALS = 51162, TEXT_CHANCE = 38528, TEXT_MATERIALS = 52136,
                   TEXT_ASK_MATERIALS = 44177, TEXT_NAMELESS = 44176;
constexpr uint32_t CANCEL_STYLES = 0x40000, SALVAGE_STYLES = 0x40300, LIST_STYLES = 0x18300;
constexpr uint32_t ITEM_FLAG_NAMELESS = 0x80000;
constexpr uint32_t TITLE_SALVAGE_A = 45, TITLE_SALVAGE_B = 46;
// Equip slots run from 0 to 8, so 9 stands for an item that is not worn.
constexpr uint32_t EQUIP_SLOT_NONE = 9;
constexpr uint32_t UI_MSG_SALVAGE_PAIR = 0x10000102, UI_MSG_ITEM_REDRAWN = 0x10000177;
constexpr uint32_t LIST_MSG_SELECT = 102;
constexpr uint32_t LIST_NOTIFY_SELECTED = 9, ENTRY_NOTIFY_CLICK = 8;
constexpr uint32_t ENTRY_MSG_UNSELECT = 84, ENTRY_MSG_SELECT = 85, ENTRY_MSG_ITEM = 87;
constexpr uint32_t ASK_NOTIFY_YES = 12, ASK_NOTIFY_CLOSED = 10;
constexpr int32_t ENTRY_NAME_STYLE = 7;
constexpr float ENTRY_IMAGE_W = 52, ENTRY_IMAGE_H = 64, ICON_SIZE = 32, BUTTON_MAX_W = 100;

enum : uint32_t
{
    ENTRY_IMAGE = 0,
    ENTRY_DETAIL = 1,
    ENTRY_NAME = 2,
};

// Makes a text frame under the given child code. A null text leaves it empty, for callers that
// fill it later by that code, and a frame that could not be made comes back as 0.
unsigned ITextCreate(unsigned parent, uint32_t code, const uint16_t* text)
{
    const CtlTextMlCreateParam param = {nullptr};
    const unsigned frame = FrameCreate(parent, 0x300, code, CtlTextMlProc, (uintptr_t)&param, nullptr);
    if (frame && text)
        CtlTextMlSetCodedText(frame, text);
    return frame;
}

// The maximum points of the current tier of a title of the character; 0 for a title it lacks.
uint32_t ITierPoints(uint32_t title)
{
    const CharTitle* known = CharCliTitleFind(title);
    // The tier is found through the title's current tier, so both lookups must succeed. Either one
    // failing gives 0 points, which takes nothing off the chance that Select shows.
    const CharTitleTier* tier = known ? CharCliTitleTierFind(known->currentTier) : nullptr;
    return tier ? tier->maxPoints : 0;
}

// The materials' pictures: the window's icon (image 0 of its icon art) and the picture of a
// materials option that shows no item (image 3 of the entries' icon art, square in the middle of
// the item picture's place).
constexpr float SALVAGE_ICON_CELL = 64;
constexpr Vec2 SALVAGE_ICONS_DIMS = {256, 64}, SALVAGE_ENTRY_ICONS_DIMS = {256, 256};
constexpr unsigned ENTRY_MATERIALS_ICON = 3;
constexpr unsigned PICTURE_LAYER = 4, ENTRY_PICTURE_LAYER = 6; // the entry's over its highlight (5)

// Draws one 64 x 64 cell of an icon sheet, counting cells from the left and then row by row. The
// sheet's width sets the row length, so dims must match the art that is passed.
void IDrawSalvageIcon(unsigned frame, const Rect& rect, uint32_t art, const Vec2& dims, unsigned image, unsigned layer)
{
    // A sheet 256 wide has 256 / 64 = 4 columns. Image 3 is then column 3 of row 0, origin (192,
    // 0), and image 5 would be column 1 of row 1, origin (64, 64).
    const unsigned columns = (unsigned)(dims.x / SALVAGE_ICON_CELL);
    const Vec2 origin = {(float)(image % columns) * SALVAGE_ICON_CELL, (float)(image / columns) * SALVAGE_ICON_CELL};
    UiAddArt(frame, rect, art, dims, origin, {SALVAGE_ICON_CELL, SALVAGE_ICON_CELL}, UI_ART_OP, UI_ART_FLAGS, layer);
}

// A frame procedure without an instance: it answers the paint message itself and leaves everything
// else to the default. Whether the icon is visible is decided outside, by Select.
uintptr_t IMaterialsIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        // The layers word holds one bit per layer to be painted, so layer 4 is tested as 0x10.
        // Drawing without this test would add the picture during passes meant for other layers.
        if (paint.layers & (1u << PICTURE_LAYER))
            IDrawSalvageIcon(hdr.frameId, paint.client, INV_SALVAGE_ICONS_ART, SALVAGE_ICONS_DIMS, 0, PICTURE_LAYER);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// An option: a component's picture, name and details, or the materials (the item that yields them
// when it carries its own name, else the materials' text).
class CInvSalvageEntry : public UiCtlInstance
{
public:
    // The list drives the entry through these messages. The selected state changes only here,
    // never in the mouse handler, so the highlight follows what the list regards as chosen.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ENTRY_MSG_UNSELECT:
            case ENTRY_MSG_SELECT:
                m_selected = hdr.msgId == ENTRY_MSG_SELECT;
                FrameClearContent(m_frameId);
                return true;
            case ENTRY_MSG_ITEM:
                Show((uint32_t)wparam);
                return true;
            case UI_MSG_ITEM_REDRAWN:
                // The message carries the address of an item id and reaches entries of other items
                // too. The test of m_item keeps an entry without an item from matching an id of 0.
                if (wparam && m_item && *(const uint32_t*)wparam == m_item)
                    FrameClearContent(m_frameId);
                return true;
            default: return false;
        }
    }

    // The create parameter is the item id itself, or 0 for materials without an item. The three
    // children have to exist before Show runs, because Show finds them by their codes.
    void OnFrameCreate(uintptr_t createParam) override
    {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
        const GmItemImageCreate image = {0, 0, 0, GM_ITEM_KIND_ITEM};
        FrameCreate(m_frameId, 0x300, ENTRY_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
        ITextCreate(m_frameId, ENTRY_DETAIL, nullptr);
        FrameSetTextStyle(ITextCreate(m_frameId, ENTRY_NAME, nullptr), ENTRY_NAME_STYLE);
        FrameRegisterMsg(m_frameId, UI_MSG_ITEM_REDRAWN);
        Show((uint32_t)createParam);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (m_selected || m_hover)
            UiArtDrawHighlight(m_frameId, paint.client, 5, m_selected, m_hover, nullptr);
        // Without an item the image child is hidden, so the entry paints the materials picture in
        // the same place itself.
        if (!m_item && (paint.layers & (1u << ENTRY_PICTURE_LAYER)))
        {
            // The side is min(52, 64) = 52, which leaves 12 of the 64 units of height, 6 above and
            // 6 below. In an entry 64 high the square therefore runs from y = 6 to y = 58.
            const float side = std::min(ENTRY_IMAGE_W, ENTRY_IMAGE_H);
            const float bottom = paint.clientHeight - ENTRY_IMAGE_H + (ENTRY_IMAGE_H - side) / 2;
            IDrawSalvageIcon(m_frameId, {0, bottom, side, bottom + side}, INV_SALVAGE_ENTRY_ICONS_ART,
                             SALVAGE_ENTRY_ICONS_DIMS, ENTRY_MATERIALS_ICON, ENTRY_PICTURE_LAYER);
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_CLICK, 0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        m_hover = entered;
        FrameClearContent(m_frameId);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {std::max(msg->availableWidth, ENTRY_IMAGE_W), ENTRY_IMAGE_H};
    }

    // The picture at the left, the name at the top right of it and the details below the name.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(Child(ENTRY_IMAGE), {0, l.clientHeight - ENTRY_IMAGE_H}, {ENTRY_IMAGE_W, ENTRY_IMAGE_H});
        // The text column starts 4 units right of the picture, at x = 56. An entry 200 wide leaves
        // 144 for the texts, and one narrower than 56 leaves 0 instead of a negative width.
        const float x = ENTRY_IMAGE_W + 4, w = std::max(0.0f, l.clientWidth - x);
        // The name is measured at its final width so that wrapped lines count. The details get the
        // height that remains, which can be 0 when the name fills the entry.
        const float nameH = FrameMeasure(Child(ENTRY_NAME), {w, 0}).y;
        FrameSetRect(Child(ENTRY_NAME), {x, l.clientHeight - nameH}, {w, nameH});
        FrameSetRect(Child(ENTRY_DETAIL), {x, 0}, {w, std::max(0.0f, l.clientHeight - nameH)});
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Points the entry at an item, or at the materials when the id is 0 or no longer valid.
    // Picture and name are decided separately: an item with ITEM_FLAG_NAMELESS keeps its picture
    // but gets the general text, with no details and no tooltip.
    void Show(uint32_t item)
    {
        m_item = item && ItemCliValidate(item) ? item : 0;
        const GmItemImageItem shown = {0, m_item, GM_ITEM_KIND_ITEM};
        FrameSendMsg(Child(ENTRY_IMAGE), GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&shown, 0);
        FrameShow(Child(ENTRY_IMAGE), m_item != 0);
        const ItemCliData* data = m_item ? ItemCliGetData(m_item) : nullptr;
        const bool named = data && !(data->flags & ITEM_FLAG_NAMELESS);
        const uint16_t *name = nullptr, *detail = nullptr;
        if (named)
            ItemCliGetNameAndInfoSimple(m_item, 1, 0, &name, &detail);
        CtlTextMlSetCodedText(Child(ENTRY_NAME), named && name ? name : TextEncodeString(TEXT_NAMELESS));
        if (detail)
            CtlTextMlSetCodedText(Child(ENTRY_DETAIL), detail);
        // When there are no details the child is hidden and not emptied, so it may still hold an
        // earlier text. Showing it has to stay tied to this condition.
        FrameShow(Child(ENTRY_DETAIL), named && detail);
        // Only a named item has a tooltip; the materials' text has none.
        if (named && name)
            UiTipSetText(m_frameId, 0, name);
        else
            FrameClearTip(m_frameId);
        // A new name can wrap to another height, which moves the details, so layout is requested
        // as well as a repaint.
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }

    uint32_t m_item = 0;
    bool m_selected = false, m_hover = false;
};

uintptr_t IEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvSalvageEntry>(hdr, wparam, lparam);
}

// The window and its decision. A component's index in m_parts is also its list code, the option
// number given to Select and the number sent by ItemCliSalvageChoose, so these must be kept in
// step.
class CInvSalvage : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != ITEM_MSG_REMOVE)
            return false;
        // The kit is used up.
        const uint32_t* w = (const uint32_t*)wparam;
        // The second word of the message is the id of the removed item. The test of m_kit keeps a
        // window without a kit from closing on an id of 0.
        if (w && m_kit && w[1] == m_kit)
            FrameDestroy(m_frameId);
        return true;
    }

    // The parameter is an array of words: 0 is the proposed item, the components follow from word
    // 1, word 4 is the item being salvaged and word 5 the kit. A null array is logged and read as
    // all zeros, and the window is still built.
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint32_t* w = (const uint32_t*)createParam;
        if (!w)
            LogMsg(LOG_ERROR, "Salvage: no proposal");
        const uint32_t proposal = w ? w[0] : 0;
        m_item = w ? w[4] : 0;
        m_kit = w ? w[5] : 0;
        for (unsigned i = 0; i < INV_SALVAGE_PARTS; ++i)
            m_parts[i] = w ? w[1 + i] : 0;
        // More than one item makes it a stack. That changes the prompt, keeps the window open
        // after materials are salvaged without a question, and suppresses the broadcast in
        // OnFrameDestroy.
        m_stack = m_item && ItemCliValidate(m_item) && ItemCliGetQuantity(m_item) > 1;
        const bool anyPart = m_parts[0] || m_parts[1] || m_parts[2];

        // The entries one below the other (the list's own layout).
        const unsigned list = FrameCreate(m_frameId, LIST_STYLES, INV_SALVAGE_CHILD_OPTIONS, CtlFrameListSelectProc, 0,
                                          nullptr);
        UiCtlBtnCreate(m_frameId, CANCEL_STYLES, INV_SALVAGE_CHILD_CANCEL, TEXT_CANCEL, nullptr);
        UiCtlBtnCreate(m_frameId, SALVAGE_STYLES, INV_SALVAGE_CHILD_SALVAGE, TEXT_SALVAGE, nullptr);
        // This child may be left out, so Select and Arrange both test for it before use.
        if (ShowsOptionText())
            ITextCreate(m_frameId, INV_SALVAGE_CHILD_OPTION_TEXT, nullptr);
        const uint16_t* name = proposal && ItemCliValidate(proposal) ? ItemCliGetName(proposal, 255, 0) : nullptr;
        // The stack prompt wins even when components are offered. The wording about components is
        // used only for a single item, and the materials wording only when there are none.
        const uint32_t prompt = m_stack ? TEXT_PROMPT_STACK : anyPart ? TEXT_PROMPT_PARTS : TEXT_PROMPT_MATERIALS;
        ITextCreate(m_frameId, INV_SALVAGE_CHILD_PROMPT,
                    name ? TextEncodeStringArgs(prompt, TEXT_PARAM_CODED_FIRST, name, 0)
                         : TextEncodeStringArgs(prompt, TEXT_PARAM_LITERAL_FIRST, u"", 0));
        const unsigned icon = FrameCreate(m_frameId, 0x300, INV_SALVAGE_CHILD_ICON, IMaterialsIconProc, 0, nullptr);
        // Hidden until Select is told that materials are chosen. Arrange gives the icon room only
        // while it is shown.
        FrameShow(icon, false);
        FrameRegisterMsg(m_frameId, ITEM_MSG_REMOVE);

        // The options last: the list tells its first selection at once.
        for (unsigned i = 0; i < INV_SALVAGE_PARTS; ++i)
            if (m_parts[i])
                CtlFrameListCreateItem(list, 0x300, i, IEntryProc, m_parts[i]);
        const ItemCliData* data = proposal && ItemCliValidate(proposal) ? ItemCliGetData(proposal) : nullptr;
        // Each lookup falls back to 0 when its item is missing or invalid, so the rule then sees
        // no flags, formula 0 and tool kind 0.
        m_materials = InvSalvageOffersMaterials(data ? data->flags : 0, data ? ItemCliGetFormula(proposal) : 0,
                                                m_kit && ItemCliValidate(m_kit) ? ItemCliGetCode606Arg(m_kit) : 0);
        if (m_materials)
        {
            const ItemCliData* source = m_item && ItemCliValidate(m_item) ? ItemCliGetData(m_item) : nullptr;
            CtlFrameListCreateItem(list, 0x300, INV_SALVAGE_MATERIALS, IEntryProc,
                                   source && (source->flags & ITEM_FLAG_NAMELESS) ? m_item : 0);
        }

        // The first component offered is preselected. With parts {0, 7, 9} that is option 1.
        // Without components no selection is sent here, and m_option keeps its initial value, the
        // materials.
        for (unsigned i = 0; i < INV_SALVAGE_PARTS; ++i)
            if (m_parts[i])
            {
                FrameSendMsg(list, LIST_MSG_SELECT, i, 0);
                break;
            }
    }

    // Asked to close: the cancel button is pressed instead, so that the server hears it.
    void OnFrameCloseQuery(uintptr_t* veto) override
    {
        // The veto keeps the frame alive through the query. The simulated click then comes back
        // through OnFrameNotify to Cancel, which sends the request and destroys the frame.
        if (veto)
            *veto = 1;
        FrameSendMsg(Child(INV_SALVAGE_CHILD_CANCEL), CTLBTN_MSG_CLICK, 0, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case INV_SALVAGE_CHILD_OPTIONS:
                if (n.notifyId == LIST_NOTIFY_SELECTED)
                    Select((uint32_t)n.wparam);
                break;
            case INV_SALVAGE_CHILD_CANCEL:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Cancel();
                break;
            case INV_SALVAGE_CHILD_SALVAGE:
                if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                    Salvage();
                break;
            case INV_SALVAGE_CHILD_ASK:
                if (n.notifyId == ASK_NOTIFY_YES)
                {
                    // The question was opened by Salvage, so the proceed request left out there is
                    // sent here. This path closes the window for a stack too.
                    m_done = true;
                    ItemCliSalvageProceed();
                    FrameDestroy(m_frameId);
                }
                else if (n.notifyId == ASK_NOTIFY_CLOSED)
                    FrameEnable(m_frameId, true);
                break;
            default: break;
        }
    }

    // A stack stays for its next item; otherwise the game view forgets the kit and its target.
    void OnFrameDestroy() override
    {
        if (m_stack)
            return;
        // Slots broadcast the same message with an item and a kit when a kit is dropped; two zeros
        // clear that pair.
        const uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_SALVAGE_PAIR, (uintptr_t)words, 0);
    }

    // Measuring and layout share Arrange so that the reported size and the placed children follow
    // one calculation. Without placing, the height is not used, hence the 0.
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = Arrange(msg->availableWidth, 0, false); }
    void OnFrameLayout(const FrameMsgLayout& l) override { Arrange(l.clientWidth, l.clientHeight, true); }

    uint32_t Selected() const { return m_option; }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The option text is for items the player can see: not for an item worn by a hero.
    bool ShowsOptionText() const
    {
        if (!m_item || !ItemCliValidate(m_item))
            return true;
        const uint32_t slot = ItemCliGetEquipSlot(m_item);
        // Slots 0 and 1 are the hands and 9 is not worn. For anything else worn, such as slot 2,
        // the text appears only if the item lies in the player's own inventory.
        return slot <= 1 || slot == EQUIP_SLOT_NONE ||
               (ItemCliHasPlayerInventory() && ItemCliGetInventoryId(m_item) == ItemCliGetPlayerInventoryId());
    }

    void Select(uint32_t option)
    {
        // Rejects numbers past the components and components that were not offered, so m_option
        // names something that can be salvaged. The range test must come first, as it guards the
        // array read.
        if (option != INV_SALVAGE_MATERIALS && (option >= INV_SALVAGE_PARTS || !m_parts[option]))
            return;
        m_option = option;
        const bool materials = option == INV_SALVAGE_MATERIALS;
        if (const unsigned text = Child(INV_SALVAGE_CHILD_OPTION_TEXT))
        {
            const uint16_t* name = m_item && ItemCliValidate(m_item) ? ItemCliGetName(m_item, 1, 0) : nullptr;
            const uint32_t chance =
                InvSalvageChance(m_kit && ItemCliValidate(m_kit) ? ItemCliGetCode606Arg(m_kit) : 0,
                                 ITierPoints(TITLE_SALVAGE_A), ITierPoints(TITLE_SALVAGE_B));
            // The number is the first parameter and the name the second, which is why the name's
            // parameter code is raised by 1. An unknown name is passed as an empty literal so that
            // the second place is still filled.
            CtlTextMlSetCodedText(
                text, materials ? TextEncodeString(TEXT_MATERIALS)
                      : name    ? TextEncodeStringArgs(TEXT_CHANCE, TEXT_PARAM_NUMBER_FIRST, chance,
                                                       TEXT_PARAM_CODED_FIRST + 1, name, 0)
                                : TextEncodeStringArgs(TEXT_CHANCE, TEXT_PARAM_NUMBER_FIRST, chance,
                                                       TEXT_PARAM_LITERAL_FIRST + 1, u"", 0));
        }
        if (const unsigned icon = Child(INV_SALVAGE_CHILD_ICON))
            FrameShow(icon, materials);
        // Showing or hiding the icon shifts the option text sideways, and a new text can have
        // another height.
        FrameRequestLayout(m_frameId);
    }

    void Cancel()
    {
        // A request may already have gone out, in which case closing must not cancel it as well.
        if (!m_done)
            ItemCliSalvageCancel();
        m_done = true;
        FrameDestroy(m_frameId);
    }

    void Salvage()
    {
        if (m_done)
            return;
        // Disabled before anything is sent, so that a second click cannot start another request.
        // Paths that keep the window must enable it again: the stack case below, and the closed
        // question in OnFrameNotify.
        FrameEnable(m_frameId, false);
        if (m_option == INV_SALVAGE_MATERIALS)
        {
            // The return leaves m_done false and the window disabled, because nothing has been
            // sent yet. The answer arrives as a notification from the question.
            if (m_parts[0] || m_parts[1] || m_parts[2])
            {
                // Salvaging the materials destroys the components: asked first.
                UiQuestionCreate(m_frameId, INV_SALVAGE_CHILD_ASK, TextEncodeString(TEXT_ASK_MATERIALS));
                return;
            }
            ItemCliSalvageProceed();
            // m_done stays false here, so a later cancel is still sent for the items that remain.
            if (m_stack)
            {
                FrameEnable(m_frameId, true);
                return;
            }
        }
        else
            ItemCliSalvageChoose(m_option);
        m_done = true;
        FrameDestroy(m_frameId);
    }

    // From the top: the prompt, the options, the materials icon when shown, the option text; the
    // buttons in the bottom right corner.
    Vec2 Arrange(float width, float height, bool place)
    {
        // Spacing is half a text line, so the window scales with the font. A width of 0 or less is
        // replaced by 300.
        const float e = FrameGetTextHeight(m_frameId), half = e / 2;
        const float w = width > 0 ? width : 300;
        const unsigned prompt = Child(INV_SALVAGE_CHILD_PROMPT), list = Child(INV_SALVAGE_CHILD_OPTIONS),
                       text = Child(INV_SALVAGE_CHILD_OPTION_TEXT), icon = Child(INV_SALVAGE_CHILD_ICON);
        const float promptH = FrameMeasure(prompt, {w, 0}).y, listH = FrameMeasure(list, {w, 0}).y;
        // The option text is held to 3.5 lines. With a line height of 16 that is 7 x 8 = 56.
        const float textH = text ? std::min(FrameMeasure(text, {w, 0}).y, 7 * half) : 0;
        float buttonH = 0, right = w;
        // Buttons are set from the right edge inwards, cancel first, so salvage ends up on its
        // left. In a width of 300, buttons measuring 80 and 120 get 80 and 100, at x = 220 and x =
        // 120.
        for (const uint32_t code : {(uint32_t)INV_SALVAGE_CHILD_CANCEL, (uint32_t)INV_SALVAGE_CHILD_SALVAGE})
        {
            const unsigned button = Child(code);
            const Vec2 s = FrameMeasureUnbounded(button);
            const float bw = std::min(s.x, BUTTON_MAX_W);
            right -= bw;
            if (place)
                FrameSetRect(button, {right, 0}, {bw, s.y});
            buttonH = std::max(buttonH, s.y);
        }
        const bool iconShown = icon && FrameIsShown(icon);
        if (place)
        {
            // Heights count upwards from the bottom edge, so y starts below the prompt and
            // decreases. For the icon and the text y is the upper edge, and their own height is
            // taken off when they are placed.
            float y = height - promptH;
            FrameSetRect(prompt, {0, y}, {w, promptH});
            y -= half + listH;
            FrameSetRect(list, {0, y}, {w, listH});
            y -= half;
            float x = 0;
            if (iconShown)
            {
                FrameSetRect(icon, {half, y - ICON_SIZE}, {ICON_SIZE, ICON_SIZE});
                // With half = 8 the icon covers x = 8 to 40 and the text starts at 48. Without the
                // icon it starts at 0.
                x = half + ICON_SIZE + half;
            }
            if (text)
                FrameSetRect(text, {x, y - textH}, {std::max(0.0f, w - x), textH});
        }
        // Icon and text share a row, so only the taller counts. Prompt 32, list 128, text 32,
        // buttons 24 and half = 8 give 32 + 8 + 128 + 8 + 32 + 8 + 24 = 240.
        const float h = promptH + half + listH + half + std::max(textH, iconShown ? ICON_SIZE : 0.0f) + half + buttonH;
        return {w, h};
    }

    uint32_t m_item = 0, m_kit = 0, m_parts[INV_SALVAGE_PARTS] = {};
    uint32_t m_option = INV_SALVAGE_MATERIALS;
    bool m_stack = false, m_materials = false, m_done = false;
};

} // namespace IInvSalvageFile

uintptr_t InvSalvageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IInvSalvageFile::CInvSalvage>(hdr, wparam, lparam);
}
