// The crafter's cost controls: a material's icon with the count needed, and the skill points'
// icon with theirs, each red while the player holds too few, with a tooltip that names the cost
// and what is missing. The icons' image lists are made with the classes and closed with them.
#include "Vy/Ui/Vendor/VnCraftRules.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Gr/Img/ImgFmt.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace IVnCraftCostFile
{

constexpr uint32_t TEXT_NUMBER = 4, TEXT_NONE = 3, TEXT_AMOUNT_OF = 2506, TEXT_POINTS = 69952;
constexpr uint32_t TEXT_TIP_ENOUGH = 973, TEXT_TIP_SHORT = 974;
constexpr uint32_t COLOUR_SHORT = 0xFFFC423B, COLOUR_ENOUGH = 0xFFFFEAB8;
constexpr uint32_t POINTS_SHORT = 0xFFFF0000, POINTS_ENOUGH = 0xFFFFFFFF;
constexpr uint32_t CHILD_COUNT = 0, CHILD_ICON = 1;
// A control with a count is 16 + 2 + 44 = 62 units wide and one without is 16. CVnFormula lays its
// children out by the same sums.
constexpr float ICON_SIDE = 16, COUNT_WIDTH = 44, GAP = 2;

// One list per control class, shared by all its instances. VnElementCostProc and
// VnSkillPointCostProc manage them, so instances must not close them.
HFrameImageList s_elementImages, s_pointImages;

// The tooltip: the cost's label, and what is missing when the player is short.
const uint16_t* ITip(const uint16_t* label, uint64_t needed, uint64_t held)
{
    if (held >= needed)
        return TextEncodeStringArgs(TEXT_TIP_ENOUGH, TEXT_PARAM_CODED_FIRST, label, 0u);
    // Needing 50 and holding 30 reports 20 missing. The result is capped because the text
    // parameter takes 32 bits while the amounts come in as 64.
    const uint32_t missing = (uint32_t)std::min<uint64_t>(needed - held, 0xFFFFFFFF);
    return TextEncodeStringArgs(TEXT_TIP_SHORT, TEXT_PARAM_CODED_FIRST, label, TEXT_PARAM_NUMBER_FIRST, missing, 0u);
}

// An icon and a count beside it, from the left.
class CVnCost : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // Counted() and Tipped() are virtual and depend on the derived class; asking here, after
        // construction, reaches the overrides, which a base constructor would not.
        if (Counted())
        {
            const unsigned count = FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER, CHILD_COUNT, CtlTextProc, 0, u"TxtCount");
            FrameSetMouseFlags(count, 0, 0xFFFFFFFF);
        }
        // The tooltip is set on the control's own frame, so only a control that has one keeps its
        // mouse flags; its count and icon children give theirs up in either case.
        if (!Tipped())
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const unsigned icon = FrameCreate(m_frameId, 0, CHILD_ICON, CtlImageListProc, 0, u"Icon");
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // Nothing is drawn until a show message supplies a valid image cell.
        FrameShow(icon, false);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float h = layout.clientHeight;
        // Centres the icon in the height: at 24 it sits at y 4, and at less than 16 it stays at 0.
        FrameSetRect(Child(CHILD_ICON), {0, std::max(0.0f, (h - ICON_SIDE) / 2)}, {ICON_SIDE, ICON_SIDE});
        if (const unsigned count = Child(CHILD_COUNT))
            FrameSetRect(count, {ICON_SIDE + GAP, 0}, {std::max(0.0f, layout.clientWidth - ICON_SIDE - GAP), h});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {Counted() ? ICON_SIDE + GAP + COUNT_WIDTH : ICON_SIDE, ICON_SIDE};
    }

protected:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The skill points always count and carry their tooltip; a material by its styles.
    virtual bool Counted() const { return true; }
    virtual bool Tipped() const { return true; }

    // A missing list or a negative cell hides the icon, so a cost without an image leaves a blank
    // and not an old picture. The image record is a local and is valid only during the send.
    void ShowIcon(HFrameImageList list, int cell)
    {
        const unsigned icon = Child(CHILD_ICON);
        const bool shown = list && cell >= 0;
        if (shown)
        {
            const CtlImageListRec image = {list, (uint32_t)cell};
            FrameSendMsg(icon, 87, (uintptr_t)&image, 0);
        }
        FrameShow(icon, shown);
    }

    void ShowCount(uint32_t count, uint32_t colour)
    {
        const unsigned text = Child(CHILD_COUNT);
        // A control made without a count has no such child, and callers needn't check for that.
        if (!text)
            return;
        CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, count, 0u));
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, colour, 0);
    }
};

// Keeps no amounts of its own: each VN_COST_MSG_SHOW brings the element, the number needed and the
// number held, and the icon, count and tooltip are set from those.
class CVnElementCost : public CVnCost
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != VN_COST_MSG_SHOW)
            return false;
        *result = 0;
        ASSERT_TEXT(wparam, "elementCost");
        const VnElementCostShow& cost = *(const VnElementCostShow*)wparam;
        ShowIcon(s_elementImages, VnElementImageCell(cost.element));
        // Holding exactly the number needed is enough; the red colour starts at one fewer.
        ShowCount(cost.needed, cost.held < cost.needed ? COLOUR_SHORT : COLOUR_ENOUGH);
        if (!Tipped())
            return true;
        // The name is looked up only for elements below VN_ELEMENT_ICONS. Others, and elements
        // with no name, are labelled with TEXT_NONE.
        const uint16_t* name = cost.element < VN_ELEMENT_ICONS ? ItemCliGetElementName(cost.element) : nullptr;
        // The label is encoded into its own buffer because it becomes a parameter of the tooltip
        // text, and it has to last until ITip() has used it.
        TArray<uint16_t> label;
        TextEncodeInto(&label, TEXT_AMOUNT_OF, TEXT_PARAM_NUMBER_FIRST, cost.needed, TEXT_PARAM_CODED_FIRST,
                       name ? name : TextEncodeString(TEXT_NONE), 0u);
        UiTipSetText(m_frameId, 0, ITip(label.Ptr(), cost.needed, cost.held));
        return true;
    }

protected:
    // The two styles are independent, so a material can show a count without a tooltip or the
    // reverse. CVnFormula hands both down from its own frame.
    bool Counted() const override { return FrameTestStyles(m_frameId, VN_COST_STYLE_DETAIL) != 0; }
    bool Tipped() const override { return FrameTestStyles(m_frameId, VN_COST_STYLE_OWN_FORM) != 0; }
};

// Here wparam is the cost itself, not a pointer, so 0 is a legal value. The points held are read
// when the message arrives, and a later change in them shows only after another message.
class CVnSkillPointCost : public CVnCost
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != VN_COST_MSG_SHOW)
            return false;
        *result = 0;
        const uint32_t cost = (uint32_t)wparam, held = CharCliGetStat(VN_STAT_UNSPENT_POINTS);
        // The list was made with a single cell, so the index is fixed.
        ShowIcon(s_pointImages, 0);
        ShowCount(cost, cost > held ? POINTS_SHORT : POINTS_ENOUGH);
        TArray<uint16_t> label;
        TextEncodeInto(&label, TEXT_AMOUNT_OF, TEXT_PARAM_NUMBER_FIRST, cost, TEXT_PARAM_CODED_FIRST,
                       TextEncodeString(TEXT_POINTS), 0u);
        UiTipSetText(m_frameId, 0, ITip(label.Ptr(), cost, held));
        return true;
    }
};

// A formula's materials, each for the quantity against the player's total of its element.
class CVnFormula : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // The test yields those of the two styles the formula has, and adding them to the children
        // makes counts and tooltips follow the formula's own styles.
        const uint32_t styles = 0x301 | FrameTestStyles(m_frameId, VN_COST_STYLE_DETAIL | VN_COST_STYLE_OWN_FORM);
        // A fixed set of controls is made once, coded by material index, and shown or hidden per
        // formula in place of being created and destroyed.
        for (uint32_t n = 0; n < VN_CRAFT_MATERIALS; ++n)
            FrameShow(FrameCreate(m_frameId, styles, n, VnElementCostProc, 0, nullptr), false);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != VN_FORMULA_MSG_SHOW)
            return false;
        *result = 0;
        ASSERT_TEXT(wparam, "formula");
        const VnFormulaShow& show = *(const VnFormulaShow*)wparam;
        VnCraftCost cost;
        // A formula that can't be turned into a cost is treated as having no materials, which
        // hides all the controls.
        if (!VnCraftCostOf(show.formula, show.multiplier, &cost))
            cost.materials = 0;
        const VnElementCache* cache = VnCraftCache();
        for (uint32_t n = 0; n < VN_CRAFT_MATERIALS; ++n)
        {
            const unsigned control = FrameGetChild(m_frameId, n);
            if (n >= cost.materials)
            {
                FrameShow(control, false);
                continue;
            }
            const uint32_t element = cost.material[n].element;
            // The first factor is widened so the whole product is in 64 bits. A quantity of 3, a
            // multiplier of 2 and a count of 25 need 150; a product past 32 bits is capped when it
            // is put in the record below.
            const uint64_t needed = (uint64_t)show.quantity * cost.multiplier * cost.material[n].count;
            // Without a cache, or for an element it doesn't cover, the player counts as holding
            // none, so the material shows as short.
            const uint32_t held = cache && element < VnElementCache::ELEMENTS ? cache->Total(element) : 0;
            const VnElementCostShow material = {element, (uint32_t)std::min<uint64_t>(needed, 0xFFFFFFFF), held};
            FrameSendMsg(control, VN_COST_MSG_SHOW, (uintptr_t)&material, 0);
            FrameShow(control, true);
        }
        // The number of visible controls sets both their places here and the width this frame
        // measures, so the parent has to lay out again as well.
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
        return true;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Placed from the right edge inwards, so material 0 is rightmost. In a width of 200 two
        // counted controls go to x 138 and x 74, and hidden ones take no space.
        float right = layout.clientWidth;
        for (uint32_t n = 0; n < VN_CRAFT_MATERIALS; ++n)
        {
            const unsigned control = FrameGetChild(m_frameId, n);
            if (!control || !FrameIsShown(control))
                continue;
            const float w = Width(control);
            FrameSetRect(control, {right - w, 0}, {w, layout.clientHeight});
            right -= w + GAP;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        float width = 0;
        for (uint32_t n = 0; n < VN_CRAFT_MATERIALS; ++n)
        {
            const unsigned control = FrameGetChild(m_frameId, n);
            // The gap is added only between controls: two counted ones measure 62 + 2 + 62 = 126,
            // and a formula with none shown measures 0.
            if (control && FrameIsShown(control))
                width += (width ? GAP : 0) + Width(control);
        }
        msg->result = {width, ICON_SIDE};
    }

private:
    static float Width(unsigned control)
    {
        // Must agree with CVnCost's own measure, which picks between the same two widths by the
        // same style through Counted().
        return FrameTestStyles(control, VN_COST_STYLE_DETAIL) ? ICON_SIDE + GAP + COUNT_WIDTH : ICON_SIDE;
    }
};

} // namespace IVnCraftCostFile

using namespace IVnCraftCostFile;

uintptr_t VnElementCostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Runs ahead of the instance's handling on every message, so the list can be set up before a
    // control shows an icon from it. It has one cell for each of the VN_ELEMENT_ICONS elements.
    VnClassImageList(hdr, &s_elementImages, VN_ELEMENT_ICON_ART, {(uint32_t)ICON_SIDE, (uint32_t)ICON_SIDE}, {128, 128}, VN_ELEMENT_ICONS);
    return UiCtlInstance::FrameProc<CVnElementCost>(hdr, wparam, lparam);
}

uintptr_t VnSkillPointCostProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    VnClassImageList(hdr, &s_pointImages, VN_SKILL_POINT_ICON_ART, {(uint32_t)ICON_SIDE, (uint32_t)ICON_SIDE}, {16, 16}, 1);
    return UiCtlInstance::FrameProc<CVnSkillPointCost>(hdr, wparam, lparam);
}

uintptr_t VnFormulaProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnFormula>(hdr, wparam, lparam);
}
