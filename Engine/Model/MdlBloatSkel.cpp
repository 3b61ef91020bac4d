// Expansion of the packed skeleton chunk (3001) into the expanded one (4001): key times and
// rotations decoded, the sequences of borrowed animation files merged in, sound events resolved
// to sequence indices, and the sections written in the expanded order.
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace
{

// The model itself counts as one entry at position 0, so at most 255 borrowed files are taken and
// a list position fits in the one-byte source of a sequence record.
constexpr unsigned MDL_MAX_MERGE_ENTRIES = 256;
constexpr unsigned MDL_MAX_SEQUENCES = 65535;
// A sequence stores its key range in bytes with an exclusive end, so 255 is the largest end that
// can be written.
constexpr unsigned MDL_MAX_SEQUENCE_KEYS = 255;

// One sequence in memory, with the same fields for the packed and the expanded form. Its keys are
// the half-open range firstKey to endKey in a key table, so equal values mean no keys. A source of
// 0 marks a sequence that its own file defines; any other value is the list position of the
// borrowed file it came from.
struct MdlSeqRecord
{
    uint8_t source;
    uint32_t id, start, end;
    uint8_t firstKey, endKey;
    uint32_t word15, value;
};

// A sound event as stored in the packed chunk. The sequence field holds an id, and variant picks
// one among the sequences that share this id; IMdlWriteSkeleton turns the pair into a table index.
struct MdlEventRecord
{
    uint32_t time, sequence;
    uint16_t variant;
    uint8_t path;
    uint32_t param;
    uint16_t x, y, z;
};

// The sections of a skeleton in their expanded layout, gathered before they are written.
struct MdlSkelParts
{
    const uint8_t* header = nullptr; // the 44 packed bytes
    uint32_t sections = 0;
    unsigned cylinderCount = 0;
    // The cylinders, action points and keyed sounds are kept as the pointers the reader hands out,
    // like the header, so the packed chunk has to stay in memory until the skeleton is written.
    const uint8_t* cylinders = nullptr;
    unsigned actionPointCount = 0;
    const uint8_t* actionPoints = nullptr;
    unsigned trackCount = 0;
    uint32_t chunkFlags = 0;
    // The byte arrays from here on hold sections already in their expanded form; the writer
    // appends them unchanged.
    TArray<uint8_t> tracks{256};
    // Runs parallel to keyCodes: entry i of both arrays describes the same key.
    TArray<uint32_t> keyTimes{64};
    TArray<uint8_t> keyCodes{64};
    TArray<MdlSeqRecord> sequences{16};
    unsigned deformerCount = 0;
    TArray<uint8_t> deformers{64};
    TArray<MdlEventRecord> events{16};
    unsigned keyedCount = 0;
    const uint8_t* keyed = nullptr;
    // The color count is written as 16 bits and the other four as one byte each. The limits passed
    // to IMdlCopyValueTracks keep them within that range.
    unsigned colorCount = 0, scalarCount = 0, byteCount = 0, vectorCount = 0, cloudScaleCount = 0;
    TArray<uint8_t> colorTracks{64}, scalarTracks{64}, byteTracks{64}, vectorTracks{64}, cloudScaleTracks{64};
    unsigned texAnimCount = 0;
    uint32_t texAnimWord = 0;
    TArray<uint8_t> texAnims{64};
    unsigned attachedCount = 0;
    TArray<uint8_t> attached{64};
    unsigned visTrackCount = 0;
    TArray<uint8_t> visTracks{64};
};

// Delta-of-delta coded times into u32 words.
bool IMdlReadTimes(CMdlReader* r, unsigned count, TArray<uint8_t>* out)
{
    if (!r->Ok())
        return false;
    // The decoder writes through a plain pointer, so the array needs its full size before the
    // call.
    TArray<uint32_t> times(64);
    times.SetCount(count);
    uint32_t* dest = times.Ptr();
    const uint8_t* p = r->Pos();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&dest, &p, r->End(), count))
        return false;
    // The decoder moves p past the coded bytes but knows nothing of the reader. Without this seek
    // the caller's next read would take the time codes for values.
    r->Seek(p);
    for (uint32_t t : times)
        LeAppend32(out, t);
    return true;
}

// The quaternion of three angle codes: X(alpha) Y(beta) Z(gamma) turned into {x, y, z, w}.
bool IMdlRotation(uint16_t a, uint16_t b, uint16_t c, float* q)
{
    // The step is 2 pi / 65535, so code 0 gives -pi and code 65535 gives +pi. No code gives
    // exactly zero: 32768 comes out at about +0.00005 radians.
    const float step = 9.587526e-05f, pi = 3.14159265f;
    const float al = (float)a * step - pi, be = (float)b * step - pi, ga = (float)c * step - pi;
    const float ca = std::cos(al), sa = std::sin(al), cb = std::cos(be), sb = std::sin(be);
    const float cg = std::cos(ga), sg = std::sin(ga);
    // The matrices are laid out for row vectors, with the positive sine above the diagonal for X
    // and Z, and the product applies X first. The differences taken below, such as m[1][2] -
    // m[2][1] for x, depend on this layout; transposing one side alone would invert the rotation.
    const float X[3][3] = {{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}};
    const float Y[3][3] = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
    const float Z[3][3] = {{cg, sg, 0}, {-sg, cg, 0}, {0, 0, 1}};
    float xy[3][3], m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            xy[i][j] = X[i][0] * Y[0][j] + X[i][1] * Y[1][j] + X[i][2] * Y[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = xy[i][0] * Z[0][j] + xy[i][1] * Z[1][j] + xy[i][2] * Z[2][j];
    // The trace equals 4w² - 1, so a positive trace means w is large enough to divide by. The
    // identity has trace 3, which gives root 2 and w = 1. Otherwise the largest diagonal element
    // chooses the component to extract first, which keeps the divisor away from zero.
    const float t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0)
    {
        const float root = std::sqrt(t + 1);
        const float k = 0.5f / root;
        q[0] = (m[1][2] - m[2][1]) * k;
        q[1] = (m[2][0] - m[0][2]) * k;
        q[2] = (m[0][1] - m[1][0]) * k;
        q[3] = root / 2;
    }
    else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
    {
        // A half turn about X has the diagonal 1, -1, -1: the trace is -1, root is 2, and the
        // result is x = 1 with the other components at zero.
        const float root = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        const float k = root ? 0.5f / root : 0;
        q[0] = root / 2;
        q[3] = (m[1][2] - m[2][1]) * k;
        q[1] = (m[1][0] + m[0][1]) * k;
        q[2] = (m[2][0] + m[0][2]) * k;
    }
    else if (m[2][2] >= m[1][1])
    {
        const float root = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        const float k = root ? 0.5f / root : 0;
        q[2] = root / 2;
        q[3] = (m[0][1] - m[1][0]) * k;
        q[0] = (m[2][0] + m[0][2]) * k;
        q[1] = (m[2][1] + m[1][2]) * k;
    }
    else
    {
        const float root = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        const float k = root ? 0.5f / root : 0;
        q[1] = root / 2;
        q[3] = (m[2][0] - m[0][2]) * k;
        q[2] = (m[2][1] + m[1][2]) * k;
        q[0] = (m[1][0] + m[0][1]) * k;
    }
    // Accepts a squared length between about 0.9 and 1.1. A NaN fails as well, since a comparison
    // with NaN is false, and the track is then refused.
    return std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1) <= 0.1f;
}

// A transform track: header, then positions, rotations and scales with decoded times.
bool IMdlBloatTrack(CMdlReader* r, TArray<uint8_t>* out)
{
    const uint8_t* head = r->Block(1, MDL_PACKED_TRACK_HEADER_BYTES);
    if (!head)
        return false;
    MdlAppend(out, head, MDL_PACKED_TRACK_HEADER_BYTES);
    // The header is passed on unchanged, so these three counts also describe the expanded track.
    // Each position or scale key takes 16 bytes there (time and three floats) and each rotation
    // key 20 (time and a quaternion). Counts of 2, 3 and 1 give 32 + 60 + 16 = 108 bytes after the
    // header.
    const unsigned p = LeLoad16(head + 16), rot = LeLoad16(head + 18), s = LeLoad16(head + 20);
    if (!IMdlReadTimes(r, p, out))
        return false;
    const uint8_t* positions = r->Block(p, 12);
    if (!positions)
        return false;
    MdlAppend(out, positions, 12 * (size_t)p);
    if (!IMdlReadTimes(r, rot, out))
        return false;
    // Each of the three angle codes is a signed delta against the same angle of the preceding key.
    // The state starts at zero for each track, so the first key is coded against 0.
    uint16_t previous[3] = {0, 0, 0};
    float last[4] = {0, 0, 0, 0};
    for (unsigned k = 0; k < rot; ++k)
    {
        uint16_t codes[3];
        for (unsigned c = 0; c < 3; ++c)
        {
            const uint8_t* at = r->Pos();
            if (!r->Ok() || !ExpandSignedDeltaVLEToWord(&at, r->End(), &codes[c], previous[c]))
                return false;
            // The expander works on a copy of the position, so the reader has to follow after each
            // code; the codes have variable length.
            r->Seek(at);
            previous[c] = codes[c];
        }
        float q[4];
        if (!IMdlRotation(codes[0], codes[1], codes[2], q))
            return false;
        // Hemisphere continuity: w >= 0 for the first key, then each key on the side of the last.
        const bool flip = k ? q[0] * last[0] + q[1] * last[1] + q[2] * last[2] + q[3] * last[3] < 0 : q[3] < 0;
        for (unsigned c = 0; c < 4; ++c)
        {
            // The value kept for the next key is the one written, after any sign change. If the
            // first key decodes with w = -0.6 it is written as +0.6, and a close second key that
            // also decodes near -0.6 then has a negative dot product and is negated too. Compared
            // with the raw value it would keep its sign and jump to the other side.
            last[c] = flip ? -q[c] : q[c];
            MdlAppendF32(out, last[c]);
        }
    }
    if (!IMdlReadTimes(r, s, out))
        return false;
    const uint8_t* scales = r->Block(s, 12);
    if (!scales)
        return false;
    MdlAppend(out, scales, 12 * (size_t)s);
    return true;
}

// Value tracks {id, n, n times, n values of `size` bytes}, copied.
bool IMdlCopyValueTracks(CMdlReader* r, unsigned size, unsigned* count, TArray<uint8_t>* out, unsigned limit)
{
    *count = r->U32();
    // The limit is the largest count that the matching field of the expanded header can hold.
    if (!r->Ok() || *count > limit)
        return false;
    // The tracks vary in length, so the loop only finds where the last one ends, and the whole
    // span is then copied at once. With 4-byte values and n = 3, one track takes 8 + 12 + 12 = 32
    // bytes. The times here are plain words, unlike those of transform tracks.
    const uint8_t* start = r->Pos();
    for (unsigned i = 0; i < *count && r->Ok(); ++i)
    {
        r->U32();
        const uint32_t n = r->U32();
        r->Block(n, 4);
        r->Block(n, size);
    }
    if (!r->Ok())
        return false;
    MdlAppend(out, start, (size_t)(r->Pos() - start));
    return true;
}

// Reads the packed chunk front to back in one pass. The sections follow each other without
// offsets, so each must be consumed to its exact end before the next can be found, and the order
// of the blocks below is the file format. On false the parts may be partly filled and must not be
// written.
bool IMdlParsePackedSkeleton(const uint8_t* data, unsigned bytes, MdlSkelParts* s)
{
    CMdlReader r(data, bytes);
    s->header = r.Block(1, MDL_SKEL_PACKED_HEADER);
    if (!s->header)
        return false;
    s->sections = LeLoad32(s->header + MDL_SKEL_SECTIONS);
    s->cylinderCount = LeLoad32(s->header + MDL_SKEL_CYLINDER_COUNT);
    const uint32_t seqCount = LeLoad32(s->header + MDL_SKEL_SEQUENCE_COUNT);
    s->cylinders = r.Block(s->cylinderCount, MDL_CYLINDER_BYTES);
    if (!r.Ok())
        return false;
    if (s->sections & MDL_SKEL_HAS_ACTION_POINTS)
    {
        s->actionPointCount = r.U32();
        s->actionPoints = r.Block(s->actionPointCount, MDL_ACTION_POINT_BYTES);
    }
    if (s->sections & MDL_SKEL_HAS_TRACKS)
    {
        // The track count is also what a borrowed file must match before CMdlMerge accepts it.
        s->trackCount = r.U32();
        s->chunkFlags = r.U32();
        for (unsigned i = 0; i < s->trackCount && r.Ok(); ++i)
            if (!IMdlBloatTrack(&r, &s->tracks))
                return false;
    }
    if (s->sections & MDL_SKEL_HAS_SEQ_KEYS)
    {
        const uint32_t count = r.U32();
        const uint8_t* times = r.Block(count, 4);
        const uint8_t* codes = r.Block(count, 1);
        // The expanded header stores the number of keys in 16 bits, so a larger table is refused
        // here.
        if (!r.Ok() || count > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            s->keyTimes.Add(LeLoad32(times + 4 * i));
            s->keyCodes.Add(codes[i]);
        }
    }
    const uint8_t* sequences = r.Block(seqCount, MDL_PACKED_SEQUENCE_BYTES);
    if (!sequences)
        return false;
    for (uint32_t i = 0; i < seqCount; ++i)
    {
        const uint8_t* q = sequences + MDL_PACKED_SEQUENCE_BYTES * i;
        // A packed record has no source byte, so source is set to 0, meaning defined by this file.
        // The key range is taken as read; CMdlMerge::Merge compares it with the key table before
        // it copies keys.
        s->sequences.Add({0, LeLoad32(q), LeLoad32(q + 4), LeLoad32(q + 8), q[12], q[13], LeLoad32(q + 14),
                          LeLoad32(q + 18)});
    }
    if (s->sections & MDL_SKEL_HAS_DEFORMERS)
    {
        s->deformerCount = r.U32();
        // A chunk that announces this section has to hold at least one deformer; the upper bound
        // is the 16-bit count in the expanded header.
        if (!s->deformerCount || s->deformerCount > 0xFFFF)
            return false;
        const uint8_t* start = r.Pos();
        for (unsigned i = 0; i < s->deformerCount && r.Ok(); ++i)
        {
            // Each deformer is three words, then a word count and that many words. With a count of
            // 5 it takes 12 + 4 + 20 = 36 bytes. Walking them is the only way to find the end of
            // the section.
            r.Block(3, 4);
            r.Block(r.U32(), 4);
        }
        if (!r.Ok())
            return false;
        MdlAppend(&s->deformers, start, (size_t)(r.Pos() - start));
    }
    if (s->sections & MDL_SKEL_HAS_SOUND_EVENTS)
    {
        // The low 16 bits hold the number of events and bit 16 the record format. 0x10003 means
        // three events in the wide format, 0x00003 three in the narrow one.
        const uint32_t word = r.U32();
        s->keyedCount = r.U32();
        const unsigned eventCount = word & 0xFFFF;
        const bool wide = (word & 0x10000) != 0;
        const uint8_t* events = r.Block(eventCount, wide ? MDL_SOUND_EVENT_BYTES : MDL_SOUND_EVENT_OLD_BYTES);
        s->keyed = r.Block(s->keyedCount, MDL_KEYED_SOUND_BYTES);
        if (!r.Ok())
            return false;
        for (unsigned i = 0; i < eventCount; ++i)
        {
            const uint8_t* e = events + i * (wide ? MDL_SOUND_EVENT_BYTES : MDL_SOUND_EVENT_OLD_BYTES);
            // The two formats differ only in the width of variant, two bytes or one, so all later
            // fields lie one byte further on in the wide form.
            const uint8_t* rest = e + (wide ? 10 : 9);
            s->events.Add({LeLoad32(e), LeLoad32(e + 4), (uint16_t)(wide ? LeLoad16(e + 8) : e[8]), rest[0],
                           LeLoad32(rest + 1), LeLoad16(rest + 5), LeLoad16(rest + 7), LeLoad16(rest + 9)});
        }
    }
    if ((s->sections & MDL_SKEL_HAS_COLOR_TRACKS) && !IMdlCopyValueTracks(&r, 4, &s->colorCount, &s->colorTracks, 0xFFFF))
        return false;
    if (s->sections & MDL_SKEL_HAS_TEX_ANIMS)
    {
        s->texAnimCount = r.U32();
        s->texAnimWord = r.U32();
        for (unsigned i = 0; i < s->texAnimCount && r.Ok(); ++i)
        {
            const uint8_t* head = r.Block(1, MDL_TEX_ANIM_HEADER_BYTES);
            if (!head)
                return false;
            MdlAppend(&s->texAnims, head, MDL_TEX_ANIM_HEADER_BYTES);
            // The two counts size the two halves that follow: coded times and three-float
            // translations, then coded times and three-float scales. Only the times change size;
            // the values are copied.
            const unsigned p = LeLoad16(head + 20), n = LeLoad16(head + 22);
            if (!IMdlReadTimes(&r, p, &s->texAnims))
                return false;
            const uint8_t* translations = r.Block(p, 12);
            if (!translations)
                return false;
            MdlAppend(&s->texAnims, translations, 12 * (size_t)p);
            if (!IMdlReadTimes(&r, n, &s->texAnims))
                return false;
            const uint8_t* scales = r.Block(n, 12);
            if (!scales)
                return false;
            MdlAppend(&s->texAnims, scales, 12 * (size_t)n);
        }
    }
    if ((s->sections & MDL_SKEL_HAS_SCALAR_TRACKS) && !IMdlCopyValueTracks(&r, 4, &s->scalarCount, &s->scalarTracks, 255))
        return false;
    if ((s->sections & MDL_SKEL_HAS_BYTE_TRACKS) && !IMdlCopyValueTracks(&r, 1, &s->byteCount, &s->byteTracks, 255))
        return false;
    if ((s->sections & MDL_SKEL_HAS_VECTOR_TRACKS) && !IMdlCopyValueTracks(&r, 16, &s->vectorCount, &s->vectorTracks, 255))
        return false;
    if (s->sections & MDL_SKEL_HAS_ATTACHED)
    {
        s->attachedCount = r.U32();
        // The packed form keeps three parallel arrays. The expanded form keeps the keys in front
        // but interleaves the two byte arrays as 32-bit words: with a = {1, 2} and b = {3, 4} the
        // words after the keys are 1, 3, 2, 4, and 12 packed bytes become 24.
        const uint8_t* keys = r.Block(s->attachedCount, 4);
        const uint8_t* a = r.Block(s->attachedCount, 1);
        const uint8_t* b = r.Block(s->attachedCount, 1);
        if (!r.Ok() || s->attachedCount > 0xFFFF)
            return false;
        MdlAppend(&s->attached, keys, 4 * (size_t)s->attachedCount);
        for (unsigned i = 0; i < s->attachedCount; ++i)
        {
            LeAppend32(&s->attached, a[i]);
            LeAppend32(&s->attached, b[i]);
        }
    }
    if (s->sections & MDL_SKEL_HAS_VIS_TRACKS)
    {
        s->visTrackCount = r.U32();
        const uint8_t* start = r.Pos();
        for (unsigned i = 0; i < s->visTrackCount && r.Ok(); ++i)
        {
            // The key count sits between two other words of the track head.
            // IMdlReadPartialSkeleton steps over the same layout in expanded files.
            r.U32();
            const uint32_t n = r.U32();
            r.U32();
            r.Block(n, 4);
        }
        if (!r.Ok())
            return false;
        MdlAppend(&s->visTracks, start, (size_t)(r.Pos() - start));
    }
    if ((s->sections & MDL_SKEL_HAS_CLOUD_SCALE_TRACKS) &&
        !IMdlCopyValueTracks(&r, 4, &s->cloudScaleCount, &s->cloudScaleTracks, 255))
        return false;
    // Reads that are not checked on the spot, such as the action points, rely on the reader's
    // state being tested here at the latest.
    return r.Ok();
}

// ---- Borrowed animation files ------------------------------------------------------------------

// One entry of the merge list: the file being expanded (position 0) or a borrowed file, with the
// key table and sequences of its skeleton.
struct MdlMergeEntry
{
    char16_t* name = nullptr;
    HFile file;
    const void* data = nullptr;
    // Copies of the skeleton's tables, so the chunk can be unlocked as soon as it has been read.
    TArray<uint32_t> keyTimes{64};
    TArray<uint8_t> keyCodes{64};
    TArray<MdlSeqRecord> sequences{16};

    MdlMergeEntry() = default;
    // An entry owns its name, its file and the lock on the data; a copy would release all three
    // twice.
    MdlMergeEntry(const MdlMergeEntry&) = delete;
    MdlMergeEntry& operator=(const MdlMergeEntry&) = delete;
    ~MdlMergeEntry()
    {
        // The lock belongs to the file, so it is released before the file is closed. The
        // destructor also runs for entries whose file could not be opened or locked.
        if (data)
            FileUnlockData(file, data);
        HandleCloseSafe(file);
        MemFree(name);
    }
};

// Reads an expanded skeleton as far as its sequences; false on a layout that does not hold.
bool IMdlReadPartialSkeleton(const uint8_t* data, unsigned bytes, uint32_t* modelSig, uint32_t* visSig,
                             uint32_t* trackCount, MdlMergeEntry* entry)
{
    CMdlReader r(data, bytes);
    const uint8_t* h = r.Block(1, MDL_SKEL_HEADER);
    if (!h)
        return false;
    *modelSig = LeLoad32(h + MDL_SKEL_MODEL_SIG);
    *visSig = LeLoad32(h + MDL_SKEL_VIS_SIG);
    *trackCount = LeLoad32(h + MDL_SKEL_TRACK_COUNT);
    // None of the sections up to the key table is kept. They are stepped over because the layout
    // has no offsets, in the order in which IMdlWriteSkeleton writes them.
    r.Block(LeLoad32(h + MDL_SKEL_CYLINDER_COUNT), MDL_CYLINDER_BYTES);
    r.Block(LeLoad32(h + MDL_SKEL_ACTION_POINTS), MDL_ACTION_POINT_BYTES);
    for (uint32_t i = 0; i < *trackCount && r.Ok(); ++i)
    {
        const uint8_t* t = r.Block(1, MDL_PACKED_TRACK_HEADER_BYTES);
        if (!t)
            return false;
        // Expanded keys have a fixed size: a 4-byte time with three floats for positions and
        // scales, or with a four-float quaternion for rotations.
        r.Block(LeLoad16(t + 16), 16);
        r.Block(LeLoad16(t + 18), 20);
        r.Block(LeLoad16(t + 20), 16);
    }
    for (uint32_t i = 0, n = LeLoad32(h + MDL_SKEL_VIS_TRACKS); i < n && r.Ok(); ++i)
    {
        r.Block(1, 4);
        const uint32_t keys = r.U32();
        r.Block(1, 4);
        r.Block(keys, 4);
    }
    const unsigned keyCount = LeLoad16(h + MDL_SKEL_SEQ_KEYS);
    const uint8_t* times = r.Block(keyCount, 4);
    const uint8_t* codes = r.Block(keyCount, 1);
    const uint32_t seqCount = LeLoad32(h + MDL_SKEL_SEQUENCE_COUNT);
    const uint8_t* seqs = r.Block(seqCount, MDL_SEQUENCE_BYTES);
    if (!r.Ok())
        return false;
    for (unsigned i = 0; i < keyCount; ++i)
    {
        entry->keyTimes.Add(LeLoad32(times + 4 * i));
        entry->keyCodes.Add(codes[i]);
    }
    for (uint32_t i = 0; i < seqCount; ++i)
    {
        const uint8_t* q = seqs + MDL_SEQUENCE_BYTES * i;
        const MdlSeqRecord seq = {q[0], LeLoad32(q + 1), LeLoad32(q + 5), LeLoad32(q + 9), q[13], q[14],
                                  LeLoad32(q + 15), LeLoad32(q + 19)};
        // The end is exclusive and may equal the key count: with 4 keys, the range 2 to 4 is valid
        // and 2 to 5 is refused. Merge later copies keys by these indices.
        if (seq.firstKey > seq.endKey || seq.endKey > keyCount)
            return false;
        entry->sequences.Add(seq);
    }
    return true;
}

// Collects the borrowed files of one model and joins their sequences with its own. Walk has to run
// first; it calls Consider for each name, and Consider calls Walk again for the files an accepted
// file borrows. Position 0 means the model and position n means m_entries[n - 1]. The model name
// and the parts are referenced, not copied, and must outlive the object.
class CMdlMerge
{
public:
    CMdlMerge(const char16_t* modelName, const MdlSkelParts& own) : m_modelName(modelName), m_own(own) {}
    ~CMdlMerge()
    {
        for (MdlMergeEntry* e : m_entries)
            delete e;
    }

    // Walks the borrowed-file list (3005) of a packed container, depth first.
    void Walk(HRiff packed);
    unsigned AcceptedCount() const { return m_entries.Count(); }
    // The merged sequences and keys; false (logged) when they cannot be addressed by byte keys.
    bool Merge(TArray<MdlSeqRecord>* sequences, TArray<uint32_t>* keyTimes, TArray<uint8_t>* keyCodes) const;
    // Each name is written with its terminator, in list order, so the name at index n - 1 belongs
    // to sequences with source n.
    void Names(TArray<char16_t>* names) const
    {
        for (const MdlMergeEntry* e : m_entries)
            names->Append(e->name, StrLen(e->name) + 1);
    }

private:
    bool Listed(const char16_t* name) const;
    void Consider(const char16_t* name);

    const char16_t* m_modelName;
    const MdlSkelParts& m_own;
    TArray<MdlMergeEntry*> m_entries{16}; // the borrowed files in acceptance order
};

// The comparison ignores case, so two spellings of one name that differ only in case count as the
// same file.
bool CMdlMerge::Listed(const char16_t* name) const
{
    if (!StrCmpI(name, m_modelName))
        return true;
    for (const MdlMergeEntry* e : m_entries)
        if (!StrCmpI(name, e->name))
            return true;
    return false;
}

void CMdlMerge::Walk(HRiff packed)
{
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(packed, MDL_CHUNK_PACKED_BORROWED, &bytes);
    if (!data)
        return;
    CMdlReader r(data, bytes);
    const uint32_t version = r.U32(), count = r.U32();
    if (version == 1 && count)
    {
        // The names are read before any of them is walked: walking opens other containers.
        TArray<char16_t> names(256);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* start = r.Pos();
            // A name is a run of 16-bit units ended by a zero unit, and this loop reads through
            // that zero.
            while (r.Ok() && r.U16())
                ;
            // A name cut off by the end of the chunk is dropped as a whole; the complete names
            // before it are still used.
            if (!r.Ok())
                break;
            for (const uint8_t* p = start; p < r.Pos(); p += 2)
                names.Add(LeLoad16(p));
        }
        RiffChunkUnlock(packed, MDL_CHUNK_PACKED_BORROWED);
        // The names lie back to back with their terminators. For "a" and "bc" the array has 5
        // units and the loop visits offsets 0 and 2.
        for (unsigned at = 0; at < names.Count(); at += StrLen(names.Ptr() + at) + 1)
            Consider(names.Ptr() + at);
        return;
    }
    RiffChunkUnlock(packed, MDL_CHUNK_PACKED_BORROWED);
}

void CMdlMerge::Consider(const char16_t* name)
{
    // A name can stand for an archive file id or be a path. An id of 0 means it is a path, which
    // then has to be relative.
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (!fileId && !PathIsRelative(name))
    {
        LogMsg(LOG_ERROR, "MdlBloat: borrowed file %S is not relative", name);
        return;
    }
    // A file already in the list (or the model itself) is not taken again: a list that names its
    // own files would never end.
    if (Listed(name) || m_entries.Count() + 1 >= MDL_MAX_MERGE_ENTRIES)
        return;
    MdlMergeEntry* entry = new MdlMergeEntry;
    entry->name = StrDup(name);
    // The expanded stream is opened, because IMdlReadPartialSkeleton reads the expanded layout.
    entry->file = fileId ? FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr)
                         : FileOpen(name, FILE_OPEN_READ, nullptr);
    if (!entry->file)
    {
        if (fileId)
            LogMsg(LOG_ERROR, "MdlBloat: unable to find anim file 0x%x", fileId);
        else
            LogMsg(LOG_ERROR, "MdlBloat: unable to find anim file %S", name);
        delete entry;
        return;
    }
    unsigned bytes = 0;
    entry->data = FileLockData(entry->file, &bytes);
    const char* refusal = nullptr;
    if (!bytes)
    {
        LogMsg(LOG_ERROR, "MdlBloat: unable to lock file %x", fileId);
        delete entry;
        return;
    }
    const unsigned type = RiffGetType(entry->data, bytes);
    if (type != MDL_CONTAINER_MODEL && type != MDL_CONTAINER_MODEL_UI)
    {
        LogMsg(LOG_ERROR, "failed to create riff");
        delete entry;
        return;
    }
    // The container is opened over the locked data without a copy, so it has to be closed before
    // the entry releases that data.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, entry->data);
    unsigned skelBytes = 0;
    const uint8_t* skel = (const uint8_t*)RiffChunkLock(riff, MDL_CHUNK_SKELETON, &skelBytes);
    uint32_t modelSig = 0, visSig = 0, trackCount = 0;
    if (!skel || !IMdlReadPartialSkeleton(skel, skelBytes, &modelSig, &visSig, &trackCount, entry))
    {
        LogMsg(LOG_ERROR, "PartialSkeleton decomp error");
        refusal = "MdlBloat: Parse error";
    }
    else if (modelSig != LeLoad32(m_own.header + MDL_SKEL_MODEL_SIG))
        refusal = "MdlBloat: Model signatures differ";
    else if (trackCount != m_own.trackCount)
        refusal = "MdlBloat: Animation counts differ";
    else if (visSig != LeLoad32(m_own.header + MDL_SKEL_VIS_SIG))
        refusal = "MdlBloat: Vis signatures differ";
    if (skel)
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    HandleClose(riff);
    if (refusal)
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "%s", refusal);
        LogMsg(LOG_ERROR, "failed to combine skeleton %S", display);
        delete entry;
        return;
    }
    // The list owns the entry from here on. It is added before its own borrowed files are walked,
    // so a file that names it back finds it listed, and it gets a lower position than they do. If
    // the model borrows A and B, and A borrows C, the positions are A = 1, C = 2, B = 3.
    m_entries.Add(entry);

    // Then the files that this one borrows, from its packed stream.
    if (!fileId)
        return;
    HFile packedFile = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_PACKED, FILE_OPEN_READ, nullptr);
    if (!packedFile)
        return;
    unsigned packedBytes = 0;
    const void* packedData = FileLockData(packedFile, &packedBytes);
    const unsigned packedType = RiffGetType(packedData, packedBytes);
    if (packedType == MDL_CONTAINER_MODEL || packedType == MDL_CONTAINER_MODEL_UI)
    {
        HRiff packed = RiffOpen(RIFF_OPEN_NO_COPY, packedBytes, packedData);
        Walk(packed);
        // Closed before the data is unlocked, since this container too was opened without a copy.
        HandleClose(packed);
    }
    FileUnlockData(packedFile, packedData);
    HandleClose(packedFile);
}

bool CMdlMerge::Merge(TArray<MdlSeqRecord>* sequences, TArray<uint32_t>* keyTimes, TArray<uint8_t>* keyCodes) const
{
    // (id, list position, sequence) of every sequence an entry defines itself.
    struct Candidate
    {
        uint32_t id;
        unsigned position, index;
    };
    TArray<Candidate> candidates(64);
    const auto entrySequences = [&](unsigned position) -> const TArray<MdlSeqRecord>&
    { return position ? m_entries[position - 1]->sequences : m_own.sequences; };
    for (unsigned position = 0; position <= m_entries.Count(); ++position)
    {
        const TArray<MdlSeqRecord>& list = entrySequences(position);
        for (unsigned i = 0; i < list.Count(); ++i)
        {
            // The model's own records are parsed with source 0, so this test only drops records of
            // borrowed files that were themselves merged in from elsewhere.
            if (list[i].source)
                continue;
            if (!list[i].id)
            {
                LogMsg(LOG_ERROR, "Model: sequence id 0 left out of the merge");
                continue;
            }
            candidates.Add({list[i].id, position, i});
        }
    }
    // Stability matters: sequences of one entry that share an id keep their order in the file, and
    // the variant of a sound event counts along that order. The ascending ids are also what the
    // binary search in IMdlWriteSkeleton needs.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b)
                     { return a.id != b.id ? a.id < b.id : a.position < b.position; });
    sequences->SetCount(0);
    keyTimes->SetCount(0);
    keyCodes->SetCount(0);
    for (unsigned i = 0; i < candidates.Count(); ++i)
    {
        const Candidate& c = candidates[i];
        // Only the earliest entry that has an id keeps it.
        unsigned first = i;
        // Steps back to the start of the run of equal ids, whose first element has the lowest
        // position. If id 7 occurs twice at position 0 and once at position 1, the first two are
        // kept and the third is dropped, so the model's own sequences win over borrowed ones.
        while (first && candidates[first - 1].id == c.id)
            --first;
        if (candidates[first].position != c.position)
            continue;
        if (sequences->Count() == MDL_MAX_SEQUENCES)
        {
            LogMsg(LOG_ERROR, "skeleton exceeds maximum sequences after combination");
            // Reaching the limit cuts the table short but does not fail the merge; the sequences
            // with the highest ids are the ones lost.
            break;
        }
        MdlSeqRecord seq = entrySequences(c.position)[c.index];
        const TArray<uint32_t>& times = c.position ? m_entries[c.position - 1]->keyTimes : m_own.keyTimes;
        const TArray<uint8_t>& codes = c.position ? m_entries[c.position - 1]->keyCodes : m_own.keyCodes;
        if (seq.firstKey > seq.endKey || seq.endKey > times.Count())
        {
            LogMsg(LOG_ERROR, "Model: sequence %u names keys past its table", seq.id);
            return false;
        }
        // The keys are copied to the end of the merged table and the range is moved along: with 10
        // keys already there, the range 3 to 7 becomes 10 to 14. Sequences that shared keys in
        // their file get a copy each, so the merged table can be larger than its sources together.
        const unsigned newFirst = keyTimes->Count();
        const unsigned newEnd = newFirst + seq.endKey - seq.firstKey;
        // Key indices are bytes: a merged table they cannot address would play wrong keys.
        if (newEnd > MDL_MAX_SEQUENCE_KEYS)
        {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            FileGetDisplayName(m_modelName, display, FILE_DISPLAY_NAME_CHARS);
            LogMsg(LOG_ERROR, "Model (%S): merged sequences need more than %u keys; borrowed animations left out",
                   display, MDL_MAX_SEQUENCE_KEYS);
            // Returning false drops all borrowed files, not only this sequence: the caller
            // discards the partial tables and writes the model's own.
            return false;
        }
        keyTimes->Append(times.Ptr() + seq.firstKey, seq.endKey - seq.firstKey);
        keyCodes->Append(codes.Ptr() + seq.firstKey, seq.endKey - seq.firstKey);
        seq.source = (uint8_t)c.position;
        seq.firstKey = (uint8_t)newFirst;
        seq.endKey = (uint8_t)newEnd;
        sequences->Add(seq);
    }
    return true;
}

// ---- Writing -----------------------------------------------------------------------------------

void IMdlWriteSkeleton(const MdlSkelParts& s, const TArray<MdlSeqRecord>& sequences, const TArray<uint32_t>& keyTimes,
                       const TArray<uint8_t>& keyCodes, const char16_t* modelName, TArray<uint8_t>* out)
{
    // Sound events against the final sequence table.
    struct Resolved
    {
        uint32_t index;
        const MdlEventRecord* e;
    };
    TArray<Resolved> events(16);
    for (const MdlEventRecord& e : s.events)
    {
        // An event without a sequence keeps this marker as its index and skips the search.
        uint32_t index = MDL_SOUND_NO_SEQUENCE_INDEX;
        if (e.sequence != MDL_SOUND_NO_SEQUENCE)
        {
            // The search needs the sequences in ascending order of id. Merge sorts them; without a
            // merge they stand in the order of the packed chunk, which then has to be ascending
            // already.
            const MdlSeqRecord* first = std::lower_bound(sequences.begin(), sequences.end(), e.sequence,
                                                         [](const MdlSeqRecord& q, uint32_t id) { return q.id < id; });
            // With ids 4, 7, 7, 9 the search for 7 stops at index 1, so variant 1 gives index 2.
            // Variant 2 gives index 3, where the id is 9, and the event is logged and left out.
            index = (uint32_t)(first - sequences.begin()) + e.variant;
            if (index >= sequences.Count() || sequences[index].id != e.sequence)
            {
                char16_t display[FILE_DISPLAY_NAME_CHARS];
                FileGetDisplayName(modelName, display, FILE_DISPLAY_NAME_CHARS);
                LogMsg(LOG_ERROR, "Model (%S): Sound effect missing sequence %u:%u", display, e.sequence, e.variant);
                continue;
            }
        }
        events.Add({index, &e});
    }
    // Events are grouped by sequence and ordered by time within each group. Times compare as
    // signed values, so 0xFFFFFFFF counts as -1 and comes before 0.
    std::stable_sort(events.begin(), events.end(), [](const Resolved& a, const Resolved& b)
                     { return a.index != b.index ? a.index < b.index : (int32_t)a.e->time < (int32_t)b.e->time; });

    const unsigned at = out->Count();
    MdlAppend(out, s.header, MDL_SKEL_PACKED_HEADER);
    // The packed header is the start of the expanded one; the rest is added here and filled by the
    // stores below. The output may already hold data, hence the offset.
    out->SetCountZero(at + MDL_SKEL_HEADER);
    // Taken only after the array has grown, because growth can move its memory. For the same
    // reason every store through h has to come before the next append.
    uint8_t* h = out->Ptr() + at;
    // Replaces the count copied from the packed header, which a merge can change.
    LeStore32(h + MDL_SKEL_SEQUENCE_COUNT, sequences.Count());
    LeStore32(h + MDL_SKEL_TRACK_COUNT, s.trackCount);
    LeStore32(h + MDL_SKEL_CHUNK_FLAGS, s.chunkFlags);
    LeStore32(h + MDL_SKEL_ACTION_POINTS, s.actionPointCount);
    LeStore32(h + MDL_SKEL_VIS_TRACKS, s.visTrackCount);
    LeStore16(h + MDL_SKEL_SEQ_KEYS, (uint16_t)keyTimes.Count());
    LeStore16(h + MDL_SKEL_ATTACHED, (uint16_t)s.attachedCount);
    // The number of events that were resolved, which can be lower than the number in the packed
    // chunk.
    LeStore32(h + MDL_SKEL_SOUND_EVENTS, events.Count());
    LeStore32(h + MDL_SKEL_KEYED_SOUNDS, s.keyedCount);
    LeStore32(h + MDL_SKEL_TEX_ANIMS, s.texAnimCount);
    LeStore32(h + MDL_SKEL_TEX_ANIM_WORD, s.texAnimWord);
    LeStore16(h + MDL_SKEL_COLOR_TRACKS, (uint16_t)s.colorCount);
    LeStore16(h + MDL_SKEL_DEFORMERS, (uint16_t)s.deformerCount);
    h[MDL_SKEL_CLOUD_SCALE_TRACKS] = (uint8_t)s.cloudScaleCount;
    h[MDL_SKEL_SCALAR_TRACKS] = (uint8_t)s.scalarCount;
    h[MDL_SKEL_BYTE_TRACKS] = (uint8_t)s.byteCount;
    h[MDL_SKEL_VECTOR_TRACKS] = (uint8_t)s.vectorCount;

    // From here to the sequences, the order has to agree with IMdlReadPartialSkeleton, which reads
    // the skeletons of borrowed files in this layout.
    MdlAppend(out, s.cylinders, (size_t)s.cylinderCount * MDL_CYLINDER_BYTES);
    MdlAppend(out, s.actionPoints, (size_t)s.actionPointCount * MDL_ACTION_POINT_BYTES);
    MdlAppend(out, s.tracks.Ptr(), s.tracks.Count());
    MdlAppend(out, s.visTracks.Ptr(), s.visTracks.Count());
    for (uint32_t t : keyTimes)
        LeAppend32(out, t);
    MdlAppend(out, keyCodes.Ptr(), keyCodes.Count());
    for (const MdlSeqRecord& q : sequences)
    {
        // The source byte comes first and is what the packed record lacks; the remaining fields
        // keep their packed order.
        out->Add(q.source);
        LeAppend32(out, q.id);
        LeAppend32(out, q.start);
        LeAppend32(out, q.end);
        out->Add(q.firstKey);
        out->Add(q.endKey);
        LeAppend32(out, q.word15);
        LeAppend32(out, q.value);
    }
    MdlAppend(out, s.deformers.Ptr(), s.deformers.Count());
    // The indices form an array of their own in front of the records. Both loops go through the
    // same sorted list, so index i belongs to record i.
    for (const Resolved& r : events)
        LeAppend32(out, r.index);
    for (const Resolved& r : events)
    {
        LeAppend32(out, r.e->time);
        // The path grows from one byte to a 32-bit word here, which makes each event record 18
        // bytes.
        LeAppend32(out, r.e->path);
        LeAppend32(out, r.e->param);
        LeAppend16(out, r.e->x);
        LeAppend16(out, r.e->y);
        LeAppend16(out, r.e->z);
    }
    MdlAppend(out, s.keyed, (size_t)s.keyedCount * MDL_KEYED_SOUND_BYTES);
    MdlAppend(out, s.texAnims.Ptr(), s.texAnims.Count());
    // The expanded order differs from the packed one: the cloud scale tracks come last in the
    // packed chunk but second here.
    for (const TArray<uint8_t>* tracks : {&s.colorTracks, &s.cloudScaleTracks, &s.scalarTracks, &s.byteTracks, &s.vectorTracks})
        MdlAppend(out, tracks->Ptr(), tracks->Count());
    MdlAppend(out, s.attached.Ptr(), s.attached.Count());
}

} // namespace

// Returns false only when the packed chunk itself cannot be read. Borrowed files that are missing
// or do not match are logged, and the model is then expanded without them. The info may already be
// partly filled when false is returned.
bool IMdlBloatSkeleton(const char16_t* modelName, HRiff packed, const uint8_t* data, unsigned bytes,
                       TArray<uint8_t>* out, MdlBloatSkeletonInfo* info)
{
    // Such a short chunk counts as success, but nothing is appended to the output and the info
    // stays as it was.
    if (bytes < 5)
        return true; // nothing to expand
    if (bytes < MDL_SKEL_PACKED_HEADER)
        return false;
    info->signature = LeLoad32(data + MDL_SKEL_SIGNATURE);
    MdlSkelParts parts;
    if (!IMdlParsePackedSkeleton(data, bytes, &parts))
        return false;
    info->cylinderCount = parts.cylinderCount;
    MdlAppend(&info->cylinders, parts.cylinders, (size_t)parts.cylinderCount * MDL_CYLINDER_BYTES);

    // Declared after the parts it refers to, so it is destroyed before them.
    CMdlMerge merge(modelName, parts);
    merge.Walk(packed);
    TArray<MdlSeqRecord> sequences(16);
    TArray<uint32_t> keyTimes(64);
    TArray<uint8_t> keyCodes(64);
    if (merge.AcceptedCount() && merge.Merge(&sequences, &keyTimes, &keyCodes))
    {
        // The info lists every accepted file, even one that contributed no sequence, because a
        // source value is a position in that list.
        info->borrowedCount = merge.AcceptedCount();
        merge.Names(&info->borrowedNames);
    }
    else
    {
        // A failed merge can leave its tables half filled, so they are emptied before the model's
        // own are copied in. Those sequences all have source 0, which fits the borrowed names
        // being left unset.
        sequences.SetCount(0);
        keyTimes.SetCount(0);
        keyCodes.SetCount(0);
        sequences.Append(parts.sequences.Ptr(), parts.sequences.Count());
        keyTimes.Append(parts.keyTimes.Ptr(), parts.keyTimes.Count());
        keyCodes.Append(parts.keyCodes.Ptr(), parts.keyCodes.Count());
    }
    IMdlWriteSkeleton(parts, sequences, keyTimes, keyCodes, modelName, out);
    return true;
}
