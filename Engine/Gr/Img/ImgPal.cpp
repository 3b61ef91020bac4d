/*
 * Turns a 256-entry palette into a lookup table that answers, for each RGB 565 code, which entry
 * to use. Entries are first sorted into a 15 x 15 x 15 grid of overlapping colour cells and cells
 * left empty are given one entry each. Then every code is expanded to 8 bits a channel and
 * compared with the entries of a single cell instead of all 256. The grid lives only while the
 * table is built; the finished table passes to the caller, who hands it back to ImgPalFreeInverse.
 */
#include "Engine/Gr/Img/ImgPal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgPrec.h"

namespace
{

constexpr unsigned IMG_PAL_CELLS = 15; // per channel; cell k covers 16k .. 16k + 31

struct IImgPalNode
{
    uint16_t entry;
    int16_t next; // -1 ends a list
};

// Linked lists of entries, one per cell, held as indices into a fixed pool. An entry lies in at
// most 8 cells (two per channel) and an empty cell receives one node, so 8 * 256 + 3375 = 5423
// nodes suffice and an index fits int16_t.
struct IImgPalGrid
{
    int16_t head[IMG_PAL_CELLS * IMG_PAL_CELLS * IMG_PAL_CELLS];
    IImgPalNode nodes[8 * IMG_PAL_ENTRIES + IMG_PAL_CELLS * IMG_PAL_CELLS * IMG_PAL_CELLS];
    unsigned used;
};

inline unsigned IImgPalDist(const uint32_t a, int r, int g, int b)
{
    const int dr = (int)((a >> 16) & 0xFF) - r, dg = (int)((a >> 8) & 0xFF) - g, db = (int)(a & 0xFF) - b;
    return (unsigned)(dr * dr + dg * dg + db * db);
}

// The one or two cells whose range holds the value.
inline unsigned IImgPalCellsOf(unsigned v, unsigned cells[2])
{
    if (v < 16)
    {
        cells[0] = 0;
        return 1;
    }
    if (v >= 240)
    {
        cells[0] = IMG_PAL_CELLS - 1;
        return 1;
    }
    cells[0] = v / 16 - 1;
    cells[1] = v / 16;
    return 2;
}

// Picks, of the cells holding v, the one where v lies farther from the edges: 100 is in cells 5
// (80 to 111) and 6 (96 to 127) and gives (108 >> 4) - 1 = 5. The comparisons keep 0 to 7 in cell
// 0 and 248 to 255 in cell 14.
inline unsigned IImgPalQueryCell(unsigned v)
{
    return ((v + 8) >> 4) - (v > 7) - (v > 247);
}

inline void IImgPalPush(IImgPalGrid* grid, unsigned cell, unsigned entry)
{
    IImgPalNode& node = grid->nodes[grid->used];
    node.entry = (uint16_t)entry;
    node.next = grid->head[cell];
    grid->head[cell] = (int16_t)grid->used++;
}

} // namespace

bool ImgPalHasAlpha(const uint32_t* palette)
{
    for (unsigned i = 0; i < IMG_PAL_ENTRIES; ++i)
        if ((palette[i] >> 24) != 255)
            return true;
    return false;
}

uint8_t* ImgPalCreateInverse(const uint32_t* palette)
{
    IImgPalGrid* grid = (IImgPalGrid*)ALLOC(sizeof(IImgPalGrid));
    for (int16_t& h : grid->head)
        h = -1;
    grid->used = 0;

    // Candidates: the entries opaque enough to stand for an opaque colour; when there are none,
    // every entry.
    bool candidate[IMG_PAL_ENTRIES];
    bool any = false;
    for (unsigned i = 0; i < IMG_PAL_ENTRIES; ++i)
        any |= candidate[i] = (palette[i] >> 24) >= 128;
    if (!any)
        for (bool& c : candidate)
            c = true;

    for (unsigned i = 0; i < IMG_PAL_ENTRIES; ++i)
    {
        if (!candidate[i])
            continue;
        unsigned rc[2], gc[2], bc[2];
        const unsigned nr = IImgPalCellsOf((palette[i] >> 16) & 0xFF, rc);
        const unsigned ng = IImgPalCellsOf((palette[i] >> 8) & 0xFF, gc);
        const unsigned nb = IImgPalCellsOf(palette[i] & 0xFF, bc);
        for (unsigned r = 0; r < nr; ++r)
            for (unsigned g = 0; g < ng; ++g)
                for (unsigned b = 0; b < nb; ++b)
                    IImgPalPush(grid, (rc[r] * IMG_PAL_CELLS + gc[g]) * IMG_PAL_CELLS + bc[b], i);
    }
    // An empty cell gets the entry nearest its centre (the latest of equals).
    for (unsigned r = 0; r < IMG_PAL_CELLS; ++r)
        for (unsigned g = 0; g < IMG_PAL_CELLS; ++g)
            for (unsigned b = 0; b < IMG_PAL_CELLS; ++b)
            {
                const unsigned cell = (r * IMG_PAL_CELLS + g) * IMG_PAL_CELLS + b;
                if (grid->head[cell] >= 0)
                    continue;
                unsigned best = ~0u, pick = 0;
                for (unsigned i = 0; i < IMG_PAL_ENTRIES; ++i)
                {
                    if (!candidate[i])
                        continue;
                    const unsigned d = IImgPalDist(palette[i], 16 * r + 16, 16 * g + 16, 16 * b + 16);
                    if (d <= best)
                    {
                        best = d;
                        pick = i;
                    }
                }
                // With this node no list is empty, so the search below finds an entry for every
                // code.
                IImgPalPush(grid, cell, pick);
            }

    uint8_t* inverse = (uint8_t*)ALLOC(IMG_PAL_INVERSE_BYTES);
    for (unsigned code = 0; code < 65536; ++code)
    {
        const int r = (int)g_imgPrecTable[IMG_PREC_UP_8_5 + (code >> 11)];
        const int g = (int)g_imgPrecTable[IMG_PREC_UP_8_6 + ((code >> 5) & 63)];
        const int b = (int)g_imgPrecTable[IMG_PREC_UP_8_5 + (code & 31)];
        const unsigned cell =
            (IImgPalQueryCell((unsigned)r) * IMG_PAL_CELLS + IImgPalQueryCell((unsigned)g)) * IMG_PAL_CELLS +
            IImgPalQueryCell((unsigned)b);
        unsigned best = ~0u, pick = 0;
        for (int n = grid->head[cell]; n >= 0; n = grid->nodes[n].next)
        {
            const unsigned entry = grid->nodes[n].entry;
            const unsigned d = IImgPalDist(palette[entry], r, g, b);
            // Equal distances go to the lowest entry, whatever the order of the list.
            if (d < best || (d == best && entry < pick))
            {
                best = d;
                pick = entry;
            }
        }
        inverse[code] = (uint8_t)pick;
    }
    // The transparent byte takes the entry of least alpha, the first among equals, from the whole
    // palette and not just the candidates; with all alphas equal that is entry 0.
    unsigned lowest = 0;
    for (unsigned i = 1; i < IMG_PAL_ENTRIES; ++i)
        if ((palette[i] >> 24) < (palette[lowest] >> 24))
            lowest = i;
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = (uint8_t)lowest;
    FREE(grid);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse)
{
    ASSERT(inverse);
    FREE(inverse);
}
