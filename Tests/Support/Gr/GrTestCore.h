// A fixture for tests of the graphics core: every piece of process-wide core state back to its
// start, an interactive property context on a clock of its own (so frame times and performance
// windows are exact), and a recording back end installed as interface 2.
#pragma once

#include "Tests/Support/Gr/GrRecorder.h"

#include <gtest/gtest.h>
#include <memory>

struct PropContext;

class GrCoreTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the context clock on.
    void Advance(uint32_t ms);

    std::unique_ptr<CGrRecorder> m_recorder;

private:
    PropContext* m_context = nullptr;
};
