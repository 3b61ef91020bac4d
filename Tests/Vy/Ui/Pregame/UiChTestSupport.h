// The character screens' test fixture: work run on the live context (where the preferences keep
// their save times) and network events posted as the authentication client posts them.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include <functional>

namespace uitest
{

class UiChFixture : public UiFixture
{
protected:
    // Runs fn on the live context, then lets the interface frame run.
    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }
    // A network event with its record; the frames hear it in the next interface frame.
    template <typename Record>
    void Post(uint32_t event, const Record& record)
    {
        ASSERT_TRUE(EventPost(evtest::s_context, 0, event, &record, sizeof(record)));
        Step();
    }
};

} // namespace uitest
