// ATEX and ATTX texture files: the bit-coded sections for uniform block halves, the raw words,
// the terrain-border rebuild, the probe, the reader and the writer.
#include "Engine/Gr/Img/ImgFile.h"

#include "Engine/Gr/Img/ImgAtexLocal.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMem.h"

namespace
{

// One bit per block of a level.
struct IImgAtexBits
{
    // Block i is bit i & 31 of word i >> 5.
    TArray<uint32_t> words;

    void Reset(unsigned blocks)
    {
        // The maps are reused from level to level, so the old words are dropped before zeroed ones
        // are added. 33 blocks need 2 words.
        words.SetCount(0);
        words.SetCountZero((blocks + 31) / 32);
    }
    bool Get(unsigned i) const { return words.m_data[i >> 5] >> (i & 31) & 1; }
    void Set(unsigned i) { words.m_data[i >> 5] |= 1u << (i & 31); }
};

// Bits packed into little-endian words from each word's most significant bit down.
struct IImgAtexBitWriter
{
    // Next byte to write; whole words are stored, so it moves in steps of 4.
    uint8_t* pos;
    uint8_t* end;
    uint64_t acc = 0; // pending bits, right-aligned
    // Below 32 between calls to Put, so up to 32 more bits fit into acc without loss.
    unsigned pending = 0;
    unsigned wordsWritten = 0;

    void Put(uint32_t value, unsigned n)
    {
        // The transparent section has a value of zero bits and passes n = 0 here.
        if (!n)
            return;
        // The mask keeps stray high bits of value out of the bits already queued. Bits that were
        // stored earlier stay in acc above the pending ones and are cut off by the 32-bit cast.
        acc = acc << n | (value & ((1ull << n) - 1));
        pending += n;
        if (pending >= 32)
        {
            pending -= 32;
            StoreWord((uint32_t)(acc >> pending));
        }
    }
    void StoreWord(uint32_t w)
    {
        // Room is guaranteed by the encoder: a section is coded only if its bits take less than
        // the words it saves, so a record does not outgrow the plain level that ImgAtexWriteFile
        // reserved for.
        ASSERT(end - pos >= 4);
        ImgStore32(pos, w);
        pos += 4;
        ++wordsWritten;
    }
    // Stores the partly filled last word, free bits zero.
    void Flush()
    {
        // With nothing pending no word may be stored, since the reader expects the raw words right
        // after the last word that holds section bits. A single pending 1 is stored as 0x80000000.
        if (pending)
            StoreWord((uint32_t)(acc << (32 - pending)));
        pending = 0;
    }
};

// Reads the bits of a payload of `words` whole words; reading past them is an error.
struct IImgAtexBitReader
{
    const uint8_t* data;
    // A multiple of 32, because trailing bytes that do not fill a word are not counted.
    uint64_t totalBits;
    uint64_t bit = 0;
    // Stays set once raised, so a caller can check it after several reads.
    bool overrun = false;

    // Does not move the position or raise an error. Bits past the end read as 0, which lets
    // ReadRun look 6 bits ahead even when the last code is just 1 bit long.
    uint32_t Peek(unsigned n) const
    {
        uint32_t v = 0;
        for (unsigned k = 0; k < n; ++k)
        {
            const uint64_t b = bit + k;
            uint32_t x = 0;
            // Bit 0 of the stream is the top bit of the first word, the same order as
            // IImgAtexBitWriter stores.
            if (b < totalBits)
                x = ImgLoad32(data + (b >> 5) * 4) >> (31 - (b & 31)) & 1;
            v = v << 1 | x;
        }
        return v;
    }
    uint32_t Read(unsigned n)
    {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    void Skip(unsigned n)
    {
        bit += n;
        // Ending exactly at totalBits is still valid.
        if (bit > totalBits)
            overrun = true;
    }
    unsigned ReadRun()
    {
        // The prefix decides the length: 1 is a run of one, 01 the longest run, and 00 with four
        // more bits a run of 17 down to 2. For example 000101 is 5 and gives 12. The result is at
        // least 1, so a decoding loop always advances.
        const uint32_t v = Peek(6);
        if (v < 16)
        {
            Skip(6);
            return 17 - v;
        }
        if (v < 32)
        {
            Skip(2);
            return IMG_ATEX_RUN_MAX;
        }
        Skip(1);
        return 1;
    }
};

// Inverse of ReadRun. A run other than 1 and IMG_ATEX_RUN_MAX must lie in 2 to 17, so that 17 -
// run fits in the four bits below the 00 prefix; a run of 5 is written as 001100.
void IImgAtexPutRun(IImgAtexBitWriter* w, unsigned run)
{
    if (run == 1)
        w->Put(1, 1);
    else if (run == IMG_ATEX_RUN_MAX)
        w->Put(1, 2);
    else
        w->Put(17 - run, 6);
}

unsigned IImgAtexRunBits(unsigned run)
{
    // Must agree with IImgAtexPutRun, or the cost estimate in IImgAtexEncodeSection no longer
    // matches what is written.
    return run == 1 ? 1 : run == IMG_ATEX_RUN_MAX ? 2 : 6;
}

// Class codes: three-class sections 0, 10, 11; two-class sections one bit.
unsigned IImgAtexClassBits(unsigned cls, bool threeClasses)
{
    // Class 0 takes one bit in both kinds of section; classes 1 and 2 take two bits when there are
    // three classes.
    return threeClasses && cls ? 2 : 1;
}

void IImgAtexPutClass(IImgAtexBitWriter* w, unsigned cls, bool threeClasses)
{
    if (!threeClasses)
        w->Put(cls, 1);
    else if (!cls)
        w->Put(0, 1);
    else
        w->Put(cls == 1 ? 2 : 3, 2);
}

unsigned IImgAtexReadClass(IImgAtexBitReader* r, bool threeClasses)
{
    if (!r->Read(1))
        return 0;
    // After a leading 1, the second bit tells class 1 from class 2; two-class sections have no
    // second bit.
    return threeClasses ? 1 + r->Read(1) : 1;
}

bool IImgAtexIsBorder(unsigned i)
{
    // The mask covers 32 blocks and repeats along both axes. A block is a border block if its
    // column or its row is marked.
    const unsigned x = i % IMG_ATEX_TERRAIN_BLOCKS, y = i / IMG_ATEX_TERRAIN_BLOCKS;
    return (TERRAIN_BORDERS >> (x & 31) & 1) || (TERRAIN_BORDERS >> (y & 31) & 1);
}

bool IImgAtexHasTerrainBorders(unsigned format, Coord2u dims)
{
    // Both the format and the exact size must match, so at most one level of a chain can qualify.
    return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) &&
           dims.x == IMG_ATEX_TERRAIN_SIDE && dims.y == IMG_ATEX_TERRAIN_SIDE;
}

void IImgAtexMarkBorders(IImgAtexBits* first, IImgAtexBits* color, unsigned blocks)
{
    for (unsigned i = 0; i < blocks; ++i)
        if (IImgAtexIsBorder(i))
        {
            // Marking both halves makes the sections and the raw words pass the block over on both
            // the reading and the writing side.
            first->Set(i);
            color->Set(i);
        }
}

// All 16 indices of an interpolated half are equal.
bool IImgAtexAlphaBlockIsUniform(const uint8_t* half)
{
    // Bytes 2 to 4 and 5 to 7 each hold eight 3-bit indices. Equal halves are half the test; the
    // last byte pair is covered by the word compared below.
    if (half[2] != half[5] || half[3] != half[6])
        return false;
    // The word spans bytes 4 to 7, and the cases are the patterns for indices 0 to 7. With index 1
    // throughout, bytes 5 to 7 are 49 92 24 and byte 4 is 24, which loads as 0x24924924.
    switch (ImgLoad32(half + 4))
    {
    case 0x00000000: case 0x24924924: case 0x49249249: case 0x6DB6DB6D:
    case 0x92492492: case 0xB6DB6DB6: case 0xDB6DB6DB: case 0xFFFFFFFF: return true;
    default: return false;
    }
}

// Alpha of texel 0 of an interpolated half.
unsigned IImgAtexAlphaBlockValue(const uint8_t* half)
{
    uint32_t palette[8];
    ImgDxtAlphaPalette(palette, half[0], half[1]);
    // Texel 0 has the lowest three index bits. Its value stands for the whole half only after the
    // uniform test has passed.
    return palette[half[2] & 7];
}

// ARGB colour of texel 0 of a colour half (one-bit alpha rules: the three-colour block's entry 3
// is transparent).
uint32_t IImgAtexColorBlockValue(const uint32_t* half)
{
    uint32_t palette[4];
    ImgDxtColorPalette(palette, half[0], true);
    return palette[half[1] & 3];
}

bool IImgAtexNibbleIsUniform(const uint32_t* half)
{
    const uint32_t w = half[0];
    // Every byte equal and both nibbles of a byte equal: all 16 alphas are one value.
    return half[1] == w && (w & 0xFFFF) == (w >> 16) && (w & 0xFF) == ((w >> 8) & 0xFF) &&
           (w & 0xF) == ((w >> 4) & 0xF);
}

bool IImgAtexColorIsUniform(uint32_t indices)
{
    // One pattern for each 2-bit index repeated 16 times.
    return indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
}

// What one section codes and how it applies.
enum IImgAtexSection
{
    // The values index s_atexValueBits, so the order here and there must stay the same.
    ATEX_SECTION_TRANSPARENT,
    ATEX_SECTION_ALPHA_NIBBLE,
    ATEX_SECTION_ALPHA_BYTE,
    ATEX_SECTION_SOLID_COLOR,
};

// View of one level during coding. It owns nothing: the words belong to the caller's buffer or the
// writer's work array, and the two bit sets are shared by all sections of the level.
struct IImgAtexLevel
{
    const ImgAtexLayout* layout;
    uint32_t* words; // the plain block array
    unsigned blocks;
    // Blocks whose first half is already settled by a section or the border rule; the rest are
    // stored as raw words.
    IImgAtexBits* first;
    // The same for colour halves.
    IImgAtexBits* color;

    uint32_t* Block(unsigned i) const { return words + (size_t)i * layout->blockWords; }
    uint32_t* ColorHalf(unsigned i) const { return Block(i) + layout->colorWord; }
};

// Bits of the value that precedes a section's runs: none for transparent, a 4-bit alpha, an 8-bit
// alpha and a 24-bit colour.
const unsigned s_atexValueBits[] = {0, 4, 8, 24};

// Reader and writer both ask here. On reading, a flag whose section does not apply to the format
// is ignored and takes no bits.
bool IImgAtexSectionApplies(IImgAtexSection section, const ImgAtexLayout& layout)
{
    switch (section)
    {
    case ATEX_SECTION_TRANSPARENT: return layout.format == GR_FORMAT_DXT1;
    case ATEX_SECTION_ALPHA_NIBBLE:
        return layout.format == GR_FORMAT_DXT2 || layout.format == GR_FORMAT_DXT3;
    case ATEX_SECTION_ALPHA_BYTE:
        return layout.format == GR_FORMAT_DXT4 || layout.format == GR_FORMAT_DXT5 ||
               layout.format == GR_FORMAT_DXTA || layout.format == GR_FORMAT_DXTL;
    case ATEX_SECTION_SOLID_COLOR: return layout.hasColor;
    }
    return false;
}

// The set a section visits by (blocks set in it are passed over).
IImgAtexBits* IImgAtexTested(IImgAtexSection section, const IImgAtexLevel& level)
{
    // Runs count just the blocks not set in this map, so reader and writer must have marked the
    // same blocks before a section starts.
    return section == ATEX_SECTION_TRANSPARENT || section == ATEX_SECTION_SOLID_COLOR ? level.color
                                                                                      : level.first;
}

// Writes class `cls` (1 or 2) of a section into block i and marks it.
void IImgAtexApply(IImgAtexSection section, const IImgAtexLevel& level, unsigned i, unsigned cls,
                   uint32_t value)
{
    // The decoder and the encoder share this function, so the writer's work array ends up with the
    // same blocks the reader will produce, and later sections judge those.
    uint32_t* block = level.Block(i);
    switch (section)
    {
    case ATEX_SECTION_TRANSPARENT:
    {
        uint32_t* half = level.ColorHalf(i);
        // The first end point 0xFFFE is below the second, 0xFFFF, which selects three-colour mode,
        // and each index is 3, the transparent entry.
        half[0] = 0xFFFFFFFEu;
        half[1] = 0xFFFFFFFFu;
        // A DXT1 block is a single colour half, so it is finished now; the colour mark keeps the
        // solid-colour section and the raw words away from it.
        level.first->Set(i);
        level.color->Set(i);
        return;
    }
    case ATEX_SECTION_ALPHA_NIBBLE:
        // Repeats the nibble for 16 texels: 7 becomes 0x77777777. Class 1 stands for alpha 0 and
        // ignores the value.
        block[0] = block[1] = cls == 1 ? 0 : (value & 15) * 0x11111111u;
        level.first->Set(i);
        return;
    case ATEX_SECTION_ALPHA_BYTE:
        // Puts the value into both end points, 0x80 becoming 0x8080, and the zero indices then
        // select the first one everywhere.
        block[0] = cls == 1 ? 0 : (value & 0xFF) * 0x101u;
        block[1] = 0;
        level.first->Set(i);
        return;
    case ATEX_SECTION_SOLID_COLOR:
        // The 24-bit value carries no alpha, so opaque alpha is added here.
        ImgDxtEncodeSolidColor(level.ColorHalf(i), 0xFF000000u | (value & 0xFFFFFF),
                               level.layout->format == GR_FORMAT_DXT1);
        level.color->Set(i);
        return;
    }
}

bool IImgAtexDecodeSection(IImgAtexSection section, const IImgAtexLevel& level, IImgAtexBitReader* r)
{
    const bool three = section == ATEX_SECTION_ALPHA_NIBBLE || section == ATEX_SECTION_ALPHA_BYTE;
    // The value comes once, ahead of the runs; the transparent section reads 0 bits and gets 0.
    const uint32_t value = r->Read(s_atexValueBits[section]);
    const IImgAtexBits* tested = IImgAtexTested(section, level);
    unsigned i = 0;
    // Runs start at the first block that is not yet settled.
    while (i < level.blocks && tested->Get(i))
        ++i;
    while (i < level.blocks)
    {
        const unsigned run = r->ReadRun();
        const unsigned cls = IImgAtexReadClass(r, three);
        // Checked before a run is applied, so a stream that ends early does not write blocks from
        // made-up zero bits.
        VY_CHECK(!r->overrun, false);
        // A run that reaches past the last block is cut off there.
        for (unsigned k = 0; k < run && i < level.blocks; ++k)
        {
            // Class 0 leaves the block unmarked, so its words come from the raw data later.
            if (cls)
                IImgAtexApply(section, level, i, cls, value);
            ++i;
            // Settled blocks do not use up the run: a run of 3 starting at block 4, with block 5
            // settled, covers 4, 6 and 7.
            while (i < level.blocks && tested->Get(i))
                ++i;
        }
    }
    return true;
}

// The wrappers keep *ok false once a section has failed, so later sections are not read from a
// position that has lost its meaning.
void IImgAtexDecodeTransparent(const IImgAtexLevel& l, IImgAtexBitReader* r, bool* ok)
{
    *ok = *ok && IImgAtexDecodeSection(ATEX_SECTION_TRANSPARENT, l, r);
}
void IImgAtexDecodeAlphaNibble(const IImgAtexLevel& l, IImgAtexBitReader* r, bool* ok)
{
    *ok = *ok && IImgAtexDecodeSection(ATEX_SECTION_ALPHA_NIBBLE, l, r);
}
void IImgAtexDecodeAlphaByte(const IImgAtexLevel& l, IImgAtexBitReader* r, bool* ok)
{
    *ok = *ok && IImgAtexDecodeSection(ATEX_SECTION_ALPHA_BYTE, l, r);
}
void IImgAtexDecodeSolidColor(const IImgAtexLevel& l, IImgAtexBitReader* r, bool* ok)
{
    *ok = *ok && IImgAtexDecodeSection(ATEX_SECTION_SOLID_COLOR, l, r);
}

// Picks the most frequent non-zero value among `values` (in block order); of equally frequent
// values the one that reached that count first.
template <unsigned N>
uint32_t IImgAtexMostFrequent(const TArray<uint32_t>& values)
{
    unsigned counts[N] = {};
    uint32_t best = 0;
    unsigned bestCount = 0;
    // Values must be below N. For 3, 5, 5, 3 the result is 5, which reaches a count of two first;
    // zero is not counted because it has a class of its own.
    for (uint32_t v : values)
        if (v && ++counts[v] > bestCount)
        {
            best = v;
            bestCount = counts[v];
        }
    return best;
}

// The solid colour most common among the uniform opaque colour halves (of equal counts the
// smaller value); false, leaving *best, when there is none.
bool IImgAtexBestColor(TArray<uint32_t>* colors, uint32_t* best)
{
    if (!colors->Count())
        return false;
    // The array is sorted in place, so the caller's order is lost. This is a heap sort and needs
    // no extra memory.
    uint32_t* c = colors->Ptr();
    const unsigned n = colors->Count();
    // Insertion order does not matter: sort, then take the longest run.
    auto sift = [&](unsigned start, unsigned end) {
        unsigned root = start;
        for (;;)
        {
            // The children of node k are 2k + 1 and 2k + 2; the larger one moves up until the
            // parent is not smaller than either.
            unsigned child = 2 * root + 1;
            if (child >= end)
                return;
            if (child + 1 < end && c[child + 1] > c[child])
                ++child;
            if (c[root] >= c[child])
                return;
            const uint32_t t = c[root];
            c[root] = c[child];
            c[child] = t;
            root = child;
        }
    };
    // Builds the heap from the last node that has a child back to the root.
    for (unsigned s = n / 2; s-- > 0;)
        sift(s, n);
    // Moves the largest remaining value to the end and repairs the shorter heap, which leaves
    // ascending order.
    for (unsigned end = n; end-- > 1;)
    {
        const uint32_t t = c[0];
        c[0] = c[end];
        c[end] = t;
        sift(0, end);
    }
    unsigned bestRun = 0;
    for (unsigned i = 0; i < n;)
    {
        unsigned j = i + 1;
        while (j < n && c[j] == c[i])
            ++j;
        // The strict comparison keeps the earlier run, so sorted 2, 2, 7, 7, 9 gives 2.
        if (j - i > bestRun)
        {
            bestRun = j - i;
            *best = c[i];
        }
        i = j;
    }
    return true;
}

// Classes of every visited block of a section, and its value; 0 for blocks not visited.
struct IImgAtexPlan
{
    TArray<uint8_t> classes;
    // Values gathered from the uniform halves; the arrays are kept between sections and levels to
    // reuse their memory.
    TArray<uint32_t> scratch;
    uint32_t value;
};

void IImgAtexClassify(IImgAtexSection section, const IImgAtexLevel& level, IImgAtexPlan* plan)
{
    // Decides what a section would code but changes neither the level nor its marks, since
    // IImgAtexEncodeSection may still reject the section.
    const IImgAtexBits* tested = IImgAtexTested(section, level);
    plan->classes.SetCount(0);
    plan->classes.SetCountZero(level.blocks);
    plan->scratch.SetCount(0);
    plan->value = 0;
    uint8_t* classes = plan->classes.Ptr();
    switch (section)
    {
    case ATEX_SECTION_TRANSPARENT:
        for (unsigned i = 0; i < level.blocks; ++i)
        {
            const uint32_t* half = level.ColorHalf(i);
            // Each index is 3 and the second end point is not below the first, so the block is in
            // three-colour mode and fully transparent.
            if (!tested->Get(i) && half[1] == 0xFFFFFFFFu && (half[0] >> 16) >= (half[0] & 0xFFFF))
                classes[i] = 1;
        }
        return;
    case ATEX_SECTION_ALPHA_NIBBLE:
    case ATEX_SECTION_ALPHA_BYTE:
    {
        const bool nibble = section == ATEX_SECTION_ALPHA_NIBBLE;
        // Uniform halves get class 1 for value 0; the value is settled after counting.
        for (unsigned i = 0; i < level.blocks; ++i)
        {
            if (tested->Get(i))
                continue;
            const uint32_t* half = level.Block(i);
            uint32_t v;
            if (nibble)
            {
                if (!IImgAtexNibbleIsUniform(half))
                    continue;
                v = half[0] & 15;
            }
            else
            {
                if (!IImgAtexAlphaBlockIsUniform((const uint8_t*)half))
                    continue;
                v = IImgAtexAlphaBlockValue((const uint8_t*)half);
            }
            // One value is added for each block that gets a non-zero class below. The second pass
            // relies on this to walk both arrays in step.
            plan->scratch.Add(v);
            // The 0x80 bit keeps the pending class non-zero even when the shifted value is 0, as
            // for a byte alpha of 1.
            classes[i] = v ? 0x80 | (uint8_t)(v >> (nibble ? 0 : 1)) : 1;
        }
        const uint32_t best = nibble ? IImgAtexMostFrequent<16>(plan->scratch)
                                     : IImgAtexMostFrequent<256>(plan->scratch);
        plan->value = best;
        // Resolve the pending classes: only the best value becomes class 2.
        unsigned k = 0;
        for (unsigned i = 0; i < level.blocks; ++i)
        {
            if (!classes[i])
                continue;
            const uint32_t v = plan->scratch[k++];
            // Uniform halves with some other alpha fall back to class 0 and are stored raw,
            // because a section has room for one value.
            classes[i] = !v ? 1 : (best && v == best) ? 2 : 0;
        }
        return;
    }
    case ATEX_SECTION_SOLID_COLOR:
    {
        for (unsigned i = 0; i < level.blocks; ++i)
        {
            const uint32_t* half = level.ColorHalf(i);
            if (tested->Get(i) || !IImgAtexColorIsUniform(half[1]))
                continue;
            const uint32_t c = IImgAtexColorBlockValue(half);
            // Colours with alpha 0 are not candidates, since the section can only store an opaque
            // colour.
            if (c >> 24)
                plan->scratch.Add(c);
        }
        uint32_t best = 0;
        IImgAtexBestColor(&plan->scratch, &best);
        for (unsigned i = 0; i < level.blocks; ++i)
        {
            const uint32_t* half = level.ColorHalf(i);
            if (!tested->Get(i) && IImgAtexColorIsUniform(half[1]) && IImgAtexColorBlockValue(half) == best)
                classes[i] = 1;
        }
        // The stored colour is one that the solid-colour block reproduces exactly.
        const bool dxt1 = level.layout->format == GR_FORMAT_DXT1;
        uint32_t current = best;
        // Encodes the colour, reads back what the block shows and repeats with that result until
        // it no longer changes, for at most 16 rounds.
        for (unsigned step = 0; step < 16; ++step)
        {
            uint32_t half[2];
            ImgDxtEncodeSolidColor(half, current, dxt1);
            const uint32_t next = IImgAtexColorBlockValue(half);
            if (next == current)
                break;
            current = next;
        }
        // Alpha is dropped to fit the 24-bit value; IImgAtexApply adds it again.
        plan->value = current & 0xFFFFFF;
        return;
    }
    }
}

// Runs one section encoder: codes the section when it makes the level smaller.
bool IImgAtexEncodeSection(IImgAtexSection section, const IImgAtexLevel& level, IImgAtexPlan* plan,
                           IImgAtexBitWriter* w)
{
    IImgAtexClassify(section, level, plan);
    const bool three = section == ATEX_SECTION_ALPHA_NIBBLE || section == ATEX_SECTION_ALPHA_BYTE;
    const IImgAtexBits* tested = IImgAtexTested(section, level);
    const uint8_t* classes = plan->classes.Ptr();

    // Cost in bits against the saving of two words per coded block.
    uint64_t cost = s_atexValueBits[section], saving = 0;
    unsigned run = 0, runClass = 0;
    for (unsigned i = 0; i < level.blocks; ++i)
    {
        if (tested->Get(i))
            continue;
        const unsigned cls = classes[i];
        // A run ends when the class changes or the longest codable length is reached.
        if (run && (cls != runClass || run == IMG_ATEX_RUN_MAX))
        {
            cost += IImgAtexRunBits(run) + IImgAtexClassBits(runClass, three);
            run = 0;
        }
        runClass = cls;
        ++run;
        // A block with a class saves its two words of that half.
        saving += cls ? 2 : 0;
    }
    if (run)
        cost += IImgAtexRunBits(run) + IImgAtexClassBits(runClass, three);
    // Returning here leaves the writer, the blocks and the marks untouched. Two blocks in one run
    // of nibble class 2 cost 4 + 6 + 2 = 12 bits against a saving of 4 words, or 128 bits; with no
    // coded block the saving is 0 and the section is dropped.
    if (!(cost < 32 * saving))
        return false;

    w->Put(plan->value, s_atexValueBits[section]);
    run = 0;
    for (unsigned i = 0; i < level.blocks; ++i)
    {
        if (tested->Get(i))
            continue;
        const unsigned cls = classes[i];
        // Runs must be split exactly as in the counting pass, or the estimate would not hold.
        if (run && (cls != runClass || run == IMG_ATEX_RUN_MAX))
        {
            IImgAtexPutRun(w, run);
            IImgAtexPutClass(w, runClass, three);
            run = 0;
        }
        runClass = cls;
        ++run;
        // Applying marks block i only after the test above has passed it, so the walk itself is
        // not disturbed.
        if (cls)
            IImgAtexApply(section, level, i, cls, plan->value);
    }
    // A last run of class 0 is written as well, because the reader goes on reading runs until it
    // has passed every unsettled block.
    if (run)
    {
        IImgAtexPutRun(w, run);
        IImgAtexPutClass(w, runClass, three);
    }
    return true;
}

bool IImgAtexEncodeTransparent(const IImgAtexLevel& l, IImgAtexPlan* p, IImgAtexBitWriter* w)
{
    return IImgAtexEncodeSection(ATEX_SECTION_TRANSPARENT, l, p, w);
}
bool IImgAtexEncodeAlphaNibble(const IImgAtexLevel& l, IImgAtexPlan* p, IImgAtexBitWriter* w)
{
    return IImgAtexEncodeSection(ATEX_SECTION_ALPHA_NIBBLE, l, p, w);
}
bool IImgAtexEncodeAlphaByte(const IImgAtexLevel& l, IImgAtexPlan* p, IImgAtexBitWriter* w)
{
    return IImgAtexEncodeSection(ATEX_SECTION_ALPHA_BYTE, l, p, w);
}
bool IImgAtexEncodeSolidColor(const IImgAtexLevel& l, IImgAtexPlan* p, IImgAtexBitWriter* w)
{
    return IImgAtexEncodeSection(ATEX_SECTION_SOLID_COLOR, l, p, w);
}

// The sections in the order a level record holds them, with the flag that announces each.
const struct
{
    // The order is part of the file format: the sections follow each other in one bit stream
    // without any separator, and each one changes the marks that the next one visits by.
    IImgAtexSection section;
    uint32_t flag;
    bool (*encode)(const IImgAtexLevel& l, IImgAtexPlan* p, IImgAtexBitWriter* w);
    void (*decode)(const IImgAtexLevel& l, IImgAtexBitReader* r, bool* ok);
} s_atexSections[] = {
    {ATEX_SECTION_TRANSPARENT, IMG_ATEX_TRANSPARENT, IImgAtexEncodeTransparent, IImgAtexDecodeTransparent},
    {ATEX_SECTION_ALPHA_NIBBLE, IMG_ATEX_ALPHA_NIBBLE, IImgAtexEncodeAlphaNibble, IImgAtexDecodeAlphaNibble},
    {ATEX_SECTION_ALPHA_BYTE, IMG_ATEX_ALPHA_BYTE, IImgAtexEncodeAlphaByte, IImgAtexDecodeAlphaByte},
    {ATEX_SECTION_SOLID_COLOR, IMG_ATEX_SOLID_COLOR, IImgAtexEncodeSolidColor, IImgAtexDecodeSolidColor},
};

// Reverses the four texels of every row of a block (explicit alpha and indices).
void IImgAtexMirrorX(uint32_t* b)
{
    // Each explicit-alpha word holds two rows of four nibbles.
    for (unsigned w = 0; w < 2; ++w)
    {
        // Works row by row on 16 bits: a row of nibbles 0x3210 becomes 0x0123.
        uint32_t out = 0;
        for (unsigned row = 0; row < 2; ++row)
            for (unsigned t = 0; t < 4; ++t)
                out |= (b[w] >> (row * 16 + t * 4) & 15) << (row * 16 + (3 - t) * 4);
        b[w] = out;
    }
    // Each byte holds one row of 2-bit indices: 0xE4 becomes 0x1B. Word 2 holds the end points,
    // which have no direction and stay as they are.
    uint32_t idx = 0;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned t = 0; t < 4; ++t)
            idx |= (b[3] >> (row * 8 + t * 2) & 3) << (row * 8 + (3 - t) * 2);
    b[3] = idx;
}

// Reverses the rows of a block.
void IImgAtexMirrorY(uint32_t* b)
{
    // Word 0 holds rows 0 and 1 and word 1 rows 2 and 3, so the words change places and so do the
    // 16-bit halves in each. Both are read first because each overwrites the other.
    const uint32_t w0 = b[0], w1 = b[1];
    b[0] = w1 >> 16 | w1 << 16;
    b[1] = w0 >> 16 | w0 << 16;
    // With one row of indices per byte, reversing the bytes reverses the rows.
    b[3] = __builtin_bswap32(b[3]);
}

void IImgAtexRebuildTerrainBorders(uint32_t* words)
{
    for (unsigned y = 0; y < IMG_ATEX_TERRAIN_BLOCKS; ++y)
        for (unsigned x = 0; x < IMG_ATEX_TERRAIN_BLOCKS; ++x)
        {
            const bool bx = TERRAIN_BORDERS >> (x & 31) & 1, by = TERRAIN_BORDERS >> (y & 31) & 1;
            if (!bx && !by)
                continue;
            // XOR with 3 mirrors the position within a group of four blocks, 0 with 3 and 1 with
            // 2, so a marked column 4 copies from column 7. An axis that is not marked keeps its
            // position.
            const unsigned sx = bx ? x ^ 3 : x, sy = by ? y ^ 3 : y;
            uint32_t* dest = words + (size_t)(y * IMG_ATEX_TERRAIN_BLOCKS + x) * 4;
            const uint32_t* source = words + (size_t)(sy * IMG_ATEX_TERRAIN_BLOCKS + sx) * 4;
            MemCopy(dest, source, 16);
            // The texels must be mirrored like the block position; a block marked in both axes is
            // turned both ways.
            if (bx)
                IImgAtexMirrorX(dest);
            if (by)
                IImgAtexMirrorY(dest);
        }
}

struct IImgAtexRecord
{
    uint32_t bytes;
    uint32_t flags;
};

// The level records: true with their count (at most the full chain) when the chain is sound.
bool IImgAtexWalk(const uint8_t* p, size_t bytes, unsigned format, Coord2u dims, unsigned* levels)
{
    size_t offset = IMG_ATEX_HEADER;
    unsigned n = 0;
    // Runs until both sides have shifted down to 0, which is the full chain: 8 x 4 allows 4
    // levels.
    while ((dims.x >> n) || (dims.y >> n))
    {
        VY_CHECK(bytes - offset >= IMG_ATEX_LEVEL_HEADER, false);
        const uint32_t size = ImgLoad32(p + offset), flags = ImgLoad32(p + offset + 4);
        // The size counts the record header too, so it must exceed it. The upper bound keeps
        // offset from passing the end, so the subtraction above cannot wrap on the next round.
        VY_CHECK(size > IMG_ATEX_LEVEL_HEADER && size <= bytes - offset, false);
        VY_CHECK(flags < IMG_ATEX_LEVEL_FLAGS, false);
        // Limits how far a small record may expand, before a reader fills a large level from it.
        VY_CHECK(ImgCalcFormatLevelSize(format, dims, n) <= (uint64_t)size * IMG_ATEX_MAX_RATIO, false);
        ++n;
        offset += size;
        // The file may stop before the smallest level, but only exactly at the end of a record.
        // Bytes after a full chain are ignored.
        if (offset == bytes)
            break;
    }
    *levels = n;
    return true;
}

bool IImgAtexParse(const uint8_t* p, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    // The length is checked first because the fields up to byte 11 are read straight afterwards.
    // The outputs are written only when the whole parse succeeds.
    if (bytes < 20 || (MemCmp(p, "ATEX", 4) != 0 && MemCmp(p, "ATTX", 4) != 0))
        return false;
    const unsigned f = ImgFileFindFourCC(ImgLoad32(p + 4));
    VY_CHECK(f <= GR_FORMAT_DXTN, false);
    const Coord2u d = {ImgLoad16(p + 8), ImgLoad16(p + 10)};
    if (!ImgMemCheckDims(f, d, 1))
        return false;
    if (!IImgAtexWalk(p, bytes, f, d, levels))
        return false;
    *format = f;
    *dims = d;
    return true;
}

} // namespace

ImgAtexLayout ImgAtexGetLayout(unsigned format)
{
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    ImgAtexLayout l;
    l.format = format;
    l.hasFirst = format != GR_FORMAT_DXT1;
    l.hasColor = format != GR_FORMAT_DXTA;
    // Two halves make 4 words and a single half 2. DXT1 has colour at word 0, DXT5 has alpha at
    // word 0 and colour at word 2, and DXTA has no colour half at all.
    l.blockWords = (l.hasFirst && l.hasColor) ? 4 : 2;
    l.colorWord = l.hasFirst ? 2 : 0;
    return l;
}

bool ImgAtexProbe(const void* data, size_t bytes, unsigned* format, Coord2u* dims, unsigned* levels)
{
    // Checks the record chain as well as the header, so the level count comes from records that
    // are really there.
    return IImgAtexParse((const uint8_t*)data, bytes, format, dims, levels);
}

bool ImgAtexRead(const void* data, size_t bytes, unsigned format, Coord2u dims, unsigned levels,
                 void* const* levelTable, uint32_t* palette)
{
    ASSERT(!palette);
    const uint8_t* p = (const uint8_t*)data;
    unsigned probedFormat, probedLevels;
    Coord2u probedDims;
    // The chain is checked again here because the loop below takes record sizes from the data
    // without testing them.
    VY_CHECK(IImgAtexParse(p, bytes, &probedFormat, &probedDims, &probedLevels), false);
    // Fewer levels than the file holds may be read, but the format and size must be exactly those
    // found in the file.
    VY_CHECK(probedFormat == format && probedDims.x == dims.x && probedDims.y == dims.y &&
                 levels >= 1 && levels <= probedLevels,
             false);
    const ImgAtexLayout layout = ImgAtexGetLayout(format);
    IImgAtexBits first, color;
    size_t offset = IMG_ATEX_HEADER;
    for (unsigned k = 0; k < levels; ++k)
    {
        const Coord2u ld = {dims.x >> k ? dims.x >> k : 1, dims.y >> k ? dims.y >> k : 1};
        const unsigned blocks = ((ld.x + 3) / 4) * ((ld.y + 3) / 4);
        const uint32_t size = ImgLoad32(p + offset), flags = ImgLoad32(p + offset + 4);
        const uint8_t* payload = p + offset + IMG_ATEX_LEVEL_HEADER;
        const size_t payloadBytes = size - IMG_ATEX_LEVEL_HEADER;
        first.Reset(blocks);
        color.Reset(blocks);
        IImgAtexLevel level = {&layout, (uint32_t*)levelTable[k], blocks, &first, &color};
        // Sections and raw words then fill the halves in; a border block stays zero until the
        // rebuild.
        MemZero(level.words, (size_t)blocks * layout.blockWords * 4);

        IImgAtexBitReader r = {payload, (uint64_t)(payloadBytes / 4) * 32};
        const bool borders = (flags & IMG_ATEX_TERRAIN_BORDERS) && IImgAtexHasTerrainBorders(format, ld);
        // Must come before the sections, because the writer also left these blocks out of its
        // runs.
        if (borders)
            IImgAtexMarkBorders(&first, &color, blocks);
        bool ok = true;
        for (const auto& section : s_atexSections)
            if ((flags & section.flag) && IImgAtexSectionApplies(section.section, layout))
                section.decode(level, &r, &ok);
        // Levels before this one, and part of this one, may already have been written to the
        // caller's memory.
        if (!ok)
            return false;

        // Raw words after the words that held section bits; missing words read as 0.
        const size_t rawStart = (size_t)((r.bit + 31) / 32) * 4;
        const uint8_t* raw = payload + rawStart;
        const size_t rawWords = (payloadBytes - rawStart) / 4;
        size_t next = 0;
        auto take = [&]() { return next < rawWords ? ImgLoad32(raw + 4 * next++) : (++next, 0u); };
        if (layout.hasFirst)
            for (unsigned i = 0; i < blocks; ++i)
                if (!first.Get(i))
                {
                    uint32_t* b = level.Block(i);
                    // The first half of a block is stored as two neighbouring words, unlike the
                    // colour halves below.
                    b[0] = take();
                    b[1] = take();
                }
        if (layout.hasColor)
        {
            // The end points of the whole level come first and the index words follow in a second
            // pass; both passes skip the same blocks.
            for (unsigned i = 0; i < blocks; ++i)
                if (!color.Get(i))
                    level.ColorHalf(i)[0] = take();
            for (unsigned i = 0; i < blocks; ++i)
                if (!color.Get(i))
                    level.ColorHalf(i)[1] = take();
        }
        // Waits for the raw words, because the source blocks must be complete before they are
        // copied.
        if (borders)
            IImgAtexRebuildTerrainBorders(level.words);
        offset += size;
    }
    return true;
}

bool ImgAtexWriteFile(const void* const* levelTable, unsigned format, Coord2u dims, unsigned levels,
                      const char* signature, TArray<uint8_t>* array)
{
    // The sides are stored in 16 bits, which is why 65536 and above are refused.
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || format < GR_FORMAT_DXT1 ||
        format > GR_FORMAT_DXTN || !dims.x || !dims.y || dims.x >= 65536 || dims.y >= 65536 ||
        levels < 1 || levels > ImgCalcLevelCount(dims))
        return false;
    // Reserves for every level stored raw, which is the largest a record can get; the unused end
    // is trimmed after the last level.
    uint64_t total = IMG_ATEX_HEADER;
    for (unsigned k = 0; k < levels; ++k)
        total += IMG_ATEX_LEVEL_HEADER + ImgCalcFormatLevelSize(format, dims, k);
    if (!ImgFileSetCount(array, total))
        return false;
    uint8_t* p = array->Ptr();
    MemCopy(p, signature, 4);
    ImgStore32(p + 4, ImgFileFourCC(format));
    ImgStore16(p + 8, (uint16_t)dims.x);
    ImgStore16(p + 10, (uint16_t)dims.y);

    const ImgAtexLayout layout = ImgAtexGetLayout(format);
    const bool attx = MemCmp(signature, "ATTX", 4) == 0;
    IImgAtexBits first, color;
    IImgAtexPlan plan;
    TArray<uint32_t> work; // the level's blocks, rewritten by the sections as they code them
    uint8_t* out = p + IMG_ATEX_HEADER;
    for (unsigned k = 0; k < levels; ++k)
    {
        const Coord2u ld = {dims.x >> k ? dims.x >> k : 1, dims.y >> k ? dims.y >> k : 1};
        const unsigned blocks = ((ld.x + 3) / 4) * ((ld.y + 3) / 4);
        work.SetCount(blocks * layout.blockWords);
        // The sections rewrite blocks as they code them, so they work on a copy and the caller's
        // levels stay as they are.
        MemCopy(work.Ptr(), levelTable[k], (size_t)blocks * layout.blockWords * 4);
        first.Reset(blocks);
        color.Reset(blocks);
        IImgAtexLevel level = {&layout, work.Ptr(), blocks, &first, &color};
        uint8_t* record = out;
        IImgAtexBitWriter w = {record + IMG_ATEX_LEVEL_HEADER, p + array->Count()};
        uint32_t flags = 0;
        // For ATTX the border blocks of the top level are marked and not stored at all. The reader
        // gets them from mirrored neighbours, so their own content is not kept.
        if (attx && k == 0 && IImgAtexHasTerrainBorders(format, ld))
        {
            flags |= IMG_ATEX_TERRAIN_BORDERS;
            IImgAtexMarkBorders(&first, &color, blocks);
        }
        // A flag is set only when the encoder really wrote the section, which is what tells the
        // reader to expect its bits.
        for (const auto& section : s_atexSections)
            if (IImgAtexSectionApplies(section.section, layout) && section.encode(level, &plan, &w))
                flags |= section.flag;
        // StoreWord goes past the bit queue, so pending bits have to be out before the raw words.
        w.Flush();
        if (layout.hasFirst)
            for (unsigned i = 0; i < blocks; ++i)
                if (!first.Get(i))
                {
                    // From here the order must match what ImgAtexRead takes: first halves by
                    // block, then all end points, then all index words.
                    w.StoreWord(level.Block(i)[0]);
                    w.StoreWord(level.Block(i)[1]);
                }
        if (layout.hasColor)
        {
            for (unsigned i = 0; i < blocks; ++i)
                if (!color.Get(i))
                    w.StoreWord(level.ColorHalf(i)[0]);
            for (unsigned i = 0; i < blocks; ++i)
                if (!color.Get(i))
                    w.StoreWord(level.ColorHalf(i)[1]);
        }
        out = w.pos;
        // The size is known only now and includes the record header, as IImgAtexWalk expects.
        ImgStore32(record, (uint32_t)(out - record));
        ImgStore32(record + 4, flags);
    }
    array->Trim((unsigned)(out - p));
    return true;
}

bool ImgAtexWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    (void)palette;
    return ImgAtexWriteFile(levelTable, format, dims, levels, "ATEX", array);
}

bool ImgAttxWrite(const void* const* levelTable, const uint32_t* palette, unsigned format,
                  Coord2u dims, unsigned levels, TArray<uint8_t>* array)
{
    (void)palette;
    // Differs from the ATEX writer in the signature and, through it, in leaving out terrain
    // borders.
    return ImgAtexWriteFile(levelTable, format, dims, levels, "ATTX", array);
}
