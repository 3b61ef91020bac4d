// Debug drawing: the debug command and the forced clear reach the device the mode was set for,
// and the replacement records are chosen by the part's material and shader flags.
#include "Engine/Gr/GrDebug.h"
#include "Engine/Gr/GrDevice.h"

#include "Engine/Gr/Ddi.h"
#include "Tests/Support/Gr/GrTestCore.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using GrDebugTest = GrCoreTest;

// Both devices record into the one recorder, so a mode that reached the wrong device would show up
// in the dump. The mode is set on the second device alone, and each pass checks that the first
// one's clear stays as asked.
TEST_F(GrDebugTest, ModesActOnTheirOwnDevice)
{
    const HGrDevice first = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    const HGrDevice second = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    GrDeviceSetCurrent(first);
    GrDeviceValidate(first);
    GrDeviceValidate(second);
    struct Case
    {
        unsigned mode;
        const char* clear;
    };
    // Modes 2 and 3 turn a clear with flags 2 and 0x11223344 into flags 3 and 0x80; modes 4, 5 and
    // 0 leave it alone. The cases run on the same device, so each also replaces the mode before
    // it, and 0 comes last to turn off mode 5.
    const Case cases[] = {
        {2, "  CLEAR 16 flags=0x3 color=0x80\n"},
        {3, "  CLEAR 16 flags=0x3 color=0x80\n"},
        {4, "  CLEAR 16 flags=0x2 color=0x11223344\n"},
        {5, "  CLEAR 16 flags=0x2 color=0x11223344\n"},
        {0, "  CLEAR 16 flags=0x2 color=0x11223344\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Empties both devices and the recorder first, so that the exact text compared below holds
        // only this pass's commands.
        GrDeviceFlush(first);
        GrDeviceFlush(second);
        m_recorder->TakeDump();
        GrDeviceSetDebugMode(second, c.mode);
        const uint32_t value = 0x11223344;
        GrDeviceClear(second, 2, &value);
        GrDeviceClear(first, 2, &value); // the other device clears as asked
        // The flush order fixes the dump's order: device 2 with its debug command and clear, then
        // device 1.
        GrDeviceFlush(second);
        GrDeviceFlush(first);
        const std::string dump = m_recorder->TakeDump();
        EXPECT_EQ(dump, "exec device 2, 12 bytes\n"
                        "  DEBUG 12 on=0\n"
                        "exec device 2, 16 bytes\n" +
                            std::string(c.clear) +
                            "exec device 1, 16 bytes\n"
                            "  CLEAR 16 flags=0x2 color=0x11223344\n");
        EXPECT_EQ(GrDeviceGetDebugMode(second), c.mode);
    }
    HandleClose(second);
    HandleClose(first);
}

struct Selected
{
    uint32_t shaderId, shaderFlags, textureSetId, materialFlags;
    bool operator==(const Selected& o) const
    {
        return shaderId == o.shaderId && shaderFlags == o.shaderFlags &&
               textureSetId == o.textureSetId && materialFlags == o.materialFlags;
    }
};

// 12345 and 777 are marker ids. GrDebugSelect works in place through the four pointers, so a
// shaderId still at 12345 afterwards means nothing was replaced.
Selected Select(GrDebug* debug, uint32_t materialFlags, uint32_t shaderFlags)
{
    Selected s = {12345, shaderFlags, 777, materialFlags};
    GrDebugSelect(debug, &s.shaderId, &s.shaderFlags, &s.textureSetId, &s.materialFlags);
    return s;
}

TEST_F(GrDebugTest, RecordsFollowTheMaterialAndShaderFlags)
{
    // Modes 2 to 5 give an object; 0, 1 and 6 are refused with null.
    EXPECT_EQ(GrDebugCreate(0), nullptr);
    EXPECT_EQ(GrDebugCreate(1), nullptr);
    EXPECT_EQ(GrDebugCreate(6), nullptr);

    GrDebug* six = GrDebugCreate(5);
    ASSERT_TRUE(six);
    // The six records: plain, translucent shader, order-dependent translucency; each with and
    // without material flag 0x80.
    const Selected ref[6] = {
        Select(six, 0, 0),       Select(six, 0x80, 0),
        Select(six, 0, DDI_SHADER_TRANSLUCENT), Select(six, 0x80, DDI_SHADER_TRANSLUCENT),
        Select(six, 0x20000, 0), Select(six, 0x20080, 0),
    };
    // Odd entries were asked for with 0x80 and must keep it in the result. Comparing each with the
    // earlier ones proves all six differ.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NE(ref[i].shaderId, 12345u) << i;
        EXPECT_EQ((ref[i].materialFlags & 0x80) != 0, (i & 1) != 0) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(ref[i] == ref[j]) << i << " vs " << j;
    }
    struct Case
    {
        uint32_t materialFlags, shaderFlags;
        int record;
    };
    // The pair is picked first, then 0x80 adds one: 0x40080 gives 4 + 1 = 5, and 0x180 with the
    // translucent shader gives 2 + 1 = 3. Bit 0x100 has no effect.
    const Case cases[] = {
        {0x20000, DDI_SHADER_TRANSLUCENT, 4}, // order-dependent translucency wins over the shader
        {0x40080, DDI_SHADER_TRANSLUCENT, 5},
        {0x80000, 0, 4},
        {0x80 | 0x100, DDI_SHADER_TRANSLUCENT, 3},
        {0x100, 0, 0},
    };
    // Equality covers the returned flags too, so input bits such as 0x100 must not leak into the
    // result.
    for (const Case& c : cases)
        EXPECT_TRUE(Select(six, c.materialFlags, c.shaderFlags) == ref[c.record])
            << std::hex << c.materialFlags << " " << c.shaderFlags;
    GrDebugRelease(six);

    // Two records for modes 2 to 4, by material flag 0x80 alone.
    for (unsigned mode = 2; mode <= 4; ++mode)
    {
        GrDebug* two = GrDebugCreate(mode);
        const Selected a = Select(two, 0, 0), b = Select(two, 0x80, 0);
        EXPECT_FALSE(a == b) << mode;
        EXPECT_TRUE(Select(two, 0x20000, DDI_SHADER_TRANSLUCENT) == a) << mode;
        EXPECT_TRUE(Select(two, 0x20080, 0) == b) << mode;
        // Flags 2 and value 7 differ from the forced 3 and 128, so both a change and its absence
        // in mode 4 can be seen.
        uint32_t flags = 2, value = 7;
        GrDebugApplyClear(two, &flags, &value);
        EXPECT_EQ(flags, mode == 4 ? 2u : 3u);
        EXPECT_EQ(value, mode == 4 ? 7u : 128u);
        GrDebugRelease(two);
    }
}

} // namespace
