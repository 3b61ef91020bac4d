// The adapter's life: loading the library, the agent shape, the mesh, and the error handler.
#include "Engine/Map/PathEngine/PeLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

namespace
{

// The agent's outline, in the library's integer units.
constexpr int32_t PE_SHAPE[] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};

} // namespace

// Null texts are logged as empty strings; the returned 0 is what lets the library continue.
int MapPeErrorHandler::Handle(const char* type, const char* description, const char* const*)
{
    LogMsgW(LOG_ERROR, u"Path error (%S): %S", type ? type : "", description ? description : "");
    return 0;
}

// Never returns null: each failed step leaves the later fields null, and the other functions test
// those fields.
MapPeObject* MapPeCreate()
{
    MapPeObject* pe = new MapPeObject;
    pe->module = PeModuleLoad("PathEngine.dll");
    if (!pe->module)
        return pe;
    pe->entry = (PeEntryProc)PeModuleGetOrdinal(pe->module, 1);
    if (!pe->entry)
    {
        // Without the entry point the module is of no use, so it is unloaded and the adapter looks
        // as if the library were missing.
        PeModuleFree(pe->module);
        pe->module = nullptr;
        return pe;
    }
    // Made before the root, because the entry point takes the handler as its argument.
    pe->errorHandler = new MapPeErrorHandler;
    pe->root = pe->entry(pe->errorHandler);
    // Six corners, stored as twelve x, y values.
    if (pe->root)
        pe->shape = pe->root->CreateShape(6, PE_SHAPE);
    return pe;
}

MapPeObject* MapPeCreateFromData(uint32_t bytes, const void* data)
{
    MapPeObject* pe = MapPeCreate();
    // A missing library or empty data still counts as success here, so the caller gets an adapter
    // without a mesh.
    if (!MapPeLoadMesh(pe, bytes, data))
    {
        MapPeDestroy(pe);
        return nullptr;
    }
    return pe;
}

void MapPeDestroy(MapPeObject* pe)
{
    if (!pe)
        return;
    if (pe->shape)
        pe->shape->Destroy();
    if (pe->root)
        pe->root->Release();
    // The module takes its root with it; the handler outlives both.
    PeModuleFree(pe->module);
    delete pe->errorHandler;
    delete pe;
}

bool MapPeHasMesh(const MapPeObject* pe)
{
    // Accepts a null adapter, so a map without one can be queried.
    return pe && pe->mesh;
}

bool MapPeLoadMesh(MapPeObject* pe, uint32_t bytes, const void* data)
{
    if (pe->mesh)
    {
        pe->root->Release();
        pe->mesh = nullptr;
    }
    if (!bytes || !pe->root)
        return true;
    pe->mesh = pe->root->LoadMeshFromBuffer("tok", (const char*)data, bytes, nullptr);
    if (!pe->mesh)
        return false;
    // Prepared for the same shape that the walk and path queries pass, before either can run on
    // this mesh.
    pe->mesh->PrepareCollision(pe->shape, nullptr);
    pe->mesh->PreparePathfinding(pe->shape, nullptr);
    return true;
}

PePosition IMapPePosition(PeMesh* mesh, double x, double y)
{
    // Rounding goes through float, which holds whole numbers exactly only up to 16777216.
    return mesh->PositionFor3D(MathRound((float)x), MathRound((float)y), 50000);
}
