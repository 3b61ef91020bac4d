// Fuzz target of material files: arbitrary bytes made a material from data with eight textures
// and eight texture transforms supplied; when it resolves enabled, every pass of its shader is
// compiled with a roomy and with the smallest budget, and the back ends' chunk is looked up. Any
// fault shows as a sanitizer report; refusals are expected and only logged. Run with
// FUZZ_AMAT_SEEDS=<dir> it writes seed files there instead.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned TEXTURES = 8;

HGrTexture* Textures()
{
    static HGrTexture textures[TEXTURES];
    static bool made = false;
    if (!made)
    {
        static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        atexit([] { PropContextSet(nullptr); }); // the process ends on the default context
        uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        void* levels[1] = {block};
        for (HGrTexture& t : textures)
            t = GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIPMAP);
        made = true;
    }
    return textures;
}

void Put32(std::string* s, uint32_t v)
{
    s->append((const char*)&v, 4);
}

void Chunk(std::string* s, const char* id, const std::string& payload)
{
    s->append(id, 4);
    Put32(s, (uint32_t)payload.size());
    *s += payload;
}

// Seeds: a header alone, a two-layer description, and both with a shader chunk.
void WriteSeeds(const char* folder)
{
    std::string grmt;
    grmt += std::string("\x01\x02\x01\x01\x80\x00\x00\x00", 8);
    for (int i = 0; i < 4; ++i)
        Put32(&grmt, 3);
    std::string grsn;
    const uint32_t n = 2;
    Put32(&grsn, n);
    for (uint32_t k = 0; k < 5; ++k)
        Put32(&grsn, 24 + 4 * n * k - (4 + 4 * k));
    const uint32_t arrays[5][2] = {{0, 6}, {0, 1}, {0xFFFFFFFF, 0}, {0, 0xCA}, {0, 1}};
    for (const auto& a : arrays)
        for (uint32_t v : a)
            Put32(&grsn, v);
    const std::string head = std::string("AMAT\x04\0\0\0", 8);
    const std::string seeds[3] = {
        head + [&] { std::string s; Chunk(&s, "GRMT", grmt); return s; }(),
        head + [&] { std::string s; Chunk(&s, "GRMT", grmt); Chunk(&s, "GRSN", grsn); return s; }(),
        head + [&] { std::string s; Chunk(&s, "GRMT", grmt); Chunk(&s, "GRSN", grsn);
                     Chunk(&s, "DX9S", std::string(24, '\0')); return s; }(),
    };
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = std::string(folder) + "/seed" + std::to_string(i) + ".amat";
        FILE* f = fopen(path.c_str(), "wb");
        if (f)
        {
            fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            fclose(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = getenv("FUZZ_AMAT_SEEDS"))
    {
        WriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    HGrTexture* textures = Textures();
    // A block of exactly the input's size, so reads past the end are caught.
    uint8_t* copy = (uint8_t*)MemAlloc(size, 0, __FILE__, __LINE__);
    memcpy(copy, data, size);
    const uint32_t map[TEXTURES] = {0, 1, 2, 3, 4, 5, 6, 7};
    HGrMaterial material =
        GrMaterialCreateFromData((unsigned)size, copy, TEXTURES, textures, TEXTURES, map, 0);
    CGrMaterial* ptr = IGrMaterialFromHandle(material);
    if (IGrMaterialIsEnabled(ptr))
    {
        const uint32_t shaderId = ptr->m_shader->m_id;
        for (uint32_t budget : {8u, 2u})
        {
            uint32_t counts[64] = {};
            DdiStageDef defs[16];
            uint32_t last = 0, flags, mask;
            for (uint32_t pass = 0; pass < 64 && !last; ++pass)
            {
                counts[pass] = budget;
                if (!DdiShaderGetPass(shaderId, pass, counts, defs, &flags, &mask, &last))
                    break;
            }
        }
        uint32_t flags, mask, count;
        const uint32_t* transforms;
        DdiShaderGetBinary(shaderId, 0x53395844, &flags, &mask, &count, &transforms);
    }
    HandleClose(material);
    MemFree(copy);
    return 0;
}
