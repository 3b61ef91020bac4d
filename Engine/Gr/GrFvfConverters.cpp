// The fast paths of vertex conversion: one converter per common (dest, source, transform)
// triple, registered in a fixed order on the registry's first use.
#include "Engine/Gr/GrFvfLocal.h"

#include "Base/Rtl/Cpu.h"
#include "Base/Rtl/Err.h"

#include <atomic>

namespace
{

// The widest vectors the converters may use (GrFvfSetWidthForTests).
std::atomic<unsigned> s_widthLimit{512};

bool IGrFvfWideOn()
{
    // Relaxed order is enough because the limit guards no other data. Any limit below 512 turns
    // the wide kernels off, and the test runs on each Convert call, so a change takes effect from
    // the next one.
    return s_widthLimit.load(std::memory_order_relaxed) >= 512 && CpuHas(CPU_AVX512);
}

template <GrFvf D, GrFvf S, uint32_t X>
class CGrFvfFastPath final : public CGrFvfConverter
{
public:
    CGrFvfFastPath() : CGrFvfConverter(D, S, X) {}

    // The wide kernel takes a first run of vertices, then one of three loops, chosen at compile
    // time, finishes the rest: no transform, one matrix for all, or a matrix per group.
    void Convert(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, unsigned count,
                 const GrMatrix* matrices) const override
    {
        constexpr GrFvfFixedFormats<D, S, X != 0> formats{};
        constexpr unsigned destStride = GrFvfStrideOf(D);
        constexpr unsigned sourceStride = GrFvfStrideOf(S);
        // The wide kernel, where there is one, stops short of the buffers' ends.
        if (IGrFvfWideOn())
        {
            const unsigned done = IGrFvfConvertWide(D, S, X, dest, source, count, matrices);
            dest += (size_t)done * destStride;
            source += (size_t)done * sourceStride;
            // done must not exceed count, or the unsigned subtraction wraps. If 96 of 100 vertices
            // are done, both cursors move 96 strides and the loop below converts 4; with 0 done it
            // converts them all.
            count -= done;
        }
        if constexpr (!X)
        {
            for (unsigned i = 0; i < count; ++i, dest += destStride, source += sourceStride)
                IGrFvfConvertVertex(dest, source, formats, nullptr);
        }
        else if constexpr (!(S & GR_FVF_GROUP))
        {
            GrFvfColumns columns;
            // One matrix serves every vertex, so its columns are built once, ahead of the loop.
            // This reads matrices[0] even when count is 0.
            IGrFvfColumns(&columns, matrices[0]);
            for (unsigned i = 0; i < count; ++i, dest += destStride, source += sourceStride)
                IGrFvfConvertVertex(dest, source, formats, &columns);
        }
        else
        {
            // Group matrices in column form, made the first time a vertex names them.
            GrFvfColumns columns[256];
            // A group index is one byte, so 256 entries cover every value. The columns start
            // uninitialised, and only these flags tell which are valid; clearing them is far
            // cheaper than filling 16 KB of columns.
            bool made[256] = {};
            for (unsigned i = 0; i < count; ++i, dest += destStride, source += sourceStride)
            {
                const unsigned index = IGrFvfGroupIndex(source, S);
                // For groups 3, 3, 7 the columns are built at the first and third vertex. Only
                // matrices that a vertex names are read, so the array need reach no further than
                // the highest index used.
                if (!made[index])
                {
                    IGrFvfColumns(&columns[index], matrices[index]);
                    made[index] = true;
                }
                IGrFvfConvertVertex(dest, source, formats, &columns[index]);
            }
        }
        // destTerm comes from the caller's table stride and dest from this class's constant one,
        // so this checks both strides and the vertex count of the wide and plain parts together.
        ASSERT(dest == destTerm);
    }
};

template <GrFvf D, GrFvf S, uint32_t X>
void IGrFvfRegister(GrFvfConverterHash* hash)
{
    // The registry links to this object through its m_link, so it must outlive the call; being
    // static, it does. A triple may be listed only once, because a repeat would add the same
    // object again.
    static CGrFvfFastPath<D, S, X> s_converter;
    hash->Add(&s_converter, s_converter.m_hashKey);
}

// Letters: P position, G group, N normal, T tangent, B bitangent, F tangent frame, UVn sets.
constexpr GrFvf P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, T = GR_FVF_TANGENT,
                B = GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;
// UVn stands for sets 0 to n-1, not for the nth set alone: UV3 is 0x700.
constexpr GrFvf UV1 = GR_FVF_TEXCOORDS(1), UV2 = GR_FVF_TEXCOORDS(2), UV3 = GR_FVF_TEXCOORDS(3),
                UV4 = GR_FVF_TEXCOORDS(4);

} // namespace

unsigned GrFvfSetWidthForTests(unsigned bits)
{
    s_widthLimit.store(bits, std::memory_order_relaxed);
    // The result is what is really in use: asking for 256, or for 512 on a processor without
    // AVX-512, returns 0.
    return IGrFvfWideOn() ? 512 : 0;
}

// The template arguments run destination, source, transform. Every entry that drops G has
// transform 1, as the converter's constructor demands.
void IGrFvfRegisterConverters(GrFvfConverterHash* hash)
{
    // Dropping and zero-filling normals, and transforms by the first or the group matrix.
    IGrFvfRegister<P, P | N, 0>(hash);
    IGrFvfRegister<P | N, P, 0>(hash);
    IGrFvfRegister<P | N, P | G | N, 1>(hash);
    IGrFvfRegister<P | UV1, P | N | UV1, 0>(hash);
    IGrFvfRegister<P | N | UV1, P | UV1, 0>(hash);
    IGrFvfRegister<P | N | UV1, P | N | UV1, 1>(hash);
    IGrFvfRegister<P | UV1, P | G | UV1, 1>(hash);
    IGrFvfRegister<P | N | UV1, P | G | N | UV1, 1>(hash);
    IGrFvfRegister<P | UV2, P | N | UV2, 0>(hash);
    IGrFvfRegister<P | N | UV2, P | UV2, 0>(hash);
    IGrFvfRegister<P | N | UV2, P | N | UV2, 1>(hash);
    IGrFvfRegister<P | N | UV2, P | G | N | UV2, 1>(hash);
    IGrFvfRegister<P | UV3, P | N | UV3, 0>(hash);
    IGrFvfRegister<P | N | UV3, P | UV3, 0>(hash);
    IGrFvfRegister<P | N | UV3, P | N | UV3, 1>(hash);
    IGrFvfRegister<P | N | UV3, P | G | N | UV3, 1>(hash);
    IGrFvfRegister<P | UV4, P | N | UV4, 0>(hash);
    IGrFvfRegister<P | N | UV4, P | UV4, 0>(hash);
    IGrFvfRegister<P | N | UV4, P | N | UV4, 1>(hash);
    IGrFvfRegister<P | N | UV4, P | G | N | UV4, 1>(hash);

    // Dropping texture sets.
    IGrFvfRegister<P | N, P | N | UV1, 0>(hash);
    IGrFvfRegister<P | N, P | N | UV2, 0>(hash);
    IGrFvfRegister<P | N, P | N | UV3, 0>(hash);
    IGrFvfRegister<P | N, P | N | UV4, 0>(hash);
    IGrFvfRegister<P | N, P | G | N | UV1, 1>(hash);
    IGrFvfRegister<P | N, P | G | N | UV2, 1>(hash);
    IGrFvfRegister<P | N, P | G | N | UV3, 1>(hash);
    IGrFvfRegister<P | N, P | G | N | UV4, 1>(hash);

    // Adding and dropping texture sets.
    IGrFvfRegister<P | N | UV3, P | N | UV1, 0>(hash);
    // The added set is written as zero: 40 source bytes become 48, the last 8 of them zero. In the
    // opposite direction the surplus set is stepped over.
    IGrFvfRegister<P | N | UV3, P | N | UV2, 0>(hash);
    IGrFvfRegister<P | N | UV1, P | N | UV2, 0>(hash);
    IGrFvfRegister<P | N | UV3, P | N | UV1, 1>(hash);
    IGrFvfRegister<P | N | UV3, P | N | UV2, 1>(hash);
    IGrFvfRegister<P | N | UV1, P | N | UV2, 1>(hash);

    // Packing tangent frames.
    IGrFvfRegister<P | F | UV1, P | N | T | B | UV1, 0>(hash);
    IGrFvfRegister<P | F | UV2, P | N | T | B | UV2, 0>(hash);
    IGrFvfRegister<P | F | UV2, P | G | N | T | B | UV2, 1>(hash);
    // The group is kept, so nothing is transformed: the index is copied and the frame packed from
    // the untransformed directions. A vertex shrinks from 68 to 44 bytes.
    IGrFvfRegister<P | G | F | UV2, P | G | N | T | B | UV2, 0>(hash);
    IGrFvfRegister<P | F | UV3, P | N | T | B | UV3, 0>(hash);
    IGrFvfRegister<P | F | UV3, P | G | N | T | B | UV3, 1>(hash);
    IGrFvfRegister<P | G | F | UV3, P | G | N | T | B | UV3, 0>(hash);
    IGrFvfRegister<P | F | UV4, P | G | N | T | B | UV4, 1>(hash);
    IGrFvfRegister<P | G | F | UV4, P | G | N | T | B | UV4, 0>(hash);
    IGrFvfRegister<P | F | UV4, P | N | T | B | UV4, 0>(hash);
}
