// Model collision queries and the collision file readers.
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/ModelLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr float MODEL_COLLISION_LIFT = 12000.0f;
constexpr uint32_t MODEL_COLLISION_CONTAINER = 2;
constexpr unsigned MODEL_COLLISION_RECORD = 16;

struct IColBuffersRec
{
    TArray<Vec3> vertices{1024};
    TArray<uint16_t> indices{1024};
};

IColBuffersRec& IColBuffers()
{
    static TLasting<IColBuffersRec> s_buffers;
    return *s_buffers;
}

uint32_t IColBits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// A chunk of the container, locked for the call.
struct IColChunk
{
    HRiff riff;
    uint32_t id;
    const uint8_t* data;
    unsigned bytes;

    IColChunk(HRiff r, uint32_t chunk) : riff(r), id(chunk)
    {
        data = (const uint8_t*)RiffChunkLock(riff, id, &bytes);
        if (!data)
            bytes = 0;
    }
    ~IColChunk()
    {
        if (data)
            RiffChunkUnlock(riff, id);
    }
    uint32_t Word(unsigned at) const { return LeLoad32(data + at); }
};

void IColAppendRecords(const IColChunk& c, unsigned at, uint32_t count, TArray<ModelCollisionRecord>* out)
{
    if (!count)
        return;
    ModelCollisionRecord* dest = out->New(count);
    memcpy(dest, c.data + at, (size_t)count * MODEL_COLLISION_RECORD);
}

// A kind word and a count of 16-byte records that all fit.
bool IColRecordsFit(const IColChunk& c, uint32_t kind, bool nonZero, uint32_t* count)
{
    if (!c.data || c.bytes < 8 || c.Word(0) != kind)
        return false;
    *count = c.Word(4);
    if (nonZero && !*count)
        return false;
    return *count <= (c.bytes - 8) / MODEL_COLLISION_RECORD;
}

template <typename READ>
void IColWithContainer(const void* data, unsigned bytes, READ read)
{
    if (!data || RiffGetType(data, bytes) != MODEL_COLLISION_CONTAINER)
        return;
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
    read(riff);
    HandleClose(riff);
}

template <typename READ>
void IColWithFile(HFile file, READ read)
{
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    read(data, bytes);
    FileUnlockData(file, data);
}

CModel* IColPlaced(HModel handle)
{
    CModel* model = IModelFromHandle(handle);
    ModelApplyPlacement(model);
    return model;
}

HGrGeoset IColMesh(const CModel* model, unsigned layer)
{
    const TArray<MdlPosMesh>& meshes = model->m_geom->posMeshes;
    return layer && layer <= meshes.Count() ? meshes[layer - 1].geoset : HGrGeoset();
}

// The corners of the triangles of mesh `layer` that a vertical cylinder of the radius through the
// point touches, in the mesh's own space, into `out` (emptied first).
void IColGather(HModel handle, const Vec3& point, unsigned layer, float radius, TArray<Vec3>* out)
{
    CModel* model = IColPlaced(handle);
    out->SetCount(0);
    if (HGrGeoset mesh = IColMesh(model, layer))
    {
        const Vec3 origin = {point.x, point.y, point.z - MODEL_COLLISION_LIFT};
        const Vec3 down = {0, 0, 1};
        GrGeosetCollectTriangles(mesh, &origin, &down, radius, out);
    }
}

void IColNothing(HGrGeoset* geoset, uint32_t* checksum)
{
    HandleCloseSafe(*geoset);
    *geoset = HGrGeoset();
    *checksum = 0;
}

// The geoset of the world-space triangle corners (at least one triangle, at most 65,535 corners),
// made anew unless the checksum says the one held has them; true when made.
bool IColMake(const TArray<Vec3>& v, HGrGeoset* geoset, uint32_t* checksum)
{
    const unsigned n = v.Count();
    uint32_t c = n;
    for (const Vec3& p : v)
        c = (c * 16) ^ IColBits(p.x) ^ IColBits(p.y) ^ IColBits(p.z);
    if (c == *checksum && *geoset)
        return false;
    TArray<uint16_t>& indices = IColBuffers().indices;
    indices.SetCount(n);
    for (unsigned i = 0; i < n; ++i)
        indices[i] = (uint16_t)i;
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, v.Ptr(), n, indices.Ptr(), 0);
    *checksum = c;
    return true;
}

// Clips the convex polygon (in, n corners) to one side of an axis-aligned line: the points whose
// coordinate `axis` (0 x, 1 y) times `sign` is at most `limit` times `sign`. Answers the corners
// written to out (room for n + 1).
unsigned IColClipSide(const Vec3* in, unsigned n, unsigned axis, float sign, float limit, Vec3* out)
{
    unsigned m = 0;
    auto inside = [&](const Vec3& p) { return sign * ((axis ? p.y : p.x) - limit) <= 0; };
    for (unsigned i = 0; i < n; ++i)
    {
        const Vec3& a = in[i];
        const Vec3& b = in[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia)
            out[m++] = a;
        if (ia != ib)
        {
            const float da = (axis ? a.y : a.x) - limit, db = (axis ? b.y : b.x) - limit;
            const float t = da / (da - db);
            Vec3 p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            (axis ? p.y : p.x) = limit; // exactly on the box's side
            out[m++] = p;
        }
    }
    return m;
}

} // namespace

// ---- Queries ----

void ModelGetCollisionGeoset(HModel handle, const Vec3& point, unsigned layer, float radius, HGrGeoset* geoset,
                             uint32_t* checksum, int* geosetChanged)
{
    ASSERT_TEXT(layer, "layer");
    ASSERT_TEXT(geoset, "geoset");
    ASSERT_TEXT(checksum, "checksum");
    ASSERT_TEXT(geosetChanged, "geosetChanged");
    TArray<Vec3>& v = IColBuffers().vertices;
    IColGather(handle, point, layer, radius, &v);
    const unsigned n = v.Count();
    if (!n || n > 0xFFFF)
    {
        IColNothing(geoset, checksum);
        *geosetChanged = 1;
        return;
    }
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, n, v.Ptr());
    *geosetChanged = IColMake(v, geoset, checksum) ? 1 : 0;
}

bool ModelBuildDecalGeoset(HModel handle, const Vec3& point, uint32_t layer, float radius, HGrGeoset* geoset,
                           uint32_t* checksum, uint32_t* geosetChanged)
{
    ASSERT_TEXT(handle, "iModel");
    ASSERT_TEXT(layer, "layer");
    ASSERT_TEXT(geoset, "geoset");
    ASSERT_TEXT(checksum, "checksum");
    ASSERT_TEXT(geosetChanged, "geosetChanged");
    // Every triangle that reaches into the box lies within its circumscribed circle's cylinder.
    TArray<Vec3>& found = IColBuffers().vertices;
    IColGather(handle, point, layer, radius * 1.41421357f, &found);
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, found.Count(), found.Ptr());
    static TLasting<TArray<Vec3>> s_decal(1024u);
    TArray<Vec3>& decal = *s_decal;
    decal.SetCount(0);
    bool full = false;
    const float x0 = point.x - radius, x1 = point.x + radius, y0 = point.y - radius, y1 = point.y + radius;
    for (unsigned t = 0; t + 3 <= found.Count() && !full; t += 3)
    {
        // A triangle clipped by four sides has at most seven corners.
        Vec3 a[8], b[8];
        unsigned n = IColClipSide(&found[t], 3, 0, -1, x0, a);
        n = IColClipSide(a, n, 0, 1, x1, b);
        n = IColClipSide(b, n, 1, -1, y0, a);
        n = IColClipSide(a, n, 1, 1, y1, b);
        for (unsigned k = 1; k + 1 < n; ++k)
        {
            const Vec3 &p = b[0], &q = b[k], &r = b[k + 1];
            // Left out: slivers with no area seen from above (walls, and corners the box cuts).
            const float area = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
            if (std::fabs(area) < 1e-4f)
                continue;
            if (decal.Count() + 3 > 0xFFFF)
            {
                LogMsg(LOG_ERROR, "Model: decal geoset over %u vertices; the rest is left out", 0xFFFFu);
                full = true;
                break;
            }
            decal.Add(p);
            decal.Add(q);
            decal.Add(r);
        }
    }
    bool changed = true;
    if (decal.Count())
        changed = IColMake(decal, geoset, checksum);
    else
        IColNothing(geoset, checksum);
    *geosetChanged = changed ? 1 : 0;
    return changed;
}

bool ModelIntersectCollision(HModel handle, const Vec3& origin, const Vec3& direction, float maxDist, float* dist,
                             unsigned* layer)
{
    ASSERT_TEXT(dist, "dist");
    ASSERT_TEXT(layer, "layer");
    CModel* model = IColPlaced(handle);
    const TArray<MdlPosMesh>& meshes = model->m_geom->posMeshes;
    for (unsigned i = 0; i < meshes.Count(); ++i)
    {
        if (!meshes[i].geoset)
            continue;
        float d = maxDist;
        if (GrGeosetTraceCylinder(meshes[i].geoset, &origin, &direction, 0, &d))
        {
            *dist = d;
            *layer = i + 1;
            return true;
        }
    }
    *layer = 0;
    return false;
}

bool ModelGetCollisionHeight(HModel handle, const Vec3& point, unsigned layer, float radius, float* height)
{
    ASSERT_TEXT(height, "height");
    ASSERT_TEXT(layer, "layer");
    CModel* model = IColPlaced(handle);
    *height = std::numeric_limits<float>::infinity();
    HGrGeoset mesh = IColMesh(model, layer);
    if (!mesh)
        return false;
    const Vec3 origin = {point.x, point.y, point.z - MODEL_COLLISION_LIFT};
    const Vec3 down = {0, 0, 1};
    float d = std::numeric_limits<float>::max();
    if (!GrGeosetTraceCylinder(mesh, &origin, &down, radius, &d))
        return false;
    *height = point.z - MODEL_COLLISION_LIFT + d;
    return true;
}

// ---- Collision files ----

HFile ModelOpenCollisionFile(const char16_t* fileName, unsigned* error)
{
    unsigned code = 0;
    HFile file;
    if (const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr))
    {
        file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        if (!file)
        {
            if (HFile packed = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_PACKED, FILE_OPEN_READ, nullptr))
            {
                unsigned bytes = 0;
                const void* data = FileLockData(packed, &bytes);
                MdlBloat(fileId, bytes, data, nullptr);
                FileUnlockData(packed, data);
                HandleClose(packed);
            }
            file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &code);
        }
    }
    else
        file = FileOpen(fileName, FILE_OPEN_READ, &code);
    if (error)
        *error = file ? 0 : code;
    if (!file)
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(fileName, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "Model: collision data for model file '%S' could not be opened (%u)", display, code);
    }
    return file;
}

void ModelReadCollisionInfoData(const void* data, unsigned bytes, uint32_t* first, uint32_t* second,
                                TArray<ModelCollisionRecord>* shapes, TArray<ModelCollisionRecord>* records)
{
    if (first)
        *first = 0;
    if (second)
        *second = 0;
    IColWithContainer(data, bytes, [&](HRiff riff) {
        {
            IColChunk header(riff, MDL_CHUNK_COLLISION_HEADER);
            if (header.data && header.bytes >= 12 && header.Word(0) == 1)
            {
                if (first)
                    *first = header.Word(8);
                if (second)
                    *second = header.Word(4);
            }
        }
        uint32_t count = 0;
        if (shapes)
        {
            IColChunk c(riff, MDL_CHUNK_COLLISION_SHAPES);
            if (IColRecordsFit(c, 2, false, &count))
                IColAppendRecords(c, 8, count, shapes);
        }
        if (records)
        {
            IColChunk c(riff, MDL_CHUNK_CYLINDERS);
            if (IColRecordsFit(c, 1, true, &count))
                IColAppendRecords(c, 8, count, records);
        }
    });
}

void ModelReadCollisionPlanesData(const void* data, unsigned bytes, TArray<uint32_t>* flags,
                                  TArray<uint32_t>* planeCounts, TArray<Plane>* planes)
{
    ASSERT_TEXT(flags, "flags");
    ASSERT_TEXT(planeCounts, "planeCounts");
    ASSERT_TEXT(planes, "planes");
    IColWithContainer(data, bytes, [&](HRiff riff) {
        IColChunk c(riff, MDL_CHUNK_COLLISION_MESHES);
        if (!c.data || c.bytes < 8 || c.Word(0) != 1)
            return;
        const uint32_t groups = c.Word(4);
        uint64_t at = 8;
        for (uint32_t g = 0; g < groups; ++g)
        {
            if (at + 8 > c.bytes)
                return;
            const uint32_t type = c.Word((unsigned)at), n = c.Word((unsigned)at + 4);
            at += 8;
            if (n > (c.bytes - at) / MODEL_COLLISION_RECORD)
                return;
            const uint8_t* p = c.data + at;
            at += (uint64_t)n * MODEL_COLLISION_RECORD;
            if (type >= 5)
                continue;
            flags->Add(MODEL_COLLISION_TYPE_FLAGS[type]);
            planeCounts->Add(n);
            Plane* dest = planes->New(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                float v[4];
                for (int k = 0; k < 4; ++k)
                {
                    const uint32_t w = LeLoad32(p + 16 * i + 4 * k);
                    memcpy(&v[k], &w, 4);
                }
                dest[i] = {v[0], v[1], v[2], v[3]};
            }
        }
    });
}

void ModelReadCollisionInfo(HFile file, uint32_t* first, uint32_t* second, TArray<ModelCollisionRecord>* shapes,
                            TArray<ModelCollisionRecord>* records)
{
    IColWithFile(file, [&](const void* data, unsigned bytes) {
        ModelReadCollisionInfoData(data, bytes, first, second, shapes, records);
    });
}

void ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<Plane>* planes)
{
    IColWithFile(file, [&](const void* data, unsigned bytes) {
        ModelReadCollisionPlanesData(data, bytes, flags, planeCounts, planes);
    });
}
