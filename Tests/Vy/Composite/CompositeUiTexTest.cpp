#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Composite/CompositeUiTex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
using mdlfile::Bytes;

void IPut32(Bytes* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}

// A DDS file of one 4 x 4 DXT5 block whose alpha is 0x40 everywhere.
Bytes IDdsDxt5()
{
    Bytes b = {'D', 'D', 'S', ' '};
    for (uint32_t v : {124u, 0x1u | 0x2 | 0x4 | 0x1000 | 0x80000, 4u, 4u, 16u, 0u, 1u})
        IPut32(&b, v);
    for (int i = 0; i < 11; ++i)
        IPut32(&b, 0);
    for (uint32_t v : {32u, 0x4u, 0x35545844u, 0u, 0u, 0u, 0u, 0u}) // "DXT5"
        IPut32(&b, v);
    for (uint32_t v : {0x1000u, 0u, 0u, 0u, 0u})
        IPut32(&b, v);
    const uint8_t block[16] = {0x40, 0x40, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    b.insert(b.end(), block, block + 16);
    return b;
}

// Chunk 4003: words 1, 0, 1 and the image's offset, then the image.
Bytes IUiChunk(uint32_t word0, uint32_t offset, const Bytes& image)
{
    Bytes b;
    for (uint32_t v : {word0, 0u, 1u, offset})
        IPut32(&b, v);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

class CompositeUiTexTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
    }
    void TearDown() override
    {
        ModelResetForTests();
        m_archive.reset();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    std::u16string WriteFile(const char* name, const Bytes& bytes)
    {
        const std::string path = m_dir.File(name);
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return std::u16string(path.begin(), path.end());
    }
    static void PutStream(uint32_t id, unsigned stream, const Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};
} // namespace

// Chunk files at ordinary paths: the picture of chunk 4003, the white texture when the image does
// not decode (a chunk of exactly its 16-byte header), nothing when a check fails.
TEST_F(CompositeUiTexTest, ChunkFilesAtOrdinaryPaths)
{
    const Bytes dds = IDdsDxt5();
    struct Case
    {
        const char* what;
        Bytes file;
        int expect; // -1 null, 255 white, 0x40 the picture
    };
    const Case cases[] = {
        {"type 2", mdlfile::Container(2, {{4003, IUiChunk(1, 16, dds)}}), 0x40},
        {"type 5", mdlfile::Container(5, {{4003, IUiChunk(1, 16, dds)}, {4010, IUiChunk(1, 16, dds)}}), 0x40},
        {"16-byte chunk", mdlfile::Container(2, {{4003, IUiChunk(1, 16, {})}}), 255},
        {"image that does not decode", mdlfile::Container(2, {{4003, IUiChunk(1, 16, {1, 2, 3, 4})}}), 255},
        {"offset 15", mdlfile::Container(2, {{4003, IUiChunk(1, 15, dds)}}), -1},
        {"offset past the chunk", mdlfile::Container(2, {{4003, IUiChunk(1, 16 + 149, dds)}}), -1},
        {"word 0 not 1", mdlfile::Container(2, {{4003, IUiChunk(2, 16, dds)}}), -1},
        {"chunk of 12 bytes", mdlfile::Container(2, {{4003, Bytes(12, 1)}}), -1},
        {"no chunk 4003", mdlfile::Container(2, {{4010, IUiChunk(1, 16, dds)}}), -1},
        {"type 1", mdlfile::Container(1, {{4003, IUiChunk(1, 16, dds)}}), -1},
        {"not a chunk file", dds, -1},
        {"empty file", {}, -1},
    };
    unsigned at = 0;
    for (const Case& c : cases)
    {
        const std::u16string path = WriteFile(("ui" + std::to_string(at++) + ".mdl").c_str(), c.file);
        HGrTexture texture, mask;
        ModelLoadUiImpostorTextures(path.c_str(), &texture, 0, &mask, 2);
        EXPECT_FALSE(mask) << c.what; // never at an ordinary path
        if (c.expect < 0)
        {
            EXPECT_FALSE(texture) << c.what;
            continue;
        }
        ASSERT_TRUE(texture) << c.what;
        EXPECT_EQ(GrTextureSampleAlpha(texture, {0.5f, 0.5f}, 0), (unsigned)c.expect) << c.what;
        HandleClose(texture);
    }
    HGrTexture texture;
    ModelLoadUiImpostorTextures(u"/nonexistent/missing.mdl", &texture, 0, nullptr, 0);
    EXPECT_FALSE(texture);
}

// Archive names: streams 1 and 12 become the two textures; a missing stream 1 without a packed
// model to unpack it from gives neither, even when stream 12 exists.
TEST_F(CompositeUiTexTest, ArchiveStreams)
{
    PutStream(0x1234, 1, IDdsDxt5());
    PutStream(0x1234, 12, IDdsDxt5());
    HGrTexture texture, mask;
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1234).c_str(), &texture, 112, &mask, 2);
    EXPECT_TRUE(texture);
    EXPECT_TRUE(mask);
    HandleClose(texture);
    HandleClose(mask);

    // Only the mask asked for, then only the picture's stream present.
    PutStream(0x1235, 1, IDdsDxt5());
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1235).c_str(), nullptr, 0, &mask, 2);
    EXPECT_FALSE(mask);
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1235).c_str(), &texture, 112, &mask, 2);
    EXPECT_TRUE(texture);
    EXPECT_FALSE(mask);
    HandleClose(texture);

    PutStream(0x1236, 12, IDdsDxt5());
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1236).c_str(), &texture, 112, &mask, 2);
    EXPECT_FALSE(texture);
    EXPECT_FALSE(mask);
}

// A picture stream unpacked from a model is chunk 4003 with its header: the picture is the image
// after the header, as at an ordinary path (it once gave a texture that drew nothing).
TEST_F(CompositeUiTexTest, AnUnpackedPictureStreamKeepsItsHeader)
{
    const Bytes dds = IDdsDxt5();
    PutStream(0x1237, 1, IUiChunk(1, 16, dds));
    HGrTexture texture;
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1237).c_str(), &texture, 0, nullptr, 0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(GrTextureSampleAlpha(texture, {0.5f, 0.5f}, 0), 0x40u);
    HandleClose(texture);

    // Unpacked from the packed model file the way a download leaves it.
    const Bytes packed = mdlfile::Container(5, {{4003, IUiChunk(1, 16, dds)}, {4010, dds}});
    PutStream(0x1238, 0, packed);
    HGrTexture mask;
    ModelLoadUiImpostorTextures(mdlfile::ArchiveName(0x1238).c_str(), &texture, 0, &mask, 2);
    ASSERT_TRUE(texture);
    EXPECT_EQ(GrTextureSampleAlpha(texture, {0.5f, 0.5f}, 0), 0x40u);
    EXPECT_TRUE(mask);
    HandleClose(texture);
    HandleClose(mask);
}
