// The skill place dialog and its slot icons.
#include "Vy/Ui/GameWindows/GmSkOffer.h"
#include "Vy/Ui/GameWindows/GmSkOfferList.h"
#include "Vy/Ui/GameWindows/GmWindow.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmTipSkill.h"

#include <algorithm>

namespace
{

constexpr unsigned PLACE_SLOTS = 8;
constexpr uint32_t PLACE_TEXT_TITLE = 870;
constexpr int32_t PLACE_TITLE_TEXT_STYLE = 8;
constexpr uint32_t PLACE_EQUIP_STYLES = 0x44000, PLACE_CANCEL_STYLES = 0x40000;
constexpr uint32_t PLACE_NOTIFY_CLICKED = 7, PLACE_NOTIFY_ICON_CLICK = 5;
// The width holds eight icons of 48 and nine gaps of 6, 438 in all. The numbers are written out,
// so a change to the slot count, icon size or pad has to be repeated here.
constexpr float PLACE_ICON_SIZE = 48, PLACE_PAD = 6, PLACE_CARD_HEIGHT = 160, PLACE_WIDTH = 8 * 48 + 9 * 6;

// The texts and form of each kind: {learned, no room, later (0: none), equip, cancel}.
struct IPlaceTexts
{
    const char16_t* form;
    uint32_t learned, noRoom, later, equip, cancel;
};
// Its later text is 0, so OnCreate makes no such child and Arrange leaves no room for it.
constexpr IPlaceTexts s_notOwned = {u"GmSkillPlace-NotOwned", 56176, 56177, 0, 56175, 24};
constexpr const char16_t* s_slotNames[PLACE_SLOTS] = {u"SkillIcon1", u"SkillIcon2", u"SkillIcon3", u"SkillIcon4",
                                                   u"SkillIcon5", u"SkillIcon6", u"SkillIcon7", u"SkillIcon8"};
constexpr IPlaceTexts s_owned = {u"GmSkillPlace", 871, 872, 873, 874, 875};

// A slot of the bar: the skill's icon, lifted and larger under the mouse, with the skill's tooltip.
class CSkillPlaceIcon : public CtlInstance<CSkillPlaceIcon>
{
public:
    // The skill image control does the drawing. This class adjusts the messages on their way and
    // returns false from OnMessage, so they still reach it.
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = GmCtlSkImageProc; }

    void OnCreate(uintptr_t)
    {
        const Vec2 offset = {-4, -4};
        FrameSetTipPosition(m_frameId, 12, 3, &offset);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
                // Enlarges the rectangle inside the message by a tenth on each side before the
                // base draws into it: an icon 48 wide is painted 57.6 wide. The frame's own
                // rectangle stays as it is.
                if (m_hovered && wparam)
                {
                    FrameMsgContent& m = *(FrameMsgContent*)wparam;
                    const float dx = (m.client.x1 - m.client.x0) * 0.1f, dy = (m.client.y1 - m.client.y0) * 0.1f;
                    m.client = {m.client.x0 - dx, m.client.y0 - dy, m.client.x1 + dx, m.client.y1 + dy};
                }
                break;
            case FRAME_MSG_MOUSE_HOVER:
                // The flag is set before the content is cleared, because the repaint reads it. The
                // greater depth lifts the enlarged icon over its neighbours.
                m_hovered = wparam != 0;
                FrameSetDepth(m_frameId, m_hovered ? 1 : 0);
                FrameClearContent(m_frameId); // painted again at its new size
                break;
            case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
                // The tooltip follows the icon's skill: RefreshSlots sends 0 for an empty slot,
                // which removes the tip so that the previous skill's does not linger.
                if (wparam)
                {
                    const GmTipSkillCreate tip = {(uint32_t)wparam, 0, 0, GmSkOfferGetWorld().controlled(), 0};
                    FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof(tip));
                }
                else
                    FrameClearTip(m_frameId);
                break;
            default: break;
        }
        return false;
    }

private:
    bool m_hovered = false;
};

// OnCreate builds the children and applies the form; if that fails, OnMeasure and Arrange supply
// size and layout. A click on a slot goes through OnNotify to Choose, which records it in m_chosen
// and enables Equip. Equip answers with the slot, and Cancel only closes the window, leaving the
// close message to answer -1. m_answered joins the two ways out so that one answer is sent.
class CSkillPlaceDialog : public CGmWindow<CSkillPlaceDialog>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const GmSkPlaceRecord* record = (const GmSkPlaceRecord*)createParam;
        if (!record)
            return CloseAtNextTick("SkillPlace: a dialog without its record closes");
        // Checked before any child is made, because the id goes on to the card and the new skill's
        // icon.
        if (record->skill >= SKILLS)
            return CloseAtNextTick("SkillPlace: the skill is past the table");
        m_skill = record->skill;
        const IPlaceTexts& t = record->owned ? s_owned : s_notOwned;
        FrameAddClass(m_frameId, CtlDefDlgProc, 0);
        Text(GM_SKPLACE_CHILD_TITLE, PLACE_TEXT_TITLE, PLACE_TITLE_TEXT_STYLE, u"TxtTitle");
        Text(GM_SKPLACE_CHILD_LEARNED, t.learned, 0, u"TxtLearned");
        const uint32_t controlled = GmSkOfferGetWorld().controlled();
        const unsigned card = FrameCreate(m_frameId, 0, GM_SKPLACE_CHILD_CARD, GmCtlSkCardProc, 0, u"SkillInfo");
        FrameAddClass(card, UiCtlPanelFrameProc, UI_PANEL_ALT2);
        FrameSendMsg(card, GM_SKCARD_MSG_SET_AGENT, controlled, 0);
        FrameSendMsg(card, GM_SKCARD_MSG_SET_SKILL, m_skill, 0);
        Text(GM_SKPLACE_CHILD_NO_ROOM, t.noRoom, 0, u"TxtNoRoom");
        // The child code carries the slot: slot 0 is code 9 and slot 7 is code 16. OnNotify
        // subtracts the first code to get the slot back.
        for (unsigned i = 0; i < PLACE_SLOTS; ++i)
            FrameCreate(m_frameId, 0, GM_SKPLACE_CHILD_FIRST_SLOT + i, GmSkillPlaceIconProc, 0, s_slotNames[i]);
        // Created hidden, as no slot is chosen yet; PlaceNewSkill moves it into place and shows
        // it.
        const unsigned newSkill = FrameCreate(m_frameId, 0, GM_SKPLACE_CHILD_NEW_SKILL, GmCtlSkImageProc, 0, nullptr);
        FrameSendMsg(newSkill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
        FrameShow(newSkill, false);
        if (t.later)
            Text(GM_SKPLACE_CHILD_LATER, t.later, 0, u"TxtLater");
        // Disabled until Choose has a slot to send.
        FrameEnable(UiCtlBtnCreate(m_frameId, PLACE_EQUIP_STYLES, GM_SKPLACE_CHILD_EQUIP, t.equip, u"BtnEquip"), false);
        UiCtlBtnCreate(m_frameId, PLACE_CANCEL_STYLES, GM_SKPLACE_CHILD_CANCEL, t.cancel, u"BtnCancel");
        const unsigned border = FrameCreate(m_frameId, 0, GM_SKPLACE_CHILD_BORDER, UiCtlPanelFrameProc, 0, u"IconBorder");
        FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
        // Applied after the named children exist. The result decides who does the layout: with a
        // form, OnMeasure leaves the message alone and OnMessage keeps layout from reaching
        // Arrange.
        m_formed = FrameApplyForm(m_frameId, t.form) != nullptr;
        RefreshSlots();
        FrameRegisterMsg(m_frameId, CHAR_MSG_SKILLBAR);
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // Room for the card, the icons, twelve pads and five lines of text: with a text height of
        // 16 that is 160 + 48 + 72 + 80 = 360.
        if (!m_formed)
            msg->result = {PLACE_WIDTH, PLACE_CARD_HEIGHT + PLACE_ICON_SIZE + 12 * PLACE_PAD + 5 * FrameGetTextHeight(m_frameId)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_CLOSE:
                // Equip has already set m_answered, so a close that follows it sends nothing more.
                if (!m_answered)
                    Answer(-1);
                return false;
            case CHAR_MSG_SKILLBAR:
                // The first word behind wparam is the agent; changes to another agent's bar are
                // ignored.
                if (wparam && *(const uint32_t*)wparam == GmSkOfferGetWorld().controlled())
                    RefreshSlots();
                return false;
            // Stops here when the form is in use, so that Arrange does not move the children the
            // form has placed.
            case FRAME_MSG_LAYOUT:
                if (m_formed)
                    return false;
                break;
            default: break;
        }
        return CGmWindow::OnMessage(hdr, wparam, lparam, result);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GM_SKPLACE_CHILD_EQUIP && n.notifyId == PLACE_NOTIFY_CLICKED)
        {
            if (m_chosen < 0)
                return; // Equip is enabled only once a slot is chosen
            // Answers before the frame is destroyed, while the dialog's state still exists.
            Answer(m_chosen);
            FrameDestroy(m_frameId);
        }
        else if (n.childCode == GM_SKPLACE_CHILD_CANCEL && n.notifyId == PLACE_NOTIFY_CLICKED)
            FrameClose(m_frameId);
        else if (n.childCode >= GM_SKPLACE_CHILD_FIRST_SLOT && n.childCode < GM_SKPLACE_CHILD_FIRST_SLOT + PLACE_SLOTS &&
                 n.notifyId == PLACE_NOTIFY_ICON_CLICK)
            Choose((int)(n.childCode - GM_SKPLACE_CHILD_FIRST_SLOT));
    }

    // Without its form: title, learned text and card from the top, the slots in a row, the texts
    // below them, the buttons at the bottom right.
    void Arrange(const FrameMsgLayout& l)
    {
        const float pad = PLACE_PAD;
        float top = l.clientHeight - pad;
        // Places a child below the previous one, at the given height or, for 0, at the height it
        // measures for the width. A child that does not exist uses neither height nor pad, which
        // is how the optional later text drops out.
        auto row = [&](uint32_t code, float height)
        {
            if (const unsigned child = FrameGetChild(m_frameId, code))
            {
                const float w = std::max(l.clientWidth - 2 * pad, 0.0f);
                const float h = height ? height : FrameMeasure(child, {w, 0}).y;
                top -= h;
                FrameSetRect(child, {pad, top}, {w, h});
                top -= pad;
            }
        };
        row(GM_SKPLACE_CHILD_TITLE, 0);
        row(GM_SKPLACE_CHILD_LEARNED, 0);
        row(GM_SKPLACE_CHILD_CARD, PLACE_CARD_HEIGHT);
        row(GM_SKPLACE_CHILD_NO_ROOM, 0);
        // The last row already left a pad above the icons. Slot i starts at 6 + i * 54, so slot 7
        // covers 384 to 432 and leaves a pad of 6 in a window 438 wide.
        top -= PLACE_ICON_SIZE;
        for (unsigned i = 0; i < PLACE_SLOTS; ++i)
            if (const unsigned icon = FrameGetChild(m_frameId, GM_SKPLACE_CHILD_FIRST_SLOT + i))
                FrameSetRect(icon, {pad + i * (PLACE_ICON_SIZE + pad), top}, {PLACE_ICON_SIZE, PLACE_ICON_SIZE});
        // Reaches one pad beyond the icons above and below, 60 high in all.
        if (const unsigned border = FrameGetChild(m_frameId, GM_SKPLACE_CHILD_BORDER))
            FrameSetRect(border, {0, top - pad}, {l.clientWidth, PLACE_ICON_SIZE + 2 * pad});
        // One pad for the border's lower margin and one as a gap before the next text.
        top -= 2 * pad;
        row(GM_SKPLACE_CHILD_LATER, 0);
        float right = l.clientWidth - pad;
        // Cancel takes the right edge and Equip goes to its left. The row is measured from the
        // bottom and does not depend on top.
        for (const uint32_t code : {GM_SKPLACE_CHILD_CANCEL, GM_SKPLACE_CHILD_EQUIP})
            if (const unsigned button = FrameGetChild(m_frameId, code))
            {
                const Vec2 s = FrameMeasureUnbounded(button);
                right -= s.x;
                FrameSetRect(button, {right, pad}, s);
                right -= pad;
            }
        // The slots have just moved, so the new skill's icon has to follow; it comes last because
        // it reads the chosen slot's rectangle.
        if (m_chosen >= 0)
            PlaceNewSkill();
    }

private:
    void Text(uint32_t code, uint32_t text, int32_t style, const char16_t* name)
    {
        const unsigned frame = FrameCreate(m_frameId, 0, code, CtlTextProc, 0, name);
        // Style 0 means the control keeps its own text style.
        if (style)
            FrameSetTextStyle(frame, style);
        CtlTextSetCodedText(frame, TextEncodeString(text));
    }

    // Fills the icons from the controlled character's bar, at creation and again after each change
    // to it. An id past the table is sent as 0 and shows as an empty slot. The choice in m_chosen
    // is left alone.
    void RefreshSlots()
    {
        const GmSkOfferWorld& world = GmSkOfferGetWorld();
        const uint32_t controlled = world.controlled();
        for (unsigned i = 0; i < PLACE_SLOTS; ++i)
        {
            const uint32_t skill = world.hotKeySkill(controlled, i);
            FrameSendMsg(FrameGetChild(m_frameId, GM_SKPLACE_CHILD_FIRST_SLOT + i), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         skill < SKILLS ? skill : 0, 0);
        }
    }

    void Choose(int slot)
    {
        // Needed for more than speed: the new slot is marked before the old one is unmarked, so
        // choosing the same slot again would end with its mark removed. Going from slot 2 to 5
        // marks 5, then clears 2.
        if (slot == m_chosen)
            return;
        FrameSendMsg(FrameGetChild(m_frameId, GM_SKPLACE_CHILD_FIRST_SLOT + slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_CHOSEN, 1, 0);
        if (m_chosen >= 0)
            FrameSendMsg(FrameGetChild(m_frameId, GM_SKPLACE_CHILD_FIRST_SLOT + m_chosen), GM_CTL_SKILL_IMAGE_MSG_SHOW_CHOSEN, 0, 0);
        // Set before PlaceNewSkill, which finds the slot through it.
        m_chosen = slot;
        PlaceNewSkill();
        FrameEnable(FrameGetChild(m_frameId, GM_SKPLACE_CHILD_EQUIP), true);
    }

    // The new skill's icon over the chosen slot, 2 above its top edge.
    void PlaceNewSkill()
    {
        // Needs a chosen slot: with m_chosen at -1 the code would be 8, the new skill's own icon.
        // Both callers make sure of it.
        const unsigned icon = FrameGetChild(m_frameId, GM_SKPLACE_CHILD_FIRST_SLOT + m_chosen);
        const unsigned newSkill = FrameGetChild(m_frameId, GM_SKPLACE_CHILD_NEW_SKILL);
        if (!icon || !newSkill)
            return;
        // Both rectangles are in the same space, so subtracting the dialog's origin gives a
        // position inside it. An icon at y 300, 48 high, in a dialog at y 100 puts the new skill
        // at 200 + 48 + 2 = 250.
        const Rect r = FrameGetOuterRect(icon), self = FrameGetClientRect(m_frameId);
        const float h = r.y1 - r.y0;
        FrameSetRect(newSkill, {r.x0 - self.x0, r.y0 - self.y0 + h + 2}, {r.x1 - r.x0, h});
        FrameShow(newSkill, true);
    }

    void Answer(int slot)
    {
        // Set before the request goes out, so a close arriving during the call finds the answer
        // given. A slot of -1 is sent as 0xFFFFFFFF.
        m_answered = true;
        GmSkOfferGetWorld().place((uint32_t)slot);
    }

    uint32_t m_skill = 0;
    // The chosen slot from 0 to 7, or -1 before the first choice; once set, it does not return to
    // -1.
    int m_chosen = -1;
    bool m_formed = false, m_answered = false;
};

} // namespace

uintptr_t GmSkillPlaceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillPlaceDialog::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmSkillPlaceIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSkillPlaceIcon::FrameProc(hdr, wparam, lparam);
}
