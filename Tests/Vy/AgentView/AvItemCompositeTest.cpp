// An item's data that changes while a composite wears it (a new dye) reaches the composite through
// the item client's view call: the worn piece takes the new dye, a costume passes its new dye on
// to the slots it overrides, and composites that do not wear the item stay as they were.
#include "Tests/Vy/Composite/CompositeTestScene.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/Composite/CompositeSummary.h"

#include <gtest/gtest.h>

using namespace cpstest;

namespace
{
class AvItemCompositeTest : public CompositeScene
{
protected:
    // The dye of each summary entry, in summary order.
    static std::vector<uint32_t> Dyes(HComposite c)
    {
        CompositeSummary s{};
        EXPECT_EQ(CompositeGetSummary(c, &s), 1);
        return std::vector<uint32_t>(s.dyeColors, s.dyeColors + s.count);
    }
    // The item client's notice that the item's data changed.
    static void Changed(uint32_t itemId) { AvItemViewCall({ITEM_VIEW_COMPOSITE_CHANGED, 0, itemId}); }
};
} // namespace

TEST_F(AvItemCompositeTest, ARedyedItemRedressesTheCompositesWearingIt)
{
    HComposite wearer = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    HComposite other = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    CompositeSetSlotItem(wearer, 2, AddComposite(11, m_chest, 0x55), 0);
    CompositeSetSlotItem(other, 2, AddComposite(12, m_chest, 0x66), 0);
    Pump();
    ASSERT_EQ(Dyes(wearer), (std::vector<uint32_t>{0x55}));

    AddComposite(11, m_chest, 0x77);
    Changed(11);
    EXPECT_EQ(Dyes(wearer), (std::vector<uint32_t>{0x77}));
    EXPECT_EQ(Dyes(other), (std::vector<uint32_t>{0x66})) << "another item is left alone";
    EXPECT_EQ(Pump(), 8u);
    EXPECT_EQ(Parts(wearer), (std::vector<uint32_t>{FACE_A, HAIR, CHEST, BODY4, BODY5, BODY6}));

    Changed(0); // no item: nothing
    Changed(99); // an item the item client does not know: nothing
    EXPECT_EQ(Dyes(wearer), (std::vector<uint32_t>{0x77}));
    HandleClose(other);
    HandleClose(wearer);
}

// A costume body in slot 7 dyes the four body slots it overrides with its own dye; dyed anew, it
// dyes them anew.
TEST_F(AvItemCompositeTest, ARedyedCostumePassesItsDyeOnToTheSlotsItOverrides)
{
    const uint32_t key = ConstCostumeGetBodyPart(1, 0, 1);
    HComposite c = CompositeCreatePlayer(0, 0, Appearance(0, 0), {}, nullptr, nullptr);
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest, 0x55), 0);
    CompositeSetSlotItem(c, 7, AddComposite(17, key, 0x33), 0);
    ASSERT_EQ(Dyes(c), (std::vector<uint32_t>(4, 0x33)));

    AddComposite(17, key, 0x44);
    Changed(17);
    EXPECT_EQ(Dyes(c), (std::vector<uint32_t>(4, 0x44)));

    // The chest under the costume keeps the costume's dye when the chest itself changes.
    AddComposite(11, m_chest, 0x99);
    Changed(11);
    EXPECT_EQ(Dyes(c), (std::vector<uint32_t>(4, 0x44)));
    HandleClose(c);
}
