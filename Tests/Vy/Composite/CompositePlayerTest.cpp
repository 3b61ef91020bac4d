// The player composite: appearance to geometry, substitution, items into components, blits,
// placeholders, links and costume slots.
#include "CompositeTestScene.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Tests/Support/MapFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace cpstest;

namespace
{
class CompositePlayerTest : public CompositeScene
{
};

std::vector<uint32_t> IBody(uint32_t face, unsigned sex)
{
    const uint32_t d = sex ? 5 : 0;
    return {face + d, HAIR + d, BODY3 + d, BODY4 + d, BODY5 + d, BODY6 + d};
}
} // namespace

// Faces 0-8 are chapter 0's for this profession and sex 0, 9-15 chapter 1's, 16-23 chapter 2's;
// beyond them the face indexes the race's row. Each row's list is {A, B}.
TEST_F(CompositePlayerTest, AppearanceChoosesTheGeometry)
{
    ASSERT_EQ(ConstCharGetAppearanceCount(0, 0, PROFESSION, 0), 9u);
    ASSERT_EQ(ConstCharGetAppearanceCount(0, 1, PROFESSION, 0), 7u);
    struct Case
    {
        unsigned sex, face;
        uint32_t faceFile;
    } cases[] = {
        {0, 0, FACE_A}, {0, 1, FACE_B}, {0, 9, FACE_A}, {0, 10, FACE_B}, {0, 25, FACE_B}, {1, 0, FACE_A}, {1, 3, FACE_B},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sex " << c.sex << " face " << c.face);
        HModel model;
        float scale = 0;
        HComposite composite = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, Appearance(0, c.sex, c.face), {0, 0, 0},
                                                     &model, &scale);
        ASSERT_TRUE(composite);
        ASSERT_TRUE(model);
        EXPECT_TRUE(Parts(composite).empty()) << "nothing before the pump";
        Pump(1);
        EXPECT_EQ(Parts(composite), IBody(c.faceFile, c.sex));
        HandleClose(model);
        HandleClose(composite);
    }
}

// Height -8 gives the profession's low scale (1.05 - 0.08), 7 the high one; a female's range is
// 0.06 lower.
TEST_F(CompositePlayerTest, HeightScale)
{
    struct Case
    {
        unsigned sex;
        int height;
        float scale;
    } cases[] = {{0, -8, 0.97f}, {0, 7, 1.13f}, {1, -8, 0.91f}, {1, 7, 1.07f}, {0, 0, 0.97f + 8 * 0.16f / 15}};
    for (const Case& c : cases)
    {
        float scale = 0;
        HComposite composite = CompositeCreatePlayer(0, 0, Appearance(0, c.sex, 0, c.height), {}, nullptr, &scale);
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.sex << " " << c.height;
        HModel model = CompositeGetModel(composite);
        EXPECT_NEAR(ModelGetScale(model), c.scale, 1e-5f);
        HandleClose(model);
        HandleClose(composite);
    }
}

// Without a skeleton for sex 1, a female is built as a male and the log names the substitute.
TEST_F(CompositePlayerTest, MissingAssetsAreSubstituted)
{
    CompositeDataWriter w = m_writer;
    w.items[m_skeleton].files[5] = 0;
    w.items[m_skeleton].header &= ~(1u << 5);
    const std::vector<uint8_t> bytes = w.Bytes();
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
    HComposite composite = CompositeCreatePlayer(0, 0, Appearance(2, 1), {}, nullptr, nullptr);
    EXPECT_TRUE(Logged(u"Composite: Missing skeleton [race 2, sex 1, profession 1]"));
    EXPECT_TRUE(Logged(u"Composite: Substituting [race 2, sex 0, profession 1]"));
    Pump(1);
    EXPECT_EQ(Parts(composite), IBody(FACE_A, 0));
    HandleClose(composite);
}

// Without composite data no combination has assets: the player is logged and made without
// geometry, and every call on it stays safe and adds nothing.
TEST_F(CompositePlayerTest, NoDataGivesAPlayerWithoutGeometry)
{
    CompositeDataFree();
    HModel model;
    float scale = 0;
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(2, 1, 3), {}, &model, &scale);
    EXPECT_TRUE(Logged(u"Composite: Failed to find any composite assets [race 2, sex 1, profession 1]"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(model);
    EXPECT_NEAR(scale, 0.91f + 8 * 0.16f / 15, 1e-5f) << "the scale of the asked sex";
    Pump(1);
    EXPECT_TRUE(Parts(c).empty());
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
    CompositeSetItem(c, 12, 0, 0);
    EXPECT_EQ(CompositeSetAppearance(c, Appearance(2, 1, 5, 3), &scale), 1);
    const CompositeTabard tabard{};
    CompositeSetTabard(c, &tabard, 0);
    CompositeClearItems(c);
    CompositeClearEmblem(c);
    CompositeSummary summary{};
    CompositeGetSummary(c, &summary);
    EXPECT_EQ(summary.appearance, Appearance(2, 1, 5, 3));
    Pump(1);
    EXPECT_TRUE(Parts(c).empty());
    HandleClose(model);
    HandleClose(c);
}

// Items: a chest replaces body part 3; a helm (class 17, an overlay) adds to the hair; gloves
// (class 19) fill component 1; removing the helm also clears the gloves; an item of another
// profession is refused and the component keeps what it had.
TEST_F(CompositePlayerTest, ItemsJoinTheirComponents)
{
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    Pump(1);
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
    CompositeSetSlotItem(c, 4, AddComposite(12, m_helm), 0);
    Pump(1);
    EXPECT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, HAIR, HELM, CHEST, BODY4, BODY5, BODY6}));
    EXPECT_EQ(CompositeGetSlotFlags(c, 2), CHEST) << "the flags of the chest's part";
    EXPECT_EQ(CompositeGetSlotFlags(c, 4), HELM);
    EXPECT_EQ(CompositeGetSlotItem(c, 2), 11u);

    CompositeSetSlotItem(c, 5, AddComposite(13, m_gloves), 0);
    Pump(1);
    EXPECT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, GLOVES, HAIR, HELM, CHEST, BODY4, BODY5, BODY6}));
    CompositeSetSlotItem(c, 4, 0, 0);
    Pump(1);
    EXPECT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, HAIR, CHEST, BODY4, BODY5, BODY6}));

    CompositeSetSlotItem(c, 2, AddComposite(14, m_otherProf), 0);
    EXPECT_TRUE(Logged(u"is not compatible with character profession 1"));
    Pump(1);
    EXPECT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, HAIR, BODY3, BODY4, BODY5, BODY6}))
        << "the old chest left with its slot; the refused item adds nothing";

    // An id the data does not know is logged, never asserted on.
    CompositeSetItem(c, 999, 0, 0);
    EXPECT_TRUE(Logged(u"composite item 999 is not in the composite data"));
    HandleClose(c);
}

// The looks a doll shows on a dressed composite: the basic look is its appearance without the
// items; the second source's look is the other composite's appearance and items (refused, with
// the look kept, when the other needs a composite of its own); the override drops the items (or
// takes the second source's look) and dresses the cape.
TEST_F(CompositePlayerTest, LooksShowTheBasicTheSecondSourceAndTheOverride)
{
    const std::vector<uint32_t> bare = {FACE_A, HAIR, BODY3, BODY4, BODY5, BODY6};
    const std::vector<uint32_t> dressed = {FACE_A, HAIR, HELM, CHEST, BODY4, BODY5, BODY6};
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    const auto dress = [&]
    {
        EXPECT_EQ(CompositeSetAppearance(c, Appearance(0, 0), nullptr), 1);
        CompositeClearEmblem(c);
        CompositeSetSlotItem(c, 2, 0, 0);
        CompositeSetSlotItem(c, 4, 0, 0);
        CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
        CompositeSetSlotItem(c, 4, AddComposite(12, m_helm), 0);
        Pump(1);
        ASSERT_EQ(Parts(c), dressed);
    };
    dress();
    CompositeShowBasic(c);
    Pump(1);
    EXPECT_EQ(Parts(c), bare);
    CompositeSummary summary{};
    CompositeGetSummary(c, &summary);
    EXPECT_EQ(summary.appearance, Appearance(0, 0));

    // The other: face B, gloves put on by the API with a dye.
    HComposite other = CompositeCreatePlayer(0, 0, Appearance(0, 0, 1), {}, nullptr, nullptr);
    CompositeSetItem(other, m_gloves, 0, 0);
    Pump(1);
    const std::vector<uint32_t> others = {FACE_B, GLOVES, HAIR, BODY3, BODY4, BODY5, BODY6};
    ASSERT_EQ(Parts(other), others);
    dress();
    EXPECT_EQ(CompositeShowSecond(c, other), 1);
    Pump(1);
    EXPECT_EQ(Parts(c), others);
    CompositeGetSummary(c, &summary);
    EXPECT_EQ(summary.appearance, Appearance(0, 0, 1));

    HComposite stranger = CompositeCreatePlayer(0, 0, Appearance(0, 1), {}, nullptr, nullptr);
    EXPECT_EQ(CompositeShowSecond(c, stranger), 0);
    EXPECT_TRUE(Logged(u"CompositeShowSecond: appearance"));
    Pump(1);
    EXPECT_EQ(Parts(c), others) << "a refused look changes nothing";

    // The cape's emblem part joins the look the override shows.
    const CompositeTabard tabard = {1, 2, 3, 0, 0, 0, 0};
    dress();
    CompositeShowOverride(c, &tabard, HComposite());
    Pump(1);
    std::vector<uint32_t> caped = bare;
    caped.push_back(EMBLEM);
    EXPECT_EQ(Parts(c), caped);
    dress();
    CompositeShowOverride(c, &tabard, other);
    Pump(1);
    caped = others;
    caped.push_back(EMBLEM);
    EXPECT_EQ(Parts(c), caped);
    HandleClose(stranger);
    HandleClose(other);
    HandleClose(c);
}

// The chest's textures land on the composite textures at their rectangles: texture 0 on blit 1,
// texture 2 on blit 0. While the full file is missing its half-size companion stands in and the
// composite stays queued; once the file arrives the pump swaps it in.
TEST_F(CompositePlayerTest, BlitsAndPlaceholders)
{
    const uint32_t tex0 = CHEST + 0x10, tex2 = CHEST + 0x30;
    PutTexture(tex0, 512, 0xFFFF0000);
    PutTexture(tex2 + 1, 256, 0xFF0000FF); // only the companion of texture 2
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
    Pump(2);

    unsigned count = 0;
    const ConstCompositeRect* r1 = ConstCompositeGetRects(PROFESSION, 0, 1, 3, &count);
    ASSERT_GT(count, 0u);
    const ConstCompositeRect* r0 = ConstCompositeGetRects(PROFESSION, 0, 0, 3, &count);
    ASSERT_GT(count, 0u);
    HModel model = CompositeGetModel(c);
    HGrTexture blit0, blit1;
    ModelGetTexture(model, 0, &blit0, nullptr);
    ModelGetTexture(model, 1, &blit1, nullptr);
    ASSERT_TRUE(blit0 && blit1);
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > 8)
                return false;
        return true;
    };
    const uint32_t red = Texel(blit1, r1->x, r1->y);
    EXPECT_TRUE(near(red, 0xFFFF0000)) << std::hex << red;
    const uint32_t blue = Texel(blit0, r0->x, r0->y);
    EXPECT_TRUE(near(blue, 0xFF0000FF)) << std::hex << blue;

    PutTexture(tex2, 512, 0xFF00FF00);
    Pump(2);
    const uint32_t green = Texel(blit0, r0->x, r0->y);
    EXPECT_TRUE(near(green, 0xFF00FF00)) << std::hex << green;
    HandleClose(blit0);
    HandleClose(blit1);
    HandleClose(model);
    HandleClose(c);
}

// A dye reaches a texture only through its mask: with the mask's alpha full the rectangle takes
// the dyed colour, with it empty the item's own colour stays. At half resolution the chest's box
// on blit 1 (8 x 4 texels) halves below the smallest texture side.
TEST_F(CompositePlayerTest, ADyeTintsOnlyWhatTheMaskCovers)
{
    for (unsigned resolution : {COMPOSITE_RES_FULL, COMPOSITE_RES_HALF})
    {
        SCOPED_TRACE(resolution ? "half resolution" : "full resolution");
        const uint32_t tex0 = CHEST + 0x10, mask0 = CHEST + 0x20, own = 0xFFC04020;
        CompositeDataWriter w = m_writer;
        w.items[m_chest].files[2] = mask0;
        w.items[m_chest].header |= 1u << 2;
        const std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        PutTexture(tex0, 512, own);
        unsigned count = 0;
        const ConstCompositeRect* r = ConstCompositeGetRects(PROFESSION, 0, 1, 3, &count);
        ASSERT_GT(count, 0u);
        auto channelGap = [](uint32_t a, uint32_t b)
        {
            int gap = 0;
            for (int s = 0; s < 24; s += 8)
                gap = std::max(gap, std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)));
            return gap;
        };
        uint32_t texel[2];
        for (unsigned covered = 0; covered < 2; ++covered)
        {
            SCOPED_TRACE(covered ? "mask full" : "mask empty");
            PutTexture(mask0, 512, covered ? 0xFF000000 : 0x00000000);
            PutTexture(mask0 + 1, 256, covered ? 0xFF000000 : 0x00000000);
            PutTexture(tex0 + 1, 256, own);
            CompositeCacheFlush();
            HComposite c =
                CompositeCreatePlayer(0, resolution, Appearance(0, 0), {}, nullptr, nullptr);
            CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0x1234);
            Pump(2);
            HModel model = CompositeGetModel(c);
            HGrTexture blit1;
            ModelGetTexture(model, 1, &blit1, nullptr);
            ASSERT_TRUE(blit1);
            texel[covered] = Texel(blit1, r->x >> resolution, r->y >> resolution);
            EXPECT_FALSE(Logged(u"ProcessBlt()"));
            HandleClose(blit1);
            HandleClose(model);
            HandleClose(c);
        }
        EXPECT_LE(channelGap(texel[0], own), 8) << std::hex << texel[0];
        EXPECT_GT(channelGap(texel[1], own), 24) << std::hex << texel[1];
    }
}

// Summaries: slots 4, 2, 6, 3 and 5 in that order; a custom colour with tint 0 reports 43.
TEST_F(CompositePlayerTest, Summary)
{
    CompositeSummary s{};
    EXPECT_EQ(CompositeGetSummary({}, &s), 0);
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 1), {}, nullptr, nullptr);
    CompositeSetCurrent(c);
    HandleClose(c); // the current composite keeps it
    ASSERT_EQ(CompositeGetSummary({}, &s), 1);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.appearance, Appearance(0, 1));
    AddComposite(11, m_chest, 0x55, COMPOSITE_ITEM_CUSTOM_COLOR);
    AddComposite(12, m_helm);
    // Through the current composite's handle-free operations only: slots need a handle, so take
    // one back from the summary's composite by making a new one current.
    HComposite d = CompositeCreatePlayer(0, 0, Appearance(0, 1), {}, nullptr, nullptr);
    CompositeSetSlotItem(d, 2, 11, 0);
    CompositeSetSlotItem(d, 4, 12, 0);
    CompositeSetCurrent(d);
    ASSERT_EQ(CompositeGetSummary({}, &s), 1);
    ASSERT_EQ(s.count, 2u);
    EXPECT_EQ(s.itemIds[0], m_helm);
    EXPECT_EQ(s.dyeTints[0], 0u);
    EXPECT_EQ(s.itemIds[1], m_chest);
    EXPECT_EQ(s.dyeColors[1], 0x55u);
    EXPECT_EQ(s.dyeTints[1], 43u);
    CompositeSetCurrent({});
    EXPECT_EQ(CompositeGetSummary({}, &s), 0);
    HandleClose(d);
}

// A linked weapon follows the main model's height: 120 units scale it by 1.2 (clamped from 1.67),
// 30 by 0.8, 72 by 1.0. An item of type 32 takes both hands.
TEST_F(CompositePlayerTest, LinkedModelsScaleByHeight)
{
    PutPart(WEAPON, 0x77);
    struct Case
    {
        float height, scale;
    } cases[] = {{120, 1.2f}, {30, 0.8f}, {72, 1.0f}};
    for (const Case& k : cases)
    {
        PutSkeleton(0x4000, k.height);
        HComposite c = CompositeCreateMonster(0x4000, 0, {}, nullptr, nullptr);
        CompositeSetSlotItem(c, 0, AddLinked(21, WEAPON, 2), 0);
        Pump(1);
        HModel link = CompositeGetSlotLinkModel(c, 0, 0);
        ASSERT_TRUE(link) << k.height;
        EXPECT_NEAR(ModelGetScale(link), k.scale, 1e-5f) << k.height;
        HandleClose(link);
        HandleClose(c);
    }
    PutSkeleton(0x4000, 72);
    HComposite c = CompositeCreateMonster(0x4000, 0, {}, nullptr, nullptr);
    CompositeSetSlotItem(c, 1, AddLinked(22, WEAPON, 32), 0);
    Pump(1);
    HModel first = CompositeGetSlotLinkModel(c, 1, 0), second = CompositeGetSlotLinkModel(c, 1, 1);
    EXPECT_TRUE(first && second);
    EXPECT_NE(first, second);
    HandleCloseSafe(first);
    HandleCloseSafe(second);
    CompositeSetSlotItem(c, 1, 0, 0);
    Pump(1);
    EXPECT_FALSE(CompositeGetSlotLinkModel(c, 1, 0));
    HandleClose(c);
}

// Slot 4 of a player's model is a reflection cube: the current map's global cube map, else (no
// map, or a map without one) the stock cube of file 296939. Told apart by face 0's colour.
TEST_F(CompositePlayerTest, TheReflectionCubeIsTheMapsGlobalOneElseTheStockCube)
{
    constexpr uint32_t kStock = 0xFF20C040, kMapCube = 0xFFC02060;
    m_archive->Put(COMPOSITE_CUBE_FILE_ID, mapfile::DdsCube({kStock, kStock, kStock, kStock, kStock, kStock}, 8));
    auto face0 = [](HComposite c) -> uint32_t {
        HModel model = CompositeGetModel(c);
        HGrTexture slot;
        ModelGetTexture(model, COMPOSITE_CUBE_SLOT, &slot, nullptr);
        HandleClose(model);
        if (!slot)
            return 0;
        CIGrTexture* object = IGrTextureFromHandle(slot);
        uint32_t texel = 1;
        if (IGrTextureGetType(object) == DDI_TEXTURE_CUBE)
        {
            const uint32_t id = IGrTextureGetId(object);
            Coord2u dims{};
            uint32_t levels = 0, flags = 0;
            DdiTextureGetInfo(id, &dims, &levels, &flags);
            std::vector<uint32_t> texels((size_t)dims.x * dims.y);
            DdiTextureCubeBlt(id, 0, texels.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
            texel = texels[0];
        }
        HandleClose(slot);
        return texel;
    };
    auto player = [] {
        HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
        Pump(2);
        return c;
    };

    HComposite c = player();
    EXPECT_EQ(face0(c), kStock) << "no map";
    HandleClose(c);

    const Vec2 size = {6144, 6144};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    ASSERT_TRUE(map);
    PropSetSlot(PROP_SLOT_MAP, map);
    c = player();
    EXPECT_EQ(face0(c), kStock) << "a map without a global cube map";
    HandleClose(c);

    const mapfile::Bytes cubes = mapfile::CubeMaps(
        {{0, 0, 0, CUBEMAP_FLAG_GLOBAL, mapfile::DdsCube({kMapCube, kMapCube, kMapCube, kMapCube, kMapCube, kMapCube})}});
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = CubeMapCreate((unsigned)cubes.size(), cubes.data());
    ASSERT_TRUE(map->cubeMap);
    c = player();
    EXPECT_EQ(face0(c), kMapCube) << "the map's global cube map";
    HandleClose(c);
    MapDestroy();
}

TEST_F(CompositePlayerTest, ItemQueriesAndManifest)
{
    EXPECT_FALSE(CompositeIsItem(0));
    EXPECT_EQ(CompositeItemGetClass(0), 20u);
    EXPECT_EQ(CompositeItemGetClass(5000), 20u);
    EXPECT_TRUE(CompositeIsItem(m_chest));
    EXPECT_FALSE(CompositeIsItem(m_hair));
    EXPECT_TRUE(CompositeItemMatches(m_chest, PROFESSION, 15));
    EXPECT_FALSE(CompositeItemMatches(m_chest, 2, 15));

    TArray<uint32_t> files;
    const uint32_t ids[] = {m_chest};
    CompositeGetItemFileIds(1, ids, &files);
    EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()),
              (std::vector<uint32_t>{CHEST, CHEST + 0x10, CHEST + 0x30, CHEST + 5, CHEST + 0x60, CHEST + 0x80}));
    files.Clear();
    CompositeGetAllFileIds(&files);
    const std::vector<uint32_t> all(files.begin(), files.end());
    // Textures by their companions, geometry as it is.
    EXPECT_NE(std::find(all.begin(), all.end(), CHEST + 0x11), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), CHEST + 0x10), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), CHEST), all.end());
}

// A costume body in slot 7 overrides slots 5, 3, 6 and 2 with its set's parts for the profession
// and its own dye, also where they were empty; taking it off gives the slots back their items.
TEST_F(CompositePlayerTest, CostumeBodyOverridesTheBodySlots)
{
    const uint32_t key = ConstCostumeGetBodyPart(1, 0, 1); // set 1, found by the first profession's part
    ASSERT_EQ(ConstCostumeFindBodySet(key, 1), 1u);
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
    CompositeSetSlotItem(c, 7, AddComposite(17, key), 0x33);
    CompositeSummary s{};
    ASSERT_EQ(CompositeGetSummary(c, &s), 1);
    ASSERT_EQ(s.count, 4u);
    // Summary order: slots 2, 6, 3, 5 (no hat in slot 4); parts 3, 2, 1, 0 of the set.
    const uint32_t parts[4] = {3, 2, 1, 0};
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.itemIds[i], ConstCostumeGetBodyPart(1, parts[i], PROFESSION)) << i;
        EXPECT_EQ(s.dyeColors[i], 0x33u) << i;
        EXPECT_EQ(s.dyeTints[i], 43u) << i;
    }
    EXPECT_EQ(CompositeGetSlotItem(c, 2), 11u) << "the slot keeps its item under the costume";

    CompositeSetSlotItem(c, 7, 0, 0);
    ASSERT_EQ(CompositeGetSummary(c, &s), 1);
    ASSERT_EQ(s.count, 1u);
    EXPECT_EQ(s.itemIds[0], m_chest);
    EXPECT_EQ(s.dyeTints[0], 0u);
    Pump(1);
    EXPECT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, HAIR, CHEST, BODY4, BODY5, BODY6}));
    HandleClose(c);
}

// A data file whose face or hair list is empty in the row the appearance picks and in the home
// row it falls back to builds the player without that part, logged, instead of stopping. Race 2
// passes the asset check on its own row's lists.
TEST_F(CompositePlayerTest, AnEmptyFaceOrHairListLeavesThePartOut)
{
    unsigned hairRow = 1, hairIndex = 0, style = 0;
    ConstCharMapSecondStyleChoice(style, PROFESSION, 0, &hairRow, &hairIndex);
    ASSERT_EQ(hairRow, 0u) << "hair style 0 is the home row's";
    struct Case
    {
        unsigned list;
        const char16_t* logged;
        std::vector<uint32_t> parts, partsAfterFace1;
    } cases[] = {
        {COMPOSITE_LIST_FACES_SEX0, u"Composite: no face in row 0 for profession 1", {HAIR, BODY3, BODY4, BODY5, BODY6},
         {HAIR, BODY3, BODY4, BODY5, BODY6}},
        {COMPOSITE_LIST_HAIR_SEX0, u"Composite: no hair in row 0 for profession 1", {FACE_A, BODY3, BODY4, BODY5, BODY6},
         {FACE_B, BODY3, BODY4, BODY5, BODY6}},
    };
    for (const Case& c : cases)
    {
        CompositeDataWriter w = m_writer;
        w.SetList(0, PROFESSION, c.list, {});
        const std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        HComposite composite = CompositeCreatePlayer(0, 0, Appearance(2, 0, 0), {}, nullptr, nullptr);
        EXPECT_TRUE(Logged(c.logged));
        Pump(1);
        EXPECT_EQ(Parts(composite), c.parts);
        // A changed face takes the same road.
        float scale = 0;
        EXPECT_EQ(CompositeSetAppearance(composite, Appearance(2, 0, 1), &scale), 1);
        Pump(1);
        EXPECT_EQ(Parts(composite), c.partsAfterFace1);
        HandleClose(composite);
    }
}

// A doll's part mask names the components left out: the shown ones keep their geometry, base
// and item alike, and clearing the mask brings the rest back.
TEST_F(CompositePlayerTest, HiddenPartsLeaveTheShownOnes)
{
    struct Case
    {
        uint32_t mask;
        std::vector<uint32_t> parts;
    } cases[] = {
        {0xFFFFFF00u, IBody(FACE_A, 0)},
        {(uint32_t)-16, {FACE_A, HAIR, BODY3}},
        {~1u, {FACE_A}},
        {1u, {HAIR, BODY3, BODY4, BODY5, BODY6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask);
        HModel model;
        HComposite composite = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, Appearance(0, 0, 0), {0, 0, 0}, &model,
                                                     nullptr);
        ASSERT_TRUE(composite);
        CompositeSetVisibility(composite, ~c.mask, 0xFFFFFFFFu, ~c.mask, 0xFFFFFFFFu);
        Pump(1);
        EXPECT_EQ(Parts(composite), c.parts);
        CompositeSetVisibility(composite, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0);
        Pump(1);
        EXPECT_EQ(Parts(composite), IBody(FACE_A, 0));
        HandleClose(model);
        HandleClose(composite);
    }
}
