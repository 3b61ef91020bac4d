/*
 * Checks that a record is carried from one version to the next by a table of step functions,
 * indexed by the version each step starts from. Each successful step's output becomes the next
 * step's input. The upgrade stops at a missing or failing step, returns the version reached and
 * leaves that version's bytes in the output.
 */
#include "Base/Services/RecordUpgrade.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Version v + 1 of a record is its bytes followed by the digit v; fails on a record holding 'x'.
int IAppendVersion(unsigned bytes, const void* data, void* context, TArray<uint8_t>* target)
{
    const uint8_t* in = (const uint8_t*)data;
    // Each step must receive an empty target, or bytes of an earlier version would mix with the
    // new ones.
    EXPECT_EQ(target->Count(), 0u);
    for (unsigned i = 0; i < bytes; ++i)
        if (in[i] == 'x')
            return 0;
    target->Append(in, bytes);
    // The context pointer reaches each step unchanged; here it counts the steps that succeed.
    ++*(int*)context;
    // The digit comes from the input's length: "ab" gets '2', then "ab2" gets '3'.
    target->Add((uint8_t)('0' + bytes % 10));
    return 1;
}

std::string Text(const TArray<uint8_t>& array)
{
    return std::string((const char*)array.Ptr(), array.Count());
}

} // namespace

TEST(RecordUpgrade, AppliesEveryStep)
{
    const RecordUpgrader chain[8] = {nullptr, IAppendVersion, IAppendVersion, IAppendVersion,
                                     IAppendVersion, IAppendVersion, IAppendVersion, IAppendVersion};
    int calls = 0;
    TArray<uint8_t> out;
    // Going from 3 to 8 uses entries 3 to 7, five calls, so the null entry 0 is never reached.
    EXPECT_EQ(RecordUpgrade(2, "ab", 3, 8, chain, &calls, &out), 8u);
    EXPECT_EQ(Text(out), "ab23456");
    EXPECT_EQ(calls, 5);

    // No step: a copy of the input.
    EXPECT_EQ(RecordUpgrade(2, "ab", 8, 8, chain, &calls, &out), 8u);
    EXPECT_EQ(Text(out), "ab");
}

TEST(RecordUpgrade, StopsWhereAStepIsMissingOrFails)
{
    const RecordUpgrader gap[8] = {nullptr, nullptr, nullptr, IAppendVersion, IAppendVersion,
                                   nullptr, IAppendVersion, IAppendVersion};
    int calls = 0;
    TArray<uint8_t> out;
    // Entries 3 and 4 run, then the null entry 5 ends the upgrade at version 5, although later
    // entries exist.
    EXPECT_EQ(RecordUpgrade(1, "a", 3, 8, gap, &calls, &out), 5u);
    EXPECT_EQ(Text(out), "a12");

    // A failure in the third step keeps the record of the version before it.
    const RecordUpgrader chain[8] = {IAppendVersion, IAppendVersion, IAppendVersion, IAppendVersion,
                                     IAppendVersion, IAppendVersion, IAppendVersion, IAppendVersion};
    EXPECT_EQ(RecordUpgrade(1, "x", 0, 8, chain, &calls, &out), 0u);
    EXPECT_EQ(Text(out), "x");
    const RecordUpgrader failing[3] = {IAppendVersion, IAppendVersion,
                                       [](unsigned, const void*, void*, TArray<uint8_t>* t) {
                                           // This step writes before it fails, which proves that a
                                           // failed step's partial output is discarded.
                                           t->Add('!');
                                           return 0;
                                       }};
    EXPECT_EQ(RecordUpgrade(1, "a", 0, 3, failing, &calls, &out), 2u);
    EXPECT_EQ(Text(out), "a12");
}
