// The guild registrar's registration page: a guild name and a tag typed into two name entries,
// the cost, and Register while the player has no guild, the gold and a valid name and tag. A
// player in a guild reads which guild that is.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace IVnGuildRegisterFile
{

// Registers a guild for a player who has none, or tells a member which guild they are in. The
// player's guild id picks the mode, and a guild reset turns the in-guild mode into the form. The
// form holds a scrolling panel with the name and tag entries, the cost and two buttons. The panel
// reports changes upward; the page then asks it for validity and weighs that with gold, guild and
// pending state to enable Register. A press reads both strings from the panel, sends them with the
// cost and leaves the outcome to OnPageResult().
enum : uint32_t
{
    CHILD_REGISTER = 0,
    CHILD_EXIT = 1,
    CHILD_NAMES = 2,
    CHILD_IN_GUILD = 3,
    CHILD_GOLD = 4,
    CHILD_MESSAGE_BOX = 5,
};
enum : uint32_t
{
    NAMES_CHILD_NAME = 0,
    NAMES_CHILD_TAG = 1,
    NAMES_CHILD_NAME_LABEL = 2,
    NAMES_CHILD_TAG_LABEL = 3,
};
enum : uint32_t
{
    NAMES_MSG_GET_NAME = 84, // wparam characters, lparam buffer
    NAMES_MSG_GET_TAG = 85,
    NAMES_MSG_IS_VALID = 86, // lparam -> uint32_t
};
// OnPageCreate() moves from none to one of the others. BuildForm() insists on none, so the way
// from the in-guild mode to the form passes through it.
enum : uint32_t
{
    MODE_NONE = 0,
    MODE_IN_GUILD = 1,
    MODE_FORM = 2,
};
constexpr uint32_t TEXT_REGISTER = 35, TEXT_EXIT = 967, TEXT_IN_GUILD = 1032;
constexpr uint32_t TEXT_NAME_LABEL = 1025, TEXT_TAG_LABEL = 1026;
constexpr uint32_t LABEL_COLOUR = 0xFFFFEAB8;
constexpr int32_t LABEL_TEXT_STYLE = 7;
constexpr uint32_t CREATOR_GUILD_NAME = 1, CREATOR_GUILD_TAG = 2;
// Buffer sizes in characters, passed to the panel together with the buffers.
constexpr unsigned NAME_CHARS = 32, TAG_CHARS = 5;
constexpr uint32_t NOTIFY_CHANGED = 7, ERROR_NAME_TAKEN = 14;
constexpr float BUTTON_WIDTH = 100;
// Y1 is the top edge, Y0 the bottom and X1 the right. A consume flag takes the placed child's
// extent off the margins, so the next child lands next to it and not over it.
constexpr uint32_t PLACE_TOP = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0;
constexpr uint32_t PLACE_BUTTON = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_Y0;
constexpr uint32_t PLACE_GOLD = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_X1 | FRAME_MARGIN_Y0;
constexpr uint32_t PLACE_FILL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y;
constexpr uint32_t NAMES_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_LAYOUT;

// The name panel: the guild name and its tag, each under its label.
class CVnGuildRegisterNames : public CtlInstance<CVnGuildRegisterNames>
{
public:
    void OnCreate(uintptr_t)
    {
        Label(NAMES_CHILD_NAME_LABEL, TEXT_NAME_LABEL);
        const unsigned name =
            FrameCreate(m_frameId, 0, NAMES_CHILD_NAME, UiNameCreatorFrameProc, CREATOR_GUILD_NAME, u"Name");
        Label(NAMES_CHILD_TAG_LABEL, TEXT_TAG_LABEL);
        FrameCreate(m_frameId, 0, NAMES_CHILD_TAG, UiNameCreatorFrameProc, CREATOR_GUILD_TAG, u"Tag");
        // The focus goes to the edit inside the name entry, not to the entry's own frame.
        if (name)
            FrameSetFocus(FrameGetChild(name, UI_NAME_CHILD_EDIT));
    }

    // As high as its stack at the width it is given.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        // The large height keeps room from running out, so occupied.y ends as the height the rows
        // need.
        Rect m = {0, 0, msg->availableWidth, 100000};
        Vec2 occupied = {0, 0};
        Stack(&m, &occupied);
        msg->result = {msg->availableWidth, occupied.y};
    }

    // Returns false even for messages it has acted on; the answers travel through the memory
    // lparam points to.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case NAMES_MSG_GET_NAME:
            case NAMES_MSG_GET_TAG:
                // The buffer is ended at its first character before the entry is asked, so the
                // caller reads an empty string if the entry writes nothing. A null buffer or zero
                // size is ignored.
                if (lparam && wparam)
                {
                    *(char16_t*)lparam = 0;
                    FrameSendMsg(FrameGetChild(m_frameId, hdr.msgId == NAMES_MSG_GET_NAME ? NAMES_CHILD_NAME
                                                                                           : NAMES_CHILD_TAG),
                                 UI_NAME_MSG_GET_NAME, wparam, lparam);
                }
                break;
            case NAMES_MSG_IS_VALID:
            {
                ASSERT_TEXT(lparam, "nameAndTagAreValid");
                // Both start at 0, so an entry that does not answer counts as invalid. A valid
                // name with an invalid tag gives 0.
                uint32_t name = 0, tag = 0;
                FrameSendMsg(FrameGetChild(m_frameId, NAMES_CHILD_NAME), UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&name);
                FrameSendMsg(FrameGetChild(m_frameId, NAMES_CHILD_TAG), UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&tag);
                *(uint32_t*)lparam = name && tag;
                break;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // A change in either entry goes up as one notification without values; the page
                // queries the panel for what it needs.
                if ((n.childCode == NAMES_CHILD_NAME || n.childCode == NAMES_CHILD_TAG) &&
                    n.notifyId == NOTIFY_CHANGED)
                    FrameNotifyParent(m_frameId, NOTIFY_CHANGED, 0, 0);
                break;
            }
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                Rect m = {0, 0, l.clientWidth, l.clientHeight};
                Stack(&m, nullptr);
                break;
            }
            default: break;
        }
        return false;
    }

private:
    // Label, name, label and tag down from the top: half a line after each label, two lines
    // between the name and the second label. Measures instead when given the room taken.
    void Stack(Rect* m, Vec2* occupied) const
    {
        // Gaps follow the frame's text height: at 16 they are 8, 32, 8 and 0.
        const float line = FrameGetTextHeight(m_frameId);
        const std::pair<uint32_t, float> rows[] = {
            {NAMES_CHILD_NAME_LABEL, line / 2}, {NAMES_CHILD_NAME, 2 * line}, {NAMES_CHILD_TAG_LABEL, line / 2}, {NAMES_CHILD_TAG, 0}};
        for (const auto& [code, gap] : rows)
        {
            // A missing child drops its gap as well.
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            // Both branches walk the same rows with the same gaps, so the measured height fits
            // what the layout places. Change them together.
            if (occupied)
            {
                FrameMeasureInMargins(child, PLACE_TOP, m, occupied, nullptr);
                FrameShrinkMargins(gap, FRAME_MARGIN_Y1, m, occupied);
            }
            else
            {
                FramePlaceInMargins(child, PLACE_TOP, m, nullptr);
                FrameMarginsConsume(gap, FRAME_MARGIN_Y1, m);
            }
        }
    }

    void Label(uint32_t code, uint32_t text)
    {
        const unsigned label = FrameCreate(m_frameId, 0, code, CtlTextProc, (uintptr_t)TextEncodeString(text), nullptr);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, LABEL_COLOUR, 0);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    }
};

class CVnGuildRegister : public CVnPage
{
public:
    CVnGuildRegister() : CVnPage(CHAR_TRANSACTION_GUILD_REGISTER, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        switch (hdr.msgId)
        {
            case GUILD_MSG_OWN_GUILD: Exit(); return true;
            // In the in-guild mode the old children go and the mode drops to none, which
            // BuildForm() asserts. The message is unregistered because BuildForm() registers it
            // again. With the form already up neither test holds, so the typed text stays.
            case GUILD_MSG_RESET:
                if (m_mode == MODE_IN_GUILD)
                {
                    DestroyChildren();
                    FrameUnregisterMsg(m_frameId, GUILD_MSG_RESET);
                    m_mode = MODE_NONE;
                }
                if (m_mode == MODE_NONE)
                    BuildForm();
                return true;
            case ITEM_MSG_GOLD: UpdateButton(); return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        // The same id serves for a changed name panel and for a pressed button, so one test covers
        // all three children.
        if (msg.notifyId != NOTIFY_CHANGED)
            return;
        switch (msg.childCode)
        {
            case CHILD_NAMES: UpdateButton(); break;
            case CHILD_EXIT: Exit(); break;
            case CHILD_REGISTER: Register(); break;
            default: break;
        }
    }

    // The sentence on a guild at the top; exit and register along the bottom from the right, at
    // most 100 wide; the cost above them; the names fill the rest.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        if (const unsigned text = Child(CHILD_IN_GUILD))
            FramePlaceInMargins(text, PLACE_TOP, &m, nullptr);
        // The buttons use up width in a copy, so the gold and the names keep the full width. The
        // height of the taller button is then taken from the real margins once. Exit comes first
        // and so sits rightmost.
        Rect buttons = m;
        float buttonsH = 0;
        for (const uint32_t code : {CHILD_EXIT, CHILD_REGISTER})
            if (const unsigned button = Child(code))
            {
                FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_WIDTH, 0, 0, 0, 0, 0};
                FramePlaceInMargins(button, PLACE_BUTTON, &buttons, &params);
                buttonsH = std::max(buttonsH, params.resultHeight);
            }
        FrameMarginsConsume(buttonsH, FRAME_MARGIN_Y0, &m);
        if (const unsigned gold = Child(CHILD_GOLD))
            FramePlaceInMargins(gold, PLACE_GOLD, &m, nullptr);
        if (const unsigned names = Child(CHILD_NAMES))
            FramePlaceInMargins(names, PLACE_FILL, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {420, 440}; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        // Read before the mode is chosen, because the form may be built later, after a guild
        // reset, when the record is no longer at hand.
        m_cost = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_COST);
        if (const uint32_t guild = GuildCliGetPlayerGuildId())
        {
            ASSERT_TEXT(m_mode == MODE_NONE, "m_mode == MODE_UNINITIALIZED");
            m_mode = MODE_IN_GUILD;
            const char16_t* name = GuildCliGetGuildName(guild);
            FrameCreate(m_frameId, 0x100, CHILD_IN_GUILD, CtlTextProc,
                        (uintptr_t)TextEncodeStringArgs(TEXT_IN_GUILD, TEXT_PARAM_LITERAL_FIRST, name ? name : u"", 0),
                        u"TxtInGuild");
            VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
            // The in-guild mode has no button state to update, so it listens for the reset and
            // leaves the form's other messages unregistered.
            FrameRegisterMsg(m_frameId, GUILD_MSG_RESET);
        }
        else
            BuildForm();
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        if (!failed)
        {
            Exit();
            return;
        }
        // Register() switched the button off; this runs the full check again so that the player
        // can retry.
        UpdateButton();
        const uint32_t text = VnTransactionErrorText(CHAR_TRANSACTION_GUILD_REGISTER, error);
        char16_t name[NAME_CHARS] = {};
        // The text for a taken name has a place for that name, which is read back from the entry.
        // Other errors use their text without arguments.
        if (error == ERROR_NAME_TAKEN)
            FrameSendMsg(Names(), NAMES_MSG_GET_NAME, NAME_CHARS, (uintptr_t)name);
        ShowFailure(error == ERROR_NAME_TAKEN ? TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, name, 0)
                                              : TextEncodeString(text));
    }

private:
    void BuildForm()
    {
        ASSERT_TEXT(m_mode == MODE_NONE, "m_mode == MODE_UNINITIALIZED");
        m_mode = MODE_FORM;
        for (uint32_t msg : std::initializer_list<uint32_t>{GUILD_MSG_OWN_GUILD, GUILD_MSG_RESET, ITEM_MSG_GOLD})
            FrameRegisterMsg(m_frameId, msg);
        // The names scroll in the skin's view when the page is short.
        const CtlViewCreate names = {0, CVnGuildRegisterNames::FrameProc, 0};
        FrameCreate(m_frameId, NAMES_VIEW_STYLES, CHILD_NAMES, UiCtlViewFrameProc, (uintptr_t)&names, u"Names");
        const unsigned gold = FrameCreate(m_frameId, GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"Gold");
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, m_cost, 0);
        VnButton(m_frameId, CHILD_REGISTER, TEXT_REGISTER, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        // Needs the button and the name panel, so it runs after both are created and sets the
        // first enabled state.
        UpdateButton();
        FrameRequestLayout(m_frameId);
    }

    // CHILD_NAMES is the scroll view. The panel that answers the NAMES_MSG messages is the page
    // frame inside it.
    unsigned Names() const { return CtlViewGetPageFrame(Child(CHILD_NAMES)); }

    // Covers the children of both modes and the message box; codes without a child are skipped.
    void DestroyChildren()
    {
        for (uint32_t code : {CHILD_REGISTER, CHILD_EXIT, CHILD_NAMES, CHILD_IN_GUILD, CHILD_GOLD, CHILD_MESSAGE_BOX})
            if (const unsigned child = Child(code))
                FrameDestroy(child);
    }

    // In the in-guild mode there is no Register button and no panel to ask, so it leaves early.
    // Pending() keeps the button off when gold or text changes during a request.
    void UpdateButton()
    {
        const unsigned button = Child(CHILD_REGISTER);
        if (!button)
            return;
        uint32_t valid = 0;
        FrameSendMsg(Names(), NAMES_MSG_IS_VALID, 0, (uintptr_t)&valid);
        FrameEnable(button, !Pending() && VnGuildRegisterEnabled(GuildCliGetPlayerGuildId() != 0, ItemCliGetGold(),
                                                                 m_cost, valid != 0));
    }

    // The button goes off before the strings are read and sent. SetPending() then marks the
    // request as open, which UpdateButton() checks before enabling the button again.
    void Register()
    {
        FrameEnable(Child(CHILD_REGISTER), false);
        char16_t name[NAME_CHARS] = {}, tag[TAG_CHARS] = {};
        FrameSendMsg(Names(), NAMES_MSG_GET_NAME, NAME_CHARS, (uintptr_t)name);
        FrameSendMsg(Names(), NAMES_MSG_GET_TAG, TAG_CHARS, (uintptr_t)tag);
        CharCliSendGuildRegister(m_cost, name, tag);
        SetPending();
    }

    // Comes from the service record; it is shown as the price, checked against the player's gold
    // and sent with the request.
    uint32_t m_cost = 0;
    uint32_t m_mode = MODE_NONE;
};

} // namespace IVnGuildRegisterFile

using namespace IVnGuildRegisterFile;

uintptr_t VnGuildRegisterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnGuildRegister>(hdr, wparam, lparam);
}
