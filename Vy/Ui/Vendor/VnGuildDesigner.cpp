// The tabard designer page: the guild's leader designs the guild's tabard with three pickers
// (colours, emblem, pattern), sees the controlled character wear it in a doll (the zoom button
// switches between the whole figure and a close view), rolls a random design, and buys a design
// that differs from the current one. A player without a guild reads a help text.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Guild/VnGuildTabard.h"
#include "Vy/Ui/Items/GmGold.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>

namespace IVnGuildDesignerFile
{

// Runs a page with two faces, a help text for a player without a guild and a tabard designer for
// one with a guild, and switches between them as guild messages arrive. Each face is built whole
// by BuildHelp or BuildDesigner and torn down by DestroyChildren, and registers just the messages
// it reacts to. In the designer the pickers write into m_design, which Dress shows on the doll and
// UpdateAccept compares with the guild's current emblem. Accepting sends m_design and leaves the
// page pending until OnPageResult.
enum : uint32_t
{
    CHILD_HELP = 0,
    CHILD_DOLL = 1,
    CHILD_COLOR = 2,
    CHILD_EMBLEM = 3,
    CHILD_PATTERN = 4,
    CHILD_ZOOM = 5,
    CHILD_ACCEPT = 6,
    CHILD_RANDOM = 7,
    CHILD_CANCEL = 8,
    CHILD_GOLD = 9,
    // The failure box: clear of the designer's own children.
    CHILD_MESSAGE_BOX = 10,
};
// m_mode tells which set of children and message registrations exists. The message handlers test
// it before tearing down, so a repeated guild message does not rebuild a face that is already up.
enum : uint32_t
{
    MODE_NONE = 0,
    MODE_NO_GUILD = 1,
    MODE_DESIGNER = 2,
};
constexpr uint32_t TEXT_HELP_NO_GUILD = 1037, TEXT_HELP = 1027, TEXT_ACCEPT = 35, TEXT_RANDOM = 34, TEXT_CANCEL = 967;
constexpr uint32_t NOTIFY_PRESSED = 7;
constexpr int32_t HELP_TEXT_STYLE = 8;
// The doll's camera views: the whole figure and the close view.
constexpr uint32_t VIEW_NORMAL = 1, VIEW_CLOSE = 6;
constexpr float LINE = 18, BUTTON_WIDTH = 110, BUTTON_HEIGHT = 30, ZOOM_SIDE = 21;

class CVnGuildDesigner : public CVnPage
{
public:
    CVnGuildDesigner() : CVnPage(CHAR_TRANSACTION_GUILD_TABARD, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // The base page sees each message first, and what it handles goes no further.
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        switch (hdr.msgId)
        {
            case GUILD_MSG_OWN_GUILD:
                if (m_mode == MODE_NO_GUILD)
                {
                    // The old children must go before the designer is built, because both faces
                    // use the codes CHILD_HELP and CHILD_CANCEL. The registration is undone here
                    // since BuildHelp makes it anew each time.
                    DestroyChildren();
                    FrameUnregisterMsg(m_frameId, GUILD_MSG_OWN_GUILD);
                    m_mode = MODE_NONE;
                    BuildDesigner();
                }
                return true;
            case GUILD_MSG_RESET:
                if (m_mode == MODE_DESIGNER)
                {
                    DestroyChildren();
                    // This list must match the one BuildDesigner registers; a message added there
                    // has to be added here too.
                    for (uint32_t msg : std::initializer_list<uint32_t>{ITEM_MSG_GOLD, GUILD_MSG_RANK, GUILD_MSG_RESET})
                        FrameUnregisterMsg(m_frameId, msg);
                    m_mode = MODE_NONE;
                    BuildHelp();
                }
                return true;
            case GUILD_MSG_RANK:
                if (m_mode == MODE_DESIGNER)
                    UpdateAccept();
                return true;
            // No mode test is needed: the gold message is registered only while the designer is
            // up.
            case ITEM_MSG_GOLD: UpdateAccept(); return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_ACCEPT:
                if (msg.notifyId == NOTIFY_PRESSED)
                {
                    // The whole design is sent with the price read at creation. Once pending is
                    // set, UpdateAccept passes that on to the enabling rule, so a change of gold
                    // or rank in the meantime is judged with it.
                    CharCliSendGuildTabard(m_price, m_design);
                    SetPending();
                    FrameEnable(Child(CHILD_ACCEPT), false);
                }
                break;
            case CHILD_RANDOM:
                if (msg.notifyId == NOTIFY_PRESSED)
                    RandomDesign();
                break;
            case CHILD_ZOOM:
                if (msg.notifyId == NOTIFY_PRESSED)
                {
                    // m_zoom names the view the next press shows, so it is read first and flipped
                    // afterwards.
                    View(m_zoom ? VIEW_CLOSE : VIEW_NORMAL);
                    m_zoom = !m_zoom;
                }
                break;
            case CHILD_CANCEL:
                if (msg.notifyId == NOTIFY_PRESSED)
                    Exit();
                break;
            case CHILD_COLOR:
            case CHILD_EMBLEM:
            case CHILD_PATTERN:
                if (msg.notifyId == VN_TABARD_NOTIFY_CHANGED)
                {
                    // Only the picker that changed is asked to write into m_design. The doll and
                    // the accept button both read m_design, so they are refreshed after the write.
                    FrameSendMsg(Child(msg.childCode), VN_TABARD_MSG_WRITE, 0, (uintptr_t)m_design);
                    Dress();
                    UpdateAccept();
                }
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight, m = 6;
        const float inner = std::max(0.0f, w - 2 * m);
        // Three buttons share the row. At a width of 312 inner is 300 and each button gets 96,
        // which leaves two gaps of 6; from a width of 354 on they keep their full 110.
        const float bw = std::min(BUTTON_WIDTH, inner / 3 - 4);
        Place(CHILD_HELP, m, h - m - 2 * LINE, inner, 2 * LINE);
        Place(CHILD_CANCEL, w - m - bw, m, bw, BUTTON_HEIGHT);
        Place(CHILD_ACCEPT, w - 2 * (m + bw), m, bw, BUTTON_HEIGHT);
        Place(CHILD_RANDOM, m, m, bw, BUTTON_HEIGHT);
        Place(CHILD_GOLD, m, m + BUTTON_HEIGHT + 4, inner, 24);
        // The doll on the left with the zoom button in its lower right corner; the pickers stacked
        // on the right.
        const float bottom = m + BUTTON_HEIGHT + 32, top = h - m - 2 * LINE - 4;
        // y grows upward, so bottom is the smaller value. At 560 by 520 top is 474 and bottom 68,
        // which gives a height of 406.
        const float height = std::max(0.0f, top - bottom);
        // The doll is twice as high as wide and takes at most 0.4 of the inner width. At 560 by
        // 520 that is the smaller of 219.2 and 203, so it stands 203 by 406; when the width is the
        // limit, dollY centres it.
        const float dollW = std::min(inner * 0.4f, height / 2);
        const float dollY = bottom + (height - 2 * dollW) / 2;
        Place(CHILD_DOLL, m, dollY, dollW, 2 * dollW);
        Place(CHILD_ZOOM, m + dollW - ZOOM_SIDE, dollY, ZOOM_SIDE, ZOOM_SIDE);
        const float px = m + dollW + 8, pw = std::max(0.0f, w - px - m);
        // The emblems take the height they measure (two rows over the scroll bar).
        const float colorH = height * 0.45f;
        const unsigned emblems = Child(CHILD_EMBLEM);
        // The inner max keeps the upper bound of the clamp from falling below 0, which std::clamp
        // does not allow. The help face has no emblem picker and takes 0.
        const float emblemH =
            emblems ? std::clamp(FrameMeasure(emblems, {pw, height}).y, 0.0f, std::max(0.0f, height - colorH - 4)) : 0;
        // The patterns get what is left after two gaps of 4. With a height of 406 and emblems of
        // 100 that is 406 - 182.7 - 100 - 8 = 115.3; it can fall below zero when the emblems take
        // all they may, hence the max further down.
        const float patternH = height - colorH - emblemH - 8;
        Place(CHILD_COLOR, px, top - colorH, pw, colorH);
        Place(CHILD_EMBLEM, px, top - colorH - 4 - emblemH, pw, emblemH);
        Place(CHILD_PATTERN, px, bottom, pw, std::max(0.0f, patternH));
    }

    // The form's default size, which is also the page's least size; without a form the page's own.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const FrameSize16 form = FrameGetDefaultSize(m_frameId);
        msg->result = {form.x ? (float)form.x : 560.0f, form.y ? (float)form.y : 520.0f};
    }

    const uint32_t* DesignForTests() const { return m_design; }

protected:
    void OnPageCreate(uintptr_t record) override
    {
        // The price is read before either face is built, because BuildDesigner shows it and tests
        // it against the player's gold.
        m_price = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_COST);
        if (GuildCliGetPlayerGuildId())
            BuildDesigner();
        else
            BuildHelp();
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // Success closes the page without going through the base handler. A failure keeps the page
        // and the design, so that the player can try again.
        if (!failed)
        {
            Exit();
            return;
        }
        UpdateAccept();
        CVnPage::OnPageResult(true, error);
    }

private:
    // A child the applied form names keeps the form's place; the page places the others.
    void Place(uint32_t code, float x, float y, float w, float h)
    {
        // Children the present face lacks are skipped, which lets OnFrameLayout place both faces
        // with one list. Negative sizes become 0.
        if (const unsigned child = Child(code); child && !FrameIsFormControl(child))
            FrameSetRect(child, {x, y}, {std::max(0.0f, w), std::max(0.0f, h)});
    }

    // Looked up anew at each call, so UpdateAccept compares with the emblem the guild has at that
    // moment.
    const uint32_t* Current() const { return GuildCliGetGuildEmblem(GuildCliGetPlayerGuildId()); }

    void BuildHelp()
    {
        m_mode = MODE_NO_GUILD;
        FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP_NO_GUILD), u"TxtHelp");
        VnButton(m_frameId, CHILD_CANCEL, TEXT_CANCEL, false, u"BtnCancel");
        // Joining a guild while this text is shown brings this message, which swaps in the
        // designer.
        FrameRegisterMsg(m_frameId, GUILD_MSG_OWN_GUILD);
        FrameApplyForm(m_frameId, u"VnGuildTabard-Empty");
        FrameRequestLayout(m_frameId);
    }

    void BuildDesigner()
    {
        ASSERT_TEXT(m_mode == MODE_NONE || m_mode == MODE_NO_GUILD, "m_mode");
        m_mode = MODE_DESIGNER;
        for (uint32_t msg : std::initializer_list<uint32_t>{ITEM_MSG_GOLD, GUILD_MSG_RANK, GUILD_MSG_RESET})
            FrameRegisterMsg(m_frameId, msg);
        const uint32_t* current = Current();
        FrameSetTextStyle(FrameCreate(m_frameId, 0x40000, CHILD_HELP, CtlTextProc, (uintptr_t)TextEncodeString(TEXT_HELP), u"TxtHelp"),
                          HELP_TEXT_STYLE);
        const unsigned doll = FrameCreate(m_frameId, 0, CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
        FrameSetDepth(doll, -1);
        FrameSendMsg(doll, DOLL_MSG_SET_AGENT, CharCliAgentGetControlled(), 0);
        // A new doll starts in the whole view, so the flag is reset with it; after a rebuild it
        // could otherwise still hold the state of the old doll.
        m_zoom = true;
        View(VIEW_NORMAL);
        VnImageBtnCreate(m_frameId, CHILD_ZOOM, VN_IMAGE_BTN_ZOOM, u"BtnZoom");
        FrameCreate(m_frameId, 0, CHILD_COLOR, VnGuildTabardColorProc, (uintptr_t)current, u"ColorPicker");
        FrameCreate(m_frameId, 0, CHILD_PATTERN, VnGuildTabardPatternProc, (uintptr_t)current, u"PatternPicker");
        FrameCreate(m_frameId, 0, CHILD_EMBLEM, VnGuildTabardEmblemProc, (uintptr_t)current, u"EmblemPicker");
        const unsigned gold = FrameCreate(m_frameId, GM_GOLD_STYLE_NO_DRAG, CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // The amount shown is the price, not the player's own gold.
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, m_price, 0);
        VnButton(m_frameId, CHILD_ACCEPT, TEXT_ACCEPT, true, u"BtnAccept");
        VnButton(m_frameId, CHILD_RANDOM, TEXT_RANDOM, false, u"BtnRandom");
        VnButton(m_frameId, CHILD_CANCEL, TEXT_CANCEL, false, u"BtnCancel");
        // By now the doll, the pickers and the accept button exist, which Dress, RandomDesign and
        // UpdateAccept need to send to. An existing emblem is copied, so that edits leave the
        // guild's own untouched and the two can be compared; without one the page opens on a
        // random design.
        if (current)
        {
            memcpy(m_design, current, sizeof(m_design));
            Dress();
            UpdateAccept();
        }
        else
            RandomDesign();
        // The form is applied after the children are created and before the layout is requested,
        // because Place leaves alone those the form has taken over.
        FrameApplyForm(m_frameId, u"VnGuildTabard-Full");
        FrameRequestLayout(m_frameId);
    }

    void DestroyChildren()
    {
        // The list covers both faces and the failure box; codes without a child are passed over.
        for (uint32_t code : {CHILD_HELP, CHILD_DOLL, CHILD_ZOOM, CHILD_COLOR, CHILD_EMBLEM, CHILD_PATTERN, CHILD_ACCEPT,
                              CHILD_RANDOM, CHILD_CANCEL, CHILD_GOLD, CHILD_MESSAGE_BOX})
            if (const unsigned child = Child(code))
                FrameDestroy(child);
    }

    void RandomDesign()
    {
        // The first loop changes the pickers, the second gathers their results into m_design. Both
        // must be done before Dress, or the doll would wear a mixture of old and new.
        for (uint32_t code : {CHILD_COLOR, CHILD_EMBLEM, CHILD_PATTERN})
            FrameSendMsg(Child(code), VN_TABARD_MSG_RANDOM, 0, 0);
        for (uint32_t code : {CHILD_COLOR, CHILD_EMBLEM, CHILD_PATTERN})
            FrameSendMsg(Child(code), VN_TABARD_MSG_WRITE, 0, (uintptr_t)m_design);
        Dress();
        UpdateAccept();
    }

    void Dress()
    {
        CompositeTabard tabard = {};
        // This copies sizeof(tabard) bytes, so m_design must be at least that large and have the
        // same layout as CompositeTabard.
        memcpy(&tabard, m_design, sizeof(tabard));
        FrameSendMsg(Child(CHILD_DOLL), DOLL_MSG_SET_EMBLEM, (uintptr_t)&tabard, 0);
    }

    void View(uint32_t view)
    {
        const uint32_t pose[2] = {view, 0};
        FrameSendMsg(Child(CHILD_DOLL), DOLL_MSG_SET_POSE, (uintptr_t)pose, 0);
    }

    // Called whenever pending state, gold, rank or design may have changed. The decision itself
    // lies in VnGuildTabardAcceptEnabled; a player without a guild is passed with rank 0.
    void UpdateAccept()
    {
        const uint32_t guild = GuildCliGetPlayerGuildId();
        FrameEnable(Child(CHILD_ACCEPT),
                    VnGuildTabardAcceptEnabled(Pending(), guild != 0, ItemCliGetGold(), m_price,
                                               guild ? GuildCliGetPlayerRank() : 0, m_design, Current()));
    }

    uint32_t m_price = 0;
    uint32_t m_mode = MODE_NONE;
    uint32_t m_design[VN_TABARD_WORDS] = {};
    bool m_zoom = true; // the next press shows the close view
};

} // namespace IVnGuildDesignerFile

using namespace IVnGuildDesignerFile;

uintptr_t VnGuildTabardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnGuildDesigner>(hdr, wparam, lparam);
}
