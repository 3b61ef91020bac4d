// The shared draw-batch rules: drawing order by sort runs and vertex formats, the run-and-pass
// walk, and the per-draw decisions.
#include "Engine/Gr/Ddi/DdiDraw.h"

#include "Tests/Support/Gr/DdiWriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// One draw in short form. Batch writes it as command records, and the fake callbacks read the same
// values back out of those records.
struct DrawDesc
{
    uint32_t shaderId; // a new shader record when it differs from the previous draw's
    uint32_t fvf;      // the grouping key the fake upload returns
    uint32_t run;
    // Travels in the draw's part field; IPrepare then leaves the vertex allocation null, which the
    // walk must treat as a draw to skip.
    bool failUpload = false;
};

// Passed through the walk as the untyped back-end pointer and cast back in IApply and IDraw.
struct Fake
{
    std::map<uint32_t, uint32_t> passes; // shader id -> pass count (0: none)
    // A "|" marks the first draw of a pass, followed by the draw number, "p" and the pass number:
    // "|0p1 1p1 " is pass 1 starting at draw 0 and going on to draw 1.
    std::string trace;
};

// Builds a complete batch. An empty list still gives a begin and an end with nothing between them,
// which the sorting test uses.
CDdiWriter Batch(const std::vector<DrawDesc>& draws)
{
    CDdiWriter writer;
    writer.BeginBatch();
    // A shader id that no case uses, so the first draw always writes a shader record. Later draws
    // write one just when the id changes: ids 1, 2, 2 give two records.
    uint32_t shader = 0xFFFFFFFF;
    for (size_t i = 0; i < draws.size(); ++i)
    {
        if (draws[i].shaderId != shader)
        {
            shader = draws[i].shaderId;
            writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER)->shaderId = shader;
        }
        DdiCmdDraw* draw = writer.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET);
        draw->draw.geometryId = (uint32_t)i;             // the draw's number in the trace
        draw->draw.modelId = draws[i].fvf;               // read back by the fake upload
        draw->draw.drawOrder = draws[i].run;
        draw->draw.part = draws[i].failUpload ? 1 : 0;
    }
    writer.EndBatch();
    return writer;
}

// Stands in for the vertex upload. The return value is the format key that sorting groups by, and
// vertexAlloc tells the walk whether the upload worked. The address of s_alloc serves purely as a
// non-null marker.
uint32_t IPrepare(void*, DdiDrawItem* item)
{
    static int s_alloc;
    item->vertexAlloc = item->draw->draw.part ? nullptr : &s_alloc;
    return item->draw->draw.modelId;
}

// Lists draw numbers in drawing order. The items form a linked list by array index, so their
// position in the array says nothing about that order; a negative index ends the list, and a
// negative head gives an empty result.
std::vector<uint32_t> Order(const TArray<DdiDrawItem>& items, int32_t head)
{
    std::vector<uint32_t> order;
    for (int32_t i = head; i >= 0; i = items[(unsigned)i].next)
        order.push_back(items[(unsigned)i].draw->draw.geometryId);
    return order;
}

// Returning false means the shader has nothing to draw with, and lastPass is then left unwritten.
// With a count of 3, passes 0 and 1 report false in lastPass and pass 2 reports true, which ends
// the run.
bool IApply(void* backEnd, const DdiCmdSetShader* shader, uint32_t pass, bool* lastPass)
{
    Fake* fake = (Fake*)backEnd;
    // The map's operator[] adds a zero for an unknown id, so a shader that a case does not list
    // counts as having no passes.
    const uint32_t count = fake->passes[shader->shaderId];
    if (!count)
        return false;
    *lastPass = pass + 1 == count;
    return true;
}

void IDraw(void* backEnd, const DdiDrawItem& item, uint32_t pass, bool newPass)
{
    Fake* fake = (Fake*)backEnd;
    fake->trace += (newPass ? "|" : "") + std::to_string(item.draw->draw.geometryId) + "p" + std::to_string(pass) + " ";
}

} // namespace

TEST(DdiDraw, OrderKeepsSortRunsAndGroupsThreeFormatsThenTheRest)
{
    struct Case
    {
        const char* name;
        std::vector<DrawDesc> draws;
        std::vector<uint32_t> order;
    };
    // In the first case keys 10, 20 and 30 appear first and get groups: draws 0 4, then 1 7, then
    // 2. Keys 40, 50 and 60 find no group free and follow in their original order, 3 5 6. In the
    // second case run 0 gives 0 2 1; run 1 then starts its groups afresh with key 20 first, giving
    // 3 5 4. Grouping never moves a draw across runs.
    const Case cases[] = {
        {"six formats in one run",
         {{1, 10, 0}, {1, 20, 0}, {1, 30, 0}, {1, 40, 0}, {1, 10, 0}, {1, 50, 0}, {1, 60, 0}, {1, 20, 0}},
         {0, 4, 1, 7, 2, 3, 5, 6}},
        {"a new run flushes the groups",
         {{1, 10, 0}, {1, 20, 0}, {1, 10, 0}, {1, 20, 1}, {1, 10, 1}, {1, 20, 1}},
         {0, 2, 1, 3, 5, 4}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        // Held in a named variable because the batch below is read directly from the writer's
        // bytes; a temporary would be gone by then.
        const CDdiWriter writer = Batch(c.draws);
        TArray<DdiDrawItem> items;
        const int32_t head = DdiDrawSortBatch(*(const DdiCmdDrawBatch*)writer.Data(), &items, IPrepare, nullptr);
        EXPECT_EQ(Order(items, head), c.order) << c.name;
    }
}

TEST(DdiDraw, WalkDrawsEachRunOncePerPassAndSkipsWhatCannotDraw)
{
    struct Case
    {
        const char* name;
        std::vector<DrawDesc> draws;
        std::map<uint32_t, uint32_t> passes;
        std::string trace;
    };
    // All draws share one key and one run, so sorting keeps their order and the traces show the
    // walk alone. Neighbouring draws with the same shader go through each pass together, and pass
    // numbers restart at 0 with the next shader. A shader without passes loses its draws but the
    // walk goes on, and a failed upload is left out of every pass.
    const Case cases[] = {
        {"three passes, pass 0 for all first", {{1, 10, 0}, {1, 10, 0}}, {{1, 3}},
         "|0p0 1p0 |0p1 1p1 |0p2 1p2 "},
        {"two runs", {{1, 10, 0}, {2, 10, 0}, {2, 10, 0}}, {{1, 2}, {2, 1}}, "|0p0 |0p1 |1p0 2p0 "},
        {"a shader without passes", {{1, 10, 0}, {2, 10, 0}, {3, 10, 0}}, {{1, 1}, {2, 0}, {3, 1}}, "|0p0 |2p0 "},
        {"a failed upload", {{1, 10, 0}, {1, 10, 0, true}, {1, 10, 0}}, {{1, 2}}, "|0p0 2p0 |0p1 2p1 "},
    };
    for (const Case& c : cases)
    {
        const CDdiWriter writer = Batch(c.draws);
        TArray<DdiDrawItem> items;
        const int32_t head = DdiDrawSortBatch(*(const DdiCmdDrawBatch*)writer.Data(), &items, IPrepare, nullptr);
        Fake fake;
        fake.passes = c.passes;
        DdiDrawWalk(items, head, &fake, IApply, IDraw, nullptr);
        EXPECT_EQ(fake.trace, c.trace) << c.name;
    }
}

TEST(DdiDraw, DepthDecisions)
{
    struct Case
    {
        const char* name;
        // Three separate flag words whose bits mean different things: 0x40 turns depth writes off
        // as a pass flag but keeps less-equal as a draw flag.
        uint32_t pass, passFlags, shaderFlags, drawFlags;
        bool depthDisabled;
        DdiDepthStates want;
    };
    // Passes after the first compare with equal unless pass flag 0x10 or draw flag 0x40 keeps
    // less-equal. Draw flag 0x4 forces equal even on pass 0, and also wins over the "always"
    // otherwise used when depth is disabled. The bias needs shader flag 0x40000000 and a later
    // pass: pass 2 gives -2, pass 0 gives none. Shader flag 0x4000000 stops writes unless 0x400000
    // is set too, and draw flag 0x20000 cancels that exception.
    const Case cases[] = {
        {"pass 0", 0, 0, 0, 0, false, {DDI_DEPTH_LESS_EQUAL, true, true, 0}},
        {"later pass", 1, 0, 0, 0, false, {DDI_DEPTH_EQUAL, true, true, 0}},
        {"later pass keeping less-equal", 1, 0x10, 0, 0, false, {DDI_DEPTH_LESS_EQUAL, true, true, 0}},
        {"draw keeps less-equal", 2, 0, 0, 0x40, false, {DDI_DEPTH_LESS_EQUAL, true, true, 0}},
        {"equal forced on pass 0", 0, 0, 0, 0x4, false, {DDI_DEPTH_EQUAL, true, true, 0}},
        {"equal forced without depth", 0, 0, 0, 0x4, true, {DDI_DEPTH_EQUAL, false, true, 0}},
        {"no depth buffer", 1, 0, 0, 0, true, {DDI_DEPTH_ALWAYS, false, true, 0}},
        {"bias on pass 2", 2, 0, 0x40000000, 0, false, {DDI_DEPTH_EQUAL, true, true, -2}},
        {"no bias on pass 0", 0, 0, 0x40000000, 0, false, {DDI_DEPTH_LESS_EQUAL, true, true, 0}},
        {"writes off by shader", 0, 0, 0x100, 0, false, {DDI_DEPTH_LESS_EQUAL, false, true, 0}},
        {"writes off by pass", 0, 0x40, 0, 0, false, {DDI_DEPTH_LESS_EQUAL, false, true, 0}},
        {"writes off by 0x800000", 0, 0, 0x800000, 0, false, {DDI_DEPTH_LESS_EQUAL, false, true, 0}},
        {"0x4000000 without 0x400000", 0, 0, 0x4000000, 0, false, {DDI_DEPTH_LESS_EQUAL, false, true, 0}},
        {"0x4000000 with 0x400000", 0, 0, 0x4400000, 0, false, {DDI_DEPTH_LESS_EQUAL, true, true, 0}},
        {"0x4400000 with sorted draw", 0, 0, 0x4400000, 0x20000, false, {DDI_DEPTH_LESS_EQUAL, false, true, 0}},
        {"test off by shader", 0, 0, 0x80, 0, false, {DDI_DEPTH_LESS_EQUAL, true, false, 0}},
        {"test off by pass", 0, 0x20, 0, 0, false, {DDI_DEPTH_LESS_EQUAL, true, false, 0}},
    };
    for (const Case& c : cases)
    {
        const DdiDepthStates got = DdiDrawDepthStates(c.pass, c.passFlags, c.shaderFlags, c.drawFlags, c.depthDisabled);
        EXPECT_EQ(got.func, c.want.func) << c.name;
        EXPECT_EQ(got.write, c.want.write) << c.name;
        EXPECT_EQ(got.test, c.want.test) << c.name;
        EXPECT_EQ(got.biasPass, c.want.biasPass) << c.name;
    }
}

TEST(DdiDraw, ColourFactorFogAndRequestDecisions)
{
    // 0x8 leaves just bit 8 of the write mask, and adding 0x4 clears that as well. 0x10 has no
    // effect here, so all four bits stay set.
    EXPECT_EQ(DdiDrawColorWrites(0x4 | 0x8), 0u);
    EXPECT_EQ(DdiDrawColorWrites(0x8), 8u);
    EXPECT_EQ(DdiDrawColorWrites(0x10), 15u);

    // Starts at a value that no check expects, so the 0 below has to have been written by the
    // call.
    uint32_t value = 7;
    // The arguments are flags, the draw's colour and the factor now in force; the result says
    // whether the factor must change. 0x40000 asks for zero and 0x20000 for the colour. With both
    // set zero wins, since the colour would have differed from the current 0 and returned true.
    // With neither, nothing changes.
    EXPECT_TRUE(DdiDrawTextureFactor(0x40000, 0xFF00FF00, 0xFFFFFFFF, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(DdiDrawTextureFactor(0x40000 | 0x20000, 0xFF00FF00, 0, &value)); // already zero
    EXPECT_TRUE(DdiDrawTextureFactor(0x20000, 0xFF00FF00, 0, &value));
    EXPECT_EQ(value, 0xFF00FF00u);
    EXPECT_FALSE(DdiDrawTextureFactor(0x20000, 0xFF00FF00, 0xFF00FF00, &value));
    EXPECT_FALSE(DdiDrawTextureFactor(0, 0xFF00FF00, 0, &value));

    // A false second argument adds 0x100, the same bit that makes the vertex request below choose
    // fog mode 2.
    EXPECT_EQ(DdiDrawFogFlags(0x4, false), 0x104u);
    EXPECT_EQ(DdiDrawFogFlags(0x4, true), 0x4u);

    // Fog off by the draw's flag: fog mode 2 whatever the context says.
    EXPECT_EQ(DdiDrawVertexRequest(1, 0x100, true, true, 2, 3), ((1u << 2 | 2) << 6) | 2 << 3 | 3);
    // Fog is on and no flag overrides it, so the fourth argument picks mode 1: (4 | 1) << 6, plus
    // 1 in the low bits, is 321.
    EXPECT_EQ(DdiDrawVertexRequest(1, 0, true, true, 0, 1), ((1u << 2 | 1) << 6) | 1);
    // Flag 0x800 puts 8 in the top part, and the false fourth argument gives fog mode 0. The last
    // two arguments keep three bits each, so 9 becomes 1 and 8 becomes 0: 2048 + 8 = 2056.
    EXPECT_EQ(DdiDrawVertexRequest(0, 0x800, true, false, 9, 8), ((8u << 2 | 0) << 6) | 1 << 3 | 0);
    // A false third argument gives fog mode 2 even without the draw's flag.
    EXPECT_EQ(DdiDrawVertexRequest(0, 0, false, false, 0, 0), 2u << 6);
}

// Fog and haze scales from commands 12 and 13; a far distance at or before the near one turns
// them off instead of giving an infinite or undefined scale.
TEST(DdiDraw, FogAndHazeParametersAndTheirOffCases)
{
    DdiFogState state;
    DdiCmdSetFog fog = {};
    fog.color = 0x00FF8000;
    fog.nearDist = 10.0f;
    fog.farDist = 50.0f;
    DdiFogSet(&state, fog);
    EXPECT_EQ(state.fogEnabled, 1u);
    // The distance from 10 to 50 is 40, so the parameters are 0.025 and 1.25. Then 1.25 - 0.025 *
    // d is 1 at distance 10 and 0 at distance 50.
    EXPECT_FLOAT_EQ(state.fogParams[2], 1.0f / 40.0f);
    EXPECT_FLOAT_EQ(state.fogParams[3], 50.0f / 40.0f);
    EXPECT_FLOAT_EQ(state.fogColor[0], 1.0f);
    EXPECT_FLOAT_EQ(state.fogColor[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(state.fogColor[2], 0.0f);
    // The fourth component is 1 although the top byte of the colour is 0, while fogColorArgb below
    // keeps the colour as it was given.
    EXPECT_FLOAT_EQ(state.fogColor[3], 1.0f);
    EXPECT_EQ(state.fogColorArgb, 0x00FF8000u);
    // The near distance is still 10, so these are two nearer values, an equal one and NAN. NAN
    // fails every ordered comparison, so fog has to be enabled on "far is greater" and not
    // disabled on "far is less or equal".
    for (float farDist : {0.0f, 10.0f, 5.0f, NAN})
    {
        fog.farDist = farDist;
        // Set back to 1 so that the 0 checked below comes from this call and not from the previous
        // round.
        state.fogEnabled = 1;
        DdiFogSet(&state, fog);
        EXPECT_EQ(state.fogEnabled, 0u) << farDist;
    }

    DdiCmdSetDepthRange haze = {};
    haze.nearDist = -4.0f;
    haze.farDist = 4.0f;
    DdiFogSetHeightHaze(&state, haze);
    EXPECT_EQ(state.heightHazeEnabled, 1u);
    // The range from -4 to 4 is 8 high, giving -4, 0.0625, 0.125 and 0.5.
    const float expected[4] = {-4.0f, 0.5f / 8.0f, 1.0f / 8.0f, 4.0f / 8.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(state.heightHazeParams[i], expected[i]);
    // Makes the range zero high. The haze is still enabled from the call above, so the 0 below
    // shows that it was actively switched off.
    haze.farDist = -4.0f;
    DdiFogSetHeightHaze(&state, haze);
    EXPECT_EQ(state.heightHazeEnabled, 0u);
}

TEST(DdiDraw, WireframeLinesAreEachTrianglesDistinctEdges)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> triangles; // empty with `count`: consecutive vertices
        // The number of indices or vertices, not of triangles; two left over after the last full
        // triangle draw nothing.
        uint32_t count;
        std::vector<uint16_t> lines;
    };
    // A triangle a b c offers the edges a-b, b-c and c-a. An edge with equal ends is dropped, as
    // is one already drawn in the other direction: 5 6 5 offers 5-6, 6-5 and 5-5 and keeps 5-6.
    // Duplicates are removed within one triangle only, so the quad's shared edge appears as 2-1
    // and again as 1-2.
    const Case cases[] = {
        {"a triangle: its three edges", {4, 7, 9}, 3, {4, 7, 7, 9, 9, 4}},
        {"degenerate edge triangles: one line each", {0, 1, 1, 2, 3, 3}, 6, {0, 1, 2, 3}},
        {"the ends repeated the other way round", {5, 6, 5}, 3, {5, 6}},
        {"one vertex thrice: nothing", {2, 2, 2}, 3, {}},
        {"a quad's two triangles share an edge, each draws it", {0, 2, 1, 1, 2, 3}, 6,
         {0, 2, 2, 1, 1, 0, 1, 2, 2, 3, 3, 1}},
        {"a trailing part of a triangle is ignored", {0, 1, 2, 3, 4}, 5, {0, 1, 1, 2, 2, 0}},
        {"without indices: consecutive vertices", {}, 6, {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3}},
    };
    // Shared by all the cases, so each call also has to replace the lines of the one before.
    TArray<uint16_t> lines;
    lines.Add(99); // replaced, not appended to
    for (const Case& c : cases)
    {
        // Null is passed explicitly because data() on an empty vector need not return null, and
        // null is what selects consecutive vertices.
        DdiWireframeLines(c.triangles.empty() ? nullptr : c.triangles.data(), c.count, &lines);
        EXPECT_EQ(std::vector<uint16_t>(lines.Ptr(), lines.Ptr() + lines.Count()), c.lines) << c.what;
    }
}
