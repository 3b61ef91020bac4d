// The mark-up of a chat line's quoted part: paragraph pieces on channel 11 and template links.
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Chat/ChatFilter.h"

#include "Base/Rtl/Err.h"

#include <string>

namespace
{

// Rewrites the part of a chat line after its first "<quote>" so that literal text carries a
// character count, and turns template references into links. Both public passes copy the array
// into a string, keep everything before the tag, build a new line and store it back; without the
// tag they leave the array as it is. A counted piece starts with "<quote=", so a later search for
// "<quote>" skips the pieces already made and lands on the open rest.
constexpr std::u16string_view QUOTE_TAG = u"<quote>";
constexpr std::u16string_view PARAGRAPH = u"<p>";

// Stops at the first zero or at the array's end, so the text may come with or without a
// terminator.
std::u16string IFrom(const TArray<char16_t>& text)
{
    std::u16string s;
    for (char16_t ch : text)
    {
        if (!ch)
            break;
        s += ch;
    }
    return s;
}

void IStore(const std::u16string& s, TArray<char16_t>* text)
{
    text->SetCount(0);
    // The count takes in the terminator, so even an empty line is stored as one zero.
    text->Append(s.c_str(), (unsigned)s.size() + 1);
}

std::u16string INumber(uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void IAppendQuoted(std::u16string* out, std::u16string_view chars)
{
    *out += u"<quote=" + INumber(chars.size()) + u">";
    *out += chars;
}

void IFilter(std::u16string* s, unsigned level)
{
    // The filter edits in place and has room for the string's own length plus the terminator.
    std::vector<char16_t> buffer(s->begin(), s->end());
    buffer.push_back(0);
    ChatFilterText(buffer.data(), level);
    *s = buffer.data();
}

} // namespace

uint32_t GmChatTemplateType(const char16_t* code)
{
    return AccountTemplateDecode(code);
}

void GmChatLineQuotePieces(uint32_t commType, TArray<char16_t>* text)
{
    ASSERT(text);
    const std::u16string in = IFrom(*text);
    const size_t quote = in.find(QUOTE_TAG);
    if (quote == std::u16string::npos)
        return;
    std::u16string out = in.substr(0, quote);
    size_t cursor = quote + QUOTE_TAG.size();
    if (commType == 11)
        for (;;)
        {
            // On channel 11 "A<quote>hi<p>yo" becomes "A<quote=2>hi<quote>yo": a piece is closed
            // by its "<p>", and the last one stays open. A "<" that starts anything else ends the
            // splitting.
            const size_t less = in.find(u'<', cursor);
            if (less == std::u16string::npos || in.compare(less, PARAGRAPH.size(), PARAGRAPH))
                break;
            IAppendQuoted(&out, std::u16string_view(in).substr(cursor, less - cursor));
            cursor = less + PARAGRAPH.size();
        }
    if (cursor < in.size())
        out += u"<quote>" + in.substr(cursor);
    IStore(out, text);
}

void GmChatLineLinkTemplates(const GmChatMarkup& markup, TArray<char16_t>* text,
                             std::vector<GmChatQuote>* quotes)
{
    ASSERT(text && quotes);
    quotes->clear();
    const std::u16string in = IFrom(*text);
    const size_t quote = in.find(QUOTE_TAG);
    if (quote == std::u16string::npos)
        return;
    std::u16string out = in.substr(0, quote);
    size_t cursor = quote + QUOTE_TAG.size();
    uint32_t linkId = 2;
    if (markup.commType != 3 && markup.commType != 12)
        for (;;)
        {
            const size_t open = in.find(u'[', cursor);
            if (open == std::u16string::npos)
                break;
            // A reference reads "[name;code]". One that is incomplete, has an empty half or fails
            // to decode ends the loop, and the text from cursor on goes out as one plain quote.
            const size_t semi = in.find(u';', open + 1);
            if (semi == std::u16string::npos)
                break;
            const size_t close = in.find(u']', semi + 1);
            if (close == std::u16string::npos || semi == open + 1 || close == semi + 1)
                break;
            const std::u16string code = in.substr(semi + 1, close - semi - 1);
            const uint32_t type = GmChatTemplateType(code.c_str());
            std::u16string name = in.substr(open + 1, semi - open - 1);
            IFilter(&name, markup.filterLevel);
            if (type >= ACCOUNT_TEMPLATE_TYPES)
                break;
            const std::u16string disclaimer =
                markup.disclaimer ? markup.disclaimer(type, markup.user) : std::u16string();
            // With a valid code, "Hi [Build;ABC] ok" gives "<quote=3>Hi ", three anchors sharing
            // id 2, then "<quote=3> ok".
            IAppendQuoted(&out, std::u16string_view(in).substr(cursor, open - cursor));
            const std::u16string id = INumber(linkId);
            out += u"<a=" + id + u" color=@Quest>[" + disclaimer + u"</a>";
            out += u"<a=" + id + u" color=" + INumber(markup.textColour) + u"><quote=" +
                   INumber(name.size()) + u">" + name + u"</a>";
            out += u"<a=" + id + u" color=@Quest>]</a>";
            // The entry holds the code as typed but the filtered name, under the id written into
            // the anchors.
            quotes->push_back({linkId, code, name, type});
            ++linkId;
            cursor = close + 1;
        }
    if (cursor < in.size())
        IAppendQuoted(&out, std::u16string_view(in).substr(cursor));
    IFilter(&out, markup.filterLevel);
    IStore(out, text);
}
