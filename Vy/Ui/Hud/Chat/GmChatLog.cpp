// The chat log and its lines.
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/OsTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <cmath>
#include <vector>

namespace
{

// Keeps the chat lines as items of a scrolling list and decides when each is shown, faded or
// rewritten. New messages and the stored history both end in IAddLine, which creates an item or
// reuses the oldest, gives it the coded text and starts its timer. The item puts its prefix in
// front and hands the text to a text control, whose notification brings the decoded text back for
// the mark-up rewrite. Questions and reports of a line travel up through list and view to the log.
// An item's child code is also its timer id, so the two must stay equal.
constexpr uint32_t VIEW_STYLES = 0x92080;
constexpr uint32_t LINE_TEXT_STYLES = 0x8200;
constexpr float LINE_SECONDS = 18.5f;
// Added to the wait before it: in the log-only state a line starts to fade at 18.5 s and is gone
// at 21 s.
constexpr float FADE_SECONDS = 2.5f;
constexpr uint32_t FADE_AT_ONCE = 4;
constexpr uint32_t STAMP_COLOUR = 0xC8FFFFFF;
// This and the next two go from a line to the log; NOTIFY_WHISPER goes from the log to the window.
constexpr uint32_t NOTIFY_DISCLAIMER = 49;
constexpr uint32_t NOTIFY_NAME = 50;
constexpr uint32_t NOTIFY_EMPTY = 51;
constexpr uint32_t NOTIFY_WHISPER = 7;
constexpr uint32_t MSG_RESCALE = 76;
constexpr uint32_t SENDER_ANCHOR = 1;

// One per log frame, owned through the frame's param slot: made on create, deleted on destroy.
struct IChatLog
{
    unsigned frameId = 0;
    // Counts items created, not lines received. It is also the child code of the next new item, so
    // codes run from 0 to 511 and the count then stays at 512.
    unsigned itemCount = 0;
    bool expanded = false;
    // Indexed by template type, which is also the key of the decode request that fills it.
    std::u16string disclaimers[ACCOUNT_TEMPLATE_TYPES];
};

// Belongs to a list item rather than to one chat line: once the log is full the same object is
// given new content again and again, so whatever depends on the content must be reset in
// ISetContent.
struct IChatLine
{
    unsigned frameId = 0;
    // The text control, made with the line (child code 0); layout asks for it at every pass.
    unsigned text = 0;
    uint32_t commType = 3;
    bool timedOut = false;
    // Known only after a rewrite; until then a line counts as having text.
    bool empty = false;
    // The links of the text now shown, searched by anchor id when one is clicked.
    std::vector<GmChatQuote> quotes;
    // The content as it was set: a time-stamp change sets it again from here.
    std::vector<uint16_t> coded;
    uint64_t time = 0;
    // What the text control was last given (prefix and content) and what it shows of it after
    // the mark-up rewrite: a redecode whose rewrite comes out the same leaves the control, its
    // line breaks and its measure alone.
    std::vector<uint16_t> given;
    std::u16string shown;
    bool shownKnown = false;
    // Number of the latest check. New content and each new check raise it, so an answer with an
    // older number can be told apart and dropped.
    uint32_t checkKey = 0;
    // A changed text's rewrite from the check, handed to the control with the decoded text it
    // came from: the control's rewrite notification takes it instead of rewriting again.
    bool handing = false;
    TArray<char16_t> handed{128};
    std::vector<GmChatQuote> handedQuotes;
};

// The line's text control by its kept id, without a look-up in the child table; 0 once the
// control is gone (an id is only taken again by a later frame, which is not the line's child 0).
unsigned ILineText(const IChatLine* line)
{
    const unsigned text = line->text;
    return text && FrameIsValid(text) && FrameGetParent(text) == line->frameId &&
                   FrameGetChildCode(text) == 0
               ? text
               : 0;
}

// The list page's padding: room for the scroll bar's side.
uintptr_t IChatLogPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GET_INSETS && lparam)
    {
        *(Rect*)lparam = {12, 0, 0, 0};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned IView(unsigned logFrame)
{
    return FrameGetChild(logFrame, 0);
}

unsigned IPage(unsigned logFrame)
{
    const unsigned view = IView(logFrame);
    return view ? CtlViewGetPageFrame(view) : 0;
}

bool IHidden(uint32_t commType)
{
    return ChatLogIsChannelFiltered(commType);
}

void ISetOpacity(unsigned frame, float opacity)
{
    // Start and end are the same and the duration is zero, so the opacity is set rather than
    // animated.
    FrameFadeOpacity(frame, opacity, opacity, 0, FADE_AT_ONCE);
}

CtlViewBarData IBar(unsigned view)
{
    // Zeroed first, then filled through a word pointer: the struct must keep the layout the view
    // writes.
    CtlViewBarData bar = {};
    CtlViewGetScrollBar3Data(view, (uint32_t*)&bar);
    return bar;
}

void IScrollToEnd(unsigned logFrame)
{
    if (const unsigned view = IView(logFrame))
        CtlViewSetScrollBar3Pos(view, IBar(view).max);
}

// A snapshot of the item ids in list order, so callers can show, hide and message items without
// disturbing the walk. Page 0 gives an empty list.
std::vector<unsigned> IItems(unsigned page)
{
    std::vector<unsigned> items;
    for (unsigned item = page ? CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_FIRST, 0, nullptr)
                              : 0;
         item; item = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, item))
        items.push_back(item);
    return items;
}

void IShowLine(unsigned page, unsigned item, bool current)
{
    // The comm type is read from the item's user data, where IAddLine put it, so the filter needs
    // no question to the line.
    const uint32_t commType = (uint32_t)FrameGetUserData(item);
    const bool show = current && FrameSendMsg(item, CHAT_LINE_MSG_HAS_TEXT, 0, 0) && !IHidden(commType);
    CtlFrameListShowItem(page, FrameGetChildCode(item), show);
}

// Puts one line at the end of the log. The coded text is needed only during the call, as the line
// copies it.
void IAddLine(IChatLog* log, uint32_t commType, const uint16_t* coded, uint64_t time, bool restored)
{
    ASSERT_TEXT(log->itemCount <= CHAT_LOG_LINES, "m_itemCount <= CHAT_LOG_SIZE");
    const unsigned page = IPage(log->frameId);
    if (!page)
        return;
    unsigned item = 0;
    if (log->itemCount < CHAT_LOG_LINES)
    {
        item = CtlFrameListCreateItem(page, 0, log->itemCount, GmChatLineProc, 0);
        if (!item)
            return;
        FrameSetMouseFlags(item, 0, FRAME_MOUSE_ALL);
        ++log->itemCount;
    }
    else
    {
        uint32_t code = 0;
        // The oldest line is the first in list order, not the one with the lowest code. Moving an
        // item does not change its code, so its timer id still fits.
        item = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_FIRST, 0, &code);
        ASSERT_TEXT(item, "itemFrameId");
        const unsigned view = IView(log->frameId);
        // A hidden item takes up no height, and the log-only state scrolls to the end anyway;
        // neither needs a correction.
        if (log->expanded && FrameIsShown(item) && view)
        {
            // Keep the visible lines in place while the player reads back.
            const CtlViewBarData bar = IBar(view);
            // The end position is max - page + 1. With max 999 and page 200 that is 800: at 500
            // the player is reading back, and a 14 high line leaving at the top moves the position
            // to 486. At 800 the view's size notification follows the end instead.
            if (bar.pos < bar.max - (int32_t)bar.page + 1)
            {
                const Rect r = FrameGetOuterRect(item);
                CtlViewSetScrollBar3Pos(view, bar.pos - (int32_t)std::lround(r.y1 - r.y0));
            }
        }
        CtlFrameListMoveItem(page, code, CTL_FRAMELIST_LAST, 0);
    }
    const uint32_t code = FrameGetChildCode(item);
    // Comes before the content: if the rewrite leaves nothing, the line's NOTIFY_EMPTY hides the
    // item, and showing it afterwards would undo that.
    CtlFrameListShowItem(page, code, !IHidden(commType));
    const GmChatLineContent content = {coded, commType, time};
    FrameSendMsg(item, CHAT_LINE_MSG_SET_CONTENT, (uintptr_t)&content, 0);
    // Lines from the history start as timed out and transparent, so they do not pop up when the
    // window is made; expanding the log sets them to full opacity.
    FrameSendMsg(item, CHAT_LINE_MSG_SET_TIMED_OUT, restored ? 1 : 0, 0);
    ISetOpacity(item, restored ? 0.0f : 1.0f);
    if (!log->expanded)
        IScrollToEnd(log->frameId);
    FrameSetUserData(item, commType);
    // A reused item may still have the timer of its previous line, which would time out the new
    // one too early.
    FrameKillTimer(log->frameId, code);
    FrameSetTimer(log->frameId, code, LINE_SECONDS);
}

void IRequestDisclaimers(unsigned logFrame)
{
    // The keys 1 and 0 are the template types and come back with the decoded text as the index
    // into the disclaimers.
    FrameDecodeCodedText(logFrame, TextEncodeString(CHAT_TEXT_DISCLAIMER_EQUIP), 1);
    FrameDecodeCodedText(logFrame, TextEncodeString(CHAT_TEXT_DISCLAIMER_SKILL), 0);
}

void ISetExpanded(IChatLog* log, bool expanded)
{
    // Stored before the view is looked up, so later lines and timers follow the new state even
    // when there is no view.
    log->expanded = expanded;
    const unsigned view = IView(log->frameId);
    const unsigned page = IPage(log->frameId);
    if (!view || !page)
        return;
    if (expanded)
    {
        FrameSetMouseFlags(view, 0x11, 0x28);
        FrameSetMouseFlags(page, 0x11, 0x28);
    }
    else
    {
        FrameSetMouseFlags(page, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(view, 0, FRAME_MOUSE_ALL);
    }
    CtlViewSetBarsShown(view, expanded);
    for (unsigned item : IItems(page))
    {
        if (expanded)
            ISetOpacity(item, 1);
        // Expanded, age does not matter. Collapsed, lines already timed out are hidden, while a
        // younger one stays until its own timer fades it.
        const bool current = expanded || !FrameSendMsg(item, CHAT_LINE_MSG_TIMED_OUT, 0, 0);
        IShowLine(page, item, current);
    }
}

// Passes each line as current, so only its text and the channel filter decide whether it is shown.
void IRefilter(IChatLog* log)
{
    const unsigned page = IPage(log->frameId);
    const ChatFilterBatch batch; // every line is filtered again at this one moment
    for (unsigned item : IItems(page))
    {
        ISetOpacity(item, 1);
        IShowLine(page, item, true);
    }
}

void IRestamp(IChatLog* log)
{
    // Each line sets its own content again: the chat client's ring does not hold the lines in
    // the log's order (channel 7 never reaches the log, the sender lines never reach the ring).
    for (unsigned item : IItems(IPage(log->frameId)))
        FrameSendMsg(item, CHAT_LINE_MSG_SET_CONTENT, 0, 0);
}

// Builds one coded text from a pattern, with the sender as first parameter and the message as
// second; the closing 0 ends the parameter list. The sender is untyped here, so senderType must
// match it: a coded string for the coded kind, plain characters for the literal kind. The line's
// time is the moment of arrival.
void IAddSenderLine(IChatLog* log, uint32_t commType, unsigned textId, unsigned senderType,
                    const void* sender, const uint16_t* text)
{
    const uint16_t* coded = TextEncodeStringArgs(textId, senderType, sender,
                                                 TEXT_PARAM_CODED_FIRST + 1, text, 0);
    IAddLine(log, commType, coded, TimeGetRealTime(), false);
}

// The chat line messages carry server data: a comm type out of range or a text that does not
// validate is logged and dropped.
bool ILineOk(uint32_t commType, const uint16_t* text, const char* what)
{
    // Local notices are expected here and dropped without a log entry.
    if (commType == CHAT_COMM_LOCAL)
        return false;
    // The null test must come before the validation, which reads the text.
    if (commType >= CHAT_COMM_NONE || !text || !TextValidateCoded(text))
    {
        LogMsg(LOG_ERROR, "Chat log: %s line of comm type %u dropped", what, commType);
        return false;
    }
    return true;
}

void IOnLineMsg(IChatLog* log, uint32_t msgId, uintptr_t wparam, uintptr_t lparam)
{
    if (msgId == CHAT_UI_LINE)
    {
        // By value: the comm type and the text.
        if (ILineOk((uint32_t)wparam, (const uint16_t*)lparam, "a"))
            IAddLine(log, (uint32_t)wparam, (const uint16_t*)lparam, TimeGetRealTime(), false);
        return;
    }
    // The other messages pass an array of pointer-sized words: comm type and text first, then what
    // the message id calls for. Only the named form has a fourth word.
    const uintptr_t* words = (const uintptr_t*)wparam;
    if (!words)
        return;
    const uint32_t commType = (uint32_t)words[0];
    const uint16_t* text = (const uint16_t*)words[1];
    switch (msgId)
    {
        case CHAT_UI_LINE_SENDER:
        {
            const uint16_t* sender = (const uint16_t*)words[2];
            if (ILineOk(commType, text, "a sender") && sender && TextValidateCoded(sender))
                IAddSenderLine(log, commType, CHAT_TEXT_LINE, TEXT_PARAM_CODED_FIRST, sender, text);
            break;
        }
        case CHAT_UI_LINE_NAMED:
        {
            const char16_t* sender = (const char16_t*)words[2];
            const char16_t* extra = (const char16_t*)words[3];
            if (!ILineOk(commType, text, "a named") || !sender)
                break;
            // Without an extra word the plain name goes in as a literal.
            if (!extra || !extra[0])
                IAddSenderLine(log, commType, CHAT_TEXT_LINE, TEXT_PARAM_LITERAL_FIRST, sender,
                               text);
            else
            {
                // With one, name and word are first joined into a coded text of their own, which
                // then stands in as a coded sender.
                const uint16_t* part =
                    TextEncodeStringArgs(CHAT_TEXT_SENDER_EXTRA, TEXT_PARAM_LITERAL_FIRST, sender,
                                         TEXT_PARAM_LITERAL_FIRST + 1, extra, 0);
                IAddSenderLine(log, commType, CHAT_TEXT_LINE, TEXT_PARAM_CODED_FIRST, part, text);
            }
            break;
        }
        case CHAT_UI_LINE_PLAYER:
        {
            if (!ILineOk(commType, text, "a player's"))
                break;
            const uint32_t player = (uint32_t)words[2];
            const uint16_t* name = GmChatGetWorld().playerName(player);
            // The pattern depends on the channel: 11 uses 1644 while observing and 1643 otherwise,
            // 1 uses 36304, and the rest use 1643.
            unsigned textId = CHAT_TEXT_LINE;
            if (commType == 11 && GmChatGetWorld().isObserver())
                textId = CHAT_TEXT_LINE_OBSERVED;
            else if (commType == 1)
                textId = CHAT_TEXT_LINE_CHANNEL1;
            // An unknown player does not cost the line: it is logged and shown with an empty
            // sender.
            if (!name)
            {
                LogMsg(LOG_ERROR, "Chat log: a line of player %u, who is not known", player);
                IAddSenderLine(log, commType, textId, TEXT_PARAM_LITERAL_FIRST, u"", text);
            }
            else
                IAddSenderLine(log, commType, textId, TEXT_PARAM_CODED_FIRST, name, text);
            break;
        }
        default: break;
    }
}

void ICreateLog(IChatLog* log)
{
    FrameSetMouseFlags(log->frameId, 0, FRAME_MOUSE_ALL);
    // Child code 0 is what IView looks up and what the notification handler accepts.
    const unsigned view = FrameCreate(log->frameId, VIEW_STYLES, 0, UiCtlViewFrameProc, 0, nullptr);
    if (view)
    {
        CtlViewCreatePage(view, {0, CtlFrameListProc, 0});
        if (const unsigned page = CtlViewGetPageFrame(view))
            FrameAddClass(page, IChatLogPageProc, 0);
    }
    if (ChatLogExists())
    {
        // The stored lines keep their own time instead of the present one, so their time stamps
        // stay right. The chat messages are registered after this loop, which puts live lines
        // behind the history.
        unsigned index = 0, channel = 0;
        uint64_t time = 0;
        while (const uint16_t* text = ChatLogGetLine(&index, &channel, &time))
            if (channel != CHAT_COMM_LOCAL && channel < CHAT_COMM_NONE)
                IAddLine(log, channel, text, time, true);
    }
    // The restored lines may be rewritten before the disclaimers are there; their arrival makes
    // all lines redecode.
    IRequestDisclaimers(log->frameId);
    FrameRegisterMsg(log->frameId, MSG_RESCALE);
    for (uint32_t msg : {CHAT_UI_LINE, CHAT_UI_LINE_SENDER, CHAT_UI_LINE_NAMED, CHAT_UI_LINE_PLAYER,
                         CHAT_UI_REDECODE, CHAT_UI_PREF_FLAG})
        FrameRegisterMsg(log->frameId, msg);
}

void IOnViewNotify(IChatLog* log, const FrameNotifyMsg& n)
{
    if (n.childCode != 0)
        return;
    if (n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
    {
        // The content changed its height. If the bar had no page yet or stood at its end before
        // the change, it goes to the new end; otherwise the player's place is kept. With max 999
        // and page 200, position 800 follows and 700 stays.
        const CtlViewContentSize* size = (const CtlViewContentSize*)n.wparam;
        if (!size)
            return;
        const CtlViewBarData& before = size->before.vertical;
        const CtlViewBarData& after = size->after.vertical;
        if (!before.page || before.pos >= before.max - (int32_t)before.page + 1)
            CtlViewSetScrollBar3Pos(n.childId, after.max - after.min + 1);
        return;
    }
    if (n.notifyId != FRAME_NOTIFY_EX)
        return;
    // A line's notification, passed on by the view and its list.
    const CtlFrameListNotify* line = (const CtlFrameListNotify*)n.wparam;
    if (!line)
        return;
    switch (line->notifyId)
    {
        case NOTIFY_DISCLAIMER:
        {
            ASSERT_TEXT(line->wparam < ACCOUNT_TEMPLATE_TYPES,
                        "templateType < arrsize(m_decodedTemplateDisclaimers)");
            // Answered in place: the asking line waits with a string on its stack and reads it
            // when the notification returns.
            std::u16string* out = (std::u16string*)line->lparam;
            ASSERT_TEXT(out, "decodedDisclaimerText");
            *out = log->disclaimers[line->wparam];
            break;
        }
        case NOTIFY_NAME:
            // The name lies in the clicked line's stack buffer, so the window must take what it
            // needs during this call.
            FrameNotifyParent(log->frameId, NOTIFY_WHISPER, line->wparam, 0);
            break;
        case NOTIFY_EMPTY:
            // The word points to the line's child code. The item is only hidden, so it keeps its
            // place in the order of reuse.
            if (line->wparam)
                CtlFrameListShowItem(IPage(log->frameId), *(const uint32_t*)line->wparam, false);
            break;
        default: break;
    }
}

} // namespace

uintptr_t GmChatLogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null before creation and after destruction, hence the tests in the cases below.
    IChatLog* log = hdr.param ? (IChatLog*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!log, "!obj");
            log = new IChatLog;
            log->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)log;
            // Needs the param slot already set: creating the view and adding lines can send
            // notifications back to this procedure, which would find no log.
            ICreateLog(log);
            return 0;
        case FRAME_MSG_DESTROY:
            delete log;
            *hdr.param = 0;
            break;
        case FRAME_MSG_NOTIFY:
            if (log && wparam)
                IOnViewNotify(log, *(const FrameNotifyMsg*)wparam);
            return 0;
        case FRAME_MSG_TEXT_DECODED:
        {
            const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)wparam;
            if (!log || !decoded || decoded->key >= ACCOUNT_TEMPLATE_TYPES)
                return 0;
            // Replaces the text before the lines redecode, because their rewrite asks for it
            // through NOTIFY_DISCLAIMER.
            log->disclaimers[decoded->key] = decoded->text ? decoded->text : u"";
            const ChatFilterBatch batch; // every line is filtered again at this one moment
            for (unsigned item : IItems(IPage(hdr.frameId)))
                FrameSendMsg(item, CHAT_LINE_MSG_REDECODE, 0, 0);
            return 0;
        }
        case FRAME_MSG_TIMER:
        {
            const FrameMsgTimer* timer = (const FrameMsgTimer*)wparam;
            const unsigned page = IPage(hdr.frameId);
            // The timer id is the item's child code. No item with that code means there is nothing
            // to do.
            const unsigned item = log && timer && page ? FrameGetChild(page, timer->timerId) : 0;
            if (!item)
                return 0;
            // Marked even while expanded, when no fade starts, so that a later collapse knows
            // which lines to hide.
            FrameSendMsg(item, CHAT_LINE_MSG_SET_TIMED_OUT, 1, 0);
            if (!log->expanded)
                FrameFadeOpacity(item, 1, 0, FADE_SECONDS, 0);
            return 0;
        }
        case MSG_RESCALE:
            if (log)
                IRequestDisclaimers(hdr.frameId);
            break;
        case CHAT_LOG_MSG_EXPANDED:
            if (log)
                ISetExpanded(log, wparam != 0);
            return 0;
        case CHAT_UI_LINE:
        case CHAT_UI_LINE_SENDER:
        case CHAT_UI_LINE_NAMED:
        case CHAT_UI_LINE_PLAYER:
            if (log)
                IOnLineMsg(log, hdr.msgId, wparam, lparam);
            return 0;
        case CHAT_UI_REDECODE:
        {
            const ChatFilterBatch batch; // every line is filtered again at this one moment
            for (unsigned item : IItems(IPage(hdr.frameId)))
                FrameSendMsg(item, CHAT_LINE_MSG_REDECODE, 0, 0);
            return 0;
        }
        case CHAT_UI_PREF_FLAG:
        {
            // wparam: the flag.
            if (!log)
                return 0;
            // Flags 4 to 10 only change which lines are shown; the time-stamp flag changes their
            // text, so each line has to be set again.
            if (wparam >= 4 && wparam <= 10)
                IRefilter(log);
            else if (wparam == CHAT_PREF_FLAG_TIME_STAMPS)
                IRestamp(log);
            return 0;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Lines -------------------------------------------------------------------------------------

namespace
{

// The callback of the mark-up rewrite. The user pointer carries the line's frame id as a number,
// not an address, and the text stays empty when the log has no disclaimer yet.
std::u16string ILineDisclaimer(uint32_t type, void* user)
{
    const unsigned line = (unsigned)(uintptr_t)user;
    std::u16string text;
    FrameNotifyParent(line, NOTIFY_DISCLAIMER, type, (uintptr_t)&text);
    return text;
}

// Gives the line new content, or with null sets the stored content again, for instance with or
// without a time stamp. Ends by handing prefix and text to the control, which later asks for the
// rewrite.
void ISetContent(IChatLine* line, const GmChatLineContent* content)
{
    if (content)
    {
        // Copies up to and including TERM_FINAL, so the source must carry that terminator. The
        // copy lets the line outlive the sender's buffer.
        line->coded.clear();
        const uint16_t* w = content->codedText;
        do
            line->coded.push_back(*w);
        while (*w++ != TERM_FINAL);
        line->commType = content->commType;
        line->time = content->time;
    }
    // An item that was never given content has nothing to set again.
    if (line->coded.empty())
        return;
    line->empty = false;
    const uint16_t* prefix;
    if (PrefGetFlag(CHAT_PREF_FLAG_TIME_STAMPS))
    {
        char16_t colour[16];
        // The pattern takes the colour as decimal text: 0xC8FFFFFF becomes "3372220415". Ten
        // digits are the most an unsigned value needs, so 16 characters suffice.
        StrPrintf(colour, 16, u"%u", STAMP_COLOUR);
        const uint16_t* clock = ConstTimeFormatClock(line->time, OsTimeGetLocaleFormat());
        prefix = TextEncodeStringArgs(CHAT_TEXT_TIME_STAMP, TEXT_PARAM_LITERAL_FIRST, colour,
                                      TEXT_PARAM_CODED_FIRST + 1, clock, 0);
        prefix = TextConcatEncodedArgs(prefix, 8, TEXT_PARAM_LITERAL_FIRST, u" ", 0);
    }
    else
        prefix = TextEncodeString(CHAT_TEXT_EMPTY);
    // Goes behind the time stamp and in front of the message.
    if (line->commType == 13)
        prefix = TextConcatEncoded(prefix, CHAT_TEXT_PREFIX_13);
    const uint16_t* text = TextConcatCoded(prefix, line->coded.data());
    const unsigned control = ILineText(line);
    if (!control)
        return;
    // A reused item's control still has the colours of its previous channel, so both are sent with
    // each content.
    FrameSendMsg(control, 92, GmChatMessageColour(line->commType), 0);
    FrameSendMsg(control, 89, GmChatNameColour(line->commType), 0);
    line->given.clear();
    for (const uint16_t* w = text;; ++w)
    {
        line->given.push_back(*w);
        if (*w == TERM_FINAL)
            break;
    }
    // What was shown belongs to the previous content and must not be compared with the new one;
    // raising the key also voids a check still under way.
    line->shownKnown = false;
    ++line->checkKey;
    // Comes last because the control's rewrite notification sets shown, shownKnown and empty;
    // resetting them after it would lose that result.
    CtlTextMlSetCodedText(control, text);
}

// The line's mark-up rewrite of a decoded text: quote pieces, then template links and filter.
void IRewrite(IChatLine* line, TArray<char16_t>* text, std::vector<GmChatQuote>* quotes)
{
    // The pieces must be split before the links are made, since the link step works on the quoted
    // part they form.
    GmChatLineQuotePieces(line->commType, text);
    const GmChatMarkup markup = {line->commType, GmChatMessageColour(line->commType),
                                 PrefGetChatFilterLevel(), ILineDisclaimer,
                                 (void*)(uintptr_t)line->frameId};
    GmChatLineLinkTemplates(markup, text, quotes);
}

// Characters before the first terminator, or the whole count when there is none: "abc" with its
// terminator counts 4 and gives 3.
unsigned IShownLength(const TArray<char16_t>& text)
{
    unsigned length = 0;
    while (length < text.Count() && text[length])
        ++length;
    return length;
}

void IRedecode(IChatLine* line)
{
    const unsigned control = ILineText(line);
    if (!control)
        return;
    // Nothing to compare with yet, so the control is told to decode by itself.
    if (!line->shownKnown || line->given.empty())
    {
        FrameSendMsg(control, 84, 1, 0);
        return;
    }
    // Decode here first; the control decodes and lays out again only when the text changed.
    FrameDecodeCodedText(line->frameId, line->given.data(), ++line->checkKey);
}

// Receives the line's own decode, runs the same rewrite the control would ask for and compares the
// result with what is shown. Only a difference reaches the control.
void IOnChecked(IChatLine* line, const FrameMsgTextDecoded& decoded)
{
    // If new content raised the key from 5 to 6 while check 5 was being decoded, answer 5 is for
    // the old text and is dropped.
    if (decoded.key != line->checkKey || !decoded.text)
        return;
    TArray<char16_t> text{128};
    text.Append(decoded.text, StrLen(decoded.text) + 1);
    std::vector<GmChatQuote> quotes;
    IRewrite(line, &text, &quotes);
    const unsigned length = IShownLength(text);
    // An equal result leaves the control alone, and the links kept from the last rewrite stay in
    // force.
    if (length == line->shown.size() &&
        std::char_traits<char16_t>::compare(text.Ptr(), line->shown.data(), length) == 0)
        return;
    const unsigned control = ILineText(line);
    if (!control)
        return;
    // The control takes this decode as its own; one of its own on its way decodes again.
    line->handed.SetCount(0);
    line->handed.Append(text.Ptr(), length);
    line->handed.Add(0);
    line->handedQuotes = std::move(quotes);
    // Set only around the next call: a rewrite notification arriving within it takes the handed
    // text and clears the flag.
    line->handing = true;
    // Kept in a local because the call below can run code that destroys this line; the id must be
    // tested before the object is touched again.
    const unsigned frameId = line->frameId;
    const bool taken = CtlTextMlTakeDecodedText(control, decoded.text);
    if (!FrameIsValid(frameId))
        return;
    // Cleared even if no notification came, or a later rewrite of another text would take this
    // one.
    line->handing = false;
    line->handedQuotes.clear();
    // The control did not accept the text, so it decodes for itself.
    if (!taken && FrameIsValid(control))
        FrameSendMsg(control, 84, 1, 0);
}

void IOnTextNotify(IChatLine* line, const FrameNotifyMsg& n)
{
    if (n.childCode != 0)
        return;
    if (n.notifyId == FRAME_NOTIFY_EX + 1)
    {
        // A click on an anchor: 1 is the sender, higher ids are the template links of this line.
        const uint32_t anchor = (uint32_t)n.wparam;
        if (anchor == SENDER_ANCHOR)
        {
            char16_t name[256];
            CtlTextMlGetAnchorText(n.childId, SENDER_ANCHOR, name, 256);
            // With lparam set the click selects the sender's agent as target; without it the name
            // goes up to start a whisper.
            if (n.lparam)
            {
                char16_t plain[CHAT_NAME_CHARS];
                // The look-up of a player goes by the plain name, so the suffix shown in the log
                // is removed first.
                ChatStripNameSuffix(plain, name, CHAT_NAME_CHARS);
                if (const uint32_t agent = GmChatGetWorld().playerAgent(plain))
                {
                    FrameSetFocus(0);
                    GmChatGetWorld().setTarget(agent);
                }
            }
            else
                FrameNotifyParent(line->frameId, NOTIFY_NAME, (uintptr_t)name, 0);
            return;
        }
        for (const GmChatQuote& quote : line->quotes)
        {
            if (quote.linkId != anchor)
                continue;
            ASSERT_TEXT(quote.templateType < ACCOUNT_TEMPLATE_TYPES,
                        "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
            // The record wants the code as an array, terminator included. Array, name and record
            // all live on this stack, so a receiver has them only during the broadcast.
            TArray<char16_t> code;
            code.Append(quote.code.c_str(), (unsigned)quote.code.size() + 1);
            const std::u16string name = quote.name;
            GmChatTemplateOpen open = {0, quote.templateType, &code, name.c_str()};
            FrameBroadcastMsg(CHAT_UI_TEMPLATE_OPEN, (uintptr_t)&open, 0);
        }
        return;
    }
    if (n.notifyId == FRAME_NOTIFY_EX + 2 && n.lparam)
    {
        // The control's decoded text, changed in place: what stands in the array on return is what
        // the control shows.
        TArray<char16_t>* text = (TArray<char16_t>*)n.lparam;
        if (line->handing)
        {
            // The decoded text handed over: its rewrite is the check's.
            line->handing = false;
            text->SetCount(0);
            text->Append(line->handed.Ptr(), line->handed.Count());
            line->quotes = std::move(line->handedQuotes);
        }
        else
            IRewrite(line, text, &line->quotes);
        // Recorded on both paths, so the next check compares with what the control really
        // received.
        line->shown.assign(text->Ptr(), IShownLength(*text));
        line->shownKnown = true;
        // The rewrite can leave nothing of a line. The log is then told by child code to hide the
        // item, so that no blank row remains.
        line->empty = !text->Count() || !(*text)[0];
        if (line->empty)
        {
            const uint32_t code = FrameGetChildCode(line->frameId);
            FrameNotifyParent(line->frameId, NOTIFY_EMPTY, (uintptr_t)&code, 0);
        }
    }
}

} // namespace

uintptr_t GmChatLineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IChatLine* line = hdr.param ? (IChatLine*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!line, "!obj");
            line = new IChatLine;
            line->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)line;
            const unsigned text =
                FrameCreate(hdr.frameId, LINE_TEXT_STYLES, 0, CtlTextMlProc, 0, nullptr);
            // Kept even when it is 0: ILineText then answers 0 and content is stored without being
            // shown.
            line->text = text;
            if (text)
            {
                FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
                FrameSendMsg(text, 93, 1, 0);
                FrameSendMsg(text, 94, 0x18, 0);
                FrameSendMsg(text, 90, 0x18, 0);
                FrameSendMsg(text, 91, 0xFFFF0000, 0);
            }
            FrameRegisterMsg(hdr.frameId, MSG_RESCALE);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete line;
            *hdr.param = 0;
            break;
        case FRAME_MSG_GET_INSETS:
            // The space below a line is part of the item itself and depends on the text language.
            if (lparam)
            {
                *(Rect*)lparam = {0, 0, 0, GmChatLineSpacing(TextGetLanguage())};
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY:
            if (line && wparam)
                IOnTextNotify(line, *(const FrameNotifyMsg*)wparam);
            return 0;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            if (const unsigned text = line ? ILineText(line) : FrameGetChild(hdr.frameId, 0))
                FrameSetRect(text, {0, 0}, {layout.clientWidth, layout.clientHeight});
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            // The default measure comes first and stands when there is no text control; otherwise
            // the control's size replaces it.
            FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure* m = (FrameMsgMeasure*)wparam;
            if (const unsigned text = line ? ILineText(line) : FrameGetChild(hdr.frameId, 0))
                m->result = FrameMeasure(text, {m->availableWidth, m->availableHeight});
            return 0;
        }
        case MSG_RESCALE:
            // A new scale changes the line's height, so the list around it must be laid out again
            // as well.
            FrameRequestLayout(hdr.frameId);
            FrameRequestParentLayout(hdr.frameId);
            break;
        case CHAT_LINE_MSG_REDECODE:
            if (line)
                IRedecode(line);
            return 0;
        // The answer to a check the line requested on its own frame; decodes of the control arrive
        // as notifications instead.
        case FRAME_MSG_TEXT_DECODED:
            if (line && wparam)
                IOnChecked(line, *(const FrameMsgTextDecoded*)wparam);
            return 0;
        case CHAT_LINE_MSG_TIMED_OUT: return line && line->timedOut ? 1 : 0;
        case CHAT_LINE_MSG_SET_TIMED_OUT:
            if (line)
                line->timedOut = wparam != 0;
            return 0;
        case CHAT_LINE_MSG_SET_CONTENT:
            // A null wparam is valid here and repeats the stored content.
            if (line)
                ISetContent(line, (const GmChatLineContent*)wparam);
            return 0;
        // Still 1 while the first decode is under way, so a new line is not hidden before its text
        // is known.
        case CHAT_LINE_MSG_HAS_TEXT: return line && !line->empty ? 1 : 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
