// The profile text parser: one UTF-16 character at a time through five states.
#include "Base/Rtl/Exe/ProfileLocal.h"

#include "Base/Rtl/Log.h"

namespace
{

// Parsing rests in Line between items. '[' leads to Section and any other visible character to
// Key, unless it starts a comment; '=' leads from Key to Value. A line break returns to Line from
// each of the others, except inside quotes.
enum class State
{
    Line,
    Comment,
    Section,
    Key,
    Value,
};

bool IIsWhite(char16_t ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool IIsBreak(char16_t ch)
{
    return ch == '\r' || ch == '\n';
}

bool IIsBlank(char16_t ch)
{
    return ch == ' ' || ch == '\t';
}

struct Parser
{
    explicit Parser(CProfile* owner) : profile(owner) {}

    // Borrowed: ProfStore copies the strings it is given, so the three buffers below are reused
    // from item to item.
    CProfile* profile;
    TArray<char16_t> section;
    TArray<char16_t> key;
    TArray<char16_t> value;
    unsigned valueIndex = 0;
    unsigned quotedEnd = 0; // the value's length up to its last character inside quotes
    // Value is left only outside quotes, so this is false again whenever a new value list starts.
    bool quoting = false;

    static const char16_t* Text(TArray<char16_t>* text)
    {
        // Writes a terminator just past the counted characters, so the buffer serves as a C string
        // while later appends still continue the text. The pointer holds until the next change to
        // the same array.
        text->Add(0);
        text->SetCount(text->Count() - 1);
        return text->Ptr();
    }

    void TrimKey()
    {
        while (key.Count() && IIsWhite(key[key.Count() - 1]))
            key.SetCount(key.Count() - 1);
    }

    void StoreKey() { ProfStore(profile, Text(&section), Text(&key), nullptr, 0); }

    void StoreValue(bool trim)
    {
        // Only blanks outside quotes are cut. For k="a " , b the closing quote leaves quotedEnd at
        // 2, the blank before the comma makes the length 3, and trimming stops at 2, storing "a "
        // at index 0 and "b" at index 1.
        if (trim)
            while (value.Count() > quotedEnd && IIsBlank(value[value.Count() - 1]))
                value.SetCount(value.Count() - 1);
        ProfStore(profile, Text(&section), Text(&key), Text(&value), valueIndex);
        value.SetCount(0);
        quotedEnd = 0;
    }
};

} // namespace

void ProfParse(CProfile* profile, const char16_t* text, unsigned chars)
{
    if (!chars || text[0] != 0xFEFF)
    {
        LogMsg(LOG_ERROR, "Profile: Invalid unicode file");
        return;
    }
    Parser p(profile);
    State state = State::Line;
    char16_t prev = text[0];
    // prev takes the current character before i moves on, so it is the one just before ch in every
    // pass, whatever the state.
    for (unsigned i = 1; i < chars; prev = text[i++])
    {
        const char16_t ch = text[i];
        // A semicolon inside a word is ordinary text: "a;b" stays whole, while "a ;b" ends at the
        // blank. The very first character after the byte order mark counts as following white
        // space.
        const bool commentStart = ch == ';' && (IIsWhite(prev) || (prev == 0xFEFF && i == 1));
        switch (state)
        {
            case State::Line:
                if (commentStart)
                    state = State::Comment;
                else if (ch == '[')
                {
                    p.section.SetCount(0);
                    state = State::Section;
                }
                else if (!IIsWhite(ch))
                {
                    p.key.SetCount(0);
                    p.key.Add(ch);
                    state = State::Key;
                }
                break;
            case State::Comment:
                if (IIsBreak(ch))
                    state = State::Line;
                break;
            case State::Section:
                if (ch == ']' || IIsBreak(ch))
                {
                    // Stored at once, so a section without keys exists too. The rest of the line
                    // is then read like a fresh line, which makes "[A] x=1" a section and a key.
                    ProfStore(profile, Parser::Text(&p.section), nullptr, nullptr, 0);
                    state = State::Line;
                }
                else
                    p.section.Add(ch);
                break;
            case State::Key:
                if (IIsBreak(ch) || commentStart)
                {
                    p.TrimKey();
                    // A name without '=' still becomes a key, just with no values.
                    p.StoreKey();
                    state = IIsBreak(ch) ? State::Line : State::Comment;
                }
                else if (ch == '=')
                {
                    p.TrimKey();
                    p.StoreKey();
                    p.valueIndex = 0;
                    p.value.SetCount(0);
                    p.quotedEnd = 0;
                    state = State::Value;
                }
                else
                    p.key.Add(ch);
                break;
            case State::Value:
                if (ch == '"')
                {
                    p.quoting = !p.quoting;
                    // An opening quote also protects the blanks already in the value before it.
                    p.quotedEnd = p.value.Count();
                }
                else if (p.quoting)
                {
                    // Breaks inside quotes belong to the value, stored as a lone line feed because
                    // the carriage return is dropped.
                    if (ch != '\r')
                    {
                        p.value.Add(ch);
                        p.quotedEnd = p.value.Count();
                    }
                }
                else if (ch == ',')
                {
                    // Stored even when empty, unlike at the end of the line: "k=,x" gives an empty
                    // index 0 and "x" at index 1, but "k=x," gives index 0 alone.
                    p.StoreValue(true);
                    ++p.valueIndex;
                }
                else if ((ch == ';' && IIsWhite(prev)) || IIsBreak(ch))
                {
                    if (p.value.Count())
                        p.StoreValue(true);
                    state = IIsBreak(ch) ? State::Line : State::Comment;
                }
                else if (IIsBlank(ch) && !p.value.Count())
                {
                }
                else
                    p.value.Add(ch);
                break;
        }
    }
    if (state == State::Key)
        p.StoreKey();
    else if (state == State::Value && p.value.Count())
        p.StoreValue(false);
}
