// Map chunk record streams: tagged records with or without lengths.
#include "Engine/Map/Services/MsChunk.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"

#include <bit>

namespace
{

// Records in these stages have a tag byte and a 32-bit length before their data; in the others the
// tag byte stands alone.
bool IMsHasLength(unsigned stage)
{
    return stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOATED;
}

} // namespace

// The cursor passes the header even when the tag is a different one, and stays put only when the
// header itself does not fit. Without lengths, bytes must be null because there is nothing to
// report.
bool MsChunkReadTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag, uint32_t* bytes)
{
    ASSERT_TEXT(tag < 256, "tag < 256");
    const uint8_t* p = *cursor;
    if (!IMsHasLength(stage))
    {
        ASSERT_TEXT(bytes == nullptr, "bytes == NULL");
        if (!MsFits(p, end, 1))
            return false;
        *cursor = p + 1;
        return p[0] == tag;
    }
    if (!MsFits(p, end, MS_CHUNK_HEADER_BYTES))
        return false;
    *cursor = p + MS_CHUNK_HEADER_BYTES;
    if (p[0] != tag)
        return false;
    const uint32_t length = LeLoad32(p + 1);
    if (bytes)
        *bytes = length;
    // The length is already stored and the cursor moved when this fails, so callers must check the
    // result before using either.
    return MsFits(*cursor, end, length);
}

// Takes whatever tag comes next. In a stage without lengths bytes is left unwritten, and the
// caller must know the record's size from its tag.
bool MsChunkReadNext(unsigned stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* bytes)
{
    const uint8_t* p = *cursor;
    if (!IMsHasLength(stage))
    {
        if (!MsFits(p, end, 1))
            return false;
        *cursor = p + 1;
        *tag = p[0];
        return true;
    }
    if (!MsFits(p, end, MS_CHUNK_HEADER_BYTES))
        return false;
    *cursor = p + MS_CHUNK_HEADER_BYTES;
    *tag = p[0];
    const uint32_t length = LeLoad32(p + 1);
    if (bytes)
        *bytes = length;
    return MsFits(*cursor, end, length);
}

bool MsChunkSkip(unsigned stage, const uint8_t** cursor, const uint8_t* end)
{
    // Without a length there is no telling where the record ends.
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    const uint8_t* p = *cursor;
    if (!MsFits(p, end, MS_CHUNK_HEADER_BYTES))
        return false;
    const uint32_t length = LeLoad32(p + 1);
    const bool fits = MsFits(p + MS_CHUNK_HEADER_BYTES, end, length);
    // A record running past the end leaves the cursor at the end: callers stop there.
    *cursor = fits ? p + MS_CHUNK_HEADER_BYTES + length : end;
    return fits;
}

void MsChunkWriteTag(unsigned stage, unsigned tag, uint32_t length, uint32_t* lengthOffset, TArray<uint8_t>* out)
{
    ASSERT_TEXT(tag < 256, "tag < 256");
    if (!IMsHasLength(stage))
    {
        out->Add((uint8_t)tag);
        return;
    }
    // The length field follows the tag byte: with 10 bytes in out, the tag goes to 10, the length
    // to 11 to 14 and the data starts at 15. An offset stays valid when the array grows, as a
    // pointer might not.
    if (lengthOffset)
        *lengthOffset = out->Count() + 1;
    out->Add((uint8_t)tag);
    LeAppend32(out, length);
}

// Call it right after the record's data, before anything else is appended, since all bytes behind
// the length field are counted. With the field at 11 and 35 bytes in out, the length is 35 - 11 -
// 4 = 20.
void MsChunkPatchLength(unsigned stage, uint32_t lengthOffset, TArray<uint8_t>* out)
{
    ASSERT_TEXT(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERT(lengthOffset + 4 <= out->Count());
    LeStore32(out->Ptr() + lengthOffset, out->Count() - lengthOffset - 4);
}

// As in the readers below, input that is too short leaves both the cursor and the value untouched.
bool MsReadU8(const uint8_t** cursor, const uint8_t* end, uint8_t* value)
{
    if (!MsFits(*cursor, end, 1))
        return false;
    *value = **cursor;
    *cursor += 1;
    return true;
}

bool MsReadU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value)
{
    if (!MsFits(*cursor, end, 2))
        return false;
    *value = LeLoad16(*cursor);
    *cursor += 2;
    return true;
}

bool MsReadU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value)
{
    if (!MsFits(*cursor, end, 4))
        return false;
    *value = LeLoad32(*cursor);
    *cursor += 4;
    return true;
}

// Goes through the integer reader, so floats share its byte order and bounds check, and the bits
// are kept exactly.
bool MsReadF32(const uint8_t** cursor, const uint8_t* end, float* value)
{
    uint32_t bits;
    if (!MsReadU32(cursor, end, &bits))
        return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

// The counterpart of MsReadF32: the same four bytes, with no rounding on the way.
void MsWriteF32(TArray<uint8_t>* out, float value)
{
    LeAppend32(out, std::bit_cast<uint32_t>(value));
}
