/*
 * Writes Direct3D vs_1_1 vertex shader tokens for a vertex layout, a set of lighting flags and a
 * list of texture-coordinate entries. Run emits the declarations and the position, then Lighting,
 * TexGen and Haze, which ask small helpers for vectors such as the world normal; a helper emits
 * its code on first request and afterwards returns the same register. Engine constants get
 * registers as they are first used and are listed in the constant map. Literals are collected in a
 * pool under placeholder registers, and Finish places them behind the engine constants once that
 * count is final, so it has to run last.
 */
#include "Engine/Gr/Ddi/DdiShaderGen.h"

#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/Ddi/DdiTables.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cstring>
#include <initializer_list>

// Reads the layout from a Direct3D vertex format. A tangent frame implies normal, tangent and
// binormal, whether or not their own bits are set.
DdiVsLayout DdiVsLayoutFromD3dFvf(uint32_t fvf)
{
    DdiVsLayout l;
    l.frame = (fvf & D3DFVF_TANGENT_FRAME) != 0;
    // The position type is a field of several bits, so it is compared as a whole and not tested
    // bit by bit.
    l.skinned = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1;
    l.normal = (fvf & D3DFVF_NORMAL) || l.frame;
    l.tangent = (fvf & D3DFVF_TANGENT) || l.frame;
    l.binormal = (fvf & D3DFVF_BITANGENT) || l.frame;
    l.color = (fvf & D3DFVF_DIFFUSE) != 0;
    l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold more than 8, but TexGen treats only indices 0 to 7 as texture sets,
    // in inputs v7 to v14.
    if (l.texSets > 8)
        l.texSets = 8;
    return l;
}

// The same layout from the engine's own vertex format; here a vertex is skinned only when it has
// both a position and a group.
DdiVsLayout DdiVsLayoutFromGrFvf(GrFvf fvf)
{
    DdiVsLayout l;
    l.frame = (fvf & GR_FVF_TANGENT_FRAME) != 0;
    l.skinned = (fvf & (GR_FVF_POSITION | GR_FVF_GROUP)) == (GR_FVF_POSITION | GR_FVF_GROUP);
    l.normal = (fvf & GR_FVF_NORMAL) || l.frame;
    l.tangent = (fvf & GR_FVF_TANGENT) || l.frame;
    l.binormal = (fvf & GR_FVF_BITANGENT) || l.frame;
    l.color = (fvf & GR_FVF_DIFFUSE) != 0;
    l.texSets = GrFvfGetTexCoordCount(fvf);
    return l;
}

namespace
{

// All bits set, so that filling memory with 0xFF bytes marks each register slot as not yet
// assigned.
constexpr uint32_t NONE = 0xFFFFFFFF;
// Two bits per component, x lowest: 0xE4 is 11 10 01 00 and reads x, y, z, w in order. The
// replicating forms repeat one component four times.
constexpr uint32_t IDENT = 0xE4;
constexpr uint32_t REP_X = 0x00, REP_Y = 0x55, REP_Z = 0xAA, REP_W = 0xFF;
constexpr uint32_t M_X = 1, M_Y = 2, M_Z = 4, M_W = 8, M_XY = 3, M_XYZ = 7, M_ZW = 0xC, M_ALL = 0xF;
// Placeholder numbering for literals: 512 + i stands for the i-th float of the pool, not for a
// whole register, until Finish rewrites the token.
constexpr unsigned CONST_FLOAT_OFFSET = 512;

// A source operand: a parameter token, or a literal from the pool to be placed at the end.
struct Src
{
    uint32_t token;
    int literal; // pool index, or -1
};

// A register: its parameter token without mask, swizzle or modifiers.
uint32_t Reg(uint32_t type, uint32_t num) { return D3dReg(type, num); }

// Combines the bits with OR, so the register passed in must not carry a swizzle yet.
Src S(uint32_t reg, uint32_t swizzle = IDENT) { return {reg | (swizzle << D3DSP_SWIZZLE_SHIFT), -1}; }
// Sets the negate modifier and does not toggle it, so negating twice still gives a negated
// operand. Finish replaces the whole token of a literal, so a sign or swizzle put on one is lost.
Src Neg(Src s)
{
    s.token |= D3DSPSM_NEG << D3DSP_SRCMOD_SHIFT;
    return s;
}
uint32_t Dst(uint32_t reg, uint32_t mask) { return reg | (mask << D3DSP_WRITEMASK_SHIFT); }

const uint32_t V0 = Reg(D3DSPR_INPUT, 0);

// Holds the state of one shader being generated. Temporaries stored in m_temp stay reserved so
// later code can reuse their values, and scratch registers go back through Release. Create a new
// object for each shader, since nothing here is reset between runs.
class CVsGen
{
public:
    CVsGen(TArray<uint32_t>* tokens, TArray<uint32_t>* map, uint32_t flags, const DdiVsLayout& layout,
           unsigned boneCount)
        : m_tokens(tokens), m_map(map), m_flags(flags), m_layout(layout), m_boneCount(boneCount)
    {
        // Gives each slot the value NONE; this works for m_temp as well because it consists of
        // uint32_t fields only.
        memset(m_slots, 0xFF, sizeof(m_slots));
        memset(&m_temp, 0xFF, sizeof(m_temp));
    }

    int Run(unsigned texGenCount, const uint32_t* texGen);

private:
    // Logs only the first refusal and lets generation carry on; Run looks at m_refused at the end.
    // The false return value lets Finish refuse and return in one statement.
    bool Refuse(const char* what, unsigned value)
    {
        if (!m_refused)
            LogMsg(LOG_ERROR, "Vertex shader refused: %s %u", what, value);
        m_refused = true;
        return false;
    }

    // Appends one instruction and notes the position of each literal operand, so that Finish can
    // patch it. These positions are token indices and hold only while nothing is inserted before
    // them.
    void Op(uint32_t opcode, uint32_t dst, std::initializer_list<Src> srcs)
    {
        m_tokens->Add(opcode);
        m_tokens->Add(dst);
        for (const Src& s : srcs)
        {
            if (s.literal >= 0)
            {
                m_literalAt.Add(m_tokens->Count());
                m_literalIndex.Add((unsigned)s.literal);
            }
            m_tokens->Add(s.token);
        }
    }

    // The first register of engine constant id, placed on first use.
    uint32_t Const(uint32_t id, unsigned count)
    {
        // The count matters only on first use, so callers must pass the same count for an id each
        // time. Asking for one row of a matrix still has to reserve all its rows.
        if (m_slots[id] != NONE)
            return m_slots[id];
        uint32_t reg;
        // The palette has a fixed place and takes nothing from the running index.
        if (id == DDI_CONST_BONES)
            reg = DDI_VS_BONE_REGISTER;
        else
        {
            reg = m_constRegIndex;
            m_constRegIndex += count;
            // Reaching the bone register exactly is fine, because the index is the next free
            // register. The limit applies to rigid vertices too.
            if (m_constRegIndex > DDI_VS_BONE_REGISTER)
                Refuse("engine constants beyond the bone palette, registers", m_constRegIndex);
        }
        m_map->Add(id);
        // First register in the low half, register count in the high half: three rows at c4 are
        // stored as 0x30004.
        m_map->Add(reg | (count << 16));
        m_slots[id] = reg;
        return reg;
    }
    // Reserves the whole block and returns the register of one row in it.
    uint32_t C(uint32_t id, unsigned count, unsigned row = 0) { return Reg(D3DSPR_CONST, Const(id, count) + row); }

    Src Lit(float value)
    {
        // Equal floats share one pool entry. The comparison is by bits, so 0.0 and -0.0 stay
        // apart.
        for (unsigned i = 0; i < m_pool.Count(); ++i)
            if (!memcmp(&m_pool[i], &value, 4))
                return {D3dReg(D3DSPR_CONST, CONST_FLOAT_OFFSET + i), (int)i};
        m_pool.Add(value);
        return {D3dReg(D3DSPR_CONST, CONST_FLOAT_OFFSET + m_pool.Count() - 1), (int)m_pool.Count() - 1};
    }

    // Hands out the lowest free register: with r0, r1 and r3 taken the next one is r2. The full
    // case must be caught first, as counting the trailing zeros of 0 is undefined. It returns r0
    // only so that generation can go on; the result is refused.
    uint32_t Temp()
    {
        if (m_tempRegisters == 0xFFFFFFFF)
        {
            Refuse("no temporary register left", 32);
            return Reg(D3DSPR_TEMP, 0);
        }
        const unsigned bit = (unsigned)__builtin_ctz(~m_tempRegisters);
        m_tempRegisters |= 1u << bit;
        return Reg(D3DSPR_TEMP, bit);
    }
    // Do not release a register that is still recorded in m_temp, or a later request would return
    // one that has been given to something else.
    void Release(uint32_t reg)
    {
        const uint32_t bit = 1u << (reg & D3DSP_REGNUM_MASK);
        ASSERT_TEXT(bit & m_tempRegisters, "bit & m_tempRegisters");
        m_tempRegisters &= ~bit;
    }

    // Uses the register's own w for the inverse length, so the old w is lost. For (3, 0, 4) w
    // becomes 25, then 0.2, and xyz becomes (0.6, 0, 0.8).
    void Normalise(uint32_t r)
    {
        Op(D3DSIO_DP3, Dst(r, M_W), {S(r), S(r)});
        Op(D3DSIO_RSQ, Dst(r, M_W), {S(r, REP_W)});
        Op(D3DSIO_MUL, Dst(r, M_XYZ), {S(r), S(r, REP_W)});
    }

    // Row k of the object-to-world rows: the world matrix, or the bone palette at c[53 + a0.x].
    uint32_t WorldRow(unsigned k)
    {
        // The relative form depends on a0, which Run loads before any code that reads a row.
        if (m_layout.skinned)
            return Reg(D3DSPR_CONST, Const(DDI_CONST_BONES, 3 * m_boneCount) + k) | D3DSHADER_ADDRMODE_RELATIVE;
        return C(DDI_CONST_WORLD, 3, k);
    }

    // A world vector into object space: o = v.x R0 + v.y R1 + v.z R2 (negated with `negate`).
    uint32_t ToObject(uint32_t v, bool negate)
    {
        // Weighting the rows by the components multiplies by the transposed matrix, which is the
        // inverse for a pure rotation. Scale in the matrix changes the length, so the
        // tangent-space callers normalise afterwards. The vector must not be in a constant
        // register, since vs_1_1 can read only one constant per instruction and the row is already
        // one. The caller takes over the returned temporary.
        const uint32_t o = Temp();
        auto comp = [&](uint32_t swz) { return negate ? Neg(S(v, swz)) : S(v, swz); };
        Op(D3DSIO_MUL, Dst(o, M_ALL), {comp(REP_X), S(WorldRow(0))});
        Op(D3DSIO_MAD, Dst(o, M_ALL), {comp(REP_Y), S(WorldRow(1)), S(o)});
        Op(D3DSIO_MAD, Dst(o, M_ALL), {comp(REP_Z), S(WorldRow(2)), S(o)});
        return o;
    }

    // These helpers share one pattern: return the recorded register, or emit the code and record
    // it. Other helpers they need are called before their own temporary is taken.
    uint32_t PosWorld();
    uint32_t PosView();
    uint32_t NormalWorld();
    uint32_t NormalView();
    uint32_t NormalTangent();
    uint32_t EyeDirWorld();
    uint32_t EyeDirView();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleView();
    uint32_t HalfAngleTangent();
    uint32_t LightDirWorld();
    uint32_t LightDirObject();
    uint32_t LightDirTangent();
    uint32_t NormalDotEye();
    uint32_t Vector(DdiVec vec);

    void Lighting();
    void TexGen(unsigned k, uint32_t entry);
    void Haze();
    bool Finish();

    TArray<uint32_t>* m_tokens;
    TArray<uint32_t>* m_map;
    uint32_t m_flags;
    DdiVsLayout m_layout;
    unsigned m_boneCount;
    bool m_refused = false;
    // First register of each engine constant, or NONE while it has not been used.
    uint32_t m_slots[DDI_CONST_COUNT];
    TArray<float> m_pool;
    // Parallel arrays: the token index of a literal operand and the pool index of its value.
    TArray<unsigned> m_literalAt, m_literalIndex;
    // The next free constant register; engine constants grow it first and Finish adds the
    // literals.
    unsigned m_constRegIndex = 0;
    // Bit n is set while temporary n is in use.
    uint32_t m_tempRegisters = 0;
    // Start out as the raw inputs. Run redirects them to temporaries when the layout has a packed
    // tangent frame, so code reading them must come after that step.
    uint32_t m_normal = Reg(D3DSPR_INPUT, 2), m_tangent = Reg(D3DSPR_INPUT, 3), m_binormal = Reg(D3DSPR_INPUT, 4);
    // The next free texture-coordinate and colour outputs. They advance separately, so entry k
    // need not end up in output k.
    unsigned m_nT = 0, m_nD = 0;
    struct
    {
        uint32_t posWorld, posView, normalWorld, normalView, normalTangent, eyeDirWorld, eyeDirView,
            eyeDirTangent, halfAngleWorld, halfAngleView, halfAngleTangent, lightDirWorld, lightDirObject,
            lightDirTangent, normalDotEye, lightAccum, lightAccumDual, oPos;
    } m_temp;
};

// The matrix instruction reads three consecutive registers starting at row 0. It leaves w alone,
// and w has to be 1 because the result is later multiplied by matrices with a translation.
uint32_t CVsGen::PosWorld()
{
    if (m_temp.posWorld != NONE)
        return m_temp.posWorld;
    const uint32_t r = Temp();
    Op(D3DSIO_M4x3, Dst(r, M_XYZ), {S(V0), S(WorldRow(0))});
    Op(D3DSIO_MOV, Dst(r, M_W), {Lit(1.0f)});
    return m_temp.posWorld = r;
}

uint32_t CVsGen::PosView()
{
    if (m_temp.posView != NONE)
        return m_temp.posView;
    // The bone palette leads to world space, so a skinned vertex needs a second step through the
    // view matrix. A rigid one uses the combined matrix and saves a transform.
    if (m_layout.skinned)
    {
        const uint32_t world = PosWorld();
        const uint32_t r = Temp();
        Op(D3DSIO_M4x3, Dst(r, M_XYZ), {S(world), S(C(DDI_CONST_VIEW, 3))});
        Op(D3DSIO_MOV, Dst(r, M_W), {Lit(1.0f)});
        return m_temp.posView = r;
    }
    const uint32_t r = Temp();
    Op(D3DSIO_M4x3, Dst(r, M_XYZ), {S(V0), S(C(DDI_CONST_WORLD_VIEW, 3))});
    Op(D3DSIO_MOV, Dst(r, M_W), {Lit(1.0f)});
    return m_temp.posView = r;
}

// Normalising removes any uniform scale of the world matrix or bone.
uint32_t CVsGen::NormalWorld()
{
    if (m_temp.normalWorld != NONE)
        return m_temp.normalWorld;
    const uint32_t r = Temp();
    Op(D3DSIO_M3x3, Dst(r, M_XYZ), {S(m_normal), S(WorldRow(0))});
    Normalise(r);
    return m_temp.normalWorld = r;
}

uint32_t CVsGen::NormalView()
{
    if (m_temp.normalView != NONE)
        return m_temp.normalView;
    if (m_layout.skinned)
    {
        const uint32_t world = NormalWorld();
        const uint32_t r = Temp();
        Op(D3DSIO_M3x3, Dst(r, M_XYZ), {S(world), S(C(DDI_CONST_VIEW, 3))});
        Normalise(r);
        return m_temp.normalView = r;
    }
    const uint32_t r = Temp();
    Op(D3DSIO_M3x3, Dst(r, M_XYZ), {S(m_normal), S(C(DDI_CONST_WORLD_VIEW, 3))});
    Normalise(r);
    return m_temp.normalView = r;
}

// In its own tangent frame the normal is always the z axis, so no input is read. Two moves are
// needed because a literal operand repeats a single value in all components; the result is (0, 0,
// 1, 1).
uint32_t CVsGen::NormalTangent()
{
    if (m_temp.normalTangent != NONE)
        return m_temp.normalTangent;
    const uint32_t r = Temp();
    Op(D3DSIO_MOV, Dst(r, M_XY), {Lit(0.0f)});
    Op(D3DSIO_MOV, Dst(r, M_ZW), {Lit(1.0f)});
    return m_temp.normalTangent = r;
}

// The unit vector from the vertex towards the camera.
uint32_t CVsGen::EyeDirWorld()
{
    if (m_temp.eyeDirWorld != NONE)
        return m_temp.eyeDirWorld;
    const uint32_t pos = PosWorld();
    const uint32_t r = Temp();
    Op(D3DSIO_ADD, Dst(r, M_XYZ), {S(C(DDI_CONST_CAMERA_POSITION, 1)), Neg(S(pos))});
    Normalise(r);
    return m_temp.eyeDirWorld = r;
}

// The camera is the origin of view space, so the direction is the negated position. The length is
// worked out in a new register because the shared view position must stay intact.
uint32_t CVsGen::EyeDirView()
{
    if (m_temp.eyeDirView != NONE)
        return m_temp.eyeDirView;
    const uint32_t pos = PosView();
    const uint32_t e = Temp();
    Op(D3DSIO_DP3, Dst(e, M_W), {S(pos), S(pos)});
    Op(D3DSIO_RSQ, Dst(e, M_W), {S(e, REP_W)});
    Op(D3DSIO_MUL, Dst(e, M_XYZ), {Neg(S(pos)), S(e, REP_W)});
    return m_temp.eyeDirView = e;
}

uint32_t CVsGen::EyeDirTangent()
{
    if (m_temp.eyeDirTangent != NONE)
        return m_temp.eyeDirTangent;
    const uint32_t eye = EyeDirWorld();
    ASSERT_TEXT(m_temp.eyeDirWorld != NONE, "m_temp.eyeDirWorld != (unsigned)-1");
    const uint32_t o = ToObject(eye, false);
    const uint32_t r = Temp();
    Op(D3DSIO_DP3, Dst(r, M_X), {S(m_tangent), Neg(S(o))});
    Op(D3DSIO_DP3, Dst(r, M_Y), {S(m_binormal), Neg(S(o))});
    Op(D3DSIO_DP3, Dst(r, M_Z), {S(m_normal), Neg(S(o))});
    // The object-space vector was only a step on the way; the result register stays reserved for
    // later requests.
    Release(o);
    Normalise(r);
    return m_temp.eyeDirTangent = r;
}

// The light constant points the way the light travels, so subtracting it adds the direction
// towards the light. With the eye at (0, 0, 1) and a light travelling along (0, 0, -1) the sum (0,
// 0, 2) becomes (0, 0, 1).
uint32_t CVsGen::HalfAngleWorld()
{
    if (m_temp.halfAngleWorld != NONE)
        return m_temp.halfAngleWorld;
    const uint32_t eye = EyeDirWorld();
    const uint32_t h = Temp();
    Op(D3DSIO_ADD, Dst(h, M_XYZ), {S(eye), Neg(S(C(DDI_CONST_LIGHT_DIR_DIR0, 1)))});
    Normalise(h);
    return m_temp.halfAngleWorld = h;
}

// Rotates the world half angle with one dot product per view row. It is not normalised again, so
// its length relies on the view rows being orthonormal.
uint32_t CVsGen::HalfAngleView()
{
    if (m_temp.halfAngleView != NONE)
        return m_temp.halfAngleView;
    const uint32_t h = HalfAngleWorld();
    ASSERT_TEXT(m_temp.halfAngleWorld != NONE, "m_temp.halfAngleWorld != (unsigned)-1");
    const uint32_t r = Temp();
    Op(D3DSIO_DP3, Dst(r, M_X), {S(h), S(C(DDI_CONST_VIEW, 3, 0))});
    Op(D3DSIO_DP3, Dst(r, M_Y), {S(h), S(C(DDI_CONST_VIEW, 3, 1))});
    Op(D3DSIO_DP3, Dst(r, M_Z), {S(h), S(C(DDI_CONST_VIEW, 3, 2))});
    return m_temp.halfAngleView = r;
}

// Goes to object space first, because the tangent, binormal and normal axes are given there; the
// dot products with them are the x, y and z of the result.
uint32_t CVsGen::HalfAngleTangent()
{
    if (m_temp.halfAngleTangent != NONE)
        return m_temp.halfAngleTangent;
    const uint32_t h = HalfAngleWorld();
    const uint32_t o = ToObject(h, false);
    const uint32_t r = Temp();
    Op(D3DSIO_DP3, Dst(r, M_X), {S(m_tangent), S(o)});
    Op(D3DSIO_DP3, Dst(r, M_Y), {S(m_binormal), S(o)});
    Op(D3DSIO_DP3, Dst(r, M_Z), {S(m_normal), S(o)});
    Release(o);
    Normalise(r);
    return m_temp.halfAngleTangent = r;
}

uint32_t CVsGen::LightDirWorld()
{
    if (m_temp.lightDirWorld != NONE)
        return m_temp.lightDirWorld;
    const uint32_t l = Temp();
    Op(D3DSIO_MOV, Dst(l, M_ALL), {S(C(DDI_CONST_LIGHT_DIR_DIR0, 1))});
    Op(D3DSIO_MOV, Dst(l, M_ALL), {Neg(S(l))});
    return m_temp.lightDirWorld = l;
}

// The constant is copied to a temporary first, as ToObject combines the vector with a constant row
// in each instruction. That copy is scratch, while the vector from ToObject is the one recorded.
uint32_t CVsGen::LightDirObject()
{
    if (m_temp.lightDirObject != NONE)
        return m_temp.lightDirObject;
    const uint32_t t = Temp();
    Op(D3DSIO_MOV, Dst(t, M_ALL), {S(C(DDI_CONST_LIGHT_DIR_DIR0, 1))});
    const uint32_t o = ToObject(t, true);
    Release(t);
    return m_temp.lightDirObject = o;
}

// ToObject has finished reading the light copy when it returns, so the same register can take the
// tangent-space result.
uint32_t CVsGen::LightDirTangent()
{
    if (m_temp.lightDirTangent != NONE)
        return m_temp.lightDirTangent;
    const uint32_t l = Temp();
    Op(D3DSIO_MOV, Dst(l, M_ALL), {S(C(DDI_CONST_LIGHT_DIR_DIR0, 1))});
    const uint32_t o = ToObject(l, true);
    Op(D3DSIO_DP3, Dst(l, M_X), {S(m_tangent), S(o)});
    Op(D3DSIO_DP3, Dst(l, M_Y), {S(m_binormal), S(o)});
    Op(D3DSIO_DP3, Dst(l, M_Z), {S(m_normal), S(o)});
    Release(o);
    Normalise(l);
    return m_temp.lightDirTangent = l;
}

// Only x is written, so readers must replicate x. The value is not clamped.
uint32_t CVsGen::NormalDotEye()
{
    if (m_temp.normalDotEye != NONE)
        return m_temp.normalDotEye;
    const uint32_t normal = NormalWorld();
    const uint32_t eye = EyeDirWorld();
    const uint32_t n = Temp();
    Op(D3DSIO_DP3, Dst(n, M_X), {S(eye), S(normal)});
    return m_temp.normalDotEye = n;
}

// Maps a recipe's vector to its register, emitting code where needed. The normal and the position
// can be plain inputs and the others are shared, so callers must neither write to the result nor
// release it.
uint32_t CVsGen::Vector(DdiVec vec)
{
    switch (vec)
    {
    case DDI_VEC_EYE_DIR_TANGENT: return EyeDirTangent();
    case DDI_VEC_EYE_DIR_VIEW: return EyeDirView();
    case DDI_VEC_EYE_DIR_WORLD: return EyeDirWorld();
    case DDI_VEC_HALF_ANGLE_TANGENT: return HalfAngleTangent();
    case DDI_VEC_HALF_ANGLE_VIEW: return HalfAngleView();
    case DDI_VEC_HALF_ANGLE_WORLD: return HalfAngleWorld();
    case DDI_VEC_LIGHT_DIR_OBJECT: return LightDirObject();
    case DDI_VEC_LIGHT_DIR_TANGENT: return LightDirTangent();
    case DDI_VEC_LIGHT_DIR_WORLD: return LightDirWorld();
    case DDI_VEC_NORMAL: return m_normal;
    case DDI_VEC_NORMAL_TANGENT: return NormalTangent();
    case DDI_VEC_NORMAL_VIEW: return NormalView();
    case DDI_VEC_NORMAL_WORLD: return NormalWorld();
    case DDI_VEC_V0: return V0;
    case DDI_VEC_POS_VIEW: return PosView();
    case DDI_VEC_POS_WORLD: return PosWorld();
    default: return NONE;
    }
}

// Writes the diffuse colour to oD0 and, with dual lighting, a second colour to oD1. Vertex colours
// replace the lighting altogether, and a layout without normals gives plain white. Otherwise light
// is summed in one or two accumulators that start from the ambient colour or zero.
void CVsGen::Lighting()
{
    const bool diffuse = (m_flags & DDI_VS_DIFFUSE) != 0;
    const bool dual = (m_flags & DDI_VS_DUAL_LIGHTING) != 0;
    if (!diffuse && !dual)
        return;
    const uint32_t oD0 = Reg(D3DSPR_ATTROUT, 0), oD1 = Reg(D3DSPR_ATTROUT, 1);
    // Called for its effect on m_temp.normalDotEye, which the light loops test below.
    if (m_flags & DDI_VS_NORMAL_DOT_EYE)
        NormalDotEye();
    if (m_layout.color)
    {
        if (diffuse)
            Op(D3DSIO_MOV, Dst(oD0, M_ALL), {S(Reg(D3DSPR_INPUT, 5))});
        if (dual)
            Op(D3DSIO_MOV, Dst(oD1, M_ALL), {S(Reg(D3DSPR_INPUT, 5))});
        return;
    }
    if (!m_layout.normal)
    {
        if (diffuse)
            Op(D3DSIO_MOV, Dst(oD0, M_ALL), {Lit(1.0f)});
        if (dual)
            Op(D3DSIO_MOV, Dst(oD1, M_ALL), {Lit(1.0f)});
        return;
    }
    if (diffuse)
        m_temp.lightAccum = Temp();
    if (dual)
        m_temp.lightAccumDual = Temp();
    // With two outputs the ambient light belongs to the second one, so the first starts from zero
    // and takes only directional light 0.
    if (diffuse && dual)
    {
        Op(D3DSIO_MOV, Dst(m_temp.lightAccum, M_ALL), {Lit(0.0f)});
        Op(D3DSIO_MOV, Dst(m_temp.lightAccumDual, M_ALL), {S(C(DDI_CONST_LIGHT_AMBIENT, 1))});
    }
    else
        Op(D3DSIO_MOV, Dst(diffuse ? m_temp.lightAccum : m_temp.lightAccumDual, M_ALL),
           {S(C(DDI_CONST_LIGHT_AMBIENT, 1))});

    // Bits 0 to 2 count the directional lights and bits 3 to 5 the point lights; 0x12 in the low
    // six bits means two of each.
    const unsigned d = m_flags & 7;
    const unsigned p = (m_flags >> 3) & 7;
    // Directional light 0 goes to the diffuse output, so it is left out when only the second
    // output is wanted.
    const unsigned first = diffuse ? 0 : 1;
    if (first < d)
    {
        const uint32_t normal = NormalWorld();
        const uint32_t t = Temp();
        for (unsigned i = first; i < d; ++i)
        {
            const uint32_t dir = C(DDI_CONST_LIGHT_DIR_DIR0 + i, 1);
            const uint32_t color = C(DDI_CONST_LIGHT_DIR_DIFFUSE0 + i, 1);
            Op(D3DSIO_DP3, Dst(t, M_X), {S(normal), Neg(S(dir))});
            if (m_flags & DDI_VS_WRAPPED)
            {
                // Wrapped lighting squares half the cosine plus a half: 1 stays 1, 0 gives 0.25
                // and -1 gives 0, so light reaches round the edge.
                Op(D3DSIO_MAD, Dst(t, M_X), {S(t, REP_X), Lit(0.5f), Lit(0.5f)});
                Op(D3DSIO_MUL, Dst(t, M_X), {S(t, REP_X), S(t, REP_X)});
            }
            if (m_temp.normalDotEye != NONE)
                Op(D3DSIO_MUL, Dst(t, M_X), {S(t, REP_X), S(m_temp.normalDotEye, REP_X)});
            else
                Op(D3DSIO_MAX, Dst(t, M_X), {S(t, REP_X), Lit(0.0f)});
            // Without dual lighting all directional lights share the first accumulator.
            const uint32_t acc = (dual && i > 0) ? m_temp.lightAccumDual : m_temp.lightAccum;
            ASSERT_TEXT(acc != NONE, dual ? "m_temp.lightAccumDual != (unsigned)-1" : "m_temp.lightAccum != (unsigned)-1");
            Op(D3DSIO_MAD, Dst(acc, M_ALL), {S(t, REP_X), S(color), S(acc)});
        }
        Release(t);
    }
    if (p)
    {
        const uint32_t pos = PosWorld();
        const uint32_t normal = NormalWorld();
        const uint32_t s = Temp(), l = Temp(), t = Temp();
        // Point lights go to the second accumulator whenever there is one, including the first
        // point light.
        const uint32_t acc = dual ? m_temp.lightAccumDual : m_temp.lightAccum;
        ASSERT_TEXT(acc != NONE, "outReg != (unsigned)-1");
        for (unsigned i = 0; i < p; ++i)
        {
            const uint32_t lightPos = C(DDI_CONST_LIGHT_PT_POS0 + i, 1);
            const uint32_t color = C(DDI_CONST_LIGHT_PT_DIFFUSE0 + i, 1);
            Op(D3DSIO_ADD, Dst(l, M_ALL), {S(lightPos), Neg(S(pos))});
            // Overwrites the w of the difference with the squared distance, and the next
            // instruction turns that into the inverse distance.
            Op(D3DSIO_DP3, Dst(l, M_W), {S(l), S(l)});
            Op(D3DSIO_RSQ, Dst(l, M_W), {S(l, REP_W)});
            Op(D3DSIO_MUL, Dst(l, M_XYZ), {S(l), S(l, REP_W)});
            Op(D3DSIO_DP3, Dst(t, M_ALL), {S(normal), S(l)});
            if (m_temp.normalDotEye != NONE)
                Op(D3DSIO_MUL, Dst(t, M_ALL), {S(t), S(m_temp.normalDotEye, REP_X)});
            else
                Op(D3DSIO_MAX, Dst(t, M_ALL), {S(t), Lit(0.0f)});
            // Must come before the reciprocal below, which turns l.w from the inverse distance
            // back into the distance.
            Op(D3DSIO_MUL, Dst(t, M_ALL), {S(t), S(l, REP_W)});
            Op(D3DSIO_RCP, Dst(l, M_W), {S(l, REP_W)});
            // Together with the inverse distance this fades the light as lightPos.w / distance: a
            // w of 2 at distance 4 gives 0.5.
            Op(D3DSIO_MUL, Dst(t, M_ALL), {S(t), S(lightPos, REP_W)});
            // The w of the light's colour is its range: s.x is 1 while the distance is below it
            // and 0 from there on.
            Op(D3DSIO_SLT, Dst(s, M_X), {S(l, REP_W), S(color, REP_W)});
            Op(D3DSIO_MUL, Dst(t, M_ALL), {S(t), S(s, REP_X)});
            Op(D3DSIO_MAD, Dst(acc, M_ALL), {S(t), S(color), S(acc)});
        }
        Release(t);
        Release(l);
        Release(s);
    }

    const bool halve = (m_flags & DDI_VS_HALVE) != 0;
    auto out = [&](uint32_t dst, uint32_t mask, uint32_t src) {
        if (halve)
            Op(D3DSIO_MUL, Dst(dst, mask), {S(src), Lit(0.5f)});
        else
            Op(D3DSIO_MOV, Dst(dst, mask), {S(src)});
    };
    if (!dual)
    {
        // Alpha is masked out here and set to 1 by the next instruction, so halving does not touch
        // it.
        out(oD0, M_XYZ, m_temp.lightAccum);
        Op(D3DSIO_MOV, Dst(oD0, M_W), {Lit(1.0f)});
    }
    else
    {
        if (diffuse)
        {
            if (d + p == 1)
                out(oD0, M_ALL, m_temp.lightAccum);
            else
            {
                const uint32_t u = Temp();
                Op(D3DSIO_MIN, Dst(u, M_ALL), {S(m_temp.lightAccumDual), Lit(0.0f)});
                if (halve)
                {
                    Op(D3DSIO_ADD, Dst(u, M_ALL), {S(m_temp.lightAccum), S(u)});
                    Op(D3DSIO_MUL, Dst(oD0, M_ALL), {S(u), Lit(0.5f)});
                }
                else
                    Op(D3DSIO_ADD, Dst(oD0, M_ALL), {S(m_temp.lightAccum), S(u)});
                Release(u);
            }
        }
        out(oD1, M_XYZ, m_temp.lightAccumDual);
        Op(D3DSIO_MOV, Dst(oD1, M_W), {Lit(1.0f)});
    }
    // Unlike the other recorded vectors the accumulators end here. Their registers go back for
    // TexGen and Haze to use, and the entries are cleared so nothing takes them for live values.
    if (m_temp.lightAccum != NONE)
        Release(m_temp.lightAccum);
    if (m_temp.lightAccumDual != NONE)
        Release(m_temp.lightAccumDual);
    m_temp.lightAccum = m_temp.lightAccumDual = NONE;
}

// Emits one texture-coordinate entry: pick a source vector, then optionally reflect it, map it to
// a sphere map and transform it, and write it to a texture-coordinate or colour output. Each step
// writes to a register of its own, because the source can be an input or a shared vector that
// later entries read again.
void CVsGen::TexGen(unsigned k, uint32_t entry)
{
    const uint32_t oT = Reg(D3DSPR_TEXCRDOUT, m_nT);
    const uint32_t oD = Reg(D3DSPR_ATTROUT, m_nD);
    const bool toColor = (entry & 0x20000) != 0;
    // An unused entry still takes an output, so the entries after it keep their places.
    if (entry == DDI_TEXGEN_UNUSED)
    {
        Op(D3DSIO_MOV, Dst(oT, M_XY), {Lit(0.0f)});
        ++m_nT;
        return;
    }
    // The low four bits choose the source and the next four its space: 0x2028 is source 8 in space
    // 2 with the reflection bit.
    const uint32_t coordIndex = entry & 0xF;
    const uint32_t space = (entry >> 4) & 0xF;
    // Four are enough: the reflection, sphere-map and transform steps take one each, and the depth
    // source, which takes one too, carries none of those bits.
    uint32_t localTemps[4];
    unsigned locals = 0;
    auto local = [&]() { return localTemps[locals++] = Temp(); };

    Src src;
    // Bit 0x200 asks for x, y and z; the recipes of some vectors force them too, while a sphere
    // map and a 2-D transform write x and y only.
    bool three = (entry & 0x200) != 0;
    if (coordIndex < 8)
    {
        // A texture set the vertex lacks reads as zero, and the output counter still moves on.
        if (coordIndex >= m_layout.texSets)
        {
            if (toColor)
                Op(D3DSIO_MOV, Dst(oD, M_ALL), {Lit(0.0f)}), ++m_nD;
            else
                Op(D3DSIO_MOV, Dst(oT, M_XY), {Lit(0.0f)}), ++m_nT;
            return;
        }
        src = S(Reg(D3DSPR_INPUT, 7 + coordIndex));
    }
    else if (entry == 13)
    {
        // Run sets this register only when some entry equals 13 exactly; the test above has to
        // match that one.
        ASSERT_TEXT(m_temp.oPos != NONE, "m_temp.oPos != (unsigned)-1");
        const uint32_t t = local();
        Op(D3DSIO_RCP, Dst(t, M_Y), {S(m_temp.oPos, REP_W)});
        // Gives clip depth z / w in x and leaves 1 / w in y.
        Op(D3DSIO_MUL, Dst(t, M_X), {S(m_temp.oPos, REP_Z), S(t, REP_Y)});
        src = S(t);
    }
    else
    {
        ASSERT_TEXT(coordIndex < 14, "No valid case for switch variable 'coordIndex'");
        // The recipe table starts at source 8 and has four spaces, so both are checked before
        // indexing. Other combinations are logged and read as zero.
        const DdiTexGenRecipe recipe = (coordIndex <= 12 && space < 4) ? g_ddiTexGenRecipes[coordIndex - 8][space]
                                                                       : DdiTexGenRecipe{DDI_VEC_NONE, 0};
        if (recipe.vec == DDI_VEC_NONE)
        {
            LogMsg(LOG_ERROR, "Unhandled vector / space combination %u, %u.", coordIndex, space);
            src = Lit(0.0f);
        }
        else
        {
            src = S(Vector(recipe.vec));
            three = three || recipe.three != 0;
        }
    }

    if (entry & 0x2000)
    {
        uint32_t n = m_normal;
        // The normal has to be in the same space as the vector it reflects; space 0 keeps the one
        // in m_normal.
        switch (space)
        {
        case 1: n = NormalTangent(); break;
        case 2: n = NormalView(); break;
        case 3: n = NormalWorld(); break;
        default: break;
        }
        const uint32_t r = local();
        // Works out 2 (N.V) N - V in three instructions. For V = (1, 0, 1) and N = (0, 0, 1) the
        // dot product with -V is -1, doubled -2, and the result is (-1, 0, 1).
        Op(D3DSIO_DP3, Dst(r, M_ALL), {Neg(src), S(n)});
        Op(D3DSIO_ADD, Dst(r, M_ALL), {S(r), S(r)});
        Op(D3DSIO_MAD, Dst(r, M_XYZ), {Neg(S(r)), S(n), Neg(src)});
        src = S(r);
    }
    if (entry & 0x400)
    {
        const uint32_t r = local();
        Src sx = src, sy = src;
        // The source already carries a swizzle, so its bits are cleared before a single component
        // is chosen.
        sx.token = (sx.token & ~D3DSP_SWIZZLE_MASK) | (REP_X << D3DSP_SWIZZLE_SHIFT);
        sy.token = (sy.token & ~D3DSP_SWIZZLE_MASK) | (REP_Y << D3DSP_SWIZZLE_SHIFT);
        // Maps -1..1 to 0..1 with y flipped, so (-1, 1) becomes (0, 0).
        Op(D3DSIO_MAD, Dst(r, M_X), {sx, Lit(0.5f), Lit(0.5f)});
        Op(D3DSIO_MAD, Dst(r, M_Y), {Neg(sy), Lit(0.5f), Lit(0.5f)});
        src = S(r);
        three = false;
    }
    if (entry & (0x8000 | 0x10000))
    {
        // The matrix is chosen by the entry's index k and not by the output number, which can
        // differ once an entry has gone to a colour output.
        const uint32_t row0 = C(DDI_CONST_TEX_TRANS0 + k, 3, 0);
        const uint32_t u = Temp(), w = local();
        if (entry & 0x8000)
        {
            Op(D3DSIO_MOV, Dst(u, M_XY), {src});
            // With z and w both 1, the third and fourth elements of a row are both added as
            // offsets.
            Op(D3DSIO_MOV, Dst(u, M_ZW), {Lit(1.0f)});
            three = false;
        }
        else
        {
            Op(D3DSIO_MOV, Dst(u, M_XYZ), {src});
            Op(D3DSIO_MOV, Dst(u, M_W), {Lit(1.0f)});
        }
        Op(D3DSIO_DP4, Dst(w, M_X), {S(u), S(row0)});
        Op(D3DSIO_DP4, Dst(w, M_Y), {S(u), S(row0 + 1)});
        // The third row fills z and w together, so a projected coordinate gets its divisor from
        // that row.
        if (three || (entry & 0x100))
            Op(D3DSIO_DP4, Dst(w, M_ZW), {S(u), S(row0 + 2)});
        src = S(w);
        Release(u);
    }
    if (toColor)
    {
        // 0x27 reads w, y, z, x, which moves x into alpha and w into red.
        if (entry & 0x40000)
            src.token = (src.token & ~D3DSP_SWIZZLE_MASK) | (0x27u << D3DSP_SWIZZLE_SHIFT);
        // Colour outputs are clamped to 0..1, so the signed vector is packed by half plus a half:
        // -1 becomes 0 and 0 becomes 0.5.
        Op(D3DSIO_MAD, Dst(oD, M_ALL), {src, Lit(0.5f), Lit(0.5f)});
        ++m_nD;
    }
    else
    {
        // A projected entry needs all four components, since the divisor is in w.
        const uint32_t mask = (entry & 0x100) ? M_ALL : three ? M_XYZ : M_XY;
        Op(D3DSIO_MOV, Dst(oT, mask), {src});
        ++m_nT;
    }
    for (unsigned i = 0; i < locals; ++i)
        Release(localTemps[i]);
}

// Writes the fog factor. Bits 6 and 7 of the flags choose the mode: 0 uses view depth, 1 adds
// world height, and 2 writes no fog at all.
void CVsGen::Haze()
{
    const uint32_t mode = (m_flags >> 6) & 3;
    if (mode == 2)
        return;
    if (mode == 3)
        ASSERT_FAIL("No valid case for switch variable 'hazeMode'");
    const uint32_t oFog = Reg(D3DSPR_RASTOUT, D3DSRO_FOG);
    uint32_t u = NONE;
    if (mode == 1)
    {
        // Makes sure the world position is recorded before the depth is worked out below, which
        // can then use it, and the height term reads it too.
        PosWorld();
        u = Temp();
    }
    const uint32_t params = C(DDI_CONST_HAZE_PARAMS, 1);
    uint32_t z, t = NONE;
    // Only the view depth is needed, so a recorded view position is reused and otherwise a single
    // row is evaluated. Skinned vertices never get to the V0 case, because Run has already
    // recorded their world position.
    if (m_temp.posView != NONE)
        z = m_temp.posView;
    else
    {
        t = Temp();
        if (m_temp.posWorld != NONE)
            Op(D3DSIO_DP4, Dst(t, M_Z), {S(m_temp.posWorld), S(C(DDI_CONST_VIEW, 3, 2))});
        else
            Op(D3DSIO_DP4, Dst(t, M_Z), {S(V0), S(C(DDI_CONST_WORLD_VIEW, 3, 2))});
        z = t;
    }
    // The factor falls linearly with depth: at view z 10 with params.z 0.01 and params.w 1 it is
    // 0.9.
    if (mode == 0)
        Op(D3DSIO_MAD, Dst(oFog, M_ALL), {Neg(S(z, REP_Z)), S(params, REP_Z), S(params, REP_W)});
    else
    {
        const uint32_t height = C(DDI_CONST_HAZE_HEIGHT, 1);
        Op(D3DSIO_MAD, Dst(u, M_X), {Neg(S(z, REP_Z)), S(params, REP_Z), S(params, REP_W)});
        Op(D3DSIO_MAD, Dst(u, M_Y), {Neg(S(m_temp.posWorld, REP_Z)), S(height, REP_Z), S(height, REP_W)});
        // The 1 goes through a temporary because the next instruction already reads the height
        // constant, and vs_1_1 allows only one constant register per instruction.
        Op(D3DSIO_MOV, Dst(u, M_W), {Lit(1.0f)});
        Op(D3DSIO_MAD, Dst(u, M_Z), {Neg(S(z, REP_Z)), S(height, REP_Y), S(u, REP_W)});
        Op(D3DSIO_MIN, Dst(u, M_X), {S(u, REP_X), S(u, REP_Y)});
        // The smaller of the depth and height factors counts, but never less than the floor in
        // u.z, which is 1 minus depth times height.y.
        Op(D3DSIO_MAX, Dst(oFog, M_ALL), {S(u, REP_X), S(u, REP_Z)});
        Release(u);
    }
    if (t != NONE)
        Release(t);
}

// Closes the token stream, places the literals and defines them. No engine constant may be
// requested after this, since the literals take the registers that follow.
bool CVsGen::Finish()
{
    m_tokens->Add(D3DSHADER_END);
    // Pads the pool with zeros, as a register holds four floats and is defined as a whole.
    while (m_pool.Count() % 4)
        m_pool.Add(0.0f);
    const unsigned regs = m_pool.Count() / 4;
    const unsigned base = m_constRegIndex;
    // Literals stay below the bone palette when there is one (else below the placeholders).
    const unsigned limit = m_layout.skinned ? DDI_VS_BONE_REGISTER : CONST_FLOAT_OFFSET;
    if (base + regs > limit)
        return Refuse("literals reach register", base + regs);
    m_constRegIndex += regs;
    for (unsigned i = 0; i < m_literalAt.Count(); ++i)
    {
        // Pool index 6 becomes component z of the second literal register: 6 / 4 = 1 and 6 % 4 =
        // 2. The patching has to come before the definitions are inserted, which shifts the
        // tokens.
        const unsigned index = m_literalIndex[i];
        static const uint32_t s_replicate[4] = {REP_X, REP_Y, REP_Z, REP_W};
        (*m_tokens)[m_literalAt[i]] = D3dReg(D3DSPR_CONST, base + index / 4) |
                                      (s_replicate[index % 4] << D3DSP_SWIZZLE_SHIFT);
    }
    // One def per literal register, right after the version token.
    TArray<uint32_t> defs;
    for (unsigned r = 0; r < regs; ++r)
    {
        defs.Add(D3DSIO_DEF);
        defs.Add(Dst(D3dReg(D3DSPR_CONST, base + r), M_ALL));
        for (unsigned c = 0; c < 4; ++c)
        {
            uint32_t bits;
            memcpy(&bits, &m_pool[r * 4 + c], 4);
            defs.Add(bits);
        }
    }
    if (defs.Count())
    {
        const unsigned old = m_tokens->Count();
        // The pointer is fetched after the resize because growing can move the array. The version
        // token stays in front, and the rest moves up with memmove as the ranges overlap.
        m_tokens->SetCount(old + defs.Count());
        uint32_t* t = m_tokens->Ptr();
        memmove(t + 1 + defs.Count(), t + 1, (old - 1) * 4);
        memcpy(t + 1, defs.Ptr(), defs.Count() * 4);
    }
    return true;
}

// Generates the whole shader and returns 1, or 0 if anything was refused. The token array is
// emptied first, but the constant map is only added to.
int CVsGen::Run(unsigned texGenCount, const uint32_t* texGen)
{
    m_tokens->SetCount(0);
    m_tokens->Reserve(512);
    m_tokens->Add(D3DVS_VERSION(1, 1));
    // Lists the palette in the map even if no later code should ask for it.
    if (m_layout.skinned)
        Const(DDI_CONST_BONES, 3 * m_boneCount);

    auto dcl = [&](uint32_t usage, uint32_t index, uint32_t reg) {
        m_tokens->Add(D3DSIO_DCL);
        m_tokens->Add(D3DSP_TOKEN_BIT | usage | (index << D3DSP_DCL_USAGEINDEX_SHIFT));
        m_tokens->Add(Dst(Reg(D3DSPR_INPUT, reg), M_ALL));
    };
    // The input numbers are fixed here and read directly elsewhere: v0 position, v1 bone index, v2
    // to v4 normal, tangent and binormal, v5 colour, v7 onwards texture sets.
    dcl(D3DDECLUSAGE_POSITION, 0, 0);
    if (m_layout.skinned)
        dcl(D3DDECLUSAGE_BLENDINDICES, 0, 1);
    if (m_layout.normal)
        dcl(D3DDECLUSAGE_NORMAL, 0, 2);
    if (m_layout.tangent)
        dcl(D3DDECLUSAGE_TANGENT, 0, 3);
    if (m_layout.binormal)
        dcl(D3DDECLUSAGE_BINORMAL, 0, 4);
    if (m_layout.color)
        dcl(D3DDECLUSAGE_COLOR, 0, 5);
    for (unsigned n = 0; n < m_layout.texSets; ++n)
        dcl(D3DDECLUSAGE_TEXCOORD, n, 7 + n);

    if (m_layout.skinned)
    {
        // The bone index arrives as index / 255 in z; 765 = 3 x 255 makes it the bone's first
        // row, rounded by the move into a0.
        const uint32_t t = Temp();
        // Bone 2 arrives as 2 / 255 and gives 6, the first row of the third bone. This must come
        // before any use of WorldRow, which addresses through a0.
        Op(D3DSIO_MUL, Dst(t, M_X), {S(Reg(D3DSPR_INPUT, 1), REP_Z), Lit(765.0f)});
        Op(D3DSIO_MOV, Dst(Reg(D3DSPR_ADDR, 0), M_X), {S(t, REP_X)});
        Release(t);
    }
    if (m_layout.frame)
    {
        const uint32_t inputs[3] = {3, 4, 2};
        uint32_t* targets[3] = {&m_tangent, &m_binormal, &m_normal};
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t r = Temp();
            // Unpacks 0..1 to -1..1. At most one literal has been pooled before these two, so 2
            // and -1 land in the same register, which vs_1_1 needs for a single instruction. The
            // three temporaries stay reserved for the rest of the shader.
            Op(D3DSIO_MAD, Dst(r, M_XYZ), {S(Reg(D3DSPR_INPUT, inputs[i])), Lit(2.0f), Lit(-1.0f)});
            *targets[i] = r;
        }
    }

    bool clipDepth = false;
    for (unsigned k = 0; k < texGenCount; ++k)
        clipDepth = clipDepth || texGen[k] == 13;
    const uint32_t oPos = Reg(D3DSPR_RASTOUT, D3DSRO_POSITION);
    uint32_t posTarget = oPos;
    // Output registers cannot be read back, so when an entry wants clip depth the position is
    // built in a temporary and copied out.
    if (clipDepth)
        posTarget = m_temp.oPos = Temp();
    if (m_layout.skinned)
    {
        const uint32_t world = PosWorld();
        Op(D3DSIO_M4x4, Dst(posTarget, M_ALL), {S(world), S(C(DDI_CONST_VIEW_PROJ, 4))});
    }
    else
        Op(D3DSIO_M4x4, Dst(posTarget, M_ALL), {S(V0), S(C(DDI_CONST_WORLD_VIEW_PROJ, 4))});
    if (clipDepth)
        Op(D3DSIO_MOV, Dst(oPos, M_ALL), {S(posTarget)});

    // Haze comes last so that it can reuse a view position made for a texture coordinate.
    Lighting();
    for (unsigned k = 0; k < texGenCount && k < DDI_VS_MAX_TEXGEN; ++k)
        TexGen(k, texGen[k]);
    Haze();
    // After a refusal the tokens and the map hold partial output that must not be used.
    if (m_refused)
        return 0;
    return Finish() ? 1 : 0;
}

} // namespace

// The entry point, with a new generator for each call. The bone count matters only for a skinned
// layout, where it gives the palette three registers per bone.
int DdiShaderGenVertexShader(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t flags,
                             const DdiVsLayout& layout, unsigned texGenCount, const uint32_t* texGen,
                             unsigned boneCount)
{
    CVsGen gen(tokens, constMap, flags, layout, boneCount);
    return gen.Run(texGenCount, texGen);
}
