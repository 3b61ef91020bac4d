// Hint panel, group header and shy text.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// ---- Hint panel -------------------------------------------------------------------------------

struct IHintLook
{
    // The nine-grid drawn on layer 1 behind the whole panel.
    uint32_t background;
    // Source of a two-image strip: index 0 is the plain close box and index 1 the lit one.
    uint32_t closeArt;
};
constexpr IHintLook HINT_STANDARD = {151817, 151818};
constexpr IHintLook HINT_WARNING = {151819, 151820};
// Shares its close art with HINT_WARNING but still gets its own image list, because lists are
// picked by look index and not by art.
constexpr IHintLook HINT_ALT = {344369, 151820};

// Shared by all hint panels: filled on class init, closed and emptied on class shutdown, and read
// while painting.
HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeAltImgList;

// The result indexes both s_looks and lists in UiCtlHintFrameProc, so all three must keep the
// order standard, warning, alt. When both flags are set, the warning look wins.
unsigned IHintLookIndex(uint32_t classFlags)
{
    return (classFlags & UI_HINT_WARNING) ? 1 : (classFlags & UI_HINT_ALT) ? 2 : 0;
}

// ---- Group header -----------------------------------------------------------------------------

constexpr uint32_t GROUP_CHILD_TOGGLE = 0;
// Child codes are how the header finds its two children again; it stores no frame ids of its own.
constexpr uint32_t GROUP_CHILD_NAME = 1;
constexpr uint32_t GROUP_NAME_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t GROUP_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t GROUP_NAME_HOVER = 0xFFFFF5DF;
constexpr uint32_t GROUP_NAME_EFFECTS = 16;
constexpr int32_t GROUP_NAME_STYLE = 8;
constexpr uint32_t GROUP_NAV_FLAGS = FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;

// A row made of an expand toggle and a clickable name. The open state lives in the toggle alone,
// so the header asks it on message 84 and passes changes to it on message 86. The parent hears
// notification 7 when the toggle changes and notification 8 when the name reports 9.
class CUiGroupHeader : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // Both children are looked up afresh for each message. Either id may be 0, and each case
        // below has to cope with that.
        const unsigned toggle = FrameGetChild(m_frameId, GROUP_CHILD_TOGGLE);
        const unsigned name = FrameGetChild(m_frameId, GROUP_CHILD_NAME);
        *result = 0;
        switch (hdr.msgId)
        {
            // Writes the toggle's state through lparam. A header without a toggle reports 0, that
            // is closed.
            case 84:
                ASSERT_TEXT(lparam, "isOpen");
                *(uint32_t*)lparam = toggle ? CtlGetMsg86(toggle) : 0;
                return true;
            // Copies the name's text into the caller's array in two steps: message 88 asks for the
            // length, then message 87 fills the buffer.
            case 85:
            {
                TArray<char16_t>* out = (TArray<char16_t>*)lparam;
                ASSERT_TEXT(out, "decodedName");
                uint32_t length = 0;
                if (name)
                    FrameSendMsg(name, 88, (uintptr_t)&length, 0);
                // One element more than the length leaves room for the terminator, so a length of
                // 5 gives 6 elements. With no name child or no text the array still holds one
                // element, the 0 written next, and the caller gets a valid empty string.
                out->SetCount(length + 1);
                (*out)[0] = 0;
                if (name && length)
                {
                    const CtlMsgPair pair = {(uintptr_t)out->Ptr(), length + 1};
                    FrameSendMsg(name, 87, (uintptr_t)&pair, 0);
                }
                return true;
            }
            // Sets the open state by checking or unchecking the toggle; nothing is recorded in the
            // header itself.
            case 86:
                if (toggle)
                    FrameSendMsg(toggle, CTLBTN_MSG_SET_CHECKED, wparam, 0);
                return true;
            case 87:
                ASSERT_TEXT(wparam, "codedName");
                if (name)
                    CtlTextBtnSetCodedText(name, (const uint16_t*)wparam);
                return true;
            default:
                return false;
        }
    }

    // Builds the toggle first and the name second, then styles the name, applies the form and at
    // last handles the static style. The create parameter goes unchanged to the name child as its
    // caption.
    void OnFrameCreate(uintptr_t createParam) override
    {
        const unsigned id = m_frameId;
        FrameCreate(id, 0, GROUP_CHILD_TOGGLE, UiCtlBtnExpandFrameProc, 0, u"CheckOpen");
        const unsigned name = FrameCreate(id, GROUP_NAME_STYLES, GROUP_CHILD_NAME, CtlTextBtn,
                                          createParam, u"TxtName");
        // Creating children can run other frame code, so the header is tested again before
        // anything more is done to it. Without a name there is nothing to style and the setup ends
        // here.
        if (!FrameIsValid(id) || !name)
            return;
        // Messages 89, 91 and 90 receive the address of a value and not the value itself, hence
        // the locals.
        const uint32_t color = GROUP_NAME_COLOR, hover = GROUP_NAME_HOVER;
        const uint32_t effects = GROUP_NAME_EFFECTS;
        FrameSendMsg(name, 89, (uintptr_t)&color, 0);
        FrameSendMsg(name, 91, (uintptr_t)&hover, 0);
        FrameSendMsg(name, 90, (uintptr_t)&effects, 0);
        FrameSetTextStyle(name, GROUP_NAME_STYLE);
        if (FrameTestStyles(id, UI_GROUP_HEADER_STYLE_NO_MOUSE))
            FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        FrameApplyForm(id, u"UiCtlGroupHeader");
        // A static header is a plain title: its toggle is hidden, its name disabled, and it gets
        // no gamepad navigation flags. Other headers become a gamepad target as a whole row.
        if (FrameTestStyles(id, UI_GROUP_HEADER_STYLE_STATIC))
        {
            if (const unsigned toggle = FrameGetChild(id, GROUP_CHILD_TOGGLE))
                FrameShow(toggle, false);
            FrameEnable(name, false);
        }
        else
            FrameGamepadSetFlags(id, 0, GROUP_NAV_FLAGS);
    }

    // One row: the size its form gives the toggle and the name, or the name's own line where that
    // is larger (a taller text style, or no form). Lists that stack their groups by measure would
    // otherwise give the header no room, and it would lie over the entries of the group before.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Each axis takes the larger value on its own. A form of 200 by 20 with a name of 150 by
        // 24 gives 200 by 24.
        const FrameSize16 form = FrameGetDefaultSize(m_frameId);
        // Stays at zero when there is no name child, so that the form's size alone decides.
        Vec2 name = {0, 0};
        if (const unsigned text = FrameGetChild(m_frameId, GROUP_CHILD_NAME))
            name = FrameMeasure(text, {msg->availableWidth, 0});
        msg->result = {std::max((float)form.x, name.x), std::max((float)form.y, name.y)};
    }

    // A left click on the name is turned into a click on the toggle. The toggle's checked or
    // unchecked notification then arrives here as well and is passed up as 7, so both ways of
    // opening the group reach the parent by one path.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == GROUP_CHILD_TOGGLE)
        {
            // The parent gets 1 for opened and 0 for closed. Other notifications from the toggle
            // end here.
            if (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                FrameNotifyParent(m_frameId, 7, n.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
            return;
        }
        if (n.childCode != GROUP_CHILD_NAME)
            return;
        // The mouse record is read only after wparam is known to be non-null.
        if (n.notifyId == FRAME_NOTIFY_CLICK && n.wparam &&
            ((const FrameMouseMsg*)n.wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
        {
            if (const unsigned toggle = FrameGetChild(m_frameId, GROUP_CHILD_TOGGLE))
                FrameSendMsg(toggle, CTLBTN_MSG_CLICK, 0, 0);
        }
        else if (n.notifyId == 9)
            FrameNotifyParent(m_frameId, 8, n.wparam, 0);
    }
};

// ---- Shy text ---------------------------------------------------------------------------------

constexpr uint32_t SHY_NO_PARTNER = 0xFFFFFFFF;

// State of one shy text, allocated on create and freed on destroy.
struct IShyText
{
    unsigned frameId;
    // The child code of a sibling, not a frame id. It is resolved at each use, so the partner may
    // be created after this text or replaced under the same code.
    uint32_t partnerCode;
};

// Finds the partner among the children of the shared parent, or gives 0 if none is set. The parent
// is asserted before the code is looked at, so a shy text needs a parent even without a partner.
unsigned IShyPartner(unsigned frameId, uint32_t code)
{
    const unsigned parent = FrameGetParent(frameId);
    ASSERT_TEXT(parent, "parentFrameId");
    return code == SHY_NO_PARTNER ? 0 : FrameGetChild(parent, code);
}

// Every missing piece counts as outside: no partner, no focused frame, or a focused frame that no
// longer exists. Callers can therefore pass ids without testing them.
bool IShyInside(unsigned partner, unsigned frameId)
{
    return partner && frameId && FrameIsValid(frameId) && FrameIsAncestor(partner, frameId);
}

// The two calls swap the opacities 1.0 and 0.2, and the third number is 0.2 on entering the
// partner but 0.6 on leaving it.
void IShyFade(unsigned frameId, bool inside)
{
    if (inside)
        FrameFadeOpacity(frameId, 1.0f, 0.2f, 0.2f, FRAME_FADE_FROM_SOURCE);
    else
        FrameFadeOpacity(frameId, 0.2f, 1.0f, 0.6f, FRAME_FADE_FROM_SOURCE);
}

} // namespace

// Draws a panel whose look comes from class flags, with an optional close box. Background and
// close box sit on separate layers so that the box can be redrawn alone; what is not answered here
// goes to FrameDefProc.
uintptr_t UiCtlHintFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Must stay in step with lists below and with the numbers IHintLookIndex returns.
    static const IHintLook* const s_looks[3] = {&HINT_STANDARD, &HINT_WARNING, &HINT_ALT};
    HFrameImageList* const lists[3] = {&s_closeStandardImgList, &s_closeWarningImgList,
                                       &s_closeAltImgList};
    const uint32_t classFlags = hdr.flags & ~CLASS_FLAG_DISPATCHABLE;
    const bool closeBox = (classFlags & UI_HINT_CLOSE_BOX) != 0;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_closeStandardImgList, "!s_closeStandardImgList");
            ASSERT_TEXT(!s_closeWarningImgList, "!s_closeWarningImgList");
            // Each list cuts a 32 by 16 strip into two 16 by 16 images.
            for (unsigned i = 0; i < 3; ++i)
                *lists[i] = UiImageListCreate(s_looks[i]->closeArt, 0, UI_ART_OP, 18, {16, 16},
                                              {32, 16}, 2);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            // Emptying each handle after closing it leaves no stale value behind, and a later
            // class init finds the lists unset as it asserts.
            for (HFrameImageList* list : lists)
            {
                if (*list)
                    HandleClose(*list);
                *list = HFrameImageList();
            }
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            const Rect& c = paint.outer;
            const unsigned look = IHintLookIndex(classFlags);
            // Bit n of layers asks for layer n: 0x2 goes with the layer 1 passed here and 0x4 with
            // the layer 2 used for the close box.
            if (paint.layers & 0x2)
                UiAddNineGrid(hdr.frameId, c, s_looks[look]->background, {32, 32}, UI_ART_OP,
                              UI_ART_FLAGS, 1);
            if ((paint.layers & 0x4) && closeBox && *lists[look])
            {
                // The box is lit both while the mouse is over it and while it is being pressed.
                const bool lit = paint.trackElement == FRAME_ELEMENT_CLOSE ||
                                 paint.clickElement == FRAME_ELEMENT_CLOSE;
                // A 16 by 16 box, 2 in from the x1 edge and 10 in from the y1 edge. For an outer
                // rect from 0, 0 to 200, 100 it covers 182, 74 to 198, 90. The 2 and 10 given to
                // UiHitTestBox must match these offsets.
                UiAddImage(hdr.frameId, {c.x1 - 18, c.y1 - 26, c.x1 - 2, c.y1 - 10}, *lists[look],
                           lit ? 1 : 0, 2);
            }
            break;
        }
        // With a close box the y1 inset grows from 12 to 26, which is the box's offset of 10 plus
        // its height of 16, so content stays clear of it.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = closeBox ? Rect{10, 12, 10, 26} : Rect{10, 12, 10, 12};
            return 0;
        case FRAME_MSG_HIT_TEST:
            if (closeBox)
                UiHitTestBox((FrameMsgHitTest*)wparam, 2, 10, FRAME_ELEMENT_CLOSE);
            return 0;
        case FRAME_MSG_NONCLIENT:
            // Clears the close box's layer alone, so a change there does not rebuild the
            // background.
            if (((const FrameNonclientMsg*)wparam)->changed & 0x4)
                FrameClearContentLayers(hdr.frameId, 0x4);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlGroupHeaderFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiGroupHeader>(hdr, wparam, lparam);
}

uintptr_t UiCtlTextShyFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The parameter slot may be absent, and it holds nothing until FRAME_MSG_CREATE stores the
    // state, so shy can be null below.
    IShyText* shy = hdr.param ? (IShyText*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!shy, "!*hdr.param");
            *hdr.param = (uintptr_t) new IShyText{hdr.frameId, SHY_NO_PARTNER};
            // The fade depends on this registration: the focus changes that matter happen in the
            // partner, not in this frame.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_MOUSE_FOCUS);
            return 0;
        case FRAME_MSG_DESTROY:
            delete shy;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_MOUSE_FOCUS:
        {
            if (!shy)
                return 0;
            const unsigned partner = IShyPartner(hdr.frameId, shy->partnerCode);
            if (!partner)
                return 0;
            const FrameMsgPair& focus = *(const FrameMsgPair*)wparam; // {new, previous}
            const bool now = IShyInside(partner, focus.a);
            // Fades only when the mouse crosses the partner's border. Going from one child of the
            // partner to another is inside both times and starts nothing.
            if (now != IShyInside(partner, focus.b))
                IShyFade(hdr.frameId, now);
            return 0;
        }
        // Changes the partner; SHY_NO_PARTNER removes it. Setting the same code again does
        // nothing.
        case 92:
        {
            if (!shy || shy->partnerCode == (uint32_t)wparam)
                return 0;
            // The old and new partners are both judged against where the mouse is now. If it rests
            // in the old partner but not in the new one, the text fades back at once instead of
            // waiting for the next mouse move.
            const unsigned mouse = FrameGetMouseFocus();
            const bool was = IShyInside(IShyPartner(hdr.frameId, shy->partnerCode), mouse);
            const bool now = IShyInside(IShyPartner(hdr.frameId, (uint32_t)wparam), mouse);
            if (was != now)
                IShyFade(hdr.frameId, now);
            shy->partnerCode = (uint32_t)wparam;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
