// Internals of the model file layer: the bounded reader every parser of the module uses, the
// expansion's steps and the value tables shared by the loader and the effect files.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

#include <cstring>

// Reads little-endian fields from [p, end). A read past the end marks the reader bad and answers
// zeros (and null for blocks); callers test Ok() at their checkpoints.
class CMdlReader
{
public:
    CMdlReader(const void* data, size_t bytes) : m_p((const uint8_t*)data), m_end((const uint8_t*)data + bytes) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    size_t Left() const { return m_ok ? (size_t)(m_end - m_p) : 0; }
    bool AtEnd() const { return m_ok && m_p == m_end; }
    const uint8_t* Pos() const { return m_p; }
    const uint8_t* End() const { return m_end; }
    void Seek(const uint8_t* p)
    {
        if (p < m_p || p > m_end)
            m_ok = false;
        else
            m_p = p;
    }

    // count x size bytes, checked without overflow; null when they do not fit.
    const uint8_t* Block(uint64_t count, uint64_t size)
    {
        const uint64_t bytes = count * size;
        if (!m_ok || (size && count > (uint64_t)(m_end - m_p) / size) || bytes > (uint64_t)(m_end - m_p))
        {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_p;
        m_p += bytes;
        return at;
    }
    uint8_t U8()
    {
        const uint8_t* p = Block(1, 1);
        return p ? *p : 0;
    }
    uint16_t U16()
    {
        const uint8_t* p = Block(1, 2);
        return p ? LeLoad16(p) : 0;
    }
    uint32_t U32()
    {
        const uint8_t* p = Block(1, 4);
        return p ? LeLoad32(p) : 0;
    }
    float F32()
    {
        const uint32_t w = U32();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // A zero-terminated 8-bit string; null when no terminator lies before the end.
    const char* Str8()
    {
        if (!m_ok)
            return nullptr;
        const void* zero = memchr(m_p, 0, (size_t)(m_end - m_p));
        if (!zero)
        {
            m_ok = false;
            return nullptr;
        }
        const char* s = (const char*)m_p;
        m_p = (const uint8_t*)zero + 1;
        return s;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok = true;
};

inline float MdlLoadF32(const uint8_t* p)
{
    const uint32_t w = LeLoad32(p);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

inline void MdlStoreF32(uint8_t* p, float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    LeStore32(p, w);
}

inline void MdlAppendF32(TArray<uint8_t>* out, float f)
{
    MdlStoreF32(out->New(4), f);
}

inline void MdlAppend(TArray<uint8_t>* out, const void* data, size_t bytes)
{
    if (bytes)
        out->Append((const uint8_t*)data, (unsigned)bytes);
}

// ---- Readers of loaded arrays -------------------------------------------------------------------

// Seconds of a file into model time (10-microsecond units), truncated; negative and NaN give 0.
inline uint32_t MdlSecondsToTime(float seconds)
{
    const float t = seconds * 100000.0f;
    if (!(t > 0))
        return 0;
    return t >= 4294967295.0f ? 0xFFFFFFFFu : (uint32_t)t;
}

inline void MdlReadTimesSeconds(CMdlReader* r, uint32_t count, TArray<uint32_t>* out)
{
    const uint8_t* p = r->Block(count, 4);
    if (!p)
        return;
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = MdlSecondsToTime(MdlLoadF32(p + 4 * i));
}

inline void MdlReadFloats(CMdlReader* r, uint32_t count, TArray<float>* out)
{
    const uint8_t* p = r->Block(count, 4);
    if (!p)
        return;
    out->SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = MdlLoadF32(p + 4 * i);
}

// count records of T, each a run of 32-bit words.
template <typename T>
void MdlReadWords(CMdlReader* r, uint32_t count, TArray<T>* out)
{
    static_assert(sizeof(T) % 4 == 0);
    const unsigned words = sizeof(T) / 4;
    const uint8_t* p = r->Block(count, sizeof(T));
    if (!p)
        return;
    out->SetCount(count);
    uint8_t* dest = (uint8_t*)out->Ptr();
    for (size_t i = 0; i < (size_t)count * words; ++i)
    {
        const uint32_t w = LeLoad32(p + 4 * i);
        std::memcpy(dest + 4 * i, &w, 4);
    }
}

// ---- Expansion steps (MdlBloat*.cpp) --------------------------------------------------------------

struct MdlBloatContext;

// 3000 into 4000; *flagsWord gets the header's flags word. False when the chunk is damaged.
bool IMdlBloatGeometry(const uint8_t* data, unsigned bytes, TArray<uint8_t>* out, uint32_t* flagsWord);
// The cloth section's records (after its 8-byte prefix) into expanded records; false on damage.
bool IMdlBloatCloths(const uint8_t* data, unsigned bytes, unsigned count, TArray<uint8_t>* out);

// What the skeleton's expansion reports for the collision file and the borrowed-file list.
struct MdlBloatSkeletonInfo
{
    uint32_t signature = 0;
    TArray<uint8_t> cylinders; // count x 16 bytes
    unsigned cylinderCount = 0;
    TArray<char16_t> borrowedNames; // zero-terminated names of chunk 4008
    unsigned borrowedCount = 0;
};
// 3001 into 4001 with the sequences of the files that 3005 lists merged in.
bool IMdlBloatSkeleton(const char16_t* modelName, HRiff packed, const uint8_t* data, unsigned bytes,
                       TArray<uint8_t>* out, MdlBloatSkeletonInfo* info);

// ---- Value tables (MdlConvert.cpp) ----------------------------------------------------------------

uint32_t MdlConvertShaderFlags(uint32_t fileFlags);
uint32_t MdlConvertMaterialFlags(uint8_t fileFlags);
uint32_t MdlConvertMaterialFlags2(uint8_t fileFlags);
uint32_t MdlConvertLayeredKind(uint8_t fileKind);
uint32_t MdlConvertBlendOp(uint32_t fileOp);
uint32_t MdlConvertBlitSlot(uint8_t fileSlot, uint8_t textureRef);
// -1 to -3 stay; false for anything below -3.
bool MdlConvertSpecialTexture(int32_t index, int32_t* out);
