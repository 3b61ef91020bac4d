// A test-side writer of character summary records, field by field as the record layout gives
// them and independent of the client's packer. Header-only, so the fuzz seed writer uses it too.
#pragma once

#include <cstdint>
#include <vector>

struct SummaryRecordWriter
{
    std::vector<uint8_t> bytes;

    void U8(uint32_t v) { bytes.push_back((uint8_t)v); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    // version, head2, head4, w0, w2..w5, bit field, count
    void Header(unsigned version, uint32_t w0, uint32_t bits, unsigned count)
    {
        U16(version);
        U16(0xBEEF);
        U32(0x11223344);
        U32(w0);
        U32(2);
        U32(3);
        U32(4);
        U32(5);
        U32(bits);
        U8(count);
    }
    // A whole record of this version: the header, the word versions 4 and later carry, and the
    // entries (a, b; c from version 6 on) numbered from `first`.
    static std::vector<uint8_t> Record(unsigned version, uint32_t w0, uint32_t bits, unsigned count,
                                       unsigned first = 0)
    {
        SummaryRecordWriter r;
        r.Header(version, w0, bits, count);
        if (version >= 4)
            r.U32(0xCAFEF00D);
        for (unsigned i = 0; i < count; ++i)
        {
            r.U16(100 + first + i);
            r.U16(200 + first + i);
            if (version >= 6)
                r.U8(30 + first + i);
        }
        return r.bytes;
    }
};
