// A writer of render command buffers, for tests that drive a back end's entry directly or that
// check what a back end receives: records are laid out from the record structs of Ddi.h, each
// with its size word, back to back. Header-only.
#pragma once

#include "Engine/Gr/Ddi.h"

#include <cstring>
#include <vector>

class CDdiWriter
{
public:
    // A record of T (plus `extra` payload bytes) with size and type written, the rest zero.
    // Valid until the next record is added.
    template <typename T>
    T* Add(uint32_t type, unsigned extra = 0)
    {
        const size_t at = m_bytes.size();
        const uint32_t size = (uint32_t)(sizeof(T) + extra);
        m_bytes.resize(at + size);
        DdiCmd hdr = {size, type};
        memcpy(m_bytes.data() + at, &hdr, sizeof(hdr));
        m_last = at;
        return (T*)(m_bytes.data() + at);
    }

    // A bare record of a type with no payload.
    void AddEmpty(uint32_t type) { Add<DdiCmd>(type); }

    // Opens a draw batch; records added until EndBatch are nested in it.
    void BeginBatch()
    {
        Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH);
        m_batch = m_last;
    }
    void EndBatch()
    {
        DdiCmdDrawBatch* batch = (DdiCmdDrawBatch*)(m_bytes.data() + m_batch);
        batch->batchBytes = (uint32_t)(m_bytes.size() - m_batch);
    }

    // Overwrites a 32-bit word at a byte offset from the start of the last record.
    void Patch(unsigned offset, uint32_t value) { memcpy(m_bytes.data() + m_last + offset, &value, 4); }
    // Pads the last record's size by `bytes` zero bytes.
    void Pad(unsigned bytes)
    {
        m_bytes.resize(m_bytes.size() + bytes);
        uint32_t size;
        memcpy(&size, m_bytes.data() + m_last, 4);
        size += bytes;
        memcpy(m_bytes.data() + m_last, &size, 4);
    }

    const void* Data() const { return m_bytes.data(); }
    uint32_t Bytes() const { return (uint32_t)m_bytes.size(); }
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_last = 0;
    size_t m_batch = 0;
};
