// Shared by the map view's own files only.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include <limits>

constexpr float GM_MAP_VIEW_ABSENT = std::numeric_limits<float>::infinity();
constexpr uint32_t GM_MAP_VIEW_MATERIAL_FLAGS = 0x20003E0; // every map material passes it

inline bool GmMapViewPresent(Vec2 p)
{
    return p.x != GM_MAP_VIEW_ABSENT || p.y != GM_MAP_VIEW_ABSENT;
}

// A texture of the archive by file id.
inline HGrTexture GmMapViewTexture(uint32_t fileId, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return GrTextureCreateFromFile(name, flags);
}

// A texture handle closed at the end of the expression that made it.
struct GmMapViewOwnedTexture
{
    HGrTexture h;
    ~GmMapViewOwnedTexture() { HandleCloseSafe(h); }
};

// One layer of one texture.
inline HGrMaterial GmMapViewMaterial(HGrTexture texture, int32_t op, uint32_t stage, uint32_t sort)
{
    return GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, GM_MAP_VIEW_MATERIAL_FLAGS, sort);
}
