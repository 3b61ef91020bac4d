// The unlock pages' two shared controls: the cost display (what unlocking the selection costs, or
// the player's unlock points) and the summary of the account's remaining unlocks.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstStore.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"

namespace IVnUnlockPointsFile
{

// Text 3 fills in wherever there is nothing to say: an unnamed type, a cost of no kind, or a
// summary without lines.
constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t TEXT_POINTS = 1070, TEXT_ITEM_BY_UNLOCK = 1074, TEXT_ITEM_BY_POINTS = 1075;
constexpr uint32_t TEXT_SKILL_BY_UNLOCK = 1080, TEXT_SKILL_BY_POINTS = 1081;
constexpr uint32_t TEXT_SUMMARY = 1066, TEXT_SUMMARY_LINE = 1065, TEXT_JOIN_TWO = 1067, TEXT_JOIN_MORE = 1068,
                   TEXT_JOIN_LAST = 1069;
constexpr uint32_t CHILD_TEXT = 0;

// The account features each unlock type counts, and the feature naming it.
struct UnlockTypeRow
{
    // The counts of feature and extraFeature are added together. FEATURE_NONE in extraFeature
    // means that feature alone counts.
    uint32_t feature, extraFeature, nameFeature;
};
constexpr uint32_t FEATURE_NONE = ACCOUNT_FEATURES;
// The row number is the unlock type, and IUnlockTypeOfKind returns these numbers as literals, so
// reordering the rows would make a cost kind draw on the wrong features. Types 3 and 4 add two
// features and take their name from the second: 2 left of feature 44 and 1 of feature 2 make 3 for
// type 3.
constexpr UnlockTypeRow s_unlockTypes[VN_UNLOCK_TYPES] = {
    {5, FEATURE_NONE, 5}, {36, FEATURE_NONE, 36}, {4, FEATURE_NONE, 4}, {44, 2, 2}, {45, 3, 3},
};

uint32_t IUnlockTypeName(uint32_t type);
uint32_t IUnlockTypeOfKind(uint32_t kind, const VnUnlockCounts& counts);

// The name of an unlock type as a coded text (text 3 for a type without a name).
void ITypeName(uint32_t type, TArray<uint16_t>* out)
{
    const uint32_t name = IUnlockTypeName(type);
    TextEncodeIntoNoArgs(out, name ? name : TEXT_NONE);
}

// One line of the summary: "count name", in the quest colour when highlighted.
void ISummaryLine(uint32_t type, uint32_t count, bool highlighted, TArray<uint16_t>* out)
{
    // The name is encoded first because the line nests it as a coded parameter, next to the count.
    TArray<uint16_t> name, line;
    ITypeName(type, &name);
    TextEncodeInto(&line, TEXT_SUMMARY_LINE, TEXT_PARAM_NUMBER_FIRST, count, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
    // Cleared because the call below appends; whatever out held before would otherwise stand in
    // front of the line.
    out->Clear();
    VnAppendColoured(out, line.Ptr(), highlighted ? VN_MARKUP_QUEST : nullptr);
}

// A text of two nested texts, the first before the second.
void IJoin(uint32_t text, const TArray<uint16_t>& first, const TArray<uint16_t>& second, TArray<uint16_t>* out)
{
    // Built in a local array because IUnlockSummaryText passes its result both as second and as
    // out. Encoding straight into out would overwrite the nested text while it is still being
    // read.
    TArray<uint16_t> joined;
    TextEncodeInto(&joined, text, TEXT_PARAM_CODED_FIRST, first.Ptr(), TEXT_PARAM_CODED_FIRST + 1, second.Ptr(), 0u);
    *out = std::move(joined);
}


VnUnlockCounts IUnlockCountsOfAccount()
{
    VnUnlockCounts counts;
    for (uint32_t type = 0; type < VN_UNLOCK_TYPES; ++type)
    {
        const UnlockTypeRow& row = s_unlockTypes[type];
        // Assigned, not added, so each entry has a value before the extra feature is added to it.
        counts.remaining[type] = AccountCliGetFeatureAvailable(row.feature);
        if (row.extraFeature != FEATURE_NONE)
            counts.remaining[type] += AccountCliGetFeatureAvailable(row.extraFeature);
    }
    return counts;
}

uint32_t IUnlockTypeName(uint32_t type)
{
    ASSERT_TEXT(type < VN_UNLOCK_TYPES, "unlockType < ACCOUNT_UNLOCK_TYPES");
    // May be 0 for a feature without a name, which ITypeName replaces with text 3.
    return ConstAccountGetFeatureName(s_unlockTypes[type].nameFeature);
}

// Picks the unlock type that would pay for a cost kind. Both item kinds have a preferred type (0
// or 2) and fall back to type 1 once that is used up. The type returned may itself have nothing
// left: with counts {0, 0, 5, 0, 0}, VN_COST_ITEM_TYPE0 still gives 1. Callers therefore have to
// check the count before treating it as payable.
uint32_t IUnlockTypeOfKind(uint32_t kind, const VnUnlockCounts& counts)
{
    switch (kind)
    {
        case VN_COST_ITEM_TYPE0: return counts.remaining[0] ? 0 : 1;
        case VN_COST_ITEM_OTHER: return counts.remaining[2] ? 2 : 1;
        case VN_COST_SKILL: return 3;
        case VN_COST_SKILL_ELITE: return 4;
        case VN_COST_NONE: return VN_UNLOCK_TYPE_NONE;
        default: ASSERT_TEXT(false, "costKind <= COST_KIND_NONE"); return VN_UNLOCK_TYPE_NONE;
    }
}

// An account unlock goes before points. With one unlock of the type left, the result is affordable
// even at 0 points, and byType names the type. Without one, a cost of 1000 is affordable at 1000
// points but not at 999, and byType is VN_UNLOCK_TYPE_NONE. That value alone doesn't mean "not
// payable", so read affordable as well.
VnUnlockPay IUnlockCanPay(uint32_t kind, uint32_t cost, uint32_t points, const VnUnlockCounts& counts)
{
    const uint32_t type = IUnlockTypeOfKind(kind, counts);
    if (type == VN_UNLOCK_TYPE_NONE)
        return {false, VN_UNLOCK_TYPE_NONE};
    if (counts.remaining[type])
        return {true, type};
    return {points >= cost, VN_UNLOCK_TYPE_NONE};
}

// In points mode the value is the player's points and the kind is ignored. Otherwise the value is
// the cost in points, which is shown when no unlock of a fitting type is left; if one is left, the
// text names that unlock instead.
const uint16_t* IUnlockCostText(bool pointsMode, uint32_t kind, uint32_t value, const VnUnlockCounts& counts)
{
    if (pointsMode)
        return TextEncodeStringArgs(TEXT_POINTS, TEXT_PARAM_NUMBER_FIRST, value, 0u);
    if (kind == VN_COST_NONE)
        return TextEncodeString(TEXT_NONE);
    const bool item = kind == VN_COST_ITEM_TYPE0 || kind == VN_COST_ITEM_OTHER;
    // Points are passed as 0 because just byType is read here, and it doesn't depend on them. So
    // the wording stays the same when the player's points change.
    const VnUnlockPay pay = IUnlockCanPay(kind, value, 0, counts);
    if (pay.byType == VN_UNLOCK_TYPE_NONE)
        return TextEncodeStringArgs(item ? TEXT_ITEM_BY_POINTS : TEXT_SKILL_BY_POINTS, TEXT_PARAM_NUMBER_FIRST, value, 0u);
    TArray<uint16_t> name;
    ITypeName(pay.byType, &name);
    // One unlock pays for one item or skill, hence the fixed count of 1.
    return TextEncodeStringArgs(item ? TEXT_ITEM_BY_UNLOCK : TEXT_SKILL_BY_UNLOCK, TEXT_PARAM_NUMBER_FIRST, 1u,
                                TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
}

const uint16_t* IUnlockSummaryText(uint32_t highlightKind, const VnUnlockCounts& counts)
{
    // This is the type that would pay, after any fallback: for VN_COST_ITEM_TYPE0 with none of
    // type 0 left, the line of type 1 is highlighted. If that type has none left either, it has no
    // line and nothing is highlighted.
    const uint32_t highlighted = IUnlockTypeOfKind(highlightKind, counts);
    // The lines from the highest type down.
    TArray<uint16_t> lines[VN_UNLOCK_TYPES];
    unsigned count = 0;
    // The decrement inside the test lets an unsigned counter run from 4 down to 0 without
    // wrapping. Types with nothing left are skipped, so the lines lie packed at the front of the
    // array.
    for (uint32_t type = VN_UNLOCK_TYPES; type-- > 0;)
        if (counts.remaining[type])
            ISummaryLine(type, counts.remaining[type], type == highlighted, &lines[count++]);
    TArray<uint16_t> result;
    if (count == 0)
        TextEncodeIntoNoArgs(&result, TEXT_NONE);
    else if (count == 1)
        result = std::move(lines[0]);
    else if (count == 2)
        IJoin(TEXT_JOIN_TWO, lines[0], lines[1], &result);
    else
    {
        // The lowest two joined last-first, then each higher line before the result.
        IJoin(TEXT_JOIN_LAST, lines[count - 2], lines[count - 1], &result);
        for (unsigned at = count - 2; at-- > 0;)
            IJoin(TEXT_JOIN_MORE, lines[at], result, &result);
    }
    // The frame text is used even when no unlock is left; it then holds text 3.
    return TextEncodeStringArgs(TEXT_SUMMARY, TEXT_PARAM_CODED_FIRST, result.Ptr(), 0u);
}


// One control with two modes, chosen by its style. In points mode it follows the player's unlock
// points stat by itself. In cost mode its owner sends a kind and a cost, and may ask whether they
// can be paid. The owner's messages assert that the control is not in points mode, because m_value
// then holds points and not a cost.
class CVnRewardPoints : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case VN_REWARD_MSG_AFFORDABLE:
                ASSERT_TEXT(!PointsMode(), "!(styles & REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
                ASSERT_TEXT(lparam, "canBeAfforded");
                *(bool*)lparam = Affordable();
                return true;
            case VN_REWARD_MSG_SET_COST:
            case VN_REWARD_MSG_SET_KIND:
            {
                ASSERT_TEXT(!PointsMode(), "!(styles & REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
                // Cost and kind are stored the same way, so a reference picks the field and both
                // messages share the steps below.
                uint32_t& field = hdr.msgId == VN_REWARD_MSG_SET_COST ? m_value : m_kind;
                if (hdr.msgId == VN_REWARD_MSG_SET_KIND)
                    ASSERT_TEXT(wparam <= VN_COST_NONE, "costKind <= COST_KIND_NONE");
                // Sending the same value again is cheap: neither text nor colour is rebuilt.
                if (field == (uint32_t)wparam)
                    return true;
                field = (uint32_t)wparam;
                Rebuild();
                // The colour depends on both fields, so it is worked out again after either one
                // changes.
                if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_COLOUR))
                    Recolour();
                return true;
            }
            case CHAR_MSG_STAT_CHANGED:
                // The message comes for other stats too; wparam says which one changed.
                if (wparam != VN_UNLOCK_POINTS_STAT)
                    return true;
                if (PointsMode())
                {
                    m_value = CharCliGetStat(VN_UNLOCK_POINTS_STAT);
                    Rebuild();
                }
                // In cost mode a change of points can alter whether the cost is payable, but not
                // its text, so the colour is all that needs refreshing.
                if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_COLOUR))
                    Recolour();
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        // The text child has to exist before Rebuild and Recolour, which both send to it.
        FrameCreate(m_frameId, 0x380, CHILD_TEXT, CtlTextProc, 0, u"TxtCost");
        if (PointsMode())
            m_value = CharCliGetStat(VN_UNLOCK_POINTS_STAT);
        Rebuild();
        Recolour();
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_TEXT), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = FrameMeasure(FrameGetChild(m_frameId, CHILD_TEXT), {msg->availableWidth, msg->availableHeight});
    }

private:
    bool PointsMode() const { return FrameTestStyles(m_frameId, VN_REWARD_STYLE_POINTS); }

    bool Affordable() const
    {
        // Points and unlock counts are read afresh on each call, so no stored copy can go stale.
        return IUnlockCanPay(m_kind, m_value, CharCliGetStat(VN_UNLOCK_POINTS_STAT), IUnlockCountsOfAccount()).affordable;
    }

    void Rebuild()
    {
        CtlTextSetCodedText(FrameGetChild(m_frameId, CHILD_TEXT),
                            IUnlockCostText(PointsMode(), m_kind, m_value, IUnlockCountsOfAccount()));
    }

    void Recolour()
    {
        // Without the colour style the text keeps the payable colour. With it, points mode asks
        // for at least one point, and cost mode asks whether the cost can be paid.
        bool payable = true;
        if (FrameTestStyles(m_frameId, VN_REWARD_STYLE_COLOUR))
            payable = PointsMode() ? CharCliGetStat(VN_UNLOCK_POINTS_STAT) != 0 : Affordable();
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_TEXT), CTLTEXT_MSG_SET_COLOR,
                     payable ? VN_COLOUR_PAYABLE : VN_COLOUR_UNPAYABLE, 0);
    }

    // The player's points in points mode, otherwise the cost in points.
    uint32_t m_value = 0;
    // With no kind the cost text is text 3, and Affordable() is false whatever the cost.
    uint32_t m_kind = VN_COST_NONE;
};

// Lists what the account has left, read again from the account on each rebuild. The kind sent by
// the owner changes nothing but the highlighted line.
class CVnAccountFeaturesSummary : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            // Tells the owner whether the summary has anything to list, so that it can hide the
            // control. Counts of {0, 0, 1, 0, 0} already give false.
            case VN_SUMMARY_MSG_DEPLETED:
            {
                ASSERT_TEXT(lparam, "featuresAreDepleted");
                const VnUnlockCounts counts = IUnlockCountsOfAccount();
                bool depleted = true;
                for (uint32_t n : counts.remaining)
                    depleted = depleted && !n;
                *(bool*)lparam = depleted;
                return true;
            }
            case VN_SUMMARY_MSG_SET_KIND:
                ASSERT_TEXT(wparam <= VN_COST_NONE, "costKind <= COST_KIND_NONE");
                if (m_kind != (uint32_t)wparam)
                {
                    m_kind = (uint32_t)wparam;
                    Rebuild();
                }
                return true;
            // Rebuilds for whichever feature changed, without checking that the summary counts it.
            case ACCOUNT_MSG_FEATURE: Rebuild(); return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        ASSERT_TEXT(FrameTestStyles(m_frameId, VN_SUMMARY_STYLE_UNLOCKS),
                    "styles & ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS");
        FrameCreate(m_frameId, 0x300, CHILD_TEXT, CtlTextMlProc, 0, u"TxtSummary");
        Rebuild();
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_FEATURE);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_TEXT), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = FrameMeasure(FrameGetChild(m_frameId, CHILD_TEXT), {msg->availableWidth, msg->availableHeight});
    }

private:
    void Rebuild()
    {
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, CHILD_TEXT), IUnlockSummaryText(m_kind, IUnlockCountsOfAccount()));
    }

    uint32_t m_kind = VN_COST_NONE;
};

} // namespace IVnUnlockPointsFile

// The functions from here on give code outside the namespace access to the same rules the two
// controls use.
VnUnlockCounts VnUnlockCountsOfAccount()
{
    return IVnUnlockPointsFile::IUnlockCountsOfAccount();
}

uint32_t VnUnlockTypeName(uint32_t type)
{
    return IVnUnlockPointsFile::IUnlockTypeName(type);
}

uint32_t VnUnlockTypeOfKind(uint32_t kind, const VnUnlockCounts& counts)
{
    return IVnUnlockPointsFile::IUnlockTypeOfKind(kind, counts);
}

VnUnlockPay VnUnlockCanPay(uint32_t kind, uint32_t cost, uint32_t points, const VnUnlockCounts& counts)
{
    return IVnUnlockPointsFile::IUnlockCanPay(kind, cost, points, counts);
}

const uint16_t* VnUnlockCostText(bool pointsMode, uint32_t kind, uint32_t value, const VnUnlockCounts& counts)
{
    return IVnUnlockPointsFile::IUnlockCostText(pointsMode, kind, value, counts);
}

const uint16_t* VnUnlockSummaryText(uint32_t highlightKind, const VnUnlockCounts& counts)
{
    return IVnUnlockPointsFile::IUnlockSummaryText(highlightKind, counts);
}

uintptr_t VnRewardPointsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnUnlockPointsFile::CVnRewardPoints>(hdr, wparam, lparam);
}

uintptr_t VnAccountFeaturesSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnUnlockPointsFile::CVnAccountFeaturesSummary>(hdr, wparam, lparam);
}
