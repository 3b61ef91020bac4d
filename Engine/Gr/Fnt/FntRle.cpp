// The glyph record cursor, record checks, glyph tables, coverage histograms and the pen.
#include "Engine/Gr/Fnt/FntLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

// Decodes run-length coded glyph bitmaps, indexes glyphs by character, and works out how closely
// glyphs can sit side by side. The record cursor holds one span ahead: Init reads the header and
// first span, and readers lower m_remaining before NextSpan fetches another, so nothing is read
// past the last pixel. A failure sets m_error and drops m_remaining to 0, which ends the reading
// loops. The record check and the histograms run on that cursor. A pen is placed first, then
// committed, and carries four right edges from glyph to glyph.
const uint8_t FONT_RLE_LEVELS[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                     198, 206, 214, 222, 231, 239, 247, 255};

// ---- Record cursor ----------------------------------------------------------------------------

unsigned FntRle::Nibble()
{
    // The low half of a byte comes first, and m_ptr moves on only after the high half. At the
    // limit the answer is 0, which also ends a RunLength that is still reading 15s.
    if (m_ptr >= m_limit)
    {
        m_error = 1;
        return 0;
    }
    unsigned n;
    if (!m_half)
        n = *m_ptr & 0xF;
    else
    {
        n = *m_ptr >> 4;
        ++m_ptr;
    }
    m_half ^= 1;
    return n;
}

// Small numbers take fewer nibbles: 5 is one nibble; 10, 3 gives 2 + 24 = 26; and 9, 15, 5, 1
// gives 1 + 40 + 128 = 169. The two-nibble form stops at 119, the four-nibble form at 2047.
unsigned FntRle::Number()
{
    const unsigned a = Nibble();
    if (a < 8)
        return a;
    const unsigned b = Nibble();
    if (b < 15)
        return (a & 7) + 8 * b;
    const unsigned c = Nibble();
    const unsigned d = Nibble();
    return (a & 7) + 8 * c + 128 * d;
}

uint32_t FntRle::RunLength()
{
    unsigned n = Nibble();
    uint32_t length = n + 1;
    // A nibble of 15 means that more follows: 4 gives 5 pixels, 15 then 4 gives 20, and 15, 15, 0
    // gives 31.
    if (n == 15)
        do
        {
            n = Nibble();
            length += n;
        } while (n == 15 && !m_error);
    return length;
}

void FntRle::NextSpan()
{
    m_spanCount = 0;
    if (!m_remaining)
        return;
    uint32_t count;
    if (m_rleType == 1)
    {
        const unsigned level = Nibble();
        m_coverage = FONT_RLE_LEVELS[level];
        count = level == 0 || level == 15 ? RunLength() : 1;
    }
    else
    {
        m_coverage = (uint8_t)~m_coverage;
        count = RunLength();
    }
    if (m_error || count > m_remaining)
    {
        // A record running past its bytes or its pixels ends here.
        m_error = 1;
        m_remaining = 0;
        return;
    }
    m_spanCount = count;
}

void FntRle::Init(const uint8_t* record, const uint8_t* limit)
{
    m_ptr = record;
    m_limit = limit;
    m_half = 0;
    m_error = 0;
    m_top = Number();
    m_width = Number() + 1;
    m_height = Number() + 1;
    m_rleType = Nibble();
    // Each side is at most 2048, so the product fits 32 bits.
    m_remaining = m_width * m_height;
    if (m_error || (m_rleType != 0 && m_rleType != 1 && m_rleType != 15))
    {
        m_error = 1;
        m_remaining = 0;
        m_spanCount = 0;
        return;
    }
    // Alternating codings flip before each span: the first span gets entry `type`.
    m_coverage = (uint8_t)~FONT_RLE_LEVELS[m_rleType];
    NextSpan();
}

bool FntRle::ReadPixel(uint8_t* coverage)
{
    if (!m_remaining)
        return false;
    *coverage = m_coverage;
    --m_remaining;
    if (!--m_spanCount)
        NextSpan();
    return true;
}

bool FntRle::ReadSpan(uint8_t* coverage, uint32_t* count)
{
    if (!m_remaining)
        return false;
    *coverage = m_coverage;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    NextSpan();
    return true;
}

void FntRle::Skip(uint32_t n)
{
    if (n == FNT_RLE_ALL)
        n = m_remaining;
    ASSERT_TEXT(n <= m_remaining, "advance <= m_remaining");
    while (n && m_remaining)
    {
        const uint32_t take = n < m_spanCount ? n : m_spanCount;
        m_spanCount -= take;
        m_remaining -= take;
        n -= take;
        if (!m_spanCount)
            NextSpan();
    }
}

const uint8_t* FntRle::End()
{
    Skip(FNT_RLE_ALL);
    // Records start on whole bytes, so a half-used last byte is stepped over. m_half is set only
    // while m_ptr is below the limit, so the result does not pass it.
    return m_half ? m_ptr + 1 : m_ptr;
}

void FntRleDecode(FntRle* rle, uint8_t* out)
{
    // Taken before the loop because m_remaining falls to 0 in it. When a record fails midway, the
    // tail up to here is zeroed.
    uint8_t* end = out + rle->m_remaining;
    while (rle->m_remaining)
    {
        const uint32_t n = rle->m_spanCount;
        MemSet(out, rle->m_coverage, n);
        out += n;
        rle->Take(n);
    }
    MemZero(out, (size_t)(end - out));
}

size_t FntRleCheck(const uint8_t* record, const uint8_t* limit)
{
    if (record >= limit)
        return 0;
    FntRle rle;
    rle.Init(record, limit);
    const uint8_t* end = rle.End();
    return rle.m_error ? 0 : (size_t)(end - record);
}

// ---- Glyph tables -----------------------------------------------------------------------------

void FntHash::Insert(char16_t ch, const FntGlyph& glyph)
{
    ASSERT_TEXT(ch, "ch");
    if (!slots.Count())
        slots.SetCountZero(mask + 1);
    const uint32_t home = ch & mask;
    // With mask 127, 'A' (65) and 193 share home 65: when 193 arrives, 'A' moves to slot 128 and
    // 193 takes its place. Added slots start at mask + 1, so a `next` of 0 can mean the end of a
    // chain. A glyph pointer from Find does not survive an insert.
    if (slots[home].ch)
    {
        // The occupant moves to a new slot at the end, chained from home.
        const FntHashSlot occupant = slots[home];
        const uint32_t index = slots.Add(occupant);
        slots[home].next = index;
    }
    slots[home].glyph = glyph;
    slots[home].ch = ch;
    slots[home].decoded = 0;
}

FntGlyph* FntHash::Find(char16_t ch)
{
    // Character 0 would match an empty slot.
    if (!ch || !slots.Count())
        return nullptr;
    uint32_t index = ch & mask;
    for (;;)
    {
        FntHashSlot& slot = slots[index];
        if (slot.ch == ch)
            return &slot.glyph;
        if (!slot.next)
            return nullptr;
        index = slot.next;
    }
}

// ---- Histograms -------------------------------------------------------------------------------

void FntHistBuild(FntHist* hist, const uint8_t* bytes, size_t size)
{
    MemZero(hist->count, sizeof(hist->count));
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + size;
    while (p < end)
    {
        FntRle rle;
        rle.Init(p, end);
        uint8_t coverage;
        uint32_t count;
        while (rle.ReadSpan(&coverage, &count))
            hist->count[coverage] += count;
        const uint8_t* next = rle.End();
        ASSERT_TEXT(next <= end, "compressed <= compressedTerm");
        if (rle.m_error || next == p)
            break; // only checked bytes come here
        p = next;
    }
}

unsigned FntHistPeak(const FntHist* hist, unsigned first, unsigned last)
{
    ASSERT_TEXT(first <= last, "first <= last");
    unsigned best = first;
    for (unsigned level = first + 1; level <= last; ++level)
        if (hist->count[level] > hist->count[best])
            best = level;
    return best;
}

unsigned FntHistPercentile(const FntHist* hist, unsigned first, unsigned last, unsigned percent)
{
    ASSERT_TEXT(first <= last, "first <= last");
    uint32_t total = 0;
    for (unsigned level = first; level <= last; ++level)
        total += hist->count[level];
    if (!total)
        return first;
    // Multiplying first is exact but would overflow for larger totals, which divide first. Counts
    // of 10, 30 and 60 at 50 percent give a target of 50; taking off 10 and 30 leaves 10, so the
    // third level is the answer.
    uint32_t target = total < 42949672 ? total * percent / 100 : (total / 100) * percent;
    unsigned level = first;
    while (level <= last && hist->count[level] <= target)
        target -= hist->count[level++];
    return level > last ? last : level;
}

// ---- The pen ----------------------------------------------------------------------------------

void FntPen::Reset(uint32_t v)
{
    x = v;
    for (uint32_t& e : edge)
        e = v;
}

uint32_t FntPenBlank(FntPen* pen, uint32_t w)
{
    uint32_t m = pen->x;
    for (uint32_t e : pen->edge)
        m = e > m ? e : m;
    pen->Reset(m + w);
    return m;
}

uint32_t FntPenPlace(FntPen* pen, const FntProfile& profile, uint32_t a, uint32_t force)
{
    if (!profile.analysed && !force)
    {
        pen->x = (pen->x > pen->edge[0] ? pen->x : pen->edge[0]) + a;
        return pen->x;
    }
    uint32_t ink = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (!profile.width[k])
            continue;
        // With an edge of 20 and ink starting 3 columns in, the glyph may start at 17; the band
        // needing the most room wins. An offset larger than the edge would wrap below zero, so the
        // edge itself is used.
        const uint32_t c = profile.left[k] <= pen->edge[k] ? pen->edge[k] - profile.left[k] : pen->edge[k];
        pen->x = c > pen->x ? c : pen->x;
        const uint32_t right = profile.left[k] + profile.width[k];
        ink = right > ink ? right : ink;
    }
    pen->x += a;
    // Never tuck under earlier ink by more than a third of this glyph's ink width.
    const uint32_t t = ink / 3;
    for (uint32_t e : pen->edge)
        if (e >= t && e - t > pen->x)
            pen->x = e - t;
    return pen->x;
}

uint32_t FntPenCommit(FntPen* pen, const FntProfile& profile, uint32_t a)
{
    pen->x += a;
    if (!profile.analysed)
    {
        const uint32_t e0 = pen->edge[0] + a;
        const uint32_t e1 = pen->x + profile.width[0];
        const uint32_t e = e0 > e1 ? e0 : e1;
        for (uint32_t& edge : pen->edge)
            edge = e;
        return e;
    }
    uint32_t result = pen->x;
    for (int k = 0; k < 4; ++k)
    {
        // From 17, ink that starts 3 columns in and is 8 wide moves the band's edge to 28, unless
        // the earlier edge plus `a` lies further right.
        const uint32_t e = pen->x + (profile.width[k] ? profile.left[k] + profile.width[k] : 0);
        const uint32_t moved = pen->edge[k] + a;
        pen->edge[k] = moved > e ? moved : e;
        result = pen->edge[k] > result ? pen->edge[k] : result;
    }
    return result;
}
