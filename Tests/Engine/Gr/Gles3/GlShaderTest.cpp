// Shader objects by material id through command 32 and command 28 kind 7: passes compiled from
// the fake core's stage records, the core's pass index honoured, materials that cannot draw.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/Ddi/DdiDispatch.h"

#include <string>
#include <vector>

namespace
{

// A blend record whose trailing program words are set: no pass can be built from it.
const DdiStageDef s_programBlend = {0, 0, 0, 0, -1, -1, -1, 3, 4};

using Asked = std::vector<std::pair<uint32_t, uint32_t>>;

} // namespace

class GlShaderTest : public GlesDeviceTest
{
protected:
    unsigned Create(uint32_t id)
    {
        CDdiWriter writer;
        writer.Add<DdiCmdCreateShader>(DDI_CMD_CREATE_SHADER)->shaderId = id;
        return Run(writer);
    }
    unsigned Destroy(uint32_t id)
    {
        CDdiWriter writer;
        DdiCmdDestroyObject* destroy = writer.Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT);
        destroy->idType = DDI_DESTROY_SHADER;
        destroy->id = id;
        return Run(writer);
    }
};

TEST_F(GlShaderTest, CreateCompilesEveryPassTheCoreDescribes)
{
    ASSERT_EQ(Open(), DDI_OK);
    struct Case
    {
        const char* name;
        std::vector<FakeShaderPass> passes;
        unsigned result;
        Asked asked;
    };
    const Case cases[] = {
        {"one textured pass", {{{s_textured, s_blend}, 0x4, 1}}, DDI_OK, {{0, 7}}},
        // Pass 1 is asked for under its own budget, in its own entry of the core's count array.
        {"two passes",
         {{{s_textured, s_blend}, 0x4, 1}, {{s_textured, s_textured, s_blend}, 0x4, 2}},
         DDI_OK,
         {{0, 7}, {1, 7}}},
        {"no pass from the core", {}, DDI_UNSUPPORTED, {{0, 7}}},
        // Two records that do not build leave nothing to retry with.
        {"no buildable pass", {{{s_textured, s_programBlend}, 0x4, 1}}, DDI_UNSUPPORTED, {{0, 7}}},
        // Three records that do not build: asked again with two.
        {"retried smaller",
         {{{s_textured, s_textured, s_programBlend}, 0x4, 1}},
         DDI_UNSUPPORTED,
         {{0, 7}, {0, 2}}},
    };
    uint32_t id = 10;
    for (const Case& c : cases)
    {
        GlesFakeShader(id).passes = c.passes;
        EXPECT_EQ(Create(id), c.result) << c.name;
        EXPECT_EQ(GlesFakeShader(id).asked, c.asked) << c.name;
        EXPECT_EQ(GlesFakeShader(id).markedUsed, 1u) << c.name;
        ++id;
    }
}

TEST_F(GlShaderTest, ObjectsLiveUntilDestroyedOrTheFilterChanges)
{
    ASSERT_EQ(Open(), DDI_OK);
    GlesFakeShader(3).passes = {{{s_textured, s_blend}, 0x4, 1}};
    ASSERT_EQ(Create(3), DDI_OK);
    ASSERT_EQ(Create(3), DDI_OK);
    EXPECT_EQ(GlesFakeShader(3).asked.size(), 1u); // the second finds the object

    // Ids never used, or beyond the table, change nothing.
    EXPECT_EQ(Destroy(2), DDI_OK);
    EXPECT_EQ(Destroy(100000), DDI_OK);
    ASSERT_EQ(Create(3), DDI_OK);
    EXPECT_EQ(GlesFakeShader(3).asked.size(), 1u);

    EXPECT_EQ(Destroy(3), DDI_OK);
    ASSERT_EQ(Create(3), DDI_OK);
    EXPECT_EQ(GlesFakeShader(3).asked.size(), 2u);

    // A change of the filter setting rebuilds the samplers of every pass.
    CDdiWriter writer;
    writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = 0x24000;
    ASSERT_EQ(Run(writer), DDI_OK);
    ASSERT_EQ(Create(3), DDI_OK);
    EXPECT_EQ(GlesFakeShader(3).asked.size(), 3u);
}
