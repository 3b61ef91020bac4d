// The input-method tests' fixture: starts the input-method code on a scripted back end, drains
// the events it posts and frees their payloads; and the framework's side of the text store.
#pragma once

#include "Base/Os/Ime/OsIme.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/ImeScripted.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class ImeTest : public ::testing::Test
{
protected:
    std::vector<OsMsg> events;

    void TearDown() override
    {
        Drain();
        Free();
        OsImeResetForTests();
        ImeBackendSetActive(nullptr, nullptr);
        OsInputResetForTests();
    }

    void Start(ImeScripted* backend, uintptr_t window = 0x42)
    {
        OsInputResetForTests();
        ImeBackendSetActive(backend, backend);
        OsImeInit();
        OsImeAttachWindow(window);
    }

    std::vector<OsMsg>& Drain()
    {
        Free();
        OsMsg m = {};
        while (OsInputGetMsg(&m))
        {
            events.push_back(m);
            m = {};
        }
        return events;
    }

    void Free()
    {
        for (OsMsg& m : events)
            if (m.type == OS_MSG_IME_COMPOSITION || m.type == OS_MSG_IME_CANDIDATES_OPENED ||
                m.type == OS_MSG_IME_CANDIDATES_CHANGED || m.type == OS_MSG_IME_READING)
                MemFree(m.data);
        events.clear();
    }
};

// The framework's side of the text store in a test: runs a function while it holds a lock.
struct StoreSink : ImeTextStoreSink
{
    std::function<int32_t(uint32_t)> onLock;
    std::vector<uint32_t> grants;
    int layoutChanges = 0;
    int32_t OnLockGranted(uint32_t flags) override
    {
        grants.push_back(flags);
        return onLock ? onLock(flags) : 0;
    }
    void OnLayoutChange() override { ++layoutChanges; }
};
