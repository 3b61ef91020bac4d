// Driver compatibility from the generated tables, and what the adapter probes (commands 26 and 27)
// report for adapters the layer is told to offer: capability flags, video memory and modes.
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

#include "Engine/Gr/Dx9/Dx9CompatTables.h"

#include <cstring>
#include <set>
#include <string>

namespace
{

constexpr uint64_t IDriver(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return a << 48 | b << 32 | c << 16 | d;
}

std::set<unsigned> IRules(uint64_t bits)
{
    std::set<unsigned> rules;
    for (unsigned n = 0; n < DX9_COMPAT_RULES; ++n)
        if (bits >> n & 1)
            rules.insert(n);
    return rules;
}

uint32_t IFlagsOf(const std::set<unsigned>& rules)
{
    uint32_t flags = 0x1;
    for (unsigned n : rules)
        flags |= g_dx9CompatRules[n].flags;
    return flags;
}

struct Identity
{
    unsigned result = 0;
    uint32_t flags = 0, memory = 0;
    std::u16string name;
};

Identity IIdentify(uint32_t adapter)
{
    Identity out;
    char16_t name[64] = {};
    CDdiWriter w;
    DdiCmdAdapterIdentifier* cmd = w.Add<DdiCmdAdapterIdentifier>(DDI_CMD_ADAPTER_IDENTIFIER);
    cmd->adapter = adapter;
    cmd->nameChars = 64;
    cmd->name = name;
    cmd->flags = &out.flags;
    cmd->value = &out.memory;
    out.result = Dx9DdiExecute(0, w.Bytes(), w.Data());
    out.name = name;
    return out;
}

// The layer offers these adapters to a process that has not bound Direct3D yet.
void IOffer(const D3d9LayerAdapter& adapter)
{
    D3d9LayerSetAdapters(&adapter, 1);
    Dx9ResetBindingForTests();
}

D3d9LayerAdapter IAdapter(uint32_t vendor, uint32_t device, uint64_t driver)
{
    D3d9LayerAdapter a;
    D3d9LayerDefaultAdapter(&a);
    a.identifier.VendorId = vendor;
    a.identifier.DeviceId = device;
    a.identifier.DriverVersion = driver;
    return a;
}

} // namespace

TEST(Dx9Compat, TheVectorsOfTheTablesGiveTheirRulesFamiliesAndLevels)
{
    struct Case
    {
        const char* what;
        uint32_t vendor, device;
        uint16_t word;
        uint64_t driver;
        std::set<unsigned> rules;
        uint32_t family, levelA, levelB;
    };
    const Case cases[] = {
        {"NVIDIA family 47 on version 5",
         0x10DE,
         0x0322,
         0x0105,
         IDriver(6, 14, 10, 5670),
         {15, 22, 36, 61},
         47,
         0,
         1},
        {"Intel family 30",
         0x8086,
         0x2582,
         0x0105,
         IDriver(6, 14, 10, 4500),
         {25, 41, 48},
         30,
         1,
         1},
        {"a vendor of no class on Windows 98",
         0x1234,
         0x0001,
         0x0A04,
         IDriver(4, 14, 1, 1),
         {55},
         0,
         2,
         2},
        {"an unknown NVIDIA device",
         0x10DE,
         0xFFFF,
         0x0105,
         IDriver(6, 14, 10, 5670),
         {15, 36, 61},
         0,
         2,
         2},
        {"NVIDIA driver just past the range",
         0x10DE,
         0x0322,
         0x0105,
         IDriver(6, 14, 10, 6177),
         {15},
         47,
         0,
         1},
        {"an unknown version word", 0x1234, 0x0001, 0x0107, IDriver(1, 0, 0, 0), {}, 0, 2, 2},
    };
    for (const Case& c : cases)
    {
        const Dx9Compat compat = Dx9CompatCompute(c.vendor, c.device, c.word, c.driver);
        EXPECT_EQ(IRules(compat.rules), c.rules) << c.what;
        EXPECT_EQ(compat.flags, IFlagsOf(c.rules)) << c.what;
        EXPECT_EQ(compat.family, c.family) << c.what;
        EXPECT_EQ(compat.familyA, c.levelA) << c.what;
        EXPECT_EQ(compat.familyB, c.levelB) << c.what;
    }
    // Windows 98 forbids shaders on every adapter.
    EXPECT_EQ(Dx9CompatCompute(0x10DE, 0x0322, 0x0A04, IDriver(4, 14, 1, 1)).flags & 0x10800,
              0x10800u);
    EXPECT_STREQ(Dx9CompatCompute(0x10DE, 0x0322, 0x0105, 0).vendorName, "NVIDIA");
}

class Dx9AdapterTest : public Dx9DeviceTest
{
};

TEST_F(Dx9AdapterTest, AnIntelFamily30AdapterGetsVertexShaders11AndA64MbBudget)
{
    const D3d9LayerAdapter intel = IAdapter(0x8086, 0x2582, IDriver(6, 14, 10, 4500));
    IOffer(intel);
    const Identity id = IIdentify(0);
    ASSERT_EQ(id.result, DDI_OK);
    EXPECT_EQ(id.memory, 0x4000000u);
    EXPECT_EQ(id.flags & 0x2000100u, 0x2000100u); // vertex shaders (forced to 1.1) and transform
    EXPECT_EQ(id.name, u"Direct3D 9 over OpenGL ES 3 (Mesa)");
    // Software vertex processing: the pure device is tried first all the same, refused at once
    // (no misuse), and the device is made by the second attempt.
    ASSERT_EQ(Open(), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_DEVICE), 2u);
    Close();
    // With hardware processing the pure device is made at once.
    IOffer(IAdapter(0x1234, 0x0001, IDriver(1, 0, 0, 0)));
    const uint64_t before = D3d9LayerCallCount(D3D9_CALL_CREATE_DEVICE);
    ASSERT_EQ(Open(), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_DEVICE), before + 1);
}

TEST_F(Dx9AdapterTest, NonMaskableLevelsAreOfferedOnlyBelowTheQualityCount)
{
    struct Case
    {
        uint32_t vendor;
        uint32_t qualities;
        uint32_t levels; // bits 0x400, 0x800, 0x1000
    };
    const Case cases[] = {
        {0x10DE, 1, 0x400}, {0x10DE, 2, 0xC00},  {0x10DE, 3, 0x1C00},
        {0x1002, 1, 0x400}, {0x1002, 2, 0x1400}, {0x1002, 3, 0x1400}, // never level 2
    };
    for (const Case& c : cases)
    {
        D3d9LayerAdapter a = IAdapter(c.vendor, 0x0001, IDriver(6, 14, 10, 7000));
        a.multiSampleMask = 0;
        a.nonMaskableQualities = c.qualities;
        IOffer(a);
        EXPECT_EQ(IIdentify(0).flags & 0x3C00, c.levels)
            << std::hex << c.vendor << " " << c.qualities;
    }
}

TEST_F(Dx9AdapterTest, VideoMemoryFromTheDescriptionTheOlderQueryOrTheDefault)
{
    struct Case
    {
        uint64_t dedicated, shared;
        uint32_t available;
        uint32_t memory;
    };
    const Case cases[] = {
        {256u << 20, 64u << 20, 0, 320u << 20},
        {0xC0000000, 0x40000000, 0, 0xDFFFFFFF}, // the sum passes the ceiling
        {0, 0, 128u << 20, 128u << 20},          // no description: the older query
        {0, 0, 0xF0000000, 0xDFFFFFFF},
        {0, 0, 0, 0x20000000}, // neither: 512 MB
    };
    for (const Case& c : cases)
    {
        D3d9LayerAdapter a = IAdapter(0x1234, 0x0001, IDriver(1, 0, 0, 0));
        a.dedicatedMemory = c.dedicated;
        a.sharedMemory = c.shared;
        a.availableVideoMemory = c.available;
        IOffer(a);
        EXPECT_EQ(IIdentify(0).memory, c.memory)
            << c.dedicated << " " << c.shared << " " << c.available;
    }
}

TEST_F(Dx9AdapterTest, ProbesAnswerForMissingLayersAdaptersAndModes)
{
    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    const auto mode = [&](uint32_t adapter, uint32_t index)
    {
        CDdiWriter w;
        DdiCmdDisplayMode* cmd = w.Add<DdiCmdDisplayMode>(DDI_CMD_DISPLAY_MODE);
        cmd->adapter = adapter;
        cmd->index = index;
        cmd->width = &width;
        cmd->height = &height;
        cmd->colorBits = &bits;
        cmd->refreshRate = &refresh;
        return Dx9DdiExecute(0, w.Bytes(), w.Data());
    };
    D3d9LayerAdapter a = IAdapter(0x1234, 0x0001, IDriver(1, 0, 0, 0));
    a.followsScreen = 0; // these modes are the whole list, whatever display the test runs under
    a.modeCount = 2;
    a.modes[0] = {800, 600, 60, D3DFMT_X8R8G8B8};
    a.modes[1] = {640, 480, 75, D3DFMT_R5G6B5};
    IOffer(a);
    EXPECT_EQ(mode(0, 0), DDI_OK);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(refresh, 60u);
    // Modes are listed in the 32-bit desktop format only.
    EXPECT_EQ(mode(0, 1), DDI_RESULT_BAD_MODE);
    EXPECT_EQ(mode(1, 0), DDI_NO_DEVICE);
    EXPECT_EQ(IIdentify(1).result, DDI_NO_DEVICE);
    // A process without Direct3D.
    D3d9LayerSetAbsent(true);
    Dx9ResetBindingForTests();
    EXPECT_EQ(IIdentify(0).result, DDI_NO_API);
    EXPECT_EQ(mode(0, 0), DDI_NO_API);
}

TEST_F(Dx9AdapterTest, ProbesBindOnceForTheProcess)
{
    uint32_t width = 0;
    const auto mode = [&]
    {
        CDdiWriter w;
        DdiCmdDisplayMode* cmd = w.Add<DdiCmdDisplayMode>(DDI_CMD_DISPLAY_MODE);
        cmd->width = &width;
        return Dx9DdiExecute(0, w.Bytes(), w.Data());
    };
    ASSERT_EQ(IIdentify(0).result, DDI_OK);
    // Later probes find the binding: each asks the layer only what it reports, without creating
    // the Direct3D object and examining the adapters again.
    uint64_t calls = D3d9LayerCallCount(D3D9_CALL_OTHER);
    ASSERT_EQ(IIdentify(0).result, DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_OTHER) - calls, 1u) << "the identifier";
    calls = D3d9LayerCallCount(D3D9_CALL_OTHER);
    ASSERT_EQ(mode(), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_OTHER) - calls, 2u) << "the mode count and the mode";
    EXPECT_EQ(IIdentify(1).result, DDI_NO_DEVICE);
    // A device opened and closed on that binding leaves none behind: the next probe binds again.
    ASSERT_EQ(Open(), DDI_OK);
    Close();
    calls = D3d9LayerCallCount(D3D9_CALL_OTHER);
    ASSERT_EQ(IIdentify(0).result, DDI_OK);
    EXPECT_GT(D3d9LayerCallCount(D3D9_CALL_OTHER) - calls, 1u);
}
