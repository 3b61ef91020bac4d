// Model files: row "model.<what>" holds the packed file (the form the file servers deliver) of
// one of a handful of models, written with the test-side model writer:
// - "model.body": a character's body with its skeleton (hips, spine, head, two legs), idle and
//   walk sequences (the walk's keys: the left foot down as it starts, the right half-way; the
//   stride again under the character views' walk and run keys), collision cylinders, step
//   sounds, the head point 0x9A20, the portrait point 0x8EBF under the chin, and a
//   skinned torso grid whose levels of detail the client reduces on download;
// - "model.head", "model.legs": parts of that character on the body's skeleton (same
//   signatures, every vertex with its group), sewn to the torso by seam keys;
// - "model.crate": a prop with a one-bone skeleton, a gridded lid and side reduced on download,
//   and a square ground outline;
// - "model.sword": an item of container type 5 with its interface picture and mask;
// - "model.barrel": a prop, an eight-sided barrel with a lid and a square ground outline;
// - "model.bush", "model.tree": ground cover, crossed upright cards (and a tree's trunk);
// - "model.cover.grass": the grass of the ground cover, two crossed upright cards in one geoset
//   with one plain textured, two-sided material (what the cover draws as a cluster);
// - "model.backdrop.ground": a backdrop scene's landscape, a square of ground with the stand
//   point (point 0x8EBF) in its middle;
// - "model.backdrop.marker": the first scene's marker, four marker points (0x5F84D798), the
//   fourth where the character stands;
// - "model.backdrop.birds": a bird and its flight path: ten bird places (0x5F84D798) in a ring
//   high above the ground and ten headings (0x23EDD3) along it, the path sequence 0x3049478F and
//   the flapping sequence 0x9D32401F.
// - "model.backdrop.night-floor", "model.backdrop.night-sky", "model.backdrop.pedestal",
//   "model.backdrop.halo": the fourth scene (the pregame's default): a floor of stone tiles with
//   the stand point over its middle, a night sky round it, the pedestal at the stand point (its
//   top where the character stands) and the halo over the selected character's head;
// - "model.item.drop" (base 84584): what carries a dropped item down, its one sequence (id 0, half
//   a second) tossing the point 0x8EBF up and back to the ground;
// - "model.store.column", "model.store.circle", "model.store.wall", "model.store.hills",
//   "model.store.crown" (the store's fixed backdrop ids, in that order): the store window's five
//   backdrop scenes round the origin its camera looks at from 60 away: a stone column, a circle of
//   six slim columns, a night wall and low hills (their halves beyond the origin) and a golden
//   crown of two rings;
// - "model.item.glint" (base 23098): a small flat glint under an item lying on the ground;
// - "model.step.<surface>": the puff a walking player's step raises on that surface, a flat ring
//   of earth that lives for its one sequence (id 0, half a second);
// - "model.gadget.chest": the crate as the vale's chest gadget, with its closed sequence and its
//   open sequence, whose execute key half a second in is where the chest's drops appear;
// - "model.gadget.launcher": the barrel as the vale's launcher gadget, with its closed sequence
//   and its launch sequence, whose execute key half a second in is where its shots leave;
// - "model.book.opening" (base 329762): the opening book's cover, a board 14 by 18 facing the book
//   window's eye on +y, with the opening sequence 0x30502BC2 the window plays on a change of pages;
// - "model.trophy" (base 919242): the completion window's trophy, a golden cup, with every
//   sequence the window plays for a quest or mission completed;
// - "model.shot": what the vale's monster shoots, a glowing bolt 24 long along +y (a model's
//   forward, which a projectile turns along its flight): a flat strip seen from above and a card
//   standing along it, seen from both sides; its base id is the model of the effect row the realm
//   names in its shots (kContentShotEffect);
// - "model.prop.bundle": the bundle a character of the vale carries (the carried-prop table's
//   first row), a small wooden box hung from the portrait point 0x8EBF it is linked to: upright,
//   in front of the chest and under the chin;
// - "model.wolf": the vale's monster, a grey wolf on four legs facing +y (a model's forward), its
//   back at the height of a character's hips: blocks for the body, the head with its snout and
//   ears, the legs and the tail, each on a transform of its own, with the sequences the character
//   view asks a monster for (standing, walking, biting, flinching, dying onto its side, knocked
//   down and rising again; see IWolfSequences).
// Every model stands as the world has it: its z is the world's, smaller is higher. The character
// and the backdrops name their textures by archive name (Content.h), the other models by loose
// paths.
#include "Tools/Content/Content.h"

#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/AgentView/AvSeq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

// A namespace of its own: the map writer shares the unity build and uses names alike.
namespace contentmodel
{

using namespace mdlfile;

// The character's signatures: the body's skeleton and every part carry them.
constexpr uint32_t kCharacterModelSig = 0x4E5A0001;
constexpr uint32_t kCharacterVisSig = 0x4E5A0002;
// The keys where a walking character's feet come down (the agent view steps on them).
constexpr uint8_t kKeyLeftStep = 2, kKeyRightStep = 6;
// The character views look the walk and the run up by their animations' keys (a base id and a
// stance letter; any letter serves when the model has no other): the body strides in both.
constexpr uint32_t kAnimWalkBase = 0x365BE353, kAnimRunBase = 0x365BEA51;
// The character's skin, found in the archive by its archive name.
const std::u16string kSkinTexture = ArchiveName(kContentTextureSkin);
// Levels of detail: ratios the reducer keeps both levels of a 12 x 12 grid at.
constexpr float kLod1 = 0.5f, kLod2 = 5.0f;

// The character's portrait point and how far under the middle of the head it sits: the doll's
// portrait framing aims that far above the point.
constexpr uint32_t kPointPortrait = 0x8EBF;
constexpr float kPortraitRise = 8.7f;

// Transforms of the character (1-based parents, 0 for the root).
enum : uint8_t
{
    BONE_HIPS = 0,
    BONE_SPINE = 1,
    BONE_HEAD = 2,
    BONE_LEFT_LEG = 3,
    BONE_RIGHT_LEG = 4,
    BONE_HEAD_MIDDLE = 5, // no geometry: the head point, turning with the head
    BONE_PORTRAIT = 6,    // no geometry: the portrait point, turning with the spine
    BONES = 7,
};

// The content's models' material: the texture as it stands, whatever the lights (a texture with
// the lit colour added over it washes out to white under any bright light).
LayeredMtl ISkinMaterial(uint8_t texture)
{
    LayeredMtl m;
    m.shaders = {Shader{0, 0, 0, 0, texture, 0}};
    return m;
}

// Turns every triangle of a geoset the other way round.
void IReverseWinding(Geoset* g)
{
    for (size_t t = 0; t + 2 < g->indices.size(); t += 3)
        std::swap(g->indices[t + 1], g->indices[t + 2]);
}

// Turns a flat geoset written facing down (+z, the grid's and quad's side) to face up (-z, toward
// the sky, as the world's z grows downward): its triangles the other way round and its normals
// turned over.
void IFaceUp(Geoset* g)
{
    IReverseWinding(g);
    std::vector<float> up;
    for (unsigned v = 0; v < g->VertexCount(); ++v)
        up.insert(up.end(), {0, 0, -1});
    g->normals = PackDirections(up);
}

// The geosets and, after them, each again facing the other way: the character's flat parts are
// seen from behind too (the pregame's camera turns round it).
std::vector<Geoset> IBothSides(std::vector<Geoset> geosets)
{
    const size_t count = geosets.size();
    for (size_t i = 0; i < count; ++i)
    {
        Geoset back = geosets[i];
        IReverseWinding(&back);
        geosets.push_back(back);
    }
    return geosets;
}

// A quad standing in the xz plane from z0 to z0 + height, on one transform (model z as the
// world's: smaller is higher, so a quad rising from z0 has a negative height), its front and its
// normal towards -y.
Geoset IStandingQuad(uint32_t material, float x0, float z0, float width, float height, uint8_t bone)
{
    Geoset g = QuadGeoset(material, 0, 0, 1, bone);
    g.positions = {x0, 0, z0, x0 + width, 0, z0, x0 + width, 0, z0 + height, x0, 0, z0 + height};
    g.normals = PackDirections({0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0});
    if (height < 0)
        IReverseWinding(&g);
    return g;
}

// ---- Keyed stretches of a time line ------------------------------------------------------------

// A turn of the angle codes (a, b, c), about x, y and z, in degrees.
std::array<uint16_t, 3> ITurn(float x, float y, float z)
{
    const auto code = [](float degrees) { return (uint16_t)std::lround(32768 + degrees * 3.1415927f / 180 / 9.587526e-05f); };
    return {code(x), code(y), code(z)};
}

// A key of one transform: its time from the start of its stretch, its turn (degrees about x, y,
// z) and its shift (model units, z as the world's).
struct IBoneKey
{
    uint8_t bone;
    uint32_t time;
    std::array<float, 3> turn, shift;
};

// One stretch of a time line, [start, start + length], and the sequences that play it: its own
// ids and the character view's names in the stance letter; value: how far a stride carries;
// execute: where its blow lands (from its start), or none.
struct IStretch
{
    uint32_t start, length;
    std::vector<uint32_t> ids;
    float value;
    int64_t execute;
    std::vector<IBoneKey> keys;
};
constexpr int64_t kNoExecute = -1;

// The character view's names of what a figure does (without their stance) and the stance letter
// the content's figures stand in; a model holds each as AvSeqLetterKey(name, letter). A name the
// model lacks plays the model's first sequence.
constexpr uint32_t kAnimStanceLetter = 19;
constexpr uint32_t kAnimStanding[] = {0x33E46F23, 0x3712868A, 0x37128598, 0x33E46E31};
constexpr uint32_t kAnimMoving[] = {0x365BE353, 0x337428C9, 0x3712C1C2, 0x372C6088, 0x365BD0E4,
                                    0x37136D6F, 0x372D0C35, 0x365BEA51, 0x304ED229, 0x304FEF53,
                                    0x371386DC, 0x372D25A2, 0x35A3BF31, 0x365BF223};
constexpr uint32_t kAnimAttacking[] = {0x337C96C1, 0x3001DCFE, 0x3011E7B1, 0x34D2901F};
constexpr uint32_t kAnimCasting[] = {0x34249693, 0x35621277, 0x30398267, 0x3160244C,
                                     0x305009BE, 0x3176ABA3, 0x37306E37};
constexpr uint32_t kAnimFlinching[] = {0x338019B5, 0x36738A6D};
constexpr uint32_t kAnimDying = 0x30213BC4, kAnimFalling = 0x3001EFF5, kAnimLyingDown = 0x33E47BF0,
                   kAnimRising = 0x33D7112B;

// The ids of a stretch: its own and the view's names in the letter.
std::vector<uint32_t> INamed(std::vector<uint32_t> ids, const uint32_t* names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ids.push_back(AvSeqLetterKey(names[i], kAnimStanceLetter));
    return ids;
}

std::vector<IBoneKey> IJoin(const std::vector<std::vector<IBoneKey>>& lists)
{
    std::vector<IBoneKey> all;
    for (const auto& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Lays the stretches on the skeleton's time line after what it holds (each moving transform has a
// key at its stretch's start and one at its end; every other transform rests at both ends) and
// adds their sequences, a stretch with an execute key keyed there; the sequences end ascending by
// id, as the client looks them up.
void ILayStretches(Skeleton* k, const std::vector<IStretch>& stretches)
{
    std::vector<Sequence> sequences = k->sequences;
    for (const IStretch& s : stretches)
    {
        std::vector<IBoneKey> keys = s.keys;
        std::stable_sort(keys.begin(), keys.end(), [](const IBoneKey& a, const IBoneKey& b) { return a.time < b.time; });
        for (uint8_t bone = 0; bone < k->tracks.size(); ++bone)
        {
            Track& t = k->tracks[bone];
            std::vector<IBoneKey> own;
            for (const IBoneKey& key : keys)
                if (key.bone == bone)
                    own.push_back(key);
            if (own.empty())
                own = {{bone, 0, {0, 0, 0}, {0, 0, 0}}, {bone, s.length, {0, 0, 0}, {0, 0, 0}}};
            for (const IBoneKey& key : own)
            {
                t.rotTimes.push_back(s.start + key.time);
                t.rotations.push_back(ITurn(key.turn[0], key.turn[1], key.turn[2]));
                t.posTimes.push_back(s.start + key.time);
                t.positions.push_back(key.shift);
            }
        }
        const uint8_t key = (uint8_t)k->keys.size();
        if (s.execute != kNoExecute)
            k->keys.push_back({(uint32_t)s.execute, (uint8_t)SEQ_TRIGGER_EXECUTE});
        for (const uint32_t id : s.ids)
        {
            Sequence q;
            q.id = id;
            q.start = s.start;
            q.end = s.start + s.length;
            q.value = s.value;
            q.firstKey = s.execute != kNoExecute ? key : 0;
            q.endKey = s.execute != kNoExecute ? key + 1 : 0;
            sequences.push_back(q);
        }
    }
    std::stable_sort(sequences.begin(), sequences.end(), [](const Sequence& a, const Sequence& b) { return a.id < b.id; });
    sequences.erase(std::unique(sequences.begin(), sequences.end(),
                                [](const Sequence& a, const Sequence& b) { return a.id == b.id; }),
                    sequences.end());
    k->sequences = sequences;
}

// Where the body's blows land, from the start of their stretches.
constexpr uint32_t kBodyStrikeLands = 35000, kBodyCastLands = 55000;

// What the body does besides standing and walking, after the walk on its time line: the strike
// (every attack) draws the spine back and lunges forward (+y, a model's front) with a step, its
// execute key at the lunge; the cast (every skill) leans back with the head raised and bows
// forward as the skill goes off; a flinch rocks the spine back; dying falls onto the back, head
// behind and feet in front, where the body stays; a knock-down falls the same way quicker, lying
// down holds it, and rising brings it back onto its feet. (A positive turn about x tips what stands
// above a joint back, toward -y, and swings what hangs below it forward.)
void IBodySequences(Skeleton* k)
{
    // Lying on the back: the hips turned a quarter back about x and let down to the ground (the
    // world's z grows downward), the head tipped back onto it.
    const auto lying = [](uint32_t time)
    {
        return std::vector<IBoneKey>{{BONE_HIPS, time, {90, 0, 0}, {0, 0, 37}},
                                     {BONE_SPINE, time, {0, 0, 0}, {0, 0, 0}},
                                     {BONE_HEAD, time, {10, 0, 0}, {0, 0, 0}},
                                     {BONE_LEFT_LEG, time, {0, 0, 6}, {0, 0, 0}},
                                     {BONE_RIGHT_LEG, time, {0, 0, -6}, {0, 0, 0}}};
    };
    const auto upright = [](uint32_t time)
    {
        std::vector<IBoneKey> keys;
        for (uint8_t bone = 0; bone < BONES; ++bone)
            keys.push_back({bone, time, {0, 0, 0}, {0, 0, 0}});
        return keys;
    };
    ILayStretches(
        k,
        {
            {210000, 70000, INamed({}, kAnimAttacking, std::size(kAnimAttacking)), 0, kBodyStrikeLands,
             IJoin({upright(0),
                    {{BONE_SPINE, 17000, {18, 0, 0}, {0, 0, 0}}, {BONE_SPINE, 35000, {-28, 0, 0}, {0, 0, 0}},
                     {BONE_HEAD, 35000, {12, 0, 0}, {0, 0, 0}}, {BONE_HIPS, 35000, {0, 0, 0}, {0, 3, 0}},
                     {BONE_LEFT_LEG, 35000, {18, 0, 0}, {0, 0, 0}}, {BONE_RIGHT_LEG, 35000, {-10, 0, 0}, {0, 0, 0}}},
                    upright(70000)})},
            {290000, 90000, INamed({}, kAnimCasting, std::size(kAnimCasting)), 0, kBodyCastLands,
             IJoin({upright(0),
                    {{BONE_SPINE, 40000, {14, 0, 0}, {0, 0, 0}}, {BONE_HEAD, 40000, {18, 0, 0}, {0, 0, 0}},
                     {BONE_SPINE, 55000, {-16, 0, 0}, {0, 0, 0}}, {BONE_HEAD, 55000, {-10, 0, 0}, {0, 0, 0}}},
                    upright(90000)})},
            {400000, 30000, INamed({}, kAnimFlinching, std::size(kAnimFlinching)), 0, kNoExecute,
             IJoin({upright(0),
                    {{BONE_SPINE, 10000, {16, 0, 0}, {0, 0, 0}}, {BONE_HEAD, 10000, {12, 0, 0}, {0, 0, 0}},
                     {BONE_HIPS, 10000, {0, 0, 0}, {0, -2, 0}}},
                    upright(30000)})},
            {440000, 110000, INamed({}, &kAnimDying, 1), 0, kNoExecute,
             IJoin({upright(0), {{BONE_SPINE, 30000, {-20, 0, 0}, {0, 0, 0}}}, lying(70000), lying(110000)})},
            {560000, 45000, INamed({}, &kAnimFalling, 1), 0, kNoExecute, IJoin({upright(0), lying(45000)})},
            {610000, 40000, INamed({}, &kAnimLyingDown, 1), 0, kNoExecute, IJoin({lying(0), lying(40000)})},
            {660000, 75000, INamed({}, &kAnimRising, 1), 0, kNoExecute,
             IJoin({lying(0), {{BONE_HIPS, 35000, {40, 0, 0}, {0, 0, 14}}, {BONE_SPINE, 35000, {-30, 0, 0}, {0, 0, 0}}},
                    upright(75000)})},
        });
}

// The character stands on the ground, as the world has it: z grows downward, the hips at 40
// above the ground (z -40), the neck at 64, the middle of the head at 71 and its top at 78. Each
// transform turns about its joint (its pivot, in model space); at rest every key is the identity,
// so the parts draw where they are written.
Skeleton ICharacterSkeleton()
{
    Skeleton k = SimpleSkeleton(BONES, kCharacterModelSig, kCharacterVisSig);
    const uint32_t parents[BONES] = {0, 1, 2, 1, 1, 3, 2};
    const float pivots[BONES][3] = {{0, 0, -40},      {0, 0, -40},     {0, 0, -64},
                                    {-4.5f, 0, -40}, {4.5f, 0, -40}, {0, 0, -71}, {0, 0, -(71 - kPortraitRise)}};
    const std::array<uint16_t, 3> rest = {32768, 32768, 32768};
    for (unsigned i = 0; i < BONES; ++i)
    {
        Track& t = k.tracks[i];
        t.flags = parents[i];
        for (int a = 0; a < 3; ++a)
            t.base[a] = pivots[i][a];
        t.posTimes = {0};
        t.positions = {{0, 0, 0}};
        t.rotTimes = {0};
        t.rotations = {rest};
    }
    // Idle (0 .. 100000) stands still; walking (100000 .. 200000) swings the legs against each
    // other about x and bobs the hips up (smaller z) and down.
    const std::array<uint16_t, 3> forward = {37536, 32768, 32768}, back = {28000, 32768, 32768};
    k.tracks[BONE_LEFT_LEG].rotTimes = {0, 99999, 100000, 150000, 200000};
    k.tracks[BONE_LEFT_LEG].rotations = {rest, rest, forward, back, forward};
    k.tracks[BONE_RIGHT_LEG].rotTimes = {0, 99999, 100000, 150000, 200000};
    k.tracks[BONE_RIGHT_LEG].rotations = {rest, rest, back, forward, back};
    k.tracks[BONE_HIPS].posTimes = {0, 100000, 150000, 200000};
    k.tracks[BONE_HIPS].positions = {{0, 0, 0}, {0, 0, 0}, {0, 0, -1.5f}, {0, 0, 0}};
    // Key times count from their sequence's start. A standing figure takes no steps; walking, the
    // left foot comes down as the stride starts and the right half-way through it.
    k.keys = {{0, kKeyLeftStep}, {50000, kKeyRightStep}};
    Sequence idle;
    idle.id = 100;
    idle.start = 0;
    idle.end = 100000;
    Sequence walk = idle;
    walk.id = 200;
    walk.start = 100000;
    walk.end = 200000;
    walk.firstKey = 0;
    walk.endKey = 2;
    walk.value = 1.0f;
    Sequence walkKeyed = walk, runKeyed = walk;
    walkKeyed.id = AvSeqLetterKey(kAnimWalkBase, kAnimStanceLetter);
    runKeyed.id = AvSeqLetterKey(kAnimRunBase, kAnimStanceLetter);
    static_assert(AvSeqLetterKey(kAnimWalkBase, kAnimStanceLetter) > 200 &&
                  AvSeqLetterKey(kAnimRunBase, kAnimStanceLetter) > AvSeqLetterKey(kAnimWalkBase, kAnimStanceLetter));
    k.sequences = {idle, walk, walkKeyed, runKeyed}; // ids ascending
    IBodySequences(&k);
    k.signature = 0x4E5A0010;
    k.visDistance = 400;
    k.cylinders = {Cylinder{0, 18, 78, 0}, Cylinder{2, 6, 78, 64}};
    // Point 9 at the neck; the head point 0x9A20 (where a portrait and the character doll aim and
    // the pregame hangs a halo) in the middle of the head; the portrait point 0x8EBF, which every
    // character has (the agent view links what has no bone of its own there, the doll's portrait
    // presets aim 8.7 above it), under the chin, so that the option icons' portrait centres the
    // head. A point sits on its transform's joint (named 0-based).
    k.actionPoints = {{{9, 0, 0, 0, BONE_HEAD, 0}},
                      {{0x9A20, 0, 0, 0, BONE_HEAD_MIDDLE, 0}},
                      {{kPointPortrait, 0, 0, 0, BONE_PORTRAIT, 0}}};
    // A step of each foot while walking.
    k.events = {SoundEvent{20000, 200, 0, 0, 1.0f, -8, 0, 0}, SoundEvent{70000, 200, 0, 0, 1.0f, 8, 0, 0}};
    return k;
}

Model ICharacterPart()
{
    Model m;
    Geometry g;
    g.modelSig = kCharacterModelSig;
    g.visSig = kCharacterVisSig;
    g.forceGroup = true;
    g.layered = {ISkinMaterial(0)};
    m.geometry = g;
    return m;
}

Model IBody()
{
    Model m = ICharacterPart();
    m.geometry->lod1 = kLod1;
    m.geometry->lod2 = kLod2;
    // The torso: a 12 x 12 grid 16 wide and 24 high on the spine, from the hips (its first row,
    // whose corners are the hip seams) up to the neck (its last row, the neck seams).
    Geoset torso = GridGeoset(12, 1.0f, BONE_SPINE);
    for (size_t v = 0; v < torso.positions.size(); v += 3)
    {
        const float x = torso.positions[v], y = torso.positions[v + 1];
        torso.positions[v] = -8 + 16 * x;
        torso.positions[v + 1] = 0;
        torso.positions[v + 2] = -40 - 24 * y;
    }
    IReverseWinding(&torso); // facing -y, as its normals

    std::vector<float> normals;
    for (unsigned v = 0; v < torso.VertexCount(); ++v)
        normals.insert(normals.end(), {0, -1, 0});
    torso.normals = PackDirections(normals);
    const uint32_t last = 12 * 13;
    torso.seams = {{0, 1, 0}, {12, 2, 0}, {last, 3, 0}, {last + 12, 4, 0}};
    m.geometry->geosets = IBothSides({torso});
    m.skeleton = ICharacterSkeleton();
    m.texturePaths = {kSkinTexture.c_str()};
    m.soundPaths = {u"Sound\\Step.wav"};
    return m;
}

Model IHead()
{
    Model m = ICharacterPart();
    Geoset face = IStandingQuad(0, -8, -64, 16, -14, BONE_HEAD);
    face.seams = {{0, 3, 0}, {1, 4, 0}};
    m.geometry->geosets = IBothSides({face});
    m.texturePaths = {kSkinTexture.c_str()};
    return m;
}

Model ILegs()
{
    Model m = ICharacterPart();
    Geoset left = IStandingQuad(0, -8, 0, 7, -40, BONE_LEFT_LEG);
    left.seams = {{3, 1, 0}};
    Geoset right = IStandingQuad(0, 1, 0, 7, -40, BONE_RIGHT_LEG);
    right.seams = {{2, 2, 0}};
    m.geometry->geosets = IBothSides({left, right});
    m.texturePaths = {kSkinTexture.c_str()};
    return m;
}

std::vector<std::array<uint8_t, 16>> IOutline(const std::vector<std::array<float, 2>>& points);
Geoset IUpright(uint32_t material, float x0, float y0, float x1, float y1, float z0, float height);

Model ICrate()
{
    Model m;
    Geometry g;
    g.modelSig = g.visSig = 0x4E5A0100;
    g.lod1 = kLod1;
    g.lod2 = kLod2;
    g.layered = {ISkinMaterial(0)};
    // Standing on the ground: model z as the world's, smaller is higher.
    Geoset lid = GridGeoset(12, 32.0f, 1);
    for (size_t v = 2; v < lid.positions.size(); v += 3)
        lid.positions[v] -= 32;
    IFaceUp(&lid);
    // Its four sides round the ground square, each facing out.
    const float corners[5][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}, {0, 0}};
    g.geosets = {lid};
    for (unsigned i = 0; i < 4; ++i)
        g.geosets.push_back(IUpright(0, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 0, -32));
    m.geometry = g;
    Skeleton k = SimpleSkeleton(1, g.modelSig, g.visSig);
    k.tracks[0].positions = {{0, 0, 0}, {0, 0, 0}};
    k.tracks[0].rotations = {{32768, 32768, 32768}, {32768, 32768, 32768}};
    k.signature = 0x4E5A0110;
    k.cylinders = {Cylinder{0, 24, 32, 0}};
    m.skeleton = k;
    // Its ground outline, a wall round the crate for the path data.
    m.collisionShapes = IOutline({{0, 0}, {32, 0}, {32, 32}, {0, 32}});
    m.texturePaths = {ArchiveName(kContentTextureCrate)};
    return m;
}

// An upright quad from ground point (x0, y0) to (x1, y1), from z0 to z0 + height (model z as the
// world's: smaller is higher, so a quad rising from the ground has a negative height), its normal
// to the right of the direction of travel.
Geoset IUpright(uint32_t material, float x0, float y0, float x1, float y1, float z0, float height)
{
    Geoset g = QuadGeoset(material, 0, 0, 1, 1);
    g.positions = {x0, y0, z0, x1, y1, z0, x1, y1, z0 + height, x0, y0, z0 + height};
    const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    const float nx = dy / len, ny = -dx / len;
    g.normals = PackDirections({nx, ny, 0, nx, ny, 0, nx, ny, 0, nx, ny, 0});
    return g;
}

// A still model on a one-bone skeleton with one collision cylinder, drawn from one texture.
Model IStill(uint32_t signature, std::vector<Geoset> geosets, float radius, float height,
             const std::u16string& texture)
{
    Model m;
    Geometry g;
    g.modelSig = g.visSig = signature;
    g.layered = {ISkinMaterial(0)};
    g.geosets = std::move(geosets);
    m.geometry = g;
    Skeleton k = SimpleSkeleton(1, signature, signature);
    k.tracks[0].positions = {{0, 0, 0}, {0, 0, 0}};
    k.tracks[0].rotations = {{32768, 32768, 32768}, {32768, 32768, 32768}};
    k.signature = signature + 0x10;
    k.cylinders = {Cylinder{0, radius, height, 0}};
    m.skeleton = k;
    m.texturePaths = {texture};
    return m;
}

// A closed ground outline through the points, the last vertex ending the polyline.
std::vector<std::array<uint8_t, 16>> IOutline(const std::vector<std::array<float, 2>>& points)
{
    std::vector<std::array<uint8_t, 16>> out;
    for (size_t i = 0; i <= points.size(); ++i)
    {
        const std::array<float, 2>& p = points[i % points.size()];
        std::array<uint8_t, 16> v{};
        v[1] = i == points.size() ? 0x02 : 0;
        const float xyz[3] = {p[0], p[1], 0};
        std::memcpy(&v[4], xyz, sizeof xyz);
        out.push_back(v);
    }
    return out;
}

Model IBarrel()
{
    constexpr unsigned kSides = 8;
    constexpr float kRadius = 16, kHeight = 40;
    std::vector<Geoset> parts;
    for (unsigned i = 0; i < kSides; ++i)
    {
        const float a0 = 6.2831853f * (float)i / kSides, a1 = 6.2831853f * (float)(i + 1) / kSides;
        parts.push_back(IUpright(0, kRadius * std::cos(a0), kRadius * std::sin(a0), kRadius * std::cos(a1),
                                 kRadius * std::sin(a1), 0, -kHeight));
    }
    Geoset lid = QuadGeoset(0, -kRadius * 0.7f, -kRadius * 0.7f, kRadius * 1.4f, 1);
    for (size_t v = 2; v < lid.positions.size(); v += 3)
        lid.positions[v] = -kHeight;
    IFaceUp(&lid);
    parts.push_back(lid);
    Model m = IStill(0x4E5A0300, parts, kRadius, kHeight, ArchiveName(kContentTextureBarrel));
    m.collisionShapes = IOutline({{-kRadius, -kRadius}, {kRadius, -kRadius}, {kRadius, kRadius}, {-kRadius, kRadius}});
    return m;
}

// Three cards crossed at 60 degrees about the model's axis, `width` across, from z0 to z0 + height,
// each seen from both sides.
std::vector<Geoset> ICrossedCards(float width, float z0, float height)
{
    std::vector<Geoset> cards;
    for (unsigned i = 0; i < 3; ++i)
    {
        const float a = 3.1415927f * (float)i / 3, c = 0.5f * width * std::cos(a), s = 0.5f * width * std::sin(a);
        // Both faces of the card: one quad each way.
        cards.push_back(IUpright(0, -c, -s, c, s, z0, height));
        cards.push_back(IUpright(0, c, s, -c, -s, z0, height));
    }
    return cards;
}

Model IBush()
{
    return IStill(0x4E5A0400, ICrossedCards(48, 0, -32), 20, 32, ArchiveName(kContentTextureBush));
}

Model ITree()
{
    std::vector<Geoset> parts = ICrossedCards(160, -70, -130);
    const float t = 6;
    const float corners[5][2] = {{-t, -t}, {t, -t}, {t, t}, {-t, t}, {-t, -t}};
    for (unsigned i = 0; i < 4; ++i)
        parts.push_back(IUpright(1, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 0, -80));
    // The crown's cards in leaves (material 0), the trunk in bark (material 1).
    Model m = IStill(0x4E5A0500, parts, 60, 200, ArchiveName(kContentTextureLeaves));
    m.geometry->layered.push_back(ISkinMaterial(1));
    m.texturePaths.push_back(ArchiveName(kContentTextureBark));
    return m;
}

// Grass: two upright cards crossed at right angles, 32 wide and 32 high, in one geoset on one
// transform, the texture's bottom edge (v = 1) on the ground; seen from both sides.
Model IGrass()
{
    Geoset g;
    g.material = 0;
    g.positions = {-16, 0, 0, 16, 0, 0, 16, 0, -32, -16, 0, -32, 0, -16, 0, 0, 16, 0, 0, 16, -32, 0, -16, -32};
    g.normals = PackDirections({0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
    SetTexCoords(&g, 1, {0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0});
    g.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    g.groupVertexCounts = {8};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    Model m;
    Geometry geometry;
    geometry.modelSig = geometry.visSig = 0x4E5A0600;
    LayeredMtl mtl;
    mtl.flags = 0x1;                              // both sides
    mtl.shaders = {Shader{0x20, 0, 0, 4, 0, 0}};  // the texture as it stands, its alpha kept
    geometry.layered = {mtl};
    geometry.geosets = {g};
    m.geometry = geometry;
    m.texturePaths = {ArchiveName(kContentTextureGrass)};
    return m;
}

// The interface picture: the impostor header (1, 0, 1, the image's offset) and a small picture.
Bytes IImpostor(uint32_t seed, bool header)
{
    const uicontent::ArtSpec art = {seed, 32, 32, 0, 0};
    const std::vector<uint8_t> tga = uicontent::ArtFile(art);
    Out o;
    if (header)
    {
        o.u32(1);
        o.u32(0);
        o.u32(1);
        o.u32(16);
    }
    o.bytes(tga);
    return o.b;
}

Model ISword()
{
    Model m;
    m.type = 5;
    Geometry g;
    g.modelSig = g.visSig = 0x4E5A0200;
    g.layered = {ISkinMaterial(0)};
    Geoset blade = IStandingQuad(0, -1, 0, 2, -36, 1);
    Geoset guard = IStandingQuad(0, -5, -6, 10, -2, 1);
    g.geosets = {blade, guard};
    m.geometry = g;
    m.texturePaths = {ArchiveName(kContentTextureSword)};
    m.ui1 = IImpostor(0x4E5A0201, true);
    m.ui2 = IImpostor(0x4E5A0202, false);
    return m;
}

// ---- Backdrop scenes ---------------------------------------------------------------------------

constexpr uint32_t kBackdropSig = 0x4E5A0300;
constexpr uint32_t kPointStand = 0x8EBF;
constexpr uint32_t kPointMarker = 0x5F84D798;
constexpr uint32_t kPointHeading = 0x23EDD3;
constexpr unsigned kBirds = 10;

// A skeleton whose transforms stand still at the given pivots, with the given sequences of 1 s
// each.
Skeleton IStillSkeleton(const std::vector<std::array<float, 3>>& pivots, const std::vector<uint32_t>& sequences)
{
    return StillSkeleton(pivots, sequences, kBackdropSig);
}

// A backdrop model of one geoset on the given skeleton.
Model IBackdropModel(const Geoset& geoset, const Skeleton& skeleton, const std::u16string& texture)
{
    Model m;
    Geometry g;
    g.modelSig = g.visSig = kBackdropSig;
    g.layered = {ISkinMaterial(0)};
    g.geosets = {geoset};
    m.geometry = g;
    m.skeleton = skeleton;
    m.texturePaths = {texture};
    return m;
}

Model IBackdropGround()
{
    Geoset ground = GridGeoset(8, 1600.0f, 0);
    for (size_t v = 0; v + 2 < ground.positions.size(); v += 3)
    {
        ground.positions[v] -= 800;
        ground.positions[v + 1] -= 800;
    }
    IFaceUp(&ground);
    Skeleton k = IStillSkeleton({{0, 0, 0}, {0, 0, 0}}, {1});
    k.actionPoints = {{{kPointStand, 0, 0, 0, 1, 0}}};
    return IBackdropModel(ground, k, ArchiveName(kContentTextureGround));
}

Model IBackdropMarker()
{
    // Three markers round the stand and the stand itself, fourth.
    Skeleton k = IStillSkeleton({{0, 0, 0}, {-200, 100, 0}, {200, 100, 0}, {0, 300, 0}, {0, 0, 0}}, {0x3001B0A7});
    for (uint32_t i = 1; i <= 4; ++i)
        k.actionPoints.push_back({kPointMarker, 0, 0, 0, i, 0});
    return IBackdropModel(QuadGeoset(0, -1, -1, 2, 0), k, u"Backdrop\\Marker.dds"); // posed, never drawn
}

Model IBackdropBirds()
{
    std::vector<std::array<float, 3>> pivots = {{0, 0, 0}};
    for (unsigned i = 0; i < kBirds; ++i)
    {
        const float a = 6.2831853f * (float)i / (float)kBirds;
        pivots.push_back({600 * std::cos(a), 600 * std::sin(a), -500 - 20 * (float)(i % 3)});
    }
    Skeleton k = IStillSkeleton(pivots, {0x3049478F, 0x9D32401F});
    for (uint32_t key : {kPointMarker, kPointHeading})
        for (uint32_t i = 1; i <= kBirds; ++i)
            k.actionPoints.push_back({key, 0, 0, 0, i, 0});
    return IBackdropModel(QuadGeoset(0, -6, -2, 12, 0), k, ArchiveName(kContentTextureBird)); // spread wings
}

// The fourth scene's models: a floor of stone tiles with the stand point over its middle, a night
// sky all round (upright, facing in), the pedestal (a low eight-sided plinth) and the golden halo
// over the selected character's head (a flat ring). The scene places the pedestal at the stand
// point and scales it with the character there: its top lies at its own origin, so the stand
// point, raised off the floor by the pedestal's height, is where the character's feet meet its
// top, whatever the character's scale.
constexpr float kPedestalHeight = 3;
Model IBackdropMultiple(std::vector<Geoset> geosets, const Skeleton& skeleton, const std::u16string& texture)
{
    Model m = IBackdropModel(geosets[0], skeleton, texture);
    m.geometry->geosets = std::move(geosets);
    return m;
}

// A flat ring (inner radius 0 for a disc) of `sides` segments at height z, normals as the
// ground's.
Geoset IFlatRing(float inner, float outer, float z, unsigned sides)
{
    Geoset g;
    std::vector<float> normals, uv;
    for (unsigned i = 0; i <= sides; ++i)
    {
        const float a = 6.2831853f * (float)i / (float)sides, c = std::cos(a), s = std::sin(a);
        g.positions.insert(g.positions.end(), {inner * c, inner * s, z, outer * c, outer * s, z});
        normals.insert(normals.end(), {0, 0, 1, 0, 0, 1});
        const float u = (float)i / (float)sides;
        uv.insert(uv.end(), {u, 0, u, 1});
    }
    for (unsigned i = 0; i < sides; ++i)
    {
        const uint16_t a = (uint16_t)(2 * i), b = (uint16_t)(a + 1), c = (uint16_t)(a + 3), d = (uint16_t)(a + 2);
        g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
    }
    g.normals = PackDirections(normals);
    SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {(uint16_t)(2 * (sides + 1))};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    return g;
}

// Upright quads round a circle from z0 to z0 + height; facing in or out.
std::vector<Geoset> IUprightRing(float radius, float z0, float height, unsigned sides, bool facingIn)
{
    std::vector<Geoset> parts;
    for (unsigned i = 0; i < sides; ++i)
    {
        const float a0 = 6.2831853f * (float)i / (float)sides, a1 = 6.2831853f * (float)(i + 1) / (float)sides;
        const float x0 = radius * std::cos(a0), y0 = radius * std::sin(a0);
        const float x1 = radius * std::cos(a1), y1 = radius * std::sin(a1);
        Geoset side = facingIn ? IUpright(0, x1, y1, x0, y0, z0, height) : IUpright(0, x0, y0, x1, y1, z0, height);
        side.transforms = {0};
        parts.push_back(side);
    }
    return parts;
}

// The store's backdrops: translucent shapes round the origin, which the store's camera sees from
// (-60, 0, 0); each is small enough to stand within its view.
Model IStoreColumn()
{
    return IBackdropMultiple(IUprightRing(6, 12, -24, 12, false), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureStone));
}

// `count` six-sided columns of radius `column` from z0 up by `height`, on a circle of radius
// `circle`, the first at the angle of `phase` columns.
std::vector<Geoset> IColumnCircle(unsigned count, float phase, float circle, float column, float z0, float height)
{
    std::vector<Geoset> parts;
    for (unsigned c = 0; c < count; ++c)
    {
        const float a = 6.2831853f * ((float)c + phase) / (float)count, x = circle * std::cos(a),
                    y = circle * std::sin(a);
        for (Geoset& side : IUprightRing(column, z0, height, 6, false))
        {
            for (size_t v = 0; v + 2 < side.positions.size(); v += 3)
            {
                side.positions[v] += x;
                side.positions[v + 1] += y;
            }
            parts.push_back(side);
        }
    }
    return parts;
}

Model IStoreCircle()
{
    return IBackdropMultiple(IColumnCircle(6, 0, 14, 1.5f, 10, -20), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureStone));
}

// The sides of a ring that stand beyond the origin as the camera sees it (x > 0): the near ones
// would stand between the camera and the scene. Rings made facing out show these far sides'
// inner faces to a camera outside the ring.
std::vector<Geoset> IStoreFarSides(std::vector<Geoset> sides)
{
    std::vector<Geoset> far;
    for (Geoset& side : sides)
    {
        float x = 0;
        for (size_t v = 0; v + 2 < side.positions.size(); v += 3)
            x += side.positions[v];
        if (x > 0)
            far.push_back(std::move(side));
    }
    return far;
}

Model IStoreWall()
{
    return IBackdropMultiple(IStoreFarSides(IUprightRing(45, 30, -60, 16, false)), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureNight));
}

Model IStoreHills()
{
    return IBackdropMultiple(IStoreFarSides(IUprightRing(40, 12, -18, 20, false)), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureGround));
}

Model IStoreCrown()
{
    std::vector<Geoset> parts = IUprightRing(8, 4, -6, 16, false);
    for (Geoset& ring : IUprightRing(5, -3, -4, 12, false))
        parts.push_back(ring);
    return IBackdropMultiple(parts, IStillSkeleton({{0, 0, 0}}, {1}), ArchiveName(kContentTextureHalo));
}

Model IBackdropNightFloor()
{
    // The tiles' picture repeats every 100 units.
    Geoset floor = GridGeoset(16, 3200.0f, 0);
    std::vector<float> uv;
    for (size_t v = 0; v + 2 < floor.positions.size(); v += 3)
    {
        uv.insert(uv.end(), {floor.positions[v] / 100, floor.positions[v + 1] / 100});
        floor.positions[v] -= 1600;
        floor.positions[v + 1] -= 1600;
    }
    SetTexCoords(&floor, 1, uv);
    IFaceUp(&floor);
    Skeleton k = IStillSkeleton({{0, 0, 0}, {0, 0, -kPedestalHeight}}, {1});
    k.actionPoints = {{{kPointStand, 0, 0, 0, 1, 0}}};
    return IBackdropModel(floor, k, ArchiveName(kContentTextureStone));
}

Model IBackdropNightSky()
{
    return IBackdropMultiple(IUprightRing(4000, 400, -4000, 16, true), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureNight));
}

Model IBackdropPedestal()
{
    // From the floor, kPedestalHeight below its origin, up to its top at the origin.
    std::vector<Geoset> parts = IUprightRing(42, kPedestalHeight, -kPedestalHeight, 8, false);
    parts.push_back(IFlatRing(0, 42, 0, 8));
    IFaceUp(&parts.back());
    return IBackdropMultiple(parts, IStillSkeleton({{0, 0, 0}}, {1}), ArchiveName(kContentTextureStone));
}

Model IBackdropHalo()
{
    // Hung at the head point (the middle of a character's head), it floats 4 over the head.
    Geoset ring = IFlatRing(9, 12, -11, 24);
    IFaceUp(&ring);
    return IBackdropModel(ring, IStillSkeleton({{0, 0, 0}}, {1}), ArchiveName(kContentTextureHalo));
}

// The fourth scene's decorations, placed at the stand point with the pedestal: a colonnade of
// eight stone columns on a circle of 700 round it (its low variant), a ring of dark glass on the
// floor between the pedestal and the columns, and far hills round the scene under the sky. Each
// keeps clear of the character and the camera, which stay within 400 of the stand.
Model IBackdropColonnade()
{
    return IBackdropMultiple(IColumnCircle(8, 0.5f, 700, 24, 0, -360), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureStone));
}

// The colonnade's high variant, for devices that can afford it: twelve columns on the same circle.
Model IBackdropColonnadeHigh()
{
    return IBackdropMultiple(IColumnCircle(12, 0.5f, 700, 24, 0, -360), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureStone));
}

Model IBackdropGlass()
{
    Geoset ring = IFlatRing(160, 220, -0.5f, 32);
    IFaceUp(&ring);
    return IBackdropModel(ring, IStillSkeleton({{0, 0, 0}}, {1}), ArchiveName(kContentTextureNight));
}

Model IBackdropHills()
{
    return IBackdropMultiple(IUprightRing(3000, 0, -420, 24, true), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureNight));
}

// The fourth scene's farthest ridge, behind the hills and under the sky.
Model IBackdropRidge()
{
    return IBackdropMultiple(IUprightRing(6000, 0, -900, 24, true), IStillSkeleton({{0, 0, 0}}, {1}),
                             ArchiveName(kContentTextureNight));
}

// The item views' models. The drop model carries an item on its point 0x8EBF through its one
// sequence (id 0, half a second: the item is tossed 30 units up and lands); the glint lies flat on
// the ground under an item that has landed.
Model IItemDrop()
{
    Skeleton k = IStillSkeleton({{0, 0, 0}, {0, 0, 0}}, {0});
    k.sequences[0].end = 50000;
    Track& carrier = k.tracks[1];
    carrier.posTimes = {0, 25000, 50000};
    carrier.positions = {{0, 0, 0}, {0, 0, -30}, {0, 0, 0}};
    k.actionPoints = {{{kPointStand, 0, 0, 0, 1, 0}}};
    return IBackdropModel(QuadGeoset(0, -3, -3, 6, 0), k, u"Item\\Dust.dds");
}

Model IItemGlint()
{
    return IBackdropModel(QuadGeoset(0, -12, -12, 24, 0), IStillSkeleton({{0, 0, 0}}, {1}), u"Item\\Glint.dds");
}

// A step's puff: a flat ring of earth on the ground, for the half second of its one sequence.
Model IStepPuff()
{
    Geoset ring = IFlatRing(3, 9, -0.5f, 12);
    IFaceUp(&ring);
    Skeleton k = IStillSkeleton({{0, 0, 0}}, {0});
    k.sequences[0].end = 50000;
    return IBackdropModel(ring, k, ArchiveName(kContentTextureGround));
}

// The vale's shot: a bolt along +y, a strip 3 wide lying flat and a card 3 high standing along it,
// both about the model's origin, where the projectile's flight path runs.
Model IShot()
{
    Geoset strip = QuadGeoset(0, -12, -12, 24, 0);
    for (size_t v = 0; v < strip.positions.size(); v += 3)
        strip.positions[v] *= 0.125f; // x: -1.5 .. 1.5
    IFaceUp(&strip);
    std::vector<Geoset> parts = IBothSides({IUpright(0, 0, -12, 0, 12, 1.5f, -3)});
    parts.push_back(strip);
    return IBackdropMultiple(parts, IStillSkeleton({{0, 0, 0}}, {0}), ArchiveName(kContentTextureHalo));
}

// The gadget sequences the agent view plays: closed, open, launch (1 s each, in that order on the
// clip); a model lists them by ascending id.
constexpr uint32_t kSeqGadgetClosed = 0x36F05E31, kSeqGadgetOpen = 0x35E6AE29, kSeqGadgetLaunch = 0x6EBF21C4;
constexpr uint8_t kKeyExecute = 1;

// A gadget of the model: its closed sequence and the sequence of its action (open, launch), whose
// execute key half a second in is where the action takes effect. The model layer looks sequences
// up by ascending id and finds none out of order, so they are listed sorted.
Model IGadget(Model m, uint32_t action)
{
    Skeleton& k = *m.skeleton;
    k.keys = {{50000, kKeyExecute}};
    Sequence closed;
    closed.id = kSeqGadgetClosed;
    closed.start = 0;
    closed.end = 100000;
    Sequence act;
    act.id = action;
    act.start = 100000;
    act.end = 200000;
    act.firstKey = 0;
    act.endKey = 1;
    k.sequences = action < kSeqGadgetClosed ? std::vector<Sequence>{act, closed} : std::vector<Sequence>{closed, act};
    return m;
}

// The vale's chest: the crate, opening; its drops appear at the execute key.
Model IChest()
{
    return IGadget(ICrate(), kSeqGadgetOpen);
}

// The vale's launcher: the barrel, launching; its shots leave at the execute key.
Model ILauncher()
{
    return IGadget(IBarrel(), kSeqGadgetLaunch);
}

// The opening book: the cover lies in the x-z plane facing +y, where the book window's eye is.
constexpr uint32_t kSeqBookOpening = 0x30502BC2;

Model IBookOpening()
{
    const Geoset cover = IUpright(0, 7, 0, -7, 0, 9, -18);
    return IBackdropModel(cover, IStillSkeleton({{0, 0, 0}}, {kSeqBookOpening}),
                          ArchiveName(kContentTextureCrate));
}

// The completion window's trophy (base 919242): a golden cup on a stem and a foot, round the
// origin the window's camera looks at from 250 away, with every sequence the window plays (each
// four seconds; ascending by id, as sequences are kept).
constexpr uint32_t kSeqTrophy[] = {0x35E6AE29, 0xD08981E2, 0x31E4DA33, 0x36375250, 0x3000A470,
                                   0xEED59343, 0xEFFC3528, 0xCB8A2E7F, 0xB23844D1};
constexpr uint32_t kTrophySequenceTicks = 400000; // a hundred thousand to the second

Model ITrophy()
{
    std::vector<Geoset> parts = IUprightRing(16, 50, -10, 12, false); // the foot
    for (Geoset& side : IUprightRing(5, 40, -30, 8, false))         // the stem
        parts.push_back(side);
    for (Geoset& side : IUprightRing(32, 10, -56, 16, false))       // the cup
        parts.push_back(side);
    std::vector<uint32_t> ids(std::begin(kSeqTrophy), std::end(kSeqTrophy));
    std::sort(ids.begin(), ids.end());
    Skeleton k = IStillSkeleton({{0, 0, 0}}, ids);
    for (size_t i = 0; i < k.sequences.size(); ++i)
    {
        k.sequences[i].start = (uint32_t)i * kTrophySequenceTicks;
        k.sequences[i].end = (uint32_t)(i + 1) * kTrophySequenceTicks;
    }
    return IBackdropMultiple(parts, k, ArchiveName(kContentTextureHalo));
}

// The carried bundle: a box 10 wide, 10 deep and 14 high, its top 2 under its origin (the
// carrier's portrait point, under the chin) and standing 3 to 13 in front of it (+y, a model's
// forward), so that it rests against the carrier's chest.
Model IBundle()
{
    constexpr float kX0 = -5, kX1 = 5, kY0 = 3, kY1 = 13, kTop = 2, kBottom = 16;
    const float corners[5][2] = {{kX0, kY0}, {kX1, kY0}, {kX1, kY1}, {kX0, kY1}, {kX0, kY0}};
    std::vector<Geoset> parts;
    for (unsigned i = 0; i < 4; ++i)
    {
        // Its triangles turned to face out, as its normals do (the sides are seen from outside).
        Geoset side = IUpright(0, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], kBottom,
                               kTop - kBottom);
        IReverseWinding(&side);
        parts.push_back(side);
    }
    static_assert(kX1 - kX0 == kY1 - kY0, "a square lid and bottom");
    Geoset lid = QuadGeoset(0, kX0, kY0, kX1 - kX0, 1);
    for (size_t v = 2; v < lid.positions.size(); v += 3)
        lid.positions[v] = kTop;
    IFaceUp(&lid);
    parts.push_back(lid);
    Geoset bottom = QuadGeoset(0, kX0, kY0, kX1 - kX0, 1);
    for (size_t v = 2; v < bottom.positions.size(); v += 3)
        bottom.positions[v] = kBottom;
    parts.push_back(bottom);
    return IStill(0x4E5A0800, parts, 8, kBottom - kTop, ArchiveName(kContentTextureCrate));
}

// ---- The wolf -----------------------------------------------------------------------------------

constexpr uint32_t kWolfSig = 0x4E5A0700;
const std::u16string kWolfTexture = ArchiveName(kContentTextureWolf);

// Transforms of the wolf (1-based parents: every part hangs on the body).
enum : uint8_t
{
    WOLF_BODY = 0,
    WOLF_HEAD = 1,
    WOLF_FORE_LEFT = 2,
    WOLF_FORE_RIGHT = 3,
    WOLF_HIND_LEFT = 4,
    WOLF_HIND_RIGHT = 5,
    WOLF_TAIL = 6,
    WOLF_BONES = 7,
};

// The fur's bands down the texture (Content.h), four of equal height: a block's face takes the
// band of the way it faces, since the content's material draws the texture unlit.
enum IFurBand : int
{
    FUR_BY_FACE = -1,
    FUR_BACK = 0,  // faces turned up
    FUR_FLANK = 1, // faces turned sideways
    FUR_BELLY = 2, // faces turned down, forward or back
    FUR_DARK = 3,  // the nose and the eyes
};

using ICorners = std::array<std::array<float, 3>, 8>;

// A block between eight corners, two rings of four (corners 0-3 and 4-7, corner i of one ring
// joined to corner i of the other) on one transform. Each face is wound and lit outward, whatever
// the order the rings were given in, and textured from its band of the fur.
Geoset IWolfBlock(const ICorners& c, uint8_t bone, int band)
{
    static const uint8_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    float centre[3] = {0, 0, 0};
    for (const auto& p : c)
        for (int a = 0; a < 3; ++a)
            centre[a] += p[a] / 8;
    Geoset g;
    std::vector<float> normals, uv;
    for (const auto& face : faces)
    {
        std::array<uint8_t, 4> q = {face[0], face[1], face[2], face[3]};
        const auto sub = [&](uint8_t i, uint8_t j, int a) { return c[i][a] - c[j][a]; };
        float n[3] = {sub(q[1], q[0], 1) * sub(q[2], q[0], 2) - sub(q[1], q[0], 2) * sub(q[2], q[0], 1),
                      sub(q[1], q[0], 2) * sub(q[2], q[0], 0) - sub(q[1], q[0], 0) * sub(q[2], q[0], 2),
                      sub(q[1], q[0], 0) * sub(q[2], q[0], 1) - sub(q[1], q[0], 1) * sub(q[2], q[0], 0)};
        float out = 0;
        for (int a = 0; a < 3; ++a)
            out += n[a] * ((c[q[0]][a] + c[q[2]][a]) / 2 - centre[a]);
        if (out < 0)
        {
            std::swap(q[1], q[3]);
            for (float& v : n)
                v = -v;
        }
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& v : n)
            v /= len;
        int own = band;
        if (own == FUR_BY_FACE)
            own = n[2] < -0.6f ? FUR_BACK : (std::fabs(n[0]) >= std::fabs(n[1]) && n[2] < 0.6f) ? FUR_FLANK : FUR_BELLY;
        // Inside the band, clear of its edges (the texture filters across them).
        const float v0 = 0.25f * (float)own + 0.04f, v1 = 0.25f * (float)own + 0.21f;
        const uint16_t first = (uint16_t)g.VertexCount();
        for (unsigned i = 0; i < 4; ++i)
        {
            g.positions.insert(g.positions.end(), {c[q[i]][0], c[q[i]][1], c[q[i]][2]});
            normals.insert(normals.end(), {n[0], n[1], n[2]});
        }
        uv.insert(uv.end(), {0.05f, v0, 0.95f, v0, 0.95f, v1, 0.05f, v1});
        g.indices.insert(g.indices.end(), {first, (uint16_t)(first + 1), (uint16_t)(first + 2), first,
                                           (uint16_t)(first + 2), (uint16_t)(first + 3)});
    }
    g.normals = PackDirections(normals);
    SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {(uint16_t)g.VertexCount()};
    g.groupTransformCounts = {1};
    g.transforms = {bone};
    return g;
}

// A block standing on the ground side: its bottom a rectangle round (x, y) at zBottom with the
// half sizes hx0, hy0, its top at zTop with hx1, hy1 (z as the world's: the top has the smaller).
ICorners IWolfUpright(float x, float y, float zBottom, float hx0, float hy0, float zTop, float hx1, float hy1)
{
    return {{{x - hx0, y - hy0, zBottom}, {x + hx0, y - hy0, zBottom}, {x + hx0, y + hy0, zBottom},
             {x - hx0, y + hy0, zBottom}, {x - hx1, y - hy1, zTop}, {x + hx1, y - hy1, zTop},
             {x + hx1, y + hy1, zTop}, {x - hx1, y + hy1, zTop}}};
}

// A block lying along y from y0 to y1, centred on x: its end at y0 a rectangle round height z0
// with the half sizes hx0 (across) and hz0 (up and down), its end at y1 round z1 with hx1, hz1.
ICorners IWolfLong(float x, float y0, float z0, float hx0, float hz0, float y1, float z1, float hx1, float hz1)
{
    return {{{x - hx0, y0, z0 - hz0}, {x + hx0, y0, z0 - hz0}, {x + hx0, y0, z0 + hz0},
             {x - hx0, y0, z0 + hz0}, {x - hx1, y1, z1 - hz1}, {x + hx1, y1, z1 - hz1},
             {x + hx1, y1, z1 + hz1}, {x - hx1, y1, z1 + hz1}}};
}

// The wolf's joints, in model space: the body turns about its middle, the head about the neck,
// the legs at the shoulders and hips, the tail at its root.
const float s_wolfPivots[WOLF_BONES][3] = {{0, 0, -26},      {0, 12, -32},    {3.8f, 11, -22}, {-3.8f, 11, -22},
                                           {3.8f, -11, -22}, {-3.8f, -11, -22}, {0, -15, -30.5f}};

std::vector<Geoset> IWolfGeosets()
{
    std::vector<Geoset> parts;
    const auto add = [&](const ICorners& c, uint8_t bone, int band = FUR_BY_FACE)
    { parts.push_back(IWolfBlock(c, bone, band)); };
    // The body, deeper at the chest than at the loins; the neck and head, the snout narrowing to
    // the black nose, two eyes and two pointed ears.
    add(IWolfLong(0, -15, -27, 6, 5.5f, 14, -28, 6.5f, 7), WOLF_BODY);
    add(IWolfLong(0, 8, -31, 4.5f, 4.5f, 15, -35, 4, 4), WOLF_HEAD);
    add(IWolfLong(0, 13, -36, 4.5f, 5, 23, -36, 4, 4.5f), WOLF_HEAD);
    add(IWolfLong(0, 23, -34, 2.8f, 3, 31, -33.5f, 1.5f, 1.6f), WOLF_HEAD);
    add(IWolfLong(0, 30.6f, -34.6f, 1.2f, 0.9f, 31.8f, -34.6f, 1.1f, 0.8f), WOLF_HEAD, FUR_DARK);
    for (const float side : {-1.0f, 1.0f})
    {
        add(IWolfLong(2.4f * side, 22.8f, -38, 0.8f, 0.6f, 23.4f, -38, 0.8f, 0.6f), WOLF_HEAD, FUR_DARK);
        add(IWolfUpright(2.9f * side, 18.5f, -40.5f, 1.4f, 0.8f, -46, 0.3f, 0.3f), WOLF_HEAD);
    }
    // The legs from the shoulders and hips to the paws (the hind legs thicker at the thigh) and
    // the tail hanging from the rump.
    for (uint8_t leg = WOLF_FORE_LEFT; leg <= WOLF_HIND_RIGHT; ++leg)
    {
        const float x = s_wolfPivots[leg][0], y = s_wolfPivots[leg][1];
        const bool hind = leg >= WOLF_HIND_LEFT;
        add(IWolfUpright(x, y, 0, 1.4f, 1.6f, -24, hind ? 2.4f : 2.0f, hind ? 3.2f : 2.4f), leg);
    }
    add(IWolfLong(0, -15, -30.5f, 1.8f, 1.8f, -28, -23.5f, 1.2f, 1), WOLF_TAIL);
    return IBothSides(parts);
}

// The bite's execute key, where the blow lands (from the bite's start).
constexpr uint32_t kWolfBiteLands = 30000;

// The wolf's time line and its sequences. The standing stretch (the model's first sequence,
// 100) breathes and stirs its tail; walking (200 and every way of moving) swings the legs in
// diagonal pairs, bobs the body and wags the tail; the bite rears the head and snaps it forward,
// its execute key at the snap; dying rolls the wolf onto its side on the ground, where it stays;
// a knock-down rolls it over quicker and rising brings it back to its feet.
void IWolfSequences(Skeleton* k)
{
    const float swing = 24, lying = 19.5f;
    const auto legs = [&](float fore, float hind, uint32_t time)
    {
        return std::vector<IBoneKey>{{WOLF_FORE_LEFT, time, {fore, 0, 0}, {0, 0, 0}},
                                     {WOLF_HIND_RIGHT, time, {fore, 0, 0}, {0, 0, 0}},
                                     {WOLF_FORE_RIGHT, time, {hind, 0, 0}, {0, 0, 0}},
                                     {WOLF_HIND_LEFT, time, {hind, 0, 0}, {0, 0, 0}}};
    };
    const auto lyingDown = [&](uint32_t time)
    {
        return IJoin({{{WOLF_BODY, time, {0, 90, 0}, {0, 0, lying}}, {WOLF_HEAD, time, {12, 0, 0}, {0, 0, 0}},
                       {WOLF_TAIL, time, {0, 0, 15}, {0, 0, 0}}},
                      legs(10, -10, time)});
    };
    const auto standing = [&](uint32_t time)
    {
        return IJoin({{{WOLF_BODY, time, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, time, {0, 0, 0}, {0, 0, 0}},
                       {WOLF_TAIL, time, {0, 0, 0}, {0, 0, 0}}},
                      legs(0, 0, time)});
    };
    k->keys = {};
    k->sequences = {};
    ILayStretches(
        k,
        {
            {0, 200000, INamed({100}, kAnimStanding, std::size(kAnimStanding)), 0, kNoExecute,
             {{WOLF_BODY, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_BODY, 100000, {0, 0, 0}, {0, 0, -0.6f}},
              {WOLF_BODY, 200000, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 0, {0, 0, 0}, {0, 0, 0}},
              {WOLF_HEAD, 100000, {0, 0, 10}, {0, 0, 0}}, {WOLF_HEAD, 200000, {0, 0, 0}, {0, 0, 0}},
              {WOLF_TAIL, 0, {0, 0, -6}, {0, 0, 0}}, {WOLF_TAIL, 100000, {0, 0, 6}, {0, 0, 0}},
              {WOLF_TAIL, 200000, {0, 0, -6}, {0, 0, 0}}}},
            {210000, 80000, INamed({200}, kAnimMoving, std::size(kAnimMoving)), 1, kNoExecute,
             IJoin({legs(swing, -swing, 0), legs(-swing, swing, 40000), legs(swing, -swing, 80000),
                    {{WOLF_BODY, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_BODY, 20000, {0, 0, 0}, {0, 0, -1.2f}},
                     {WOLF_BODY, 40000, {0, 0, 0}, {0, 0, 0}}, {WOLF_BODY, 60000, {0, 0, 0}, {0, 0, -1.2f}},
                     {WOLF_BODY, 80000, {0, 0, 0}, {0, 0, 0}}, {WOLF_TAIL, 0, {0, 0, -12}, {0, 0, 0}},
                     {WOLF_TAIL, 40000, {0, 0, 12}, {0, 0, 0}}, {WOLF_TAIL, 80000, {0, 0, -12}, {0, 0, 0}},
                     {WOLF_HEAD, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 20000, {5, 0, 0}, {0, 0, 0}},
                     {WOLF_HEAD, 40000, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 60000, {5, 0, 0}, {0, 0, 0}},
                     {WOLF_HEAD, 80000, {0, 0, 0}, {0, 0, 0}}}})},
            {300000, 60000, INamed({}, kAnimAttacking, std::size(kAnimAttacking)), 0, kWolfBiteLands,
             {{WOLF_BODY, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_BODY, 15000, {-6, 0, 0}, {0, -1, 0}},
              {WOLF_BODY, 30000, {6, 0, 0}, {0, 4, 0}}, {WOLF_BODY, 60000, {0, 0, 0}, {0, 0, 0}},
              {WOLF_HEAD, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 15000, {-20, 0, 0}, {0, 0, 0}},
              {WOLF_HEAD, 30000, {18, 0, 0}, {0, 3, 1}}, {WOLF_HEAD, 60000, {0, 0, 0}, {0, 0, 0}}}},
            {370000, 30000, INamed({}, kAnimFlinching, std::size(kAnimFlinching)), 0, kNoExecute,
             {{WOLF_BODY, 0, {0, 0, 0}, {0, 0, 0}}, {WOLF_BODY, 10000, {0, 0, 0}, {0, -2.5f, 0}},
              {WOLF_BODY, 30000, {0, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 0, {0, 0, 0}, {0, 0, 0}},
              {WOLF_HEAD, 10000, {-14, 0, 0}, {0, 0, 0}}, {WOLF_HEAD, 30000, {0, 0, 0}, {0, 0, 0}}}},
            {410000, 100000, INamed({}, &kAnimDying, 1), 0, kNoExecute,
             IJoin({standing(0), {{WOLF_BODY, 30000, {0, 30, 0}, {0, 0, 3}}}, lyingDown(70000), lyingDown(100000)})},
            {520000, 40000, INamed({}, &kAnimFalling, 1), 0, kNoExecute, IJoin({standing(0), lyingDown(40000)})},
            {570000, 70000, INamed({}, &kAnimRising, 1), 0, kNoExecute,
             IJoin({lyingDown(0), {{WOLF_BODY, 35000, {0, 40, 0}, {0, 0, 8}}}, standing(70000)})},
        });
}

Model IWolf()
{
    Model m;
    Geometry g;
    g.modelSig = g.visSig = kWolfSig;
    g.layered = {ISkinMaterial(0)};
    g.geosets = IWolfGeosets();
    m.geometry = g;
    Skeleton k = SimpleSkeleton(WOLF_BONES, kWolfSig, kWolfSig);
    for (uint8_t i = 0; i < WOLF_BONES; ++i)
    {
        Track& t = k.tracks[i];
        t = Track{};
        t.flags = i == WOLF_BODY ? 0 : WOLF_BODY + 1;
        for (int a = 0; a < 3; ++a)
            t.base[a] = s_wolfPivots[i][a];
    }
    IWolfSequences(&k);
    k.signature = kWolfSig + 0x10;
    k.visDistance = 400;
    k.cylinders = {Cylinder{0, 16, 46, 0}};
    // Point 9 and the head point 0x9A20 at the neck (a point names its transform 0-based).
    k.actionPoints = {{{9, 0, 0, 0, WOLF_HEAD, 0}}, {{0x9A20, 0, 0, 0, WOLF_HEAD, 0}}};
    m.skeleton = k;
    m.texturePaths = {kWolfTexture};
    return m;
}

struct IModelRow
{
    const char* name;
    Model (*make)();
};

const IModelRow s_models[] = {
    {"model.body", IBody}, {"model.head", IHead},   {"model.legs", ILegs},
    {"model.crate", ICrate}, {"model.sword", ISword}, {"model.barrel", IBarrel},
    {"model.bush", IBush},   {"model.tree", ITree},   {"model.cover.grass", IGrass},
    {"model.backdrop.ground", IBackdropGround}, {"model.backdrop.marker", IBackdropMarker},
    {"model.backdrop.birds", IBackdropBirds}, {"model.backdrop.night-floor", IBackdropNightFloor},
    {"model.backdrop.night-sky", IBackdropNightSky}, {"model.backdrop.pedestal", IBackdropPedestal},
    {"model.backdrop.halo", IBackdropHalo}, {"model.backdrop.colonnade", IBackdropColonnade},
    {"model.backdrop.colonnade-high", IBackdropColonnadeHigh},
    {"model.backdrop.glass", IBackdropGlass}, {"model.backdrop.hills", IBackdropHills},
    {"model.backdrop.ridge", IBackdropRidge},
    {"model.store.column", IStoreColumn}, {"model.store.circle", IStoreCircle},
    {"model.store.wall", IStoreWall}, {"model.store.hills", IStoreHills}, {"model.store.crown", IStoreCrown},
    {"model.item.drop", IItemDrop},
    {"model.item.glint", IItemGlint},
    {"model.gadget.chest", IChest},
    {"model.gadget.launcher", ILauncher},
    {"model.book.opening", IBookOpening},
    {"model.trophy", ITrophy},
    {"model.prop.bundle", IBundle},
    {"model.step.4", IStepPuff}, {"model.step.24", IStepPuff}, {"model.step.44", IStepPuff},
    {"model.step.48", IStepPuff}, {"model.wolf", IWolf}, {"model.shot", IShot},
};

} // namespace contentmodel

bool ContentWriteModel(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                       std::string* error)
{
    for (const contentmodel::IModelRow& model : contentmodel::s_models)
        if (row.name == model.name)
        {
            const mdlfile::Bytes bytes = mdlfile::Packed(model.make());
            out->insert(out->end(), bytes.begin(), bytes.end());
            return true;
        }
    *error = "not a model's name: " + row.name;
    return false;
}
