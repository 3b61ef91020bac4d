// The faction donation page: a faction's representative takes 5000 of the character's points of
// that faction for the alliance. The page says whether the player may donate; the donation is
// confirmed by typing the player's own name.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <initializer_list>

namespace IVnGuildFactionFile
{

// Lets a player give faction points to the alliance. The page reads the faction from the service
// record, looks up its row of texts and stat, and redraws through Refresh() when guild data, that
// stat, the player's decoded name or the request changes. A nested confirm panel compares the
// typed text with the name, which it asks from the page by notification, and reports a changed
// match back. The page keeps the match and the open request as flag bits; Donate needs an allowing
// state, a match and no open request.
enum : uint32_t
{
    CHILD_STATUS = 0,
    CHILD_TITLE = 1,
    CHILD_DONATE = 2,
    CHILD_EXIT = 3,
    CHILD_CONFIRM = 4,
    CHILD_MESSAGE_BOX = 5,
};
enum : uint32_t
{
    CONFIRM_CHILD_PROMPT = 0,
    CONFIRM_CHILD_LINE = 1,
    CONFIRM_CHILD_EDIT = 2,
};
// The first two are messages the page sends down to the confirm panel, the last three are
// notifications the panel sends up. Numbers count per receiver, so 84 does not clash with
// BUTTON_MSG_CLICK, which goes to a button.
enum : uint32_t
{
    CONFIRM_MSG_MATCHES = 84,  // lparam -> uint32_t
    CONFIRM_MSG_SET_NAME = 85, // wparam the player's name
    CONFIRM_NOTIFY_MATCH = 7,  // wparam the new state
    CONFIRM_NOTIFY_ENTER = 8,
    CONFIRM_NOTIFY_NAME = 9, // wparam -> const char16_t*, answered by the page
};
// Separate bits of the page's m_flags, so the match stays set while a request is issued and after
// its answer.
constexpr uint32_t FLAG_MATCH = 1, FLAG_TRANSACTION_ISSUED = 2;
constexpr uint32_t TEXT_DONATE = 1010, TEXT_EXIT = 967, TEXT_HINT = 1009;
constexpr int32_t TEXT_STYLE_TITLE = 3, TEXT_STYLE_PROMPT = 8;
constexpr unsigned NAME_CHARS = 20;
constexpr uint32_t EDIT_NOTIFY_CHANGED = 7, EDIT_NOTIFY_ENTER = 10, EDIT_MSG_MAX = 88, EDIT_MSG_HINT = 90;
constexpr uint32_t NOTIFY_PRESSED = 7, BUTTON_MSG_CLICK = 84;
constexpr float LINE = 18, BUTTON_WIDTH = 120, BUTTON_HEIGHT = 30;

// The prompt, the line naming who confirms, and the edit the player types the name into.
class CVnGuildFactionConfirm : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == CONFIRM_MSG_MATCHES)
        {
            ASSERT_TEXT(lparam, "canExecute");
            *(uint32_t*)lparam = m_match;
            return true;
        }
        // Sent once the name is decoded. The pointer is not kept: it fills the sentence here, and
        // Compare() asks the page for the name again, so text typed before the name arrived gets
        // checked now.
        if (hdr.msgId == CONFIRM_MSG_SET_NAME)
        {
            ASSERT_TEXT(wparam, "playerName");
            CtlTextMlSetCodedText(Child(CONFIRM_CHILD_LINE),
                                TextEncodeStringArgs(m_row->confirm, TEXT_PARAM_LITERAL_FIRST, (const char16_t*)wparam, 0));
            Compare();
            return true;
        }
        return false;
    }

    // The create parameter is the faction number. The page makes this panel after finding a row
    // for that same number, so the lookup is expected to succeed, and later uses of m_row rely on
    // it.
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_row = VnGuildFactionRowOf((uint32_t)createParam);
        ASSERT_TEXT(m_row, "faction");
        const CtlTextMlCreateParam promptText = {TextEncodeString(m_row->prompt)};
        const unsigned prompt =
            FrameCreate(m_frameId, 0, CONFIRM_CHILD_PROMPT, CtlTextMlProc, (uintptr_t)&promptText, u"TxtPrompt");
        FrameSetMouseFlags(prompt, 0, 0xFFFFFFFF);
        FrameSetTextStyle(prompt, TEXT_STYLE_PROMPT);
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, CONFIRM_CHILD_LINE, CtlTextMlProc, 0, u"TxtConfirm"), 0, 0xFFFFFFFF);
        const unsigned edit = FrameCreate(m_frameId, 0x92E300, CONFIRM_CHILD_EDIT, UiCtlEditFrameProc, 0, u"EditName");
        // 21, the size of the buffer Compare() reads the edit into; the two must change together.
        FrameSendMsg(edit, EDIT_MSG_MAX, NAME_CHARS + 1, 0);
        FrameSendMsg(edit, EDIT_MSG_HINT, (uintptr_t)TextEncodeString(TEXT_HINT), 0);
    }

    void OnFrameEnable(bool enabled) override { FrameEnable(Child(CONFIRM_CHILD_EDIT), enabled); }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode != CONFIRM_CHILD_EDIT)
            return;
        // Enter without a matching name is dropped here, so the page hears nothing of it.
        if (msg.notifyId == EDIT_NOTIFY_CHANGED)
            Compare();
        else if (msg.notifyId == EDIT_NOTIFY_ENTER && m_match)
            FrameNotifyParent(m_frameId, CONFIRM_NOTIFY_ENTER, 0, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(Child(CONFIRM_CHILD_PROMPT), {4, std::max(0.0f, h - 2 * LINE - 4)}, {std::max(0.0f, w - 8), 2 * LINE});
        FrameSetRect(Child(CONFIRM_CHILD_LINE), {4, std::max(0.0f, h - 4 * LINE - 8)}, {std::max(0.0f, w - 8), 2 * LINE});
        FrameSetRect(Child(CONFIRM_CHILD_EDIT), {4, 4}, {std::min(240.0f, std::max(0.0f, w - 8)), 26});
    }

    // Four lines of 18 plus 46 for the edit and gaps give 118. The page's layout repeats this sum,
    // so change both.
    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {msg->availableWidth, 4 * LINE + 46}; }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The page writes its m_name pointer into the local during the notification call. An empty
    // name, as before decoding, is never a match, so an empty edit cannot confirm. The page is
    // told when the result flips, and m_match is stored first so that a query made from inside the
    // notification reads the new value.
    void Compare()
    {
        const char16_t* name = nullptr;
        FrameNotifyParent(m_frameId, CONFIRM_NOTIFY_NAME, (uintptr_t)&name, 0);
        char16_t typed[NAME_CHARS + 1] = {};
        CtlEditGetText(Child(CONFIRM_CHILD_EDIT), typed, NAME_CHARS + 1);
        const uint32_t match = name && name[0] && StrCmp(typed, name, NAME_CHARS) == 0;
        if (match != m_match)
        {
            m_match = match;
            FrameNotifyParent(m_frameId, CONFIRM_NOTIFY_MATCH, match, 0);
        }
    }

    const VnGuildFactionRow* m_row = nullptr;
    uint32_t m_match = 0;
};

class CVnGuildAdjustFaction : public CVnPage
{
public:
    CVnGuildAdjustFaction() : CVnPage(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        switch (hdr.msgId)
        {
            // wparam names the changed stat. Other stats count as handled but cause no refresh, as
            // the page shows just this faction's points.
            case CHAR_MSG_STAT_CHANGED:
                if (m_row && (uint32_t)wparam == m_row->pointsStat)
                    Refresh();
                return true;
            case GUILD_MSG_OWN_GUILD:
            case GUILD_MSG_RESET:
            case GUILD_MSG_FACTION: Refresh(); return true;
            default: return false;
        }
    }

    // Runs when the name requested in OnPageCreate() is decoded. m_name must be filled before the
    // panel gets its message, because Compare() asks for it at once. The match is then queried
    // outright, since Compare() notifies on a change alone; it starts at 0, so no answer means no
    // match.
    void OnFrameTextReady(const FrameMsgTextDecoded& decoded) override
    {
        ChatStripNameSuffix(m_name, decoded.text ? decoded.text : u"", NAME_CHARS + 1);
        Refresh();
        const unsigned confirm = Child(CHILD_CONFIRM);
        FrameSendMsg(confirm, CONFIRM_MSG_SET_NAME, (uintptr_t)m_name, 0);
        uint32_t match = 0;
        FrameSendMsg(confirm, CONFIRM_MSG_MATCHES, 0, (uintptr_t)&match);
        m_flags = match ? m_flags | FLAG_MATCH : m_flags & ~FLAG_MATCH;
        Refresh();
    }

    // The child code is tested before the notify id because the ids overlap: 7 is a press from a
    // button but a match change from the confirm panel.
    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_DONATE:
                if (msg.notifyId == NOTIFY_PRESSED)
                    Donate();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == NOTIFY_PRESSED)
                    Exit();
                break;
            // Enter in the panel becomes a click message to the donate button, so Donate() keeps a
            // single caller. For the name request, wparam is the address of the panel's local
            // pointer.
            case CHILD_CONFIRM:
                if (msg.notifyId == CONFIRM_NOTIFY_MATCH)
                {
                    m_flags = msg.wparam ? m_flags | FLAG_MATCH : m_flags & ~FLAG_MATCH;
                    Refresh();
                }
                else if (msg.notifyId == CONFIRM_NOTIFY_ENTER)
                    FrameSendMsg(Child(CHILD_DONATE), BUTTON_MSG_CLICK, 0, 0);
                else if (msg.notifyId == CONFIRM_NOTIFY_NAME && msg.wparam)
                    *(const char16_t**)msg.wparam = m_name;
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // At width 420 the inner width is 408 and the buttons are 120 wide, at x 294 for exit and
        // 168 for donate. At width 200 they shrink to 90 and sit at 104 and 8.
        const float w = layout.clientWidth, h = layout.clientHeight, m = 6;
        const float inner = std::max(0.0f, w - 2 * m);
        const float bw = std::min(BUTTON_WIDTH, inner / 2 - 4);
        float top = m;
        auto put = [&](uint32_t code, float height)
        {
            const unsigned child = Child(code);
            // A hidden or absent child takes no room, so the status moves up when the title is
            // hidden. At height 400 a shown title gets y 358, and top goes from 6 to 48.
            if (!child || !FrameIsShown(child))
                return;
            FrameSetRect(child, {m, std::max(0.0f, h - top - height)}, {inner, height});
            top += height + 6;
        };
        put(CHILD_TITLE, 2 * LINE);
        // As high as the text needs at the inner width, held between 18 and 108.
        put(CHILD_STATUS, std::min(6 * LINE, std::max(LINE, FrameMeasure(Child(CHILD_STATUS), {inner, 10000}).y)));
        put(CHILD_CONFIRM, 4 * LINE + 46);
        FrameSetRect(Child(CHILD_EXIT), {w - m - bw, m}, {bw, BUTTON_HEIGHT});
        FrameSetRect(Child(CHILD_DONATE), {w - 2 * (m + bw), m}, {bw, BUTTON_HEIGHT});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 400}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        m_faction = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_OFFERED);
        m_row = VnGuildFactionRowOf(m_faction);
        const unsigned title = FrameCreate(m_frameId, 0x8300, CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        FrameSetMouseFlags(FrameCreate(m_frameId, 768, CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus"), 0, 0xFFFFFFFF);
        if (m_row)
        {
            CtlTextSetCodedText(title, TextEncodeStringArgs(m_row->title, TEXT_PARAM_NUMBER_FIRST, VN_GUILD_DONATION,
                                                            TEXT_PARAM_NUMBER_FIRST + 1, VN_GUILD_DONATION, 0));
            FrameAddClass(FrameCreate(m_frameId, 768, CHILD_CONFIRM, VnGuildFactionConfirmProc, m_faction, u"Confirm"),
                          UiCtlPanelFrameProc, 0);
            VnButton(m_frameId, CHILD_DONATE, TEXT_DONATE, true);
        }
        else
            // A faction the server's record names that the page has no texts for: the page shows,
            // with nothing to donate to.
            LogMsg(2, "Faction donation: faction %u in the service record", m_faction);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        // The answer arrives in OnFrameTextReady(), which messages the confirm panel, so the
        // children are created first.
        if (const uint16_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId()))
            FrameDecodeCodedText(m_frameId, coded, 0);
        Refresh();
        for (uint32_t msg : std::initializer_list<uint32_t>{CHAR_MSG_STAT_CHANGED, GUILD_MSG_OWN_GUILD, GUILD_MSG_RESET, GUILD_MSG_FACTION})
            FrameRegisterMsg(m_frameId, msg);
    }

    // Success and failure both lift the issued flag, so the controls come back if the state still
    // allows a donation. The match bit is left alone, as the typed name is still in the edit.
    void OnPageResult(bool failed, uint32_t error) override
    {
        m_flags &= ~FLAG_TRANSACTION_ISSUED;
        Refresh();
        if (failed)
            CVnPage::OnPageResult(true, error);
    }

private:
    // Dereferences m_row, so the caller must have checked it, as Refresh() does.
    VnGuildFactionState State() const
    {
        uint32_t allianceFaction = VN_FACTION_NONE, alliancePoints = 0;
        GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
        return VnGuildFactionStatus(*m_row, m_faction, (uint32_t)CharCliCompareStats1And3(),
                                    GuildCliGetPlayerGuildId() != 0, allianceFaction,
                                    CharCliGetStat(m_row->pointsStat));
    }

    void Refresh()
    {
        if (!m_row)
            return;
        const VnGuildFactionState state = State();
        FrameShow(Child(CHILD_TITLE), state.eligible);
        uint32_t allianceFaction = VN_FACTION_NONE, alliancePoints = 0;
        GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
        const uint32_t leader = GuildCliGetAllianceGuildId();
        // Without an alliance guild, or without a name for it, the status text gets an empty
        // string.
        const char16_t* leaderName = leader ? GuildCliGetGuildName(leader) : nullptr;
        CtlTextMlSetCodedText(Child(CHILD_STATUS),
                            TextEncodeStringArgs(state.statusText, TEXT_PARAM_NUMBER_FIRST, alliancePoints,
                                                 TEXT_PARAM_NUMBER_FIRST + 1, CharCliGetStat(m_row->pointsStat),
                                                 TEXT_PARAM_NUMBER_FIRST + 2, VN_GUILD_DONATION, TEXT_PARAM_LITERAL_FIRST,
                                                 m_name, TEXT_PARAM_LITERAL_FIRST + 1, leaderName ? leaderName : u"", 0));
        const bool issued = (m_flags & FLAG_TRANSACTION_ISSUED) != 0;
        const unsigned confirm = Child(CHILD_CONFIRM);
        FrameShow(confirm, state.canDonate);
        FrameEnable(confirm, state.canDonate && !issued);
        const unsigned donate = Child(CHILD_DONATE);
        FrameShow(donate, state.canDonate);
        FrameEnable(donate, state.canDonate && (m_flags & FLAG_MATCH) && !issued);
        // Showing or hiding children changes the stack that OnFrameLayout() builds.
        FrameRequestLayout(m_frameId);
    }

    // The flag is set and shown before sending, so the button is already disabled when the request
    // goes out. OnPageResult() clears it.
    void Donate()
    {
        ASSERT_TEXT(!(m_flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        m_flags |= FLAG_TRANSACTION_ISSUED;
        Refresh();
        CharCliSendGuildAdjustFaction(0, m_faction, VN_GUILD_DONATION);
        SetPending();
    }

    uint32_t m_faction = 0;
    // Null for a faction without texts; the page then has no confirm panel and no donate button,
    // and Refresh() does nothing.
    const VnGuildFactionRow* m_row = nullptr;
    uint32_t m_flags = 0;
    char16_t m_name[NAME_CHARS + 1] = {};
};

} // namespace IVnGuildFactionFile

using namespace IVnGuildFactionFile;

uintptr_t VnGuildFactionConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnGuildFactionConfirm>(hdr, wparam, lparam);
}

uintptr_t VnGuildAdjustFactionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnGuildAdjustFaction>(hdr, wparam, lparam);
}
