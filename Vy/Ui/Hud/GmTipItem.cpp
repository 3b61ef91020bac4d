// Item tooltips: one object per tooltip frame, its kind chosen by the procedure.
#include "Vy/Ui/Hud/GmTipItem.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

constexpr uint32_t TEXT_STYLES = 0x300;
constexpr int32_t NAME_TEXT_STYLE = 7;
constexpr uint32_t TIP_LEVEL_STYLE = 0x1000;
constexpr unsigned STRING_EMPTY = 1;
constexpr unsigned STRING_STACKS = 1060;
constexpr unsigned STRING_STACK_SIZE = 1061;
constexpr unsigned STRING_ELEMENT = 2457;

// The first three values double as the mode of ISetItemTexts, where they pick the client call that
// supplies the texts. The other item kinds pass TIP_ITEM there and differ only in their words and
// extra children.
enum ITipKind : unsigned
{
    TIP_ITEM,
    TIP_PVP,
    TIP_ACCOUNT,
    TIP_EXTRA,
    TIP_COMPARE,
    TIP_STACK,
    TIP_ELEMENT,
};

// State of one tooltip frame. ITipProc allocates it on FRAME_MSG_CREATE, keeps it in the frame's
// param slot and deletes it on FRAME_MSG_DESTROY.
struct ITip
{
    unsigned frameId = 0;
    ITipKind kind = TIP_ITEM;
    // The meaning depends on kind. Item, PvP and account: item id, flags. Extra: item id, extra
    // value, flags. Compare: first item id, second item id, flags. Stack: item id, stack size,
    // flags. Element: the element alone. Words a kind does not use stay 0.
    uint32_t words[3] = {};
    // Set by ISetTexts and read by IMeasure, which leaves the information text out of the size
    // when false. The second entry is used by the compare kind only.
    bool hasInfo[2] = {};
};

unsigned IMakeText(unsigned tip, uint32_t code)
{
    const unsigned text = FrameCreate(tip, TEXT_STYLES, code, CtlTextMlProc, 0, nullptr);
    if (text)
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

// Null stands for "no text" and is shown as the empty string, which also replaces whatever the
// child showed before. A child that does not exist is skipped.
void ISetText(unsigned tip, uint32_t code, const uint16_t* coded)
{
    if (const unsigned text = FrameGetChild(tip, code))
        CtlTextMlSetCodedText(text, coded ? coded : TextEncodeString(STRING_EMPTY));
}

bool IHasText(const uint16_t* coded)
{
    // The order matters: the first word is read only once the pointer is known to be set and the
    // text has validated. A text that starts with 0 counts as none.
    return coded && TextValidateCoded(coded) && coded[0] != 0;
}

// Name and information of one item into a pair of children; true when there is information.
bool ISetItemTexts(const ITip& tip, unsigned mode, uint32_t itemId, uint32_t flags, uint32_t extra,
                   uint32_t nameCode, uint32_t infoCode)
{
    ASSERT_TEXT(itemId, "itemId");
    const uint16_t* name = nullptr;
    const uint16_t* info = nullptr;
    if (mode == TIP_PVP)
        ItemCliGetPvpItemName(itemId, flags, &name, &info);
    else if (mode == TIP_ACCOUNT)
        AccountCliGetPvpUnlockName(itemId, flags, &name, &info);
    else
    {
        // The level stays 0 unless the frame has the level style, the item has an agent and that
        // agent has a character entry; AvGetLevel is asked only after that check.
        uint32_t level = 0;
        if (FrameTestStyles(tip.frameId, TIP_LEVEL_STYLE))
        {
            const uint32_t agent = ItemCliGetAgentId(itemId);
            if (agent && AvCharExists(agent))
                level = AvGetLevel(agent);
        }
        ItemCliGetNameAndInfo(itemId, flags, extra, level, &name, &info);
    }
    if (const unsigned text = FrameGetChild(tip.frameId, nameCode))
    {
        CtlTextMlSetCodedText(text, name ? name : TextEncodeString(STRING_EMPTY));
        FrameSetTextStyle(text, NAME_TEXT_STYLE);
    }
    // Information that is missing, invalid or empty is passed on as null, so after a change the
    // old information does not stay on screen.
    const bool hasInfo = IHasText(info);
    ISetText(tip.frameId, infoCode, hasInfo ? info : nullptr);
    return hasInfo;
}

// Fills the stack kind's third text from the item's current quantity. ISetTexts calls it again on
// each change of the item, so the line follows the quantity.
void IStackLine(const ITip& tip)
{
    const uint32_t itemId = tip.words[0], stack = tip.words[1], flags = tip.words[2];
    if (!stack)
        return; // logged at creation: no line rather than a division by nothing
    const uint32_t quantity = ItemCliGetQuantity(itemId);
    const uint16_t* name = ItemCliGetName(itemId, flags, 0);
    TArray<uint16_t> buffer{64};
    const uint16_t* nameArg = name ? name : TextEncodeString(STRING_EMPTY);
    // The name gets an array of its own because buffer receives the encoded line. Both arrays live
    // until ISetText below has returned.
    TArray<uint16_t> nameCopy{64};
    TextAppendCodedInto(&nameCopy, nameArg);
    // Integer division drops the remainder: 250 items in stacks of 100 give the first string with
    // 2 and 100. With 40 items the quotient is 0, and the second string gets only the stack size,
    // 100.
    const uint16_t* line =
        quantity / stack >= 1
            ? TextEncodeInto(&buffer, STRING_STACKS, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(),
                             TEXT_PARAM_NUMBER_FIRST, quantity / stack, TEXT_PARAM_NUMBER_FIRST + 1,
                             stack, 0)
            : TextEncodeInto(&buffer, STRING_STACK_SIZE, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(),
                             TEXT_PARAM_NUMBER_FIRST, stack, 0);
    ISetText(tip.frameId, GM_TIP_ITEM_CHILD_INFO2, line);
}

// Fills the texts for the tip's kind and records which items have information. It runs at creation
// and again on item changes; onChange matters only to the default case.
void ISetTexts(ITip& tip, bool onChange)
{
    switch (tip.kind)
    {
        case TIP_ELEMENT:
        {
            // An element outside the table gets no row, and the information text then falls back
            // to the first of its two strings.
            const uint32_t element = tip.words[0];
            const ConstItemElement* row =
                element < ITEM_ELEMENTS ? ConstItemGetElement(element) : nullptr;
            if (const unsigned text = FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_NAME))
            {
                const uint16_t* name = ItemCliGetElementName(element);
                CtlTextMlSetCodedText(text, name ? name : TextEncodeString(STRING_EMPTY));
                FrameSetTextStyle(text, NAME_TEXT_STYLE);
            }
            // Bit 0 of the row's flags picks between two neighbouring strings: 2457 when clear,
            // 2458 when set.
            ISetText(tip.frameId, GM_TIP_ITEM_CHILD_INFO,
                     TextEncodeString(STRING_ELEMENT + (row ? (row->flags & 1) : 0)));
            tip.hasInfo[0] = true;
            break;
        }
        case TIP_COMPARE:
            tip.hasInfo[0] = ISetItemTexts(tip, TIP_ITEM, tip.words[0], tip.words[2], 0,
                                           GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_INFO);
            tip.hasInfo[1] = ISetItemTexts(tip, TIP_ITEM, tip.words[1], tip.words[2], 0,
                                           GM_TIP_ITEM_CHILD_NAME2, GM_TIP_ITEM_CHILD_INFO2);
            break;
        case TIP_EXTRA:
            tip.hasInfo[0] = ISetItemTexts(tip, TIP_ITEM, tip.words[0], tip.words[2], tip.words[1],
                                           GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_INFO);
            break;
        case TIP_STACK:
            tip.hasInfo[0] = ISetItemTexts(tip, TIP_ITEM, tip.words[0], tip.words[2], 0,
                                           GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_INFO);
            IStackLine(tip);
            break;
        default:
            // A change of the item rebuilds it by the item client's rules.
            tip.hasInfo[0] = ISetItemTexts(tip, onChange ? TIP_ITEM : tip.kind, tip.words[0],
                                           tip.words[1], 0, GM_TIP_ITEM_CHILD_NAME,
                                           GM_TIP_ITEM_CHILD_INFO);
            break;
    }
    // New texts can have other sizes, so the children must be placed again.
    FrameRequestLayout(tip.frameId);
}

// Copies the creation words, makes the children, then fills them. The children must exist before
// ISetTexts, which finds them by code and skips those that are missing.
void ICreate(ITip& tip, uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    const uint32_t* words = (const uint32_t*)createParam;
    // Number of words read from the creator's array, which must hold at least that many: 1 for an
    // element, 2 for item, PvP and account, 3 for the rest.
    const unsigned count = tip.kind == TIP_ELEMENT                                    ? 1
                           : (tip.kind == TIP_ITEM || tip.kind == TIP_PVP ||
                              tip.kind == TIP_ACCOUNT)                                ? 2
                                                                                      : 3;
    for (unsigned i = 0; i < count; ++i)
        tip.words[i] = words[i];
    if (tip.kind == TIP_STACK && !tip.words[1])
        LogMsg(LOG_ERROR, "Item tooltip: a stack size of 0 for item %u; no stack line", (unsigned)tip.words[0]);
    IMakeText(tip.frameId, GM_TIP_ITEM_CHILD_NAME);
    IMakeText(tip.frameId, GM_TIP_ITEM_CHILD_INFO);
    if (tip.kind == TIP_COMPARE)
    {
        IMakeText(tip.frameId, GM_TIP_ITEM_CHILD_NAME2);
        IMakeText(tip.frameId, GM_TIP_ITEM_CHILD_INFO2);
    }
    if (tip.kind == TIP_STACK)
        IMakeText(tip.frameId, GM_TIP_ITEM_CHILD_INFO2);
    // An element tip's word is not an item id, so item changes do not concern it.
    if (tip.kind != TIP_ELEMENT)
        FrameRegisterMsg(tip.frameId, ITEM_MSG_CHANGED);
    ISetTexts(tip, false);
}

// Places a child with its measured height below `top`; returns the new top.
float IPlaceBelow(unsigned child, float width, float top)
{
    // Rects are placed from the bottom edge, so moving down lowers top. With top at 100 and a
    // measured height of 20, the child covers 80 to 100 and 80 is returned. The height offered for
    // measuring is never below 0, even when the space is used up.
    if (!child)
        return top;
    const Vec2 size = FrameMeasure(child, {width, top > 0 ? top : 0});
    FrameSetRect(child, {0, top - size.y}, {width, size.y});
    return top - size.y;
}

void ILayout(const ITip& tip, const FrameMsgLayout& layout)
{
    const float w = layout.clientWidth;
    const float textHeight = FrameGetTextHeight(tip.frameId);
    float top = layout.clientHeight;
    top = IPlaceBelow(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_NAME), w, top);
    top -= GM_TIP_ITEM_GAP;
    top = IPlaceBelow(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_INFO), w, top);
    if (tip.kind == TIP_COMPARE)
    {
        // Half a text line separates the two items; IMeasure adds the same half line.
        top -= textHeight / 2;
        top = IPlaceBelow(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_NAME2), w, top);
        top -= GM_TIP_ITEM_GAP;
        IPlaceBelow(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_INFO2), w, top);
    }
    else if (tip.kind == TIP_STACK)
    {
        // A full text line stands before the stack line, as IMeasure counts it.
        top -= textHeight;
        IPlaceBelow(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_INFO2), w, top);
    }
}

void IMeasure(const ITip& tip, FrameMsgMeasure* msg)
{
    // The width limit applies to every text measured below, however wide the available space is.
    const Vec2 offer = {std::min(msg->availableWidth, GM_TIP_ITEM_WIDTH_MAX), msg->availableHeight};
    const unsigned f = tip.frameId;
    Vec2 size = GmTipItemMeasurePair(FrameGetChild(f, GM_TIP_ITEM_CHILD_NAME),
                                     FrameGetChild(f, GM_TIP_ITEM_CHILD_INFO), tip.hasInfo[0], offer);
    const float textHeight = FrameGetTextHeight(f);
    if (tip.kind == TIP_COMPARE)
    {
        // The second item is offered the height the first left over: with 300 available and 120
        // used, 180. The tip is as wide as the wider item.
        const Vec2 second =
            GmTipItemMeasurePair(FrameGetChild(f, GM_TIP_ITEM_CHILD_NAME2),
                                 FrameGetChild(f, GM_TIP_ITEM_CHILD_INFO2), tip.hasInfo[1],
                                 {offer.x, std::max(0.0f, offer.y - size.y)});
        size = {std::max(size.x, second.x), size.y + second.y + textHeight / 2};
    }
    else if (tip.kind == TIP_STACK)
    {
        const unsigned line = FrameGetChild(f, GM_TIP_ITEM_CHILD_INFO2);
        const Vec2 lineSize = line ? FrameMeasure(line, offer) : Vec2{0, 0};
        size = {std::min(offer.x, std::max(size.x, lineSize.x)),
                std::min(offer.y, size.y + textHeight + lineSize.y)};
    }
    msg->result = size;
}

// Shared procedure behind all the tooltip kinds. Cases that break also run the default handling
// afterwards; class creation and measuring return on their own.
uintptr_t ITipProc(ITipKind kind, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null before creation and after destruction, so the cases below test it before use.
    ITip* tip = hdr.param ? (ITip*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlTipFrameProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!tip, "!tip");
            tip = new ITip;
            tip->frameId = hdr.frameId;
            tip->kind = kind;
            *hdr.param = (uintptr_t)tip;
            // wparam points to a word that holds the address of the creation words. The object is
            // already in the slot, so a message arriving while ICreate runs finds it. A null
            // parameter ends in ICreate's assert.
            ICreate(*tip, wparam ? *(const uintptr_t*)wparam : 0);
            break;
        case FRAME_MSG_DESTROY:
            delete tip;
            // Clearing the slot keeps a later message from reaching the deleted object.
            if (hdr.param)
                *hdr.param = 0;
            break;
        case FRAME_MSG_LAYOUT:
            if (tip)
                ILayout(*tip, *(const FrameMsgLayout*)wparam);
            break;
        case FRAME_MSG_MEASURE:
        {
            // The default handling runs first, so the size IMeasure then writes is the one left in
            // the message.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            if (tip)
                IMeasure(*tip, (FrameMsgMeasure*)wparam);
            return result;
        }
        case ITEM_MSG_CHANGED:
            if (tip && kind != TIP_ELEMENT && wparam)
            {
                const uint32_t item = *(const uint32_t*)wparam;
                // The second word is an item id only in the compare kind. Elsewhere it holds
                // flags, a stack size or an extra value, which could equal an item id by chance.
                const bool mine = item == tip->words[0] || (kind == TIP_COMPARE && item == tip->words[1]);
                if (item && mine)
                    ISetTexts(*tip, true);
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

// Size of a name with its information below it, cut to the offer. Without information the gap is
// left out too. For example, a 120 x 20 name and 180 x 50 information in an offer of 200 x 300
// give a width of 180 and a height of 70 plus the gap.
Vec2 GmTipItemMeasurePair(unsigned nameFrame, unsigned infoFrame, bool hasInfo, const Vec2& offer)
{
    const Vec2 name = nameFrame ? FrameMeasure(nameFrame, offer) : Vec2{0, 0};
    if (!hasInfo || !infoFrame)
        return {std::min(offer.x, name.x), std::min(offer.y, name.y)};
    // The information is offered only the height below the name, and 0 when the name already fills
    // the offer.
    const Vec2 info = FrameMeasure(infoFrame, {offer.x, std::max(0.0f, offer.y - name.y)});
    return {std::min(offer.x, std::max(name.x, info.x)),
            std::min(offer.y, name.y + GM_TIP_ITEM_GAP + info.y)};
}

// Each of these procedures passes its own kind with every message. ITipProc stores it at creation,
// but the change filter uses the passed one, so the two must agree for the life of a frame.
uintptr_t GmTipItemElementProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_ELEMENT, hdr, wparam, lparam);
}

uintptr_t GmTipItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_ITEM, hdr, wparam, lparam);
}

uintptr_t GmTipItemPvpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_PVP, hdr, wparam, lparam);
}

uintptr_t GmTipItemAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_ACCOUNT, hdr, wparam, lparam);
}

uintptr_t GmTipItemExtraProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_EXTRA, hdr, wparam, lparam);
}

uintptr_t GmTipItemCompareProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_COMPARE, hdr, wparam, lparam);
}

uintptr_t GmTipItemStackProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ITipProc(TIP_STACK, hdr, wparam, lparam);
}
