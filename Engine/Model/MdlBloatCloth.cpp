// Cloth expansion: packed cloth records into the records the simulation runs on (vertices
// reordered, distance constraints with rest lengths, a coarse second level made by mesh reduction
// with barycentric links for the vertices it drops), and the check that every edge of the coarse
// level hangs from a pinned vertex.
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Weld tolerance for every adjacency build in this expansion: the one the reduction needs and the
// ones the bend pairs of each level come from.
constexpr float MDL_CLOTH_WELD = 0.1f;
constexpr float MDL_CLOTH_REDUCE_WEIGHT = 100.0f;
// Cannot clash with a real vertex, since vertex numbers here fit 16 bits. It marks a remap slot
// not yet given out and a neighbour triangle with no vertex off the shared edge.
constexpr uint32_t MDL_NO_VERTEX = 0xFFFFFFFFu;

enum : uint8_t
{
    // Comes with the packed flags or is set during expansion: when every vertex is pinned, or when
    // the coarse level is dropped.
    MDL_CLOTH_ONE_LEVEL = 0x02,
    // The lock data then holds one word per vertex instead of one per pinned vertex, so it has to
    // follow the vertices when they are reordered.
    MDL_CLOTH_LOCK_ALL = 0x40,
};

// One packed record as IMdlReadCloth finds it. The fixed fields take 31 bytes, so the arrays
// behind them have no alignment; read their elements with the LeLoad and MdlLoadF32 helpers, not
// through a cast pointer.
struct MdlClothIn
{
    uint32_t groupCount, transCount, material;
    uint8_t flags;
    const uint8_t* word13; // 4 bytes, carried
    uint8_t rigidness, bend, uvCount;
    uint32_t vertexCount, indexCount, lockCount, boneCount, softCount, lockWords;
    const uint8_t* groupCounts;
    const uint8_t* transforms;
    const uint8_t* lockData;
    const uint8_t* vertices;
    const uint8_t* indices;
    const uint8_t* bones;
    const uint8_t* softLocks;
};

// Half the length of the cross product of two sides: legs of 3 and 4 at a right angle give a
// product of length 12 and an area of 6. The result carries no sign, which the weights in
// IMdlClothReduce depend on.
float IMdlTriArea(const float* a, const float* b, const float* c)
{
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

// The distinct pairs (a << 16 | b, a < b) of a sequence, in order of first appearance.
void IMdlDistinctPairs(const TArray<uint32_t>& sequence, TArray<uint32_t>* out)
{
    // The position in the low half makes equal pairs sort next to each other with the earliest one
    // in front. For 7, 3, 7 the sorted keys are (3, at 1), (7, at 0), (7, at 2).
    TArray<uint64_t> keyed(256); // pair << 32 | position
    for (unsigned i = 0; i < sequence.Count(); ++i)
        keyed.Add((uint64_t)sequence[i] << 32 | i);
    std::sort(keyed.begin(), keyed.end());
    TArray<uint64_t> firsts(256); // first position << 32 | pair
    // The first key of each run of equal pairs is the first appearance. Swapping the halves lets
    // the next sort order by position: (0, 7), (1, 3), so the output is 7, 3.
    for (unsigned i = 0; i < keyed.Count(); ++i)
        if (!i || (keyed[i] >> 32) != (keyed[i - 1] >> 32))
            firsts.Add((keyed[i] & 0xFFFFFFFFu) << 32 | (keyed[i] >> 32));
    std::sort(firsts.begin(), firsts.end());
    out->SetCount(0);
    for (uint64_t f : firsts)
        out->Add((uint32_t)f);
}

// The smaller vertex goes to the high half, so an edge gives the same key from either side: (5, 2)
// and (2, 5) are both 0x00020005. Both vertices must be below 65536.
uint32_t IMdlPair(uint32_t a, uint32_t b)
{
    return a < b ? a << 16 | b : b << 16 | a;
}

// The triangle edges of a list as pairs, in triangle order.
void IMdlTriangleEdgeSequence(const uint16_t* indices, unsigned indexCount, TArray<uint32_t>* sequence)
{
    // The bound t + 2 skips an incomplete triangle at the end of the list.
    for (unsigned t = 0; t + 2 < indexCount; t += 3)
        for (unsigned k = 0; k < 3; ++k)
            sequence->Add(IMdlPair(indices[t + k], indices[t + (k + 1) % 3]));
}

// Edge constraints, and with the bend flag one across each shared edge between the two vertices
// off it; pairs with an end at or past lockCount, each with the distance of its ends as rest
// length. False (logged) when two constrained vertices coincide.
bool IMdlClothConstraints(unsigned vertexCount, unsigned stride, const float* vertices,
                          const uint16_t* indices, unsigned indexCount, unsigned lockCount,
                          const MeshReduceAdjacency* adj, bool bend, TArray<uint16_t>* pairs,
                          TArray<float>* rest)
{
    // Per triangle its three edges, then (with the bend flag) its pairs across them.
    TArray<uint32_t> sequence(256), edges(256);
    for (unsigned t = 0; t + 2 < indexCount; t += 3)
    {
        for (unsigned k = 0; k < 3; ++k)
            sequence.Add(IMdlPair(indices[t + k], indices[t + (k + 1) % 3]));
        // Without the bend flag or an adjacency the triangle adds its own edges only.
        if (!bend || !adj)
            continue;
        for (unsigned k = 0; k < 3; ++k)
        {
            // The entry for edge k is used as the number of the triangle across that edge; a
            // negative one means an open border.
            const int32_t other = adj->indexAdj[t + k];
            if (other < 0)
                continue;
            const uint16_t* face = indices + 3 * (unsigned)other;
            const uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            const uint32_t off = indices[t + (k + 2) % 3];
            // Looks for the neighbour's vertex off the shared edge. Triangles (0, 1, 2) and (2, 1,
            // 3) share edge 1-2, with 0 off it on one side and 3 on the other, which gives the
            // pair (0, 3).
            uint32_t otherOff = MDL_NO_VERTEX;
            bool hasA = false, hasB = false;
            for (unsigned j = 0; j < 3; ++j)
            {
                hasA |= face[j] == a;
                hasB |= face[j] == b;
                if (face[j] != a && face[j] != b)
                    otherOff = face[j];
            }
            // The neighbour must use both ends by number. Adjacency is built with a weld
            // tolerance, and without this test a neighbour holding other vertex numbers would
            // leave more than one candidate for the vertex off the edge.
            if (hasA && hasB && otherOff != MDL_NO_VERTEX && otherOff != off)
                sequence.Add(IMdlPair(off, otherOff));
        }
    }
    // An inner edge, and the pair across it, come up once from each of the two triangles; one
    // constraint of each is kept.
    IMdlDistinctPairs(sequence, &edges);
    pairs->SetCount(0);
    rest->SetCount(0);
    for (uint32_t key : edges)
    {
        const uint32_t a = key >> 16, b = key & 0xFFFF;
        // Two pinned vertices are held in place already, so a constraint between them would have
        // nothing to move.
        if (a < lockCount && b < lockCount)
            continue;
        if (a >= vertexCount || b >= vertexCount)
            return false;
        const float* p = vertices + (size_t)a * stride;
        const float* q = vertices + (size_t)b * stride;
        const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The test is negated so that a distance that is not a number fails as well, along with
        // anything up to 0.001 and infinity.
        if (!(dist > 1e-3f && dist < std::numeric_limits<float>::infinity()))
        {
            LogMsg(LOG_ERROR, "Model: cloth vertices %u and %u coincide", a, b);
            return false;
        }
        // Constraint i takes entries 2i and 2i + 1 of pairs and entry i of rest, so the three
        // appends belong together.
        pairs->Add((uint16_t)a);
        pairs->Add((uint16_t)b);
        rest->Add(dist);
    }
    return true;
}

// The order of the reads is the packed layout: fixed fields first, then the arrays their counts
// size. Only the reader's bounds are checked here; whether the counts fit each other is left to
// IMdlBloatCloth.
bool IMdlReadCloth(CMdlReader* r, MdlClothIn* c)
{
    c->groupCount = r->U32();
    c->transCount = r->U32();
    c->material = r->U32();
    c->flags = r->U8();
    c->word13 = r->Block(1, 4);
    c->rigidness = r->U8();
    c->bend = r->U8();
    c->uvCount = r->U8();
    c->vertexCount = r->U16();
    c->indexCount = r->U32();
    c->lockCount = r->U16();
    c->boneCount = r->U8();
    c->softCount = r->U16();
    // The counts size every block below, so a record cut short has to stop here.
    if (!r->Ok())
        return false;
    // With 100 vertices of which 10 are pinned, the array holds 100 words under the flag and 10
    // without it.
    c->lockWords = (c->flags & MDL_CLOTH_LOCK_ALL) ? c->vertexCount : c->lockCount;
    // Three position floats and two floats per texture coordinate set: 28 bytes for two sets.
    const unsigned stride = 12 + 8 * c->uvCount;
    c->groupCounts = r->Block(c->groupCount, 4);
    c->transforms = r->Block(c->transCount, 4);
    c->lockData = r->Block(c->lockWords, 4);
    c->vertices = r->Block(c->vertexCount, stride);
    c->indices = r->Block(c->indexCount, 2);
    c->bones = r->Block(c->boneCount, MDL_CLOTH_BONE_BYTES);
    // Three bytes each: a 16-bit vertex number and an 8-bit strength.
    c->softLocks = r->Block(c->softCount, 3);
    return r->Ok();
}

// The coarse level: reduced indices, vertices reordered (pinned in place, then the vertices of
// level 1 by first use, then the others by first use in level 0, then any unused), and for each
// vertex past level 1 the barycentric weights on its nearest level-1 triangle.
void IMdlClothReduce(const MdlClothIn& c, unsigned stride, TArray<float>* vertices,
                     TArray<uint16_t>* indices0, TArray<uint16_t>* indices1, TArray<uint32_t>* remap,
                     unsigned* level1VertexCount, TArray<float>* barycentrics, TArray<uint16_t>* triples)
{
    // Every index in indices0 must be below n when this is called, since remap and the vertex
    // array are addressed without further checks.
    const unsigned n = c.vertexCount;
    const unsigned floats = stride / 4;
    MeshReduceAdjacency adj;
    MeshReduceAdjBuild(stride, n, vertices->Ptr(), indices0->Count(), indices0->Ptr(), MDL_CLOTH_WELD, &adj);
    TArray<uint16_t> locks(64);
    // The pinned vertices are the first lockCount ones by convention; they are handed to the
    // reduction as locked.
    for (unsigned i = 0; i < c.lockCount; ++i)
        locks.Add((uint16_t)i);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(c.uvCount);
    indices1->SetCount(0);
    // The target is a sixth of the index count, which equals half the number of triangles: 600
    // indices are 200 triangles and give a target of 100.
    MeshReduceToCount(fvf, n, vertices->Ptr(), indices0->Count(), indices0->Ptr(), c.lockCount,
                      locks.Ptr(), adj, indices0->Count() / 6, MDL_CLOTH_REDUCE_WEIGHT,
                      MDL_CLOTH_REDUCE_WEIGHT, indices1);

    // remap[old] = new.
    remap->SetCount(n);
    remap->Fill(MDL_NO_VERTEX);
    unsigned next = 0;
    // Pinned vertices keep their numbers, because everything later tells pinned from free by
    // comparing with lockCount.
    for (; next < c.lockCount; ++next)
        (*remap)[next] = next;
    // The coarse list goes first so that its vertices directly follow the pinned ones. With two
    // pinned vertices and a coarse list that uses 0, 1, 7, 5 in that order, old vertex 7 becomes 2
    // and old vertex 5 becomes 3.
    for (const TArray<uint16_t>* list : {(const TArray<uint16_t>*)indices1, (const TArray<uint16_t>*)indices0})
        for (uint16_t i : *list)
            if ((*remap)[i] == MDL_NO_VERTEX)
                (*remap)[i] = next++;
    for (unsigned i = 0; i < n; ++i)
        if ((*remap)[i] == MDL_NO_VERTEX)
            (*remap)[i] = next++;
    // Each vertex has received exactly one number, so remap is a permutation and the move below
    // fills every slot.
    ASSERT_TEXT(next == n, "index == vb->Count() / stride");
    // A second buffer is needed, since moving vertices within one array would overwrite some that
    // have not been moved yet.
    TArray<float> moved(256);
    moved.SetCount(vertices->Count());
    for (unsigned i = 0; i < n; ++i)
        std::copy_n(vertices->Ptr() + (size_t)i * floats, floats, moved.Ptr() + (size_t)(*remap)[i] * floats);
    *vertices = static_cast<TArray<float>&&>(moved);
    // Both lists still hold old numbers at this point and must be renumbered once each, in step
    // with the moved vertices.
    for (TArray<uint16_t>* list : {indices0, indices1})
        for (uint16_t& i : *list)
            i = (uint16_t)(*remap)[i];

    // One past the highest coarse index. Thanks to the numbering above, a coarse level that uses
    // all pinned vertices is a prefix of the vertex array; in the example it has 4 vertices. An
    // empty list gives 0.
    unsigned level1 = 0;
    for (uint16_t i : *indices1)
        level1 = std::max(level1, (unsigned)i + 1);
    *level1VertexCount = level1;
    barycentrics->SetCount(0);
    triples->SetCount(0);
    const float* v = vertices->Ptr();
    for (unsigned x = level1; x < n; ++x)
    {
        const float* p = v + (size_t)x * floats;
        float best = std::numeric_limits<float>::infinity();
        float weights[3] = {0, 0, 0};
        uint16_t triple[3] = {0, 0, 0};
        for (unsigned t = 0; t + 2 < indices1->Count(); t += 3)
        {
            const uint16_t* tri = indices1->Ptr() + t;
            const float* p0 = v + (size_t)tri[0] * floats;
            const float* p1 = v + (size_t)tri[1] * floats;
            const float* p2 = v + (size_t)tri[2] * floats;
            // The weight of a corner is the area of the triangle that the point forms with the
            // other two corners.
            float w[3] = {IMdlTriArea(p, p1, p2), IMdlTriArea(p, p2, p0), IMdlTriArea(p, p0, p1)};
            const float sum = w[0] + w[1] + w[2];
            if (!(sum > 0))
                continue; // a triangle of no area places nothing
            for (float& wk : w)
                wk /= sum;
            // Squared distance between the point and the one its weights rebuild. It is 0 for a
            // point on the triangle. For corners (0,0), (1,0), (0,1) and the point (1,1) all areas
            // are 0.5, the rebuilt point is (1/3, 1/3) and d is 8/9.
            float d = 0;
            for (unsigned k = 0; k < 3; ++k)
            {
                const float q = w[0] * p0[k] + w[1] * p1[k] + w[2] * p2[k] - p[k];
                d += q * q;
            }
            // On a tie the earlier triangle stays.
            if (d < best)
            {
                best = d;
                std::copy_n(w, 3, weights);
                std::copy_n(tri, 3, triple);
            }
        }
        // Appended even when no triangle could place the vertex, then as zeros, so that there are
        // always three entries per vertex past level 1. IMdlBloatCloth asserts that count.
        barycentrics->Append(weights, 3);
        triples->Append(triple, 3);
    }
}

// Checks and decodes the record, makes the coarse level, derives the constraints of both levels
// and only then appends. A cloth that fails therefore adds nothing to the output.
bool IMdlBloatCloth(const MdlClothIn& c, TArray<uint8_t>* out)
{
    const unsigned n = c.vertexCount;
    const unsigned stride = 12 + 8 * c.uvCount;
    const unsigned floats = stride / 4;
    // The flags to be written. The packed ones in c.flags stay as read and still decide how the
    // lock data is laid out.
    uint8_t flags = c.flags;
    if (c.lockCount > n || c.indexCount % 3 || !n || !c.indexCount || c.uvCount > MDL_MAX_TEXCOORD_SETS)
    {
        LogMsg(LOG_ERROR, "Model: cloth counts do not add up (%u vertices, %u pinned, %u indices)", n,
               c.lockCount, c.indexCount);
        return false;
    }
    // With no free vertex there is nothing for a coarse level to simplify.
    if (c.lockCount == n)
        flags |= MDL_CLOTH_ONE_LEVEL;

    TArray<float> vertices(256);
    vertices.SetCount(n * floats);
    for (unsigned i = 0; i < n * floats; ++i)
        vertices[i] = MdlLoadF32(c.vertices + 4 * i);
    TArray<uint16_t> indices0(256), indices1(256), triples(256);
    indices0.SetCount(c.indexCount);
    for (unsigned i = 0; i < c.indexCount; ++i)
    {
        indices0[i] = LeLoad16(c.indices + 2 * i);
        // Must come before the reduction and the constraints, which use the indices to address
        // vertices.
        if (indices0[i] >= n)
        {
            LogMsg(LOG_ERROR, "Model: cloth index %u past its %u vertices", indices0[i], n);
            return false;
        }
    }
    TArray<uint32_t> lockData(64), remap(256);
    lockData.SetCount(c.lockWords);
    for (unsigned i = 0; i < c.lockWords; ++i)
        lockData[i] = LeLoad32(c.lockData + 4 * i);
    TArray<float> barycentrics(256);
    unsigned level1VertexCount = 0;
    const bool twoLevels = !(flags & MDL_CLOTH_ONE_LEVEL);
    if (twoLevels)
    {
        IMdlClothReduce(c, stride, &vertices, &indices0, &indices1, &remap, &level1VertexCount,
                        &barycentrics, &triples);
        // Words given per vertex move with their vertices. Words given per pinned vertex need no
        // move, since the reduction leaves pinned numbers alone.
        if (c.flags & MDL_CLOTH_LOCK_ALL)
        {
            TArray<uint32_t> moved(64);
            moved.SetCount(n);
            for (unsigned i = 0; i < n; ++i)
                moved[remap[i]] = lockData[i];
            lockData = static_cast<TArray<uint32_t>&&>(moved);
        }
    }
    else
    {
        // An identity map lets the soft locks below go through remap whether or not the vertices
        // were reordered.
        remap.SetCount(n);
        for (unsigned i = 0; i < n; ++i)
            remap[i] = i;
    }
    TArray<float> soft(64);
    // One strength per free vertex, 0 for those the packed list does not name.
    soft.SetCountZero(n - c.lockCount);
    for (unsigned i = 0; i < c.softCount; ++i)
    {
        const uint8_t* s = c.softLocks + 3 * i;
        const uint32_t vertex = LeLoad16(s);
        // The packed records use the old numbers, so the range is checked before the remap.
        if (vertex < c.lockCount || vertex >= n)
        {
            LogMsg(LOG_ERROR, "Model: cloth soft lock on vertex %u outside %u..%u", vertex, c.lockCount, n);
            return false;
        }
        // A free vertex never maps below lockCount, so the subtraction cannot wrap. With 4 pinned
        // vertices, a vertex remapped to 6 and a byte of 51, soft[2] becomes 0.2. If a vertex is
        // named twice, the last record counts.
        soft[remap[vertex] - c.lockCount] = (float)s[2] / 255.0f;
    }

    MeshReduceAdjacency adj0;
    // Built from the reordered vertices and renumbered indices; the adjacency inside
    // IMdlClothReduce belonged to the old numbering.
    MeshReduceAdjBuild(stride, n, vertices.Ptr(), indices0.Count(), indices0.Ptr(), MDL_CLOTH_WELD, &adj0);
    TArray<uint16_t> pairs0(256), pairs1(256);
    TArray<float> rest0(256), rest1(256);
    // The constraints take the stride in floats, while the adjacency build takes it in bytes.
    if (!IMdlClothConstraints(n, floats, vertices.Ptr(), indices0.Ptr(), indices0.Count(), c.lockCount,
                              &adj0, c.bend != 0, &pairs0, &rest0))
        return false;
    bool keepLevel1 = false;
    if (twoLevels && indices1.Count() && level1VertexCount)
    {
        MeshReduceAdjacency adj1;
        MeshReduceAdjBuild(stride, level1VertexCount, vertices.Ptr(), indices1.Count(), indices1.Ptr(),
                           MDL_CLOTH_WELD, &adj1);
        if (!IMdlClothConstraints(n, floats, vertices.Ptr(), indices1.Ptr(), indices1.Count(), c.lockCount,
                                  &adj1, c.bend != 0, &pairs1, &rest1))
            return false;
        // A coarse level with a loose edge or an unused pinned vertex is given up and the cloth
        // goes on with one level. Coinciding vertices in either level, by contrast, fail the whole
        // cloth.
        keepLevel1 = ModelClothValidate(level1VertexCount, indices1.Count(), indices1.Ptr(), c.lockCount) != 0;
    }
    // Clears all that belongs to the coarse level, so the counts and arrays written below agree.
    // The fine level keeps its new vertex order, which is valid by itself.
    if (!keepLevel1)
    {
        flags |= MDL_CLOTH_ONE_LEVEL;
        pairs1.SetCount(0);
        rest1.SetCount(0);
        indices1.SetCount(0);
        barycentrics.SetCount(0);
        triples.SetCount(0);
    }
    const unsigned transitions = keepLevel1 ? n - level1VertexCount : 0;
    ASSERT_TEXT(barycentrics.Count() == 3 * transitions, "barycentric.Count() == transitionCount");
    ASSERT_TEXT(triples.Count() == 3 * transitions, "barycentricVertIndex.Count() == transitionCount * 3");
    // The record stores both constraint counts in 16 bits.
    if (pairs0.Count() / 2 > 0xFFFF || pairs1.Count() / 2 > 0xFFFF)
    {
        LogMsg(LOG_ERROR, "Model: cloth of %u constraints", pairs0.Count() / 2);
        return false;
    }

    // From here on the order of the appends is the expanded layout. The pinned count grows from 16
    // to 32 bits and the bone count from 8 to 32.
    LeAppend32(out, c.groupCount);
    LeAppend32(out, c.transCount);
    LeAppend32(out, c.material);
    out->Add(flags);
    MdlAppend(out, c.word13, 4);
    out->Add(c.rigidness);
    out->Add(c.bend);
    out->Add(c.uvCount);
    LeAppend16(out, (uint16_t)n);
    LeAppend32(out, indices0.Count());
    LeAppend32(out, c.lockCount);
    LeAppend32(out, c.boneCount);
    // Counts the dense strengths, one per free vertex, not the packed soft lock records.
    LeAppend16(out, (uint16_t)(n - c.lockCount));
    LeAppend16(out, (uint16_t)(pairs0.Count() / 2));
    LeAppend16(out, (uint16_t)(pairs1.Count() / 2));
    LeAppend16(out, (uint16_t)(twoLevels ? level1VertexCount : 0));
    LeAppend32(out, indices1.Count());
    MdlAppend(out, c.groupCounts, 4 * (size_t)c.groupCount);
    MdlAppend(out, c.transforms, 4 * (size_t)c.transCount);
    for (uint32_t w : lockData)
        LeAppend32(out, w);
    const auto appendFloats = [out](const TArray<float>& values)
    {
        for (float f : values)
            MdlAppendF32(out, f);
    };
    const auto appendShorts = [out](const TArray<uint16_t>& values)
    {
        for (uint16_t i : values)
            LeAppend16(out, i);
    };
    appendFloats(vertices);
    appendShorts(indices0);
    MdlAppend(out, c.bones, (size_t)MDL_CLOTH_BONE_BYTES * c.boneCount);
    appendFloats(soft);
    appendShorts(pairs0);
    appendFloats(rest0);
    appendShorts(pairs1);
    appendFloats(rest1);
    appendShorts(indices1);
    appendFloats(barycentrics);
    appendShorts(triples);
    return true;
}

} // namespace

// The records lie back to back without sizes of their own, so each one starts where the reader
// left the last. Bytes left over after the last cloth count as damage.
bool IMdlBloatCloths(const uint8_t* data, unsigned bytes, unsigned count, TArray<uint8_t>* out)
{
    CMdlReader r(data, bytes);
    for (unsigned i = 0; i < count; ++i)
    {
        MdlClothIn c;
        if (!IMdlReadCloth(&r, &c) || !IMdlBloatCloth(c, out))
            return false;
    }
    return r.AtEnd();
}

int ModelClothValidate(unsigned vertexCount, unsigned indexCount, const uint16_t* indices, unsigned lockCount)
{
    // Without a pinned vertex nothing could hang from one, so a lockCount of 0 gives 0.
    if (!indexCount || !indices || indexCount % 3 || !lockCount || lockCount > vertexCount)
        return 0;
    TArray<uint8_t> used(256);
    used.SetCountZero(vertexCount);
    for (unsigned i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
            return 0;
        used[indices[i]] = 1;
    }
    for (unsigned v = 0; v < lockCount; ++v)
        if (!used[v])
            return 0;

    // Edges and, per vertex, the edges that touch it (a vertex's list in first-appearance order).
    TArray<uint32_t> sequence(256), edges(256);
    IMdlTriangleEdgeSequence(indices, indexCount, &sequence);
    IMdlDistinctPairs(sequence, &edges);
    TArray<uint32_t> start(256), list(256);
    // Counts go one slot late so that the running sum turns them into offsets. Edges (0, 1) and
    // (0, 2) over three vertices give 0, 2, 1, 1 and then 0, 2, 3, 4: vertex 0 owns list entries 0
    // and 1, vertex 1 entry 2, vertex 2 entry 3.
    start.SetCountZero(vertexCount + 1);
    for (uint32_t e : edges)
    {
        ++start[(e >> 16) + 1];
        ++start[(e & 0xFFFF) + 1];
    }
    for (unsigned v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    // Write cursors, one per vertex; start itself must stay intact for the flood.
    TArray<uint32_t> fill(256);
    fill.Append(start.Ptr(), vertexCount);
    // Each edge is listed under both its ends.
    list.SetCount(2 * edges.Count());
    for (unsigned i = 0; i < edges.Count(); ++i)
    {
        list[fill[edges[i] >> 16]++] = i;
        list[fill[edges[i] & 0xFFFF]++] = i;
    }

    // Flood from every pinned vertex over an explicit stack: an edge reached from either end is
    // connected.
    TArray<uint8_t> visited(256), connected(256);
    visited.SetCountZero(vertexCount);
    connected.SetCountZero(edges.Count());
    TArray<uint32_t> stack(256);
    // The visited marks carry over from one pinned vertex to the next, so each vertex is expanded
    // once however many are pinned.
    for (unsigned pinned = 0; pinned < lockCount; ++pinned)
    {
        stack.Add(pinned);
        while (stack.Count())
        {
            const uint32_t v = stack.Pop();
            // A vertex can be pushed by several edges before it is first popped.
            if (visited[v])
                continue;
            visited[v] = 1;
            for (unsigned j = start[v]; j < start[v + 1]; ++j)
            {
                const uint32_t e = list[j];
                if (connected[e])
                    continue;
                connected[e] = 1;
                const uint32_t a = edges[e] >> 16, b = edges[e] & 0xFFFF;
                stack.Add(a == v ? b : a);
            }
        }
    }
    // What the flood did not reach belongs to a piece of the mesh with no pinned vertex.
    for (unsigned i = 0; i < edges.Count(); ++i)
        if (!connected[i])
        {
            LogMsg(LOG_ERROR, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[i] >> 16,
                   edges[i] & 0xFFFF);
            return 0;
        }
    return 1;
}
