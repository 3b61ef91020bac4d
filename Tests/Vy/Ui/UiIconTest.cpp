// Icon caches: the 90th item icon evicts the least recently used one, a use protects an icon from
// the next eviction, a dropped icon frees its place.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/Const.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiIcon.h"

#include <gtest/gtest.h>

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
