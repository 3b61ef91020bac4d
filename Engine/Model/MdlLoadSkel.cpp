// The expanded skeleton chunk (4001) and the animated cameras (4009) into a skeleton record.
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlLoadLocal.h"
#include "Engine/Model/MdlLocal.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Exe/Riff.h"

#include <algorithm>
#include <cstring>

namespace
{

// Fill all three cylinder slots when the chunk has none. They then feed the default visibility
// distance too: max(2 * 36, 72) = 72 units, which ends up at the lower clamp of 3000.
constexpr float MDL_DEFAULT_RADIUS = 36.0f;
constexpr float MDL_DEFAULT_TOP = 72.0f;

// Key times (u32), then count values of T.
template <typename T>
void IMdlReadKeys(CMdlReader* r, uint32_t count, TArray<uint32_t>* times, TArray<T>* values)
{
    // Times and values are two separate runs, not interleaved pairs. If the second run does not
    // fit, the arrays differ in length, so callers test Ok() before using either.
    MdlReadWords(r, count, times);
    MdlReadWords(r, count, values);
}

// Refuses a count of 0, which lets the static test at the end of the chunk read trackKeys[0]
// unchecked. Dividing the bytes left by the header size bounds the count before anything is
// allocated. The parent sits in the low byte of the flags: track 0 can hold only 0, track 2 can
// hold 0, 1 or 2, so one forward pass meets parents first.
bool IMdlReadTracks(CMdlReader* r, MdlSkel* s, uint32_t count)
{
    if (!count || count > r->Left() / MDL_PACKED_TRACK_HEADER_BYTES)
        return false;
    s->tracks.SetCount(count);
    s->trackKeys.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MdlTrack& t = s->tracks[i];
        for (float& b : t.base)
            b = r->F32();
        t.flags = r->U32();
        // Key arrays live apart from the track, under the same index.
        t.keys = i;
        const unsigned p = r->U16(), rot = r->U16(), sc = r->U16();
        MdlTrackKeys& k = s->trackKeys[i];
        IMdlReadKeys(r, p, &k.posTimes, &k.positions);
        IMdlReadKeys(r, rot, &k.rotTimes, &k.rotations);
        IMdlReadKeys(r, sc, &k.scaleTimes, &k.scales);
        // A parent (1-based) comes before its child.
        if (!r->Ok() || (t.flags & 0xFF) > i)
            return false;
    }
    return true;
}

// Each track is an id, a key count, all times, then all values. Values land in one flat array of
// words: with 4 words per key, key i starts at 4 * i. With `bytes` set, each one-byte value is
// widened to its own element and wordsPerKey is not used.
bool IMdlReadValueTracks(CMdlReader* r, uint32_t count, unsigned wordsPerKey, bool bytes, TArray<MdlValueTrack>* out)
{
    // 8 bytes are the id and the count, the least a track can take.
    if (count > r->Left() / 8)
        return false;
    out->SetCount(count);
    for (MdlValueTrack& t : *out)
    {
        t.id = r->U32();
        const uint32_t n = r->U32();
        MdlReadWords(r, n, &t.times);
        if (bytes)
        {
            // No padding follows the bytes, so the next track may start at an unaligned address.
            if (const uint8_t* p = r->Block(n, 1))
                for (uint32_t i = 0; i < n; ++i)
                    t.values.Add(p[i]);
        }
        else
        {
            const uint8_t* p = r->Block(n, 4 * wordsPerKey);
            if (p)
                for (uint32_t i = 0; i < n * wordsPerKey; ++i)
                    t.values.Add(LeLoad32(p + 4 * i));
        }
        if (!r->Ok())
            return false;
    }
    return true;
}

} // namespace

// One reader walks the body in file order while the counts come from the fixed header, so the
// sections below cannot be reordered. The record's soundPaths must be filled beforehand, since
// sound events are checked against them. An error code leaves the record partly filled.
unsigned IMdlLoadSkeletonChunk(MdlSkel* s, const uint8_t* data, unsigned bytes)
{
    // An empty chunk loads as a record without tracks or sequences, so MDL_LOAD_OK does not
    // promise that track 0 exists.
    if (!bytes)
        return MDL_LOAD_OK;
    // Header fields are read straight from h, past the reader's bounds checks, so the whole header
    // has to be present first.
    if (bytes < MDL_SKEL_HEADER)
        return MDL_LOAD_SHORT;
    const uint8_t* h = data;
    CMdlReader r(data + MDL_SKEL_HEADER, bytes - MDL_SKEL_HEADER);

    // Cylinders: slot k takes the next record when its slot word is k, else the first record's.
    const uint32_t cylinderCount = LeLoad32(h + MDL_SKEL_CYLINDER_COUNT);
    // A count of 0 still gives a pointer; null means the records do not fit.
    const uint8_t* cylinders = r.Block(cylinderCount, MDL_CYLINDER_BYTES);
    if (!cylinders)
        return MDL_LOAD_CYLINDERS;
    const auto cylinderAt = [cylinders](uint32_t i)
    {
        const uint8_t* c = cylinders + MDL_CYLINDER_BYTES * i;
        return MdlCylinder{MdlLoadF32(c + 4), MdlLoadF32(c + 8), MdlLoadF32(c + 12)};
    };
    // Records are consumed in ascending slot order. With slot words 0 and 2, slot 0 takes record
    // 0, slot 1 falls back to record 0 and slot 2 takes record 1.
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < 3; ++slot)
    {
        if (!cylinderCount)
            s->cylinders[slot] = {MDL_DEFAULT_RADIUS, MDL_DEFAULT_TOP, 0};
        else if (next < cylinderCount && LeLoad32(cylinders + MDL_CYLINDER_BYTES * next) == slot)
            s->cylinders[slot] = cylinderAt(next++);
        else
            s->cylinders[slot] = cylinderAt(0);
    }

    MdlReadWords(&r, LeLoad32(h + MDL_SKEL_ACTION_POINTS), &s->actionPoints);
    if (!r.Ok())
        return MDL_LOAD_ACTION_POINTS;
    if (!IMdlReadTracks(&r, s, LeLoad32(h + MDL_SKEL_TRACK_COUNT)))
        return MDL_LOAD_TRACKS;

    const uint32_t visTracks = LeLoad32(h + MDL_SKEL_VIS_TRACKS);
    // 12 bytes are the three words in front of each toggle list.
    if (visTracks > r.Left() / 12)
        return MDL_LOAD_VIS_TRACKS;
    s->visTracks.SetCount(visTracks);
    for (MdlVisTrack& v : s->visTracks)
    {
        v.gate = r.U32();
        const uint32_t n = r.U32();
        v.start = r.U32();
        MdlReadWords(&r, n, &v.toggles);
        if (!r.Ok())
            return MDL_LOAD_VIS_TRACKS;
    }
    // Action points precede the tracks they name, so their indices can be checked only now. The
    // transform is 0-based; visTrack may equal the count, so it is 1-based, and 0 passes.
    for (const MdlActionPoint& ap : s->actionPoints)
        if (ap.transform >= s->tracks.Count() || ap.visTrack > visTracks)
            return MDL_LOAD_ACTION_POINTS;

    // Keys: (code, time in seconds); sequences with their key ranges.
    const unsigned keyCount = LeLoad16(h + MDL_SKEL_SEQ_KEYS);
    // All times come first, then all codes. Times are in 10-microsecond units: 250000 becomes 2.5
    // seconds.
    const uint8_t* keyTimes = r.Block(keyCount, 4);
    const uint8_t* keyCodes = r.Block(keyCount, 1);
    if (!r.Ok())
        return MDL_LOAD_KEYS;
    s->seqKeys.SetCount(keyCount);
    for (unsigned i = 0; i < keyCount; ++i)
        s->seqKeys[i] = {keyCodes[i], (float)LeLoad32(keyTimes + 4 * i) * 1e-5f};
    const uint32_t seqCount = LeLoad32(h + MDL_SKEL_SEQUENCE_COUNT);
    const uint8_t* seqs = r.Block(seqCount, MDL_SEQUENCE_BYTES);
    // A skeleton needs at least one sequence.
    if (!seqCount || !seqs)
        return MDL_LOAD_SEQUENCES;
    s->sequences.SetCount(seqCount);
    for (uint32_t i = 0; i < seqCount; ++i)
    {
        const uint8_t* q = seqs + MDL_SEQUENCE_BYTES * i;
        // The key range is half-open: first 3 and end 5 mean keys 3 and 4, a count of 2. Equal
        // values give a sequence without keys.
        const uint8_t first = q[13], end = q[14];
        if (first > end || end > keyCount)
            return MDL_LOAD_SEQUENCES;
        s->sequences[i] = {LeLoad32(q + 1), q[0], LeLoad32(q + 5), LeLoad32(q + 9), MdlLoadF32(q + 19),
                           LeLoad32(q + 15), (uint32_t)(end - first), first};
    }

    const unsigned deformers = LeLoad16(h + MDL_SKEL_DEFORMERS);
    if (deformers > r.Left() / 16)
        return MDL_LOAD_DEFORMERS;
    s->deformers.SetCount(deformers);
    for (MdlDeformer& d : s->deformers)
    {
        d.word0 = r.U32();
        d.sequence = r.U32();
        d.variant = r.U32();
        // The count is read while the arguments are evaluated, before the call takes the list
        // itself.
        MdlReadWords(&r, r.U32(), &d.transforms);
        if (!r.Ok())
            return MDL_LOAD_DEFORMERS;
        // Transforms are 1-based here, unlike those of the action points, so 0 is refused and the
        // track count itself is valid.
        for (uint32_t t : d.transforms)
            if (!t || t > s->tracks.Count())
                return MDL_LOAD_DEFORMERS;
    }

    const uint32_t eventCount = LeLoad32(h + MDL_SKEL_SOUND_EVENTS);
    // Three runs follow each other: a sequence index per event, the event records, then the keyed
    // sounds. A failed read keeps the reader bad, so one test covers all three before the arrays
    // are indexed.
    MdlReadWords(&r, eventCount, &s->eventSequences);
    const uint8_t* events = r.Block(eventCount, MDL_EXPANDED_SOUND_EVENT_BYTES);
    MdlReadWords(&r, LeLoad32(h + MDL_SKEL_KEYED_SOUNDS), &s->keyedSounds);
    if (!r.Ok())
        return MDL_LOAD_SOUND_EVENTS;
    s->events.SetCount(eventCount);
    for (uint32_t i = 0; i < eventCount; ++i)
    {
        const uint8_t* e = events + MDL_EXPANDED_SOUND_EVENT_BYTES * i;
        s->events[i] = {LeLoad32(e), LeLoad32(e + 4), MdlLoadF32(e + 8), (int16_t)LeLoad16(e + 12),
                        (int16_t)LeLoad16(e + 14), (int16_t)LeLoad16(e + 16)};
        if ((s->eventSequences[i] >= seqCount && s->eventSequences[i] != MDL_SOUND_NO_SEQUENCE_INDEX) ||
            s->events[i].pathIndex >= s->soundPaths.Count())
            return MDL_LOAD_SOUND_EVENTS;
    }
    for (const MdlKeyedSound& k : s->keyedSounds)
        if (k.pathIndex >= s->soundPaths.Count())
            return MDL_LOAD_SOUND_EVENTS;

    const uint32_t texAnims = LeLoad32(h + MDL_SKEL_TEX_ANIMS);
    if (texAnims > r.Left() / MDL_TEX_ANIM_HEADER_BYTES)
        return MDL_LOAD_TEX_ANIMS;
    s->texAnims.SetCount(texAnims);
    for (MdlTexAnim& a : s->texAnims)
    {
        for (float& b : a.base)
            b = r.F32();
        a.flags = r.U32();
        a.id = r.U32();
        // Translation and scale key counts are two 16-bit halves in file order.
        const unsigned p = r.U16(), n = r.U16();
        IMdlReadKeys(&r, p, &a.transTimes, &a.translations);
        IMdlReadKeys(&r, n, &a.scaleTimes, &a.scales);
        if (!r.Ok())
            return MDL_LOAD_TEX_ANIMS;
    }
    if (!IMdlReadValueTracks(&r, LeLoad16(h + MDL_SKEL_COLOR_TRACKS), 1, false, &s->colorTracks))
        return MDL_LOAD_COLOR_TRACKS;
    if (!IMdlReadValueTracks(&r, h[MDL_SKEL_CLOUD_SCALE_TRACKS], 1, false, &s->cloudScaleTracks))
        return MDL_LOAD_CLOUDS;
    if (!IMdlReadValueTracks(&r, h[MDL_SKEL_SCALAR_TRACKS], 1, false, &s->scalarTracks))
        return MDL_LOAD_SCALAR_TRACKS;
    if (!IMdlReadValueTracks(&r, h[MDL_SKEL_BYTE_TRACKS], 1, true, &s->byteTracks))
        return MDL_LOAD_BYTE_TRACKS;
    if (!IMdlReadValueTracks(&r, h[MDL_SKEL_VECTOR_TRACKS], 4, false, &s->vectorTracks))
        return MDL_LOAD_VECTOR_TRACKS;
    const unsigned attached = LeLoad16(h + MDL_SKEL_ATTACHED);
    const uint8_t* keys = r.Block(attached, 4);
    const uint8_t* pairs = r.Block(attached, 8);
    if (!r.Ok())
        return MDL_LOAD_ATTACHED;
    s->attached.SetCount(attached);
    for (unsigned i = 0; i < attached; ++i)
        s->attached[i] = {LeLoad32(keys + 4 * i), LeLoad32(pairs + 8 * i), LeLoad32(pairs + 8 * i + 4)};

    // Flags, the visibility distance and the static test. Bytes left over are no error.
    const uint32_t sections = LeLoad32(h + MDL_SKEL_SECTIONS);
    if (sections & MDL_SKEL_COMPOSITED)
        s->skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (sections & (MDL_SKEL_IMPOSTOR_A | MDL_SKEL_IMPOSTOR_B))
        s->skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    // Set for every skeleton first; the static test below takes it away again.
    s->skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
    s->visDistance = MdlLoadF32(h + MDL_SKEL_VIS_DISTANCE);
    // Written as a negated comparison so that NaN also gets the derived distance. A size of 1000
    // gives about 6788; sizes below about 442 end at 3000 and those above about 2357 at 16000.
    if (!(s->visDistance > 0))
    {
        const MdlCylinder& c = s->cylinders[0];
        const float size = std::max(2 * c.radius, c.top);
        s->visDistance = std::clamp(size * 5.208333f / 0.767327f, 3000.0f, 16000.0f);
    }
    // A model counts as static when its one sequence and one keyless track leave nothing to move
    // and it has no visibility, color or texture animation. The top bit of the chunk flags keeps
    // it animated regardless.
    const MdlTrackKeys& k0 = s->trackKeys[0];
    if (s->sequences.Count() == 1 && !s->visTracks.Count() && s->tracks.Count() == 1 && !k0.positions.Count() &&
        !k0.rotations.Count() && !k0.scales.Count() && !(LeLoad32(h + MDL_SKEL_CHUNK_FLAGS) & 0x80000000u) &&
        !s->colorTracks.Count() && !s->texAnims.Count())
        s->skeletonFlags &= ~MODEL_SKELETON_FLAG_ANIMATED;
    s->sections = sections;
    s->headerWord0 = LeLoad32(h);
    s->headerWord4 = LeLoad32(h + 4);
    s->modelSig = LeLoad32(h + MDL_SKEL_MODEL_SIG);
    s->visSig = LeLoad32(h + MDL_SKEL_VIS_SIG);
    s->signature = LeLoad32(h + MDL_SKEL_SIGNATURE);
    s->attachId = LeLoad32(h + MDL_SKEL_ATTACH_ID);
    s->linkScale = MdlLoadF32(h + MDL_SKEL_LINK_SCALE);
    s->chunkFlags = LeLoad32(h + MDL_SKEL_CHUNK_FLAGS);
    s->texAnimWord = LeLoad32(h + MDL_SKEL_TEX_ANIM_WORD);
    return MDL_LOAD_OK;
}

unsigned MdlLoadCameras(MdlSkel* s, HRiff container)
{
    // Set before anything is read, so a missing or refused chunk also counts as loaded.
    s->camerasLoaded = true;
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(container, MDL_CHUNK_CAMERAS, &bytes);
    if (!data)
        return MDL_LOAD_OK;
    unsigned code = MDL_LOAD_OK;
    CMdlReader r(data, bytes);
    const uint32_t version = r.U32(), count = r.U32();
    // A chunk too short for the version word reads as version 0 and gets the version code; one
    // that ends inside the count gets the camera code.
    if (bytes < 4 || version != 1)
        code = MDL_LOAD_VERSION;
    else if (!r.Ok() || count > r.Left() / MDL_CAMERA_HEADER_BYTES)
        code = MDL_LOAD_CAMERAS;
    else
    {
        s->cameras.SetCount(count);
        for (MdlCamera& c : s->cameras)
        {
            for (uint32_t& w : c.words)
                w = r.U32();
            // Camera times are stored as float seconds, unlike the skeleton's integer times, and
            // are converted on reading: 1.5 becomes 150000.
            const uint32_t k1 = r.U32(), k2 = r.U32(), k3 = r.U32();
            MdlReadTimesSeconds(&r, k1, &c.posTimes);
            MdlReadWords(&r, k1, &c.positions);
            MdlReadTimesSeconds(&r, k2, &c.rotTimes);
            MdlReadWords(&r, k2, &c.rotations);
            MdlReadTimesSeconds(&r, k3, &c.scalarTimes);
            MdlReadFloats(&r, k3, &c.scalars);
            if (!r.Ok())
            {
                code = MDL_LOAD_CAMERAS;
                break;
            }
        }
        // Here, unlike in the skeleton chunk, the last camera must end exactly at the end of the
        // chunk.
        if (!code && !r.AtEnd())
            code = MDL_LOAD_LEFT_OVER;
    }
    // A refused chunk leaves no cameras, not even those read before the damage.
    if (code)
        s->cameras.Clear();
    // Every path after the lock comes through here, which is why errors set a code instead of
    // returning. The values were copied, so the record keeps no pointer into the chunk.
    RiffChunkUnlock(container, MDL_CHUNK_CAMERAS);
    return code;
}
