// Storage for process-wide state that is built on first use and never destroyed. A function-local
// static of this type has a trivial destructor, so nothing is registered to run at exit: exit
// routines (the I/O layer's shutdown, logging from threads still running) find the object whole
// whatever order the program's statics were built in. What the object points to stays reachable
// from static storage, so leak checkers do not count it.
//
//     TList<Item>& IItems()
//     {
//         static TLasting<TList<Item>> s_items(LinkOffsetOf(&Item::link));
//         return *s_items;
//     }
#pragma once

#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class TLasting
{
public:
    template <typename... ARGS>
    explicit TLasting(ARGS&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<ARGS>(args)...);
    }
    TLasting(const TLasting&) = delete;
    TLasting& operator=(const TLasting&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};
