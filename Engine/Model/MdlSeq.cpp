// Model sequences: lookup, play with cross-fade, explicit blends, layers and propagation.
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Picks the sequence a model plays and sets up the fade from the one before it, then hands the
// sequence id on to linked models that follow. The state pairs a current sequence with a previous
// one, whose share is blendWeight times the ramp from ModelGetBlendWeight; nothing here advances
// the times. Layers are kept apart from that pair, one entry per moved transform, sorted by
// transform. Lookups are binary searches, so sequences, deformers and fallbacks must stay sorted.
// The state points straight into the skeleton's sequence array, which must not change while it is
// in use.
constexpr uint32_t MDL_SEQ_NO_FALLBACK = 0xFFFFFFFFu;

struct MdlSeqFallback
{
    uint32_t id, fallback;
};

struct MdlSeqFallbacks
{
    bool set = false;
    TArray<MdlSeqFallback> pairs{64}; // sorted by id
};

MdlSeqFallbacks& IMdlSeqFallbacks()
{
    static TLasting<MdlSeqFallbacks> s_fallback;
    return *s_fallback;
}

// Converts seconds to 10-microsecond units, dropping any fraction: 0.5 s gives 50000.
int32_t IMdlSeqSeconds(float seconds)
{
    return (int32_t)(seconds * 100000.0f);
}

// Gives the first sequence whose id is not below the one asked for: the first of several equal
// ids, or the end when all ids are lower.
const MdlSequence* IMdlSeqLowerBound(const MdlSkel* skel, uint32_t id)
{
    return std::lower_bound(skel->sequences.begin(), skel->sequences.end(), id,
                            [](const MdlSequence& q, uint32_t key) { return q.id < key; });
}

const MdlSequence* IMdlSeqFindExact(const MdlSkel* skel, uint32_t id)
{
    const MdlSequence* found = IMdlSeqLowerBound(skel, id);
    return found != skel->sequences.end() && found->id == id ? found : nullptr;
}

bool IMdlSeqHasSequences(const MdlSeqState* model)
{
    return model->skel && model->skel->sequences.Count();
}

const char16_t* IMdlSeqName(const MdlSeqState* model)
{
    return model->displayName ? model->displayName : model->skel ? model->skel->name : u"";
}

void IMdlSeqPlay(MdlSeqState* model, const MdlSequence* seq, uint32_t flags);

// Starts the same id on each linked model that follows and has sequences. Each one looks the id up
// in its own skeleton, so it may land on a fallback, and then passes on the id it really plays to
// its own links.
void IMdlSeqPropagate(MdlSeqState* model, uint32_t id)
{
    if (!model->links)
        return;
    model->links(
        model,
        [](MdlSeqState* linked, uint32_t attachKey, void* context)
        {
            if (!(linked->modelFlags & MDL_SEQ_MODEL_FOLLOW) || !IMdlSeqHasSequences(linked))
                return;
            // A linked model keeps its own play flags; only the no-restart bit may be added.
            uint32_t flags = linked->curFlags;
            if (attachKey == MDL_SEQ_ATTACH_NO_RESTART || (linked->modelFlags & MDL_SEQ_MODEL_REPLAY))
                flags |= MDL_SEQ_NO_RESTART;
            IMdlSeqPlay(linked, IMdlSeqFind(linked, *(const uint32_t*)context), flags);
        },
        &id);
}

// Makes seq current and decides what it fades from. The sequence must not be null; callers make
// sure the model has sequences, and then IMdlSeqFind always returns one.
void IMdlSeqPlay(MdlSeqState* model, const MdlSequence* seq, uint32_t flags)
{
    // The sequence is already current, so its time runs on and only the flags change. Returning
    // here also keeps the call from spreading to linked models.
    if ((flags & MDL_SEQ_NO_RESTART) && seq == model->cur)
    {
        model->modelFlags |= MDL_SEQ_MODEL_CHANGED;
        model->curFlags = flags;
        return;
    }
    if (flags & MDL_SEQ_CUT)
    {
        // With blendTime at 0 the previous sequence has no share, and the next play counts the
        // fade as finished.
        model->blendTime = 0;
        model->modelFlags &= ~MDL_SEQ_MODEL_BLENDING;
        model->blendWeight = 0;
        model->blendElapsed = 0;
    }
    else if (model->modelFlags & MDL_SEQ_MODEL_BLENDING)
    {
        // The previous sequence's present share: a blendWeight of 0.5 halfway up its ramp gives
        // 0.25.
        const float w = model->blendWeight * ModelGetBlendWeight(model);
        // Below one half the current sequence is the more visible one, so it becomes the one to
        // fade from. Otherwise the previous sequence stays and only the current one is replaced.
        if (w < 0.5f)
        {
            model->prev = model->cur;
            model->prevTime = model->curTime;
            model->prevFlags = model->curFlags;
            // With w at 0.25 the outgoing sequence starts from a weight of 0.75, and blendTime and
            // rampOut are both 5000 units, which leaves no level stretch before the fall.
            model->blendWeight = 1 - w;
            model->blendTime = model->rampOut = (int32_t)(w * 0.2f * 100000.0f);
            model->rampIn = 0;
        }
    }
    else
    {
        const float w =
            model->blendElapsed < model->blendTime ? model->blendWeight * ModelGetBlendWeight(model) : 0.0f;
        // When sequences change quickly and the older one still has half the weight or more, its
        // fade runs on undisturbed. Otherwise the current sequence starts a new fade at full
        // weight.
        if (w < 0.5f)
        {
            model->prev = model->cur;
            model->prevTime = model->curTime;
            model->prevFlags = model->curFlags;
            model->blendTime = MDL_SEQ_CROSSFADE;
            model->rampIn = 0;
            model->rampOut = MDL_SEQ_CROSSFADE;
            model->blendWeight = 1.0f;
            model->blendElapsed = 0;
        }
    }
    model->curFlags = flags;
    model->cur = seq;
    model->curTime = (int32_t)((flags & MDL_SEQ_FROM_END) ? seq->end : seq->start);
    model->modelFlags |= MDL_SEQ_MODEL_CHANGED;
    IMdlSeqPropagate(model, seq->id);
}

// The deformers of the skeleton that defines a sequence.
const TArray<MdlDeformer>* IMdlSeqDeformers(const MdlSeqState* model, const MdlSequence* seq)
{
    // Source 0 is the model's own skeleton and k the borrowed one at kin[k - 1], so source 1 reads
    // kin[0]. A source out of range or a null borrowed record gives null, which the caller treats
    // as having no deformers.
    if (!seq->source)
        return &model->skel->deformers;
    if (seq->source > model->skel->kin.Count() || !model->skel->kin[seq->source - 1])
        return nullptr;
    return &model->skel->kin[seq->source - 1]->deformers;
}

// Adds one layer entry for each transform the sequence's deformer moves, or updates the entries
// already there.
void IMdlSeqAddLayer(MdlSeqState* model, const MdlSequence* seq, uint32_t variant, float weight, uint32_t flags)
{
    weight = std::clamp(weight, 0.0f, 1.0f);
    bool existing = false;
    // A sequence already layered only takes the new flags and, unless told not to restart, goes
    // back to its start; its weight and variant stay as they were.
    for (MdlSeqLayer& layer : model->layers)
        if (layer.sequence == seq)
        {
            existing = true;
            layer.flags = flags;
            if (!(flags & MDL_SEQ_NO_RESTART))
                layer.time = (int32_t)seq->start;
        }
    if (existing)
    {
        model->modelFlags |= MDL_SEQ_MODEL_CHANGED;
        return;
    }
    const TArray<MdlDeformer>* deformers = IMdlSeqDeformers(model, seq);
    const MdlDeformer* found = nullptr;
    if (deformers)
    {
        // Relies on the deformers being sorted by sequence and then variant, the same order the
        // comparison uses.
        const MdlDeformer* at = std::lower_bound(deformers->begin(), deformers->end(), std::make_pair(seq->id, variant),
                                                 [](const MdlDeformer& d, const std::pair<uint32_t, uint32_t>& key)
                                                 { return d.sequence != key.first ? d.sequence < key.first : d.variant < key.second; });
        if (at != deformers->end() && at->sequence == seq->id && at->variant == variant)
            found = at;
    }
    if (!found)
    {
        LogMsg(LOG_DEBUG, "model %S has no deformers for sequence 0x%x:%d", IMdlSeqName(model), seq->id, variant);
        return;
    }
    for (uint32_t value : found->transforms)
        model->layers.Add({flags, (int32_t)seq->start, seq, value - 1, weight});
    // Stable, so layers on the same transform keep the order in which they were added.
    std::stable_sort(model->layers.begin(), model->layers.end(),
                     [](const MdlSeqLayer& a, const MdlSeqLayer& b) { return a.transform < b.transform; });
}

} // namespace

// Rises from 0 to 1 over rampIn, holds 1, then falls to 0 over the last rampOut units of
// blendTime. With blendTime 20000, rampIn 5000 and rampOut 10000, an elapsed 2500 gives 0.5, 8000
// gives 1 and 15000 gives 0.5. The result is not clamped, so callers must allow for a negative
// value after blendTime.
float ModelGetBlendWeight(const MdlSeqState* model)
{
    const float e = (float)model->blendElapsed;
    // A rampIn of 0 never passes this test for an elapsed time of 0 or more, which also avoids
    // dividing by zero.
    if (e < (float)model->rampIn)
        return e / (float)model->rampIn;
    const float fallFrom = (float)(model->blendTime - model->rampOut);
    if (e > fallFrom)
        return model->rampOut > 0 ? 1 - (e - fallFrom) / (float)model->rampOut : 0.0f;
    return 1.0f;
}

// Tries the id itself, then its fallback, then settles for the first sequence. The skeleton must
// exist and have at least one sequence.
const MdlSequence* IMdlSeqFind(const MdlSeqState* model, uint32_t id)
{
    const MdlSkel* skel = model->skel;
    if (const MdlSequence* found = IMdlSeqFindExact(skel, id))
        return found;
    const MdlSeqFallbacks& table = IMdlSeqFallbacks();
    const MdlSeqFallback* entry = std::lower_bound(table.pairs.begin(), table.pairs.end(), id,
                                                   [](const MdlSeqFallback& f, uint32_t key) { return f.id < key; });
    // Only one step is followed: a fallback the skeleton lacks is not looked up in the table
    // again.
    if (entry != table.pairs.end() && entry->id == id && entry->fallback != MDL_SEQ_NO_FALLBACK)
        if (const MdlSequence* found = IMdlSeqFindExact(skel, entry->fallback))
            return found;
    return &skel->sequences[0];
}

void ModelPlaySequence(MdlSeqState* model, uint32_t seqIndex, uint32_t flags)
{
    ASSERT_TEXT(model, "iModel");
    if (!IMdlSeqHasSequences(model))
        return;
    ASSERT_TEXT(seqIndex < model->skel->sequences.Count(), "seqIndex < m_skel->m_seqCount");
    IMdlSeqPlay(model, &model->skel->sequences[seqIndex], flags);
}

void IMdlSeqPlayById(MdlSeqState* model, uint32_t id, uint32_t flags)
{
    if (!IMdlSeqHasSequences(model))
        return;
    IMdlSeqPlay(model, IMdlSeqFind(model, id), flags);
}

void ModelPlaySequenceById(MdlSeqState* model, MdlSeqId id, uint32_t flags)
{
    ASSERT_TEXT(model, "iModel");
    IMdlSeqPlayById(model, (uint32_t)id, flags);
}

// Blends a sequence over the current one, which stays current: the blended one takes the previous
// slot, and blendRatio is the peak of its share. The call does nothing while another such blend is
// marked as running.
void ModelBlendSequence(MdlSeqState* model, uint32_t seqIndex, float offset, float blendTime, float rampInTime,
                        float rampOutTime, float blendRatio)
{
    ASSERT_TEXT(model, "iModel");
    ASSERT_TEXT(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    const int32_t time = IMdlSeqSeconds(blendTime), rampIn = IMdlSeqSeconds(rampInTime);
    const int32_t rampOut = IMdlSeqSeconds(rampOutTime);
    // Checked on the converted values; longer ramps would make the rise and the fall overlap.
    ASSERT_TEXT(rampIn + rampOut <= time, "rampInTime+rampOutTime<=blendTime");
    if (!IMdlSeqHasSequences(model) || (model->modelFlags & MDL_SEQ_MODEL_BLENDING))
        return;
    ASSERT_TEXT(seqIndex < model->skel->sequences.Count(), "seqIndex < m_skel->m_seqCount");
    const MdlSequence* seq = &model->skel->sequences[seqIndex];
    model->blendTime = time;
    model->rampIn = rampIn;
    model->rampOut = rampOut;
    model->modelFlags |= MDL_SEQ_MODEL_BLENDING | MDL_SEQ_MODEL_CHANGED;
    model->blendWeight = blendRatio;
    model->blendElapsed = 0;
    model->prevFlags = 0;
    model->prev = seq;
    // Added in 64 bits so a large offset cannot overflow, then held to the end: start 100000 with
    // an offset of 0.5 s is 150000, cut to 120000 if the sequence ends there.
    const int64_t start = (int64_t)seq->start + IMdlSeqSeconds(offset);
    model->prevTime = (int32_t)std::min<int64_t>(start, seq->end);
    // Linked models do not blend; they play the id as their current sequence.
    IMdlSeqPropagate(model, seq->id);
}

// Equal ids lie next to each other, so a range describes them. For ids 3, 5, 5, 9, asking for 5
// gives index 1 and count 2; asking for 6 gives count 0 and index 3, where it would be inserted.
void ModelGetSequenceRange(const MdlSeqState* model, uint32_t id, uint32_t* count, uint32_t* firstIndex)
{
    ASSERT_TEXT(model, "iModel");
    ASSERT_TEXT(count, "seqCount");
    ASSERT_TEXT(firstIndex, "seqStartIndex");
    *count = 0;
    *firstIndex = 0;
    if (!model->skel)
        return;
    const MdlSequence* first = IMdlSeqLowerBound(model->skel, id);
    *firstIndex = (uint32_t)(first - model->skel->sequences.begin());
    for (const MdlSequence* q = first; q != model->skel->sequences.end() && q->id == id; ++q)
        ++*count;
}

void ModelGetSequenceInfo(const MdlSeqState* model, uint32_t index, MdlSeqInfo* info)
{
    ASSERT_TEXT(model, "iModel");
    *info = {0, 0, 0};
    if (!IMdlSeqHasSequences(model))
        return;
    if (index >= model->skel->sequences.Count())
    {
        LogMsg(LOG_ERROR, "Attempt to query invalid sequence %d on model %S", index, IMdlSeqName(model));
        // A bad index is logged and answered with the first sequence; the model is known to have
        // one at this point.
        index = 0;
    }
    // Times are turned back into seconds: a span of 150000 units is reported as 1.5.
    const MdlSequence& q = model->skel->sequences[index];
    *info = {q.id, (float)(q.end - q.start) * 1e-5f, q.value};
}

const MdlSeqKey* ModelGetSequenceKeys(const MdlSeqState* model, uint32_t index, uint32_t* count)
{
    ASSERT_TEXT(model, "iModel");
    *count = 0;
    if (!model->skel || index >= model->skel->sequences.Count())
        return nullptr;
    const MdlSequence& q = model->skel->sequences[index];
    *count = q.keyCount;
    // Without keys the result is null, so firstKey is not used as an index. The pointer otherwise
    // leads into the skeleton's own array and is not for the caller to free.
    return q.keyCount ? &model->skel->seqKeys[q.firstKey] : nullptr;
}

void ModelGetSequenceIds(const MdlSeqState* model, TArray<uint32_t>* ids)
{
    ASSERT_TEXT(model, "iModel");
    // Ids are appended to what the array already holds, and an id shared by several sequences
    // appears once for each.
    if (model->skel)
        for (const MdlSequence& q : model->skel->sequences)
            ids->Add(q.id);
}

void ModelAddSequenceLayer(MdlSeqState* model, uint32_t id, float weight, uint32_t flags)
{
    ASSERT_TEXT(model, "iModel");
    if (!IMdlSeqHasSequences(model))
        return;
    // Fallbacks are not used here: a layer for an id the skeleton lacks is logged and dropped
    // rather than replaced by another sequence.
    const MdlSequence* seq = IMdlSeqFindExact(model->skel, id);
    if (!seq)
    {
        LogMsg(LOG_DEBUG, "model %S has no deformers for sequence 0x%x", IMdlSeqName(model), id);
        return;
    }
    IMdlSeqAddLayer(model, seq, 0, weight, flags);
}

void ModelSetSequenceLayerPosition(MdlSeqState* model, uint32_t id, float fraction)
{
    ASSERT_TEXT(model, "iModel");
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // A sequence has one layer entry per transform, so all of them are moved together. With start
    // 1000, end 5000 and fraction 0.25 the time becomes 2000.
    for (MdlSeqLayer& layer : model->layers)
        if (layer.sequence->id == id)
            layer.time = (int32_t)(layer.sequence->start +
                                   (uint32_t)(fraction * (float)(layer.sequence->end - layer.sequence->start)));
}

void ModelRemoveSequenceLayer(MdlSeqState* model, uint32_t id)
{
    ASSERT_TEXT(model, "iModel");
    // Runs backwards so a deletion shifts only entries already checked; the ordered delete keeps
    // the sort by transform.
    for (unsigned i = model->layers.Count(); i-- > 0;)
        if (model->layers[i].sequence->id == id)
            model->layers.DeleteOrdered(i);
}

// Takes count pairs laid out flat as id, fallback, id, fallback. The table may be set once only.
void ModelSetSequenceFallbacks(unsigned count, const uint32_t* pairs)
{
    MdlSeqFallbacks& table = IMdlSeqFallbacks();
    ASSERT_TEXT(!table.set, "!s_fallback");
    table.set = true;
    for (unsigned i = 0; i < count; ++i)
        table.pairs.Add({pairs[2 * i], pairs[2 * i + 1]});
    // Sorted for the binary search in IMdlSeqFind; being stable, it lets the first pair given win
    // when an id is repeated.
    std::stable_sort(table.pairs.begin(), table.pairs.end(),
                     [](const MdlSeqFallback& a, const MdlSeqFallback& b) { return a.id < b.id; });
}

void ModelSeqResetForTests()
{
    MdlSeqFallbacks& table = IMdlSeqFallbacks();
    // Clearing the mark along with the pairs lets ModelSetSequenceFallbacks be called again.
    table.set = false;
    table.pairs.Clear();
}
