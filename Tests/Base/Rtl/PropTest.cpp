/*
 * Checks which property context a thread reads, when slot factories and destroyers run, and what
 * stays current after a context is destroyed. The fixture registers a factory and a destroyer for
 * one test slot, and both write to a shared call log that starts empty in each test. Creating a
 * context, making it current and destroying it are separate steps, so the tests look at the log
 * and the current context between them. Teardown unregisters the pair and leaves the thread
 * without a context, which the first test relies on.
 */
#include "Base/Rtl/Prop.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

// A slot of a module of these tests; records factory and destroyer calls.
constexpr unsigned TEST_SLOT = 20;
std::vector<std::string> s_calls;
int s_object;

void* TestFactory()
{
    // Factories run with the new context current and see the earlier slots.
    s_calls.push_back(PropGetSlot(PROP_SLOT_RANDOM) ? "create after random" : "create");
    return &s_object;
}

void TestDestroy(void* slot)
{
    s_calls.push_back(slot == &s_object ? "destroy" : "destroy ?");
}

class PropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PropRegisterFactory(TEST_SLOT, TestFactory);
        PropRegisterDestroy(TEST_SLOT, TestDestroy);
        s_calls.clear();
    }
    void TearDown() override
    {
        PropRegisterFactory(TEST_SLOT, nullptr);
        PropRegisterDestroy(TEST_SLOT, nullptr);
        PropContextSet(nullptr);
    }
};

} // namespace

TEST_F(PropTest, ThreadWithoutContextReadsTheDefault)
{
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
    EXPECT_NE(PropGetSlot(PROP_SLOT_RANDOM), nullptr); // the static default random state
    EXPECT_EQ(PropGetSlot(PROP_SLOT_TIME), nullptr);
    EXPECT_EQ(PropIsInteractive(), 1);
    // Threads without a context share the default's slots, so the new thread sees this value. It
    // is set back to null because the default outlives the test.
    PropSetSlot(PROP_SLOT_MAP, &s_object);
    std::thread([] { EXPECT_EQ(PropGetSlot(PROP_SLOT_MAP), &s_object); }).join();
    PropSetSlot(PROP_SLOT_MAP, nullptr);
}

TEST_F(PropTest, CreateRunsFactoriesWithTheNewContextCurrent)
{
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    EXPECT_EQ(s_calls, std::vector<std::string>{"create after random"});
    // The new context was current only while the factories ran; the caller has to set it.
    EXPECT_EQ(PropContextGet(), nullptr);
    PropContextSet(context);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_EQ(PropGetSlot(TEST_SLOT), &s_object);
    EXPECT_NE(PropGetSlot(PROP_SLOT_TIME), nullptr);
    EXPECT_EQ(PropIsInteractive(), 1);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    // A plain "destroy" also shows that the destroyer received the pointer the factory returned.
    EXPECT_EQ(s_calls.back(), "destroy");
}

TEST_F(PropTest, FlagsSelectInteractiveAndEmpty)
{
    PropContext* empty = PropContextCreate(PROP_FLAG_NO_SLOTS);
    EXPECT_TRUE(s_calls.empty());
    PropContextSet(empty);
    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        EXPECT_EQ(PropGetSlot(i), nullptr) << i;
    EXPECT_EQ(PropIsInteractive(), 0);
    PropContextSet(nullptr);
    PropContextDestroy(empty);
    EXPECT_TRUE(s_calls.empty()); // empty slots are not destroyed
}

TEST_F(PropTest, DestroyingTheCurrentContextLeavesNone)
{
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    // The other live context does not take the place of the destroyed one; the thread is left with
    // null.
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);

    PropContext* third = PropContextCreate(0);
    PropContextSet(other);
    PropContextDestroy(third);
    EXPECT_EQ(PropContextGet(), other); // destroying another context restores the current one
    PropContextSet(nullptr);
    PropContextDestroy(other);
}

TEST_F(PropTest, ReservedContextHasNoSlots)
{
    PropContextSet(PROP_CONTEXT_RESERVED);
    EXPECT_EQ(PropGetSlot(PROP_SLOT_RANDOM), nullptr);
    EXPECT_EQ(PropIsInteractive(), 0);
    EXPECT_ASSERT(PropSetSlot(PROP_SLOT_MAP, &s_object), "");
}

TEST_F(PropTest, DefaultContextCannotBeDestroyed)
{
    EXPECT_ASSERT(PropContextDestroy(GetContextSafe()), "context != GetContextSafe()");
}
