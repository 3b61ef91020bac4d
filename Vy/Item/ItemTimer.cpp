/*
 * Keeps pending entries sorted in one list, re-arms the agent timer when the front entry changes,
 * and runs an entry's callback only after it has left the list.
 */
#include "Vy/Item/ItemTimer.h"

#include "Base/Rtl/Err.h"

ItemTimer::~ItemTimer()
{
    ASSERT(m_list.empty());
    AgentTimerCancel(this);
}

void ItemTimer::Arm()
{
    if (m_list.empty())
        AgentTimerCancel(this);
    else
        AgentTimerSet(this, m_list.front().due);
}

void ItemTimer::Set(uint32_t key, uint32_t delay, uint32_t value)
{
    if (!delay)
    {
        Fire(key, value);
        return;
    }
    const uint32_t due = AgentGetTime() + delay;
    auto at = m_list.begin();
    // The signed difference orders times across the wrap: an entry due at 0xFFFFFFF0 comes 21
    // before one due at 5, so the walk passes it.
    while (at != m_list.end() && (int32_t)(at->due - due) < 0)
        ++at;
    const bool head = at == m_list.begin();
    m_list.insert(at, Entry{due, key, value});
    if (head)
        Arm();
}

void ItemTimer::Cancel(uint32_t key)
{
    for (auto at = m_list.begin(); at != m_list.end(); ++at)
        if (at->key == key)
        {
            const bool head = at == m_list.begin();
            const Entry entry = *at;
            m_list.erase(at);
            if (head)
                Arm();
            OnCancel(entry.key, entry.value);
            return;
        }
}

void ItemTimer::Destroy(ItemTimer* timer)
{
    // The front is read afresh each round, so entries that OnCancel adds are cancelled too and the
    // destructor finds the list empty.
    while (!timer->m_list.empty())
    {
        const Entry entry = timer->m_list.front();
        timer->m_list.pop_front();
        timer->OnCancel(entry.key, entry.value);
    }
    delete timer;
}

void ItemTimer::OnTimer()
{
    ASSERT(!m_list.empty());
    const Entry entry = m_list.front();
    m_list.pop_front();
    Arm();
    Fire(entry.key, entry.value);
}
