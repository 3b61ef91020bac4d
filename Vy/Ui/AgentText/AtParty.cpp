// Party signs: the icon and count of a group's leader, or a lone player's name.
#include "Vy/Ui/AgentText/AtParty.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Builds a small sign from child frames: an icon with a count for a group of two or more, a player
// label otherwise. CAtParty::Create makes that choice once, and Layout and Measure later find out
// which children exist by their codes. The icon image list is shared by the signs, so AtPartyInit
// has to run before a group's sign is created, and AtPartyRelease after the signs are done with
// it. AtPartyProc ties a CAtParty to its frame from create to destroy and leaves unhandled
// messages to the avoiding label.
constexpr uint32_t AT_PARTY_ICON_STYLES = 0x300;
constexpr uint32_t AT_PARTY_TEXT_STYLES = 0xA4000;
constexpr uint32_t AT_PARTY_NAME_STYLES = 0xA300;
constexpr uint32_t AT_PARTY_TEXT_ALIGN = 16; // the texts' effect flags
constexpr uint32_t AT_PARTY_COUNT_TEXT = 4; // "%num1%"-like: the group's size
constexpr float AT_PARTY_ICON_SIDE = 16;

HFrameImageList s_iconList;

// Holds little of its own: what a sign shows lives in its children, and the placement comes from
// the base class.
class CAtParty : public CAtAvoid
{
public:
    explicit CAtParty(unsigned frameId) : CAtAvoid(frameId) {}

    void Create(const AtPartyCreate& record)
    {
        const AtAgentQueries& game = AtGetAgentQueries();
        m_agent = game.agentOf(record.player);
        // A count of 0 or 1 is a lone player and gets the name branch below. The two branches
        // create different children, so a sign has either a count or a name.
        if (record.count >= 2)
        {
            // The record is a local variable that carries the shared list and image 0 to the new
            // child.
            const CtlImageListRec icon = {s_iconList, 0};
            if (const unsigned child =
                    FrameCreate(m_frameId, AT_PARTY_ICON_STYLES, AT_PARTY_CHILD_ICON, CtlImageListProc, (uintptr_t)&icon, nullptr))
                FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
            if (const unsigned text = FrameCreate(m_frameId, AT_PARTY_TEXT_STYLES, AT_PARTY_CHILD_TEXT, CtlTextProc, 0, nullptr))
            {
                FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
                CtlTextSetCodedText(text, TextEncodeStringArgs(AT_PARTY_COUNT_TEXT, TEXT_PARAM_NUMBER_FIRST, record.count, 0));
                CtlSendMsg88(text, record.colour);
                CtlSendMsg89(text, AT_PARTY_TEXT_ALIGN);
            }
        }
        else if (const unsigned name =
                     FrameCreate(m_frameId, AT_PARTY_NAME_STYLES, AT_PARTY_CHILD_NAME, GmCtlPlayerLabelProc, 0, nullptr))
        {
            FrameSetMouseFlags(name, 0, 0xFFFFFFFF); // the whole sign takes the click
            // The player's label in the sign's colour.
            FrameSendMsg(name, GM_PLAYER_LABEL_MSG_PLAYER, record.player, 0);
            // The label is given the colour by address, unlike the count text above, which takes
            // it by value.
            FrameSendMsg(name, GM_PLAYER_LABEL_MSG_COLOUR, (uintptr_t)&record.colour, 0);
            FrameSendMsg(name, GM_PLAYER_LABEL_MSG_EFFECTS, AT_PARTY_TEXT_ALIGN, 0);
        }
        m_colour = record.colour;
        FrameSetTextStyle(m_frameId, 0);
        Hide(); // the next layout pass shows it
        m_flags |= AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
    }

    // Returns the count if it exists, else the name, else 0, so the callers can treat both kinds
    // of sign alike.
    unsigned TextChild() const
    {
        const unsigned text = FrameGetChild(m_frameId, AT_PARTY_CHILD_TEXT);
        return text ? text : FrameGetChild(m_frameId, AT_PARTY_CHILD_NAME);
    }

    // Puts the text 2 from the left and the icon 1 after its end, each centred in the height. With
    // a text 20 wide the icon starts at 23. Without a text it takes the text's place at 2.
    void Layout(float w, float h)
    {
        float x = 2;
        if (const unsigned text = TextChild())
        {
            const Vec2 size = FrameMeasure(text, {w, h});
            FrameSetRect(text, {2, (h - size.y) / 2}, size);
            x = size.x + 3;
        }
        if (const unsigned icon = FrameGetChild(m_frameId, AT_PARTY_CHILD_ICON))
            FrameSetRect(icon, {x, (h - AT_PARTY_ICON_SIDE) / 2}, {AT_PARTY_ICON_SIDE, AT_PARTY_ICON_SIDE});
    }

    // Must agree with Layout: a text of 20 by 12 with an icon gives 20 + 17 + 4 = 41 wide, which
    // is 2 + 20 + 1 + 16 + 2, and 16 + 4 = 20 high.
    Vec2 Measure(float w, float h) const
    {
        Vec2 size = {0, 0};
        if (const unsigned text = TextChild())
            size = FrameMeasure(text, {w, h});
        if (FrameGetChild(m_frameId, AT_PARTY_CHILD_ICON))
        {
            size.x += AT_PARTY_ICON_SIDE + 1;
            size.y = std::max(size.y, AT_PARTY_ICON_SIDE);
        }
        return {size.x + 4, size.y + 4};
    }

    uint32_t m_colour = 0;
};

} // namespace

void AtPartyInit()
{
    // A second call without a release in between would overwrite the list's handle and lose it.
    ASSERT_TEXT(!s_iconList, "!s_iconList");
    s_iconList = UiImageListCreate(AT_PARTY_ICON_ART, 17, GR_TEXOP_BLEND, 0, {16, 16}, {16, 16}, 1);
}

void AtPartyRelease()
{
    HandleCloseSafe(s_iconList);
    // The handle is emptied so that AtPartyInit can run again.
    s_iconList = HFrameImageList();
}

uintptr_t AtPartyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtParty* sign = (CAtParty*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(param, "msg.createParam");
            // The instance goes into the frame before Create, so that messages caused by creating
            // the children find it.
            sign = new CAtParty(hdr.frameId);
            *hdr.param = (uintptr_t)sign;
            sign->Create(*(const AtPartyCreate*)param);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete sign;
            *hdr.param = 0;
            return 0;
        default: break;
    }
    // Before creation and after destruction the frame's parameter holds no sign, and the base
    // procedure answers alone.
    if (!sign)
        return AtBaseProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        // Answered here so that the paint message does not reach AtBaseProc; the children draw
        // themselves.
        case FRAME_MSG_PAINT: return 0; // no background
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            sign->Layout(layout.clientWidth, layout.clientHeight);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& measure = *(FrameMsgMeasure*)wparam;
            measure.result = sign->Measure(measure.availableWidth, measure.availableHeight);
            return 0;
        }
        default: return AtBaseProc(hdr, wparam, lparam);
    }
}
