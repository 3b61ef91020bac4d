// Ground meshes of the path-finding library written as "tok" text, for tests and the content
// tool: integer vertices (x, y, height up) and counter-clockwise triangles over them.
// Header-only, standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pemesh
{

struct Mesh
{
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<std::array<uint32_t, 3>> faces;

    std::string Text() const
    {
        std::string s = "tok 1\nvertices " + std::to_string(vertices.size()) + "\n";
        for (const auto& v : vertices)
            s += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
        s += "faces " + std::to_string(faces.size()) + "\n";
        for (const auto& f : faces)
            s += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
        return s;
    }
};

} // namespace pemesh
