// Icon caches: the 90th item icon evicts the least recently used one, a use protects an icon from
// the next eviction, a dropped icon frees its place. Icon images: skill icons composed with their
// frame and state overlays from a test overlay art, the greyed form, a file's picture.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Gr/GrTexels.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiIcon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace
{
std::map<uint32_t, unsigned> s_iconLoads;
const ItemCliData s_iconItem = {0x6000, 0, 0, 0, 0, 0}; // a model without a picture: the fallback

const ItemCliData* IIconItemData(uint32_t id)
{
    ++s_iconLoads[id];
    return &s_iconItem;
}

class UiIconTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        ConstStartup();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        s_iconLoads.clear();
        CompositeSetItemDataProcForTests(IIconItemData);
    }
    void TearDown() override
    {
        UiIconShutdown();
        CompositeSetItemDataProcForTests(nullptr);
        ModelResetForTests();
        m_archive.reset();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }
    static void Use(uint32_t item) { HandleClose(UiIconGetItem(item)); }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};
} // namespace

TEST_F(UiIconTest, LeastRecentlyUsedItemIconsMakeRoom)
{
    for (uint32_t item = 1; item <= UI_ICON_ITEMS; ++item)
        Use(item);
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEMS);
    Use(1); // now the most recently used
    EXPECT_EQ(s_iconLoads[1], 1u);

    Use(90); // evicts item 2, the least recently used
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEMS);
    Use(1);
    EXPECT_EQ(s_iconLoads[1], 1u) << "still cached";
    Use(2);
    EXPECT_EQ(s_iconLoads[2], 2u) << "evicted, so loaded anew (evicting item 3)";
    Use(3);
    EXPECT_EQ(s_iconLoads[3], 2u);

    // A dropped icon frees its place: the next new one evicts nothing.
    UiIconDropItem(1);
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEMS - 1);
    Use(91);
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEMS);
    Use(5);
    EXPECT_EQ(s_iconLoads[5], 1u);

    // After a shutdown every cache holds its full capacity again.
    UiIconShutdown();
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_ITEM), 0u);
    Use(5);
    EXPECT_EQ(s_iconLoads[5], 2u);
}

// ---- Icon images ----

namespace
{

constexpr uint32_t kIconRed = 0xFFFF0000, kIconGreen = 0xFF00FF00, kIconYellow = 0xFFFFFF00, kIconBlue = 0xFF0000FF,
                   kIconMagenta = 0xFFFF00FF, kIconDark = 0xFF202020, kIconCyan = 0xFF00FFFF, kIconWhite = 0xFFFFFFFF;

// The overlay art: 0 a red 4-texel frame, 1 a green frame round a dark slot, 2 a yellow frame,
// 3 a blue square at (20, 20), 4 a magenta square at (20, 20) and another at (36, 36); transparent
// elsewhere. Cells lie four to a row.
uint32_t IOverlayTexel(unsigned x, unsigned y)
{
    const unsigned cell = (y / UI_ICON_SIZE) * 4 + x / UI_ICON_SIZE;
    const unsigned cx = x % UI_ICON_SIZE, cy = y % UI_ICON_SIZE;
    const bool border = cx < 4 || cy < 4 || cx >= UI_ICON_SIZE - 4 || cy >= UI_ICON_SIZE - 4;
    const auto square = [&](unsigned at) { return cx >= at && cx < at + 8 && cy >= at && cy < at + 8; };
    switch (cell)
    {
    case 0:
        return border ? kIconRed : 0;
    case 1:
        return border ? kIconGreen : kIconDark;
    case 2:
        return border ? kIconYellow : 0;
    case 3:
        return square(20) ? kIconBlue : 0;
    case 4:
        return square(20) || square(36) ? kIconMagenta : 0;
    default:
        return 0;
    }
}

class UiIconImageTest : public UiIconTest
{
protected:
    void SetUp() override
    {
        UiIconTest::SetUp();
        m_archive->Put(UI_ICON_OVERLAY_ART, ddsfile::Argb(256, 128, IOverlayTexel));
        m_archive->Put(UI_ICON_PLACEHOLDER_ART, ddsfile::Argb(64, 64, [](unsigned, unsigned) { return kIconWhite; }));
        // A skill without and one with the framed flag; their icons are 64 x 64 with a black
        // 4-texel border round a cyan middle.
        for (unsigned skill = 1; skill < SKILLS && !(m_plain && m_framed); ++skill)
        {
            const ConstSkillData* data = ConstSkillGetData(skill);
            if (!data || !data->icon)
                continue;
            uint32_t& slot = (data->flags & 0x4) ? m_framed : m_plain;
            if (!slot)
                slot = skill;
        }
        ASSERT_TRUE(m_plain && m_framed);
        for (uint32_t skill : {m_plain, m_framed})
            m_archive->Put(ConstSkillGetData(skill)->icon,
                           ddsfile::Argb(64, 64, [](unsigned x, unsigned y)
                                         { return x < 4 || y < 4 || x >= 60 || y >= 60 ? 0xFF000000u : kIconCyan; }));
        UiIconInit();
    }

    // An image composed by `compose` into a new list, read back with both layers blended.
    template <typename F>
    std::vector<uint32_t> Compose(uint32_t listFlags, F&& compose)
    {
        const HFrameImageList list = UiIconCreateImage(1, listFlags);
        EXPECT_TRUE(list);
        const unsigned index = FrameImageListAllocIndex(list);
        compose(list, index);
        const HGrTexture image = FrameImageListExtractImage(list, index, nullptr, nullptr);
        Coord2u dims{};
        const std::vector<uint32_t> texels = GrTestReadTexels(image, &dims);
        m_width = dims.x;
        HandleClose(image);
        HandleClose(list);
        return texels;
    }
    uint32_t At(const std::vector<uint32_t>& texels, unsigned x, unsigned y) const { return texels[(size_t)y * m_width + x]; }

    uint32_t m_plain = 0, m_framed = 0;
    unsigned m_width = 0;
};

// Colours compared per channel within the compressed formats' error.
::testing::AssertionResult INear(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs((int)((got >> shift) & 0xFF) - (int)((want >> shift) & 0xFF)) > 12)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(UiIconImageTest, SkillIconsTakeTheirPictureFrameAndStateOverlays)
{
    const struct
    {
        const char* name;
        uint32_t skill, flags;
        uint32_t border, middle, square20, square36;
    } cases[] = {
        // The icon's black border is left out: its cyan middle fills the picture.
        {"a skill", m_plain, 0, kIconRed, kIconCyan, kIconCyan, kIconCyan},
        {"a framed skill", m_framed, 0, kIconYellow, kIconCyan, kIconCyan, kIconCyan},
        {"the empty slot", 0, 0, kIconGreen, kIconDark, kIconDark, kIconDark},
        {"the placeholder", m_plain, UI_ICON_PLACEHOLDER, kIconRed, kIconWhite, kIconWhite, kIconWhite},
        {"state B", m_plain, UI_ICON_STATE_B, kIconRed, kIconCyan, kIconMagenta, kIconMagenta},
        {"state A over state B", m_plain, UI_ICON_STATE_A | UI_ICON_STATE_B, kIconRed, kIconCyan, kIconBlue, kIconMagenta},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint32_t> texels =
            Compose(0, [&](HFrameImageList list, unsigned index) { UiIconSetSkillImage(list, index, c.skill, c.flags); });
        EXPECT_TRUE(INear(At(texels, 1, 1), c.border)) << c.name;
        EXPECT_TRUE(INear(At(texels, 28, 10), c.middle)) << c.name;
        EXPECT_TRUE(INear(At(texels, 23, 23), c.square20)) << c.name;
        EXPECT_TRUE(INear(At(texels, 39, 39), c.square36)) << c.name;
    }

    // A skill the tables do not know is logged and shown as the empty slot.
    const std::vector<uint32_t> unknown =
        Compose(0, [](HFrameImageList list, unsigned index) { UiIconSetSkillImage(list, index, SKILLS + 7, 0); });
    EXPECT_TRUE(INear(At(unknown, 28, 10), kIconDark));
}

// Freeing the caches (a game view built afresh) drops the cached pictures, which load anew, but
// keeps the overlay list: a skill icon composed afterwards still has its frame.
TEST_F(UiIconImageTest, FreeingTheCachesKeepsTheFrames)
{
    HandleClose(UiIconGetSkill(m_plain));
    ASSERT_EQ(IconCacheGetCount(UI_ICON_CACHE_SKILL), 1u);
    UiIconCacheFree();
    EXPECT_EQ(IconCacheGetCount(UI_ICON_CACHE_SKILL), 0u);
    const std::vector<uint32_t> texels =
        Compose(0, [&](HFrameImageList list, unsigned index) { UiIconSetSkillImage(list, index, m_plain, 0); });
    EXPECT_TRUE(INear(At(texels, 1, 1), kIconRed));
    EXPECT_TRUE(INear(At(texels, 28, 10), kIconCyan));
}

TEST_F(UiIconImageTest, AGreyedIconIsDesaturatedAndAFileTakesTheNormalFrame)
{
    const std::vector<uint32_t> grey = Compose(
        UI_ICON_GREYED, [&](HFrameImageList list, unsigned index) { UiIconSetSkillImage(list, index, m_plain, UI_ICON_GREYED); });
    const uint32_t middle = At(grey, 28, 10);
    const int r = (middle >> 16) & 0xFF, g = (middle >> 8) & 0xFF, b = middle & 0xFF;
    EXPECT_GT(r, 64) << std::hex << middle << ": cyan keeps a quarter of its saturation, so red rises";
    EXPECT_LT(g - r, 160) << std::hex << middle;
    EXPECT_NEAR(g, b, 8) << "cyan's green and blue stay alike (within DXT1's precision)";

    char16_t path[8];
    FileMakeArchivePath(0x7100, path);
    m_archive->Put(0x7100, ddsfile::Argb(64, 64, [](unsigned, unsigned) { return kIconMagenta; }));
    const std::vector<uint32_t> file =
        Compose(0, [&](HFrameImageList list, unsigned index) { UiIconSetFileImage(list, index, path); });
    EXPECT_TRUE(INear(At(file, 1, 1), kIconRed));
    EXPECT_TRUE(INear(At(file, 28, 10), kIconMagenta));
}
