// The invite edit (a name, the cost and an invite button) and the invitation lists with their
// entries.
#include "Vy/Ui/Guild/GuildUiLocal.h"
#include "Vy/Ui/Guild/GuildTransaction.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

using namespace guildui;

namespace
{

// ---- Invite edit ------------------------------------------------------------------------------

struct InviteDef
{
    // Compared with the player's gold when the button is pressed and shown in the gold control.
    // Zero leaves that control out and lets the press send without asking.
    uint32_t cost;
    // Takes the missing amount as its first parameter, already formatted as coded text, and the
    // typed name as its second, a literal.
    uint32_t noGoldText;
    // ReadName passes this plus one as the buffer size, so it must not exceed GUILD_NAME_CHARS,
    // the length the name buffers are declared for.
    unsigned nameChars;
    uint32_t hint;
    unsigned transaction;
    // The question put before sending, with the cost and the name as parameters; zero skips the
    // question.
    uint32_t confirm;
    // The edit's maximum, which counts its terminator: a guild's name fills its field of 32 with
    // the terminator (31 characters), a player's name may take all 20 characters of its field.
    unsigned editLength;
};
// Indexed by the invite kind, so the rows must keep the order of the INVITE_EDIT_ constants:
// guild, member, guest. Kind 1, for example, costs 100, reads up to 20 characters and gives its
// edit a maximum of 21.
constexpr InviteDef s_inviteDef[] = {
    {1000, 28231, 32, GUILD_EMPTY_TEXT, GUILD_TRANS_INVITE_GUILD, 523, 32},
    {100, 28232, 20, GUILD_EMPTY_TEXT, GUILD_TRANS_INVITE_MEMBER, 524, 21},
    {100, 28233, 20, GUILD_EMPTY_TEXT, GUILD_TRANS_INVITE_GUEST, 525, 21},
};
// One past the last valid kind, and also the value m_kind holds until OnCreate has read the real
// one.
constexpr unsigned INVITE_KINDS = sizeof(s_inviteDef) / sizeof(s_inviteDef[0]);
constexpr float GOLD_WIDTH = 80;

// Typing a name enables the button. Pressing it, or Enter in the edit, leads to Pressed, which
// checks the gold and asks for confirmation; Send then starts the transaction. The name lives only
// in the edit and is read again at each step.
class CGuildInviteEdit : public CtlInstance<CGuildInviteEdit>
{
public:
    // The parameter points at the kind rather than holding it. The category passes the address of
    // its own function parameter, so the value is copied here and the pointer is not kept.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        m_kind = *(const uint32_t*)createParam;
        const InviteDef& def = Def();
        const unsigned button = UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED,
                                               GUILD_INVITE_CHILD_BUTTON, 521, u"BtnInvite");
        // The edit starts out empty; OnNotify enables the button once there is a name.
        Enable(button, false);
        const unsigned edit = FrameCreate(m_frameId, 0x92E000, GUILD_INVITE_CHILD_EDIT,
                                          UiCtlEditFrameProc, 0, u"EditInvite");
        FrameSendMsg(edit, EDIT_MSG_MAX_LENGTH, def.editLength, 0);
        if (def.hint != GUILD_EMPTY_TEXT)
            FrameSendMsg(edit, EDIT_MSG_HINT, (uintptr_t)TextEncodeString(def.hint), 0);
        if (def.cost)
        {
            const unsigned gold = FrameCreate(m_frameId, 0x21000 | GM_GOLD_STYLE_NO_DRAG, GUILD_INVITE_CHILD_GOLD,
                                              GmGoldProc, 0, u"Gold");
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, def.cost, 0);
        }
        // The form depends on whether the gold child exists, so this has to come after the
        // children are made.
        FrameApplyForm(m_frameId, Child(m_frameId, GUILD_INVITE_CHILD_GOLD) ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
            Layout(*(const FrameMsgLayout*)wparam);
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, 24}; }

private:
    // Asserts when called before OnCreate has set the kind, because m_kind starts at INVITE_KINDS.
    const InviteDef& Def() const
    {
        ASSERT_TEXT(m_kind < INVITE_KINDS, "(unsigned)inviteType < arrsize(s_inviteDef)");
        return s_inviteDef[m_kind];
    }

    unsigned Button() const { return Child(m_frameId, GUILD_INVITE_CHILD_BUTTON); }

    // The array reference makes the compiler insist on a buffer of exactly this size. The
    // terminator is written first, so the name is an empty string even if the read leaves the
    // buffer untouched.
    void ReadName(char16_t (&name)[GUILD_NAME_CHARS + 1]) const
    {
        name[0] = 0;
        CtlEditGetText(Child(m_frameId, GUILD_INVITE_CHILD_EDIT), name, Def().nameChars + 1);
    }

    // The shortage box and the confirmation use fixed child codes. Both are removed before a new
    // press creates either, so an old question cannot stay beside a new one.
    void DropDialogs()
    {
        for (uint32_t code : {GUILD_INVITE_CHILD_BOX, GUILD_INVITE_CHILD_CONFIRM})
            if (const unsigned old = Child(m_frameId, code))
                FrameDestroy(old);
    }

    // Reads the edit again instead of taking the name from Pressed, so what goes out is the text
    // in the edit at the moment of sending, even if it was changed while the confirmation was
    // open.
    void Send()
    {
        char16_t name[GUILD_NAME_CHARS + 1];
        ReadName(name);
        GuildOperand operand;
        operand.name = name;
        GuildTransactionStart(Def().transaction, operand, name);
        CtlEditSetText(Child(m_frameId, GUILD_INVITE_CHILD_EDIT), u"");
        // The name has just been cleared, so the button goes back to its initial state without
        // relying on the edit to report a change made from code.
        Enable(Button(), false);
    }

    void Pressed()
    {
        const InviteDef& def = Def();
        DropDialogs();
        // The raw name only serves to build the shown one, the form GuildLiteral makes for use as
        // a text parameter. Send reads its own copy from the edit.
        char16_t name[GUILD_NAME_CHARS + 1], shown[GUILD_NAME_CHARS + 1];
        ReadName(name);
        GuildLiteral(shown, name);
        const uint32_t gold = ItemCliGetGold();
        // Having exactly the cost is enough. With a cost of 100 and 60 gold the box reports 40
        // missing; the test also keeps the unsigned subtraction below from wrapping.
        if (def.cost > gold)
        {
            // The array holds the formatted amount while the message text is built from it. The
            // amount fills the first parameter as coded text, the name the second as a literal,
            // and the 0 ends the list.
            TArray<uint16_t> missing;
            TextAppendCodedInto(&missing, ItemCliFormatGold(def.cost - gold, 0));
            UiMessageBoxCreate(m_frameId, GUILD_INVITE_CHILD_BOX,
                               TextEncodeStringArgs(def.noGoldText, TEXT_PARAM_CODED_FIRST,
                                                    missing.Ptr(), TEXT_PARAM_LITERAL_FIRST + 1,
                                                    shown, 0),
                               0, false);
            // The edit is left alone, so the typed name is still there for another try.
            return;
        }
        // Without a cost or a question the press sends at once. Otherwise sending waits for the
        // Yes that OnNotify receives from the confirmation.
        if (!def.cost || !def.confirm)
        {
            Send();
            return;
        }
        TArray<uint16_t> cost;
        TextAppendCodedInto(&cost, ItemCliFormatGold(def.cost, 0));
        Confirm(m_frameId, GUILD_INVITE_CHILD_CONFIRM,
                TextEncodeStringArgs(def.confirm, TEXT_PARAM_CODED_FIRST, cost.Ptr(),
                                     TEXT_PARAM_LITERAL_FIRST + 1, shown, 0));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        const unsigned edit = Child(m_frameId, GUILD_INVITE_CHILD_EDIT);
        switch (n.childCode)
        {
            // Each change sets the button by whether the name has a first character. Enter is
            // passed on as a press of the button, and only while that is enabled and shown, so
            // Enter on an empty name does nothing.
            case GUILD_INVITE_CHILD_EDIT:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                {
                    char16_t name[GUILD_NAME_CHARS + 1];
                    ReadName(name);
                    Enable(Button(), name[0] != 0);
                }
                else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER && IsEnabledShown(Button()))
                    FrameSendMsg(Button(), BTN_MSG_PRESS, 0, 0);
                (void)edit;
                break;
            case GUILD_INVITE_CHILD_BUTTON:
                if (n.notifyId == NOTIFY_PRESSED)
                    Pressed();
                break;
            case GUILD_INVITE_CHILD_CONFIRM:
                // Any other answer sends nothing and keeps the name in the edit.
                if (n.notifyId == DLG_NOTIFY_YES)
                    Send();
                break;
            default:
                break;
        }
    }

    // Fills the row from the right: button, gold, then the edit in what remains, with gaps of 4.
    // At width 300, a button measuring 60 is widened to 80 and placed at 220; gold measuring 50
    // gets 54 and is placed at 162; the edit takes 158.
    void Layout(const FrameMsgLayout& l)
    {
        float right = l.clientWidth;
        if (const unsigned button = Button())
        {
            const float w =
                std::min(std::max(FrameMeasureUnbounded(button).x, 80.0f), l.clientWidth / 2);
            right -= w;
            Place(button, {right, 0}, {w, l.clientHeight});
            right -= 4;
        }
        if (const unsigned gold = Child(m_frameId, GUILD_INVITE_CHILD_GOLD))
        {
            // Gold gets at most GOLD_WIDTH and at most half of what the button left. The inner
            // maximum matters in very narrow windows, where right can already be negative after
            // the button's gap.
            const float w = std::min(std::min(FrameMeasureUnbounded(gold).x + 4, GOLD_WIDTH),
                                     std::max(right / 2, 0.0f));
            right -= w;
            Place(gold, {right, 0}, {w, l.clientHeight});
            right -= 4;
        }
        if (const unsigned edit = Child(m_frameId, GUILD_INVITE_CHILD_EDIT))
            Place(edit, {0, 0}, {std::max(right, 0.0f), l.clientHeight});
    }

    uint32_t m_kind = INVITE_KINDS;
};

// ---- Invitation entry -------------------------------------------------------------------------

constexpr uint32_t TIMER_TIME_LEFT = 0;
constexpr float TIME_LEFT_SECONDS = 30;

// One row of the invitation list. Names and date are written once at creation; after that only the
// time left changes, and for it the row keeps the invitation's index and looks the invitation up
// again.
class CGuildInvitation : public CtlInstance<CGuildInvitation>
{
public:
    // The parameter points at the invitation record. Everything needed from it is turned into text
    // here, and only the index is stored.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GuildCliInvite& invite = *(const GuildCliInvite*)createParam;
        m_index = invite.index;
        char16_t name[GUILD_NAME_CHARS], tag[GUILD_TAG_CHARS], inviter[GUILD_NAME_CHARS];
        GuildLiteral(name, invite.guildName);
        GuildLiteral(tag, invite.tag);
        GuildLiteral(inviter, invite.inviter);
        Selection(m_frameId, GUILD_INVITATION_CHILD_SELECT, u"Select");
        const unsigned guild = Text(m_frameId, GUILD_INVITATION_CHILD_GUILD, 0x80000, u"TxtGuild");
        SetCoded(guild, TextEncodeStringArgs(510, TEXT_PARAM_LITERAL_FIRST, name,
                                             TEXT_PARAM_LITERAL_FIRST + 1, tag, 0));
        SetColor(guild, COLOR_PLAIN);
        TArray<uint16_t> date;
        TextAppendCodedInto(&date,
                            ConstTimeFormatDate(GuildPackedDateToFileTime(invite.valueA), 0));
        const unsigned inviterText = Text(m_frameId, GUILD_INVITATION_CHILD_INVITER, 0x80000, u"TxtInviter");
        FrameSetTextStyle(inviterText, TEXT_STYLE_SMALL);
        SetCoded(inviterText,
                 TextEncodeStringArgs(522, TEXT_PARAM_LITERAL_FIRST, inviter,
                                      TEXT_PARAM_CODED_FIRST + 1, date.Ptr(), 0));
        // Only guest invitations show a time left. The text must exist before RefreshTime, which
        // finds it by its child code and also starts the timer; rows of other kinds never start
        // one.
        if (invite.kind == GUILD_INVITE_KIND_GUEST)
        {
            FrameSetTextStyle(Text(m_frameId, GUILD_INVITATION_CHILD_TIME, 0x88000, u"TxtTime"), TEXT_STYLE_SMALL);
            RefreshTime();
        }
        FrameApplyForm(m_frameId, u"GuildInvitation");
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // Both messages share one branch: 85 turns the title colour and the selection mark on,
            // 84 turns them off.
            case 84:
            case 85:
                SetColor(Child(m_frameId, GUILD_INVITATION_CHILD_GUILD),
                         hdr.msgId == 85 ? COLOR_TITLE : COLOR_PLAIN);
                FrameSendMsg(Child(m_frameId, GUILD_INVITATION_CHILD_SELECT), GM_SELECTION_MSG_SELECT,
                             hdr.msgId == 85, 0);
                break;
            case FRAME_MSG_MOUSE_HOVER:
                FrameSendMsg(Child(m_frameId, GUILD_INVITATION_CHILD_SELECT), GM_SELECTION_MSG_HIGHLIGHT,
                             wparam, 0);
                break;
            // The id needs no check, as the row sets a single timer.
            case FRAME_MSG_TIMER:
                RefreshTime();
                break;
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // The row does not select itself. It reports 8 for a click and 9 for a double
                // click, and the invitation list's OnNotify turns these into a selection or a
                // press of its accept button.
                if (m.button == 0)
                    FrameNotifyParent(m_frameId, m.flags & FRAME_MOUSE_FLAG_DOUBLE ? 9 : 8, 0, 0);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Place counts y upwards from the bottom, so the guild and the time left at half
                // form the upper line and the inviter at 0 the lower one.
                const float half = l.clientHeight / 2;
                Place(Child(m_frameId, GUILD_INVITATION_CHILD_SELECT), {0, 0},
                      {l.clientWidth, l.clientHeight});
                if (const unsigned time = Child(m_frameId, GUILD_INVITATION_CHILD_TIME))
                    Place(time, {l.clientWidth * 2 / 3, half}, {l.clientWidth / 3, half});
                // The guild gives up the last third only when there is a time text. At width 300
                // it gets 200 and the time the remaining 100; without one it gets all 300.
                const float w = Child(m_frameId, GUILD_INVITATION_CHILD_TIME)
                                    ? l.clientWidth * 2 / 3
                                    : l.clientWidth;
                if (const unsigned guild = Child(m_frameId, GUILD_INVITATION_CHILD_GUILD))
                    Place(guild, {0, half}, {w, half});
                if (const unsigned inviter = Child(m_frameId, GUILD_INVITATION_CHILD_INVITER))
                    Place(inviter, {0, 0}, {l.clientWidth, half});
                break;
            }
            default:
                break;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, 2 * LINE + 4}; }

private:
    // The invitation is looked up on each run because it may be gone by the time the timer fires;
    // the old text then simply stays.
    void RefreshTime()
    {
        const GuildCliInvite* invite = GuildCliGetInvite(m_index);
        const unsigned time = Child(m_frameId, GUILD_INVITATION_CHILD_TIME);
        if (invite && time)
        {
            // Supplies both the text and the number to put in it, computed from the time of
            // receipt and the current time.
            const GuildTimeLeft left =
                GuildInviteTimeLeft(invite->valueB, invite->timeReceived, TimeGetMs());
            SetCoded(time, TextEncodeStringArgs(left.text, TEXT_PARAM_NUMBER_FIRST, left.value, 0));
        }
        // Set again on each pass, whether or not the text was updated, so the next refresh is
        // always scheduled.
        FrameSetTimer(m_frameId, TIMER_TIME_LEFT, TIME_LEFT_SECONDS);
    }

    uint32_t m_index = 0;
};

// ---- Invitation list --------------------------------------------------------------------------


class CGuildInvitationList : public CtlInstance<CGuildInvitationList>
{
public:
    // Shows the invitations of one kind. Here the parameter is the kind itself, not a pointer to
    // it. Rows are keyed by invitation index, the same key m_pending and the removal message use.
    void OnCreate(uintptr_t createParam)
    {
        m_kind = (uint32_t)createParam;
        ASSERT_TEXT(m_kind < GUILD_INVITE_KINDS, "msg.createParam");
        // Indexed by kind, so the order must follow the GUILD_INVITE_KIND_ values.
        constexpr uint32_t headers[GUILD_INVITE_KINDS] = {517, 530, 27727};
        const unsigned header = Text(m_frameId, GUILD_INVITES_CHILD_HEADER, 0xA0000, u"TxtHeader");
        SetTextId(header, headers[m_kind]);
        SetColor(header, COLOR_TITLE);
        // The list is the page inside a scrolling view, which is why List() asks the view for its
        // page instead of using the child directly.
        const CtlViewCreate page = {0, CtlFrameListSelectProc, 0};
        FrameCreate(m_frameId, 0x20000, GUILD_INVITES_CHILD_LIST, UiCtlViewFrameProc,
                    (uintptr_t)&page, u"ListInvites");
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_INVITES_CHILD_ACCEPT,
                       m_kind == GUILD_INVITE_KIND_GUEST ? 518 : 528, u"BtnAccept");
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_INVITES_CHILD_DECLINE, 529,
                       u"BtnDecline");
        // Registered before the existing invitations are added. Add skips an index that is already
        // listed, so one arriving both ways still appears once.
        for (uint32_t msg :
             {GUILD_MSG_RANK, GUILD_MSG_INVITE_ADDED, GUILD_MSG_INVITE_REMOVED, GUILD_MSG_RESULT})
            FrameRegisterMsg(m_frameId, msg);
        unsigned cursor = 0;
        while (const GuildCliInvite* invite = GuildCliInviteIterate(&cursor))
            Add(*invite);
        UpdateButtons();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            // A change of rank can grant or take away the leader's right to answer alliance
            // invitations.
            case GUILD_MSG_RANK:
                UpdateButtons();
                break;
            case GUILD_MSG_INVITE_ADDED:
                // Here the first word is a pointer to the invitation; in the removal message below
                // it is the index.
                if (words && words[0])
                    Add(*(const GuildCliInvite*)words[0]);
                UpdateButtons();
                break;
            case GUILD_MSG_INVITE_REMOVED:
                // The message does not say which kind was removed, so a list without that row
                // ignores it.
                if (words && List() && CtlFrameListGetItemFrameId(List(), (uint32_t)words[0]))
                {
                    // Clears the block along with the row; otherwise a later invitation given the
                    // same index would start out blocked.
                    m_pending.erase((uint32_t)words[0]);
                    FrameSendMsg(List(), LIST_MSG_DESTROY, words[0], 0);
                }
                UpdateButtons();
                break;
            // The words are the transaction's id and its result code, where zero means success.
            case GUILD_MSG_RESULT:
                if (words)
                    OnResult((uint32_t)words[0], (uint32_t)words[1]);
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        return false;
    }

    // Zero while no accept is under way.
    uint32_t AcceptId() const { return m_acceptId; }

private:
    unsigned List() const { return IListPage(); }
    unsigned IListPage() const
    {
        // Answers 0 when the view is not there, which is why the callers test List() before using
        // it.
        const unsigned view = Child(m_frameId, GUILD_INVITES_CHILD_LIST);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    // Alliance invitations need the guild's leader and guest invitations need travel to be
    // allowed; the remaining kind can be accepted at any time.
    bool CanAccept() const
    {
        switch (m_kind)
        {
            case GUILD_INVITE_KIND_ALLIANCE:
                return PlayerRank() == GUILD_RANK_LEADER;
            case GUILD_INVITE_KIND_GUEST:
                return TravelAllowed();
            default:
                return true;
        }
    }

    // Guest invitations cannot be declined. For the other kinds the condition is the same as for
    // accepting, so whoever may decline may also accept.
    bool CanDecline() const
    {
        return m_kind == GUILD_INVITE_KIND_ALLIANCE ? PlayerRank() == GUILD_RANK_LEADER
                                                    : m_kind == GUILD_INVITE_KIND_JOIN;
    }

    // The index is meaningful only when this answers true.
    bool Selected(uint32_t* index) const
    {
        return List() && CtlFrameListGetSelection(List(), index);
    }

    // Both the walk in OnCreate and the added message deliver invitations of every kind, so other
    // kinds are filtered out here.
    void Add(const GuildCliInvite& invite)
    {
        if (invite.kind != m_kind || !List() || CtlFrameListGetItemFrameId(List(), invite.index))
            return;
        CtlFrameListCreateItem(List(), 0, invite.index, CGuildInvitation::FrameProc,
                               (uintptr_t)&invite);
    }

    // Visibility follows the player's rights, enabling also the selection and the running
    // transactions. A running accept disables accept for the whole list, while m_pending blocks
    // single invitations: with an accept under way for index 3, index 5 can still be declined.
    void UpdateButtons()
    {
        uint32_t index = 0;
        const bool selected = Selected(&index);
        // Without a selection the index is just the initial 0, which could match a real pending
        // entry, hence the test first.
        const bool busy = selected && m_pending.count(index);
        const unsigned accept = Child(m_frameId, GUILD_INVITES_CHILD_ACCEPT);
        const unsigned decline = Child(m_frameId, GUILD_INVITES_CHILD_DECLINE);
        Enable(accept, CanAccept() && selected && !busy && !m_acceptId);
        Enable(decline, CanDecline() && selected && !busy);
        Show(accept, CanAccept());
        Show(decline, CanDecline());
        // Testing decline first is enough, because the right to decline implies the right to
        // accept. The form thus matches the buttons shown above.
        FrameApplyForm(m_frameId, CanDecline()  ? u"GuildInvitationList-AcceptDecline"
                                  : CanAccept() ? u"GuildInvitationList-Accept"
                                                : u"GuildInvitationList");
        // Layout skips hidden buttons and gives their space to the list, so a change in visibility
        // needs a new layout.
        FrameRequestLayout(m_frameId);
    }

    // An answered accept no longer holds the list's accept button, whatever its outcome; the
    // invitation itself stays blocked until it goes (success) or is free again (failure).
    void OnResult(uint32_t id, uint32_t code)
    {
        if (m_acceptId == id)
            m_acceptId = 0;
        // The code sits in the loop condition, so success (0) skips the search and the entry stays
        // until the removal message erases it. On failure the matching entry goes, and the break
        // is needed because erasing invalidates the iterator.
        for (auto it = m_pending.begin(); code && it != m_pending.end(); ++it)
            if (it->second == id)
            {
                m_pending.erase(it);
                break;
            }
        UpdateButtons();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        switch (n.childCode)
        {
            case GUILD_INVITES_CHILD_LIST:
                if (n.notifyId == NOTIFY_PRESSED && n.wparam)
                {
                    // The list wraps the row's notification: notifyId is what the row sent,
                    // itemCode the invitation's index.
                    const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
                    // A double click presses accept for the current selection, not for itemCode;
                    // it relies on the first click having selected the row.
                    if (item.notifyId == 9)
                    {
                        if (IsEnabledShown(Child(m_frameId, GUILD_INVITES_CHILD_ACCEPT)))
                            FrameSendMsg(Child(m_frameId, GUILD_INVITES_CHILD_ACCEPT),
                                         BTN_MSG_PRESS, 0, 0);
                    }
                    else if (item.notifyId == 8)
                        FrameSendMsg(List(), LIST_MSG_SELECT, item.itemCode, 0);
                }
                // Runs for every notification from the list, so a selection changed by other means
                // also reaches the buttons.
                UpdateButtons();
                break;
            case GUILD_INVITES_CHILD_ACCEPT:
                if (n.notifyId == NOTIFY_PRESSED)
                    Accept();
                break;
            case GUILD_INVITES_CHILD_DECLINE:
                if (n.notifyId == NOTIFY_PRESSED)
                    Decline();
                break;
            default:
                break;
        }
    }

    void Accept()
    {
        uint32_t index = 0;
        if (m_acceptId || !Selected(&index))
            return;
        const GuildCliInvite* invite = GuildCliGetInvite(index);
        if (!invite)
            return;
        // Guest invitations start no transaction: the guid is broadcast for the travel, neither
        // block is set, and the invitation stays listed.
        if (m_kind == GUILD_INVITE_KIND_GUEST)
        {
            if (const uint8_t* guid = GuildCliGetInviteGuid(index))
                FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_HALL, (uintptr_t)guid, 0);
        }
        else
        {
            GuildOperand operand;
            operand.value = index;
            const uint32_t id = GuildTransactionStart(m_kind == GUILD_INVITE_KIND_JOIN
                                                          ? GUILD_TRANS_ACCEPT_GUILD
                                                          : GUILD_TRANS_ACCEPT_ALLIANCE,
                                                      operand, invite->guildName);
            if (!FrameIsValid(m_frameId))
                return; // the window was rebuilt by the answer
            m_acceptId = id;
            // An id of 0 means no transaction is running, so nothing is blocked and the player can
            // try again.
            if (id)
                m_pending[index] = id;
        }
        UpdateButtons();
    }

    // Unlike accepting, this holds no list-wide lock: several invitations can be declined at the
    // same time, but each only once while its transaction runs.
    void Decline()
    {
        uint32_t index = 0;
        if (!Selected(&index) || m_pending.count(index))
            return;
        const GuildCliInvite* invite = GuildCliGetInvite(index);
        if (!invite)
            return;
        GuildOperand operand;
        operand.value = index;
        const uint32_t id =
            GuildTransactionStart(m_kind == GUILD_INVITE_KIND_JOIN ? GUILD_TRANS_DECLINE_GUILD
                                                                   : GUILD_TRANS_DECLINE_ALLIANCE,
                                  operand, invite->guildName);
        if (!FrameIsValid(m_frameId))
            return;
        if (id)
            m_pending[index] = id;
        UpdateButtons();
    }

    void Layout(const FrameMsgLayout& l)
    {
        const unsigned header = Child(m_frameId, GUILD_INVITES_CHILD_HEADER);
        const float headerH = Height(header, l.clientWidth);
        if (header)
            PlaceTop(header, l.clientHeight, 0, 0, l.clientWidth, headerH);
        // Buttons are placed from the right along the bottom, decline first. At width 400, decline
        // measuring 70 gets 90 at x 310 and accept measuring 110 sits at 196. A hidden decline is
        // skipped before x moves, so accept takes the right end.
        float buttonsH = 0, x = l.clientWidth;
        for (uint32_t code : {GUILD_INVITES_CHILD_DECLINE, GUILD_INVITES_CHILD_ACCEPT})
        {
            const unsigned b = Child(m_frameId, code);
            if (!b || !FrameIsShown(b))
                continue;
            const Vec2 size = FrameMeasureUnbounded(b);
            const float w = std::max(size.x, 90.0f);
            x -= w;
            buttonsH = std::max(buttonsH, size.y);
            Place(b, {x, 0}, {w, size.y});
            x -= 4;
        }
        // Fills the space between buttons and header, with a gap of 4 below and 2 above. With
        // height 300, header 20 and buttons 24 it starts at 28 and is 250 high, ending at 278
        // under the header's 280.
        if (const unsigned list = Child(m_frameId, GUILD_INVITES_CHILD_LIST))
            Place(list, {0, buttonsH + 4},
                         {l.clientWidth, std::max(l.clientHeight - headerH - buttonsH - 6, 0.0f)});
    }

    // Out of range until OnCreate stores the real kind.
    uint32_t m_kind = GUILD_INVITE_KINDS;
    // Transaction id of the accept under way, 0 for none; while set, no other invitation in this
    // list can be accepted.
    uint32_t m_acceptId = 0;
    std::map<uint32_t, uint32_t> m_pending; // invitation index -> transaction under way
};

} // namespace

// The class is local to this file; this function is how the category creates the edit by its frame
// procedure.
uintptr_t GuildInviteEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildInviteEdit::FrameProc(hdr, wparam, lparam);
}

uintptr_t GuildInvitationListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildInvitationList::FrameProc(hdr, wparam, lparam);
}
