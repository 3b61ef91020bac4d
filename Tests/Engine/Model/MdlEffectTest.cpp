// Model effect files: the checks of AmetLoad and the conversion of every layer.
#include "ModelTestSupport.h"

#include "Engine/Model/MdlEffect.h"

using namespace mdltest;

namespace
{

class MdlEffectTest : public ModelFixture
{
protected:
    bool Load(const Bytes& file, TArray<uint8_t>* buffer, uint8_t** data)
    {
        const std::string path = m_dir.File("effects.amet");
        WriteFileBytes(path, file);
        return AmetLoad(ProgramPathOf(path).c_str(), buffer, data);
    }
};

TEST_F(MdlEffectTest, LoadChecksTagVersionAndOffset)
{
    const Bytes good = mdlfile::EffectFile({{{4, 0x3, -1}}});
    struct Case
    {
        const char* name;
        Bytes file;
        bool ok;
    } cases[] = {
        {"good", good, true},
        {"exactly 12 bytes", Bytes(good.begin(), good.begin() + 12), false},
        {"13 bytes", [&] { Bytes b(good.begin(), good.begin() + 13); b[8] = 4; return b; }(), true},
        {"wrong tag", [&] { Bytes b = good; b[3] = 'X'; return b; }(), false},
        {"version 2", [&] { Bytes b = good; b[4] = 2; return b; }(), false},
        {"offset past the end", [&] { Bytes b = good; b[9] = 0x10; return b; }(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> buffer;
        buffer.Add(0xEE); // appended after what the buffer held
        uint8_t* data = (uint8_t*)1;
        EXPECT_EQ(Load(c.file, &buffer, &data), c.ok);
        EXPECT_EQ(buffer.Count(), 1 + c.file.size());
        EXPECT_EQ(data, c.ok ? buffer.Ptr() + 1 : nullptr);
    }
    TArray<uint8_t> buffer;
    uint8_t* data = nullptr;
    EXPECT_FALSE(AmetLoad(u"/no/such/effects.amet", &buffer, &data));
}

TEST_F(MdlEffectTest, LayersConvertByTheMaterialTables)
{
    Bytes file = mdlfile::EffectFile({{{4, 0x3, -1}, {13, 0x1 | 0x4, 2}}, {{1, 0x800, -3}}});
    ASSERT_TRUE(MdlLoadConvertEffects(file.data(), (unsigned)file.size()));
    // 0x3: both of a pair that excludes itself go; 0x800 -> 0x10 goes for want of 0x1 or 0x2.
    const Bytes expected = mdlfile::EffectFile({{{7, 0, -1}, {0, 0x1 | 0x8, 2}}, {{3, 0, -3}}});
    EXPECT_EQ(file, expected);

    // A texture index below -3, or an offset that leaves the file: refused, nothing changed.
    for (Bytes bad : {mdlfile::EffectFile({{{4, 0, 0}}, {{4, 0, -4}}}),
                      [] { Bytes b = mdlfile::EffectFile({{{4, 0, 0}}}); b[28] = 0xF0; return b; }()})
    {
        const Bytes before = bad;
        EXPECT_FALSE(MdlLoadConvertEffects(bad.data(), (unsigned)bad.size()));
        EXPECT_EQ(bad, before);
    }
}

} // namespace
