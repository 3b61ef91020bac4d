// Seeds of the model file fuzz targets, written by the test-side model writer: packed files for
// MdlBloatFuzz (<dir>/mdlBloat) and expanded files for MdlLoadFuzz (<dir>/mdlLoad).
#include "Tests/Support/ModelFileWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Neither folder is created here: fopen fails when the path's folder is missing, and that seed is
// then skipped without a message, so both subfolders must exist before the run.
void Write(const std::string& path, const mdlfile::Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::string dir = argv[1];
    std::vector<mdlfile::Model> models = {mdlfile::EverySection(2), mdlfile::EverySection(5)};
    // Levels of detail and a cloth of two levels.
    mdlfile::Model lod;
    mdlfile::Geometry g;
    g.lod1 = 0.5f;
    g.lod2 = 2.0f;
    g.geosets = {mdlfile::GridGeoset(6, 6.0f, 1)};
    g.geosets[0].seams = {{0, 1, 2}};
    mdlfile::Cloth cloth;
    cloth.flags = 0;
    cloth.lockCount = 2;
    cloth.lockData = {0, 1};
    // Two vertices per column with y running fastest, so (x, y) is vertex 2 * x + y, 14 in all;
    // the height grows with x squared, from 0 to 0.36 at x = 6, which keeps the strip from being
    // flat.
    for (unsigned x = 0; x <= 6; ++x)
        for (unsigned y = 0; y < 2; ++y)
            cloth.vertices.insert(cloth.vertices.end(), {(float)x, (float)y, 0.01f * (float)(x * x)});
    // Two triangles per cell between columns x and x + 1; the last cell, x = 5, gives 10, 12, 11
    // and 11, 12, 13, ending on the last vertex.
    for (uint16_t x = 0; x < 6; ++x)
        cloth.indices.insert(cloth.indices.end(), {(uint16_t)(2 * x), (uint16_t)(2 * x + 2), (uint16_t)(2 * x + 1),
                                                   (uint16_t)(2 * x + 1), (uint16_t)(2 * x + 2), (uint16_t)(2 * x + 3)});
    cloth.bend = 1;
    g.cloths = {cloth};
    g.layered = {mdlfile::LayeredMtl{}};
    lod.geometry = g;
    lod.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
    models.push_back(lod);
    mdlfile::Model borrowing;
    borrowing.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
    // The same id MdlBloatFuzz expands its first file under.
    borrowing.borrowed = {mdlfile::ArchiveName(0x3001)};
    models.push_back(borrowing);
    // One number names the same model in both folders, seed0 to seed3.
    for (size_t i = 0; i < models.size(); ++i)
    {
        Write(dir + "/mdlBloat/seed" + std::to_string(i), mdlfile::Packed(models[i]));
        Write(dir + "/mdlLoad/seed" + std::to_string(i), mdlfile::Expanded(models[i]));
    }
    return 0;
}
