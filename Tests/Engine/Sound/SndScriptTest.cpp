#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndScript.h"

#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

constexpr uint32_t kOut = 0x7E570001;

// Runs an assembled script straight through the interpreter (sound off: children never play).
class SndScriptRunner
{
public:
    explicit SndScriptRunner(const ScriptAssembler& a, uint32_t ownerFlags = 0)
    {
        std::string file = a.File();
        HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
        code = SndScriptLoad(u"", riff);
        HandleClose(riff);
        Vec3 origin{0, 0, 0};
        context = SndScriptContextCreate(code, &origin, 0.0f, ownerFlags);
    }
    ~SndScriptRunner()
    {
        HandleClose(context);
        HandleClose(code);
    }
    uint32_t Run() { return SndScriptRun(context); }

    HSndScriptCode code;
    HSndScriptContext context;
};

TEST(SndScript, WaitReturnsDelayThenEnds)
{
    SndScriptRunner r(ScriptAssembler().Push(1000).Op(11));
    EXPECT_EQ(r.Run(), 1000u);
    EXPECT_EQ(r.Run(), 0u);
    EXPECT_EQ(SndScriptGetPcForTests(r.context), -1);
}

// A counted loop of waits: exact delays, then the end.
TEST(SndScript, LoopsWithJumps)
{
    ScriptAssembler a;
    a.Push(3).Store(5).Op(3);
    a.Label("top").Push(250).Op(11);
    a.Load(5).Push(1).Op(5).Store(5).Jump(8, "top");
    SndScriptRunner r(a);
    std::vector<uint32_t> delays;
    for (int i = 0; i < 5; ++i)
        delays.push_back(r.Run());
    EXPECT_EQ(delays, (std::vector<uint32_t>{250, 250, 250, 0, 0}));
}

TEST(SndScript, StackOverflowAndUnderflow)
{
    // The 33rd push is lost: the top stays 32.
    ScriptAssembler over;
    for (int i = 1; i <= 33; ++i)
        over.Push(i);
    over.Store(0);
    for (int i = 0; i < 32; ++i)
        over.Op(3);
    over.Load(0).Export(kOut);
    SndScriptRunner(over).Run();
    EXPECT_EQ(SndGetKeyValue(kOut), 32);

    // Popping an empty stack reads entry 0: 5 dropped, then 5 + 5.
    SndScriptRunner under(ScriptAssembler().Push(5).Op(3).Op(4).Export(kOut));
    under.Run();
    EXPECT_EQ(SndGetKeyValue(kOut), 10);
}

// Random pick avoiding the last value: 1..3 without 2 gives only 1 and 3.
TEST(SndScript, RandomPickAvoidsLast)
{
    std::set<int32_t> seen;
    SndScriptSeedRandom(7);
    for (int i = 0; i < 200; ++i)
    {
        SndScriptRunner r(ScriptAssembler().Push(2).Push(1).Push(3).Op(39).Export(kOut));
        r.Run();
        seen.insert(SndGetKeyValue(kOut));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 3}));
    seen.clear();
    for (int i = 0; i < 200; ++i)
    {
        SndScriptRunner r(ScriptAssembler().Push(-4).Push(-2).Op(12).Export(kOut));
        r.Run();
        seen.insert(SndGetKeyValue(kOut));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{-4, -3, -2}));
}

// Hostile code: a bad opcode, a truncated instruction, a runaway loop, a bad wait.
TEST(SndScript, BadCodeEndsTheScript)
{
    struct
    {
        std::vector<uint8_t> code;
        uint32_t result;
    } cases[] = {
        {{48}, 0},
        {{2, 1, 2}, 0},
        {{9, 0, 0}, 0},
        {{2, 0, 0, 0, 0, 11}, 1},
        {{2, 0xE1, 0x93, 0x04, 0x00, 11}, 1}, // 300001 ms
        {{7, 0xFF, 0xFF}, 0},                 // jump outside the code
        {{0, 200, 1, 200, 13, 26, 24, 41, 43, 44, 45}, 0},
    };
    for (auto& c : cases)
    {
        ScriptAssembler a;
        a.code = c.code;
        SndScriptRunner r(a);
        EXPECT_EQ(r.Run(), c.result);
        EXPECT_EQ(SndScriptGetPcForTests(r.context), -1);
    }
}

TEST(SndScript, KeysOfContextAndLayer)
{
    ScriptAssembler a;
    a.Push(77).Push(12).Op(44);     // context key 12 = 77
    a.Push(12).Op(45).Export(kOut); // global kOut = context key 12
    a.Push(kOut).Op(47).Push(1).Op(4).Export(kOut + 1);
    SndScriptRunner r(a);
    r.Run();
    EXPECT_EQ(SndGetKeyValue(kOut), 77);
    EXPECT_EQ(SndGetKeyValue(kOut + 1), 78);
}

} // namespace
