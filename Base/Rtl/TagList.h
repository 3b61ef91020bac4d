// TTagList: a singly linked list of values, each tagged with a 32-bit tag.
//
// Nodes come from chunks owned by the list: the first chunk holds 21 nodes and each later one
// twice the last, up to 2730; removed nodes are reused first and chunks are only freed by Clear
// (and the destructor). Add is O(1) and links at the head; Find and Remove walk the list. No
// locking: the owner serialises access.
#pragma once

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <type_traits>

template <typename T>
class TTagList
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    struct Node
    {
        Node* next;
        uint32_t tag;
        T value;
    };

    static constexpr unsigned FIRST_CHUNK_NODES = 21;
    static constexpr unsigned MAX_CHUNK_NODES = 2730;

    TTagList() = default;
    ~TTagList() { Clear(); }
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;

    unsigned Count() const { return m_count; }
    Node* Head() const { return m_head; }

    // Links a new node at the head and returns it.
    Node* Add(uint32_t tag, const T& value)
    {
        if (!m_free)
            NewChunk();
        Node* node = m_free;
        m_free = node->next;
        node->next = m_head;
        node->tag = tag;
        node->value = value;
        m_head = node;
        ++m_count;
        return node;
    }

    // The newest node with the tag, or null.
    Node* Find(uint32_t tag) const
    {
        for (Node* node = m_head; node; node = node->next)
            if (node->tag == tag)
                return node;
        return nullptr;
    }

    // Removes the newest node with the tag; false when there is none.
    bool Remove(uint32_t tag)
    {
        for (Node** link = &m_head; *link; link = &(*link)->next)
        {
            Node* node = *link;
            if (node->tag != tag)
                continue;
            *link = node->next;
            node->next = m_free;
            m_free = node;
            --m_count;
            return true;
        }
        return false;
    }

    // Empties the list and frees every chunk.
    void Clear()
    {
        while (m_chunks)
        {
            Chunk* next = m_chunks->next;
            MemFree(m_chunks);
            m_chunks = next;
        }
        m_head = m_free = nullptr;
        m_count = 0;
        m_lastChunkNodes = 0;
    }

private:
    struct Chunk
    {
        Chunk* next;
    };
    static constexpr size_t CHUNK_HEADER =
        (sizeof(Chunk) + alignof(Node) - 1) / alignof(Node) * alignof(Node);

    void NewChunk()
    {
        unsigned count = 2 * m_lastChunkNodes;
        if (count < FIRST_CHUNK_NODES)
            count = FIRST_CHUNK_NODES;
        if (count > MAX_CHUNK_NODES)
            count = MAX_CHUNK_NODES;
        Chunk* chunk = (Chunk*)ALLOC(CHUNK_HEADER + (size_t)count * sizeof(Node));
        chunk->next = m_chunks;
        m_chunks = chunk;
        m_lastChunkNodes = count;
        Node* nodes = (Node*)((char*)chunk + CHUNK_HEADER);
        for (unsigned i = 0; i < count; ++i)
        {
            nodes[i].next = m_free;
            m_free = &nodes[i];
        }
    }

    Node* m_head = nullptr;
    Node* m_free = nullptr;
    Chunk* m_chunks = nullptr;
    unsigned m_count = 0;
    unsigned m_lastChunkNodes = 0;
};
