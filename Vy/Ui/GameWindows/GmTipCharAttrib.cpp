// The character attribute tooltip.
#include "Vy/Ui/GameWindows/GmTipCharAttrib.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace
{

constexpr uint32_t TIP_TEXT_STYLES = 0x280;
constexpr uint32_t ATTRIB_TEXT_SEPARATOR = 2;
constexpr uint32_t ATTRIB_TEXT_SAME = 707, ATTRIB_TEXT_CHANGED = 708, ATTRIB_TEXT_LOWER = 709, ATTRIB_TEXT_LOWER_LOST = 710;
constexpr uint32_t ATTRIB_TEXT_RAISE = 711, ATTRIB_TEXT_RAISE_SHORT = 712;

// The pointer is kept, not a copy, so the table must outlive its use; null selects the real
// clients.
const GmTipCharAttribWorld* s_attribWorld = nullptr;

// May return null, which GmTipCharAttribBuild shows as zeros.
const CharAttrib* IAttrib(uint32_t agent, unsigned attrib)
{
    return s_attribWorld ? s_attribWorld->attrib(agent, attrib) : CharCliAttribGet(agent, attrib);
}

int32_t IPointsAvail(uint32_t agent)
{
    return s_attribWorld ? s_attribWorld->pointsAvail(agent) : CharCliAttribGetPointsAvail(agent);
}

// True in an outpost or while the mission's state flag 1 is set; otherwise the lowering section
// gets its extra line ATTRIB_TEXT_LOWER_LOST.
bool ILowerRefunds()
{
    if (s_attribWorld)
        return s_attribWorld->lowerRefunds();
    return MissionCliGetMap() == MISSION_MAP_OUTPOST || MissionCliHasStateFlag1();
}

class CTipCharAttrib : public CtlInstance<CTipCharAttrib>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = UiCtlTipFrameProc; }

    // The text child is made before the record is checked, so a tip without a valid record still
    // has a child to measure. Such a tip returns early: m_valid stays false and neither message is
    // registered.
    void OnCreate(uintptr_t createParam)
    {
        const unsigned text = FrameCreate(m_frameId, TIP_TEXT_STYLES, GM_TIP_ATTRIB_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        const GmTipCharAttribCreate* create = (const GmTipCharAttribCreate*)createParam;
        if (!create || create->attrib >= CHAR_ATTRIBS)
        {
            LogMsg(LOG_ERROR, "Attribute tooltip: no attribute to describe (%u)", create ? create->attrib : 0);
            return;
        }
        m_agent = create->agent;
        m_attrib = create->attrib;
        m_valid = true;
        // Needs m_agent and m_attrib already set, since the text is built from them.
        Rebuild();
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_POINTS);
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_CHANGED);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // The width is capped at 400: 300 available gives 300, 900 gives 400, and zero or less
        // counts as no limit and also gives 400.
        if (const unsigned text = FrameGetChild(m_frameId, GM_TIP_ATTRIB_CHILD_TEXT))
            msg->result = FrameMeasure(text, {std::min(msg->availableWidth > 0 ? msg->availableWidth : GM_TIP_ATTRIB_WIDTH,
                                                       GM_TIP_ATTRIB_WIDTH),
                                              msg->availableHeight});
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Without a valid record there is nothing to rebuild, and both messages are read through
        // wparam, so null must stop here.
        if (!m_valid || !wparam)
            return false;
        // The two messages carry different records. This one starts with a 32-bit agent id; the
        // other holds pointer-sized words, the agent first and then a pointer to the attribute's
        // id.
        if (hdr.msgId == CHAR_MSG_ATTRIB_POINTS && ((const uint32_t*)wparam)[0] == m_agent)
            Rebuild();
        else if (hdr.msgId == CHAR_MSG_ATTRIB_CHANGED)
        {
            const uintptr_t* words = (const uintptr_t*)wparam;
            if ((uint32_t)words[0] == m_agent && words[1] && *(const uint32_t*)words[1] == m_attrib)
                Rebuild();
        }
        return false;
    }

private:
    // Reads the section styles from the frame each time and replaces the whole text.
    void Rebuild()
    {
        TArray<uint16_t> text;
        GmTipCharAttribBuild(FrameTestStyles(m_frameId, GM_TIP_ATTRIB_VALUES | GM_TIP_ATTRIB_LOWER | GM_TIP_ATTRIB_RAISE), m_agent, m_attrib, &text);
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, GM_TIP_ATTRIB_CHILD_TEXT), text.Ptr());
    }

    uint32_t m_agent = 0, m_attrib = 0;
    // Set once the create record has been accepted; until then OnMessage ignores everything.
    bool m_valid = false;
};

} // namespace

// Clears the buffer, then appends the requested sections in a fixed order: values, lowering,
// raising. An attribute past the table leaves the buffer empty.
const uint16_t* GmTipCharAttribBuild(uint32_t styles, uint32_t agent, unsigned attrib, TArray<uint16_t>* out)
{
    out->Clear();
    if (attrib >= CHAR_ATTRIBS)
        return out->Ptr();
    const CharAttrib* entry = IAttrib(agent, attrib);
    const int32_t base = entry ? entry->baseValue : 0;
    // A negative current value is shown as 0; the base value is taken as it is.
    const int32_t value = entry ? std::max(entry->value, 0) : 0;
    const int32_t refund = entry ? entry->refund : 0, cost = entry ? entry->cost : 0;
    const uint16_t* name = TextEncodeString(ConstAttribGetNameTextId(attrib));
    // The name gets a buffer of its own because each section passes it again as an argument.
    TArray<uint16_t> nameCopy;
    TextAppendCodedInto(&nameCopy, name);
    bool first = true;
    // Puts two separators before each section except the first, whichever section that turns out
    // to be.
    const auto section = [&]
    {
        if (!first)
        {
            TextAppendEncodedNoArgs(out, ATTRIB_TEXT_SEPARATOR);
            TextAppendEncodedNoArgs(out, ATTRIB_TEXT_SEPARATOR);
        }
        first = false;
    };
    if (styles & GM_TIP_ATTRIB_VALUES)
    {
        section();
        // Parameter ids and values alternate and a 0 ends the list. Base 9 with value 12 picks the
        // "changed" text with 9 and 12; equal values pick the other text.
        TextAppendEncoded(out, value == base ? ATTRIB_TEXT_SAME : ATTRIB_TEXT_CHANGED, TEXT_PARAM_NUMBER_FIRST, (unsigned)base,
                          TEXT_PARAM_NUMBER_FIRST + 1, (unsigned)value, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(), 0u);
    }
    if (styles & GM_TIP_ATTRIB_LOWER)
    {
        section();
        // With refund 10 and base 9 the numbers are 10, 9 and 8: points returned, rank now, rank
        // after.
        TextAppendEncoded(out, ATTRIB_TEXT_LOWER, TEXT_PARAM_NUMBER_FIRST, (unsigned)refund, TEXT_PARAM_NUMBER_FIRST + 1,
                          (unsigned)base, TEXT_PARAM_NUMBER_FIRST + 2, (unsigned)(base - 1), TEXT_PARAM_CODED_FIRST,
                          nameCopy.Ptr(), 0u);
        if (!ILowerRefunds())
            TextAppendEncodedNoArgs(out, ATTRIB_TEXT_LOWER_LOST);
    }
    if (styles & GM_TIP_ATTRIB_RAISE)
    {
        section();
        // With cost 13 and base 9 the numbers are 13, 9 and 10.
        TextAppendEncoded(out, ATTRIB_TEXT_RAISE, TEXT_PARAM_NUMBER_FIRST, (unsigned)cost, TEXT_PARAM_NUMBER_FIRST + 1,
                          (unsigned)base, TEXT_PARAM_NUMBER_FIRST + 2, (unsigned)(base + 1), TEXT_PARAM_CODED_FIRST,
                          nameCopy.Ptr(), 0u);
        const int32_t avail = IPointsAvail(agent);
        // With 5 points available and a cost of 13 the extra line names the missing 8; exactly
        // enough points adds no line.
        if (avail < cost)
            TextAppendEncoded(out, ATTRIB_TEXT_RAISE_SHORT, TEXT_PARAM_CODED_FIRST, nameCopy.Ptr(), TEXT_PARAM_NUMBER_FIRST,
                              (unsigned)(cost - avail), 0u);
    }
    // No section style is set, so the text is the name, one separator and the description.
    if (!(styles & (GM_TIP_ATTRIB_VALUES | GM_TIP_ATTRIB_LOWER | GM_TIP_ATTRIB_RAISE)))
    {
        TextAppendCodedInto(out, nameCopy.Ptr());
        TextAppendEncodedNoArgs(out, ATTRIB_TEXT_SEPARATOR);
        TextAppendEncodedNoArgs(out, ConstAttribGetDescriptionTextId(attrib));
    }
    return out->Ptr();
}

uintptr_t GmTipCharAttribProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTipCharAttrib::FrameProc(hdr, wparam, lparam);
}

// Does not rebuild tips that are already open; they read the new table at their next rebuild.
void GmTipCharAttribSetWorldForTests(const GmTipCharAttribWorld* world)
{
    s_attribWorld = world;
}
