// Model drawing in sort groups: the one way models reach the screen. GrDeviceDrawModels gathers
// the visible parts of the models into 17 sort groups, orders each group by its rule (opaque
// groups by shader and texture set, nearest first; translucent groups back to front; stencil
// groups by shader and texture set), splits the walk into batches whose lights fit the device's
// 32 slots, and records each batch as DDI_CMD_DRAW_BATCH with nested shader, material and draw
// records. Nothing is flushed here.
//
// The group and depth arrays are process-wide and keep their storage between calls, so a steady
// scene allocates nothing. Rendering thread only, one call at a time.
#pragma once

#include "Engine/Gr/GrModel.h"

#include <vector>

// Flag bit 0: keep the previous call's group depths. All flags go to the gather.
void GrDeviceDrawModels(HGrDevice device, unsigned count, const HGrModel* models, uint32_t flags);

// The gather-and-sort step alone (benchmarks): sorts one group in place by its sort type (1
// opaque, 2 back to front, 3 unsorted by depth) with the depths of shader and texture-set ids.
void GrDrawModelsSortGroup(GrSubmodel** parts, unsigned count, uint32_t sortType,
                           const std::vector<float>& shaderDepth,
                           const std::vector<float>& textureSetDepth);
uint32_t GrDrawModelsGetSortType(uint32_t sortGroup);
