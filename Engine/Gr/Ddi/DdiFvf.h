// Vertex format mapping: a GrFvf (GrFvf.h) as the Direct3D 9 back end's FVF code with its
// vertex declaration, and as the OpenGL ES back end's attribute arrays. Both read the layout the
// graphics core writes: position, group, normal, diffuse, tangent, bitangent, tangent frame,
// texture sets. The tangent data has three FVF bits of the program's own above Direct3D's.
//
// The mappings are pure functions (any thread); setting a format goes through the device
// interface of the back end and runs on its thread. Misuse (a tangent frame beside separate tangent data, bits no
// table entry covers) is an assertion.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiState.h"
#include "Engine/Gr/GrFvf.h"

constexpr uint32_t D3DFVF_TANGENT = 0x10000;
constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;
constexpr uint32_t D3DFVF_OWN_MASK = 0x70000; // a code with none of these is a plain Direct3D FVF

constexpr unsigned DDI_MAX_DECL_ELEMENTS = 17; // 8 fields, 8 texture sets and the end

uint32_t IDx9FvfFromGrFvf(GrFvf grFvf);
// The declaration of an FVF code, D3DDECL_END included; returns the element count written.
unsigned IDx9FvfBuildDeclaration(uint32_t code, D3dVertexElement* elements);

constexpr uint32_t DDI_GL_FLOAT = 0x1406;
constexpr uint32_t DDI_GL_UNSIGNED_BYTE = 0x1401;

// One vertex attribute array of the OpenGL ES back end.
struct DdiGlAttrib
{
    uint32_t index;
    uint32_t size; // components
    uint32_t type; // DDI_GL_FLOAT or DDI_GL_UNSIGNED_BYTE
    uint32_t normalized;
    uint32_t offset;
};
constexpr unsigned DDI_MAX_GL_ATTRIBS = 16;

// The arrays of a layout, attribute indices from 0 in layout order; returns their count and
// the stride.
unsigned IGlFvfAttribs(GrFvf grFvf, DdiGlAttrib* attribs, unsigned* stride);
// The attribute index of a field (one GrFvf bit): the attributes of the present fields before it,
// the tangent frame counting three.
uint32_t IGlFvfAttribIndex(GrFvf grFvf, uint32_t field);

// ---- Making a format current -------------------------------------------------------------------

// The Direct3D 9 device calls of vertex formats (the Direct3D 9 back end implements them).
class IDx9FvfDevice
{
public:
    virtual DdiResult SetFvf(uint32_t code) = 0;
    // A new declaration, or null when creation failed.
    virtual void* CreateVertexDeclaration(const D3dVertexElement* elements) = 0;
    virtual DdiResult SetVertexDeclaration(void* declaration) = 0;
    virtual void ReleaseVertexDeclaration(void* declaration) = 0;

protected:
    ~IDx9FvfDevice() = default;
};

// The declarations of a context by FVF code, made on first need.
struct Dx9FvfCache
{
    struct Entry
    {
        uint32_t code;
        void* declaration;
    };
    TArray<Entry> entries{8};
};

// Makes the format current: a plain Direct3D code through SetFvf, one with tangent data through
// its (cached) declaration; a declaration that cannot be created leaves the format unset.
void IDx9FvfSet(Dx9FvfCache* cache, IDx9FvfDevice* device, uint32_t code);
// Releases every cached declaration (the device's default-pool resources go).
void IDx9FvfDestroyCache(Dx9FvfCache* cache, IDx9FvfDevice* device);

// The attribute calls of the OpenGL ES back end.
class IGlAttribSink
{
public:
    virtual void EnableVertexAttribArray(uint32_t index) = 0;
    virtual void VertexAttribPointer(uint32_t index, uint32_t size, uint32_t type, uint32_t normalized,
                                     uint32_t stride, uintptr_t pointer) = 0;

protected:
    ~IGlAttribSink() = default;
};

// Enables and points the attribute arrays of a layout for vertices at `base` (a buffer offset).
void IGlFvfSet(IGlAttribSink* sink, GrFvf fvf, uintptr_t base);
