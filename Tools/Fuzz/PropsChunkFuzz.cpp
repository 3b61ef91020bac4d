// Fuzz target of the props chunk: arbitrary bytes after a selector byte. Bit 0 clear: the bytes
// are a bloated chunk imported with the build data kept (bit 1) or skipped; bit 0 set: a stripped
// chunk expanded (with collision data from a fixed model table) and, when the expansion succeeds,
// its output imported again, which must succeed. Bits 2-4 give the dependency list's name count
// (0-7). An accepted chunk's props are listed and its collision tables read. Any fault shows as a
// sanitizer report or an abort; refusals are expected and only logged. Run with
// FUZZ_PROPS_SEEDS=<dir> it writes seed chunks from the test-side writer there instead.
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Props/PropsCollision.h"

#include "Tests/Support/PropsChunkWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const std::vector<std::u16string> s_propNames = {u"a.mdl", u"b.mdl", u"c.mdl", u"d.mdl",
                                                 u"e.mdl", u"f.mdl", u"g.mdl"};

// Models a, c, e have collision data with layers and portals; b has only cylinders; the rest none.
unsigned FuzzCollision(const char16_t* name, TArray<PropsCollisionVertex>* vertices, TArray<PropsCylinder>* cylinders)
{
    const char16_t c = name[0];
    if (c == u'a' || c == u'c' || c == u'e')
    {
        const PropsCollisionVertex v[] = {{1, 0, 0, 0, 0, 0, 0},    {1, 0, 0, 0, 10, 0, 0},  {1, 2, 0, 0, 20, 0, 0},
                                          {0, 1, 1, 2, 0, -10, 0},  {0, 2, 0, 0, 10, -10, 0}, {2, 2, 3, 1, 5, 5, -50}};
        for (const PropsCollisionVertex& x : v)
            vertices->Add(x);
    }
    if (c != u'g')
        cylinders->Add({0, 40, 100, 0});
    return PROPS_COLLISION_READ;
}

std::u16string NameList(unsigned count)
{
    std::u16string list;
    for (unsigned i = 0; i < count; ++i)
        list += s_propNames[i] + u'\0';
    return list + u'\0';
}

void WriteSeed(const char* folder, const char* name, const mapfile::Bytes& payload, uint8_t selector)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(&selector, 1, 1, f);
        fwrite(payload.data(), 1, payload.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    propschunk::Chunk c;
    c.stripped = {{0, 100, 200, 0, 1, 2, 3, 128, 0, {{-5, -5}, {5, 5}}},
                  {2, 1000, 2000, -10, 0, 0, 64, 127, 0x40, {}},
                  {1, 3000, 3000, 0, 0, 0, 0, 0, 0x01, {{0, 0}}}};
    c.ids = {{77, 1}, {90, 2}};
    c.textures = std::vector<propschunk::Texture>{{2, 0}, {0, 40}};
    WriteSeed(folder, "props.strip", propschunk::Write(c, mapfile::STAGE_STRIP), 1 | 3 << 2);
    propschunk::Chunk b;
    b.bloated = {{0, {10, 20, 0}}, {1, {30, 40, 0}, {0, 0, -1}, {0, 1, 0}, 2, 50, 0x12, {{1, 2}, {3, 4}}}};
    b.points = {{1, 2, 3, 1, 2, 0, 0}};
    b.layers = {0, 1};
    b.portals = {{1, 2}, {3, 4}};
    b.ids = {{5, 0}};
    WriteSeed(folder, "props.bloated", propschunk::Write(b, mapfile::STAGE_BLOATED), 2 | 2 << 2);
}

void Exercise(Props* props)
{
    TArray<PropInfo> info(16);
    PropsGetInfo(props, &info);
    TArray<PropCollisionPoint> points(16);
    TArray<PropsPortalPoint> portals(16);
    PropsGetCollision(props, &points, &portals);
    unsigned layers = 0;
    const uint16_t* table = PropsGetLayerProps(props, &layers);
    for (unsigned i = 0; i < layers; ++i)
        (void)table[i];
    for (uint32_t id = 0; id < 8; ++id)
        PropsFindById(props, id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_seeded = false;
    if (!s_seeded)
    {
        s_seeded = true;
        if (const char* folder = getenv("FUZZ_PROPS_SEEDS"))
        {
            WriteSeeds(folder);
            exit(0);
        }
        PropsSetCollisionSource(FuzzCollision);
    }
    if (size < 2)
        return 0;
    const std::u16string names = NameList((data[0] >> 2) & 7);
    const Rect map = {0, 0, 6144, 6144};
    if (data[0] & 1)
    {
        TArray<uint8_t> out(256);
        if (!PropsBloat((unsigned)(size - 1), data + 1, names.c_str(), nullptr, &out))
            return 0;
        Props* props = PropsImport(map, out.Count(), out.Ptr(), names.c_str(), true);
        if (!props)
            abort(); // the expansion's own output must import
        Exercise(props);
        PropsDestroy(props);
        return 0;
    }
    Props* props = PropsImport(map, (unsigned)(size - 1), data + 1, names.c_str(), (data[0] & 2) != 0);
    if (!props)
        return 0;
    Exercise(props);
    PropsDestroy(props);
    return 0;
}
