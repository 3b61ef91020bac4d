// The registries of the image module (converters, adjusters, flippers, mip shrinkers, unpackers)
// share one shape: a key record, a 32-bit hash of it and a stateless handler object, held in a
// THash that starts with 8 slots. Each registry is filled once, in table order, by
// ImgInitialize and only read afterwards, so lookups take no lock. The nodes live in one block
// sized once, so they never move while linked.
#pragma once

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Hash.h"

#include <new>

// The key of the registries looked up by format alone; the format serves as the hash.
struct ImgFormatKey
{
    unsigned format;
    bool operator==(const ImgFormatKey&) const = default;
};

// The one object of a stateless handler class; every registration of the class points to it.
template <class T>
inline constexpr T g_imgHandler{};

template <typename Key, typename Handler>
class TImgRegistry
{
public:
    struct Node : Key
    {
        THashLink m_link;
        const Handler* m_handler = nullptr;
    };

    TImgRegistry() = default;
    TImgRegistry(const TImgRegistry&) = delete;
    TImgRegistry& operator=(const TImgRegistry&) = delete;
    ~TImgRegistry()
    {
        m_hash.Destroy(); // unlinks every node
        for (unsigned i = 0; i < m_alloc; ++i)
            m_nodes[i].~Node();
        FREE(m_nodes);
    }

    // Room for `count` registrations; call once before the first Add.
    void Init(unsigned count)
    {
        ASSERT(!m_nodes);
        m_nodes = (Node*)ALLOC((size_t)count * sizeof(Node));
        for (unsigned i = 0; i < count; ++i)
            new (&m_nodes[i]) Node();
        m_alloc = count;
        m_hash.Init((size_t)((const char*)&m_nodes[0].m_link - (const char*)&m_nodes[0]), 8);
    }
    void Add(const Key& key, uint32_t hash, const Handler* handler)
    {
        ASSERT(m_count < m_alloc);
        Node* node = &m_nodes[m_count++];
        static_cast<Key&>(*node) = key;
        node->m_handler = handler;
        m_hash.Add(node, hash);
    }
    const Handler* Find(uint32_t hash, const Key& key) const
    {
        const Node* node = m_hash.Find(hash, key);
        return node ? node->m_handler : nullptr;
    }
    // Registrations in the order they were added.
    unsigned Count() const { return m_count; }
    const Key& At(unsigned index) const
    {
        ASSERT(index < m_count);
        return m_nodes[index];
    }

private:
    Node* m_nodes = nullptr; // constructed once, never moved
    unsigned m_count = 0, m_alloc = 0;
    THash<Node, Key> m_hash;
};
