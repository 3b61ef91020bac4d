// The chat's tables and the composing and checking of a typed line.
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Net/Gm/GmName.h"

#include "Base/Rtl/Err.h"

namespace
{

// Fixed tables tie a tab to its channel, designator, hot key and colour, and a channel to its
// message and name colours. The functions around them turn what was typed into the line to send,
// work out how much may be typed, and compare the text with its validated copy to find the
// characters to mark. They keep no state, and lookups by an unknown tab or channel give a fallback
// value instead of reading past a table.
const GmChatTab TABS[CHAT_TABS] = {
    {3, u'!', 49, 0xFFFFFFFF},  {0, u'%', 53, 0xFFFFC060},  {9, u'@', 50, 0xFF00FF60},
    {11, u'#', 51, 0xFF80C0FF}, {12, u'$', 52, 0xFFFFC0C4}, {14, u'"', 3, 0xFFE0E0E0},
};

constexpr unsigned COLOURED_TYPES = 15;
const uint32_t TEXT_COLOURS[COLOURED_TYPES] = {
    0xFFE0E0E0, 0xFFE0E0E0, 0xFFC0D0FF, 0xFFFFFFFF, 0xFFB0B0B0, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFF50FFDF, 0xFFE0E0E0, 0xFF80FF80, 0xFFE0E0E0, 0xFFFFC4C0, 0xFFFF9020, 0xFFE0E0E0,
};
const uint32_t NAME_COLOURS[COLOURED_TYPES] = {
    0xFFFFC060, 0xFF60A0FF, 0xFFC0D0FF, 0xFFFFFF80, 0xFFCCCCCC, 0xFF50FFDF, 0xFFFFFFFF, 0xFFCCCCCC,
    0xFFCCCCCC, 0xFF00FF60, 0xFF80FF80, 0xFF80C0FF, 0xFFFFC0C4, 0xFFFF9020, 0xFF80C0FF,
};
constexpr uint32_t OTHER_COLOUR = 0xFFCCCCCC;

bool IIsDesignator(char16_t ch)
{
    return ch == u'!' || ch == u'"' || ch == u'#' || ch == u'$' || ch == u'%' || ch == u'/' ||
           ch == u'@';
}

bool IIsBlank(char16_t ch)
{
    return ch == 32 || (ch >= 9 && ch <= 13);
}

} // namespace

const GmChatTab* GmChatGetTab(unsigned tab)
{
    return tab < CHAT_TABS ? &TABS[tab] : nullptr;
}

uint32_t GmChatTabChannel(unsigned tab)
{
    return tab < CHAT_TABS ? TABS[tab].commType : CHAT_COMM_NONE;
}

// CHAT_TABS is the answer for a key that belongs to no tab, so callers must compare before using
// it as an index.
unsigned GmChatKeyTab(uint32_t key)
{
    for (unsigned tab = 0; tab < CHAT_TABS; ++tab)
        if (TABS[tab].hotKey == key)
            return tab;
    return CHAT_TABS;
}

uint32_t GmChatMessageColour(uint32_t commType)
{
    return commType < COLOURED_TYPES ? TEXT_COLOURS[commType] : OTHER_COLOUR;
}

uint32_t GmChatNameColour(uint32_t commType)
{
    return commType < COLOURED_TYPES ? NAME_COLOURS[commType] : OTHER_COLOUR;
}

float GmChatLineSpacing(unsigned language)
{
    return language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
}

std::u16string GmChatComposeLine(unsigned tab, const char16_t* text, const char16_t* name)
{
    ASSERT_TEXT(tab < CHAT_TABS, "tab < CHAT_TABS");
    ASSERT(text);
    // A typed designator or slash overrides the tab: "#hi" on tab 2 goes out unchanged, while "hi"
    // becomes "@hi".
    if (IIsDesignator(text[0]))
        return text;
    std::u16string line(1, TABS[tab].designator);
    if (tab == CHAT_TAB_WHISPER)
    {
        line += name ? name : u"";
        line += u',';
    }
    line += text;
    return line;
}

bool GmChatLineHasText(const std::u16string& line)
{
    // Starts at 1 to pass over the designator, so "@" followed by blanks has no text.
    for (size_t at = 1; at < line.size(); ++at)
        if (!IIsBlank(line[at]))
            return true;
    return false;
}

unsigned GmChatInputLimit(unsigned tab, unsigned nameChars)
{
    if (tab != CHAT_TAB_WHISPER)
        return CHAT_LINE_CHARS - 1;
    // The designator, the name and its comma come before the text.
    return nameChars >= CHAT_INSERT_CHARS ? 0 : CHAT_INSERT_CHARS - nameChars;
}

GmChatCheck GmChatCheckText(const char16_t* text, int territory, bool anyCharset)
{
    ASSERT(text);
    GmChatCheck check;
    char16_t copy[CHAT_LINE_CHARS];
    unsigned flags = 0;
    GmChatTextValidate(copy, text, CHAT_LINE_CHARS, (unsigned)territory, anyCharset ? 1 : 0,
                       &flags);
    check.flags = flags;
    bool differs = false;
    unsigned copied = 0;
    // Characters past the copy's terminator must not be read, so its length is found first.
    while (copy[copied])
        ++copied;
    for (unsigned at = 0; text[at]; ++at)
    {
        // If "abcd" validates to "ab", the marks are 0, 0, 1, 1.
        const bool mark = at >= copied || copy[at] != text[at];
        differs |= mark;
        check.marks.push_back(mark ? 1 : 0);
    }
    // An empty list tells the caller that nothing needs marking.
    if (!differs)
        check.marks.clear();
    return check;
}

uint32_t GmChatWarningText(uint32_t flags)
{
    // Flag 2 wins when both are set. Other flags give no text, though the chat window still
    // refuses Enter while any flag is set.
    if (flags & 2)
        return CHAT_TEXT_WARN_NEVER;
    if (flags & 8)
        return CHAT_TEXT_WARN_TERRITORY;
    return CHAT_TEXT_NONE;
}
