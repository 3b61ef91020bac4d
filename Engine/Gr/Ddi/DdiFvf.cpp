/*
 * Turns a GrFvf into the layout each back end needs: a Direct3D 9 FVF code, expanded to a vertex
 * declaration when it carries tangent bits, or a run of OpenGL ES attributes with offsets and a
 * stride. On the Direct3D path the code is made first and then handed to IDx9FvfSet, which keeps
 * created declarations in a cache the caller owns; the GL path works its arrays out again on each
 * call. Both walk the fields in the same order, because the same vertex bytes are read through
 * either.
 */
#include "Engine/Gr/Ddi/DdiFvf.h"

#include "Base/Rtl/Err.h"

namespace
{

struct IFvfMap
{
    uint32_t grBits;
    uint32_t d3dBits;
};

// Order matters: a matched entry clears its bits, so position with group has to be tried before
// position alone. Otherwise the group bit would be left over and trip the assertion at the end of
// IDx9FvfFromGrFvf.
constexpr IFvfMap s_fvfMap[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

// Fields in the order the graphics core lays them out, with their GL attribute form.
struct IField
{
    uint32_t bit;
    uint32_t attribs;
    uint32_t size;
    uint32_t type;
    uint32_t normalized;
    uint32_t bytes; // per attribute
};

// The row order fixes both the byte offsets and the attribute indices, and the shader translator
// uses those indices as input locations. Byte fields are fetched in memory order, so swapping red
// and blue back is left to the shader.
constexpr IField s_fields[] = {
    {GR_FVF_POSITION, 1, 3, DDI_GL_FLOAT, 0, 12},
    {GR_FVF_GROUP, 1, 4, DDI_GL_UNSIGNED_BYTE, 1, 4},
    {GR_FVF_NORMAL, 1, 3, DDI_GL_FLOAT, 0, 12},
    {GR_FVF_DIFFUSE, 1, 4, DDI_GL_UNSIGNED_BYTE, 1, 4},
    {GR_FVF_TANGENT, 1, 3, DDI_GL_FLOAT, 0, 12},
    {GR_FVF_BITANGENT, 1, 3, DDI_GL_FLOAT, 0, 12},
    {GR_FVF_TANGENT_FRAME, 3, 4, DDI_GL_UNSIGNED_BYTE, 1, 4},
};

void IAssertFrameAlone(GrFvf fvf)
{
    ASSERT_TEXT(!(fvf & GR_FVF_TANGENT_FRAME) || !(fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)),
                "!(fvf & GR_FVF_TANGENT_FRAME) || !(fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
}

} // namespace

uint32_t IDx9FvfFromGrFvf(GrFvf grfvf)
{
    if (grfvf & GR_FVF_TANGENT_FRAME)
        ASSERT(!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)));
    const unsigned sets = GR_FVF_TEXCOORD_COUNT(grfvf);
    uint32_t code = sets << D3DFVF_TEXCOUNT_SHIFT;
    // The table covers the low byte; the texture set bits above it are already counted in sets.
    uint32_t rest = grfvf & 0xFF;
    for (const IFvfMap& entry : s_fvfMap)
        if ((rest & entry.grBits) == entry.grBits)
        {
            code |= entry.d3dBits;
            rest &= ~entry.grBits;
        }
    const bool currFlag = rest == 0;
    ASSERT(currFlag);
    return code;
}

unsigned IDx9FvfBuildDeclaration(uint32_t fvf, D3dVertexElement* elements)
{
    ASSERT(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)));
    unsigned count = 0;
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, uint16_t bytes) {
        elements[count++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
        offset = (uint16_t)(offset + bytes);
    };
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    // Position bits of 6 mean XYZB1, whose one blend value is the packed group, 4 bytes straight
    // after the position.
    if ((fvf & 0x400E) == 6)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_TANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    if (fvf & D3DFVF_TANGENT_FRAME)
    {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 4);
    }
    const unsigned sets = (fvf >> D3DFVF_TEXCOUNT_SHIFT) & 0xF;
    // The count field is 4 bits wide and could say 15; the cap keeps the texture elements to
    // eight.
    for (unsigned i = 0; i < sets && i < 8; ++i)
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (uint8_t)i, 8);
    // The end marker is part of the returned count.
    elements[count++] = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
    return count;
}

unsigned IGlFvfAttribs(GrFvf fvf, DdiGlAttrib* attribs, unsigned* stride)
{
    IAssertFrameAlone(fvf);
    unsigned count = 0;
    uint32_t offset = 0;
    for (const IField& field : s_fields)
    {
        if (!(fvf & field.bit))
            continue;
        for (uint32_t k = 0; k < field.attribs; ++k)
        {
            // Position, diffuse and one texture set give indices 0 to 2 at offsets 0, 12 and 16,
            // with a stride of 24.
            attribs[count] = {count, field.size, field.type, field.normalized, offset};
            ++count;
            offset += field.bytes;
        }
    }
    const unsigned sets = GR_FVF_TEXCOORD_COUNT(fvf);
    for (unsigned i = 0; i < sets; ++i)
    {
        attribs[count] = {count, 2, DDI_GL_FLOAT, 0, offset};
        ++count;
        offset += 8;
    }
    *stride = offset;
    return count;
}

// The result is the place the field would have, whether or not fvf contains it, so a caller has to
// test for presence itself.
uint32_t IGlFvfAttribIndex(GrFvf fvf, uint32_t fieldBit)
{
    uint32_t index = 0;
    for (const IField& field : s_fields)
    {
        if (field.bit == fieldBit)
            return index;
        if (fvf & field.bit)
            index += field.attribs;
    }
    // Texture set k is bit GR_FVF_TEXCOORD0 << k.
    ASSERT(fieldBit >= GR_FVF_TEXCOORD0 && fieldBit <= (GR_FVF_TEXCOORD0 << 7));
    // Set 0 is bit 8, hence the 8 taken off: set 2 after three field attributes gives 3 + 10 - 8 =
    // 5.
    return index + (uint32_t)__builtin_ctz(fieldBit) - 8;
}

void IDx9FvfSet(Dx9FvfCache* cache, IDx9FvfDevice* device, uint32_t code)
{
    if (!(code & D3DFVF_OWN_MASK))
    {
        DDI_CHECK_RESULT(device->SetFvf(code));
        return;
    }
    ASSERT_TEXT(!(code & D3DFVF_TANGENT_FRAME) || !(code & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
                "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
    for (const Dx9FvfCache::Entry& entry : cache->entries)
        if (entry.code == code)
        {
            DDI_CHECK_RESULT(device->SetVertexDeclaration(entry.declaration));
            return;
        }
    D3dVertexElement elements[DDI_MAX_DECL_ELEMENTS];
    IDx9FvfBuildDeclaration(code, elements);
    void* declaration = device->CreateVertexDeclaration(elements);
    // A failure is not cached, so the next call with this code tries again.
    if (!declaration)
        return;
    cache->entries.Add({code, declaration});
    DDI_CHECK_RESULT(device->SetVertexDeclaration(declaration));
}

void IDx9FvfDestroyCache(Dx9FvfCache* cache, IDx9FvfDevice* device)
{
    for (const Dx9FvfCache::Entry& entry : cache->entries)
        device->ReleaseVertexDeclaration(entry.declaration);
    cache->entries.SetCount(0);
}

void IGlFvfSet(IGlAttribSink* sink, GrFvf fvf, uintptr_t base)
{
    DdiGlAttrib attribs[DDI_MAX_GL_ATTRIBS];
    unsigned stride = 0;
    const unsigned count = IGlFvfAttribs(fvf, attribs, &stride);
    for (unsigned i = 0; i < count; ++i)
    {
        sink->EnableVertexAttribArray(attribs[i].index);
        sink->VertexAttribPointer(attribs[i].index, attribs[i].size, attribs[i].type, attribs[i].normalized, stride,
                                  base + attribs[i].offset);
    }
}
