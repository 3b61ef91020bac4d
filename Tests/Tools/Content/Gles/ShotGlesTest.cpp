// The realm's shots in the store's content, loaded as the client loads them: the effect row the
// vale's monster shoots names a model the store holds, which the projectile can fly, rather than
// nothing (a shot the client cannot load flies unseen).
#include "Tests/Tools/Content/Gles/ContentModelGles.h"
#include "Tools/Content/ContentIds.h"
#include "Vy/AgentView/AvChar.h"

namespace
{

using ShotGlesTest = ContentModelGlesTest;

} // namespace

TEST_F(ShotGlesTest, TheRealmsShotEffectIsAModelOfTheStore)
{
    const uint32_t file = AvCharEffectFile(kContentShotEffect);
    ASSERT_NE(file, 0u) << "effect row " << kContentShotEffect << " names no model";
    const HModel shot = Load(file);
    ASSERT_TRUE(shot) << "the store has no model " << file;
    EXPECT_TRUE(ModelIsLoaded(shot));
    HandleClose(shot);
}
