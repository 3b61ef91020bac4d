// A guard for code that might never return (a loop that does not settle): when the guarded scope
// has not ended within the time given, the test program reports it and ends with a failure
// instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class ScopeTimeout
{
public:
    ScopeTimeout(const char* what, std::chrono::seconds limit)
        : m_thread([this, what, limit]
                   {
                       std::unique_lock<std::mutex> lock(m_mutex);
                       if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
                       {
                           std::fprintf(stderr, "%s did not return within %lld s\n", what, (long long)limit.count());
                           std::_Exit(1);
                       }
                   })
    {
    }
    ~ScopeTimeout()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
