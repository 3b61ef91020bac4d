// Model clusters and preloading: ground cover draws many small models of a few kinds as one
// graphics geoset and one texture each, not as engine models; characters and their equipment ask
// ahead for the files they will need so that building them finds everything loaded.
//
// MdlClusterLoad loads the geometry of a list of files, checks that each is simple enough (one
// geoset, one material with one plain textured shader, no blit textures) and answers a duplicated
// level-0 geoset per file, the distinct textures the files name (the same path from the same
// folder shares one), each file's index into them and two flags per file (0x1 the file's flag
// 0x1000, 0x2 texture coordinates in set 0 or 1). A file that cannot be loaded, has nothing to
// draw or is too complex gets geoset 0 and index 0; too complex is logged.
//
// ModelPreload answers true when a model file is ready or needs no preload, false while its
// expanded stream is still being read; once the data is there the file's records are loaded into
// the loader's cache and held. At most 32 finished preloads are kept, the least recently asked for
// going first; pending ones are never dropped. ModelPreloadUpdate polls once per frame.
//
// All on the client's interactive context; textures and geosets are the graphics core's.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr unsigned MODEL_PRELOAD_KEEP = 32;

void MdlClusterLoad(unsigned fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, unsigned* textureIndices, HGrTexture* textures, unsigned* clusterFlags);

bool ModelPreload(const char16_t* name);
void ModelPreloadUpdate();
void ModelPreloadShutdown();
// Tests: the number of preload records, and how many of them are pending.
unsigned ModelPreloadGetCount(unsigned* pending);
