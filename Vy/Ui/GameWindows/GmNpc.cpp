// The NPC interaction window, its dialogue page, its options and the game view's feed.
#include "Vy/Ui/GameWindows/GmNpc.h"
#include "Vy/Ui/GameWindows/GmWindow.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <vector>

namespace
{

// Turns a posted interaction into a dialogue window and sends the player's choice back. The hidden
// feed reads the post, takes down the old window and opens a new one, whose scrolling view holds
// the page. The page shows the text and gathers its options: links reported by the text control
// and options posted as messages. Options of the button type are passed up to the window, whose
// clicks come back down to the page, so answers go through the page's Answer, which sends one at
// most. Records travel by pointer and are read during the call, so what is needed later is copied.
constexpr uint32_t NPC_TITLE_STYLES = 0x300, NPC_VIEW_STYLES = 0x20300, NPC_BUTTON_STYLES = 0x40300;
constexpr uint32_t NPC_TEXT_STYLES = 0x4300, NPC_OPTION_STYLES = 0x300, NPC_TEXT_COLOR = 0xFFF0F0F0;
constexpr int32_t NPC_TITLE_TEXT_STYLE = 8, NPC_LABEL_STYLE = 3, NPC_LABEL_STYLE_HOT = 5;
constexpr uint32_t NPC_LINK_TEXT = 8;
constexpr uint32_t NPC_ART_LARGE = 144536, NPC_ART_SMALL = 144537;
constexpr uint32_t NPC_ART_HOT = 134698, NPC_ART_PLAIN = 134696;
// Value 7 has several meanings, told apart by which child sent it: a click from an option or
// button, the link list from the text, a close request from the page.
constexpr uint32_t NPC_NOTIFY_CLICKED = 7, NPC_NOTIFY_CLOSE = 7, NPC_NOTIFY_BUTTON = 8, NPC_NOTIFY_LINKS = 7;
constexpr uint32_t NPC_TIP_POSITION = 10, NPC_TIP_ANCHOR = 3;
constexpr uint32_t NPC_MSG_TEXT_COLOR = 92;
constexpr uint32_t IMAGE_LIST_MSG_INDEX = 86;
constexpr float NPC_BUTTON_MIN_WIDTH = 100, NPC_MIN_WIDTH = 272, NPC_MAX_VIEW = 350;
constexpr float NPC_ICON_GAP = 4, NPC_SKILL_ICON = 32, NPC_LABEL_MIN_HEIGHT = 16;
constexpr float NPC_TITLE_POINT_GAP = 20; // the gamepad's point right of the title
constexpr uint32_t NPC_WINDOW_GAMEPAD = FRAME_GAMEPAD_FOCUSABLE;
constexpr uint32_t NPC_OPTION_GAMEPAD = FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP;

// Null in normal use. A set table may still leave single hooks null, and those fall back to the
// real call.
const GmNpcHooks* s_hooks = nullptr;
// Shared by the options; created and released with the option class, not with a single option.
HFrameImageList s_iconLarge, s_iconSmall;

// type -> {large, image}; -1 none.
constexpr GmNpcIcon s_icons[] = {
    {true, 20},  {true, 12},  {true, 14},  {true, 2},   {true, 16},  {true, 8},  {true, 10},
    {true, 6},   {true, 22},  {true, 18},  {true, 24},  {false, 0},  {false, -1}, {false, 10},
    {false, 12}, {false, 2},  {true, 0},   {true, 2},   {false, 4},  {false, 20}, {false, 18},
    {false, 6},  {false, 8},  {true, 4},   {false, 10}, {false, 12}, {false, 14}, {false, -1},
    {false, 16},
};

// Sends the choice to whoever started the dialogue: kind 0 is a gadget, kind 1 a character, and
// each has its own message.
void ISend(uint32_t kind, uint32_t id)
{
    if (kind > 1)
        return; // neither a gadget nor a character: nobody to answer
    // The hook stands in for the real send; it is asked after the kind check, so tests see no
    // answer for an unknown kind either.
    if (s_hooks && s_hooks->answer)
        s_hooks->answer(kind, id);
    else if (kind == 0)
        CharCliSendMsg83(id);
    else if (kind == 1)
        CharCliSendMsg59(id);
}

void IOpenUrl(uint32_t urlId)
{
    if (s_hooks && s_hooks->openUrl)
        s_hooks->openUrl(urlId);
    else
        UiOpenUrlById(urlId);
}

// The option's record as it travels in its notification.
struct IOptionData
{
    // The option's label is not kept, since it belongs to the creator's record and is only read
    // while the label frame is made. A notification points at the option's own copy of this, so
    // the receiver must read it before the option goes away.
    uint32_t type, id, extra;
};

// ---- Option -----------------------------------------------------------------------------------

class CNpcOption : public CtlInstance<CNpcOption>
{
public:
    static void OnClassInit()
    {
        // The lists must be empty here; creating them twice would drop the first handles without
        // closing them.
        ASSERT_TEXT(!s_iconLarge, "!s_iconLargeImageList");
        ASSERT_TEXT(!s_iconSmall, "!s_iconSmallImageList");
        s_iconLarge = UiImageListCreate(NPC_ART_LARGE, 0, UI_ART_OP, 18, {32, 32}, {256, 128}, 26);
        s_iconSmall = UiImageListCreate(NPC_ART_SMALL, 0, UI_ART_OP, 18, {16, 16}, {128, 64}, 22);
    }
    static void OnClassShutdown()
    {
        HandleClose(s_iconLarge);
        HandleClose(s_iconSmall);
        // The handles are emptied after closing so that the asserts in OnClassInit hold if the
        // class is set up again.
        s_iconLarge = HFrameImageList();
        s_iconSmall = HFrameImageList();
    }

    // Builds one of three forms: a skill picture with its tip, a picture by type, or the label
    // alone. The create parameter is a GmNpcOption that is read only here.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmNpcOption& option = *(const GmNpcOption*)createParam;
        m_data = {(uint32_t)option.type, (uint32_t)option.id, (uint32_t)option.extra};
        if (m_data.type == GM_NPC_TYPE_SKILL)
        {
            // For the skill type `extra` is a skill id. One past the table is logged, and the
            // option still appears with its label, without picture or tip.
            if (m_data.extra < SKILLS)
            {
                const unsigned skill =
                    FrameCreate(m_frameId, NPC_OPTION_STYLES, GM_NPC_OPTION_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
                FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_data.extra, 0);
                // The picture gives up its mouse flags, as do the icon and the label below, so
                // that hovering and clicks reach the option itself, which handles them.
                FrameSetMouseFlags(skill, 0, FRAME_MOUSE_ALL);
                const GmTipSkillCreate tip = {m_data.extra, 0, 1, 0, 0};
                FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof(tip));
                FrameSetTipPosition(m_frameId, NPC_TIP_POSITION, NPC_TIP_ANCHOR, nullptr);
            }
            else
                LogMsg(LOG_ERROR, "NPC window: an option names skill %u, past the table", m_data.extra);
        }
        else if (const GmNpcIcon icon = GmNpcIconOf(m_data.type); icon.image >= 0)
        {
            const CtlImageListRec rec = {icon.large ? s_iconLarge : s_iconSmall, (uint32_t)icon.image};
            const unsigned image =
                FrameCreate(m_frameId, NPC_OPTION_STYLES, GM_NPC_OPTION_CHILD_ICON, CtlImageListProc, (uintptr_t)&rec, nullptr);
            FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
            // The plain picture's index; SetHot shows the one after it while the mouse is over the
            // option.
            m_image = (uint32_t)icon.image;
        }
        const CtlTextMlCreateParam text = {option.label};
        const unsigned label =
            FrameCreate(m_frameId, NPC_OPTION_STYLES, GM_NPC_OPTION_CHILD_LABEL, CtlTextMlProc, (uintptr_t)&text, nullptr);
        FrameSetTextStyle(label, NPC_LABEL_STYLE);
        FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
        FrameGamepadSetFlags(m_frameId, NPC_OPTION_GAMEPAD, 0);
    }

    // The width offered is what the page allows. The label gets what the picture and its gap
    // leave: with 250 offered and a skill picture, 250 - (32 + 4) = 214.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        const Vec2 icon = IconSize();
        const unsigned label = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_LABEL);
        const float room = std::max(msg->availableWidth - (icon.x > 0 ? icon.x + NPC_ICON_GAP : 0), 0.0f);
        const Vec2 text = label ? FrameMeasure(label, {room, 0}) : Vec2{0, 0};
        if (icon.x > 0)
            msg->result = {icon.x + NPC_ICON_GAP + text.x, std::max(icon.y, text.y)};
        else
            msg->result = {text.x, std::max(text.y, NPC_LABEL_MIN_HEIGHT)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            // Both sets of insets add up to 8 across and 8 down, so a press shifts the content
            // without changing the option's size.
            case FRAME_MSG_GET_INSETS:
                // The content moves by a unit while pressed.
                if (lparam)
                    *(Rect*)lparam = m_pressed ? Rect{5, 3, 3, 5} : Rect{4, 4, 4, 4};
                *result = 0;
                return true;
            case FRAME_MSG_PAINT:
            {
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                // The background belongs to one paint layer only; a request without that bit draws
                // nothing here.
                if (paint.layers & 0x1)
                    UiAddNineGrid(m_frameId, paint.outer, m_hot ? NPC_ART_HOT : NPC_ART_PLAIN, {16, 16}, UI_ART_OP,
                                  UI_ART_FLAGS, 0);
                break;
            }
            case FRAME_MSG_MOUSE_DOWN:
                if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
                    SetPressed(true);
                break;
            case FRAME_MSG_MOUSE_UP:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // A release counts only if the left button went down on this option before.
                if (m.button != FRAME_MOUSE_BUTTON_LEFT || !m_pressed)
                    break;
                // The pressed state ends before the parent is told, because the notification can
                // lead to the window closing with this option in it. Nothing touches the option's
                // fields afterwards.
                SetPressed(false);
                const Rect r = FrameGetOuterRect(m_frameId);
                // The mouse point is mapped to frame 0 to be compared with the outer rectangle. A
                // release outside cancels the click; the x0 and y0 edges belong to the option, x1
                // and y1 do not.
                const Vec2 at = FrameMapPoint(m_frameId, {m.x, m.y}, 0);
                if (at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1)
                    FrameNotifyParent(m_frameId, NPC_NOTIFY_CLICKED, (uintptr_t)&m_data, 0);
                break;
            }
            case FRAME_MSG_MOUSE_HOVER: SetHot(wparam != 0); break;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

private:
    // Zero when there is no picture; OnMeasure and Arrange take that as a sign to leave out the
    // gap as well.
    Vec2 IconSize() const
    {
        if (FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_SKILL))
            return {NPC_SKILL_ICON, NPC_SKILL_ICON};
        if (const unsigned icon = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_ICON))
            return FrameMeasureUnbounded(icon);
        return {0, 0};
    }

    void Arrange(const FrameMsgLayout& l)
    {
        const Vec2 icon = IconSize();
        float left = 0;
        // OnCreate makes at most one of the two pictures, so the label is moved right once at
        // most.
        for (const uint32_t code : {GM_NPC_OPTION_CHILD_ICON, GM_NPC_OPTION_CHILD_SKILL})
            if (const unsigned child = FrameGetChild(m_frameId, code))
            {
                FrameSetRect(child, {0, (l.clientHeight - icon.y) / 2}, icon);
                left = icon.x + NPC_ICON_GAP;
            }
        if (const unsigned label = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_LABEL))
        {
            const float w = std::max(l.clientWidth - left, 0.0f);
            // Held to the client height so that the centring below cannot give a negative offset
            // when the label is taller than the room.
            const float h = std::min(FrameMeasure(label, {w, 0}).y, l.clientHeight);
            FrameSetRect(label, {left, (l.clientHeight - h) / 2}, {w, h});
        }
    }

    void SetPressed(bool pressed)
    {
        m_pressed = pressed;
        // The insets depend on m_pressed, so the change shows only after a new layout.
        FrameRequestLayout(m_frameId);
        FrameClearContent(m_frameId);
    }

    void SetHot(bool hot)
    {
        // A repeated hover message with the same state would otherwise redraw the option for
        // nothing.
        if (hot == m_hot)
            return;
        m_hot = hot;
        // The table's indexes are even and the highlighted picture follows each one: type 0 has
        // picture 20 and shows 21 while hot. The skill picture has a highlight message of its own
        // instead.
        if (const unsigned icon = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_ICON))
            FrameSendMsg(icon, IMAGE_LIST_MSG_INDEX, m_image + (hot ? 1 : 0), 0);
        if (const unsigned skill = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_SKILL))
            FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, hot ? 1 : 0, 0);
        if (const unsigned label = FrameGetChild(m_frameId, GM_NPC_OPTION_CHILD_LABEL))
            FrameSetTextStyle(label, hot ? NPC_LABEL_STYLE_HOT : NPC_LABEL_STYLE);
        FrameClearContent(m_frameId);
    }

    IOptionData m_data = {};
    uint32_t m_image = 0;
    bool m_hot = false, m_pressed = false;
};

// ---- Dialogue page ----------------------------------------------------------------------------

class CNpcDialogPage : public CtlInstance<CNpcDialogPage>
{
public:
    // The record must have a text; the window checks this before it makes the page. Options arrive
    // later as messages, so the page registers for them here.
    void OnCreate(uintptr_t createParam)
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmNpcInteract& record = *(const GmNpcInteract*)createParam;
        ASSERT_TEXT(record.text && record.text[0], "interactMsg.codedText && interactMsg.codedText[0]");
        // Kept because an answer is sent long after the record is gone, and its kind decides which
        // client message carries it.
        m_kind = record.kind;
        const CtlTextMlCreateParam text = {record.text};
        const unsigned dialogue =
            FrameCreate(m_frameId, NPC_TEXT_STYLES, GM_NPC_PAGE_CHILD_TEXT, CtlTextMlProc, (uintptr_t)&text, nullptr);
        FrameSendMsg(dialogue, NPC_MSG_TEXT_COLOR, NPC_TEXT_COLOR, 0);
        FrameRegisterMsg(m_frameId, GM_NPC_MSG_OPTION);
        FrameRegisterMsg(m_frameId, GM_NPC_MSG_WEB_OPENED);
        FrameRegisterMsg(m_frameId, GM_NPC_MSG_WEB_OPENED2);
    }

    // Adds up the same pieces as Arrange: the dialogue, one text line and the options with the
    // gaps between them. The two must change together, or the options would no longer fit the
    // page's height.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        const float w = msg->availableWidth;
        float h = FrameGetTextHeight(m_frameId);
        if (const unsigned text = FrameGetChild(m_frameId, GM_NPC_PAGE_CHILD_TEXT))
            h += FrameMeasure(text, {w, 0}).y;
        bool first = true;
        for (const unsigned option : Options())
        {
            // The gap comes before each option except the first, so three options have two gaps, 8
            // in all.
            h += FrameMeasure(option, {std::min(w, GM_NPC_OPTION_WIDTH), 0}).y + (first ? 0 : GM_NPC_OPTION_GAP);
            first = false;
        }
        msg->result = {w, h};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            // Sent by the window when one of its buttons is clicked; wparam is the button's option
            // id.
            case GM_NPC_PAGE_MSG_ANSWER:
                Answer((uint32_t)wparam);
                *result = wparam;
                return true;
            case GM_NPC_PAGE_MSG_COUNT:
                // The count goes out twice, through lparam and as the result; the window reads the
                // one in lparam.
                if (lparam)
                    *(uint32_t*)lparam = (uint32_t)Options().size();
                *result = Options().size();
                return true;
            case GM_NPC_MSG_OPTION:
                if (wparam)
                    OnOption(*(const GmNpcOption*)wparam);
                break;
            case GM_NPC_MSG_WEB_OPENED:
            case GM_NPC_MSG_WEB_OPENED2:
                // Only a page the dialogue opened answers; one the help guide or chat opened does
                // not (the pending id is 0 then).
                if (!m_answered && m_pendingWeb)
                    Answer(m_pendingWeb);
                // Cleared even if the page has already answered, so that a later web message finds
                // nothing pending.
                m_pendingWeb = 0;
                break;
            case FRAME_MSG_GAMEPAD_POINT:
                // The gamepad goes to the first option.
                if (lparam)
                    if (const std::vector<unsigned> options = Options(); !options.empty())
                        ((FrameGamepadPointMsg*)lparam)->redirectId = options.front();
                *result = 0;
                return true;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); break;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

private:
    // New options: the gamepad's focus, when it rests on the page, is looked for again.
    void JoinGamepad()
    {
        FrameRequestLayout(m_frameId);
        FrameGamepadRefreshNode(m_frameId);
    }

    // Text links first (they stand above), then the server's options in arrival order.
    std::vector<unsigned> Options()
    {
        // The lists hold only frame ids, and a frame may be gone or on its way out while its id is
        // still listed. Measuring, layout, counting and the gamepad share this filter, so they
        // agree on what is there.
        std::vector<unsigned> out;
        for (const std::vector<unsigned>* list : {&m_links, &m_options})
            for (const unsigned option : *list)
                if (FrameIsValid(option) && !FrameIsDestroying(option))
                    out.push_back(option);
        return out;
    }

    void Answer(uint32_t id)
    {
        // A dialogue gets one answer, whichever of links, options, buttons or web pages comes
        // first; later ones are dropped. The flag is set before sending so that a call coming back
        // during the send finds it set.
        if (m_answered)
            return;
        m_answered = true;
        ISend(m_kind, id);
    }

    void OnOption(const GmNpcOption& option)
    {
        // Buttons stand in the window's bottom row, outside the scrolling view, so the page hands
        // them up. Their label is checked there, not here.
        if (option.type == GM_NPC_TYPE_BUTTON)
        {
            FrameNotifyParent(m_frameId, NPC_NOTIFY_BUTTON, (uintptr_t)&option, 0);
            return;
        }
        // The label comes from outside this window, so it is checked before a text control is
        // given it; an option that fails is logged and left out, and the dialogue goes on.
        if (!option.label || !TextValidateCoded(option.label))
        {
            LogMsg(LOG_ERROR, "NPC window: option %u without a readable label dropped", (uint32_t)option.id);
            return;
        }
        const unsigned frame =
            FrameCreate(m_frameId, NPC_OPTION_STYLES, GM_NPC_PAGE_CHILD_OPTION, GmNpcOptionProc, (uintptr_t)&option, nullptr);
        FrameSetUserData(frame, option.id);
        m_options.push_back(frame);
        JoinGamepad();
    }

    // The text control reports its links as a whole list, so the old link options are removed and
    // the new ones made from scratch. The posted options are not touched.
    void OnLinks(const CtlTextMlAnchorList& links)
    {
        for (const unsigned link : m_links)
            if (FrameIsValid(link))
                FrameDestroy(link);
        m_links.clear();
        for (uint32_t i = 0; i < links.count; ++i)
        {
            const CtlTextMlAnchor& anchor = links.anchors[i];
            const char16_t* label = anchor.text ? anchor.text : u"";
            // The label is placed as a literal inside a coded text, so it must be plain; a link
            // that is not is skipped and the rest go on.
            if (!TextIsPlainLiteral(label))
            {
                LogMsg(LOG_ERROR, "NPC window: text link %u with an unusable label dropped", anchor.id);
                continue;
            }
            // A text link becomes an ordinary option: its id is the answer, its type only has to
            // choose a picture, and extra is 0, so it names no web page.
            const GmNpcOption option = {GmNpcLinkType(anchor.id),
                                        TextEncodeStringArgs(NPC_LINK_TEXT, TEXT_PARAM_LITERAL_FIRST, label, 0), anchor.id, 0};
            const unsigned frame =
                FrameCreate(m_frameId, NPC_OPTION_STYLES, GM_NPC_PAGE_CHILD_LINK, GmNpcOptionProc, (uintptr_t)&option, nullptr);
            FrameSetUserData(frame, anchor.id);
            m_links.push_back(frame);
        }
        JoinGamepad();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GM_NPC_PAGE_CHILD_TEXT && n.notifyId == NPC_NOTIFY_LINKS && n.wparam)
            OnLinks(*(const CtlTextMlAnchorList*)n.wparam);
        else if ((n.childCode == GM_NPC_PAGE_CHILD_OPTION || n.childCode == GM_NPC_PAGE_CHILD_LINK) &&
                 n.notifyId == NPC_NOTIFY_CLICKED && n.wparam)
        {
            const IOptionData& option = *(const IOptionData*)n.wparam;
            // The close id is tested first: it closes the window without sending an answer.
            if (option.id == GM_NPC_ID_CLOSE)
                FrameNotifyParent(m_frameId, NPC_NOTIFY_CLOSE, 0, 0);
            else if (option.type == GM_NPC_TYPE_WEB && option.extra >= URL_IDS)
            {
                // No page to open: the choice is answered as it stands.
                LogMsg(LOG_ERROR, "NPC window: option %u names web address %u, past the table", option.id, option.extra);
                Answer(option.id);
            }
            else if (option.type == GM_NPC_TYPE_WEB && option.extra)
            {
                // The answer waits until the page is reported open. The id is stored before the
                // call, so a report that arrives while the call is still running finds it.
                m_pendingWeb = option.id;
                IOpenUrl(option.extra);
            }
            else
                Answer(option.id);
        }
    }

    // The dialogue across the top, a text line, then the options down the middle, 250 wide at
    // most, 4 apart.
    void Arrange(const FrameMsgLayout& l)
    {
        // Heights are counted from the bottom, so the layout starts at the client height and goes
        // down. With 300, a text of 100 and a line of 20, options of 30 lie at 150 and then 116.
        float top = l.clientHeight;
        if (const unsigned text = FrameGetChild(m_frameId, GM_NPC_PAGE_CHILD_TEXT))
        {
            const float h = FrameMeasure(text, {l.clientWidth, 0}).y;
            top -= h;
            FrameSetRect(text, {0, top}, {l.clientWidth, h});
        }
        top -= FrameGetTextHeight(m_frameId);
        const float w = std::min(l.clientWidth, GM_NPC_OPTION_WIDTH);
        bool first = true;
        for (const unsigned option : Options())
        {
            if (!first)
                top -= GM_NPC_OPTION_GAP;
            first = false;
            const float h = FrameMeasure(option, {w, 0}).y;
            top -= h;
            // Centred: an option 250 wide in a page 400 wide starts at 75. A page narrower than
            // 250 gives the option its full width.
            FrameSetRect(option, {(l.clientWidth - w) / 2, top}, {w, h});
        }
    }

    std::vector<unsigned> m_options, m_links;
    uint32_t m_kind = 0, m_pendingWeb = 0;
    bool m_answered = false;
};

// ---- Window -----------------------------------------------------------------------------------

class CNpcInteractWindow : public CGmWindow<CNpcInteractWindow>
{
    // Lets the base template reach OnNotify and Arrange, which are private here.
    friend class CGmWindow<CNpcInteractWindow>;

public:
    void OnCreate(uintptr_t createParam)
    {
        const GmNpcInteract* record = (const GmNpcInteract*)createParam;
        // A window that closes this way has neither title nor view, so the other methods look each
        // child up and do without it if it is missing.
        if (!record || !record->text || !record->text[0])
        {
            // The game view opens the window only for a text.
            CloseAtNextTick("NPC window: a window without a dialogue closes");
            return;
        }
        const uint16_t* name = nullptr;
        // The name is asked only for an agent that still exists, from the client its kind belongs
        // to. Without a name no title is made, and the layout gives its height to the view.
        if (record->agent && AvValidate(record->agent))
            name = record->kind == 0 ? GadgetCliGetName(record->agent)
                 : record->kind == 1 ? CharCliAgentGetName(record->agent)
                                     : nullptr;
        if (name)
        {
            const unsigned title = FrameCreate(m_frameId, NPC_TITLE_STYLES, GM_NPC_CHILD_TITLE, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(title, NPC_TITLE_TEXT_STYLE);
            CtlTextSetCodedText(title, name);
        }
        // The page gets the same record as the window and reads it itself while the view is being
        // created.
        const CtlViewCreate page = {0, GmNpcDialogPageProc, createParam};
        FrameCreate(m_frameId, NPC_VIEW_STYLES, GM_NPC_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        FrameGamepadSetFlags(m_frameId, NPC_WINDOW_GAMEPAD, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // This method hides the base class's, so all messages but the gamepad's question have to
        // be passed on by hand.
        if (hdr.msgId != FRAME_MSG_GAMEPAD_POINT)
            return CGmWindow<CNpcInteractWindow>::OnMessage(hdr, wparam, lparam, result);
        if (lparam)
            AnswerGamepad((FrameGamepadPointMsg*)lparam);
        *result = 0;
        return true;
    }

    // The width is the buttons' row but at least 272: two buttons of up to 100 give 272, three
    // give 300.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        float buttons = 0, row = 0;
        for (const unsigned button : Buttons())
        {
            const Vec2 s = FrameMeasureUnbounded(button);
            buttons += std::max(s.x, NPC_BUTTON_MIN_WIDTH);
            row = std::max(row, s.y);
        }
        const unsigned title = FrameGetChild(m_frameId, GM_NPC_CHILD_TITLE);
        const float titleHeight = title ? FrameMeasureUnbounded(title).y : 0;
        const float w = std::max(NPC_MIN_WIDTH, buttons);
        const float used = row + titleHeight + FrameGetTextHeight(m_frameId);
        // The view gets what the title, the text line and the buttons leave, 350 at most. With 80
        // used, 400 available leave 320, while 600 would leave 520 and are cut to 350. An
        // available height of 0 or less means no limit was given.
        const float room = msg->availableHeight > 0 ? std::min(std::max(msg->availableHeight - used, 0.0f), NPC_MAX_VIEW)
                                                    : NPC_MAX_VIEW;
        const unsigned view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW);
        msg->result = {w, used + (view ? FrameMeasure(view, {w, room}).y : 0)};
    }

private:
    // The gamepad's focus: the newest button, else the view while its page has options, else the
    // point right of the title; with none of them there is nothing to point at.
    void AnswerGamepad(FrameGamepadPointMsg* answer)
    {
        const std::vector<unsigned> buttons = Buttons();
        const unsigned view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW);
        const unsigned page = view ? CtlViewGetPageFrame(view) : 0;
        uint32_t options = 0;
        // The page writes its count through lparam. Without a page the count stays 0 and the view
        // is not offered as a target.
        if (page)
            FrameSendMsg(page, GM_NPC_PAGE_MSG_COUNT, 0, (uintptr_t)&options);
        if (!buttons.empty())
            answer->redirectId = buttons.front();
        else if (options)
            answer->redirectId = view;
        else if (m_titlePoint.x > 0)
        {
            answer->x = m_titlePoint.x;
            answer->y = m_titlePoint.y;
        }
        else
            answer->handled = 1;
    }

    // Newest first: it sits at the right.
    std::vector<unsigned> Buttons()
    {
        // As in the page, frames that are gone or being destroyed are left out, so they take no
        // room and get no focus.
        std::vector<unsigned> out;
        for (const unsigned button : m_buttons)
            if (FrameIsValid(button) && !FrameIsDestroying(button))
                out.push_back(button);
        return out;
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        const unsigned view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW);
        if (n.childCode == GM_NPC_CHILD_BUTTON && n.notifyId == NPC_NOTIFY_CLICKED)
        {
            // The button does not answer by itself: its id goes through the page, so a button and
            // an option cannot both send an answer.
            if (const unsigned page = view ? CtlViewGetPageFrame(view) : 0)
                FrameSendMsg(page, GM_NPC_PAGE_MSG_ANSWER, FrameGetUserData(n.childId), 0);
        }
        else if (n.childCode == GM_NPC_CHILD_VIEW && n.notifyId == NPC_NOTIFY_CLOSE && !n.wparam)
            FrameClose(m_frameId);
        else if (n.childCode == GM_NPC_CHILD_VIEW && n.notifyId == NPC_NOTIFY_BUTTON && n.wparam)
        {
            const GmNpcOption& option = *(const GmNpcOption*)n.wparam;
            // The page passes buttons up without looking at their label, so the check has to be
            // made here.
            if (!option.label || !TextValidateCoded(option.label))
            {
                LogMsg(LOG_ERROR, "NPC window: button %u without a readable label dropped", (uint32_t)option.id);
                return;
            }
            const unsigned button =
                FrameCreate(m_frameId, NPC_BUTTON_STYLES, GM_NPC_CHILD_BUTTON, UiCtlBtnFrameProc, 0, nullptr);
            CtlBtnSetCodedText(button, option.label);
            FrameSetUserData(button, option.id);
            // Put in front because Arrange fills the row from the right and the gamepad takes the
            // first entry; both rely on this order.
            m_buttons.insert(m_buttons.begin(), button);
            FrameRequestLayout(m_frameId);
        }
    }

    // The title at the top left, a text line, the view, and the buttons' row at the bottom from
    // the right edge leftwards, each at least 100 wide.
    void Arrange(const FrameMsgLayout& l)
    {
        float top = l.clientHeight;
        if (const unsigned title = FrameGetChild(m_frameId, GM_NPC_CHILD_TITLE))
        {
            const Vec2 s = FrameMeasureUnbounded(title);
            top -= s.y;
            FrameSetRect(title, {0, top}, s);
            // A point 20 right of the title and halfway up it: a title 120 by 24 whose lower edge
            // is at 276 gives {140, 288}.
            m_titlePoint = {s.x + NPC_TITLE_POINT_GAP, top + s.y / 2};
        }
        top -= FrameGetTextHeight(m_frameId);
        // With 300 across and buttons measuring 80 and 130, the first is widened to 100 and starts
        // at 200, the second starts at 70.
        float right = l.clientWidth, row = 0;
        for (const unsigned button : Buttons())
        {
            const Vec2 s = FrameMeasureUnbounded(button);
            const float w = std::max(s.x, NPC_BUTTON_MIN_WIDTH);
            right -= w;
            FrameSetRect(button, {right, 0}, {w, s.y});
            row = std::max(row, s.y);
        }
        if (const unsigned view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW))
            FrameSetRect(view, {0, row}, {l.clientWidth, std::max(top - row, 0.0f)});
    }

    std::vector<unsigned> m_buttons;
    Vec2 m_titlePoint = {0, 0}; // kept by the layout; x 0 without a title
};

// ---- Feed -------------------------------------------------------------------------------------

class CNpcFeed : public CtlInstance<CNpcFeed>
{
public:
    void OnCreate(uintptr_t)
    {
        // The frame only listens, so it hides itself; it opens the dialogue on its parent, the
        // game view.
        FrameRegisterMsg(m_frameId, GM_NPC_MSG_INTERACT);
        FrameShow(m_frameId, false);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        GmNpcInteract record = {};
        if (hdr.msgId != GM_NPC_MSG_INTERACT || !GmNpcReadInteraction(wparam, &record))
            return false;
        const unsigned view = FrameGetParent(m_frameId);
        // A new dialogue closes the floating windows and replaces the window; an empty one
        // removes it.
        const bool text = record.text && record.text[0];
        if (text)
            GmViewClosePopups(view);
        // The old window is taken down even when a new text follows, so that a fresh window and
        // page are created, with no options and no answer sent yet.
        GmViewDialogShow(view, GM_DLG_NPC_INTERACT, false, 0);
        if (text)
        {
            GmViewRememberDialogueTarget(record.agent);
            // The record is a local, so the window and its page must take what they need from it
            // while they are created.
            GmViewDialogShow(view, GM_DLG_NPC_INTERACT, true, (uintptr_t)&record);
        }
        return false;
    }
};

} // namespace

bool GmNpcReadInteraction(uintptr_t payload, GmNpcInteract* out)
{
    if (!payload)
        return false;
    // The character client posts words {1, agent, text}; the gadget client its record
    // {0, agent, text} of two 32-bit fields and a pointer. The first 32 bits tell them apart.
    const uint32_t kind = *(const uint32_t*)payload;
    if (kind == 1)
    {
        const uintptr_t* words = (const uintptr_t*)payload;
        *out = {1, (uint32_t)words[1], (const uint16_t*)words[2]};
    }
    else if (kind == 0)
    {
        const GadgetTextMsg& m = *(const GadgetTextMsg*)payload;
        *out = {0, m.value, (const uint16_t*)m.text};
    }
    else
    {
        LogMsg(LOG_ERROR, "NPC window: an interaction of kind %u ignored", kind);
        // False means the post is ignored and an open dialogue stays as it is; `out` is not
        // written.
        return false;
    }
    if (out->text && !TextValidateCoded(out->text))
    {
        LogMsg(LOG_ERROR, "NPC window: an interaction whose text does not read closes the window");
        // Unlike an unknown kind this still returns true: with a null text the feed takes the
        // present window down and opens none.
        out->text = nullptr;
    }
    return true;
}

uint32_t GmNpcLinkType(uint32_t linkId)
{
    // The type only decides the picture. By s_icons, link 127 gets small picture 14, 128 gets 2,
    // 130 gets 6, and other links get 0.
    switch (linkId)
    {
        case 127: return 26;
        case 128: return 15;
        case 130: return 21;
        default: return 11;
    }
}

GmNpcIcon GmNpcIconOf(uint32_t type)
{
    // The table covers types 0 to 28. A later type gets image -1, which the option takes as no
    // picture.
    return type < sizeof(s_icons) / sizeof(s_icons[0]) ? s_icons[type] : GmNpcIcon{false, -1};
}

uintptr_t GmNpcInteractWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CNpcInteractWindow::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmNpcDialogPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CNpcDialogPage::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmNpcOptionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CNpcOption::FrameProc(hdr, wparam, lparam);
}

uintptr_t GmNpcFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CNpcFeed::FrameProc(hdr, wparam, lparam);
}

void GmNpcSetHooksForTests(const GmNpcHooks* hooks)
{
    // Only the pointer is stored, so the hooks must outlive their use; null restores the real
    // calls.
    s_hooks = hooks;
}
