// The fuzz targets' reader of their input: little-endian values taken from the front, zeros once
// the input is used up, so a target never reads past its end and a short input still runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzBytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Half()
    {
        const uint16_t low = Byte(); // two statements: the low byte is read first
        return (uint16_t)(low | Byte() << 8);
    }
    uint32_t Word()
    {
        const uint32_t low = Half();
        return low | (uint32_t)Half() << 16;
    }
    // Any float, the bits as they come: infinities, NaNs and denormals included.
    float Float()
    {
        const uint32_t bits = Word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};
