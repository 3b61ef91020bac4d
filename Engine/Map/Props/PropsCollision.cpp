/*
 * Gathers the collision polylines of a map's props, in map space, and fills in the radius of the
 * prop records. A single pass over the records fetches each model through a cache keyed by name,
 * thins its vertices and places them by the prop's position, forward direction and scale. Running
 * bases in the builder shift the model's own layer and portal numbers past those of earlier props,
 * so the result depends on prop order. Points collect in the builder and reach the output arrays
 * only after the last record has passed its checks.
 */
#include "Engine/Map/Props/PropsCollision.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace
{

// Null selects IPropsReadCollisionFile. It is consulted on each cache miss, so it should not
// change during a build.
PropsCollisionSource s_collisionSource = nullptr;

// Default source: reads the collision data of a model file from the archive. Only a file with an
// archive id that is not there yet counts as missing; a name without an id goes straight to the
// open call.
unsigned IPropsReadCollisionFile(const char16_t* fileName, TArray<PropsCollisionVertex>* vertices,
                                 TArray<PropsCylinder>* cylinders)
{
    unsigned stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(fileName, &stream);
    if (fileId && !FileIdExists(HArchive(), fileId, stream))
        return PROPS_COLLISION_MISSING;
    unsigned error = 0;
    HFile file = ModelOpenCollisionFile(fileName, &error);
    // A file that cannot be opened counts as read with no collision, so it does not hold up the
    // expansion as a missing one does.
    if (!file)
        return PROPS_COLLISION_READ;
    TArray<ModelCollisionRecord> shapes(64), records(16);
    ModelReadCollisionInfo(file, nullptr, nullptr, &shapes, &records);
    HandleClose(file);
    for (const ModelCollisionRecord& r : shapes)
    {
        PropsCollisionVertex v;
        v.layer = r.bytes[0];
        v.flags = r.bytes[1];
        v.portal = r.bytes[2];
        v.link = r.bytes[3];
        std::memcpy(&v.x, r.bytes + 4, 12);
        vertices->Add(v);
    }
    for (const ModelCollisionRecord& r : records)
    {
        PropsCylinder c;
        c.slot = LeLoad32(r.bytes);
        // One copy fills radius, top and bottom, which lie next to each other in PropsCylinder.
        std::memcpy(&c.radius, r.bytes + 4, 12);
        cylinders->Add(c);
    }
    return PROPS_COLLISION_READ;
}

// A cached model: its slice of the builder's vertex array and its unscaled radius. The slice is
// held as an index because that array grows as further models are read.
struct IPropsCollisionModel
{
    unsigned firstVertex = 0, vertexCount = 0;
    float radius = 0;
    bool missing = false;
};

// Has to agree with INameEqual: names that compare equal must hash alike, or the same file would
// be cached twice.
struct INameHash
{
    size_t operator()(const std::u16string& s) const { return StrHashI(s.c_str()); }
};
struct INameEqual
{
    bool operator()(const std::u16string& a, const std::u16string& b) const
    {
        return StrCmpI(a.c_str(), b.c_str()) == 0;
    }
};

// State of one build. layerBase and portalBase are the highest global numbers given out so far,
// `vertices` holds the cached models' shapes back to back, and tmp is empty between models.
struct IPropsCollisionBuilder
{
    uint32_t layerBase = 0;
    TArray<uint16_t> layerProps{65536};
    TArray<PropCollisionPoint> layered{65536};
    TArray<PropCollisionPoint> ground{65536};
    uint16_t portalBase = 0;
    std::unordered_map<std::u16string, IPropsCollisionModel, INameHash, INameEqual> cache;
    TArray<PropsCollisionVertex> vertices{65536};
    TArray<PropsCylinder> cylinders{16};
    TArray<PropsCollisionVertex> tmp{16};
};

// Distance of p from the line through a and b (from a when they coincide).
float IPropsLineDistance(const PropsCollisionVertex& a, const PropsCollisionVertex& b, const PropsCollisionVertex& p)
{
    // The cross product divided by the length gives the distance in the xy plane; height plays no
    // part. For a (0, 0), b (10, 0) and p (5, 3) it is 30 / 10 = 3.
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / len;
}

// Thins nearly straight runs. With (0, 0), (5, 1), (10, 0) and equal attributes, the middle vertex
// lies 1 from the line between its neighbours, under PROPS_SIMPLIFY_DISTANCE, and is dropped. The
// last vertex is always kept, and an anchor with flag 0x01 or 0x02 keeps its successor too.
void IPropsSimplify(const PropsCollisionVertex* v, unsigned count, TArray<PropsCollisionVertex>* out)
{
    unsigned i = 0;
    while (i < count)
    {
        const PropsCollisionVertex& anchor = v[i];
        out->Add(anchor);
        unsigned next = i + 1;
        if (!(anchor.flags & 0x03))
        {
            // Drop candidates while they lie on the line from the anchor to their successor.
            while (next + 1 < count)
            {
                const PropsCollisionVertex& c = v[next];
                // A vertex where flags, layer or portal change is kept, as it marks where another
                // kind of segment begins. The negated comparison also keeps the vertex when the
                // distance is not a number.
                if ((c.flags & 0x02) || c.flags != anchor.flags || c.layer != anchor.layer ||
                    c.portal != anchor.portal ||
                    !(IPropsLineDistance(anchor, v[next + 1], c) < PROPS_SIMPLIFY_DISTANCE))
                    break;
                ++next;
            }
        }
        i = next;
    }
}

// Adds one prop's copy of a model to the build. Only the x and y of the forward vector are used,
// so a tilted prop gets the same collision as an upright one apart from the length of those
// components.
void IPropsAddModel(IPropsCollisionBuilder* b, const IPropsCollisionModel& model, uint32_t propIndex,
                    const Vec3& position, float fx, float fy, float scale)
{
    ASSERT_TEXT(!b->tmp.Count(), "!m_tmpPointArray.Count()");
    IPropsSimplify(b->vertices.Ptr() + model.firstVertex, model.vertexCount, &b->tmp);
    unsigned highestLayer = 0, highestPortal = 0;
    bool havePrevious = false;
    PropCollisionPoint previous = {};
    uint32_t previousFlags = 0;
    for (const PropsCollisionVertex& v : b->tmp)
    {
        if (v.layer > highestLayer)
            highestLayer = v.layer;
        if (v.portal > highestPortal)
            highestPortal = v.portal;
        PropCollisionPoint p = {};
        // Rotates, scales and moves the vertex, then rounds x and y to whole units; z is not
        // rounded. Scale 2, position (100, 50) and vertex (3, 4) give (106, 58) for forward (0,
        // 1), and (108, 44) for forward (1, 0).
        p.x = std::nearbyint(scale * (fx * v.y + fy * v.x) + position.x);
        p.y = std::nearbyint(scale * (fy * v.y - fx * v.x) + position.y);
        p.z = scale * v.z + position.z;
        // Layer 0 is the ground shared by the props and stays 0. Other layers move past those
        // already taken: layer 2 with layerBase 5 becomes 7.
        p.layer = v.layer ? v.layer + b->layerBase : 0;
        // Rounding can put neighbours on the same spot, and the repeat is skipped. A point after a
        // polyline end is kept, because it starts a new polyline.
        if (havePrevious && !(previousFlags & 0x02) && p.x == previous.x && p.y == previous.y &&
            p.z == previous.z && p.layer == previous.layer)
            continue;
        p.flags = v.flags;
        if (v.portal)
        {
            // The link is a layer number, so it is shifted by layerBase and not by portalBase.
            // Flag 0x04 is what PropsCollisionBuild later looks for when it extracts portal
            // segments.
            p.portal = (uint16_t)(v.portal + b->portalBase);
            p.link = v.link ? (uint16_t)(v.link + b->layerBase) : 0;
            p.flags |= 0x04;
        }
        (p.layer ? b->layered : b->ground).Add(p);
        previous = p;
        previousFlags = v.flags;
        havePrevious = true;
    }
    b->tmp.SetCount(0);
    b->portalBase = (uint16_t)(b->portalBase + highestPortal);
    if (highestLayer)
    {
        // Entry 0 stands for the ground and stays 0. A first prop with 2 layers makes 3 entries
        // and owns 1 and 2; a next one with 1 layer extends the table to 4 and owns 3.
        if (b->layerProps.Count() < b->layerBase + 1 + highestLayer)
            b->layerProps.SetCountZero(b->layerBase + 1 + highestLayer);
        for (unsigned l = 1; l <= highestLayer; ++l)
            b->layerProps[b->layerBase + l] = (uint16_t)propIndex;
        b->layerBase += highestLayer;
    }
}

// Returns the model's cached data, reading it on first use. Missing files are cached as well, so
// each is looked up and logged once per build. The reference stays valid because an unordered_map
// does not move its elements on insertion.
const IPropsCollisionModel& IPropsCacheModel(IPropsCollisionBuilder* b, const char16_t* name)
{
    auto found = b->cache.find(name);
    if (found != b->cache.end())
        return found->second;
    IPropsCollisionModel model;
    model.firstVertex = b->vertices.Count();
    TArray<PropsCollisionVertex> vertices(64);
    b->cylinders.SetCount(0);
    const PropsCollisionSource source = s_collisionSource ? s_collisionSource : IPropsReadCollisionFile;
    if (source(name, &vertices, &b->cylinders) == PROPS_COLLISION_MISSING)
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
        LogMsgW(LOG_ERROR, u"Prop model %s is not in the archive yet: its collision is left out", display);
        model.missing = true;
        b->cylinders.SetCount(0);
        return b->cache.emplace(name, model).first->second;
    }
    b->vertices.Append(vertices.Ptr(), vertices.Count());
    model.vertexCount = vertices.Count();
    // Without cylinders the radius stays 0, which PropsAddProp takes as not known yet.
    for (const PropsCylinder& c : b->cylinders)
    {
        model.radius = c.radius; // the last one unless one has slot 0
        if (c.slot == 0)
            break;
    }
    return b->cache.emplace(name, model).first->second;
}

} // namespace

void PropsSetCollisionSource(PropsCollisionSource source)
{
    s_collisionSource = source;
}

bool PropsCollisionBuild(unsigned count, unsigned recordBytes, uint8_t* records, const TArray<const char16_t*>& names,
                         MsProgress* progress, TArray<PropCollisionPoint>* points, TArray<uint16_t>* layerProps,
                         TArray<Vec3>* portalPairs, unsigned* missing)
{
    ASSERT_TEXT(points && layerProps && portalPairs && missing, "outputs");
    auto b = std::make_unique<IPropsCollisionBuilder>();
    unsigned missingCount = 0;
    uint64_t offset = 0;
    const float step = count ? 1.0f / (float)count : 0;
    float fraction = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        // The fixed part has to fit before its outline count can be read; the second check then
        // covers the outline. The sums are in 64 bits.
        if (offset + PROPS_RECORD_BYTES > recordBytes)
        {
            LogMsg(LOG_ERROR, "Prop record %u runs past the props data", i);
            return false;
        }
        uint8_t* r = records + offset;
        const unsigned n = r[47];
        const uint64_t outlineBytes = 8ull * n;
        if (offset + PROPS_RECORD_BYTES + outlineBytes > recordBytes)
        {
            LogMsg(LOG_ERROR, "Prop outline %u runs past the props data", i);
            return false;
        }
        const unsigned nameIndex = LeLoad16(r);
        if (nameIndex >= names.Count())
        {
            LogMsg(LOG_ERROR, "Prop %u names model %u of %u", i, nameIndex, names.Count());
            return false;
        }
        const IPropsCollisionModel& model = IPropsCacheModel(b.get(), names[nameIndex]);
        // Counted per prop. The prop's outline is still added below and its radius becomes 0.
        if (model.missing)
            ++missingCount;

        const uint8_t* outline = r + PROPS_RECORD_BYTES;
        // Outlines are added even for props without collision. They lie on the ground at z 0, and
        // the last point carries 0x02 to end the polyline: 4 points get flags 0, 0, 0, 2.
        for (unsigned k = 0; k < n; ++k)
        {
            PropCollisionPoint p = {};
            std::memcpy(&p.x, outline + 8 * k, 8);
            p.flags = k + 1 == n ? 0x02 : 0;
            b->ground.Add(p);
        }

        Vec3 position, forward;
        float scale;
        const uint32_t flagsByte = r[46];
        std::memcpy(&position, r + 2, 12);
        std::memcpy(&forward, r + 26, 12);
        std::memcpy(&scale, r + 38, 4);
        const float radius = scale * model.radius;
        // Replaces the zero that IPropsBloatProps wrote at this offset.
        std::memcpy(r + 42, &radius, 4);
        if (model.vertexCount && !(flagsByte & PROP_FLAG_NO_COLLISION))
            IPropsAddModel(b.get(), model, i, position, forward.x, forward.y, scale);

        offset += PROPS_RECORD_BYTES + outlineBytes;
        fraction += step;
        if (progress)
            MsProgressSetFraction(progress, fraction);
    }

    points->Append(b->ground.Ptr(), b->ground.Count());
    points->Append(b->layered.Ptr(), b->layered.Count());
    layerProps->Append(b->layerProps.Ptr(), b->layerProps.Count());
    // A ground point with flag 0x04 forms a segment with the point after it; layered points are
    // not searched. Comparing i + 1 keeps an empty list from wrapping the unsigned count.
    for (unsigned i = 0; i + 1 < b->ground.Count(); ++i)
    {
        const PropCollisionPoint& p = b->ground[i];
        if (!(p.flags & 0x04))
            continue;
        const PropCollisionPoint& q = b->ground[i + 1];
        portalPairs->Add({p.x, p.y, p.z});
        portalPairs->Add({q.x, q.y, q.z});
    }
    *missing = missingCount;
    return true;
}
