// Huffman codes of the compressor's blocks and their descriptions in the stream.
#include "Base/Compress/CmpLocal.h"

#include <algorithm>

namespace
{

enum : unsigned
{
    I_MAX_DEPTH = 48, // deeper than any tree of a block's symbol counts can grow
};

// Code lengths for the used symbols of `sorted` (frequency descending, symbol ascending), n >= 2:
// a Huffman tree by the two-queue method, then lengths limited to 31 bits, handed out in sorted
// order so that the most frequent symbols get the shortest codes.
void IBuildLengths(const unsigned* freq, const uint16_t* sorted, unsigned n, uint8_t* lengths)
{
    // One array receives, in order, the leaves by increasing frequency and the merged nodes.
    const unsigned total = 2 * n - 1;
    uint32_t weight[2 * CMP_ALPHABET_MAX];
    uint16_t parent[2 * CMP_ALPHABET_MAX];
    bool leaf[2 * CMP_ALPHABET_MAX];
    unsigned entries = 0, oldest = 0, leaves = n;
    while (entries < total)
    {
        const unsigned waiting = entries - oldest;
        if (leaves &&
            (waiting < 2 || weight[oldest] + weight[oldest + 1] >= freq[sorted[leaves - 1]]))
        {
            weight[entries] = freq[sorted[--leaves]];
            leaf[entries++] = true;
        }
        else
        {
            ASSERT(waiting >= 2);
            weight[entries] = weight[oldest] + weight[oldest + 1];
            parent[oldest] = parent[oldest + 1] = (uint16_t)entries;
            oldest += 2;
            leaf[entries++] = false;
        }
    }

    unsigned groupCount[I_MAX_DEPTH] = {};
    uint8_t depth[2 * CMP_ALPHABET_MAX];
    depth[total - 1] = 0;
    for (unsigned i = total - 1; i--;)
    {
        depth[i] = (uint8_t)(depth[parent[i]] + 1);
        ASSERT(depth[i] < I_MAX_DEPTH);
        if (leaf[i])
            ++groupCount[depth[i]];
    }

    // Length limiting that keeps the code complete: two leaves too deep become one a level up,
    // and a shallower leaf makes room for the second by moving down a level with a sibling.
    for (unsigned i = I_MAX_DEPTH - 1; i > CMP_MAX_CODE_BITS; --i)
        while (groupCount[i])
        {
            unsigned j = i - 2;
            while (!groupCount[j])
                --j;
            groupCount[i] -= 2;
            groupCount[i - 1] += 1;
            groupCount[j + 1] += 2;
            groupCount[j] -= 1;
        }

    unsigned at = 0;
    for (unsigned length = 1; length <= CMP_MAX_CODE_BITS; ++length)
        for (unsigned k = 0; k < groupCount[length]; ++k)
            lengths[sorted[at++]] = (uint8_t)length;
    ASSERT(at == n);
}

} // namespace

void CmpHuffBuildAndWrite(CmpBitWriter* writer, const unsigned* freq, unsigned alphabet,
                          CmpHuffEntry* table)
{
    ASSERT(alphabet <= CMP_ALPHABET_MAX);
    unsigned symbolCount = 0;
    uint16_t sorted[CMP_ALPHABET_MAX];
    unsigned n = 0;
    for (unsigned s = 0; s < alphabet; ++s)
        if (freq[s])
        {
            symbolCount = s + 1;
            sorted[n++] = (uint16_t)s;
        }
    std::sort(sorted, sorted + n,
              [freq](uint16_t a, uint16_t b)
              { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });

    uint8_t lengths[CMP_ALPHABET_MAX] = {};
    if (n >= 2)
        IBuildLengths(freq, sorted, n, lengths);
    uint32_t codes[CMP_ALPHABET_MAX];
    const bool valid = CmpAssignCodes(lengths, symbolCount, codes);
    ASSERT(valid);
    for (unsigned s = 0; s < alphabet; ++s)
        table[s] = s < symbolCount ? CmpHuffEntry{lengths[s], codes[s]} : CmpHuffEntry{0, 0};

    // From the highest symbol down, runs of up to 8 equal lengths, each as one pair value.
    writer->Write(symbolCount, 16);
    for (unsigned s = symbolCount; s;)
    {
        const uint8_t length = lengths[s - 1];
        unsigned run = 1;
        while (run < CMP_PAIR_MAX_RUN && run < s && lengths[s - 1 - run] == length)
            ++run;
        const unsigned pair = ((run - 1) << CMP_PAIR_RUN_SHIFT) + length;
        writer->Write(g_cmpPairCode.code[pair], g_cmpPairCode.bits[pair]);
        s -= run;
    }
}
