// The page flow of a multi-page screen (account creation and editing, the store's checkout): the
// current page, and per page the page that follows it and the page to return to. Going forward
// records the way back, going back follows it, and replacing the current page keeps the back link
// of the page it replaces. The record knows nothing of frames: the screen shows the page it names.
//
// Pages are 0 to count - 1; -1 means none. A page outside that range, or a link from a page to
// itself, is a programming error (assertion). Any thread; one owner.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

class UiInterfaceState
{
public:
    static constexpr int32_t NONE = -1;

    // No current page until SetState.
    explicit UiInterfaceState(unsigned count);
    UiInterfaceState(unsigned count, int32_t initial);

    int32_t GetState() const { return m_state; }
    int32_t GetNext() const;
    int32_t GetBack() const;

    void SetNext(int32_t to) { SetNextOf(m_state, to); }
    void SetNextOf(int32_t from, int32_t to);
    void SetBackOf(int32_t from, int32_t to);
    void SetState(int32_t state);

    // The current page's next page becomes current; its back link is the page left.
    int32_t GoNext();
    int32_t GoBack();
    // 0 when the page is already current; else 1. The page before the current one now leads to
    // the new page, which takes over the current page's back link.
    int Replace(int32_t state);

private:
    struct Links
    {
        int32_t next;
        int32_t back;
    };

    bool IsValid(int32_t state) const { return state >= 0 && (unsigned)state < m_count; }

    int32_t m_state;
    TArray<Links> m_links;
    unsigned m_count;
};
