/*
 * Turns engine state into shader constant values and sends those that changed. Constant names
 * become ids below 54, and other names are mapped to 54 plus a material id, so one id space serves
 * maps, lookups and pixel constants. Light records are stored per slot, narrowed to a selection
 * for each draw, then emitted through a callback. Frame matrices are computed first, because the
 * world matrices build on their adjusted projection. The upload functions compare values with a
 * shadow or cache owned by the caller, which must therefore stay in step with what the device or
 * program really holds.
 */
#include "Engine/Gr/Ddi/DdiConst.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// ---- Names -------------------------------------------------------------------------------------

uint32_t IDdiShaderConstGetId(const char* name)
{
    // A cheap prefix test spares the search for other names; a one-character name fails here at
    // its terminator.
    if (name[0] != 'g' || name[1] != 'r')
        return DDI_CONST_NONE;
    // Bisection over the half-open range lo to hi. g_ddiConstByName holds ids arranged in strcmp
    // order of their names, so adding or renaming a constant means keeping that order, or lookups
    // will miss.
    unsigned lo = 0, hi = DDI_CONST_COUNT;
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        const uint8_t id = g_ddiConstByName[mid];
        const int order = strcmp(name, g_ddiConstNames[id].name);
        if (!order)
            return id;
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return DDI_CONST_NONE;
}

const char* IDdiShaderConstGetName(uint32_t id)
{
    // A linear scan that compares the stored id, so it does not depend on the order of the table.
    for (const DdiConstName& entry : g_ddiConstNames)
        if (entry.id == id)
            return entry.name;
    return nullptr;
}

void DdiConstMapBuild(unsigned count, const char* const* names, const uint32_t* registers,
                      DdiMatConstRegisterProc registerName, TArray<DdiConstMapEntry>* out)
{
    out->SetCount(0);
    for (unsigned i = 0; i < count; ++i)
    {
        uint32_t id = IDdiShaderConstGetId(names[i]);
        if (id == DDI_CONST_NONE)
        {
            // Without a registry there is no id to give, so the constant is dropped; the index
            // stored below still counts it, and therefore keeps pointing into the shader's own
            // table.
            if (!registerName)
                continue;
            // The offset keeps material ids clear of engine ids: registry id 3 becomes 57, and
            // DdiPixelConstValue subtracts 54 again before its lookup. The upper 16 bits of the
            // packed word are the register count.
            id = DDI_CONST_COUNT + registerName(names[i], registers[i] >> 16);
        }
        out->Add(DdiConstMapEntry{id, registers[i], i});
    }
    std::stable_sort(out->begin(), out->end(),
                     [](const DdiConstMapEntry& a, const DdiConstMapEntry& b) { return a.id < b.id; });
}

// ---- Lights ------------------------------------------------------------------------------------

unsigned IDdiDrawSetLight(DdiLight* lights, const DdiCmdSetLight& cmd)
{
    const uint32_t lightIndex = cmd.slot;
    ASSERT_TEXT(lightIndex < DDI_LIGHT_SLOTS, "lightIndex < arrsize(context->lights)");
    DdiLight& light = lights[lightIndex];
    light.type = cmd.lightType;
    memcpy(light.position, cmd.position, sizeof(light.position));
    for (int i = 0; i < 3; ++i)
    {
        // Reverses blue, green, red into red, green, blue: color[0] comes from cmd.color[2].
        light.color[i] = cmd.color[2 - i];
        light.secondary[i] = cmd.secondaryColor[2 - i];
    }
    light.color[3] = light.secondary[3] = 0;
    const float range = cmd.farDist;
    // Taken from the unclamped distance: a range of 64 gives 0.5, and DdiPutLightConstants inverts
    // it to send 2, which is range / 32.
    light.rangeFactor = 32.0f / range;
    // The cap keeps the square of the range, at most about 1e38, within what a float can hold.
    light.range = range > 1e19f ? 1e19f : range;
    return DDI_RESULT_OK;
}

void DdiSelectLights(const DdiLight* lights, uint32_t lightMask, uint32_t drawFlags, int useLights,
                     DdiLightSelection* selection)
{
    // Cleared before the early return, so an unlit draw gets zero counts and a black ambient term
    // rather than leftovers.
    memset(selection, 0, sizeof(*selection));
    if (!useLights)
        return;
    for (uint32_t mask = lightMask; mask;)
    {
        // For mask 0b1010 the walk visits slot 3, then slot 1. The loop condition guarantees a set
        // bit, so the leading zero count is at most 31 and the slot is never negative.
        const int slot = 31 - std::countl_zero(mask); // the highest slot left
        mask &= ~(1u << slot);
        const DdiLight& light = lights[slot];
        ASSERT_TEXT((light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI),
                    "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light.type == GR_LIGHT_DIRECTIONAL)
        {
            // When more than seven lights of a kind are set, those in the highest slots win. A
            // light turned away here, by the limit or by the flag, still adds to the ambient sum
            // below.
            if (selection->dirCount < DDI_MAX_LIGHTS_PER_KIND && !(drawFlags & 0x1000))
                selection->dir[selection->dirCount++] = (uint8_t)slot;
        }
        else if (selection->pointCount < DDI_MAX_LIGHTS_PER_KIND)
            selection->point[selection->pointCount++] = (uint8_t)slot;
        for (int i = 0; i < 3; ++i)
            selection->ambient[i] += light.secondary[i];
    }
}

void DdiPutLightConstants(const DdiLight* lights, const DdiLightSelection& selection,
                          const uint32_t* regMap, DdiConstPut put, void* param)
{
    // Skips constants the shader does not read; regMap is indexed by engine id, so it needs an
    // entry for each light id sent here.
    auto send = [&](uint32_t id, const float* v) {
        if (regMap[id] != DDI_REG_UNSET)
            put(param, id, 1, v);
    };
    send(DDI_CONST_LIGHT_AMBIENT, selection.ambient);
    for (unsigned i = 0; i < selection.dirCount; ++i)
    {
        const DdiLight& light = lights[selection.dir[i]];
        const float dir[4] = {light.position[0], light.position[1], light.position[2], 0};
        // Ids run in parallel blocks of eight starting at 7 and 15. At most seven lights are
        // selected, so light i = 6 uses ids 13 and 21 and stays inside its blocks.
        send(DDI_CONST_LIGHT_DIR_DIR0 + i, dir);
        send(DDI_CONST_LIGHT_DIR_DIFFUSE0 + i, light.color);
    }
    for (unsigned i = 0; i < selection.pointCount; ++i)
    {
        const DdiLight& light = lights[selection.point[i]];
        // The unused fourth components carry the falloff data: the clamped range with the colour,
        // and range / 32 with the position.
        const float color[4] = {light.color[0], light.color[1], light.color[2], light.range};
        const float pos[4] = {light.position[0], light.position[1], light.position[2], 1.0f / light.rangeFactor};
        send(DDI_CONST_LIGHT_PT_DIFFUSE0 + i, color);
        send(DDI_CONST_LIGHT_PT_POS0 + i, pos);
    }
    // The first directional pair is sent as zeros even without such a light, so a shader that
    // reads it does not go on using the light of an earlier draw.
    if (!selection.dirCount)
    {
        static const float s_zero[4] = {};
        send(DDI_CONST_LIGHT_DIR_DIR0, s_zero);
        send(DDI_CONST_LIGHT_DIR_DIFFUSE0, s_zero);
    }
}

// ---- Matrices ----------------------------------------------------------------------------------

void DdiMat4Identity(DdiMat4* out)
{
    memset(out, 0, sizeof(*out));
    for (int i = 0; i < 4; ++i)
        out->m[i][i] = 1;
}

void DdiMat4Inverse(DdiMat4* out, const DdiMat4& a)
{
    // Expands the determinant over pairs of rows: s0 to s5 come from rows 0 and 1, c0 to c5 from
    // rows 2 and 3. Each minor is then reused in the cofactors, which saves computing sixteen
    // separate 3x3 determinants.
    const float(*m)[4] = a.m;
    // 2x2 minors of the lower two rows and of the upper two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written as a negated comparison so that a NaN determinant is caught as well; negative
    // determinants also end here.
    if (!(det > 1e-8f))
    {
        memset(out, 0, sizeof(*out));
        return;
    }
    const float inv = 1.0f / det;
    // The results are written while the elements of a are still being read, so out must not be the
    // same matrix as a.
    float(*o)[4] = out->m;
    o[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    o[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    o[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    o[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    o[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    o[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    o[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    o[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    o[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    o[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    o[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    o[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    o[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    o[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    o[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    o[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
}

void DdiMat4Transpose(DdiMat4* m)
{
    // Visits only the elements above the diagonal, so each pair is swapped once; a full walk would
    // swap everything back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            const float t = m->m[r][c];
            m->m[r][c] = m->m[c][r];
            m->m[c][r] = t;
        }
}

void DdiMat4Rows(const DdiMat4& m, float rows[16])
{
    // Register r receives column r of the matrix. Since points are row vectors, the translation in
    // m[3][0..2] ends up in the fourth component of registers 0 to 2.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m.m[c][r];
}

void DdiComputeFrameMatrices(const float view[16], const float projection[16], const float eye[3],
                             const float* clipPlane, int glDepth, DdiFrameMatrices* out)
{
    memcpy(out->view.m, view, sizeof(out->view.m));
    memcpy(out->projection.m, projection, sizeof(out->projection.m));
    if (clipPlane)
    {
        // The plane in clip space: n' = P^-1 n for P = view x projection (row vectors), made
        // the third column of N, so that clip z becomes the distance to the plane.
        DdiMat4 p, inverse, n, folded;
        // The plane is given in the space that the view matrix transforms from, so the inverse has
        // to cover view and projection together.
        DdiMat4Multiply(&p, out->view, out->projection);
        DdiMat4Inverse(&inverse, p);
        // The other three columns stay identity, so x, y and w pass through N unchanged and only
        // depth is replaced.
        DdiMat4Identity(&n);
        for (int i = 0; i < 4; ++i)
            n.m[i][2] = inverse.m[i][0] * clipPlane[0] + inverse.m[i][1] * clipPlane[1] +
                        inverse.m[i][2] * clipPlane[2] + inverse.m[i][3] * clipPlane[3];
        // N goes after the projection and is folded into it alone, leaving the view matrix usable
        // by itself. The product needs a separate target because DdiMat4Multiply forbids aliasing.
        DdiMat4Multiply(&folded, out->projection, n);
        out->projection = folded;
    }
    // Has to follow the clip plane step, which replaces clip z outright and would discard an
    // earlier remapping.
    if (glDepth)
    {
        // Gives z' = 2z - w for a row vector: with w = 1, depth 0 becomes -1, 0.5 becomes 0 and 1
        // stays 1.
        static const DdiMat4 s_fix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
        DdiMat4 fixed;
        DdiMat4Multiply(&fixed, out->projection, s_fix);
        out->projection = fixed;
    }
    // Multiplied last so that it includes both projection adjustments.
    DdiMat4Multiply(&out->viewProj, out->view, out->projection);
    out->eye[0] = eye[0];
    out->eye[1] = eye[1];
    out->eye[2] = eye[2];
    out->eye[3] = 1;
}

void DdiComputeWorldMatrices(const DdiFrameMatrices& frame, const float* g, DdiWorldMatrices* out)
{
    if (!g)
        DdiMat4Identity(&out->world);
    else
    {
        // Transposes the three-row group matrix into the row-vector layout: the translation g[3],
        // g[7], g[11] becomes world.m[3][0..2], and the fourth column is filled in as 0, 0, 0, 1.
        for (int c = 0; c < 4; ++c)
        {
            for (int r = 0; r < 3; ++r)
                out->world.m[c][r] = g[r * 4 + c];
            out->world.m[c][3] = c == 3 ? 1.0f : 0.0f;
        }
    }
    DdiMat4Multiply(&out->worldView, out->world, frame.view);
    DdiMat4Multiply(&out->worldViewProj, out->worldView, frame.projection);
}

// ---- Other constants ---------------------------------------------------------------------------

void DdiModelColor(uint32_t argb, float out[4])
{
    // Red sits in bits 16 to 23 and alpha in the top byte: 0x80FF0000 gives (1, 0, 0, 128 / 255).
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

float DdiTimeSeconds(uint64_t fileTime)
{
    // The modulo is taken on the integer, before any rounding. 288000000000 ticks are 28800
    // seconds, small enough for a float to resolve a few milliseconds; the full clock value would
    // be far coarser.
    return (float)(fileTime % 288000000000ull) / 10000000.0f;
}

const float* DdiFindMatConst(uint32_t id, const DdiMatConst* draw, unsigned drawCount,
                             const float* device, unsigned deviceCount)
{
    // Relies on the draw's records being sorted by ascending id. With no records the loop is
    // skipped and the device value is used.
    unsigned lo = 0, hi = drawCount;
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if (draw[mid].id == id)
            return draw[mid].value;
        if (draw[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Device values are indexed directly, four floats per id, so id 3 starts at float 12. The
    // returned pointer refers to the caller's storage.
    if (id < deviceCount)
        return device + 4 * id;
    return nullptr;
}

bool DdiPixelConstValue(const DdiPixelConstSource& source, uint32_t id, float out[4])
{
    // Cleared first, so every path that finds no value but returns true delivers zeros.
    memset(out, 0, 16);
    const bool directional = source.selection->dirCount && !(source.drawFlags & 0x1000);
    const DdiLight* first = directional ? &source.lights[source.selection->dir[0]] : nullptr;
    switch (id)
    {
    case DDI_CONST_LIGHT_AMBIENT:
        memcpy(out, source.selection->ambient, 16);
        return true;
    case DDI_CONST_LIGHT_DIR_DIFFUSE0:
        if (first)
            memcpy(out, first->color, 16);
        return true;
    case DDI_CONST_LIGHT_DIR_DIR0:
        // Copies three floats only; the fourth stays zero from the clearing above, where the next
        // field of the light would otherwise leak in.
        if (first)
            memcpy(out, first->position, 12);
        return true;
    case DDI_CONST_MODEL_COLOR:
        memcpy(out, source.modelColor, 16);
        return true;
    case DDI_CONST_HAZE_COLOR:
        memcpy(out, source.hazeColor, 16);
        return true;
    default:
        break;
    }
    // Keeps unsupported engine ids from wrapping around in the unsigned subtraction below.
    if (id < DDI_CONST_COUNT)
        return false;
    if (const float* value = DdiFindMatConst(id - DDI_CONST_COUNT, source.draw, source.drawCount, source.device,
                                             source.deviceCount))
        memcpy(out, value, 16);
    return true;
}

// ---- Uploads -----------------------------------------------------------------------------------

void IDxDrawSetVsConst(DdiStateShadow* shadow, unsigned reg, const float* values)
{
    ASSERT(reg < DDI_VS_CONST_SHADOW);
    // Compares bits, so 0 and -0 count as different and an identical NaN is not resent. A device
    // write that bypassed the shadow would make this skip values the device no longer holds.
    if (!memcmp(shadow->vsConstShadow[reg], values, 16))
        return;
    shadow->sink->SetVertexShaderConstants(reg, values, 1);
    memcpy(shadow->vsConstShadow[reg], values, 16);
}

void IDxDrawSetVsConstRows(DdiStateShadow* shadow, uint32_t packed, const float* values)
{
    // For example, 0x00040010 means four rows starting at register 16.
    const unsigned reg = packed & 0xFFFF;
    const unsigned rows = packed >> 16;
    if (reg >= DDI_VS_CONST_SHADOW)
    {
        shadow->sink->SetVertexShaderConstants(reg, values, rows);
        return;
    }
    // A block that starts inside the shadow must also end inside it, since the compare and copy
    // below cover all its rows.
    ASSERT(reg + rows <= DDI_VS_CONST_SHADOW);
    // The block is treated as a unit: one changed row resends them all.
    if (!memcmp(shadow->vsConstShadow[reg], values, 16 * rows))
        return;
    shadow->sink->SetVertexShaderConstants(reg, values, rows);
    memcpy(shadow->vsConstShadow[reg], values, 16 * rows);
}

void IDxDrawSetPsConst(DdiStateShadow* shadow, unsigned reg, const float* values)
{
    ASSERT(reg < DDI_PS_CONST_SHADOW);
    float* held = shadow->psConstShadow[reg];
    // Compared as floats: an unordered comparison counts as different.
    if (held[0] == values[0] && held[1] == values[1] && held[2] == values[2] && held[3] == values[3])
        return;
    shadow->sink->SetPixelShaderConstants(reg, values, 1);
    memcpy(held, values, 16);
}

void IGlDrawSetUniform(DdiUniformCache* cache, IDdiUniformSink* sink, int location, const float* value)
{
    // OpenGL reports -1 for a uniform the program does not use.
    if (location < 0)
        return;
    if ((unsigned)location < DDI_UNIFORM_CACHE)
    {
        // The valid flag separates a value that was sent from the entry's initial contents, which
        // could otherwise match by chance and suppress the first upload.
        if (cache->valid[location] && !memcmp(cache->value[location], value, 16))
            return;
        memcpy(cache->value[location], value, 16);
        cache->valid[location] = 1;
    }
    sink->Uniform4f(location, value);
}

void IGlDrawSetUniformRows(DdiUniformCache* cache, IDdiUniformSink* sink, uint32_t packed, const float* values)
{
    const unsigned location = packed & 0xFFFF;
    const unsigned rows = packed >> 16;
    if (location + rows <= DDI_UNIFORM_CACHE)
    {
        bool same = true;
        // Stops at the first row that was never sent or differs. Zero rows count as the same, so
        // nothing is sent.
        for (unsigned r = 0; r < rows && same; ++r)
            same = cache->valid[location + r] && !memcmp(cache->value[location + r], values + 4 * r, 16);
        if (same)
            return;
        // All rows are recorded, including unchanged ones, because the call below sends the whole
        // block.
        for (unsigned r = 0; r < rows; ++r)
        {
            memcpy(cache->value[location + r], values + 4 * r, 16);
            cache->valid[location + r] = 1;
        }
    }
    sink->Uniform4fv((int)location, rows, values);
}
