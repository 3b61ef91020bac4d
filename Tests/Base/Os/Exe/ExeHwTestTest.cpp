/*
 * Drives the hardware self-test in slices or exact step counts and checks the position it reports.
 * A cycle is 8 fill steps followed by 8 parts in each of 1024 passes. The state lives outside the
 * fixture and is shared by the whole process, so it is reset before and after each test. The
 * separate precision test changes the x87 control setting and puts it back.
 */
#include "Base/Os/Exe/ExeFpu.h"
#include "Base/Os/Exe/ExeHwTest.h"
#include "Tests/Support/TestSupport.h"

namespace
{

constexpr unsigned PARTS = 8;
constexpr unsigned PASSES = 1024;

class HwTestTest : public ::testing::Test
{
protected:
    void SetUp() override { HwTestResetForTests(); }
    void TearDown() override { HwTestResetForTests(); }

    static HwTestState State()
    {
        HwTestState state;
        HwTestGetStateForTests(&state);
        return state;
    }
};

TEST_F(HwTestTest, FirstSliceFillsEveryPartThenStartsThePasses)
{
    EXPECT_EQ(HwTestRun(0), 1);
    const HwTestState state = State();
    EXPECT_EQ(state.totalSteps, 10u) << "ten steps while nothing is measured";
    EXPECT_EQ(state.pass, 0u);
    EXPECT_EQ(state.part, 2u) << "8 fills, then parts 0 and 1 of pass 0";
}

TEST_F(HwTestTest, AWholeCycleMatchesTheKnownResultsAndStartsOver)
{
    // The known results come from a separate implementation of the same arithmetic: a whole cycle
    // on sound hardware checks the two against each other.
    const unsigned cycle = PARTS + PARTS * PASSES;
    // 8 + 8 * 1024 = 8200 steps, which ends exactly where the next fill is due.
    EXPECT_EQ(HwTestRunStepsForTests(cycle), cycle);
    HwTestState state = State();
    EXPECT_EQ(state.failed, 0);
    EXPECT_GE(state.pass, PASSES) << "after pass 1023 of part 7 a fill is due";
    EXPECT_EQ(state.part, 0u);
    // Nine steps are the 8 new fills and part 0 of pass 0, which leaves part 1 next.
    EXPECT_EQ(HwTestRunStepsForTests(PARTS + 1), PARTS + 1);
    state = State();
    EXPECT_EQ(state.failed, 0) << "the next cycle starts from fresh values and check words";
    EXPECT_EQ(state.pass, 0u);
    EXPECT_EQ(state.part, 1u);
}

TEST_F(HwTestTest, AWrongResultIsFinalAndCountsTheStepThatFoundIt)
{
    EXPECT_EQ(HwTestRun(0), 1); // fills, then parts 0 and 1 of pass 0
    // Part 2 is the next one due after the first slice, so the very next step meets the damage: 10
    // + 1 = 11 steps in total.
    for (unsigned value = 0; value < 65536; ++value)
        HwTestCorruptForTests(2, value);
    EXPECT_EQ(HwTestRun(1000), 0);
    HwTestState state = State();
    EXPECT_EQ(state.failed, 1);
    EXPECT_EQ(state.totalSteps, 11u) << "only the step that failed ran";
    EXPECT_EQ(state.part, 2u);
    EXPECT_EQ(state.pass, 0u);
    EXPECT_EQ(HwTestRun(1000), 0);
    EXPECT_EQ(State().totalSteps, 11u);
}

TEST_F(HwTestTest, FailureReportNamesTheApplicationAndEndsTheProcess)
{
    HwTestSetAppName("Orrendel Quenmar");
    EXPECT_EXIT(HwTestReportFailure(), ::testing::ExitedWithCode(1),
                "Orrendel Quenmar detected a possible hardware malfunction\\. This may be due to "
                "a faulty or overheating processor or memory chip\\. The application will now "
                "terminate\\.");
}

TEST(FpuPrecision, SetsTheX87FieldAndAnswersThePreviousOne)
{
    const unsigned saved = FpuGetPrecision();
    EXPECT_EQ(FpuSetPrecision(FPU_PRECISION_24), saved);
    EXPECT_EQ(FpuGetPrecision(), (unsigned)FPU_PRECISION_24);
#if defined(__x86_64__) || defined(__i386__)
    // x87 arithmetic now rounds to a float's 24-bit mantissa.
    volatile long double one = 1, three = 3;
    // The volatile operands force the division to run on the x87 unit; a result folded at compile
    // time would ignore the precision just set.
    const long double third = one / three;
    EXPECT_EQ(third, (long double)(1.0f / 3.0f));
#endif
    EXPECT_EQ(FpuSetPrecision(FPU_PRECISION_24), (unsigned)FPU_PRECISION_24);
    EXPECT_EQ(FpuSetPrecision(saved), (unsigned)FPU_PRECISION_24);
    EXPECT_EQ(FpuGetPrecision(), saved);
}

} // namespace
