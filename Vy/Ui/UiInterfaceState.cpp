// The page flow record of the multi-page screens.
#include "Vy/Ui/UiInterfaceState.h"

#include "Base/Rtl/Err.h"

UiInterfaceState::UiInterfaceState(unsigned count) : m_state(NONE), m_count(count)
{
    // Links start empty, so a page leads nowhere until SetNextOf, SetBackOf, GoNext or Replace
    // links it.
    m_links.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        m_links[i] = {NONE, NONE};
}

UiInterfaceState::UiInterfaceState(unsigned count, int32_t initial) : UiInterfaceState(count)
{
    SetState(initial);
}

int32_t UiInterfaceState::GetNext() const
{
    ASSERT_TEXT(IsValid(m_state), "ValidateState(fromState)");
    return m_links[(unsigned)m_state].next;
}

int32_t UiInterfaceState::GetBack() const
{
    ASSERT_TEXT(IsValid(m_state), "ValidateState(fromState)");
    return m_links[(unsigned)m_state].back;
}

void UiInterfaceState::SetNextOf(int32_t from, int32_t to)
{
    // Only the page the link starts from is range-checked here. NONE as the target clears the
    // link, and a target out of range asserts later, when GoNext follows it.
    ASSERT_TEXT(IsValid(from), "ValidateState(fromState)");
    ASSERT_TEXT(from != to, "fromState != toState");
    m_links[(unsigned)from].next = to;
}

void UiInterfaceState::SetBackOf(int32_t from, int32_t to)
{
    ASSERT_TEXT(IsValid(from), "ValidateState(fromState)");
    ASSERT_TEXT(from != to, "fromState != toState");
    m_links[(unsigned)from].back = to;
}

void UiInterfaceState::SetState(int32_t state)
{
    ASSERT_TEXT(IsValid(state), "ValidateState(newState)");
    // A plain jump: no link is read or written, so GoBack afterwards follows whatever back link
    // the page already had.
    m_state = state;
}

int32_t UiInterfaceState::GoNext()
{
    const int32_t next = GetNext();
    ASSERT_TEXT(IsValid(next), "ValidateState(newState)");
    // With 0 leading to 1, going on from 0 stores 0 as the back link of 1, over any earlier one.
    m_links[(unsigned)next].back = m_state;
    m_state = next;
    return m_state;
}

int32_t UiInterfaceState::GoBack()
{
    const int32_t back = GetBack();
    ASSERT_TEXT(IsValid(back), "ValidateState(newState)");
    // The next links stay, so GoNext can take the same way forward again.
    m_state = back;
    return m_state;
}

int UiInterfaceState::Replace(int32_t state)
{
    ASSERT_TEXT(IsValid(state), "ValidateState(newState)");
    if (state == m_state)
        return 0;
    // With 0 leading to 1 and 1 current, Replace(2) makes 0 lead to 2 and 2 go back to 0.
    const int32_t back = IsValid(m_state) ? m_links[(unsigned)m_state].back : NONE;
    if (back != NONE)
        m_links[(unsigned)back].next = state;
    m_links[(unsigned)state].back = back;
    m_state = state;
    return 1;
}
