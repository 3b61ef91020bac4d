// The tabard control: controls showing the same cape share one cache entry and its material, ids
// come back to the next new entry, the own guild's cape is kept while the guild has none, and the
// control's measure and quad keep the cape's 1 : 2 shape.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiTabard.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Base/Rtl/Prop.h"

#include <memory>

namespace
{
using namespace uitest;

class UiTabardTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_GUILD, GuildCliContextCreate()); });
        Step();
        ConstStartup();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        m_archive->Put(ConstGuildGetShape(0)->fileId[0],
                       ddsfile::Argb(256, 128, [](unsigned x, unsigned) { return x < 128 ? 0xFF808080 : 0xFF404040; }));
    }
    void TearDown() override
    {
        evtest::IRunInContext([] {
            CompositeReleaseAll();
            GuildCliContextDestroy(PropGetSlot(PROP_SLOT_GUILD));
            PropSetSlot(PROP_SLOT_GUILD, nullptr);
        });
        Steps(4);
        m_archive.reset();
        UiFixture::TearDown();
    }

    unsigned Tabard(const UiTabardRequest* request, uint32_t styles = 0, uint32_t code = 1)
    {
        return At(UiTabardProc, {0, 0, 64, 128}, styles, (uintptr_t)request, code);
    }
    void Destroy(unsigned frame)
    {
        evtest::IRunInContext([frame] { FrameDestroy(frame); });
        Step();
    }
    const CGrMaterial* Material(unsigned frame)
    {
        static const CGrMaterial* s_object;
        s_object = nullptr;
        evtest::IRunInContext([frame] {
            HGrMaterial m = UiTabardGetMaterialForTests(frame);
            s_object = IGrMaterialFromHandle(m);
            HandleClose(m);
        });
        Step();
        return s_object;
    }
    void Send(unsigned frame, uint32_t msg, const UiTabardRequest* request)
    {
        evtest::IRunInContext([frame, msg, request] {
            if (msg == UI_MSG_GUILD_UPDATED)
                FrameBroadcastMsg(msg, 0, 0);
            else
                FrameSendMsg(frame, msg, (uintptr_t)request, 0);
        });
        Step();
    }
    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};
} // namespace

// Two controls with the same request share one entry (count 2) and one material; destroying one
// keeps the other's cape. The same cape at full resolution is an entry of its own.
TEST_F(UiTabardTest, ControlsWithTheSameCapeShareOneEntry)
{
    const CompositeTabard cape = {1, 2, 3, 1, 2, 3, 5};
    const UiTabardRequest request = {0, &cape};
    const unsigned a = Tabard(&request, 0, 1), b = Tabard(&request, 0, 2);
    const unsigned full = Tabard(&request, UI_TABARD_STYLE_FULL_RES, 3);
    const uint32_t id = UiTabardGetIdForTests(a);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(UiTabardGetIdForTests(b), id);
    EXPECT_EQ(UiTabardGetRefCountForTests(id), 2u);
    EXPECT_NE(UiTabardGetIdForTests(full), id);

    const CGrMaterial* material = Material(a);
    EXPECT_EQ(Material(b), material);
    Destroy(a);
    EXPECT_EQ(UiTabardGetRefCountForTests(id), 1u);
    EXPECT_EQ(UiTabardGetIdForTests(b), id);
    EXPECT_EQ(Material(b), material);

    // Setting the cape already shown keeps the entry and its material.
    Send(b, UI_TABARD_MSG_SET, &request);
    EXPECT_EQ(UiTabardGetIdForTests(b), id);
    EXPECT_EQ(UiTabardGetRefCountForTests(id), 1u);
    EXPECT_EQ(Material(b), material);

    // The last control gone, the entry dies and its id goes to the next new entry.
    Destroy(b);
    EXPECT_EQ(UiTabardGetRefCountForTests(id), 0u);
    const UiTabardRequest team = {3, nullptr};
    const unsigned c = Tabard(&team, 0, 4);
    EXPECT_EQ(UiTabardGetIdForTests(c), id);
    Destroy(c);
    Destroy(full);
}

// Without guild cape data, an own-guild control shows nothing and a guild update changes nothing.
TEST_F(UiTabardTest, AnOwnGuildControlWaitsForTheGuildsCape)
{
    static unsigned own; // made in the live context, where the guild client lives
    evtest::IRunInContext([this] { own = Tabard(nullptr, UI_TABARD_STYLE_OWN_GUILD); });
    Step();
    ASSERT_NE(own, 0u);
    EXPECT_EQ(UiTabardGetIdForTests(own), 0u);
    Send(0, UI_MSG_GUILD_UPDATED, nullptr);
    EXPECT_EQ(UiTabardGetIdForTests(own), 0u);
    const UiTabardRequest team = {2, nullptr};
    Send(own, UI_TABARD_MSG_SET, &team);
    const uint32_t id = UiTabardGetIdForTests(own);
    EXPECT_NE(id, 0u);
    Send(0, UI_MSG_GUILD_UPDATED, nullptr);
    EXPECT_EQ(UiTabardGetIdForTests(own), id) << "the picture stays";
    Destroy(own);
}

namespace
{
class UiTabardCapeTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ConstStartup();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        m_archive->Put(ConstGuildGetShape(0)->fileId[0],
                       ddsfile::Argb(256, 128, [](unsigned x, unsigned) { return x < 128 ? 0xFF808080 : 0xFF404040; }));
    }
    void TearDown() override
    {
        CompositeReleaseAll();
        m_archive.reset();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    // The cape texture of the control's material, texels on a coarse grid.
    static std::vector<uint32_t> Cape(const UiTabardRequest& request, uint32_t styles, Coord2u* size = nullptr)
    {
        HGrMaterial m = UiTabardCreateMaterial(request, styles);
        CIGrTexture* cape = IGrMaterialFromHandle(m)->m_textures->m_texture[0];
        IGrTextureFlush(cape);
        Coord2u dims{};
        uint32_t levels = 0, flags = 0;
        DdiTextureGetInfo(IGrTextureGetId(cape), &dims, &levels, &flags);
        std::vector<uint32_t> all((size_t)dims.x * dims.y), texels;
        DdiTextureBlt(IGrTextureGetId(cape), all.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
        for (unsigned y = 0; y < dims.y; y += 8)
            for (unsigned x = 0; x < dims.x; x += 8)
                texels.push_back(all[(size_t)y * dims.x + x]);
        HandleClose(m);
        if (size)
            *size = dims;
        return texels;
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};
} // namespace

// A record out of range in every field draws the plain cape; a team colour alone tints it; the
// full-resolution style renders 256 x 128, the plain control 128 x 64.
TEST_F(UiTabardCapeTest, ARecordOutOfRangeDrawsThePlainCape)
{
    const CompositeTabard plain = {0, 0, 0, 0, 0, 0, 0};
    const CompositeTabard wrong = {300, 400, 500, 9, 32, 174, 14};
    Coord2u size{};
    const std::vector<uint32_t> expected = Cape({0, &plain}, 0, &size);
    EXPECT_EQ(size.x, 128u);
    EXPECT_EQ(size.y, 64u);
    EXPECT_NE(expected.front(), expected.back()) << "the shape's two halves";
    EXPECT_EQ(Cape({0, &wrong}, 0), expected);
    EXPECT_NE(Cape({3, nullptr}, 0), expected);
    Cape({0, &wrong}, UI_TABARD_STYLE_FULL_RES, &size);
    EXPECT_EQ(size.x, 256u);
    EXPECT_EQ(size.y, 128u);
}

TEST(UiTabard, MeasureAndQuadKeepTheCapesShape)
{
    struct Case
    {
        float w, h;
        Rect quad;
    } quads[] = {{100, 100, {25, 0, 75, 100}}, {40, 200, {0, 60, 40, 140}}, {50, 100, {0, 0, 50, 100}}};
    for (const Case& c : quads)
    {
        const Rect r = UiTabardQuadRect(c.w, c.h);
        EXPECT_FLOAT_EQ(r.x0, c.quad.x0) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(r.y0, c.quad.y0);
        EXPECT_FLOAT_EQ(r.x1, c.quad.x1);
        EXPECT_FLOAT_EQ(r.y1, c.quad.y1);
    }
    struct Measure
    {
        float w, h, rw, rh;
    } measures[] = {{100, 100, 50, 100}, {30, 300, 30, 60}, {200, 400, 64, 128}, {40, 60, 30, 60}};
    for (const Measure& m : measures)
    {
        const Vec2 size = UiTabardMeasure(m.w, m.h);
        EXPECT_FLOAT_EQ(size.x, m.rw) << m.w << " x " << m.h;
        EXPECT_FLOAT_EQ(size.y, m.rh);
    }
}
