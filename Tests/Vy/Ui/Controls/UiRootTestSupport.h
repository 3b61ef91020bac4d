// The root frame's test fixture: the kit's fixture with a mission context (the root asks the
// mission client for the player's rights and the server's values) and a root frame made in the
// live context.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/UiRoot.h"

namespace uitest
{

class UiRootFixture : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Made in the live context, whose events (such as window moves) the root handles.
        evtest::IRunInContext(
            [this]
            {
                PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
                m_root = FrameCreate(0, 0, 0, UiRootFrameProc, 0, u"Root");
            });
        Step();
        ASSERT_NE(m_root, 0u);
    }

    void TearDown() override
    {
        if (m_root && FrameIsValid(m_root))
            FrameDestroy(m_root);
        evtest::IRunInContext(
            []
            {
                MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
                PropSetSlot(PROP_SLOT_MISSION, nullptr);
            });
        Step();
        UiFixture::TearDown();
    }

    unsigned m_root = 0;
};

} // namespace uitest
