// Model effect files: reading, checking and converting their layers.
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/MdlLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

namespace
{

constexpr uint32_t AMET_TAG = 0x54454D41; // 'A', 'M', 'E', 'T'
constexpr unsigned AMET_MIN_BYTES = 13;

// The target of the self-relative offset at `at`, when `count` words starting there lie in the file.
bool IAmetTarget(const uint8_t* data, unsigned bytes, uint64_t at, uint64_t count, uint64_t* target)
{
    // The sums are 64-bit, so a large offset cannot wrap past these checks.
    if (at + 4 > bytes)
        return false;
    *target = at + LeLoad32(data + at);
    // The target is compared first, so the subtraction cannot go below zero, and dividing the
    // remaining bytes avoids the overflow count * 4 could have. In a 100-byte file a target of 60
    // leaves room for 10 words.
    return *target <= bytes && count <= (bytes - *target) / 4;
}

// Walks every layer: convert(blend, flags, index) on each, or only checks with convert null.
template <typename CONVERT>
bool IAmetWalk(uint8_t* data, unsigned bytes, CONVERT convert)
{
    // The fixed fields read here end at byte 31, so the caller must have made sure of 32 bytes.
    const uint32_t effects = LeLoad32(data + 16);
    uint64_t table;
    if (!IAmetTarget(data, bytes, 28, effects, &table))
        return false;
    for (uint32_t e = 0; e < effects; ++e)
    {
        uint64_t record;
        // Count 0 checks just the record's start; its 28 bytes, up to the texture offset at 24,
        // are tested separately.
        if (!IAmetTarget(data, bytes, table + 4 * e, 0, &record) || record + 28 > bytes)
            return false;
        const uint32_t layers = LeLoad32(data + record + 4);
        uint64_t blends, flags, textures;
        if (!IAmetTarget(data, bytes, record + 8, layers, &blends) ||
            !IAmetTarget(data, bytes, record + 20, layers, &flags) ||
            !IAmetTarget(data, bytes, record + 24, layers, &textures))
            return false;
        for (uint32_t l = 0; l < layers; ++l)
            if (!convert(data + blends + 4 * l, data + flags + 4 * l, data + textures + 4 * l))
                return false;
    }
    return true;
}

} // namespace

// Appending may move the array, so the start is kept as an index and turned into a pointer
// afterwards. A file refused by the checks leaves its bytes appended and *data null.
bool AmetLoad(const char16_t* fileName, TArray<uint8_t>* buffer, uint8_t** data)
{
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(buffer, "dataBuffer");
    ASSERT_TEXT(data, "data");
    *data = nullptr;
    HFile file = FileOpen(fileName, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
    if (!file)
        return false;
    const unsigned start = buffer->Count();
    unsigned bytes = 0;
    const void* contents = FileLockData(file, &bytes);
    MdlAppend(buffer, contents, bytes);
    FileUnlockData(file, contents);
    HandleClose(file);
    uint8_t* p = buffer->Ptr() + start;
    // The size test comes first and keeps the loads that follow inside the data.
    if (bytes < AMET_MIN_BYTES || LeLoad32(p) != AMET_TAG || LeLoad32(p + 4) != 1 ||
        8 + (uint64_t)LeLoad32(p + 8) >= bytes)
        return false;
    *data = p;
    return true;
}

// Walks the layers twice, first to check and then to convert. Call it once per loaded file, since
// converted values would be converted again: blend operation 1 becomes 3, and 3 would become 5.
bool MdlLoadConvertEffects(uint8_t* data, unsigned bytes)
{
    if (bytes < 32)
        return false;
    // Everything is checked before anything changes.
    const bool valid = IAmetWalk(data, bytes, [](uint8_t*, uint8_t*, uint8_t* texture)
                                 { return (int32_t)LeLoad32(texture) >= -3; });
    if (!valid)
        return false;
    return IAmetWalk(data, bytes,
                     [](uint8_t* blend, uint8_t* flags, uint8_t* texture)
                     {
                         LeStore32(blend, MdlConvertBlendOp(LeLoad32(blend)));
                         LeStore32(flags, MdlConvertShaderFlags(LeLoad32(flags)));
                         // The first walk refused every index the conversion cannot take.
                         int32_t index = 0;
                         if (!MdlConvertSpecialTexture((int32_t)LeLoad32(texture), &index))
                             return false;
                         LeStore32(texture, (uint32_t)index);
                         return true;
                     });
}
