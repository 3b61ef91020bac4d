// The stage compiler: packs texture layers into passes of texture stages for a budget of
// records per pass. Stateless: every call replays the packing from pass 0 with the record counts
// settled for the earlier passes and writes only the pass asked for.
//
// Layers form groups: runs that may be applied in a changed order (a load followed by layers of
// one commutative op, or a run of one splittable op). A layer's op argument (its texture combined
// with a constant or diffuse value) is applied in an opening stage when it cannot simply follow;
// the load layer is then applied with the reversed op.
#include "Engine/Gr/GrShader.h"

#include "Base/Rtl/Err.h"

namespace
{

// Turns a list of texture layers into the stage records of one drawing pass. GrStageBuildPass
// walks the layers group by group: IGrStageGroupLayers marks in bit masks what each layer of a
// group still has to contribute, and the loop then spends those bits on stages until the pass is
// full or has to close. Emitter advances the state for skipped passes just as for the wanted one,
// so the replay reaches the wanted pass with the same bits pending. That works only if the layers
// are unchanged between calls and stageCount still holds the counts that earlier calls returned.
constexpr int32_t NONE = GR_TEXOPS;
constexpr unsigned MAX_GROUP = 32;

// Ops set here can form a group of several layers without a leading load. Both are also set in the
// commutative table, which the grouping requires as well.
constexpr bool s_opSplittable[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr bool s_opCommutative[16] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// The op to use when the load layer comes after the layer it should precede. Op 15 has no reverse,
// so past the first layer it cannot bring an argument that must open a pass.
constexpr int32_t s_opReversed[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, NONE};

bool Splittable(int32_t op)
{
    return op >= 0 && op < 16 && s_opSplittable[op];
}
bool Commutative(int32_t op)
{
    return op >= 0 && op < 16 && s_opCommutative[op];
}
int32_t Reversed(int32_t op)
{
    return op >= 0 && op < 16 ? s_opReversed[op] : NONE;
}
bool CheckLoadOp(int32_t op)
{
    return op == GR_TEXOP_LOAD || op == GR_TEXOP_LOAD_CUTOUT || op == GR_TEXOP_LOAD_CUTOUT_INV;
}
// Also true when the reverse of op is 16 or above, for example op 1, whose reverse is 18.
bool IGrStageOpNeedsAlpha(int32_t op)
{
    return op >= 16 || op < 0 || Reversed(op) >= 16 || op == GR_TEXOP_BLEND_PREMULTIPLIED ||
           op == GR_TEXOP_ADD_INV_ALPHA;
}
// The first matching flag wins, so a layer with both add and modulate arguments counts as add.
// NONE means the layer has no argument.
int32_t ArgOp(uint32_t flags)
{
    if (flags & GR_TEXFLAG_ADD_ARG)
        return GR_TEXOP_ADD;
    if (flags & GR_TEXFLAG_DXTL)
        return GR_TEXOP_BLEND;
    if (flags & GR_TEXFLAG_MODULATE_ARG)
        return GR_TEXOP_MODULATE;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return GR_TEXOP_MODULATE_2X;
    return NONE;
}
uint32_t LowBit(uint32_t bits)
{
    return bits & (0u - bits);
}
// The bit must not be 0, for which the builtin is undefined; callers pass a bit taken from a
// nonempty mask.
unsigned BitIndex(uint32_t bit)
{
    return (unsigned)__builtin_ctz(bit);
}

// Work left for the current group, bit i standing for layer groupStart + i. A layer can have both
// texture and opArg set, and the two may be spent in different stages. nonCommutativeColor holds
// at most one bit: the layer whose argument must open a pass.
struct GrStageBits
{
    uint32_t texture = 0, identity = 0, opArg = 0, nonCommutativeColor = 0;
    uint32_t Any() const { return texture | identity | opArg | nonCommutativeColor; }
};

struct GrStageState
{
    uint32_t pass = 0;
    uint32_t currentPass = 0;
    // Records emitted so far in the current pass, not counting the pass end.
    uint32_t currentStage = 0;
    // The op that blends the finished pass with the frame; it goes into the pass end, not into the
    // first stage.
    int32_t loadOp = 0;
    int32_t loadReversedOp = 0;
    unsigned groupStart = 0;
    unsigned groupCount = 0;
    bool groupBreak = false;
    // Once set, this stays set for all later records and pass ends, whereas wireframeCarry is
    // cleared when a pass closes.
    bool passCarry = false;
    bool wireframeCarry = false;
};

// Forms the group at state.groupStart; `limit` caps its size.
void IGrStageGroupLayers(GrStageState& state, unsigned n, const int32_t* texOp,
                         const uint32_t* texFlags, GrStageBits& bits, unsigned limit)
{
    const unsigned start = state.groupStart;
    const unsigned r = n - start;
    const bool firstIsLoad = CheckLoadOp(texOp[start]);
    // A load can be followed by one layer of any op, and further layers then have to match that
    // op. Without a load, the first layer's own op is the one to match.
    const int32_t ref = firstIsLoad ? (r > 1 ? texOp[start + 1] : NONE) : texOp[start];
    bits = GrStageBits();
    state.groupBreak = false;
    bool ownTaken = false;
    for (unsigned i = 0; i < r && i < limit; ++i)
    {
        const int32_t op = texOp[start + i];
        const uint32_t flags = texFlags[start + i];
        if (i > 0 && (flags & GR_TEXFLAG_WIREFRAME))
        {
            state.groupBreak = true;
            break;
        }
        const int32_t a = ArgOp(flags);
        bool own = false;
        // An argument that equals the group's op and commutes can wait until after the textures.
        // Any other must open a pass, and a group has room for just one of those. Past the first
        // layer it also needs a reversible op, because a load layer would then have to follow it.
        if (a != NONE && ((r <= 1 && firstIsLoad) || a != ref || !Commutative(a)))
        {
            if (ownTaken || (i > 0 && Reversed(op) == NONE))
                break;
            own = ownTaken = true;
        }
        // Example without flags: of LOAD, 3, 3, 4 the group takes the first three layers and stops
        // at op 4.
        if (i > (firstIsLoad ? 1u : 0u) &&
            !(op == ref && Commutative(op) && (firstIsLoad || Splittable(op))))
            break;
        // Only GrStageLargestGroup can run past 32 layers, and it reads the count, not the masks.
        const uint32_t bit = i < 32 ? 1u << i : 0;
        if (flags & GR_TEXFLAG_TEXTURE_IDENTITY)
        {
            ASSERT_TEXT(a != NONE, "colorOp != GR_TEXOPS");
            bits.identity |= bit;
        }
        else
        {
            bits.texture |= bit;
            if (a != NONE)
                bits.opArg |= bit;
            if (own)
                bits.nonCommutativeColor |= bit;
        }
        // None of the breaks applies to the first layer, so a group has at least one layer and the
        // callers' loops advance.
        state.groupCount = i + 1;
    }
}

struct Emitter
{
    GrStageState& state;
    DdiStageDef* defs;

    // Counts the record even when the pass is not the wanted one, to keep the replay in step; only
    // the write is skipped. A carry flag marks its own record and those after it, not the ones
    // before.
    void Emit(int32_t colorOp, int32_t alphaOp, uint32_t flags, int32_t texLayer)
    {
        if (state.wireframeCarry)
            flags |= GR_TEXFLAG_WIREFRAME;
        if (state.passCarry)
            flags |= GR_TEXFLAG_PASS_CARRY;
        if (state.currentPass == state.pass)
        {
            DdiStageDef& def = defs[state.currentStage];
            def.colorOp = colorOp;
            def.alphaOp = alphaOp;
            def.texFlags = flags;
            def.texLayer = texLayer;
            def.pixelProgram = -1;
        }
        ++state.currentStage;
        state.passCarry = state.passCarry || (flags & GR_TEXFLAG_PASS_CARRY);
        state.wireframeCarry = state.wireframeCarry || (flags & GR_TEXFLAG_WIREFRAME);
    }
};

} // namespace

// Uses layerCount as the limit, so a group too large for the masks shows up in the result instead
// of being cut at 32. No layers gives 0.
unsigned GrStageLargestGroup(unsigned layerCount, const int32_t* texOp, const uint32_t* texFlags)
{
    GrStageState state;
    GrStageBits bits;
    unsigned largest = 0;
    while (state.groupStart < layerCount)
    {
        IGrStageGroupLayers(state, layerCount, texOp, texFlags, bits, layerCount);
        largest = largest > state.groupCount ? largest : state.groupCount;
        state.groupStart += state.groupCount;
    }
    return largest;
}

// Example: layers LOAD, 3, 3 without flags and 3 records per pass form one group. Pass 0 gets the
// load, the second layer and a pass end with the load op, 3 records. Pass 1 loads the third layer
// in its first stage and closes with op 3, so it takes 2 records and sets lastPass.
void GrStageBuildPass(unsigned layerCount, const int32_t* texOp, const uint32_t* texFlags,
                      uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                      uint32_t* lastPass)
{
    ASSERT_TEXT(layerCount, "layerCount");
    const unsigned n = layerCount;
    GrStageState state;
    state.pass = pass;
    Emitter emit{state, stageDefs};
    GrStageBits bits;
    *lastPass = 0;
    while (state.groupStart < n)
    {
        IGrStageGroupLayers(state, n, texOp, texFlags, bits, MAX_GROUP);
        const unsigned gs = state.groupStart;
        // A group that starts in the middle of a pass must not replace the op the pass began with,
        // as the pass end still needs it.
        if (state.currentStage == 0)
            state.loadOp = texOp[gs];
        state.loadReversedOp = 0;
        while (bits.Any())
        {
            const uint32_t before = state.currentStage;
            const uint32_t budget = stageCount[state.currentPass];
            // Opening stage: an op argument that must come first.
            if (state.currentStage == 0 && (bits.texture & bits.opArg))
            {
                uint32_t chosen;
                if (bits.nonCommutativeColor)
                {
                    ASSERT_TEXT(bits.nonCommutativeColor == LowBit(bits.nonCommutativeColor),
                                "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
                    ASSERT_TEXT(bits.nonCommutativeColor & bits.texture,
                                "bits->nonCommutativeColor & bits->texture");
                    chosen = bits.nonCommutativeColor;
                }
                else
                    chosen = LowBit(bits.texture & bits.opArg);
                const unsigned layer = gs + BitIndex(chosen);
                bool skip = false;
                bool reversedSet = false;
                // The argument takes the first stage, so the load layer has to be applied after it
                // with the reverse of this layer's op. A reverse of 16 or above is put off when
                // the budget has no second record.
                if (layer != gs && CheckLoadOp(texOp[gs]))
                {
                    const int32_t r = Reversed(texOp[layer]);
                    ASSERT_TEXT(r != NONE, "loadReversedOp != GR_TEXOPS");
                    if (r >= 16 && budget < 2)
                        skip = true;
                    else
                    {
                        state.loadReversedOp = r;
                        reversedSet = true;
                    }
                }
                if (!skip)
                {
                    const int32_t colorOp = ArgOp(texFlags[layer]);
                    // Alpha is computed along with colour only if the reversed load or the pass
                    // end needs it.
                    const bool alpha = (reversedSet && IGrStageOpNeedsAlpha(state.loadReversedOp)) ||
                                       IGrStageOpNeedsAlpha(state.loadOp);
                    emit.Emit(colorOp, alpha ? colorOp : GR_TEXOP_KEEP, texFlags[layer], (int32_t)layer);
                    bits.texture &= ~chosen;
                    bits.opArg &= ~chosen;
                    bits.nonCommutativeColor &= ~chosen;
                }
            }
            // Texture stage.
            if (state.currentStage + 1 < budget)
            {
                // The layer in nonCommutativeColor is held back, since its texture and argument go
                // together into the opening stage of a pass. The test above keeps one record free
                // for the pass end.
                const uint32_t candidates = (bits.texture | bits.identity) & ~bits.nonCommutativeColor;
                if (candidates)
                {
                    const uint32_t chosen = LowBit(candidates);
                    const unsigned layer = gs + BitIndex(chosen);
                    const bool textured = (bits.texture & chosen) != 0;
                    int32_t colorOp, alphaOp;
                    if (state.currentStage == 0)
                    {
                        // The first stage only loads; the layer's own op is applied by the pass
                        // end through loadOp.
                        colorOp = GR_TEXOP_LOAD;
                        alphaOp = IGrStageOpNeedsAlpha(state.loadOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
                    }
                    else
                    {
                        colorOp = texOp[layer] == GR_TEXOP_LOAD ? state.loadReversedOp : texOp[layer];
                        alphaOp = GR_TEXOP_KEEP;
                    }
                    emit.Emit(colorOp, alphaOp, texFlags[layer], textured ? (int32_t)layer : -1);
                    if (textured)
                        bits.texture &= ~chosen;
                    else
                        bits.identity &= ~chosen;
                }
            }
            // Argument stage: an op argument applied on its own.
            const uint32_t argCandidates = bits.opArg & ~bits.nonCommutativeColor;
            // These arguments commute with the group's op, so they wait until its textures are
            // out. When a reversed load is due and only the opening stage exists, the second place
            // is kept for the load layer.
            if (state.currentStage + 1 < budget && !(bits.texture & ~bits.nonCommutativeColor) &&
                argCandidates && !(state.loadReversedOp && state.currentStage == 1))
            {
                const uint32_t chosen = LowBit(argCandidates);
                const unsigned layer = gs + BitIndex(chosen);
                const int32_t a = ArgOp(texFlags[layer]);
                if (state.currentStage == 0)
                {
                    ASSERT_TEXT(a != NONE, "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG");
                    // No texture has gone into this pass, so the argument is loaded by itself and
                    // the pass end applies it to the frame with the argument's op.
                    state.loadOp = a;
                    emit.Emit(GR_TEXOP_LOAD,
                              IGrStageOpNeedsAlpha(state.loadOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP,
                              texFlags[layer], -1);
                }
                else
                    emit.Emit(a, GR_TEXOP_KEEP, texFlags[layer], -1);
                bits.identity &= ~chosen;
                bits.opArg &= ~chosen;
                bits.nonCommutativeColor &= ~chosen;
            }
            // End of the pass?
            const uint32_t h = state.currentStage + 1;
            // Identity layers are not counted, so one still pending does not keep a pass open.
            const uint32_t f = bits.opArg | bits.texture;
            const bool lastGroup = gs + state.groupCount == n;
            // A pass closes when its end record fills the budget, when the remaining work must
            // open a pass of its own, or when its op is neither a load nor splittable. A
            // splittable pass also ends with its group, while a load pass may run on into the next
            // group unless this one was the last or a wireframe layer follows.
            const bool end = h >= budget ||
                             (bits.nonCommutativeColor && !(f & ~bits.nonCommutativeColor)) ||
                             (!CheckLoadOp(state.loadOp) && !Splittable(state.loadOp)) ||
                             (Splittable(state.loadOp) && !f) || (lastGroup && !f) ||
                             (state.groupBreak && !f) || state.wireframeCarry ||
                             state.currentStage == before; // no progress: close the pass
            if (!end)
                continue;
            const bool wire = state.wireframeCarry;
            state.wireframeCarry = false; // the pass end carries it, then it is reset
            if (state.currentPass == state.pass)
            {
                DdiStageDef& def = stageDefs[state.currentStage];
                def.colorOp = state.loadOp;
                def.alphaOp = GR_TEXOPS;
                def.texFlags = (wire ? (uint32_t)GR_TEXFLAG_WIREFRAME : 0u) |
                               (state.passCarry ? (uint32_t)GR_TEXFLAG_PASS_CARRY : 0u);
                def.texLayer = -1;
                def.pixelProgram = -1;
            }
            bits.identity &= ~1u;
            // A replayed pass has to end at exactly the count settled for it; a difference means
            // that layers or counts changed between calls.
            ASSERT_TEXT((state.currentPass == state.pass) || (h == stageCount[state.currentPass]),
                        "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
            ASSERT_TEXT(h <= budget || budget == 0,
                        "state.currentStage <= stageCount[state.currentPass]");
            if (state.currentPass == state.pass)
                stageCount[state.pass] = h;
            state.currentStage = 0;
            state.loadReversedOp = 0;
            state.groupBreak = false;
            // The rest of a cut group joins the frame with the group's op, which its last layer
            // carries. If nothing is left, the next group sets loadOp anew.
            state.loadOp = texOp[gs + state.groupCount - 1];
            *lastPass = (!f && lastGroup) ? 1 : 0;
            const bool wasWanted = state.currentPass == state.pass;
            ++state.currentPass;
            // Asking for a pass beyond the last one writes no record and returns with lastPass 1.
            if (wasWanted || *lastPass)
                return;
        }
        // The pass may still be open here, in which case the next group goes on at currentStage.
        state.groupStart += state.groupCount;
    }
}
