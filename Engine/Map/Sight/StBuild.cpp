// The expansion of the sight chunk: the solids of every placed model of the map's props and zones,
// sorted by ground footprint into a 2-D tree, written as the node, placement and model blobs.
#include "Engine/Map/Sight/Sight.h"
#include "Engine/Map/Sight/SightLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Zones/Zones.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// A node takes five placements freely and the sixth makes it split. Large footprints and the depth
// limit can still put more in one node.
constexpr unsigned LEAF_PLACEMENTS = 5;
// A uniform scale of 0.002 has determinant 8e-9 and so counts as not invertible.
constexpr double INVERSE_DETERMINANT = 1e-8;
// Halving the map's rectangle this often leaves cells far below a unit: placements that still
// crowd one cell (all at one point) share its list instead of splitting it for ever.
constexpr unsigned MAX_TREE_DEPTH = 32;
constexpr unsigned ZONE_MIN_LEVEL = 2;
// Marks an offset or index not yet assigned. The writers test it to emit shared items once and to
// assert that they run in the right order.
constexpr uint32_t UNWRITTEN = 0xFFFFFFFF;

struct ISolid
{
    uint32_t flags;
    std::vector<Plane> planes;
};

struct IModel
{
    // The spelling of the first placement that named the model; names differing only in case share
    // the entry.
    std::u16string name;
    std::vector<ISolid> solids;
    std::vector<Vec3> vertices;
    // When false, every placement of the model stays out of the tree, even if `vertices` holds
    // corners from its other solids.
    bool hasVertices = false;
    uint32_t byteOffset = UNWRITTEN;
};

struct IPlacement
{
    uint32_t index = UNWRITTEN;
    IModel* model = nullptr;
    // Bounds in map x and y, set only when IFootprint succeeds.
    Rect footprint = {};
    float world[3][4] = {};
    uint32_t key = SIGHT_NO_KEY;
};

struct INode
{
    // Both children exist or neither does; ISplit makes them as a pair.
    std::unique_ptr<INode> children[2];
    uint32_t byteOffset = UNWRITTEN;
    // An x value at even depth and a y value at odd depth.
    float split = 0;
    Rect rect = {};
    // Borrowed from IBuild::placements; one placement may stand in several nodes.
    std::vector<IPlacement*> placements;
};

// Hashing must ignore case just as INameEqual does, since equal keys have to hash alike.
struct INameHash
{
    size_t operator()(const std::u16string& s) const { return StrHashI(s.c_str()); }
};
struct INameEqual
{
    bool operator()(const std::u16string& a, const std::u16string& b) const { return !StrCmpI(a.c_str(), b.c_str()); }
};

struct IBuild
{
    // Models and placements are held by pointer, so the raw pointers in placements and nodes
    // survive the growth of these containers.
    std::unordered_map<std::u16string, std::unique_ptr<IModel>, INameHash, INameEqual> models;
    std::vector<std::unique_ptr<IPlacement>> placements;
    INode root;
};

IModel* IFindModel(IBuild* build, const char16_t* name)
{
    std::unique_ptr<IModel>& slot = build->models[name];
    if (!slot)
    {
        slot = std::make_unique<IModel>();
        slot->name = name;
    }
    return slot.get();
}

void IAddPlacement(IBuild* build, const char16_t* name, const Vec3& position, const Vec3& forward, const Vec3& up,
                   float scale, uint32_t key)
{
    auto placement = std::make_unique<IPlacement>();
    placement->model = IFindModel(build, name);
    ModelMakeWorldRows(position, up, forward, scale, placement->world[0], placement->world[1], placement->world[2]);
    placement->key = key;
    build->placements.push_back(std::move(placement));
}

// Cuts the file's flat plane list into one run per solid: counts 6 and 5 take planes 0 to 5 and 6
// to 10. A file that does not open leaves no solids, and IComputeVertices then marks the model as
// without vertices.
void ILoadSolids(IModel* model)
{
    unsigned error = 0;
    HFile file = ModelOpenCollisionFile(model->name.c_str(), &error);
    if (!file)
        return; // logged by the model service; the model has no solids
    TArray<uint32_t> flags, counts;
    TArray<Plane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    ASSERT_TEXT(flags.Count() == counts.Count(), "flags.Count() == planeCounts.Count()");
    unsigned next = 0;
    for (unsigned s = 0; s < flags.Count(); ++s)
    {
        // `next` never exceeds the plane count, so this subtraction cannot wrap, whereas `next +
        // counts[s]` could.
        if (counts[s] > planes.Count() - next)
            break; // the reader keeps counts and planes together; never read past them
        ISolid solid;
        solid.flags = flags[s] & 0xF;
        solid.planes.assign(planes.Ptr() + next, planes.Ptr() + next + counts[s]);
        next += counts[s];
        // A solid without planes has no corners; kept, it would bar the whole model in
        // IComputeVertices.
        if (!solid.planes.empty())
            model->solids.push_back(std::move(solid));
    }
}

// The corners of every solid. A solid without a corner leaves the whole model without vertices.
void IComputeVertices(IModel* model)
{
    model->hasVertices = !model->solids.empty();
    for (const ISolid& solid : model->solids)
        if (!SightSolidCorners(solid.planes.data(), solid.planes.size(), &model->vertices))
            model->hasVertices = false;
}

// Bounds the transformed corners on the ground plane; height plays no part in the tree. A false
// return keeps the placement out of the tree, and so out of the output.
bool IFootprint(IPlacement* placement)
{
    const IModel* model = placement->model;
    if (!model->hasVertices)
        return false;
    const float(&m)[3][4] = placement->world;
    Rect r = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vec3& v : model->vertices)
    {
        const float x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
        const float y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
        r = {std::fmin(r.x0, x), std::fmin(r.y0, y), std::fmax(r.x1, x), std::fmax(r.y1, y)};
    }
    // fmin and fmax pass over NaN, so a coordinate that is NaN for every corner leaves the
    // starting infinities, which are caught here together with overflow.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        return false;
    placement->footprint = r;
    return true;
}

float IArea(const Rect& r)
{
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

void IInsert(INode* node, IPlacement* placement, unsigned depth);

// Gives the node two children and deals its placements out again through IInsert on the same node.
// The children must exist before that, so that IInsert passes them down instead of splitting
// again.
void ISplit(INode* node, unsigned depth)
{
    const unsigned axis = depth & 1;
    Rect low = node->rect, high = node->rect;
    if (axis == 0)
        low.x1 = high.x0 = node->split;
    else
        low.y1 = high.y0 = node->split;
    ASSERT_TEXT(MathRectIsValid(low) && MathRectIsValid(high), "MathRectIsValid(rect)");
    const Rect halves[2] = {low, high};
    for (unsigned c = 0; c < 2; ++c)
    {
        node->children[c] = std::make_unique<INode>();
        node->children[c]->rect = halves[c];
        // Children split on the other axis, at its middle.
        node->children[c]->split = axis == 0 ? (halves[c].y0 + halves[c].y1) * 0.5f : (halves[c].x0 + halves[c].x1) * 0.5f;
    }
    // Taken out first, because IInsert pushes footprints above a quarter of the node's area back
    // into this same list.
    std::vector<IPlacement*> held;
    held.swap(node->placements);
    for (IPlacement* p : held)
        IInsert(node, p, depth);
}

// Keeps the placement here or sends it down. In a 100 by 100 node a 60 by 60 footprint (3600)
// exceeds the quarter, 2500, and stays; a 50 by 50 one goes down once the node is crowded. Nothing
// is clipped to the rectangle, so a footprint outside the map goes to the side of the split it
// lies on.
void IInsert(INode* node, IPlacement* placement, unsigned depth)
{
    const bool crowded = node->children[0] || node->placements.size() >= LEAF_PLACEMENTS;
    if (!crowded || IArea(placement->footprint) > IArea(node->rect) * 0.25f || depth >= MAX_TREE_DEPTH)
    {
        node->placements.push_back(placement);
        return;
    }
    if (!node->children[0])
        ISplit(node, depth);
    ASSERT_TEXT(node->children[0] && node->children[1], "node->children[0] && node->children[1]");
    const Rect& f = placement->footprint;
    const float low = (depth & 1) ? f.y0 : f.x0, high = (depth & 1) ? f.y1 : f.x1;
    // With the split at 50, a span of 10 to 50 goes low, 51 to 60 goes high and 40 to 60 goes into
    // both children.
    if (high <= node->split)
        IInsert(node->children[0].get(), placement, depth + 1);
    else if (low > node->split)
        IInsert(node->children[1].get(), placement, depth + 1);
    else
    {
        IInsert(node->children[0].get(), placement, depth + 1);
        IInsert(node->children[1].get(), placement, depth + 1);
    }
}

// Visits a node, then its whole low subtree, then the high one. The root therefore comes first,
// which IWriteNodes relies on for offset 0.
template <typename F>
void IPreOrder(INode* node, F&& visit)
{
    visit(node);
    for (auto& child : node->children)
        if (child)
            IPreOrder(child.get(), visit);
}

void IPutF32(TArray<uint8_t>* out, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    LeAppend32(out, bits);
}

// Writes the models reached from the tree, each once: the solid count, a table of solid offsets,
// then each solid's flags, plane count and planes. Offsets count from the start of `out`, which
// must begin empty.
void IWriteModels(IBuild* build, TArray<uint8_t>* out)
{
    IPreOrder(&build->root, [&](INode* node) {
        for (IPlacement* p : node->placements)
        {
            IModel* model = p->model;
            if (model->byteOffset != UNWRITTEN)
                continue;
            ASSERT_TEXT(model->solids.size(), "model.solids.Count()");
            model->byteOffset = out->Count();
            LeAppend32(out, (uint32_t)model->solids.size());
            // The first solid follows the offset table. For a model at byte 0 with solids of 6 and
            // 5 planes, the solids start at 4 + 8 = 12 and at 12 + 8 + 6 * 16 = 116.
            uint32_t solidOffset = out->Count() + 4 * (uint32_t)model->solids.size();
            for (const ISolid& solid : model->solids)
            {
                LeAppend32(out, solidOffset);
                solidOffset += 8 + SIGHT_PLANE_BYTES * (uint32_t)solid.planes.size();
            }
            for (const ISolid& solid : model->solids)
            {
                ASSERT_TEXT(solid.planes.size(), "solid.planes.Count()");
                LeAppend32(out, solid.flags);
                LeAppend32(out, (uint32_t)solid.planes.size());
                for (const Plane& plane : solid.planes)
                {
                    IPutF32(out, plane.nx);
                    IPutF32(out, plane.ny);
                    IPutF32(out, plane.nz);
                    IPutF32(out, plane.d);
                }
            }
        }
    });
}

// Writes each placement once, in the order the tree first meets it, and records its index for the
// nodes. IWriteModels must have run, since the record starts with the model's byte offset.
void IWritePlacements(IBuild* build, TArray<uint8_t>* out)
{
    IPreOrder(&build->root, [&](INode* node) {
        for (IPlacement* p : node->placements)
        {
            if (p->index != UNWRITTEN)
                continue;
            ASSERT_TEXT(out->Count() % sizeof(StPlacement) == 0, "buffer->Count() % sizeof(StPlacement) == 0");
            ASSERT_TEXT(p->model->byteOffset != UNWRITTEN, "placement.model->byteOffset != (unsigned)-1");
            // Nodes refer to placements by record number, not by byte, so each record written
            // below must be exactly sizeof(StPlacement) long.
            p->index = out->Count() / (unsigned)sizeof(StPlacement);
            // A transform that cannot be inverted is stored as it is.
            float inverse[3][4];
            if (!SightInvertAffine(p->world, INVERSE_DETERMINANT, inverse))
                memcpy(inverse, p->world, sizeof(inverse));
            LeAppend32(out, p->model->byteOffset);
            for (const auto& row : inverse)
                for (float v : row)
                    IPutF32(out, v);
            LeAppend32(out, p->key);
        }
    });
}

// Works in two passes, because children are written after their parent and their offsets are
// unknown at that time. A node takes 16 bytes plus 4 per placement, so a root with three
// placements puts its low child at 28.
void IWriteNodes(IBuild* build, TArray<uint8_t>* out)
{
    IPreOrder(&build->root, [&](INode* node) {
        ASSERT_TEXT(node->byteOffset == UNWRITTEN, "node->byteOffset == (unsigned)-1");
        node->byteOffset = out->Count();
        // Room for the two child offsets, filled in by the second pass.
        LeAppend32(out, 0);
        LeAppend32(out, 0);
        IPutF32(out, node->split);
        LeAppend32(out, (uint32_t)node->placements.size());
        for (IPlacement* p : node->placements)
        {
            ASSERT_TEXT(p->index != UNWRITTEN, "node.models[i]->index != (unsigned)-1");
            LeAppend32(out, p->index);
        }
    });
    IPreOrder(&build->root, [&](INode* node) {
        ASSERT_TEXT(node->byteOffset != UNWRITTEN, "node->byteOffset != (unsigned)-1");
        // Zero can stand for "no child" because offset 0 is the root, which is nobody's child.
        for (unsigned c = 0; c < 2; ++c)
            LeStore32(out->Ptr() + node->byteOffset + 4 * c, node->children[c] ? node->children[c]->byteOffset : 0);
    });
}

void IWriteRecord(unsigned tag, const TArray<uint8_t>& blob, TArray<uint8_t>* out)
{
    MsChunkWriteTag(MAP_STAGE_BLOATED, tag, blob.Count(), nullptr, out);
    out->Append(blob.Ptr(), blob.Count());
}

} // namespace

// Appends to `out`; a null `props` or `zones` simply adds nothing. Only props with a non-negative
// id carry a key.
void SightGatherPlacements(Props* props, Zones* zones, TArray<SightPlacementInput>* out)
{
    if (props)
    {
        TArray<PropInfo> infos(64);
        PropsGetInfo(props, &infos);
        for (const PropInfo& info : infos)
            if (!(info.flags & PROP_FLAG_NO_VIS_EFFECT))
                out->Add({info.fileName, info.position, info.forward, info.up, info.scale,
                          info.id < 0 ? SIGHT_NO_KEY : (uint32_t)info.id});
    }
    if (zones)
    {
        TArray<ZnPlacement> placed(64);
        ZnCollectPlacements(zones, ZONE_MIN_LEVEL, false, &placed);
        for (const ZnPlacement& z : placed)
            out->Add({z.fileName, z.position, z.forward, z.up, z.scale, SIGHT_NO_KEY});
    }
}

// Builds the tree from the inputs and appends its three records to `out`, without a header or end
// tag, which SightStrip adds around them.
void SightBuildRecords(const Rect& mapRect, const SightPlacementInput* inputs, unsigned count, TArray<uint8_t>* out)
{
    IBuild build;
    for (unsigned i = 0; i < count; ++i)
    {
        const SightPlacementInput& in = inputs[i];
        IAddPlacement(&build, in.fileName, in.position, in.forward, in.up, in.scale, in.key);
    }
    // Runs after all placements are added, so a model used many times is read once. The footprints
    // below need its vertices.
    for (auto& [name, model] : build.models)
    {
        ILoadSolids(model.get());
        IComputeVertices(model.get());
    }
    ASSERT_TEXT(MathRectIsValid(mapRect), "MathRectIsValid(rect)");
    build.root.rect = mapRect;
    // The root is at depth 0, so its split must be on x.
    build.root.split = (mapRect.x0 + mapRect.x1) * 0.5f;
    for (auto& placement : build.placements)
        if (IFootprint(placement.get()))
            IInsert(&build.root, placement.get(), 0);

    TArray<uint8_t> models(1024), placements(1024), nodes(1024);
    // The order is fixed: placements store model offsets and nodes store placement indices. The
    // records are then appended the other way round, nodes first.
    IWriteModels(&build, &models);
    IWritePlacements(&build, &placements);
    IWriteNodes(&build, &nodes);
    IWriteRecord(SIGHT_TAG_NODES, nodes, out);
    IWriteRecord(SIGHT_TAG_PLACEMENTS, placements, out);
    IWriteRecord(SIGHT_TAG_MODELS, models, out);
}

// Checks that the stripped data is a header followed by the end tag, then generates the expanded
// form from the props and zones. On a false return nothing has been appended to `out`.
bool SightStrip(const Rect& mapRect, unsigned bytes, const void* stripData, Props* props, Zones* zones,
                TArray<uint8_t>* out)
{
    ASSERT_TEXT(stripData || !bytes, "stripData || !stripDataLength");
    ASSERT_TEXT(out, "buffer");
    const uint8_t* cursor = (const uint8_t*)stripData;
    const uint8_t* const end = cursor + bytes;
    uint8_t endTag = 0;
    // The length test comes first, so the two loads never read past short or null data.
    if (bytes < 8 || LeLoad32(cursor) != SIGHT_SIGNATURE || LeLoad32(cursor + 4) != SIGHT_VERSION)
    {
        LogMsg(LOG_ERROR, "Sight: the stripped sight header is not one of version 2");
        return false;
    }
    cursor += 8;
    if (!MsReadU8(&cursor, end, &endTag) || endTag != SIGHT_TAG_END)
    {
        LogMsg(LOG_ERROR, "Sight: the stripped sight data does not end with its end record");
        return false;
    }
    TArray<SightPlacementInput> inputs(64);
    SightGatherPlacements(props, zones, &inputs);
    LeAppend32(out, SIGHT_SIGNATURE);
    LeAppend32(out, SIGHT_VERSION);
    SightBuildRecords(mapRect, inputs.Ptr(), inputs.Count(), out);
    MsChunkWriteTag(MAP_STAGE_BLOATED, SIGHT_TAG_END, 0, nullptr, out);
    return true;
}
