// The adapter object and its error handler, shared by the adapter's files.
#pragma once

#include "Engine/Map/PathEngine/PeApi.h"
#include "Platform/PathEngine/PathEngine.h"

// Hands the library's reports to the log and lets the library go on.
class MapPeErrorHandler final : public PeErrorHandler
{
public:
    int Handle(const char* type, const char* description, const char* const* attributes) override;
};

struct PathEngineMesh
{
    PeRoot* root = nullptr;
    PeMesh* mesh = nullptr;
    PeShape* shape = nullptr;
    MapPeErrorHandler* errorHandler = nullptr;
    PeModule* module = nullptr;
    PeEntryProc entry = nullptr;
};

// The library's position for (x, y), asked from above every surface.
PePosition IMapPePosition(PeMesh* mesh, double x, double y);
