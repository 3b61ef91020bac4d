// The registries of the image module (converters, adjusters, flippers, mip shrinkers, unpackers)
// share one shape: a key record, a 32-bit hash of it and a stateless handler object. Each
// registry is filled once, in table order, by ImgInitialize and only read afterwards, so lookups
// take no lock.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"

template <typename Key, typename Handler>
class TImgRegistry
{
public:
    struct Node : Key
    {
        uint32_t m_hash;
        const Handler* m_handler;
    };

    // Room for `count` registrations; call once before the first Add.
    void Init(unsigned count)
    {
        ASSERT(!m_nodes.Count());
        m_nodes.SetAlloc(count, 0);
    }
    void Add(const Key& key, uint32_t hash, const Handler* handler)
    {
        ASSERT(m_nodes.Count() < m_nodes.Alloc()); // the nodes never move
        Node* node = m_nodes.New();
        static_cast<Key&>(*node) = key;
        node->m_hash = hash;
        node->m_handler = handler;
    }
    const Handler* Find(uint32_t hash, const Key& key) const
    {
        for (const Node& node : m_nodes)
            if (node.m_hash == hash && static_cast<const Key&>(node) == key)
                return node.m_handler;
        return nullptr;
    }
    unsigned Count() const { return m_nodes.Count(); }
    const Node& At(unsigned index) const { return m_nodes[index]; }

private:
    TArray<Node> m_nodes;
};
