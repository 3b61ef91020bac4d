// The character doll's tests' fixture: frames of the interface's fixture, a doll frame's state
// and its messages, each on the live context (where the doll's models are made and closed).
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmDoll.h"

#include <gtest/gtest.h>

class GmDollFixture : public uitest::UiFixture
{
protected:
    GmDollStateForTests State(unsigned doll)
    {
        GmDollStateForTests s = {};
        bool found = false;
        evtest::IRunInContext([&] { found = GmDollGetStateForTests(doll, &s); });
        Step();
        EXPECT_TRUE(found);
        return s;
    }

    void Send(unsigned frame, uint32_t msg, uintptr_t wparam)
    {
        evtest::IRunInContext([&] { FrameSendMsg(frame, msg, wparam, 0); });
        Step();
    }
};
