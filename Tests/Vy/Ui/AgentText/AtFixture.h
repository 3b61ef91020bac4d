// The agent texts' test fixture: the interface fixture with the agent texts started under a
// fixed camera (identity view and projection) and answering the test's agent queries, and the
// rising texts ticked by the test itself rather than by the frame loop.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/AgentText/AtFloat.h"

#include "Engine/Gr/GrTransform.h"

#include <functional>

class AtFixture : public uitest::UiFixture
{
protected:
    explicit AtFixture(const AtAgentQueries* queries) : m_queries(queries) {}

    void SetUp() override
    {
        UiFixture::SetUp();
        AtSetAgentQueries(m_queries);
        evtest::IRunInContext([] {
            AtInit();
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        });
        Step();
    }
    // `clear` takes away what the test made, before the agent texts stop.
    void TearDownWith(const std::function<void()>& clear)
    {
        evtest::IRunInContext([&] {
            clear();
            AtDestroy();
        });
        Step();
        AtSetAgentQueries(nullptr);
        UiFixture::TearDown();
    }

    // Every rising text ticks by `seconds`; one that ends leaves the list as it ticks.
    void Tick(float seconds)
    {
        evtest::IRunInContext([&] {
            for (CAtFloat* f = AtGetFloats().Head(); f;)
            {
                CAtFloat* next = AtGetFloats().Next(f);
                f->Tick(seconds);
                f = next;
            }
        });
        Step();
    }
    static unsigned Floats()
    {
        unsigned n = 0;
        for (CAtFloat* f = AtGetFloats().Head(); f; f = AtGetFloats().Next(f))
            ++n;
        return n;
    }

private:
    const AtAgentQueries* m_queries;
};
