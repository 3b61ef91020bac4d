// Textures loaded by name: the placeholder until the frame update decodes the file, the per-frame
// byte budget, the shared cache, forced completion by the back end, load failures, released bits,
// and cube maps. Files are written by the tests' own TGA writer and the DDS writer; loose files
// live in a temporary folder and archive files in an archive written through the File API.
#include "Tests/Engine/Gr/GrTextureTestUtil.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrPending.h"

#include <gtest/gtest.h>

namespace
{

class GrTextureFile : public GrTextureCoreTest
{
protected:
    void TearDown() override
    {
        FileSetArrivalProc(nullptr);
        if (m_archive)
            CloseArchive();
        GrTextureCoreTest::TearDown();
    }

    // Lets go of the archive and expects its file closed.
    void CloseArchive()
    {
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(HArchive());
        PropContextSet(context);
        HandleClose(m_archive);
        m_archive = HArchive();
        const std::u16string path = PathOf("Vy.dat");
        EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(path.c_str()); }, 10000));
    }

    // An archive in the folder, open for reading and writing, made the default archive.
    void OpenArchive()
    {
        m_archive = FileOpenArchive(PathOf("Vy.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(m_archive);
        PropContextSet(context);
    }
    static std::u16string ArchiveName(uint32_t id)
    {
        char16_t name[8];
        FileMakeArchivePath(id, name);
        return name;
    }
    // Writes file `id` into the archive and opens it for reading until the read is complete. Files
    // share one buffer while open, so every later open of the file is ready at once; close the
    // handle when done.
    HFile PutArchived(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        HFile file = FileOpenArchiveId(m_archive, id, 0, FILE_OPEN_WRITE, nullptr);
        EXPECT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        HFile reader = FileOpen(ArchiveName(id).c_str(), FILE_OPEN_READ, nullptr);
        EXPECT_TRUE(reader);
        EXPECT_TRUE(WaitUntil([&] { return FileIsReady(reader) != 0; }));
        return reader;
    }

    // Waits until a read of the file is complete.
    static void WaitForRead(const std::u16string& name)
    {
        HFile file = FileOpen(name.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        EXPECT_TRUE(WaitUntil([&] { return FileIsReady(file) != 0; }));
        HandleClose(file);
    }

    static bool Ready(HGrTexture t) { return IGrTextureIsReady(IGrTextureFromHandle(t)) != 0; }

    // Level 0 as the back end reads it in ARGB 8888.
    std::vector<uint32_t> Read(HGrTexture t, Coord2u dims)
    {
        std::vector<uint32_t> out((size_t)dims.x * dims.y);
        Callbacks().textureBlt(Id(t), out.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
        return out;
    }

    HArchive m_archive;
};

using GrTextureCube = GrTextureFile;

// Whether the program still fetches files, as the arrival procedure answers it.
bool s_fetching;
int IMayArrive(uint32_t)
{
    return s_fetching ? 1 : 0;
}

// Reads of files wait while held; writes go through.
std::atomic<bool> s_holdReads;
int64_t IHeldTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    if (write)
        return pwrite(fd, buffer, bytes, (off_t)offset);
    while (s_holdReads.load())
        ExeSleepMs(1);
    return pread(fd, buffer, bytes, (off_t)offset);
}

} // namespace

TEST_F(GrTextureFile, ThePlaceholderComesFirstAndTheImageOnTheTenthPresent)
{
    // The archive file does not exist yet when the texture is asked for: it stays pending and is
    // looked for again on the tenth present, when the file is there.
    const Coord2u dims = {8, 8};
    const std::vector<uint32_t> pixels = TestPixels(dims, 11);
    OpenArchive();
    const std::u16string name = ArchiveName(7);
    const HGrTexture texture = GrTextureCreateFromFile(name.c_str(), 0);
    EXPECT_FALSE(Ready(texture));
    EXPECT_EQ(Read(texture, {4, 4}), std::vector<uint32_t>(16, 0x00FFFFFF));
    EXPECT_FALSE(Logged(u"not found"));
    HFile reader = PutArchived(7, TestTga32(dims, pixels));
    for (unsigned present = 1; present < GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    EXPECT_FALSE(Ready(texture));
    Present();
    ASSERT_TRUE(Ready(texture));
    EXPECT_EQ(Read(texture, dims), pixels);
    Coord2u infoDims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(texture), &infoDims, &levels, &flags);
    EXPECT_EQ(infoDims.x, 8u);
    EXPECT_EQ(levels, 4u);
    HandleClose(reader);
    HandleClose(texture);
}

// An archive file waits while it may still come and keeps the loads pending; once nothing can
// bring it, its next look reports it missing once, the texture keeps the placeholder and no load
// is left pending (an idle window stops drawing). A later request looks for the file again.
TEST_F(GrTextureFile, AnArchiveFileThatCanNoLongerComeFailsOnceAndEndsThePendingLoad)
{
    OpenArchive();
    s_fetching = true;
    FileSetArrivalProc(IMayArrive);
    const std::u16string name = ArchiveName(12);
    const HGrTexture texture = GrTextureCreateFromFile(name.c_str(), 0);
    for (unsigned present = 0; present < 2 * GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    EXPECT_FALSE(Ready(texture));
    EXPECT_TRUE(GrHasPendingLoads());
    EXPECT_FALSE(Logged(u"not found"));

    s_fetching = false;
    for (unsigned present = 0; present < GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    EXPECT_TRUE(Logged(u"file not found"));
    EXPECT_TRUE(Ready(texture));
    EXPECT_EQ(Data(texture)->m_valid, 0u);
    EXPECT_EQ(Read(texture, {4, 4}), std::vector<uint32_t>(16, 0x00FFFFFF));
    EXPECT_FALSE(GrHasPendingLoads());
    for (unsigned present = 0; present < 3 * GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    EXPECT_FALSE(Logged(u"not found"));

    // Asked for again while nothing fetches: missing at once, a line for the request.
    const HGrTexture again = GrTextureCreateFromFile(name.c_str(), 0);
    EXPECT_NE(Id(again), Id(texture));
    EXPECT_TRUE(Logged(u"file not found"));
    EXPECT_TRUE(Ready(again));
    // Once the file is there, the next request loads it.
    const Coord2u dims = {8, 8};
    const std::vector<uint32_t> pixels = TestPixels(dims, 5);
    HFile reader = PutArchived(12, TestTga32(dims, pixels));
    const HGrTexture loaded = GrTextureCreateFromFile(name.c_str(), 0);
    for (unsigned present = 0; present < GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    ASSERT_TRUE(Ready(loaded));
    EXPECT_EQ(Read(loaded, dims), pixels);
    HandleClose(reader);
    for (HGrTexture t : {texture, again, loaded})
        HandleClose(t);
}

// A texture still reading its archive file when the program ends (its model outlives the game)
// lets go of the file once the texture files are closed, so that the archive closes under it.
TEST_F(GrTextureFile, ClosingTheFilesOfLoadsInProgressLetsTheArchiveClose)
{
    OpenArchive();
    const Coord2u dims = {8, 8};
    HandleClose(PutArchived(9, TestTga32(dims, TestPixels(dims, 9))));
    // Opened afresh, the archive holds no buffer of the file: the texture's read goes to disk.
    CloseArchive();
    OpenArchive();
    s_holdReads = true;
    IoFileSetTransferProcForTests(IHeldTransfer);
    const HGrTexture texture = GrTextureCreateFromFile(ArchiveName(9).c_str(), 0);
    EXPECT_FALSE(Ready(texture));
    GrTextureCloseFiles();
    s_holdReads = false;
    CloseArchive();
    IoFileSetTransferProcForTests(nullptr);
    HandleClose(texture);
}

TEST_F(GrTextureFile, DecodingStopsForTheFrameOnceTheByteBudgetIsPassed)
{
    // File bytes: 18 + 4 per texel. A and B together pass 65,536 bytes, B crossing the budget;
    // C and D likewise; E and F fit in what is left.
    struct Case
    {
        uint32_t id;
        Coord2u dims;
        unsigned readyAt; // the present that decodes it
    };
    const Case cases[] = {
        {1, {128, 64}, 10}, {2, {128, 64}, 10}, {3, {64, 64}, 11},
        {4, {128, 128}, 11}, {5, {32, 32}, 12}, {6, {64, 64}, 12},
    };
    OpenArchive();
    std::vector<HGrTexture> textures;
    for (const Case& c : cases)
        textures.push_back(GrTextureCreateFromFile(ArchiveName(c.id).c_str(), 0));
    std::vector<HFile> readers;
    for (const Case& c : cases)
        readers.push_back(PutArchived(c.id, TestTga32(c.dims, TestPixels(c.dims, c.id))));
    for (unsigned present = 1; present <= 12; ++present)
    {
        Present();
        for (size_t i = 0; i < textures.size(); ++i)
            EXPECT_EQ(Ready(textures[i]), present >= cases[i].readyAt)
                << "file " << cases[i].id << " after present " << present;
    }
    for (HFile f : readers)
        HandleClose(f);
    for (HGrTexture t : textures)
        HandleClose(t);
}

TEST_F(GrTextureFile, ABlitWaitsForItsSourceAndRunsWhenTheFileArrives)
{
    const Coord2u dims = {8, 8};
    const std::vector<uint32_t> pixels = TestPixels(dims, 17, true);
    OpenArchive();
    const HGrTexture source = GrTextureCreateFromFile(ArchiveName(9).c_str(), GR_TEXTURE_NO_MIPMAP);
    std::vector<uint32_t> black(64, 0xFF000000);
    void* levels[1] = {black.data()};
    const HGrTexture target = GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1,
                                              GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPMAP);
    GrTextureBlt(target, {0, 0}, source, 0);
    EXPECT_NE(Data(target)->m_modHead, nullptr);
    HFile reader = PutArchived(9, TestTga32(dims, pixels));
    for (unsigned present = 0; present < GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    // Decoded in the tenth frame update, which then ran the waiting blit within the budget.
    EXPECT_EQ(Data(target)->m_modHead, nullptr);
    EXPECT_EQ(memcmp(Data(target)->m_bits[0], pixels.data(), 256), 0);
    HandleClose(reader);
    HandleClose(source);
    HandleClose(target);
}

TEST_F(GrTextureFile, RequestsForOneNameShareOneLoad)
{
    const std::vector<uint8_t> file = TestTga32({8, 8}, TestPixels({8, 8}, 2));
    const std::u16string name = Write("shared.tga", file);
    std::u16string upper = name;
    upper.replace(upper.size() - 10, 6, u"SHARED");
    Write("SHARED.tga", file);

    const HGrTexture a = GrTextureCreateFromFile(name.c_str(), 0);
    const HGrTexture b = GrTextureCreateFromFile(name.c_str(), 0);
    const HGrTexture noMips = GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_NO_MIPMAP);
    const HGrTexture otherCase = GrTextureCreateFromFile(upper.c_str(), 0);
    EXPECT_EQ(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    EXPECT_NE(Id(a), Id(noMips));
    // Hashed as written, the name in capitals misses the entry it would match.
    EXPECT_NE(Id(a), Id(otherCase));
    EXPECT_EQ(IGrTextureGetCount(), 3u);

    // A modifiable request shares the data but gets an object of its own.
    const HGrTexture writable = GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(Id(a), Id(writable));
    EXPECT_NE(IGrTextureFromHandle(a), IGrTextureFromHandle(writable));
    for (HGrTexture t : {a, b, noMips, otherCase, writable})
        HandleClose(t);
}

TEST_F(GrTextureFile, TheBackEndsInfoCallForcesAnOpenFile)
{
    const std::vector<uint32_t> pixels = TestPixels({16, 8}, 4);
    const std::u16string name = Write("forced.tga", TestTga32({16, 8}, pixels));
    const HGrTexture texture = GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_NO_MIPMAP);
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(texture), &dims, &levels, &flags);
    EXPECT_TRUE(Ready(texture));
    EXPECT_EQ(dims.x, 16u);
    EXPECT_EQ(dims.y, 8u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags, GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_FULL_DETAIL);
    EXPECT_EQ(Read(texture, {16, 8}), pixels);
    HandleClose(texture);
}

TEST_F(GrTextureFile, FilesThatFailKeepThePlaceholderAndAreLogged)
{
    std::vector<uint8_t> noise(300);
    TestRng(8).Fill(noise.data(), noise.size());
    noise[1] = 0x77; // no TGA colour-map type
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes; // empty: no file
        const char16_t* report;
    };
    const Case cases[] = {
        {"gone.tga", {}, u"file not found"},
        {"noise.tga", noise, u"format unrecognized"},
        {"thin.tga", TestTga32({2, 8}, TestPixels({2, 8}, 1)), u"dimensions too small"},
        {"odd.tga", TestTga32({12, 16}, TestPixels({12, 16}, 1)), u"dimensions not a power of two"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::u16string name = c.bytes.empty() ? PathOf(c.name) : Write(c.name, c.bytes);
        for (uint32_t flags : {0u, GR_TEXTURE_NO_MIPMAP})
        {
            const HGrTexture texture = GrTextureCreateFromFile(name.c_str(), flags);
            Coord2u dims;
            uint32_t levels, infoFlags;
            Callbacks().textureGetInfo(Id(texture), &dims, &levels, &infoFlags);
            EXPECT_TRUE(Logged(c.report));
            EXPECT_TRUE(Ready(texture));
            EXPECT_EQ(Data(texture)->m_valid, 0u);
            EXPECT_EQ(Data(texture)->m_format, (unsigned)GR_FORMAT_DXT1);
            EXPECT_EQ(Data(texture)->m_levels, flags ? 1u : 3u);
            EXPECT_EQ(Read(texture, {4, 4}), std::vector<uint32_t>(16, 0x00FFFFFF));
            // A missing file leaves no entry: the next request reports again.
            if (c.bytes.empty())
            {
                EXPECT_EQ(Data(texture)->m_file, nullptr);
            }
            HandleClose(texture);
        }
    }
}

TEST_F(GrTextureFile, AModifiableRequestStopsTheReleaseOfSharedBits)
{
    const std::vector<uint32_t> pixels = TestPixels({8, 8}, 6);
    const std::u16string name = Write("release.tga", TestTga32({8, 8}, pixels));

    // Modifiable first, device transfer second: the merged flags never release.
    const HGrTexture writable = GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture transfer = GrTextureCreateFromFile(name.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_EQ(Id(writable), Id(transfer));
    EXPECT_FALSE(Data(transfer)->GetFlags() & DDI_TEXTURE_TRANSFER_DEVICE);
    HandleClose(writable);
    HandleClose(transfer);

    // Device transfer first: the bits go once the device took them and come back when a blit
    // source asks for the same file.
    const HGrTexture released = GrTextureCreateFromFile(name.c_str(), DDI_TEXTURE_TRANSFER_DEVICE);
    Coord2u dims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(Id(released), &dims, &levels, &flags);
    EXPECT_TRUE(flags & DDI_TEXTURE_TRANSFER_DEVICE);
    Callbacks().textureReleaseBits(Id(released));
    EXPECT_EQ(Data(released)->m_bits, nullptr);
    const HGrTexture source = GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_BLIT_SOURCE);
    EXPECT_FALSE(Data(source)->GetFlags() & DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_FALSE(Ready(source));
    // The tenth present opens the file again; the next poll, ten presents on, decodes it.
    for (unsigned present = 0; present < GR_TEXTURE_FILE_POLL_FRAMES; ++present)
        Present();
    WaitForRead(name);
    for (unsigned present = 0; present < GR_TEXTURE_FILE_POLL_FRAMES && !Ready(source); ++present)
        Present();
    ASSERT_TRUE(Ready(source));
    EXPECT_EQ(Read(source, {8, 8}), pixels);
    HandleClose(released);
    HandleClose(source);
}

TEST_F(GrTextureCube, CubeMapsLoadFromDdsCubeFilesOnly)
{
    const Coord2u dims = {8, 8};
    std::vector<std::vector<uint32_t>> texels;
    const std::u16string cubeName = Write("sky.dds", TestDds(dims, 4, 6, 21, false, &texels));
    const HGrTextureCube cube = GrTextureCubeCreateFromFile(cubeName.c_str(), 0);
    CIGrTexture* cubePtr = IGrTextureFromHandle(cube);
    const uint32_t id = IGrTextureGetId(cubePtr);
    EXPECT_EQ(IGrTextureGetType(cubePtr), (uint32_t)DDI_TEXTURE_CUBE);
    EXPECT_EQ(Callbacks().textureGetType(id), (uint32_t)DDI_TEXTURE_CUBE);

    // Before its data arrives (an archive file that is not there) every face is the placeholder,
    // one texel at level 2.
    const HGrTextureCube pending = GrTextureCubeCreateFromFile(ArchiveName(40).c_str(), 0);
    uint32_t one = 0;
    Callbacks().textureCubeBlt(IGrTextureGetId(IGrTextureFromHandle(pending)), 5, &one, GR_FORMAT_ARGB8888, 4, 2);
    EXPECT_EQ(one, 0x00FFFFFFu);
    HandleClose(pending);

    Coord2u infoDims;
    uint32_t levels, flags;
    Callbacks().textureGetInfo(id, &infoDims, &levels, &flags);
    EXPECT_EQ(infoDims.x, 8u);
    EXPECT_EQ(levels, 4u);
    for (unsigned face = 0; face < 6; ++face)
        for (unsigned level : {0u, 3u})
        {
            const uint32_t side = dims.x >> level;
            std::vector<uint32_t> out(side * side);
            Callbacks().textureCubeBlt(id, face, out.data(), GR_FORMAT_ARGB8888, side * 4, level);
            EXPECT_EQ(out, texels[face * 4 + level]) << "face " << face << " level " << level;
        }

    // A second request shares the object; the same name as a 2D texture is another load.
    const HGrTextureCube again = GrTextureCubeCreateFromFile(cubeName.c_str(), 0);
    EXPECT_EQ(IGrTextureFromHandle(again), cubePtr);
    const HGrTexture flat = GrTextureCreateFromFile(cubeName.c_str(), 0);
    EXPECT_NE(Id(flat), id);

    for (bool volume : {false, true})
    {
        const std::u16string name = Write(volume ? "vol.dds" : "flat.dds", TestDds(dims, 1, 1, 3, volume));
        for (uint32_t noMip : {0u, GR_TEXTURE_NO_MIPMAP})
        {
            const HGrTextureCube refused = GrTextureCubeCreateFromFile(name.c_str(), noMip);
            const uint32_t refusedId = IGrTextureGetId(IGrTextureFromHandle(refused));
            Callbacks().textureGetInfo(refusedId, &infoDims, &levels, &flags);
            EXPECT_TRUE(Logged(u"Cube texture '")) << "volume " << volume;
            EXPECT_EQ(IGrTextureFromHandle(refused)->m_data->m_levels, noMip ? 1u : 3u);
            Callbacks().textureCubeBlt(refusedId, 2, &one, GR_FORMAT_ARGB8888, 4, 0);
            EXPECT_EQ(one, 0x00FFFFFFu);
            HandleClose(refused);
        }
    }
    HandleClose(cube);
    HandleClose(again);
    HandleClose(flat);
}

TEST_F(GrTextureCube, CubesFromBitsAdoptOnlyTheirOwnLayout)
{
    const Coord2u dims = {4, 4};
    void** full = ImgMemAllocCube(GR_FORMAT_ARGB8888, dims, 0);
    void** one = ImgMemAllocCube(GR_FORMAT_ARGB8888, dims, 1);
    for (unsigned face = 0; face < 6; ++face)
    {
        memset(((void***)full)[face][0], 0x10 + face, 64);
        memset(((void***)one)[face][0], 0x20 + face, 64);
    }
    const HGrTextureCube adopted = GrTextureCubeCreate(full, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    const HGrTextureCube copied = GrTextureCubeCreate(one, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    EXPECT_EQ(IGrTextureFromHandle(adopted)->m_data->m_bits, full);
    EXPECT_NE(IGrTextureFromHandle(copied)->m_data->m_bits, one);
    uint32_t texel = 0;
    Callbacks().textureCubeBlt(IGrTextureGetId(IGrTextureFromHandle(copied)), 4, &texel, GR_FORMAT_ARGB8888, 4, 2);
    EXPECT_EQ(texel, 0x24242424u); // level 2 generated from the flat face
    HandleClose(adopted);
    HandleClose(copied);
}
