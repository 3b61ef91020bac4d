/*
 * Holds the chat input's state in one lasting object that the functions reach through IEdit. Sent
 * lines go into a list that a cursor walks; whisper partners go into a second list, which feeds
 * the name set together with the social procedures. The set is built aside and replaces the old
 * one, with a broadcast, only when its contents differ. ChatEditEnable must come first, since
 * whisper names and rebuilds are ignored before it. A fragment must be saved or cleared before it
 * is restored.
 */
#include "Vy/Chat/ChatEdit.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"

#include <cstring>
#include <iterator>
#include <list>
#include <string>

namespace
{
// The count includes the terminator, so 0 means never set and an empty text has 1. IRestore
// asserts on that difference.
struct IFragment
{
    TArray<char16_t> text;
    bool hadFocus = false;
};

struct IChatEdit
{
    // Oldest first. The cursor, when placed, sits just before cursorNext (end(): at the end).
    std::list<std::u16string> history;
    bool cursorPlaced = false;
    // Valid only while cursorPlaced is set. List iterators survive the insertion and removal of
    // other entries, so the cursor can stay in place while lines are added.
    std::list<std::u16string>::iterator cursorNext;
    bool hasAnchor = false;
    // The line last sent, whether new or recalled; browsing starts from it after a reset. Valid
    // only while hasAnchor is set.
    std::list<std::u16string>::iterator anchor;
    std::list<std::u16string> whisperNames; // most recent first
    IFragment message, whisperName;
    TArray<uint16_t> nameSet;
    bool inGame = false;
    const ChatSocialProcs* social = nullptr;
};

IChatEdit& IEdit()
{
    static TLasting<IChatEdit> s_edit;
    return *s_edit;
}

void ISave(IFragment* fragment, const char16_t* text, bool hadFocus)
{
    ASSERT(text);
    const unsigned chars = StrLen(text) + 1;
    fragment->text.SetCount(chars);
    memcpy(fragment->text.Ptr(), text, chars * sizeof(char16_t));
    fragment->hadFocus = hadFocus;
}

// Copies the fragment and leaves it in place, so it can be restored more than once.
void IRestore(const IFragment& fragment, TArray<char16_t>* text, bool* hadFocus, const char* what)
{
    ASSERT(text);
    ASSERT(hadFocus);
    ASSERT_TEXT(fragment.text.Count(), what);
    text->SetCount(fragment.text.Count());
    memcpy(text->Ptr(), fragment.text.Ptr(), fragment.text.Count() * sizeof(char16_t));
    *hadFocus = fragment.hadFocus;
}

void ISetEmpty(IFragment* fragment)
{
    fragment->text.SetCount(1);
    fragment->text[0] = 0;
    fragment->hadFocus = false;
}

struct INameSink
{
    TArray<uint16_t>* set;
    const char16_t* own;
    bool stripSuffix;
};

void IAppendName(const char16_t* name, void* param)
{
    const INameSink* sink = (const INameSink*)param;
    if (!name)
        return;
    char16_t plain[64];
    // Stripped before the comparison, so the player's own name is recognised even with a bracketed
    // part behind it.
    if (sink->stripSuffix)
    {
        ChatStripNameSuffix(plain, name, 64);
        name = plain;
    }
    if (!name[0] || !StrCmp(name, sink->own))
        return;
    const uint16_t* coded = TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, name, 0);
    unsigned words = 0;
    while (coded[words] != TERM_FINAL)
        ++words;
    // The bound is inclusive so that the terminator is copied too; it is what separates the names
    // in the packed set.
    for (unsigned at = 0; at <= words; ++at)
        sink->set->Add(coded[at]);
}

bool IIsNameSpace(char16_t ch)
{
    return ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r' || ch == u' ';
}
} // namespace

void ChatSetSocialProcs(const ChatSocialProcs* procs)
{
    IEdit().social = procs;
}

const ChatSocialProcs* ChatGetSocialProcs()
{
    return IEdit().social;
}

void ChatEditHistoryAdd(const char16_t* text)
{
    ASSERT(text);
    ASSERT_TEXT(StrLen(text), "length");
    IChatEdit& e = IEdit();
    // Sending the line just recalled again adds no duplicate and only moves the anchor. With a, b,
    // c and b recalled, sending b keeps the three lines, and after a reset browsing starts at b.
    if (e.cursorPlaced && e.cursorNext != e.history.begin())
    {
        auto before = std::prev(e.cursorNext);
        if (!StrCmp(before->c_str(), text))
        {
            e.anchor = before;
            e.hasAnchor = true;
            return;
        }
    }
    e.history.emplace_back(text);
    // The new line goes after a cursor at the end: browsing goes on from where it was.
    if (e.cursorPlaced && e.cursorNext == e.history.end())
        e.cursorNext = std::prev(e.history.end());
    if (e.history.size() > CHAT_EDIT_HISTORY_LINES)
    {
        // The oldest line is about to be removed, so a cursor that refers to it steps on first;
        // otherwise it would dangle.
        if (e.cursorPlaced && e.cursorNext == e.history.begin())
            ++e.cursorNext;
        e.history.pop_front();
    }
    // The newest line becomes the anchor on every addition, so the anchor cannot be left on a
    // removed line.
    e.anchor = std::prev(e.history.end());
    e.hasAnchor = true;
}

namespace
{
void IPlaceCursor(IChatEdit& e)
{
    if (e.cursorPlaced)
        return;
    e.cursorPlaced = true;
    // Placed just behind the anchor, so the first step back shows the anchor line itself and the
    // first step forward the line after it.
    e.cursorNext = e.hasAnchor ? std::next(e.anchor) : e.history.end();
}
} // namespace

const char16_t* ChatEditHistoryPrev()
{
    IChatEdit& e = IEdit();
    if (e.cursorPlaced)
    {
        // Steps back only while two lines lie before the cursor, so the oldest line repeats: for
        // a, b, c the calls give c, b, a, a.
        if (std::distance(e.history.begin(), e.cursorNext) >= 2)
            --e.cursorNext;
    }
    else
        IPlaceCursor(e);
    if (e.cursorNext == e.history.begin())
        return nullptr;
    return std::prev(e.cursorNext)->c_str();
}

const char16_t* ChatEditHistoryNext()
{
    IChatEdit& e = IEdit();
    IPlaceCursor(e);
    if (e.cursorNext == e.history.end())
        return nullptr;
    // Returns the line and moves past it. After stepping back from c to a, the calls give b, c and
    // then null.
    return (e.cursorNext++)->c_str();
}

void ChatEditHistoryResetCursor()
{
    // The anchor stays, so the next browse starts from the line last sent.
    IEdit().cursorPlaced = false;
}

void ChatEditAddWhisperName(const char16_t* name)
{
    ASSERT(name);
    IChatEdit& e = IEdit();
    if (!e.inGame)
        return;
    for (auto it = e.whisperNames.begin(); it != e.whisperNames.end(); ++it)
        if (!StrCmp(it->c_str(), name, CHAT_EDIT_NAME_COMPARE_CHARS))
        {
            // A known partner moves to the front without a rebuild, since the names themselves are
            // unchanged.
            e.whisperNames.splice(e.whisperNames.begin(), e.whisperNames, it);
            return;
        }
    // Makes room first, so the least recent partner goes and the limit holds.
    if (e.whisperNames.size() >= CHAT_EDIT_WHISPER_NAMES)
        e.whisperNames.pop_back();
    e.whisperNames.emplace_front(name);
    ChatEditRebuildNameSet();
}

const char16_t* ChatEditGetLastWhisperName()
{
    IChatEdit& e = IEdit();
    return e.whisperNames.empty() ? nullptr : e.whisperNames.front().c_str();
}

void ChatEditSaveMessage(const char16_t* text, bool hadFocus)
{
    ISave(&IEdit().message, text, hadFocus);
}

void ChatEditRestoreMessage(TArray<char16_t>* text, bool* hadFocus)
{
    IRestore(IEdit().message, text, hadFocus, "s_fragmentMessage.Count()");
}

void ChatEditSaveWhisperName(const char16_t* text, bool hadFocus)
{
    ISave(&IEdit().whisperName, text, hadFocus);
}

void ChatEditRestoreWhisperName(TArray<char16_t>* text, bool* hadFocus)
{
    IRestore(IEdit().whisperName, text, hadFocus, "s_fragmentWhisperName.Count()");
}

void ChatEditGetNameSet(TArray<uint16_t>* packedEncodedTextSet)
{
    ASSERT(packedEncodedTextSet);
    const TArray<uint16_t>& set = IEdit().nameSet;
    packedEncodedTextSet->SetCount(set.Count());
    if (set.Count())
        memcpy(packedEncodedTextSet->Ptr(), set.Ptr(), set.Count() * sizeof(uint16_t));
}

void ChatEditRebuildNameSet()
{
    IChatEdit& e = IEdit();
    // While disabled, the old set stays as it is and nothing is broadcast.
    if (!e.inGame)
        return;
    const ChatSocialProcs* social = e.social;
    const char16_t* own = social && social->ownName ? social->ownName() : nullptr;
    TArray<uint16_t> set;
    INameSink sink = {&set, own ? own : u"", false};
    for (const std::u16string& name : e.whisperNames)
        IAppendName(name.c_str(), &sink);
    if (social && social->enumNames)
        for (unsigned kind = 0; kind < 3; ++kind)
        {
            // Only kind 0, the party members, can carry a bracketed part that has to go.
            sink.stripSuffix = kind == 0;
            social->enumNames(kind, IAppendName, &sink);
        }
    // Compares the packed words, so the same names in another order count as a change.
    if (set.Count() == e.nameSet.Count() &&
        (!set.Count() || !memcmp(set.Ptr(), e.nameSet.Ptr(), set.Count() * sizeof(uint16_t))))
        return;
    // Stored before the broadcast, which passes the address of the live array and not a copy.
    e.nameSet.SetCount(set.Count());
    if (set.Count())
        memcpy(e.nameSet.Ptr(), set.Ptr(), set.Count() * sizeof(uint16_t));
    FrameBroadcastMsg(CHAT_EDIT_MSG_NAME_SET, (uintptr_t)&e.nameSet, 0);
}

void ChatEditEnable()
{
    // Must be set before the rebuild, which would otherwise return at once.
    IEdit().inGame = true;
    ChatEditRebuildNameSet();
}

void ChatEditDisable()
{
    IEdit().inGame = false;
}

void ChatEditClear()
{
    IChatEdit& e = IEdit();
    e.whisperNames.clear();
    // Emptying the history invalidates its iterators, so the cursor and the anchor are both marked
    // unset.
    e.cursorPlaced = false;
    e.history.clear();
    e.hasAnchor = false;
    ISetEmpty(&e.message);
    ISetEmpty(&e.whisperName);
    ChatEditRebuildNameSet();
}

void ChatEditOnAuthEvent(unsigned kind)
{
    if (kind == NET_EVENT_FRIEND || kind == NET_EVENT_NAME_PAIR)
        ChatEditRebuildNameSet();
}

void ChatStripNameSuffix(char16_t* dest, const char16_t* source, unsigned destChars)
{
    ASSERT_TEXT(dest, "dest");
    ASSERT_TEXT(source, "source");
    ASSERT_TEXT(destChars, "destCharCount");
    unsigned out = 0;
    // The start counts as a word start, so a name that begins with a bracket gives an empty
    // result. "Foo [Bar]" becomes "Foo", while "Foo[Bar]" stays whole because its bracket is
    // inside a word.
    bool wordStart = true;
    // One place is kept for the terminator: a destChars of 4 takes three characters.
    for (const char16_t* at = source; *at && out + 1 < destChars; ++at)
    {
        if (IIsNameSpace(*at))
            wordStart = true;
        else if (wordStart)
        {
            if (*at == u'(' || *at == u'[')
                break;
            wordStart = false;
        }
        dest[out++] = *at;
    }
    // Removes the blanks left before a dropped part, and trailing blanks in names without one.
    while (out && IIsNameSpace(dest[out - 1]))
        --out;
    dest[out] = 0;
}
