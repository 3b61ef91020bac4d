// The attribute list: one row per attribute of an agent with its lower and raise buttons, its
// level and its name.
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Attributes/AttribLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameWindows/GmTipCharAttrib.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

// Shows one agent's attributes as a list of rows and keeps them current. CAttribList asks the
// AttribWorld table for the agent's attributes and adds a row for each; a row hands its create
// record on to two CAttribButtons, a level box and a name text. The buttons and the level box keep
// only the agent and attribute ids and read the record again through IEntry when a character
// message names their agent. A press goes out through AttribWorld's increase or decrease, and the
// display follows from the messages that come back, so data runs one way round.
constexpr uint32_t LIST_STYLES = 0x20280;
constexpr uint32_t LIST_STYLE_UNFRAMED = 0x1000; // the list frame's style that leaves the border off
constexpr uint32_t NAME_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t LEVEL_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t BUTTON_NOTIFY_PRESSED = 7;
constexpr float BUTTON_SIZE = 32, LEVEL_WIDTH = 32, ATTRIB_ROW_GAP = 2;
constexpr Rect LEVEL_INSETS = {0, 1, 0, 1};
constexpr uint32_t RANK_BUTTON_STYLES = CTLBTN_STYLE_NO_INDICATOR | 0x80;
// Four states for each of the two kinds of button: AttribRankButtonLook picks image state + 4 *
// kind, which runs from 0 to 7.
constexpr unsigned RANK_ART_IMAGES = 8;
constexpr uint32_t RANK_ART_FLAGS = 18;

// The create parameter of a row and, passed on unchanged, of its buttons and level box. It is a
// local of AddRow, so the pointer must not be kept after creation; the frames copy the two ids out
// of it.
struct IRowCreate
{
    uint32_t agent;
    uint32_t attrib;
};

// The character client's attribute-changed payload {agent, entry} names the agent's attribute
// (any of its attributes for ~0).
bool IIsEntryOf(uintptr_t payload, uint32_t agent, uint32_t attrib)
{
    // This payload is made of pointer-sized words, unlike the points, left and professions
    // messages, whose payloads are read as uint32_t.
    const uintptr_t* words = (const uintptr_t*)payload;
    if (!words || words[0] != agent)
        return false;
    const CharAttrib* entry = (const CharAttrib*)words[1];
    // With ~0 even a null entry passes, so a caller that asks for any attribute has to test the
    // entry itself before reading it.
    return attrib == ~0u || (entry && entry->attrib == attrib);
}

// Gives null for agent 0, for an id out of range and for an agent without attributes, and callers
// take null as nothing to show or change. The record is looked up anew for each use, and no frame
// here holds on to the pointer.
const CharAttrib* IEntry(uint32_t agent, uint32_t attrib)
{
    const AttribWorld& w = AttribWorldGet();
    if (!agent || attrib >= CHAR_ATTRIB_IDS || !w.hasAttribs(agent))
        return nullptr;
    return w.attrib(agent, attrib);
}

// Only the sideways offset differs between the tips, as each part stands elsewhere in the row: -79
// for the level, -46 for raise, -13 for lower and 10 for the name.
void ISetTip(unsigned frame, uint32_t styles, uint32_t agent, uint32_t attrib, float offset)
{
    const GmTipCharAttribCreate tip = {agent, attrib};
    FrameSetTip(frame, styles, GmTipCharAttribProc, (uintptr_t)&tip, sizeof(tip));
    const Vec2 at = {offset, 0};
    FrameSetTipPosition(frame, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, &at);
}

// ---- The rank buttons ----------------------------------------------------------------------------

// The rank buttons' look, above their engine buttons (whose user value is the kind): the art's
// image of the state and the caption, both centred in a square of the art's cell, the caption
// shifted by the state. One image list serves every rank button; it lives while any does.
HFrameImageList s_rankArt;

// Gathers the button's state at the moment of drawing, so the image and the caption follow the
// mouse, focus and enabling without a stored copy.
AttribRankLook IRankLook(unsigned button)
{
    // Starts at 0 so that a button that doesn't answer the message counts as not pressed.
    uint32_t pressed = 0;
    FrameSendMsg(button, CTLBTN_MSG_GET_PUSHED, 0, (uintptr_t)&pressed);
    return AttribRankButtonLook((unsigned)FrameGetUserData(button), FrameIsEnabled(button), FrameIsUnderMouse(button),
                                FrameHasFocus(button), pressed != 0);
}

// The square takes its size from the art's cell and only its centre from r, so the art isn't
// stretched to the button. For a rect from 0 to 32 the centre is 16, 16; a shift of -1, -2 moves
// it to 15, 14.
Rect IRankSquare(const Rect& r, float dx = 0, float dy = 0)
{
    const float cx = (r.x0 + r.x1) / 2 + dx, cy = (r.y0 + r.y1) / 2 + dy, half = ATTRIB_RANK_ART_CELL / 2.0f;
    return {cx - half, cy - half, cx + half, cy + half};
}

// Added as a class over the engine button. The cases that return 0 replace the handling below
// them; whatever breaks out of the switch goes on to FrameDefProc, so the button still works as a
// button.
uintptr_t IRankArtProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // The list is shared by the whole class, so a second init without a shutdown between
            // would lose the first handle.
            ASSERT_TEXT(!s_rankArt, "!s_rankArt");
            s_rankArt = UiImageListCreate(ATTRIB_RANK_ART, 0, UI_ART_OP, RANK_ART_FLAGS,
                                          {ATTRIB_RANK_ART_CELL, ATTRIB_RANK_ART_CELL},
                                          {ATTRIB_RANK_ART_WIDTH, ATTRIB_RANK_ART_HEIGHT}, RANK_ART_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            HandleCloseSafe(s_rankArt);
            // Emptied so that the assertion holds when the class is set up again.
            s_rankArt = HFrameImageList();
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Only element 0 is replaced by the art; other elements keep their usual drawing.
            if (e.element != 0)
                break;
            // Without an image list nothing is drawn, yet the element still counts as handled and
            // doesn't fall back to the engine's look.
            if (s_rankArt)
                UiAddImage(hdr.frameId, IRankSquare(e.rect), s_rankArt, IRankLook(hdr.frameId).image, e.layer);
            return 0;
        }
        case CTLBTN_MSG_DRAW_CAPTION:
        {
            const FrameTextMsg& rec = *(const FrameTextMsg*)wparam;
            // A record with values[2] set gets no caption, and returning 0 here keeps it from
            // FrameDefProc as well.
            if (rec.values[2])
                return 0;
            // The caption alone takes the look's shift; the image above is drawn unshifted, so the
            // number moves against its background.
            const AttribRankLook look = IRankLook(hdr.frameId);
            UiDrawText(hdr.frameId, rec.text, rec.value, IRankSquare(rec.rect, look.dx, look.dy),
                       FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, rec.values[1], look.captionColor,
                       FRAME_CONTENT_TEXT_LAYER, (FrameTextParams*)rec.data, (TArray<HGrModel>*)rec.extra);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A holder frame around one engine button, child 0. The holder listens for the character messages
// and shows or hides itself, while enabling and the caption go to the button inside.
class CAttribButton : public CtlInstance<CAttribButton>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const IRowCreate* create = (const IRowCreate*)createParam;
        m_agent = create ? create->agent : 0;
        // CHAR_ATTRIB_IDS stands for no attribute: IEntry refuses it, so Refresh hides a button
        // that was created without a record.
        m_attrib = create ? create->attrib : CHAR_ATTRIB_IDS;
        // One class serves both buttons; the child code the row gave this frame decides which it
        // is, 1 for raise and 0 for lower.
        m_kind = FrameGetChildCode(m_frameId) == ATTRIB_ROW_CHILD_INC ? 1 : 0;
        if (const unsigned button = FrameCreate(m_frameId, RANK_BUTTON_STYLES, 0, CtlBtnProc, 0, nullptr))
        {
            // IRankLook reads the kind back from here to choose between the two halves of the art.
            FrameSetUserData(button, m_kind);
            FrameAddClass(button, IRankArtProc, 0);
        }
        // Has to follow the creation of the button, which Refresh fetches as child 0.
        Refresh();
        if (m_attrib < CHAR_ATTRIB_IDS)
            ISetTip(m_frameId, m_kind ? GM_TIP_ATTRIB_RAISE : GM_TIP_ATTRIB_LOWER, m_agent, m_attrib, m_kind ? -46.0f : -13.0f);
        // Both are needed: the points left decide whether a raise can be paid for, while a changed
        // record brings a new cost or refund.
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_POINTS);
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_CHANGED);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(0, 3, 3, 1)->SetDims({BUTTON_SIZE, BUTTON_SIZE}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == CHAR_MSG_ATTRIB_POINTS)
        {
            if (wparam && *(const uint32_t*)wparam == m_agent)
                Refresh();
        }
        else if (hdr.msgId == CHAR_MSG_ATTRIB_CHANGED)
        {
            if (IIsEntryOf(wparam, m_agent, m_attrib))
                Refresh();
        }
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // The record is looked up again at the press, so nothing is sent for an agent or
            // attribute that is gone by then. There is no Refresh here either: the caption changes
            // when a message reports the result.
            if (n.childCode == 0 && n.notifyId == BUTTON_NOTIFY_PRESSED && IEntry(m_agent, m_attrib))
                (m_kind ? AttribWorldGet().increase : AttribWorldGet().decrease)(m_agent, m_attrib);
        }
        return false;
    }

private:
    void Refresh()
    {
        const CharAttrib* entry = IEntry(m_agent, m_attrib);
        const unsigned button = FrameGetChild(m_frameId, 0);
        if (!entry)
        {
            // Hides the holder with the button in it; the row keeps the space, so its other parts
            // don't move.
            FrameShow(m_frameId, false);
            return;
        }
        const AttribWorld& w = AttribWorldGet();
        const AttribButtonState s = AttribRankButton(m_kind, *entry, w.pointsAvail(m_agent), w.place());
        FrameShow(m_frameId, s.shown);
        // Enabling is set on the inner button, since its state is what IRankLook reads for the
        // image and colour.
        FrameEnable(button, s.enabled);
        // A cost of -1 would turn into 4294967295 in this cast, but AttribRankButton has the raise
        // button hidden for that cost.
        CtlBtnSetCodedText(button, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, (unsigned)s.caption, 0));
    }

    uint32_t m_agent = 0, m_attrib = 0;
    unsigned m_kind = 0;
};

// ---- The level display ---------------------------------------------------------------------------

class CAttribLevel : public CtlInstance<CAttribLevel>
{
public:
    // Framed by the panel border art, the skin's framed border nearest the one this box asks for.
    static void OnClassCreate(FrameClassCreateMsg& create) { create.baseProc = UiCtlPanelFrameProc; }

    void OnCreate(uintptr_t createParam)
    {
        const IRowCreate* create = (const IRowCreate*)createParam;
        // Without a record the box stays empty: it gets no text child and registers for no
        // messages.
        if (!create)
        {
            LogMsg(LOG_ERROR, "Attribute level: no attribute");
            return;
        }
        m_agent = create->agent;
        m_attrib = create->attrib;
        // Created without a child code of its own, as child 0, which Refresh and SetupLayout ask
        // for.
        FrameCreate(m_frameId, LEVEL_STYLES, 0, CtlTextProc, 0, nullptr);
        Refresh();
        ISetTip(m_frameId, GM_TIP_ATTRIB_VALUES, m_agent, m_attrib, -79);
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_CHANGED);
        // The server's acknowledgement takes a pending change back without a record message, only
        // telling the points: the level is read again then too, or it would show the change twice.
        FrameRegisterMsg(m_frameId, CHAR_MSG_ATTRIB_POINTS);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(0, 3, 3, 1)->SetDims({LEVEL_WIDTH, BUTTON_SIZE}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId == CHAR_MSG_ATTRIB_CHANGED && IIsEntryOf(wparam, m_agent, m_attrib))
            Refresh();
        else if (hdr.msgId == CHAR_MSG_ATTRIB_POINTS && wparam && *(const uint32_t*)wparam == m_agent)
            Refresh();
        return false;
    }

private:
    void Refresh()
    {
        const CharAttrib* entry = IEntry(m_agent, m_attrib);
        const unsigned text = FrameGetChild(m_frameId, 0);
        // When the record is gone the last number stays; the box isn't hidden as the buttons are.
        if (!entry)
            return;
        // A level below zero is shown as 0. AttribLevelColor clamps in the same way, so the number
        // and its colour agree: a value of -2 with a base of 0 shows 0 in the even colour.
        const int32_t level = entry->value > 0 ? entry->value : 0;
        CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, (unsigned)level, 0));
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, AttribLevelColor(*entry), 0);
    }

    uint32_t m_agent = 0, m_attrib = 0;
};

// The level display's margins are its own, not its border's: a unit above and below the number,
// so that it stands level with the buttons' captions.
uintptr_t IAttribLevelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Answered before the class sees it, since the panel border under CAttribLevel would otherwise
    // give insets of its own.
    if (hdr.msgId == FRAME_MSG_GET_INSETS && lparam)
    {
        *(Rect*)lparam = LEVEL_INSETS;
        return 0;
    }
    return CAttribLevel::FrameProc(hdr, wparam, lparam);
}

// ---- A row -------------------------------------------------------------------------------------

class CAttribRow : public CtlInstance<CAttribRow>
{
public:
    // Checks the id once for the whole row; on failure the row has no children and stays blank.
    void OnCreate(uintptr_t createParam)
    {
        const IRowCreate* create = (const IRowCreate*)createParam;
        if (!create || create->attrib >= CHAR_ATTRIB_IDS)
        {
            LogMsg(LOG_ERROR, "Attribute row: attribute %u out of range", create ? create->attrib : 0);
            return;
        }
        // The child codes matter beyond layout: CAttribButton tells lower from raise by them.
        FrameCreate(m_frameId, 0, ATTRIB_ROW_CHILD_DEC, CAttribButton::FrameProc, (uintptr_t)create, u"BtnDec");
        FrameCreate(m_frameId, 0, ATTRIB_ROW_CHILD_INC, CAttribButton::FrameProc, (uintptr_t)create, u"BtnInc");
        FrameCreate(m_frameId, 0, ATTRIB_ROW_CHILD_LEVEL, IAttribLevelProc, (uintptr_t)create, u"Level");
        const unsigned name = FrameCreate(m_frameId, NAME_STYLES, ATTRIB_ROW_CHILD_NAME, CtlTextProc, 0, u"Name");
        CtlTextSetCodedText(name, TextEncodeString(ConstAttribGetNameTextId(create->attrib)));
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, NAME_COLOR, 0);
        FrameSetMouseFlags(name, 16, 0);
        ISetTip(name, 0, create->agent, create->attrib, 10);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        layout->BeginRow(3, 0, 1);
        // The buttons keep their places while hidden, so the levels stand in one column.
        layout->AddFrame(ATTRIB_ROW_CHILD_DEC, 0, 1, 1)->SetKeepSpace(true);
        layout->AddFrame(ATTRIB_ROW_CHILD_INC, 0, 1, 1)->SetKeepSpace(true);
        layout->AddFrame(ATTRIB_ROW_CHILD_LEVEL, 0, 1, 1);
        layout->AddSpacer(6, 0, 1);
        layout->AddFrame(ATTRIB_ROW_CHILD_NAME, 3, 1, 1);
        layout->EndGroup();
        // The gap belongs to the row, under its line of parts, so the last row carries it too.
        layout->AddSpacer(ATTRIB_ROW_GAP, 1, 0);
        layout->EndGroup();
    }
};

// ---- The list ----------------------------------------------------------------------------------

class CAttribList : public CtlInstance<CAttribList>
{
public:
    // The create parameter is the agent id itself, not a pointer to a record as it is for the
    // rows.
    void OnCreate(uintptr_t createParam)
    {
        const unsigned view = FrameCreate(m_frameId, 0, ATTRIB_LIST_CHILD_VIEW, UiCtlViewFrameProc, 0, nullptr);
        if (view)
        {
            CtlViewCreatePage(view, {LIST_STYLES, CtlFrameListProc, 0});
            // The border goes on the view, not on the list page inside it, so it stays in place
            // while the rows scroll.
            if (!FrameTestStyles(m_frameId, LIST_STYLE_UNFRAMED))
                FrameAddClass(view, UiCtlPanelFrameProc, 0);
        }
        // Must be set before Rebuild, which reads the attributes of m_agent and puts that id into
        // each row's record.
        m_agent = (uint32_t)createParam;
        Rebuild();
        for (uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_LEFT, (uint32_t)CHAR_MSG_ATTRIB_CHANGED, (uint32_t)CHAR_MSG_PROFESSIONS})
            FrameRegisterMsg(m_frameId, msg);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(ATTRIB_LIST_CHILD_VIEW, 3, 3, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ATTRIB_LIST_MSG_SET_AGENT:
                // Setting the agent already shown leaves the rows as they are, but is still
                // answered with 1.
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Rebuild();
                }
                *result = 1;
                return true;
            case CHAR_MSG_ATTRIB_LEFT:
                // Only a row the list shows goes: the server may name an attribute it never sent.
                if (wparam && ((const uint32_t*)wparam)[0] == m_agent && m_agent)
                    if (const unsigned list = List(); list && AttribListGetRow(m_frameId, ((const uint32_t*)wparam)[1]))
                        FrameSendMsg(list, 86, ((const uint32_t*)wparam)[1], 0);
                return false;
            case CHAR_MSG_ATTRIB_CHANGED:
                if (IIsEntryOf(wparam, m_agent, ~0u) && m_agent)
                {
                    const CharAttrib* entry = (const CharAttrib*)((const uintptr_t*)wparam)[1];
                    // Only a missing row is added. One that exists is left alone, because its
                    // buttons and level box register for this message and refresh themselves.
                    if (entry && !AttribListGetRow(m_frameId, entry->attrib))
                        AddRow(entry->attrib);
                }
                return false;
            case CHAR_MSG_PROFESSIONS:
                if (wparam && ((const uint32_t*)wparam)[0] == m_agent && m_agent)
                    Rebuild();
                return false;
        }
        return false;
    }

    unsigned List() const
    {
        const unsigned view = FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

private:
    void AddRow(uint32_t attrib)
    {
        const IRowCreate create = {m_agent, attrib};
        // The attribute id doubles as the item's code, which is how AttribListGetRow finds the row
        // again.
        CtlFrameListCreateItem(List(), 0, attrib, CAttribRow::FrameProc, (uintptr_t)&create);
    }

    void Rebuild()
    {
        const unsigned list = List();
        if (!list)
            return;
        FrameSendMsg(list, 84, 0, 0);
        const AttribWorld& w = AttribWorldGet();
        if (!m_agent || !w.hasAttribs(m_agent))
            return;
        // The enumeration keeps its place in cursor: it must start at 0 and be handed back
        // untouched until attribEnum returns null.
        unsigned cursor = 0;
        for (const CharAttrib* entry = w.attribEnum(m_agent, &cursor); entry; entry = w.attribEnum(m_agent, &cursor))
            if (entry->attrib < CHAR_ATTRIB_IDS)
                AddRow(entry->attrib);
    }

    uint32_t m_agent = 0;
};

} // namespace

uintptr_t AttribListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAttribList::FrameProc(hdr, wparam, lparam);
}

// Looks through the view to its list page and gives 0 when either is lacking. The list uses it
// too, taking 0 as no such row before it adds or removes one.
unsigned AttribListGetRow(unsigned list, unsigned attrib)
{
    const unsigned view = FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW);
    const unsigned items = view ? CtlViewGetPageFrame(view) : 0;
    return items ? CtlFrameListGetItemFrameId(items, attrib) : 0;
}
