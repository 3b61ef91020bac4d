// Fuzz target of the terrain's decoders: a Huffman description read and decoded from, the height
// codec over a terrain of up to 128 x 128 samples, the shadow run decoder over a chunk's bordered
// mask, and a packed byte list (the first byte chooses and sizes). Refusals are expected; any
// fault shows as a sanitizer report. Run with FUZZ_TERRAIN_CODEC_SEEDS=<dir> it writes seeds from
// the test-side encoder there instead.
#include "Engine/Map/Terrain/TrnBits.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Tests/Support/TerrainWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void WriteSeed(const char* folder, const char* name, uint8_t mode, const terrainfile::Bytes& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fputc(mode, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    const auto z = [](unsigned x, unsigned y) { return (float)((x * 13 + y * 7) % 300) - 150.0f; };
    WriteSeed(folder, "heights-64", 0x01 | (1 << 2) | (1 << 5), terrainfile::EncodeHeights(64, 64, z));
    WriteSeed(folder, "heights-32", 0x01, terrainfile::EncodeHeights(32, 32, z));
    std::vector<uint8_t> mask(34 * 272);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = (uint8_t)(i * 37 % 7 == 0 ? 0xF0 : 0);
    WriteSeed(folder, "shadow", 0x02, terrainfile::EncodeShadowRows(mask.data(), 272, 34, 272));
    WriteSeed(folder, "list", 0x03, terrainfile::PackedList({1, 2, 3, 4, 5}, 3));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_TERRAIN_CODEC_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    switch (mode & 3)
    {
    case 0:
    {
        TrnBitReader reader;
        TrnBitReaderOpen(&reader, p, (size_t)(end - p));
        TrnHuffmanCode code;
        TrnHuffmanDescribe(&code, 2u + (mode >> 2) * 32, 1 + (mode >> 3) % 32);
        if (TrnHuffmanReadCode(&code, &reader, 5))
        {
            TrnHuffmanDecoder decoder;
            TrnHuffmanBuild(&decoder, &code);
            for (int i = 0; i < 512 && TrnBitHasData(&reader); ++i)
                TrnHuffmanDecode(&decoder, &reader);
        }
        break;
    }
    case 1:
    {
        const uint32_t w = 32u * (1 + (mode >> 2 & 3)), h = 32u * (1 + (mode >> 5 & 3));
        TArray<uint8_t> out(4096);
        TrnCodecHeightDecode(w, h, &p, end, &out);
        break;
    }
    case 2:
    {
        std::vector<uint8_t> area(34 * 272);
        TrnCodecShadowDecode((size_t)(end - p), &p, area.data(), 272, 34, 272);
        break;
    }
    default:
    {
        uint8_t values[TRN_PACKED_LIST_MAX];
        unsigned count = 0;
        TrnPackedListRead(&p, end, values, &count);
        break;
    }
    }
    return 0;
}
