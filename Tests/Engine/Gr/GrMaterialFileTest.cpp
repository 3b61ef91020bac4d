/*
 * Builds material files byte by byte and checks what the material code makes of them: sharing by
 * name, sort order, shader passes and the messages for bad input. Amat holds the fields of a file
 * and Bytes() turns them into a header followed by chunks. The bytes then go one of two ways:
 * Write() puts them in a file that GrMaterialCreateFromFile loads, or FromData() hands them over
 * in memory. Results are read from the material behind the handle, from its shader through
 * FirstPass(), or from the log, which SetUp() clears before each test.
 */
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"

#include "Tests/Engine/Gr/GrTextureTestUtil.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Material files as the content tools write them.
struct AmatLayer
{
    // op has no default, so each layer must give it. The order here is the order of the brace
    // lists in the tests: op, flags, texArray, texTransform, texIndex. It differs from the order
    // in which Grsn() writes the arrays.
    uint32_t op, flags = 0;
    int32_t texArray = 0, texTransform = -1;
    uint32_t texIndex = 0;
};

// The defaults make a file that loads cleanly with one texture, no transforms and no layers. A
// test changes the fields it cares about before it calls Bytes().
struct Amat
{
    uint8_t texArrayRange = 1, textures = 1, texTransformRange = 0, sortCode = 1;
    uint16_t shaderBits = 0, textureTypes = 0;
    uint32_t levelMasks[4] = {1, 1, 1, 1};
    bool grmt = true;
    std::vector<AmatLayer> layers;
    // Written after the GRMT and GRSN chunks, in list order. The name must have at least four
    // characters, since Chunk() copies exactly four.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra; // further chunks

    // Low byte first, whatever the host's byte order: 4 becomes 04 00 00 00.
    static void Put32(std::vector<uint8_t>* out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out->push_back((uint8_t)(v >> (8 * i)));
    }
    // The size counts the payload alone, without the eight bytes of id and size, and no padding
    // follows the payload.
    static void Chunk(std::vector<uint8_t>* out, const char* id, const std::vector<uint8_t>& payload)
    {
        out->insert(out->end(), id, id + 4);
        Put32(out, (uint32_t)payload.size());
        out->insert(out->end(), payload.begin(), payload.end());
    }
    // Writes the layers as five parallel arrays instead of one record per layer: the count, five
    // offsets, then op, texArray, texTransform, flags and texIndex, each with n entries. Moving
    // one of the loops below would put its values under another array's offset.
    static std::vector<uint8_t> Grsn(const std::vector<AmatLayer>& layers)
    {
        std::vector<uint8_t> p;
        const uint32_t n = (uint32_t)layers.size();
        Put32(&p, n);
        // The 24 bytes are the count and the five offsets. Each offset is measured from its own
        // position, 4 + 4k. With two layers, array 1 starts at 32 and its offset sits at 8, so 24
        // is stored.
        for (uint32_t k = 0; k < 5; ++k) // self-relative: array k starts at 24 + 4nk
            Put32(&p, 24 + 4 * n * k - (4 + 4 * k));
        for (const AmatLayer& l : layers)
            Put32(&p, l.op);
        for (const AmatLayer& l : layers)
            Put32(&p, (uint32_t)l.texArray);
        for (const AmatLayer& l : layers)
            Put32(&p, (uint32_t)l.texTransform);
        for (const AmatLayer& l : layers)
            Put32(&p, l.flags);
        for (const AmatLayer& l : layers)
            Put32(&p, l.texIndex);
        return p;
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = {'A', 'M', 'A', 'T'};
        // The format version. It takes bytes 4 to 7, where the bad version case below changes the
        // lowest byte.
        Put32(&out, 4);
        if (grmt)
        {
            // Eight single bytes, then four 32-bit masks: a payload of 24 bytes. The 16-bit fields
            // are split low byte first.
            std::vector<uint8_t> h = {texArrayRange, textures, texTransformRange, sortCode,
                                      (uint8_t)shaderBits, (uint8_t)(shaderBits >> 8),
                                      (uint8_t)textureTypes, (uint8_t)(textureTypes >> 8)};
            for (uint32_t m : levelMasks)
                Put32(&h, m);
            Chunk(&out, "GRMT", h);
        }
        // With no layers the whole chunk is left out, which is different from writing a chunk with
        // a count of 0.
        if (!layers.empty())
            Chunk(&out, "GRSN", Grsn(layers));
        for (const auto& c : extra)
            Chunk(&out, c.first.c_str(), c.second);
        return out;
    }
};

class GrMaterialFileTest : public GrTextureCoreTest
{
protected:
    // A line logged once is not logged again for ten seconds: the words these tests wait for may
    // have been logged by an earlier test of the program (the device test's built-in materials
    // log a texture count), so the log starts afresh.
    void SetUp() override
    {
        LogResetForTests();
        GrTextureCoreTest::SetUp();
    }
    void TearDown() override
    {
        for (HGrTexture t : m_textures)
            HandleClose(t);
        GrTextureCoreTest::TearDown();
    }
    // Makes n small textures and keeps their handles in m_textures until TearDown, so a test can
    // close its materials without closing textures. One DXT1 block of eight bytes covers the full
    // 4 by 4 pixels.
    std::vector<HGrTexture> Textures(unsigned n)
    {
        std::vector<HGrTexture> list;
        for (unsigned i = 0; i < n; ++i)
        {
            uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
            void* levels[1] = {block};
            list.push_back(GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIPMAP));
            m_textures.push_back(list.back());
        }
        return list;
    }
    // The texture count passed here is what the caller supplies and may differ on purpose from the
    // count written in the file. Transforms default to none.
    HGrMaterial FromData(const std::vector<uint8_t>& bytes, unsigned textures = 1,
                         std::vector<uint32_t> transforms = {})
    {
        const std::vector<HGrTexture> t = Textures(textures);
        return GrMaterialCreateFromData((unsigned)bytes.size(), bytes.data(), textures, t.data(),
                                        (unsigned)transforms.size(), transforms.data(), 0);
    }
    static CGrMaterial* M(HGrMaterial material) { return IGrMaterialFromHandle(material); }

    // The first pass with a roomy budget, as nine-word records.
    static std::vector<std::vector<int64_t>> FirstPass(HGrMaterial material)
    {
        DdiStageDef defs[16];
        // counts[0] goes in as the budget of eight stages and comes back as the number used, which
        // the loop below relies on. defs has room for more than that budget.
        uint32_t counts[1] = {8}, flags, mask, last;
        std::vector<std::vector<int64_t>> out;
        // On failure the empty list makes the caller's comparison fail, and defs is not read.
        if (!DdiShaderGetPass(M(material)->m_shader->m_id, 0, counts, defs, &flags, &mask, &last))
            return out;
        for (uint32_t s = 0; s < counts[0]; ++s)
        {
            const DdiStageDef& d = defs[s];
            // The column order of the expected tables below. The 64-bit elements hold both -1 and
            // large unsigned values without wrapping.
            out.push_back({d.args, d.colorOp, d.alphaOp, d.texFlags, d.texLayer, d.texArray,
                           d.texTransform, d.pixelProgram, d.vertexProgram});
        }
        return out;
    }

    std::vector<HGrTexture> m_textures;
};

TEST_F(GrMaterialFileTest, FilesLoadAsynchronouslyByNameAndShareTheirData)
{
    Amat amat;
    // Sort code 8 is expected to come out as sort order 11, the same pair as in the table of the
    // next test.
    amat.sortCode = 8;
    amat.shaderBits = 0x80; // translucent
    const std::u16string name = Write("water.amat", amat.Bytes());
    const std::vector<HGrTexture> t = Textures(1);
    HGrMaterial a = GrMaterialCreateFromFile(name.c_str(), 1, t.data(), 0, nullptr, 0);
    HGrMaterial b = GrMaterialCreateFromFile(name.c_str(), 1, t.data(), 0, nullptr, 0);
    EXPECT_EQ(M(a), M(b)) << "one name, one data record, one material";
    // Creation alone leaves the material unresolved, and so does finishing the file read further
    // down.
    EXPECT_EQ(M(a)->m_resolved, 0u);
    // Presents poll the file without blocking until it is read.
    EXPECT_TRUE(WaitUntil([&] {
        Present();
        return GrMaterialGetPendingFileCount() == 0;
    }));
    EXPECT_EQ(M(a)->m_resolved, 0u) << "resolved on first use";
    uint32_t shaderId, shaderFlags, setId, flags, sort;
    // This is the first use, so the values it returns come from the file's contents.
    IGrMaterialGetInfo(M(a), &shaderId, &shaderFlags, &setId, &flags, &sort);
    EXPECT_EQ(sort, 11u);
    EXPECT_TRUE(shaderFlags & DDI_SHADER_TRANSLUCENT);
    EXPECT_TRUE(IGrMaterialIsEnabled(M(b)));
    // Both handles are closed although they name one material, since each create call gave its
    // own.
    HandleClose(a);
    HandleClose(b);
}

TEST_F(GrMaterialFileTest, SortCodesAndLayerDescriptions)
{
    const struct
    {
        uint8_t code;
        uint32_t sort;
    } sorts[] = {{8, 11}, {4, 7}, {13, 2}, {0, 1}, {11, 9}};
    for (const auto& c : sorts)
    {
        Amat amat;
        amat.sortCode = c.code;
        HGrMaterial material = FromData(amat.Bytes());
        // The sort order is read straight from the field, with no call in between that would
        // resolve the material first. The codes do not map in order: 13 gives 2 while 4 gives 7.
        EXPECT_EQ(M(material)->m_sortOrder, c.sort) << (int)c.code;
        HandleClose(material);
    }

    // File op 6 is a blend; file flags 0xCA are modulate argument, alpha constant and clamps.
    Amat amat;
    amat.layers = {{6, 0xCA, 0, -1, 0}};
    HGrMaterial blend = FromData(amat.Bytes());
    // One file layer becomes two stages: the first loads texture layer 0, the second has texture
    // layer -1 and does the blend.
    EXPECT_EQ(FirstPass(blend),
              (std::vector<std::vector<int64_t>>{{0x203, GR_TEXOP_LOAD, GR_TEXOP_MODULATE, 0x192, 0, 0, -1, -1, -1},
                                                 {0, GR_TEXOP_BLEND, GR_TEXOPS, 0, -1, 0x7FFFFFFF, -1, -1, -1}}));
    HandleClose(blend);

    // Flags 0x13: two op arguments clear both, then the argument without an op argument goes.
    // The layer's texture index and transform map through what the caller supplied.
    amat.layers = {{0, 0x13, 2, 0, 1}};
    // The header has to agree with the layer and the caller: two textures for index 1, one
    // transform for index 0, and an array range of 3 for array 2.
    amat.textures = 2;
    amat.texTransformRange = 1;
    amat.texArrayRange = 3;
    HGrMaterial plain = FromData(amat.Bytes(), 2, {5});
    // Transform index 0 picks the 5 the caller passed, so the stage holds 5 and not 0. Texture
    // index 1 appears as the layer and array 2 is kept as it is.
    EXPECT_EQ(FirstPass(plain),
              (std::vector<std::vector<int64_t>>{{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 1, 2, 5, -1, -1},
                                                 {0, GR_TEXOP_LOAD, GR_TEXOPS, 0, -1, 0x7FFFFFFF, -1, -1, -1}}));
    HandleClose(plain);

    // The back ends' chunk.
    Amat withShaders;
    withShaders.extra = {{"DX9S", {1, 2, 3, 4}}};
    HGrMaterial dx = FromData(withShaders.Bytes());
    uint32_t flags, mask, count;
    const uint32_t* map;
    // The chunk id as a little-endian number: the bytes 44 58 39 53 spell DX9S.
    const uint8_t* chunk = (const uint8_t*)DdiShaderGetBinary(M(dx)->m_shader->m_id, 0x53395844,
                                                              &flags, &mask, &count, &map);
    ASSERT_TRUE(chunk);
    // The pointer is to the start of the chunk, header included: four bytes of id, four of size,
    // then the payload. memcmp takes an explicit length because the size holds zero bytes that
    // would end a string comparison.
    EXPECT_EQ(memcmp(chunk, "DX9S\x04\0\0\0\x01\x02", 10), 0);
    // This id spells GRSN, a chunk Bytes() did not write because the layer list is empty.
    EXPECT_FALSE(DdiShaderGetBinary(M(dx)->m_shader->m_id, 0x4E535247, &flags, &mask, &count, &map));
    HandleClose(dx);
}

TEST_F(GrMaterialFileTest, BadFilesAreLoggedAndDisableTheirMaterials)
{
    Amat good;
    // Each call changes its own copy of good, so no case carries over into the next.
    auto variant = [&](auto change) {
        Amat a = good;
        change(a);
        return a.Bytes();
    };
    std::vector<uint8_t> badVersion = good.Bytes();
    badVersion[4] = 3;
    std::vector<uint8_t> badSignature = good.Bytes();
    badSignature[0] = 'B';
    // One layer over the limit of 32. The first has op 0 and the other 32 have op 3.
    std::vector<AmatLayer> deep(33, AmatLayer{3});
    deep[0].op = 0;
    std::vector<uint8_t> outside = good.Bytes();
    {
        Amat a = good;
        a.layers = {{0}};
        outside = a.Bytes();
        // With one layer the chunk's payload is 44 bytes: 4 of count, 20 of offsets, 20 of arrays.
        // Each offset is 20, and replacing its low byte makes it 240, well past the end.
        outside[outside.size() - 20 - 16] = 0xF0; // the op-code array offset now points far away
    }

    // A mismatch does not always disable the material: a surplus texture or a different texture
    // type is only logged, while missing textures or transforms, bad ranges and refused layers
    // disable it. The bare header, with no chunks, disables it without a message.
    const struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::u16string log; // "" for none; "@" stands for the file's name
        bool enabled;
    } cases[] = {
        {"short", {'A', 'M', 'A', 'T', 4, 0}, u"Failed to load material from '@': No or insufficient data", false},
        {"signature", badSignature, u"Failed to load material from '@': Incorrect signature", false},
        {"version", badVersion, u"Failed to load material from '@': Incorrect version", false},
        {"bare", {'A', 'M', 'A', 'T', 4, 0, 0, 0}, u"", false},
        {"arrays", variant([](Amat& a) { a.texArrayRange = 9; }), u"Material texArrayRange 9 invalid.", false},
        {"transforms", variant([](Amat& a) { a.texTransformRange = 9; }), u"Material texTransformRange 9 invalid.", false},
        {"more textures", variant([](Amat& a) { a.textures = 0; }), u"Material expected 0 textures but got 1.", true},
        {"fewer textures", variant([](Amat& a) { a.textures = 2; }), u"Material expected 2 textures but got 1.", false},
        {"types", variant([](Amat& a) { a.textureTypes = 1; }), u"Material '@' texture types 0x1 don't match collage 0x0!", true},
        {"fewer transforms", variant([](Amat& a) { a.texTransformRange = 2; }), u"Material @ expected 2 texture transform indices but got 0.", false},
        {"a group of 33 layers", variant([&](Amat& a) { a.layers = deep; }), u"Material @ layers refused: a layer group of more than 32 layers.", false},
        {"a layer array outside its chunk", outside, u"Material @ layers refused: layer array outside the chunk.", false},
        {"an untextured layer without op argument", variant([](Amat& a) { a.layers = {{0, 0x100000, 0, -1, 0}}; }), u"Material @ layers refused: a layer without texture has no op argument.", false},
        {"a texture not supplied", variant([](Amat& a) { a.layers = {{0, 0, 0, -1, 1}}; }), u"Material @ layers refused: a layer names a texture that was not supplied.", false},
    };
    const std::vector<HGrTexture> t = Textures(1);
    for (const Case& c : cases)
    {
        // Every case needs a file name of its own, because materials made from one name share
        // their data.
        const std::u16string name = Write(std::string(c.name) + ".amat", c.bytes);
        HGrMaterial material = GrMaterialCreateFromFile(name.c_str(), 1, t.data(), 0, nullptr, 0);
        // Asked before the log is searched, since a material resolves on first use and no Present
        // has polled the file here.
        EXPECT_EQ(IGrMaterialIsEnabled(M(material)), c.enabled ? 1 : 0) << c.name;
        if (!c.log.empty())
        {
            std::u16string text = c.log;
            // The file's path is known only at run time, so it is put into the expected text here.
            // One replacement is enough, as no message holds more than one @.
            const size_t at = text.find(u'@');
            if (at != std::u16string::npos)
                text.replace(at, 1, name);
            EXPECT_TRUE(Logged(text.c_str())) << c.name;
        }
        HandleClose(material);
    }

    HGrMaterial missing = GrMaterialCreateFromFile(PathOf("none.amat").c_str(), 1, t.data(), 0, nullptr, 0);
    // Here the message is expected before the material is first asked whether it is enabled.
    EXPECT_TRUE(Logged((u"Material '" + PathOf("none.amat") + u"' file not found").c_str()));
    EXPECT_EQ(IGrMaterialIsEnabled(M(missing)), 0);
    HandleClose(missing);

    // Embedded data logs its own wording.
    HGrMaterial embedded = FromData(variant([](Amat& a) { a.textureTypes = 2; }));
    EXPECT_TRUE(Logged(u"Embedded material texture types 0x2 don't match collage 0x0!"));
    // As with the file version of this mismatch, the material stays enabled.
    EXPECT_EQ(IGrMaterialIsEnabled(M(embedded)), 1);
    HandleClose(embedded);
}

} // namespace
