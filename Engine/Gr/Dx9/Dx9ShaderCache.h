// The Direct3D 9 shader cache of one device context: device vertex shaders for generated requests
// (the vs_1_1 generator of Engine/Gr/Ddi/DdiShaderGen.h with its constant map) and for precompiled
// shaders entered from material data, and the precompiled shaders themselves, shared by content
// with a small id each, counted by their users, their device objects made on first use. Next to
// every device shader it keeps its constant map: pairs {constant id, first register | register
// count << 16}, engine ids 0-53 or 54 + the core's material constant id, sorted by id for
// precompiled shaders.
//
// Nothing is evicted: generated entries live with the cache, precompiled ones until their last
// release. A generated shader the device refuses is generated again with one step less (a point
// light, else a directional light, else the haze) until one is accepted or nothing is left (a null
// shader, asked again never). A precompiled vertex shader the device refuses is logged and stands
// in as the default vertex shader with the magenta pixel shader (*defaulted is set). Ids out of
// range, released ids or the wrong kind are assertions: callers pass only ids they entered.
// Render thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/D3d9/D3d9.h"
#include "Engine/Gr/Ddi.h"

class Dx9ShaderCache;

// A precompiled shader as material data carries it.
struct Dx9ShaderData
{
    const uint32_t* tokens;
    uint32_t tokenCount;
    uint32_t constCount;
    const uint32_t* registers; // per constant: first register | register count << 16
    const char* const* names;  // per constant
};

Dx9ShaderCache* Dx9ShaderCacheCreate(IDirect3DDevice9* device, DdiMatConstRegisterProc registry);
void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache);

// A generated request (vertexShaderId 0xFFFFFFFF: flags, FVF code and texture-coordinate
// generation) or a precompiled shader's id (the rest ignored).
IDirect3DVertexShader9* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache,
                                                      const TArray<uint32_t>** constMap,
                                                      uint32_t vertexShaderId, uint32_t flags,
                                                      uint32_t fvf, uint32_t texGenCount,
                                                      const uint32_t* texGen, uint32_t boneCount,
                                                      bool* defaulted = nullptr);
IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache,
                                                    const TArray<uint32_t>** constMap,
                                                    uint32_t pixelShaderId);
// The magenta pixel shader that goes with a refused vertex shader.
IDirect3DPixelShader9* Dx9ShaderCacheGetDefaultPixelShader(Dx9ShaderCache* cache);
// Enters a precompiled shader (equal content shares an id); returns its id.
uint32_t Dx9ShaderCacheAddShader(Dx9ShaderCache* cache, const Dx9ShaderData& data);
void Dx9ShaderCacheReleaseShader(Dx9ShaderCache* cache, uint32_t shaderId);
// Generated entries made so far (tests).
unsigned Dx9ShaderCacheEntryCount(const Dx9ShaderCache* cache);
