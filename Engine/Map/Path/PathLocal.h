// Internals shared by the path finder's files.
#pragma once

#include "Engine/Map/Path/Path.h"

constexpr unsigned MAPPATH_LOCATE_LIMIT = 49999; // steps of one point-location walk
constexpr float MAPPATH_BUFFER = 50.0f;          // how far off the map a point may be located
constexpr unsigned MAPPATH_NODE_CACHE_RESERVE = 512;
constexpr unsigned MAPPATH_SMOOTH_LIMIT = 3000;

// The mission id of the current map, 0 without one (for log lines).
uint32_t IPathMissionId();
// The current map's rectangle; false without a current map.
bool IPathMapRect(Rect* rect);
// Whether a recording is being played back (log lines are quiet then).
bool IPathIsPlayback();
uint32_t IPathBits(float value);

inline bool IPathMapEnabled(const MapPath* path, uint32_t map)
{
    return map < path->mapFlags.Count() && !(path->mapFlags[map] & 1);
}

// The funnel smoothing of a search's chain: start record to goal record (Smooth.cpp).
void IPathSmooth(MapPath* path, const MapPathPoint& start, const MapPathPoint& goal, MapPathSearchNode* startNode,
                 MapPathSearchNode* goalNode, uint32_t maxCount, uint32_t* count, MapPathPoint* out);

// Closes the debug model when there is one.
void IPathDebugModelFree(MapPath* path);
