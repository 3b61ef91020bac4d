// The guild window, its navigator and status line, the invitations page of a player without a
// guild, and the status page (announcement and history).
#include "Vy/Ui/Guild/GuildUiLocal.h"
#include "Vy/Ui/Guild/GuildTransaction.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Controls/Ctl.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiError.h"

using namespace guildui;

namespace guildui
{

// UseAltTravel and CGuildNav::TravelText both compare the mission type with this value. One picks
// the broadcast and the other the button caption, so they have to agree.
constexpr uint32_t HALL_MISSION_TYPE = 4;

bool Observing()
{
    return MissionCliIsObserver() != 0;
}

// Finds the world to judge travel by. An observer's world comes from the client data of the
// mission the player is in; everyone else's comes straight from the mission client.
uint32_t IWorld()
{
    if (Observing())
    {
        const uint32_t mission = MissionCliGetPlayerMission();
        // The index is checked against MISSIONS before the table lookup, so an out-of-range
        // mission gives null and the function returns 9. TravelAllowed then compares 9 with 1 and
        // allows travel.
        const ConstMissionClientData* data =
            mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
        return data ? data->world : 9;
    }
    return MissionCliGetWorld();
}

bool TravelAllowed()
{
    return IWorld() != 1;
}

// Both conditions must hold: the mission type is HALL_MISSION_TYPE and the player's own guild
// lacks flag 4. In every other case the navigator broadcasts the hall request with the player's
// member data.
bool UseAltTravel()
{
    return MissionCliGetMissionType() == HALL_MISSION_TYPE &&
           !GuildCliGuildHasFlag4(GuildCliGetPlayerGuildId());
}

unsigned Confirm(unsigned parent, uint32_t code, const uint16_t* text, uint32_t styles)
{
    return UiQuestionCreate(parent, code, text, styles);
}

} // namespace guildui

namespace
{

constexpr uint32_t CONTENT_STYLES = 128;
constexpr uint32_t HEADING_STYLES = 0x84000;
constexpr uint32_t TEXT_STYLES = 0x80000;
constexpr uint32_t TABS_STYLES = 0x20000;
constexpr uint32_t TEXT_GUILD_TITLE = 510;
constexpr uint32_t TEXT_TRAVEL = 511;
constexpr uint32_t TEXT_TRAVEL_ALT = 512;
constexpr uint32_t TEXT_STATUS = 31242;
constexpr uint32_t TEXT_NONE = 537;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t PAGE_MSG_SELECT = 91;
constexpr uint32_t PAGE_NOTIFY_SELECTED = 7;
// Indexed by page number, in step with the procedure array in CGuildNav::OnCreate: 535 is the
// roster, 536 status, 534 invitations and 533 alliance. Reordering one array without the other
// puts captions on the wrong pages.
constexpr uint32_t s_tabText[GUILD_PAGES] = {535, 536, 534, 533};
constexpr float WINDOW_WIDTH = 460, WINDOW_HEIGHT = 560;

// Builds the heading from the own guild's name and tag. Both go through GuildLiteral into local
// buffers first, because the encoder is given them as literal parameters.
const uint16_t* ITitleText()
{
    const uint32_t guild = GuildCliGetPlayerGuildId();
    char16_t name[GUILD_NAME_CHARS], tag[GUILD_TAG_CHARS];
    GuildLiteral(name, GuildCliGetGuildName(guild));
    GuildLiteral(tag, GuildCliGetGuildTag(guild));
    // The arguments are pairs of parameter id and value, and the final 0 ends the list. Name and
    // tag take consecutive literal slots.
    return TextEncodeStringArgs(TEXT_GUILD_TITLE, TEXT_PARAM_LITERAL_FIRST, name,
                                TEXT_PARAM_LITERAL_FIRST + 1, tag, 0);
}

// ---- Window -----------------------------------------------------------------------------------

class CGuildWindow : public CtlInstance<CGuildWindow>
{
public:
    // The transaction manager is created before GUILD_MSG_RESULT is registered, so a result
    // delivered to this window finds a manager to complete. OnDestroy ends it together with the
    // window.
    void OnCreate(uintptr_t)
    {
        GuildTransactionCreate();
        for (uint32_t msg : {(uint32_t)GUILD_MSG_OWN_GUILD, (uint32_t)GUILD_MSG_RESET,
                             (uint32_t)GUILD_MSG_ROSTER_RECEIVED, (uint32_t)GUILD_MSG_RESULT})
            FrameRegisterMsg(m_frameId, msg);
        Build();
    }

    void OnDestroy() { GuildTransactionDestroy(); }

    // Without a stored placement the window takes the size its pages read well at.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        // One missing dimension replaces both. A result of {800, 0} becomes {460, 560}, so the 800
        // is not kept.
        if (msg->result.x <= 0 || msg->result.y <= 0)
            msg->result = {WINDOW_WIDTH, WINDOW_HEIGHT};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            // Each of these can change which content is right, so the content is thrown away and
            // chosen afresh. Whatever must outlast this, such as the chosen page, has to live
            // outside the child frames.
            case GUILD_MSG_OWN_GUILD:
            case GUILD_MSG_RESET:
            case GUILD_MSG_ROSTER_RECEIVED:
                Build();
                break;
            case GUILD_MSG_RESULT:
                GuildTransactionComplete((const uintptr_t*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // There is no content child until the roster has been received, so a layout before
                // then has nothing to place.
                if (const unsigned content = Child(m_frameId, GUILD_WINDOW_CHILD_CONTENT))
                    Place(content, {0, 0}, {l.clientWidth, l.clientHeight});
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    // Chooses the content from the current client state. After a reset without a roster the old
    // content is destroyed and the window stays empty until a later message calls this again.
    void Build()
    {
        // The old child goes first because its replacement is created under the same child code.
        if (const unsigned old = Child(m_frameId, GUILD_WINDOW_CHILD_CONTENT))
            FrameDestroy(old);
        if (!GuildCliIsRosterReceived())
            return;
        // Guild id 0 means the player has no guild, which selects the invitations page instead of
        // the navigator.
        FrameCreate(m_frameId, CONTENT_STYLES, GUILD_WINDOW_CHILD_CONTENT,
                    GuildCliGetPlayerGuildId() ? GuildNavProc : GuildInviteIncomingProc, 0,
                    nullptr);
        // The new child gets its position and size in the FRAME_MSG_LAYOUT case of OnMessage, so a
        // layout has to be asked for.
        FrameRequestLayout(m_frameId);
    }
};

// ---- Navigator --------------------------------------------------------------------------------

class CGuildNav : public CtlInstance<CGuildNav>
{
public:
    // Creates the children and pages, restores the page last chosen, registers for guild messages,
    // applies the form, and then fills in the travel button, title and status from the current
    // client data.
    void OnCreate(uintptr_t)
    {
        Text(m_frameId, GUILD_NAV_CHILD_TITLE, HEADING_STYLES, u"TxtGuild");
        FrameSetMouseFlags(
            FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus"), 0,
            0xFFFFFFFF);
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_NAV_CHILD_TRAVEL, TravelText(),
                       u"BtnTravel");
        const unsigned tabs = FrameCreate(m_frameId, TABS_STYLES, GUILD_NAV_CHILD_PAGES,
                                          UiCtlPageFrameProc, 0, u"Pages");
        const ::FrameProc pages[GUILD_PAGES] = {GuildRosterProc, GuildStatusProc,
                                                GuildInviteIncomingProc, GuildAllianceProc};
        // The index serves as page code, caption index and procedure index at once, and it is also
        // the number stored in GuildContext.
        for (uint32_t index = 0; index < GUILD_PAGES; ++index)
        {
            // The caption exists for one pass of the loop, so the address handed to CtlPageAddPage
            // is valid during that call and not afterwards.
            const CtlBtnCreateParam caption = {TextEncodeString(s_tabText[index])};
            CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, index, pages[index], 0});
        }
        // The selection follows the loop because it names a page that must already exist. A
        // missing context or a stored value of 4 or more falls back to page 0, the roster; a
        // stored 3 opens the alliance page.
        const uint32_t page = GuildContextExists() ? GuildContextGet()->page : 0;
        FrameSendMsg(tabs, PAGE_MSG_SELECT, page < GUILD_PAGES ? page : 0, 0);
        for (uint32_t msg :
             {GUILD_MSG_FULL_INFO, GUILD_MSG_SHORT_INFO, GUILD_MSG_ALLIANCE_ADDED,
              GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_VALUE_C, GUILD_MSG_FACTION, GUILD_MSG_STATUS,
              GUILD_MSG_VALUE_A, GUILD_MSG_VALUE_B, GUILD_MSG_EMBLEM})
            FrameRegisterMsg(m_frameId, msg);
        FrameApplyForm(m_frameId, u"GuildNav");
        // The same three refreshes as for GUILD_MSG_EMBLEM, done once here because the messages
        // report later changes and not the present state.
        UpdateTravel(GuildCliGetGuildStage(GuildCliGetPlayerGuildId()));
        SetCoded(Child(m_frameId, GUILD_NAV_CHILD_TITLE), ITitleText());
        SetStatus();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case GUILD_MSG_STATUS:
                // Word 0 is the guild the message concerns and word 1 its stage. Messages about
                // other guilds, such as allies, must not change the own travel button.
                if (words && words[0] == GuildCliGetPlayerGuildId())
                    UpdateTravel((uint32_t)words[1]);
                break;
            case GUILD_MSG_EMBLEM:
                // This case does not use the message words; the stage is read back from the guild
                // client, and the title and status are rebuilt with it.
                UpdateTravel(GuildCliGetGuildStage(GuildCliGetPlayerGuildId()));
                SetCoded(Child(m_frameId, GUILD_NAV_CHILD_TITLE), ITitleText());
                SetStatus();
                break;
            // These eight messages affect nothing in the navigator but the status line, which is
            // encoded again as a whole instead of being patched by field.
            case GUILD_MSG_FULL_INFO:
            case GUILD_MSG_SHORT_INFO:
            case GUILD_MSG_ALLIANCE_ADDED:
            case GUILD_MSG_ALLIANCE_REMOVED:
            case GUILD_MSG_VALUE_C:
            case GUILD_MSG_FACTION:
            case GUILD_MSG_VALUE_A:
            case GUILD_MSG_VALUE_B:
                SetStatus();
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

private:
    void SetStatus()
    {
        if (const unsigned status = Child(m_frameId, GUILD_NAV_CHILD_STATUS))
            CtlTextMlSetCodedText(status, GuildNavStatusText());
    }

    // Repeats the test of UseAltTravel. A change to either condition has to be made in both, or
    // the caption would announce a different trip from the one OnNotify broadcasts.
    static uint32_t TravelText()
    {
        return MissionCliGetMissionType() == HALL_MISSION_TYPE &&
                       !GuildCliGuildHasFlag4(GuildCliGetPlayerGuildId())
                   ? TEXT_TRAVEL_ALT
                   : TEXT_TRAVEL;
    }

    // The button needs both a world that allows travel and a guild stage of at least
    // GUILD_STAGE_HALL. The layout is redone because the title's width depends on whether the
    // button is shown.
    void UpdateTravel(uint32_t stage)
    {
        Show(Child(m_frameId, GUILD_NAV_CHILD_TRAVEL),
             TravelAllowed() && stage >= GUILD_STAGE_HALL);
        FrameRequestLayout(m_frameId);
    }

    // Handles a press of the travel button and the page control's selection notice. The selected
    // page is written to GuildContext, with out-of-range values stored as 0, so that the next
    // navigator opens on it.
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GUILD_NAV_CHILD_TRAVEL && n.notifyId == NOTIFY_PRESSED)
        {
            const unsigned button = Child(m_frameId, GUILD_NAV_CHILD_TRAVEL);
            if (!IsEnabledShown(button))
                return;
            // The hall request carries the player's member data as its wparam, while the
            // alternative carries no data, so the receiver tells them apart by message id.
            if (!UseAltTravel())
                FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL_HALL,
                                  (uintptr_t)GuildCliGetPlayerMemberData(), 0);
            else
                FrameBroadcastMsg(GUILD_UI_MSG_TRAVEL, 0, 0);
            // Disabling the button after the broadcast keeps a second press from sending another
            // request, since the IsEnabledShown test above then returns early.
            Enable(button, false);
        }
        else if (n.childCode == GUILD_NAV_CHILD_PAGES && n.notifyId == PAGE_NOTIFY_SELECTED &&
                 GuildContextExists())
            GuildContextGet()->page = (uint32_t)n.wparam < GUILD_PAGES ? (uint32_t)n.wparam : 0;
    }

    // Arranges from the top: title and travel button share the first row, the status line follows,
    // and the pages take what is left. A hidden button gives its width to the title.
    void Layout(const FrameMsgLayout& l)
    {
        const unsigned title = Child(m_frameId, GUILD_NAV_CHILD_TITLE);
        const unsigned travel = Child(m_frameId, GUILD_NAV_CHILD_TRAVEL);
        float right = l.clientWidth;
        float top = 26;
        if (travel && FrameIsShown(travel))
        {
            const Vec2 size = FrameMeasureUnbounded(travel);
            // The button is at least 100 wide but never more than half the client width. With a
            // client width of 460, a measured 60 becomes 100 and leaves the title 356, while a
            // measured 300 is cut to 230 and leaves it 226.
            const float w = std::min(std::max(size.x, 100.0f), l.clientWidth / 2);
            right -= w;
            PlaceTop(travel, l.clientHeight, right, 0, w, std::max(size.y, top));
            // A button taller than 26 deepens the whole first row, which pushes the status line
            // down instead of overlapping it.
            top = std::max(top, size.y);
        }
        if (title)
            PlaceTop(title, l.clientHeight, 0, 0, std::max(right - 4, 0.0f), top);
        const unsigned status = Child(m_frameId, GUILD_NAV_CHILD_STATUS);
        const float statusH = status ? 2 * LINE : 0; // two lines: the status wraps
        if (status)
            PlaceTop(status, l.clientHeight, 0, top + 2, l.clientWidth, statusH);
        // Title row, a gap of 2, the status line and a gap of 4. With a row of 26 the pages lose
        // 32 plus the status height from the client height, and the result is held at 0 in a very
        // low window.
        const float pagesY = top + 2 + statusH + 4;
        if (const unsigned pages = Child(m_frameId, GUILD_NAV_CHILD_PAGES))
            Place(pages, {0, 0}, {l.clientWidth, std::max(l.clientHeight - pagesY, 0.0f)});
    }
};

// ---- Invitations page -------------------------------------------------------------------------

uintptr_t IIncomingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Read again for every message, so layout follows the current guild id while the children
    // follow the one at creation. CGuildWindow rebuilds its content when the own guild changes,
    // which brings the two together again.
    const bool guilded = GuildCliGetPlayerGuildId() != 0;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // The guest list exists with or without a guild. The invitation kind is passed by
            // value as the create parameter, and the list for joining a guild is added below for
            // players who have none.
            FrameCreate(hdr.frameId, 0, GUILD_INCOMING_CHILD_GUEST, GuildInvitationListProc,
                        GUILD_INVITE_KIND_GUEST, u"InviteGuest");
            if (!guilded)
            {
                const unsigned title = Text(hdr.frameId, GUILD_INCOMING_CHILD_CREATE_TITLE,
                                            TEXT_STYLES, u"TxtCreateTitle");
                FrameSetTextStyle(title, TEXT_STYLE_TITLE);
                SetTextId(title, 526);
                SetColor(title, COLOR_TITLE);
                SetTextId(Text(hdr.frameId, GUILD_INCOMING_CHILD_CREATE, TEXT_STYLES, u"TxtCreate"),
                          527);
                FrameCreate(hdr.frameId, 0, GUILD_INCOMING_CHILD_JOIN, GuildInvitationListProc,
                            GUILD_INVITE_KIND_JOIN, u"InviteMember");
            }
            FrameApplyForm(hdr.frameId, guilded ? u"GuildInviteIncoming-Guilded" : u"GuildInviteIncoming-Unguilded");
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            if (guilded)
                Stack(hdr.frameId, {GUILD_INCOMING_CHILD_GUEST}, l.clientWidth, l.clientHeight, 0,
                      true);
            else
            {
                const float y = Stack(
                    hdr.frameId, {GUILD_INCOMING_CHILD_CREATE_TITLE, GUILD_INCOMING_CHILD_CREATE},
                    l.clientWidth, l.clientHeight, 0, false);
                // The space under the texts, less a gap of 8, is halved between the lists. With a
                // client height of 560 and texts ending at 52, 500 remains: the join list starts
                // at 60 with height 250, and the guest list fills the bottom 250.
                const float rest = std::max(l.clientHeight - y - 8, 0.0f);
                if (const unsigned join = Child(hdr.frameId, GUILD_INCOMING_CHILD_JOIN))
                    PlaceTop(join, l.clientHeight, 0, y + 8, l.clientWidth, rest / 2);
                if (const unsigned guest = Child(hdr.frameId, GUILD_INCOMING_CHILD_GUEST))
                    Place(guest, {0, 0}, {l.clientWidth, rest / 2});
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Status page: announcement and history ---------------------------------------------------

class CGuildMotd : public CtlInstance<CGuildMotd>
{
public:
    // Builds the announcement panel in its resting state: read-only text, Submit and Cancel
    // disabled, and the author line filled when there is an announcement.
    void OnCreate(uintptr_t)
    {
        const unsigned title = Text(m_frameId, GUILD_MOTD_CHILD_TITLE, TEXT_STYLES, u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        SetTextId(title, 580);
        SetColor(title, COLOR_TITLE);
        Text(m_frameId, GUILD_MOTD_CHILD_AUTHOR, 0xC8000, u"TxtAuthor");
        const unsigned edit = FrameCreate(m_frameId, 0x2E0000, GUILD_MOTD_CHILD_EDIT,
                                          UiCtlEditFrameProc, 0, u"EditMessage");
        FrameSendMsg(edit, EDIT_MSG_MAX_LENGTH, GUILD_MOTD_CHARS, 0);
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_MOTD_CHILD_EDIT_BTN, 18, u"BtnEdit");
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_MOTD_CHILD_CANCEL, 24, u"BtnCancel");
        UiCtlBtnCreate(m_frameId, UI_BTN_STYLE_FRAMED, GUILD_MOTD_CHILD_SUBMIT, 23, u"BtnSubmit");
        FrameApplyForm(m_frameId, u"GuildMotd");
        // Submit and Cancel are disabled before UpdateButtons runs, because it asks Editing(),
        // which reads the Cancel button. Left enabled, a new panel would open in editing mode for
        // an officer.
        Enable(Button(GUILD_MOTD_CHILD_SUBMIT), false);
        Enable(Button(GUILD_MOTD_CHILD_CANCEL), false);
        UpdateButtons();
        LoadAnnouncement();
        SetAuthor(GuildCliGetMotd() && GuildCliGetMotd()[0] ? GuildCliGetMotdAuthor() : nullptr);
        FrameRegisterMsg(m_frameId, GUILD_MSG_MOTD);
        FrameRegisterMsg(m_frameId, GUILD_MSG_RANK);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const uintptr_t* words = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case GUILD_MSG_RANK:
                // Losing officer rank during an edit drops the draft and puts the stored
                // announcement back. UpdateButtons then runs for every rank change, since a
                // promotion has to bring the buttons into view.
                if (words && words[0] < GUILD_RANK_OFFICER && Editing())
                    StopEditing();
                UpdateButtons();
                break;
            case GUILD_MSG_MOTD:
                // An announcement that arrives during an edit is not shown, so it cannot overwrite
                // the draft. Cancelling later reads the text from the guild client again.
                if (words && !Editing())
                {
                    CtlEditSetText(Button(GUILD_MOTD_CHILD_EDIT), (const char16_t*)words[0]);
                    const char16_t* text = (const char16_t*)words[0];
                    // Word 0 is the text and word 1 its author. An empty announcement clears the
                    // author line instead of crediting someone with nothing.
                    SetAuthor(text && text[0] ? (const char16_t*)words[1] : nullptr);
                }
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

private:
    unsigned Button(uint32_t code) const { return Child(m_frameId, code); }
    // The enabled state of the Cancel button is the editing flag; no separate field exists. Code
    // that starts or ends an edit must set that button before it calls UpdateButtons.
    bool Editing() const { return FrameIsEnabled(Button(GUILD_MOTD_CHILD_CANCEL)); }

    // Below officer rank all three buttons are hidden and disabled. An officer sees all three,
    // with Edit enabled at rest and Submit and Cancel enabled during an edit.
    void UpdateButtons()
    {
        const bool officer = PlayerRank() >= GUILD_RANK_OFFICER;
        // Taken once before the Enable calls, because enabling or disabling Cancel changes what
        // Editing() returns.
        const bool editing = officer && Editing();
        for (uint32_t code :
             {GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_EDIT_BTN})
            Show(Button(code), officer);
        Enable(Button(GUILD_MOTD_CHILD_SUBMIT), editing);
        Enable(Button(GUILD_MOTD_CHILD_CANCEL), editing);
        Enable(Button(GUILD_MOTD_CHILD_EDIT_BTN), officer && !editing);
        FrameRequestLayout(m_frameId);
    }

    // Replaces the edit's text with the guild client's announcement, or with empty text when there
    // is none, and makes it read-only. A caller that wants typing must lift read-only afterwards.
    void LoadAnnouncement()
    {
        const unsigned edit = Button(GUILD_MOTD_CHILD_EDIT);
        const char16_t* motd = GuildCliGetMotd();
        CtlEditSetText(edit, motd ? motd : u"");
        FrameSendMsg(edit, EDIT_MSG_READ_ONLY, 1, 0);
    }

    // A null or empty author clears the line, which is how callers remove the credit when the
    // announcement has no text.
    void SetAuthor(const char16_t* author)
    {
        const unsigned line = Button(GUILD_MOTD_CHILD_AUTHOR);
        if (author && author[0])
        {
            char16_t name[GUILD_PLAYER_NAME_CHARS];
            GuildLiteral(name, author);
            SetCoded(line, TextEncodeStringArgs(579, TEXT_PARAM_LITERAL_FIRST, name, 0));
        }
        else
            SetTextId(line, GUILD_EMPTY_TEXT);
    }

    // Ends an edit without sending it. Cancel is disabled first so that UpdateButtons sees the
    // edit as over; then the stored text and author replace the draft.
    void StopEditing()
    {
        Enable(Button(GUILD_MOTD_CHILD_SUBMIT), false);
        Enable(Button(GUILD_MOTD_CHILD_CANCEL), false);
        UpdateButtons();
        LoadAnnouncement();
        SetAuthor(GuildCliGetMotd() && GuildCliGetMotd()[0] ? GuildCliGetMotdAuthor() : nullptr);
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        const unsigned edit = Button(GUILD_MOTD_CHILD_EDIT);
        switch (n.childCode)
        {
            case GUILD_MOTD_CHILD_EDIT_BTN:
                // The rank is tested again at the moment of the press, so a button left visible
                // does not open an edit for a lower rank.
                if (n.notifyId != NOTIFY_PRESSED || PlayerRank() < GUILD_RANK_OFFICER)
                    break;
                Enable(Button(GUILD_MOTD_CHILD_SUBMIT), true);
                Enable(Button(GUILD_MOTD_CHILD_CANCEL), true);
                UpdateButtons();
                // Reloading starts the draft from the client's current announcement. It also sets
                // read-only, so the message that lifts it has to come after.
                LoadAnnouncement();
                FrameSendMsg(edit, EDIT_MSG_READ_ONLY, 0, 0);
                FrameSetFocus(edit);
                SetTextId(Button(GUILD_MOTD_CHILD_AUTHOR), 578);
                break;
            case GUILD_MOTD_CHILD_CANCEL:
                if (n.notifyId == NOTIFY_PRESSED)
                    StopEditing();
                break;
            case GUILD_MOTD_CHILD_SUBMIT:
                if (n.notifyId == NOTIFY_PRESSED)
                {
                    // The array is zeroed, so the text is empty if the edit writes nothing into
                    // it. The same text is sent to the guild client and decides below whether an
                    // author is shown.
                    char16_t text[GUILD_MOTD_CHARS] = {};
                    CtlEditGetText(edit, text, GUILD_MOTD_CHARS);
                    GuildCliSetMotd(0, text);
                    Enable(Button(GUILD_MOTD_CHILD_SUBMIT), false);
                    Enable(Button(GUILD_MOTD_CHILD_CANCEL), false);
                    UpdateButtons();
                    // The edit keeps the text just sent. LoadAnnouncement is not used as in
                    // StopEditing, because it would put back whatever the guild client holds at
                    // this moment.
                    FrameSendMsg(edit, EDIT_MSG_READ_ONLY, 1, 0);
                    // The player is shown as author at once, without waiting for GUILD_MSG_MOTD;
                    // submitting an empty text clears the line.
                    SetAuthor(text[0] ? GuildCliGetPlayerName() : nullptr);
                    // Focus is released only when the edit holds it, so focus the player has moved
                    // to another frame stays there.
                    if (FrameGetFocus() == edit)
                        FrameSetFocus(0);
                }
                break;
            case GUILD_MOTD_CHILD_EDIT:
                // Enter and Escape press the Submit and Cancel buttons, so the keys run the same
                // steps as a click. Outside an edit those buttons are disabled and the keys do
                // nothing here.
                if (n.notifyId == CTL_EDIT_NOTIFY_ENTER &&
                    IsEnabledShown(Button(GUILD_MOTD_CHILD_SUBMIT)))
                    FrameSendMsg(Button(GUILD_MOTD_CHILD_SUBMIT), BTN_MSG_PRESS, 0, 0);
                else if (n.notifyId == CTL_EDIT_NOTIFY_ESCAPE &&
                         IsEnabledShown(Button(GUILD_MOTD_CHILD_CANCEL)))
                    FrameSendMsg(Button(GUILD_MOTD_CHILD_CANCEL), BTN_MSG_PRESS, 0, 0);
                break;
            default:
                break;
        }
    }

    void Layout(const FrameMsgLayout& l)
    {
        const float top = Stack(m_frameId, {GUILD_MOTD_CHILD_TITLE, GUILD_MOTD_CHILD_AUTHOR},
                                l.clientWidth, l.clientHeight, 0, false);
        // The buttons are placed from the right edge leftwards with a gap of 4, and hidden ones
        // take no room. At a width of 460 with three buttons measuring 60, each widens to 80 and
        // they start at 380, 296 and 212.
        float buttonsH = 0, x = l.clientWidth;
        for (uint32_t code :
             {GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_EDIT_BTN})
        {
            const unsigned b = Button(code);
            if (!b || !FrameIsShown(b))
                continue;
            const Vec2 size = FrameMeasureUnbounded(b);
            const float w = std::max(size.x, 80.0f);
            x -= w;
            buttonsH = std::max(buttonsH, size.y);
            Place(b, {x, 0}, {w, size.y});
            x -= 4;
        }
        // The text box fills the space between headings and buttons, with 4 below and 2 above. For
        // a height of 160, headings of 40 and buttons of 24, it starts 28 above the bottom and is
        // 90 high.
        if (const unsigned edit = Button(GUILD_MOTD_CHILD_EDIT))
            Place(edit, {0, buttonsH + 4},
                         {l.clientWidth, std::max(l.clientHeight - top - buttonsH - 6, 0.0f)});
    }
};

// Draws one history entry. The event's text and date are encoded when the line is created and the
// event pointer is not kept, so later measuring and layout do not need the event.
uintptr_t IEventLineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        // The create message's wparam points to the parameter, which is itself the event pointer
        // given by CGuildHistory::Add, hence the double indirection. A null event leaves the line
        // without text.
        const GuildCliEvent* event = *(const GuildCliEvent* const*)wparam;
        const unsigned line = Text(hdr.frameId, 0, TEXT_STYLES, nullptr);
        if (event && line)
        {
            char16_t text[GUILD_TEXT_CHARS];
            GuildLiteral(text, event->text);
            // Holds the encoded date while the outer text is encoded, since the date is nested in
            // it as a coded parameter.
            TArray<uint16_t> date;
            TextAppendCodedInto(&date,
                                ConstTimeFormatDate(GuildPackedDateToFileTime(event->value), 0));
            SetCoded(line, TextEncodeStringArgs(31279, TEXT_PARAM_CODED_FIRST, date.Ptr(),
                                                TEXT_PARAM_LITERAL_FIRST + 1, text, 0));
        }
    }
    else if (hdr.msgId == FRAME_MSG_LAYOUT)
    {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
        if (const unsigned line = Child(hdr.frameId, 0))
            Place(line, {0, 4}, {l.clientWidth, std::max(l.clientHeight - 8, 0.0f)});
        return 0;
    }
    else if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
        const unsigned line = Child(hdr.frameId, 0);
        // The text is measured at the offered width with a height limit of 10000, so wrapped lines
        // count in full. The added 8 is the margin that layout takes off again: text 40 high gives
        // an item of 48.
        m.result = {m.availableWidth,
                    (line ? FrameMeasure(line, {m.availableWidth, 10000}).y : LINE) + 8};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Shows the guild's events with the highest id on top. Stored events are added on creation and new
// ones as messages arrive, both through Add, so the order is kept in one place.
class CGuildHistory : public CtlInstance<CGuildHistory>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned title = Text(m_frameId, GUILD_HISTORY_CHILD_TITLE, TEXT_STYLES, u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        SetTextId(title, 577);
        SetColor(title, COLOR_TITLE);
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, 0x20000, GUILD_HISTORY_CHILD_LIST, UiCtlViewFrameProc,
                    (uintptr_t)&page, u"ListEvents");
        FrameApplyForm(m_frameId, u"GuildHistory");
        const unsigned count = GuildCliGetEventCount();
        // Ids are walked upwards and Add moves each item to the front, so events 0, 1 and 2 end up
        // listed as 2, 1, 0.
        for (uint32_t id = 0; id < count; ++id)
            Add(GuildCliGetEvent(id));
        FrameRegisterMsg(m_frameId, GUILD_MSG_EVENT);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Word 0 of the message is the event itself, which goes in above those already listed.
        if (hdr.msgId == GUILD_MSG_EVENT && wparam)
            Add((const GuildCliEvent*)((const uintptr_t*)wparam)[0]);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            Stack(m_frameId, {GUILD_HISTORY_CHILD_TITLE, GUILD_HISTORY_CHILD_LIST}, l.clientWidth,
                  l.clientHeight, 0, true);
        }
        return false;
    }

private:
    void Add(const GuildCliEvent* event)
    {
        if (!event)
            return;
        const unsigned view = Child(m_frameId, GUILD_HISTORY_CHILD_LIST);
        // The items belong to the list inside the scrolling view, not to the view frame, so the
        // view's page frame is looked up first. Without it the event is skipped.
        const unsigned list = view ? CtlViewGetPageFrame(view) : 0;
        if (!list)
            return;
        // Codes start at 1 and rise for the life of the panel, so the move below finds the item
        // just created and not an earlier one.
        const uint32_t code = ++m_next;
        CtlFrameListCreateItem(list, 0, code, IEventLineProc, (uintptr_t)event);
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_FIRST, 0);
    }

    uint32_t m_next = 0;
};

uintptr_t IStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        // Each on the skin's bordered panel.
        FrameAddClass(FrameCreate(hdr.frameId, 0, GUILD_STATUS_CHILD_MOTD, CGuildMotd::FrameProc, 0, u"MOTD"),
                      UiCtlPanelFrameProc, 0);
        FrameAddClass(FrameCreate(hdr.frameId, 0, GUILD_STATUS_CHILD_HISTORY, CGuildHistory::FrameProc, 0, u"History"),
                      UiCtlPanelFrameProc, 0);
        FrameApplyForm(hdr.frameId, u"GuildStatus");
    }
    else if (hdr.msgId == FRAME_MSG_LAYOUT)
    {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
        // The announcement gets 160 or half the height, whichever is less, and the history the
        // rest after a gap of 8. A height of 400 gives 160 and 232; a height of 200 gives 100 and
        // 92.
        const float motdH = std::min(160.0f, l.clientHeight / 2);
        if (const unsigned motd = Child(hdr.frameId, GUILD_STATUS_CHILD_MOTD))
            PlaceTop(motd, l.clientHeight, 0, 0, l.clientWidth, motdH);
        if (const unsigned history = Child(hdr.frameId, GUILD_STATUS_CHILD_HISTORY))
            Place(history, {0, 0},
                         {l.clientWidth, std::max(l.clientHeight - motdH - 8, 0.0f)});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

// Encodes the pieces that are texts themselves into arrays of their own, then nests them in the
// status line with three plain numbers. The static arrays are shared by all calls, so each call
// overwrites the pieces of the one before.
const uint16_t* GuildNavStatusText()
{
    const uint32_t guild = GuildCliGetPlayerGuildId();
    // Starting values that stand for no faction and no points if the call below leaves them
    // unchanged.
    uint32_t faction = GUILD_FACTION_NONE, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    static TArray<uint16_t> s_territory, s_ladder, s_faction;
    // TextAppendCodedInto appends, so without clearing, the pieces of the previous call would stay
    // in front.
    s_territory.Clear();
    s_ladder.Clear();
    s_faction.Clear();
    // A territory without a name (the empty text, past the string table) nests an empty literal:
    // a nested text that has no string would keep the whole line from showing.
    const uint32_t territory = UiGetTerritoryTextId((int32_t)GuildCliGetGuildValueD(guild));
    TextAppendCodedInto(&s_territory,
                        territory == UI_TEXT_EMPTY
                            ? TextEncodeStringArgs(TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"", 0)
                            : TextEncodeString(territory));
    const uint32_t ladder = GuildCliGetGuildValueA(guild);
    // A value of 0 is shown as the text for none instead of as the number 0.
    TextAppendCodedInto(
        &s_ladder, ladder ? TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, ladder, 0)
                          : TextEncodeString(TEXT_NONE));
    // Values from GUILD_FACTION_NONE upwards never reach the name lookup, which keeps unknown
    // factions out of it.
    TextAppendCodedInto(&s_faction, TextEncodeString(faction >= GUILD_FACTION_NONE
                                                         ? TEXT_NONE
                                                         : ConstCharGetFactionName(faction)));
    return TextEncodeStringArgs(TEXT_STATUS, TEXT_PARAM_NUMBER_FIRST, GuildCliGetGuildValueB(guild),
                                TEXT_PARAM_NUMBER_FIRST + 1, points, TEXT_PARAM_NUMBER_FIRST + 2,
                                GuildCliGetGuildValueC(guild), TEXT_PARAM_CODED_FIRST,
                                s_territory.Ptr(), TEXT_PARAM_CODED_FIRST + 1, s_ladder.Ptr(),
                                TEXT_PARAM_CODED_FIRST + 2, s_faction.Ptr(), 0);
}

uintptr_t GuildWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildWindow::FrameProc(hdr, wparam, lparam);
}

uintptr_t GuildNavProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGuildNav::FrameProc(hdr, wparam, lparam);
}

// Serves in two places: as the window's whole content for a player without a guild and as the
// navigator's third page for one who has a guild. IIncomingProc tells them apart by the guild id.
uintptr_t GuildInviteIncomingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IIncomingProc(hdr, wparam, lparam);
}

uintptr_t GuildStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IStatusProc(hdr, wparam, lparam);
}
