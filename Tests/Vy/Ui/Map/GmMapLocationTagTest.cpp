// A location tag's frames with a fake game: its image child and name label by the location's
// flags, the image stack rebuilt by display state and mode touching only changed images, clicks
// passed to the tag's parent, and the measure without an image.
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Map/GmMapLocationTag.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace maptest;

struct ITagFake
{
    int mode = 0;
    std::vector<uint32_t> sets[6];
    uint32_t completion = 0;
    std::vector<uint32_t> done; // quests' done bits
    const GuildCliLocation* owner = nullptr;
};
ITagFake* s_tag = nullptr;

const GmMapTagWorld kTagWorld = {
    [] { return s_tag->mode; },
    [](unsigned set) { return CharBitSet{s_tag->sets[set].data(), (unsigned)s_tag->sets[set].size()}; },
    [](bool, uint32_t) { return s_tag->completion; },
    [] { return CharBitSet{nullptr, 0}; },
    [] { return CharBitSet{s_tag->done.data(), (unsigned)s_tag->done.size()}; },
    [](uint32_t) { return s_tag->owner; },
};

class GmMapLocationTagTest : public MapLayerFixture
{
protected:
    void SetUp() override
    {
        MapLayerFixture::SetUp();
        s_tag = &m_fake;
        GmMapTagSetWorld(&kTagWorld);
        // Mission 7: a visited town of world 0 with a pin.
        m_game.row.world = 0;
        m_game.row.type = 1;
        m_game.row.pinX = 100;
        m_game.row.pinY = 100;
        m_game.row.nameText = 1;
    }
    void TearDown() override
    {
        InContext([this] {
            if (m_tagFrame && FrameIsValid(m_tagFrame))
                FrameDestroy(m_tagFrame);
        });
        GmMapTagSetWorld(nullptr);
        s_tag = nullptr;
        MapLayerFixture::TearDown();
    }
    void Open()
    {
        m_tagFrame = At(GmMapLocationTagProc, {300, 300, 420, 420}, 0, (uintptr_t)&m_mission, 5);
        Step();
    }
    unsigned Image() const { return FrameGetChild(m_tagFrame, GM_MAP_TAG_CHILD_IMAGE); }
    unsigned ImageCount() const
    {
        unsigned n = 0;
        while (FrameGetChild(Image(), GM_MAP_TAG_IMAGE_FIRST + n))
            ++n;
        return n;
    }
    ITagFake m_fake;
    uint32_t m_mission = 7;
    unsigned m_tagFrame = 0;
};

TEST_F(GmMapLocationTagTest, AShownLocationHasItsImageAndNameAndAnswersItsMission)
{
    Open();
    ASSERT_TRUE(m_tagFrame);
    ASSERT_TRUE(Image());
    EXPECT_TRUE(FrameGetChild(m_tagFrame, GM_MAP_TAG_CHILD_NAME));
    EXPECT_EQ(ImageCount(), 1u); // a town: list 11
    uint32_t mission = 0;
    InContext([&] { FrameSendMsg(m_tagFrame, GM_MAP_TAG_MSG_MISSION, (uintptr_t)&mission, 0); });
    EXPECT_EQ(mission, 7u);
    mission = 0;
    InContext([&] { FrameSendMsg(Image(), GM_MAP_TAG_MSG_MISSION, (uintptr_t)&mission, 0); });
    EXPECT_EQ(mission, 7u);
}

// A mission of world 0 in the alternate state: its variant image, and the pulsing new marker while
// not completed; completing it drops the marker's child and keeps the first one.
TEST_F(GmMapLocationTagTest, TheAlternateStateAndCompletionRebuildOnlyWhatChanged)
{
    m_game.row.type = 5;
    Open();
    EXPECT_EQ(ImageCount(), 2u); // list 7 and the new marker
    const unsigned first = FrameGetChild(Image(), GM_MAP_TAG_IMAGE_FIRST);
    InContext([&] { FrameSendMsg(m_tagFrame, GM_MAP_TAG_MSG_STATE, 1, 0); });
    EXPECT_EQ(ImageCount(), 2u); // list 1 and list 2, pulsing
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(m_tagFrame, GM_MAP_TAG_CHILD_NAME)));
    EXPECT_EQ(FrameGetChild(Image(), GM_MAP_TAG_IMAGE_FIRST), first); // changed in place

    m_fake.sets[1] = {1u << 7};
    InContext([&] { FrameSendMsg(m_tagFrame, GM_MAP_TAG_MSG_STATE, 0, 0); });
    EXPECT_EQ(ImageCount(), 2u); // completed: list 9, then list 7
    m_fake.sets[1].clear();
    m_game.row.type = 13;
    InContext([&] { FrameBroadcastMsg(0x1000011A, 0, 0); });
    EXPECT_EQ(ImageCount(), 1u);
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(m_tagFrame, GM_MAP_TAG_CHILD_NAME)));
}

// A quest removed redraws the tag only when it is the location's own quest and is done: the row
// changes kind (two images to one) unseen, and each message either shows it or not.
TEST_F(GmMapLocationTagTest, OnlyTheLocationsOwnDoneQuestRedrawsIt)
{
    m_game.row.type = 5;
    m_game.row.challenge = 40;
    Open();
    ASSERT_EQ(ImageCount(), 2u);
    m_game.row.type = 13;
    struct Case
    {
        uintptr_t quest;
        uint32_t doneWord1; // bits 32 to 63
        unsigned images;
    };
    const Case cases[] = {
        {40, 0, 2},              // its quest, not done
        {41, 1u << 9, 2},        // another quest, done
        {40 + 64, 1u << 8, 2},   // done bit of 40, but another quest
        {40, 1u << 8, 1},        // its quest, done
    };
    for (const Case& c : cases)
    {
        m_fake.done = {0, c.doneWord1};
        InContext([&] { FrameBroadcastMsg(0x10000152, c.quest, 0); });
        EXPECT_EQ(ImageCount(), c.images) << c.quest;
    }
}

// A mission of world 4 still unfinished (flag 0x100, not completed, its quest not done) shows as
// kind 10, one image (list 35), instead of the mission's list 30 and its new marker; once its
// quest is done it is the mission again.
TEST_F(GmMapLocationTagTest, AnUnfinishedLocationShowsAsUnfinishedUntilItsQuestIsDone)
{
    m_game.row.world = 4;
    m_game.row.type = 5;
    m_game.row.flags = 0x100;
    m_game.row.challenge = 40;
    Open();
    EXPECT_EQ(ImageCount(), 1u);
    m_fake.done = {0, 1u << 8};
    InContext([&] { FrameBroadcastMsg(0x10000152, 40, 0); });
    EXPECT_EQ(ImageCount(), 2u);
}

// A mission of world 2 in a region a side holds: list 16, the faction fill's recoloured
// background and emblem, and the new marker; in a region no side holds, no fill.
TEST_F(GmMapLocationTagTest, AHeldRegionsMissionHasTheFactionFill)
{
    m_game.row.world = 2;
    m_game.row.type = 5;
    for (uint32_t region : {0u, 1u, 4u})
    {
        m_game.row.locationKind = region;
        Open();
        EXPECT_EQ(ImageCount(), region == 4 ? 2u : 4u) << region;
        InContext([&] { FrameDestroy(m_tagFrame); });
        Step();
    }
}

// A change of alliance ownership rebuilds only the tags of locations an alliance can hold: the
// row changes kind (two images to one) unseen, and the message shows it or not.
TEST_F(GmMapLocationTagTest, OwnershipChangesRebuildOnlyAllianceLocations)
{
    for (uint32_t key : {0u, 5u})
    {
        m_game.row.type = 5;
        m_game.row.factionThreshold = key;
        Open();
        ASSERT_EQ(ImageCount(), 2u);
        m_game.row.type = 13;
        InContext([&] { FrameBroadcastMsg(GM_MAP_UI_TERRITORY, 0, 0); });
        EXPECT_EQ(ImageCount(), key ? 1u : 2u) << key;
        InContext([&] { FrameDestroy(m_tagFrame); });
        Step();
    }
}

// A press on the image tells the tag's parent 7, a double click 8.
TEST_F(GmMapLocationTagTest, ClicksOnTheImageReachTheTagsParent)
{
    Open();
    ctltest::s_log.clear();
    // The tag stands at (300, 300)-(420, 420): its name along the bottom, the image (48 x 60)
    // centred above it.
    const Rect r{340, 330, 380, 360};
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(40, 100);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, true);
    EXPECT_EQ(ctltest::s_log, (ctltest::Log{"n7:5:0", "n7:5:0", "n8:5:0"}));
}

// A location of world 2 in the guild location list shows the faction fill: its background and
// its emblem image. The emblem's image draws its quad only while an alliance holds the location,
// and an ownership change rebuilds the images.
TEST_F(GmMapLocationTagTest, TheEmblemImageDrawsOnlyForAnOwnedLocation)
{
    m_game.row.world = 2;
    m_game.row.type = 7;
    m_game.row.locationKind = 4;
    m_game.row.factionThreshold = 6; // its key in the list
    const GuildCliLocation owner{};
    m_fake.owner = &owner;
    const auto draws = [this] {
        Steps(2);
        m_recorder->TakeDump();
        Step();
        std::istringstream in(m_recorder->TakeDump());
        unsigned n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.rfind("    DRAW_GEOSET", 0) == 0;
        return n;
    };
    Open();
    ASSERT_EQ(ImageCount(), 3u); // list 15, the background, the emblem
    const unsigned owned = draws();
    m_fake.owner = nullptr;
    InContext([] { FrameBroadcastMsg(0x100000CD, 0, 0); });
    ASSERT_EQ(ImageCount(), 3u);
    const unsigned unowned = draws();
    EXPECT_EQ(owned, unowned + 1);
    m_fake.owner = &owner;
    InContext([] { FrameBroadcastMsg(0x100000CD, 0, 0); });
    EXPECT_EQ(draws(), owned);
}

// A location of kind 2 has a quest tag but no image: the tag measures as its name alone.
TEST_F(GmMapLocationTagTest, WithoutTheTagFlagThereIsNoImageAndTheNameIsTheSize)
{
    m_game.row.type = 2;
    Open();
    EXPECT_FALSE(Image());
    const unsigned name = FrameGetChild(m_tagFrame, GM_MAP_TAG_CHILD_NAME);
    ASSERT_TRUE(name);
    Vec2 tag{}, label{};
    InContext([&] {
        tag = FrameMeasureUnbounded(m_tagFrame);
        label = FrameMeasureUnbounded(name);
    });
    EXPECT_FLOAT_EQ(tag.x, label.x);
    EXPECT_FLOAT_EQ(tag.y, label.y);
}

} // namespace

// ---- The faction emblem ------------------------------------------------------------------------

#include "Base/Os/Exe/ExeIo.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include <memory>

namespace
{

// Emblem 3's art: 64 x 64, its mask in the lower half of the alpha (60 on the left half, 100 on
// the right) over one dark colour; emblem 0's the same with another colour.
constexpr unsigned EMBLEM = 3, EMBLEM_FILE_SIDE = 64;
constexpr uint32_t EMBLEM_RGB = 0x102030, EMBLEM0_RGB = 0x302010;

class GmMapTagEmblemTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ConstStartup();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        for (const auto& [emblem, rgb] : {std::pair{EMBLEM, EMBLEM_RGB}, {0u, EMBLEM0_RGB}})
            m_archive->Put(ConstGuildGetEmblem(emblem),
                           ddsfile::Argb(EMBLEM_FILE_SIDE, EMBLEM_FILE_SIDE, [rgb = rgb](unsigned x, unsigned) {
                               return (x < EMBLEM_FILE_SIDE / 2 ? 60u : 100u) << 24 | rgb;
                           }));
    }
    void TearDown() override
    {
        m_archive.reset();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    static GuildCliLocation Owner(uint32_t emblem)
    {
        GuildCliLocation owner{};
        owner.key = 6;
        owner.emblem[5] = emblem; // the emblem group: five colours and shapes, the image, the finish
        return owner;
    }

    struct Emblem
    {
        Coord2u dims{};
        uint32_t flags = 0;
        uint32_t left = 0, right = 0; // texels of the two halves
    };
    // The material's one texture once its file has loaded and its changes have run.
    static Emblem Read(HGrMaterial material)
    {
        CIGrTexture* texture = IGrMaterialFromHandle(material)->m_textures->m_texture[0];
        IGrTextureFlush(texture);
        Emblem e;
        uint32_t levels = 0;
        DdiTextureGetInfo(IGrTextureGetId(texture), &e.dims, &levels, &e.flags);
        std::vector<uint32_t> texels((size_t)e.dims.x * e.dims.y);
        DdiTextureBlt(IGrTextureGetId(texture), texels.data(), GR_FORMAT_ARGB8888, e.dims.x * 4, 0);
        const unsigned row = e.dims.y / 2 * e.dims.x;
        e.left = texels[row + e.dims.x / 4];
        e.right = texels[row + e.dims.x * 3 / 4];
        return e;
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};

// Each channel of a texel within 2 of the expected one.
void ExpectTexel(uint32_t got, uint32_t want, const char* what)
{
    for (unsigned shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(want >> shift & 0xFF), 2) << what << " bits " << shift;
}

// The brightness adds 256 per unit to each colour channel, capped at 255; the unpacking doubles
// the lower mask (60 -> 120, 100 -> 200); the top level is gone (64 -> 32). The brightness is by
// the token's hover index; an emblem past the table draws emblem 0, as the table answers.
TEST_F(GmMapTagEmblemTest, TheOwnersEmblemIsHalvedUnpackedAndBrightenedByTheHoverIndex)
{
    struct Case
    {
        uint32_t emblem, imageIndex;
        uint32_t rgb; // the colour after the brightening
    };
    const Case cases[] = {
        {EMBLEM, 0, 0xC3D3E3},  // 0x10 + 179.2, 0x20 + 179.2, 0x30 + 179.2
        {EMBLEM, 1, 0xF6FFFF},  // 0x10 + 230.4, the others capped
        {500, 0, 0xE3D3C3},     // emblem 0
    };
    for (const Case& c : cases)
    {
        const GuildCliLocation owner = Owner(c.emblem);
        const HGrMaterial material = GmMapTagEmblemMaterial(&owner, c.imageIndex);
        ASSERT_TRUE(material);
        const Emblem e = Read(material);
        EXPECT_EQ(e.dims.x, EMBLEM_FILE_SIDE / 2) << c.emblem << "/" << c.imageIndex;
        EXPECT_EQ(e.dims.y, EMBLEM_FILE_SIDE / 2);
        EXPECT_TRUE(e.flags & GR_TEXTURE_ENABLE_MODIFICATION);
        ExpectTexel(e.left, 120u << 24 | c.rgb, "left");
        ExpectTexel(e.right, 200u << 24 | c.rgb, "right");
        HandleClose(material);
    }
}

// Without an owner there is no material; with one, the emblem blends as the tag's art does
// (operation 7, stage 2066): its shader is that of such a material, not that of the map's
// other art (stage 0x992).
TEST_F(GmMapTagEmblemTest, NoOwnerNoMaterialAndTheEmblemBlendsWithStage2066)
{
    EXPECT_FALSE(GmMapTagEmblemMaterial(nullptr, 0));
    EXPECT_FALSE(GmMapTagEmblemMaterial(nullptr, 1));
    const GuildCliLocation owner = Owner(EMBLEM);
    const HGrMaterial emblem = GmMapTagEmblemMaterial(&owner, 1);
    ASSERT_TRUE(emblem);
    const uint32_t white = 0xFFFFFFFF;
    const HGrTexture plain = GrTextureCreateSolidColor(&white);
    const HGrMaterial same = MapMaterialCreate(plain, 7, 2066, 0), other = MapMaterialCreate(plain, 7, 0x992, 0);
    EXPECT_EQ(IGrMaterialFromHandle(emblem)->m_shader, IGrMaterialFromHandle(same)->m_shader);
    EXPECT_NE(IGrMaterialFromHandle(emblem)->m_shader, IGrMaterialFromHandle(other)->m_shader);
    EXPECT_EQ(IGrMaterialFromHandle(emblem)->m_flags, IGrMaterialFromHandle(same)->m_flags);
    for (HGrMaterial m : {emblem, same, other})
        HandleClose(m);
    HandleClose(plain);
}

} // namespace
