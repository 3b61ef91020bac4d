// The vale's gadgets in the store's content, loaded as the client loads them: the agent view finds
// each sequence it plays on the chest and the launcher, and the open and launch sequences carry
// the execute key half a second in, where the chest's drops appear and the launcher's shots leave.
// (The chest's sequences were once written out of id order, so the look-up found neither: the chest
// never played its open sequence and dropped at once.)
#include "Tests/Tools/Content/Gles/ContentModelGles.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvSeq.h"

namespace
{

using GadgetContentGlesTest = ContentModelGlesTest;

} // namespace

TEST_F(GadgetContentGlesTest, TheChestOpensAndTheLauncherLaunchesAtTheirExecuteKeys)
{
    const struct
    {
        const char* name;
        uint32_t action; // the sequence whose execute key matters
    } cases[] = {
        {"model.gadget.chest", AV_GADGET_SEQ_OPEN},
        {"model.gadget.launcher", AV_GADGET_SEQ_LAUNCH},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HModel model = Load(Base(c.name));
        ASSERT_TRUE(model) << "not in the store";
        ASSERT_TRUE(ModelIsLoaded(model));
        const int32_t closed = AvSeqFindIndex(model, AV_GADGET_SEQ_CLOSED, 0);
        const int32_t action = AvSeqFindIndex(model, c.action, 0);
        EXPECT_NE(closed, SEQ_INDEX_UNDEFINED);
        EXPECT_NE(action, SEQ_INDEX_UNDEFINED);
        EXPECT_NEAR(AvSeqGetTriggerTime(model, action, 1), 0.5f, 1e-4f);
        EXPECT_NEAR(AvSeqGetLength(model, action), 1.0f, 1e-4f);
        // Resting closed fires nothing.
        EXPECT_TRUE(std::isinf(AvSeqGetTriggerTime(model, closed, 1)));
        HandleClose(model);
    }
}
