/*
 * Reads an XML reply in place: names, attributes and content are pairs of pointers into the
 * caller's buffer, so results last only as long as that buffer. The entry points first take the
 * outermost element through IReadFirst, then walk its direct children with IForEachChild, which
 * hands each one to a callback. IReadElement splits a start tag and relies on IFindEnd to pair it
 * with its end tag. Each reader advances the Span it was given, so the next read continues where
 * the last one stopped.
 */
#include "Net/Portal/PortalScan.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Half-open range: end is one past the last byte, and at == end means empty. The text has no
// terminator, so string functions need the length.
struct Span
{
    const char* at;
    const char* end;
};

struct Element
{
    Span name;
    // Starts right after the name, leading blanks included, and stops before the closing ">" or
    // "/>".
    Span attrs;
    Span content; // empty for an element closed by "/>"
};

bool IIsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

void ISkipSpace(Span* s)
{
    while (s->at < s->end && IIsSpace(*s->at))
        ++s->at;
}

bool INameIs(const Span& name, const char* want, bool anyCase)
{
    // The length is compared first, so "Rows" cannot match "Row" and the comparison never runs
    // past the span.
    const size_t len = strlen(want);
    if ((size_t)(name.end - name.at) != len)
        return false;
    return anyCase ? !strncasecmp(name.at, want, len) : !memcmp(name.at, want, len);
}

// Skips declarations and comments ("<?...?>", "<!...>") before an element.
void ISkipMarkup(Span* s)
{
    for (;;)
    {
        ISkipSpace(s);
        if (s->end - s->at < 2 || s->at[0] != '<' || (s->at[1] != '?' && s->at[1] != '!'))
            return;
        const char* close = (const char*)memchr(s->at, '>', (size_t)(s->end - s->at));
        // Unterminated markup uses up the whole span, so the element read that follows fails.
        s->at = close ? close + 1 : s->end;
    }
}

// Finds "</name>" for an element whose content starts at s->at, counting nested elements of the
// same name; answers the content's end and moves s past the end tag.
bool IFindEnd(Span* s, const Span& name, const char** contentEnd)
{
    const size_t len = (size_t)(name.end - name.at);
    // Depth counts open inner elements of the same name. For a Row holding one inner Row, the
    // inner start tag makes it 1, the inner end tag brings it back to 0, and the next end tag is
    // the outer one.
    unsigned depth = 0;
    const char* p = s->at;
    while (p < s->end)
    {
        const char* lt = (const char*)memchr(p, '<', (size_t)(s->end - p));
        if (!lt)
            return false;
        const size_t left = (size_t)(s->end - lt);
        // The size test covers "</", the name and one more byte, 6 for "Row", so the byte after
        // the name can be read. That byte must end the name, or "Rows" would close "Row".
        if (left >= 2 + len + 1 && lt[1] == '/' && !memcmp(lt + 2, name.at, len) &&
            (lt[2 + len] == '>' || IIsSpace(lt[2 + len])))
        {
            if (!depth)
            {
                const char* gt = (const char*)memchr(lt, '>', left);
                if (!gt)
                    return false;
                *contentEnd = lt;
                s->at = gt + 1;
                return true;
            }
            --depth;
            p = lt + 2;
            continue;
        }
        if (left >= 1 + len + 1 && !memcmp(lt + 1, name.at, len) &&
            (lt[1 + len] == '>' || lt[1 + len] == '/' || IIsSpace(lt[1 + len])))
        {
            // A nested element of the same name, unless it closes itself.
            const char* gt = (const char*)memchr(lt, '>', left);
            if (!gt)
                return false;
            // An element closed by "/>" has no end tag to lower the depth again. gt lies after lt,
            // so gt[-1] is inside the buffer.
            if (gt[-1] != '/')
                ++depth;
            p = gt + 1;
            continue;
        }
        p = lt + 1;
    }
    return false;
}

// Reads one element at s->at (after optional blanks); moves s past it.
bool IReadElement(Span* s, Element* e)
{
    ISkipSpace(s);
    if (s->at >= s->end || *s->at != '<')
        return false;
    const char* p = s->at + 1;
    e->name.at = p;
    while (p < s->end && !IIsSpace(*p) && *p != '>' && *p != '/')
        ++p;
    e->name.end = p;
    // An empty name also rejects a stray end tag, because the name stops at "/".
    if (e->name.at == e->name.end)
        return false;
    const char* gt = (const char*)memchr(p, '>', (size_t)(s->end - p));
    if (!gt)
        return false;
    const bool empty = gt[-1] == '/' && gt - 1 >= p;
    e->attrs = {p, empty ? gt - 1 : gt};
    s->at = gt + 1;
    if (empty)
    {
        e->content = {s->at, s->at};
        return true;
    }
    // The end of the content is set only when IFindEnd succeeds; after a false return the element
    // must not be used.
    e->content.at = s->at;
    return IFindEnd(s, e->name, &e->content.end);
}

// Walks the child elements of content; text between them is skipped.
template <typename Proc>
bool IForEachChild(Span content, Proc proc)
{
    for (;;)
    {
        // Empty content finds no "<", so an element without children counts as a successful walk.
        const char* lt = (const char*)memchr(content.at, '<', (size_t)(content.end - content.at));
        if (!lt)
            return true;
        content.at = lt;
        if (content.end - content.at >= 2 && (content.at[1] == '?' || content.at[1] == '!'))
        {
            ISkipMarkup(&content);
            continue;
        }
        Element child;
        // A malformed child stops the walk, but proc has already seen the children before it. A
        // good read moves content past the whole child, so deeper elements are not visited.
        if (!IReadElement(&content, &child))
            return false;
        proc(child);
    }
}

bool IReadFirst(const char* body, unsigned bytes, Element* first)
{
    if (!body)
        return false;
    Span s = {body, body + bytes};
    ISkipMarkup(&s);
    return IReadElement(&s, first);
}

// An attribute's value: between double quotes, or up to blanks.
bool IAttribute(Span attrs, const char* name, Span* value)
{
    Span s = attrs;
    while (s.at < s.end)
    {
        ISkipSpace(&s);
        const char* start = s.at;
        while (s.at < s.end && *s.at != '=' && !IIsSpace(*s.at))
            ++s.at;
        const Span attrName = {start, s.at};
        ISkipSpace(&s);
        if (s.at >= s.end || *s.at != '=')
        {
            if (s.at < s.end)
                ++s.at;
            continue;
        }
        ++s.at;
        ISkipSpace(&s);
        Span v;
        if (s.at < s.end && *s.at == '"')
        {
            v.at = ++s.at;
            const char* q = (const char*)memchr(s.at, '"', (size_t)(s.end - s.at));
            // Without a closing quote the value runs to the end of the attributes.
            v.end = q ? q : s.end;
            s.at = q ? q + 1 : s.end;
        }
        else
        {
            v.at = s.at;
            while (s.at < s.end && !IIsSpace(*s.at))
                ++s.at;
            v.end = s.at;
        }
        // Compared only after the value has been consumed, so text inside another attribute's
        // value is not taken for a name.
        if (INameIs(attrName, name, false))
        {
            *value = v;
            return true;
        }
    }
    return false;
}

// A whole value in C notation; false when it is not entirely a number.
bool INumber(Span v, long* out)
{
    char text[32];
    const size_t len = (size_t)(v.end - v.at);
    // strtol needs a terminator that the span lacks, hence the copy; at most 31 characters fit.
    if (!len || len >= sizeof(text))
        return false;
    memcpy(text, v.at, len);
    text[len] = 0;
    char* end = nullptr;
    // Base 0 reads "0x1F" as 31 and "010" as 8. "12a" stops at the "a" and is refused.
    const long value = strtol(text, &end, 0);
    if (*end)
        return false;
    *out = value;
    return true;
}
} // namespace

bool PortalScanReply(const char* body, unsigned bytes, bool checkName, unsigned count,
                     const char* const* names, PortalText* out)
{
    // Cleared before anything can fail, so a body that cannot be read leaves null entries.
    for (unsigned k = 0; k < count; ++k)
        out[k] = {nullptr, 0};
    Element first;
    if (!IReadFirst(body, bytes, &first))
        return false;
    if (checkName && !INameIs(first.name, "Reply", true))
        return false;
    return IForEachChild(first.content, [&](const Element& child) {
        // The first child of a name wins, since a filled entry is skipped. An empty element still
        // gives a non-null text with 0 bytes. Entries found before a malformed child stay set
        // although the result is false.
        for (unsigned k = 0; k < count; ++k)
            if (!out[k].text && INameIs(child.name, names[k], false))
                out[k] = {child.content.at, (unsigned)(child.content.end - child.content.at)};
    });
}

bool PortalScanError(const char* body, unsigned bytes, PortalErrorBlock* out)
{
    Element first;
    if (!IReadFirst(body, bytes, &first))
        return false;
    Element error;
    bool found = INameIs(first.name, "Error", true);
    if (found)
        error = first;
    else
        IForEachChild(first.content, [&](const Element& child) {
            // The walk's own result is not used, so an Error child found before malformed text
            // still counts.
            if (!found && INameIs(child.name, "Error", true))
            {
                error = child;
                found = true;
            }
        });
    if (!found)
        return false;
    *out = {};
    // An attribute that is missing or not a number leaves its field at the zero set above.
    long value;
    Span v;
    if (IAttribute(error.attrs, "code", &v) && INumber(v, &value))
        out->error = (int16_t)value;
    if (IAttribute(error.attrs, "server", &v) && INumber(v, &value))
        out->server = (uint16_t)value;
    if (IAttribute(error.attrs, "module", &v) && INumber(v, &value))
        out->module = (uint16_t)value;
    if (IAttribute(error.attrs, "line", &v) && INumber(v, &value))
        out->line = (int16_t)value;
    return true;
}

bool PortalScanRows(const char* body, unsigned bytes, PortalRowProc proc, void* param)
{
    Element first;
    if (!IReadFirst(body, bytes, &first))
        return false;
    bool ok = IForEachChild(first.content, [&](const Element& row) {
        if (!INameIs(row.name, "Row", true))
            return;
        // Only the walk over the rows decides the result; a malformed field ends its own row's
        // walk and the next row is still read.
        IForEachChild(row.content, [&](const Element& field) {
            if (INameIs(field.name, "Alias", true))
                proc(field.content.at, (unsigned)(field.content.end - field.content.at), param);
        });
    });
    return ok;
}
