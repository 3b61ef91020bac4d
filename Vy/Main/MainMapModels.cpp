// The engine model as the map reaches it: the data flags its surface kinds read and the meshes of
// overlays laid on props. The model layer keeps its own level-of-detail choice and view, so the
// map's forcing counters, view and texture variant reach nothing yet.
#include "Engine/Map/MapComponent.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"
#include "Vy/Main/MainLocal.h"

void MainRegisterMapModels()
{
    MapModelServices s = {};
    s.forceAnimUpdate = [](bool) {};
    s.forceFullAnimRate = [](bool) {};
    s.forceFullTextures = [](bool) {};
    s.setTextureVariant = [](uint32_t) {};
    s.setView = [](const Vec3&, const Vec3&) {};
    s.getDataFlags = ModelGetDataFlags;
    s.buildDecalGeoset = [](HModel model, const Vec3& point, uint32_t layer, float radius, HGrGeoset* geoset,
                            uint32_t* checksum)
    {
        uint32_t changed = 0;
        return ModelBuildDecalGeoset(model, point, layer, radius, geoset, checksum, &changed);
    };
    MapRegisterModels(s);
}
