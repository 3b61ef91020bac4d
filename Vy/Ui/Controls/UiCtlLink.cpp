// Web links and address buttons: text buttons that open web addresses through the interface
// root, and the callout button.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Ui.h"

#include "Vy/Const/ConstMission.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace
{

// ---- Address buttons --------------------------------------------------------------------------

struct IUrlRow
{
    // Passed to UiOpenUrlById when the button is pressed.
    uint32_t urlId;
    // Text id of the caption on the button.
    uint32_t captionId;
};

// The row number is what callers pass as create parameter or with UI_URL_MSG_SET, so rows must not
// be reordered. Captions may repeat with different addresses: rows 0 and 5 share 40153 but open 26
// and 31.
constexpr IUrlRow s_urlInfo[UI_URL_BUTTONS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// ---- Web links --------------------------------------------------------------------------------

constexpr unsigned URL_CHARS = 256;
constexpr uint32_t WEB_LINK_CAPTION_STRING = 3;
constexpr uint32_t WEB_LINK_TIP_STRING = 8;
// The address a new link points to until it is told otherwise.
constexpr uint32_t WEB_LINK_DEFAULT_URL = 4;
constexpr uint32_t WEB_LINK_WIKI_URL = 20;
constexpr uint32_t WEB_LINK_CHILD_CAPTION = 0;
constexpr uint32_t WEB_LINK_PLACE_FLAGS = 196;
// Adds 8 to the measured height of the link.
constexpr uint32_t WEB_LINK_STYLE_TALL = 0x1000;

// Upper bounds for the ids that the link messages accept; a valid id is below its bound.
constexpr uint32_t CHALLENGES = 1452;
constexpr uint32_t MISSIONS = 877;
constexpr uint32_t MISSION_MAPS = 2;
constexpr uint32_t SKILLS = 3436;
constexpr uint32_t CHAR_PROFESSIONS = 11;
constexpr uint32_t MISSION_TYPE_EXPLORABLE = 2;

enum ILinkType : uint32_t
{
    LINK_URL = 0,
    LINK_QUEST = 1,
    LINK_GUILD = 2,
    LINK_MISSION = 3,
    LINK_SKILL = 4,
    LINK_PROFESSION = 5,
    // Doubles as the mark of a link whose target has not been set. IWebLinkUrl asserts against it.
    LINK_TYPES = 6,
};

// State of one web link. The type decides which fields count: guildName for a guild, linkId with
// missionMap for a mission, and linkId alone for the rest.
struct IWebLink
{
    unsigned frameId = 0;
    uint32_t pageIsAvailable = 1;
    uint32_t linkType = LINK_TYPES;
    // Holds the name with its terminator, so a usable name has a count of at least 2.
    TArray<char16_t> guildName;
    uint32_t linkId = 0;
    uint32_t missionMap = 0;
};

// Gives null when there is no parameter slot or nothing has been stored in it yet.
IWebLink* ILinkOf(const FrameMsgHdr& hdr)
{
    return hdr.param ? (IWebLink*)*hdr.param : nullptr;
}

// Turns the link's target into an address. A LINK_URL target is built directly from its id; every
// other type first writes a page name, and the shared call near the end joins that to the wiki
// address.
void IWebLinkUrl(const IWebLink& link, char* url, unsigned chars)
{
    ASSERT_TEXT(url, "urlText");
    ASSERT_TEXT(chars, "charCount");
    ASSERT_TEXT(link.linkType != LINK_TYPES, "LINK_TYPES != m_linkType");
    // Emptied first so that the assertion at the end can tell whether an address was written.
    url[0] = 0;
    char page[URL_CHARS];
    switch (link.linkType)
    {
        case LINK_URL:
            UrlBuild(link.linkId, "", chars, url);
            break;
        case LINK_QUEST:
            StrPrintfAnsi(page, URL_CHARS, "Game_link:Quest_%u", link.linkId);
            break;
        case LINK_GUILD:
        {
            // The count includes the terminator, so 1 would be an empty name.
            ASSERT_TEXT(link.guildName.Count() > 1, "guildName");
            // The name is turned into UTF-8 before escaping, because escaping works on single
            // bytes. Both buffers are sized from the very string they will receive.
            const unsigned bytes = StrUtf8Bytes(link.guildName.Ptr());
            TArray<char> utf8;
            utf8.SetCount(bytes);
            StrToUtf8(utf8.Ptr(), link.guildName.Ptr(), bytes);
            TArray<char> escaped;
            escaped.SetCount(UrlEscapeSize(utf8.Ptr()));
            UrlEscape(escaped.Ptr(), utf8.Ptr(), escaped.Count());
            StrPrintfAnsi(page, URL_CHARS, "Guild:%s", escaped.Ptr());
            break;
        }
        case LINK_MISSION:
        {
            const ConstMissionClientData* data = ConstMissionGetClientData(link.linkId);
            // Map 0 is an outpost whatever the mission's data says. For other maps the data
            // decides, and a mission without data counts as an ordinary one: id 12 on map 1 then
            // gives "Game_link:Mission_12".
            const char* format = link.missionMap == 0 ? "Game_link:Outpost_%u"
                                 : data && data->mapType == MISSION_TYPE_EXPLORABLE
                                     ? "Game_link:Explorable_%u"
                                     : "Game_link:Mission_%u";
            StrPrintfAnsi(page, URL_CHARS, format, link.linkId);
            break;
        }
        case LINK_SKILL:
            StrPrintfAnsi(page, URL_CHARS, "Game_link:Skill_%u", link.linkId);
            break;
        case LINK_PROFESSION:
            StrPrintfAnsi(page, URL_CHARS, "Game_link:Skills_for_profession_%u", link.linkId);
            break;
        default:
            break;
    }
    // LINK_URL has already filled url and leaves page unset, so it must not come through here.
    if (link.linkType != LINK_URL)
        UrlBuild(WEB_LINK_WIKI_URL, page, chars, url);
    ASSERT_TEXT(url[0], "urlText[0]");
}

// The address as the tooltip shows it: without its scheme, a wiki address by its host alone.
// Addresses may be secure ones: "https://" goes as "http://" does, so that the cut at the first
// "/" leaves the host and not the scheme.
void IWebLinkUpdateTip(const IWebLink& link)
{
    char url[URL_CHARS];
    // The text is cut up in this local copy, so the address that a click opens stays whole.
    IWebLinkUrl(link, url, URL_CHARS);
    char* shown = url;
    if (!StrCmpIAnsi(shown, "http://", 7))
        shown += 7;
    else if (!StrCmpIAnsi(shown, "https://", 8))
        shown += 8;
    // Tested after the scheme is gone, so that the first slash found is the one behind the host.
    // Other addresses are shown with their path.
    if (UiUrlIsWiki(shown))
        for (char* p = shown; *p; ++p)
            if (*p == '/')
            {
                *p = 0;
                break;
            }
    // As many characters as url has bytes are enough, since UTF-8 never needs fewer bytes than
    // UTF-16 needs units.
    char16_t wide[URL_CHARS];
    StrFromUtf8(wide, shown, URL_CHARS);
    // The tip belongs to the caption child, which covers the link; without that child there is
    // nowhere to put it.
    const unsigned caption = FrameGetChild(link.frameId, WEB_LINK_CHILD_CAPTION);
    if (caption)
        UiTipSetText(caption, UI_TIP_WIDTH_WIDE,
                     TextEncodeStringArgs(WEB_LINK_TIP_STRING, TEXT_PARAM_LITERAL_FIRST, wide, 0));
}

// The one place where a link gets a new target; creation and all target messages go through it. It
// stores the target and then rebuilds the tip from it.
void IWebLinkSet(IWebLink* link, uint32_t type, uint32_t id, uint32_t missionMap = 0,
                 const char16_t* guild = nullptr)
{
    // A change of type wipes what the old type left behind, so that a guild name, for example,
    // does not outlive its guild link.
    if (link->linkType != type)
    {
        link->guildName.Clear();
        link->linkId = 0;
        link->missionMap = 0;
        link->linkType = type;
    }
    link->linkId = id;
    link->missionMap = missionMap;
    if (guild)
    {
        // Emptied before the append so that a second guild replaces the first. The extra 1 copies
        // the terminator, which IWebLinkUrl relies on.
        link->guildName.SetCount(0);
        link->guildName.Append(guild, StrLen(guild) + 1);
    }
    const bool wasAvailable = link->pageIsAvailable == 1;
    link->pageIsAvailable = 1;
    if (!wasAvailable)
        FrameNotifyParent(link->frameId, 7, 1, 0);
    if (FrameIsValid(link->frameId))
        IWebLinkUpdateTip(*link);
}

// Handles the link's own messages. The target messages check their id against its bound and then
// call IWebLinkSet; the rest read or write the caption and the availability flag. The result tells
// whether the message was known.
bool IWebLinkMsg(IWebLink* link, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned caption = FrameGetChild(hdr.frameId, WEB_LINK_CHILD_CAPTION);
    switch (hdr.msgId)
    {
        case UI_WEB_LINK_MSG_URL:
            ASSERT_TEXT(wparam != URL_ID_NONE, "urlId != URL_ID_NONE");
            ASSERT_TEXT(wparam < URL_IDS, "urlId < URL_IDS");
            IWebLinkSet(link, LINK_URL, (uint32_t)wparam);
            return true;
        case UI_WEB_LINK_MSG_QUEST:
            ASSERT_TEXT(wparam < CHALLENGES, "challengeId < CHALLENGES");
            IWebLinkSet(link, LINK_QUEST, (uint32_t)wparam);
            return true;
        case UI_WEB_LINK_MSG_GUILD:
        {
            // The name must be neither null nor empty. It is copied into the link, so the caller's
            // string is needed only during the call.
            const char16_t* name = (const char16_t*)wparam;
            ASSERT_TEXT(name, "guildName");
            ASSERT_TEXT(name[0], "guildName[0]");
            IWebLinkSet(link, LINK_GUILD, 0, 0, name);
            return true;
        }
        case UI_WEB_LINK_MSG_MISSION:
        {
            // A mission needs two values, so wparam points to a record here and is not the id
            // itself.
            const UiWebLinkMission& msg = *(const UiWebLinkMission*)wparam;
            ASSERT_TEXT(msg.missionId < MISSIONS, "msg.missionId < MISSIONS");
            ASSERT_TEXT(msg.missionMap < MISSION_MAPS, "msg.missionMap < MISSION_MAPS");
            IWebLinkSet(link, LINK_MISSION, msg.missionId, msg.missionMap);
            return true;
        }
        case UI_WEB_LINK_MSG_SKILL:
            ASSERT_TEXT(wparam < SKILLS, "skillId < SKILLS");
            IWebLinkSet(link, LINK_SKILL, (uint32_t)wparam);
            return true;
        case UI_WEB_LINK_MSG_PROFESSION:
            ASSERT_TEXT(wparam < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
            IWebLinkSet(link, LINK_PROFESSION, (uint32_t)wparam);
            return true;
        case UI_WEB_LINK_MSG_GET_CAPTION:
        {
            // Asks for the length first and then for the text, with one more element for the
            // terminator: a length of 8 gives 9 elements. Without a caption child or text the
            // caller receives an empty string.
            TArray<char16_t>* out = (TArray<char16_t>*)lparam;
            ASSERT_TEXT(out, "decodedText");
            uint32_t length = 0;
            if (caption)
                FrameSendMsg(caption, 88, (uintptr_t)&length, 0);
            out->SetCount(length + 1);
            (*out)[0] = 0;
            if (caption && length)
            {
                const CtlMsgPair pair = {(uintptr_t)out->Ptr(), length + 1};
                FrameSendMsg(caption, 87, (uintptr_t)&pair, 0);
            }
            return true;
        }
        case UI_WEB_LINK_MSG_GET_AVAILABLE:
            ASSERT_TEXT(lparam, "pageIsAvailable");
            *(uint32_t*)lparam = link->pageIsAvailable;
            return true;
        case UI_WEB_LINK_MSG_SET_CAPTION:
            if (caption)
                CtlTextBtnSetCodedText(caption, (const uint16_t*)wparam);
            return true;
        default:
            return false;
    }
}

// Gives the caption the whole client area as its margins.
void IWebLinkLayout(unsigned frameId, const FrameMsgLayout& layout)
{
    const unsigned caption = FrameGetChild(frameId, WEB_LINK_CHILD_CAPTION);
    if (!caption)
        return;
    Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    FramePlaceInMargins(caption, WEB_LINK_PLACE_FLAGS, &margins, nullptr);
}

// ---- Callout button ---------------------------------------------------------------------------

constexpr uint32_t CALLOUT_CHILD_BUTTON = 0;
// Replaces the low 12 style bits that the callout frame has for itself.
constexpr uint32_t CALLOUT_BUTTON_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PASS_LAYOUT;
constexpr uint32_t CALLOUT_MOUSE_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE;

} // namespace

// A text button tied to one row of s_urlInfo. The parameter slot holds the row number itself and
// not a pointer, so there is nothing to free.
uintptr_t UiCtlUrlFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            // Has to come before the table is read for the caption just below.
            ASSERT_TEXT(msg->createParam < UI_URL_BUTTONS, "url < arrsize(s_urlInfo)");
            msg->baseProc = CtlTextBtn;
            // The base button is created with the caption in place of the row number, which would
            // mean nothing to it.
            msg->baseCreateParam =
                (uintptr_t)TextEncodeString(s_urlInfo[msg->createParam].captionId);
            return 0;
        }
        // On create, wparam points to the create parameter, here the row that the class-create
        // step has checked.
        case FRAME_MSG_CREATE:
            *hdr.param = wparam ? *(const uintptr_t*)wparam : 0;
            break;
        case FRAME_MSG_NOTIFY_SELF:
            // Notification 7 from the button itself opens the address of the current row.
            if (((const FrameNotifyMsg*)wparam)->notifyId == 7)
            {
                ASSERT_TEXT(*hdr.param < UI_URL_BUTTONS, "m_url < arrsize(s_urlInfo)");
                UiOpenUrlById(s_urlInfo[*hdr.param].urlId);
            }
            break;
        case UI_URL_MSG_SET:
            // The row comes from the caller: one outside the table is refused, not read.
            if (wparam >= UI_URL_BUTTONS)
            {
                LogMsg(LOG_ERROR, "Address button row %u of %u refused", (unsigned)wparam,
                       UI_URL_BUTTONS);
                // Returning here leaves both caption and row as they were, so the button still
                // opens what it shows.
                return 0;
            }
            // Caption and row change together; with only one of them updated, the button would
            // open an address other than the one it names.
            CtlTextBtnSetCodedText(hdr.frameId, TextEncodeString(s_urlInfo[wparam].captionId));
            *hdr.param = wparam;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Gives a text button the link colours at creation and leaves everything else to the default.
// Messages 89 and 91 take the address of a colour, hence the locals.
uintptr_t UiUrlLinkClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uint32_t color = UI_LINK_COLOR, hover = UI_LINK_HOVER_COLOR;
        FrameSendMsg(hdr.frameId, 89, (uintptr_t)&color, 0);
        FrameSendMsg(hdr.frameId, 91, (uintptr_t)&hover, 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A link that can be pointed at different targets. A caption child shows the text and takes the
// clicks; the IWebLink in the parameter slot says where they lead.
uintptr_t UiCtlWebLinkFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IWebLink* link = ILinkOf(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!link, "!*hdr.param");
            link = new IWebLink;
            link->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)link;
            // The caption has to exist before IWebLinkSet runs, because the tip is attached to it.
            FrameCreate(hdr.frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT,
                        WEB_LINK_CHILD_CAPTION, CtlTextBtn,
                        (uintptr_t)TextEncodeString(WEB_LINK_CAPTION_STRING), nullptr);
            // Destroying the frame deletes link. If the frame did not survive the creation of its
            // child, link must not be touched again.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            // Gives the link a real target right away, so that a click or a tip update does not
            // meet the unset type.
            IWebLinkSet(link, LINK_URL, WEB_LINK_DEFAULT_URL);
            // Asks for scale changes, which are answered below by setting the tip anew.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_SCALE_OPTION);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete link;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Notifications from other children are ignored, as are those that arrive without
            // state.
            if (!link || n.childCode != WEB_LINK_CHILD_CAPTION)
                return 0;
            if (n.notifyId == 7)
            {
                ASSERT_TEXT(link->pageIsAvailable, "m_pageIsAvailable");
                char url[URL_CHARS];
                // The address is built at the click from the current target and not kept, so it
                // cannot lag behind a change.
                IWebLinkUrl(*link, url, URL_CHARS);
                UiOpenUrl(url);
            }
            else if (n.notifyId == 9)
                FrameNotifyParent(hdr.frameId, 8, n.wparam, 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT:
            IWebLinkLayout(hdr.frameId, *(const FrameMsgLayout*)wparam);
            return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // The link is as large as its caption asks for. Without a caption the result keeps
            // what the message came with.
            if (const unsigned caption = FrameGetChild(hdr.frameId, WEB_LINK_CHILD_CAPTION))
                msg->result = FrameMeasure(caption, {msg->availableWidth, msg->availableHeight});
            // A caption 20 high makes a tall link 28 high.
            if (hdr.styles & WEB_LINK_STYLE_TALL)
                msg->result.y += 8;
            return 0;
        }
        case FRAME_MSG_SCALE_OPTION:
            if (link)
                IWebLinkUpdateTip(*link);
            return 0;
        default:
            // The range test relies on the link's message ids being consecutive, with
            // UI_WEB_LINK_MSG_URL first and UI_WEB_LINK_MSG_SET_CAPTION last. An id added outside
            // this range would not reach IWebLinkMsg.
            if (hdr.msgId >= UI_WEB_LINK_MSG_URL && hdr.msgId <= UI_WEB_LINK_MSG_SET_CAPTION)
            {
                if (link)
                    IWebLinkMsg(link, hdr, wparam, lparam);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Puts a button inside a tip frame and makes the pair act as one control: enabling, measuring and
// control messages go down to the button, and its notifications go up to the parent.
uintptr_t UiCtlCalloutBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Messages may come without a frame, and the button does not exist before create has run, so
    // it can be 0 below.
    const unsigned button = hdr.frameId ? FrameGetChild(hdr.frameId, CALLOUT_CHILD_BUTTON) : 0;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlTipFrameProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The engine button takes its coded caption in a record.
            const CtlBtnCreateParam caption = {
                (const uint16_t*)(wparam ? *(const uintptr_t*)wparam : 0)};
            // The callout's styles above the low 12 bits go on to the button: 0x12345 contributes
            // 0x12000. The caption record lives on the stack, so it is valid only while this call
            // runs.
            const unsigned created = FrameCreate(
                hdr.frameId, (hdr.styles & ~0xFFFu) | CALLOUT_BUTTON_STYLES, CALLOUT_CHILD_BUTTON,
                UiCtlBtnFrameProc, caption.codedText ? (uintptr_t)&caption : 0, nullptr);
            // Tested again because the new button may already be gone when the call returns.
            if (created && FrameIsValid(created))
                FrameSetClassFlags(created, UiCtlBtnFrameProc, UI_BTN_CLASS_SMALL, 0);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        {
            const bool enabled = wparam != 0;
            if (button)
                FrameEnable(button, enabled);
            // Frame and button change together. Enabling adds the left-button and move flags and
            // clears none; disabling adds none and clears them all, so neither part reacts to the
            // mouse alone.
            for (unsigned id : {hdr.frameId, button})
                if (id && FrameIsValid(id))
                    FrameSetMouseFlags(id, enabled ? CALLOUT_MOUSE_FLAGS : 0,
                                       enabled ? 0 : 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_GET_INSETS:
        {
            // The tip's own insets must be filled in first, as the next step lowers each of them
            // by 2: an inset of 8 becomes 6.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            Rect& m = *(Rect*)lparam;
            m = {m.x0 - 2, m.y0 - 2, m.x1 - 2, m.y1 - 2};
            return result;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Passes the button's notifications above 6 on unchanged, as if the callout had sent
            // them itself. Lower ones stop here.
            if (n.childCode == CALLOUT_CHILD_BUTTON && n.notifyId > 6)
                FrameNotifyParent(hdr.frameId, n.notifyId, n.wparam, n.lparam);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            // The size the button asks for is the size of the callout's content.
            if (button)
                msg->result = FrameMeasure(button, {msg->availableWidth, msg->availableHeight});
            return 0;
        }
        default:
            // Control messages go straight to the button, so callers can treat the callout as if
            // it were one. With no button the answer is 0.
            if (hdr.msgId >= FRAME_MSG_EX)
                return button ? FrameSendMsg(button, hdr.msgId, wparam, lparam) : 0;
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
