// A keyed timer on the agents' synchronised clock: one agent timer that runs a list of pending
// entries, each with its own due time, key and value, and calls Fire for each entry when it falls
// due. Entries are ordered by the signed difference of their due times, so the order holds across
// the 32-bit clock's wrap; an entry goes ahead of entries due at the same time. Only the head's
// due time is armed; each fire re-arms for the next head before Fire runs, so Fire may set,
// cancel or destroy. Thread of the agents' context; no locks.
#pragma once

#include "Engine/Agent/Agent.h"

#include <list>

class ItemTimer : public CAgentTimer
{
public:
    explicit ItemTimer(uint32_t key) : m_key(key) {}
    ~ItemTimer() override; // entries must be gone (ItemTimerDestroy)

    uint32_t Key() const { return m_key; }
    bool Empty() const { return m_list.empty(); }
    // delay 0 fires at once and adds nothing.
    void Set(uint32_t key, uint32_t delay, uint32_t value);
    void Cancel(uint32_t key);
    // Cancels every entry, then deletes the timer.
    static void Destroy(ItemTimer* timer);

    void OnTimer() override;

protected:
    virtual void Fire(uint32_t key, uint32_t value) = 0;
    virtual void OnCancel(uint32_t, uint32_t) {}

private:
    struct Entry
    {
        uint32_t due, key, value;
    };
    void Arm();
    uint32_t m_key;
    std::list<Entry> m_list;
};
