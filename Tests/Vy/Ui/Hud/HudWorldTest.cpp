// The HUD world as the client gives it (no fake): the chat's call key is whatever key the player
// bound to the call action, not a fixed one.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/Mission/MissionCli.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr uint32_t CALL_ACTION = 148;

class HudWorldTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate()); });
        Step();
    }
    void TearDown() override
    {
        evtest::IRunInContext([] {
            std::vector<uint32_t> identity(KEYS);
            for (uint32_t k = 0; k < KEYS; ++k)
                identity[k] = k;
            FrameSetKeyRemapTable(KEYS, identity.data());
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }

    // The call key's state with the given physical key held, the call action bound to `bound`.
    bool CallKeyWith(uint32_t held, uint32_t bound)
    {
        evtest::IRunInContext([&] {
            std::vector<uint32_t> table(KEYS);
            for (uint32_t k = 0; k < KEYS; ++k)
                table[k] = k == bound ? CALL_ACTION : k == CALL_ACTION ? 0 : k;
            FrameSetKeyRemapTable(KEYS, table.data());
        });
        Step();
        KeyDown(held);
        Step();
        bool down = false;
        evtest::IRunInContext([&] { down = HudWorldGet().callKeyDown(); });
        Step();
        KeyUp(held);
        Step();
        return down;
    }
};

} // namespace

TEST_F(HudWorldTest, TheCallKeyIsTheKeyBoundToTheCallAction)
{
    EXPECT_TRUE(CallKeyWith(OS_KEY_CTRL, OS_KEY_CTRL));   // the default binding
    EXPECT_TRUE(CallKeyWith(OS_KEY_SHIFT, OS_KEY_SHIFT)); // bound elsewhere: that key calls
    EXPECT_FALSE(CallKeyWith(OS_KEY_CTRL, OS_KEY_SHIFT)); // and Ctrl no longer does
    EXPECT_FALSE(CallKeyWith(OS_KEY_SHIFT, OS_KEY_CTRL));
}
