// The map compiler's steps for a map's path data (ContentMapPath.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The checksum a client map's stripped path chunk must carry: the map (written with any checksum)
// expanded as the client expands it, and the checksum of the path data built. The model files the
// map's props name must be in the default archive, as they are on the client. False with the
// reason in *error when the map does not expand or builds no path data.
bool ContentMapPathChecksum(const std::vector<uint8_t>& map, uint32_t* checksum, std::string* error);

// The walkable area a server checks movement against, as text the realm reads (RealmWalk.h): the
// path data's start points ("start x y") and the trapezoids of its ground path map ("trapezoid
// yBottom yTop xBottomLeft xBottomRight xTopLeft xTopRight"), built as the client builds them; an
// empty text for a map without path data.
bool ContentMapWalkable(const std::vector<uint8_t>& map, std::string* out, std::string* error);
