/*
 * Masks listed words by walking the trie in g_filterNodes with several cursors at once.
 * ConstFilterChatText normalises each character, starts a cursor at the root for each one that is
 * not a space, then moves the active cursors one level down or ends them. A cursor remembers its
 * longest match so far, and IMask overwrites that span once the cursor can go no further or its
 * slot is reused. Nodes must hold characters in the form ConstFilterChatNormalize gives, or no
 * text reaches them.
 */
#include "Net/ChatFilter/ConstFilterChat.h"

#include "Net/ChatFilter/ChatFilterLocal.h"

#include <bit>
#include <cstdint>

namespace
{
enum : unsigned
{
    CURSORS = 17,
    ACTION_NONE = 0,
    ACTION_ANYWHERE = 1,
    ACTION_LONGER = 2,
    ACTION_WORD_START = 3,
    ACTION_WHOLE_WORD = 4,
    NO_MATCH = ~0u,
};

// Half-width katakana U+FF66..U+FF9F as hiragana of the same sound.
const char16_t s_halfWidth[] = {
    u'を', u'ぁ', u'ぃ', u'ぅ', u'ぇ', u'ぉ', u'ゃ', u'ゅ', u'ょ', u'っ', u'゜', u'あ', u'い', u'う',
    u'え', u'お', u'か', u'き', u'く', u'け', u'こ', u'さ', u'し', u'す', u'せ', u'そ', u'た', u'ち',
    u'っ', u'て', u'と', u'な', u'に', u'ぬ', u'ね', u'の', u'は', u'ひ', u'ふ', u'へ', u'ほ', u'ま',
    u'み', u'む', u'め', u'も', u'や', u'ゆ', u'よ', u'ら', u'り', u'る', u'れ', u'ろ', u'わ', u'ん',
    u'゛', u'゜'};
// ConstFilterChatNormalize indexes the table with ch - 0xFF66, so all 58 characters need an entry.
static_assert(sizeof(s_halfWidth) / sizeof(s_halfWidth[0]) == 0xFF9F - 0xFF66 + 1);

struct Cursor
{
    bool active;
    bool wordStart;
    bool crossedSpace;
    unsigned start;
    // One past the last matched character, or NO_MATCH.
    unsigned matchEnd;
    unsigned first;
    unsigned count;
};

// The child of [first, first + count) with character ch, or -1.
int IFindChild(unsigned first, unsigned count, char16_t ch)
{
    // The range is half-open; a leaf's count of 0 gives -1 at once.
    unsigned lo = first, hi = first + count;
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        const char16_t at = g_filterNodes[mid].ch;
        if (at == ch)
            return (int)mid;
        if (at < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

void IMask(char16_t* text, const Cursor& c)
{
    // Characters already masked by an overlapping match are skipped too, since '-' normalises to a
    // space.
    for (unsigned at = c.start; at < c.matchEnd; ++at)
        if (ConstFilterChatNormalize(text[at]) != u' ')
            text[at] = u'-';
}
} // namespace

char16_t ConstFilterChatNormalize(char16_t ch)
{
    // Comes first so that full-width letters reach the case folding: U+FF21 becomes 'A', then 'a'.
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = (char16_t)(ch - 0xFEE0);
    if (ch >= u'A' && ch <= u'Z')
        return (char16_t)(ch + 32);
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
        (ch >= 0x7B && ch <= 0xBF))
        return u' ';
    if (ch <= 0xFF)
        return ch;
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) ||
        (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return (char16_t)(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return s_halfWidth[ch - 0xFF66];
    return ch;
}

void ConstFilterChatText(char16_t* text, unsigned level)
{
    // The level check also keeps level - 1 inside action[3].
    if (!text || level == 0 || level > 3)
        return;
    Cursor cursors[CURSORS] = {};
    // Bit i: cursor i is active. Most cursors end within a character or two, so the loop below
    // visits the active ones only, in the cursors' order.
    uint32_t active = 0;
    static_assert(CURSORS <= 32);
    unsigned next = 0;
    bool wordStart = true;
    for (unsigned at = 0;; ++at)
    {
        const char16_t ch = ConstFilterChatNormalize(text[at]);
        const bool space = ch == u' ';
        if (!space)
        {
            // The ring reuses the slot taken 17 non-space characters ago; a match still held there
            // would be lost if not masked now.
            Cursor& c = cursors[next];
            if (c.active && c.matchEnd != NO_MATCH)
                IMask(text, c);
            c = {true, wordStart, false, at, NO_MATCH, 0, g_filterRootCount};
            active |= 1u << next;
            next = (next + 1) % CURSORS;
        }
        wordStart = space;
        const char16_t following = text[at] ? ConstFilterChatNormalize(text[at + 1]) : 0;
        for (uint32_t bits = active; bits; bits &= bits - 1)
        {
            const unsigned index = (unsigned)std::countr_zero(bits);
            Cursor& c = cursors[index];
            // The terminator matches no child, so its round ends every active cursor and masks
            // what it holds.
            const int child = ch ? IFindChild(c.first, c.count, ch) : -1;
            if (child < 0)
            {
                // With "ab" and "abc" both accepted anywhere, "abd" sets matchEnd to 2 and fails
                // at 'd', giving "--d". matchEnd is at most `at` here, so masking leaves the
                // characters still to be read unchanged.
                if (c.matchEnd != NO_MATCH)
                    IMask(text, c);
                c.active = false;
                active &= ~(1u << index);
                continue;
            }
            // Set before the action is examined: from a space onwards, only ACTION_LONGER can
            // still extend the match, as it bypasses the accept test.
            if (space)
                c.crossedSpace = true;
            const FilterRec& node = g_filterNodes[child];
            c.first = node.firstChild;
            c.count = node.childCount;
            bool accept = false;
            switch (node.action[level - 1])
            {
            case ACTION_ANYWHERE:
                accept = true;
                break;
            case ACTION_LONGER:
                c.matchEnd = at + 1;
                break;
            case ACTION_WORD_START:
                accept = c.wordStart;
                break;
            case ACTION_WHOLE_WORD:
                accept = c.wordStart && (following == u' ' || following == 0);
                break;
            default:
                break;
            }
            if (accept && !c.crossedSpace)
                c.matchEnd = at + 1;
        }
        if (!text[at])
            break;
    }
}
