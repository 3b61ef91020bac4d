// The vocabulary with which surfaces are described: texture ops (how a layer, a stage or a pass
// combines with what came before), texture flags of a layer or stage, material flags and sort
// orders. Shared by materials, their shaders, the stage compiler, material files and model
// drawing. Values only.
#pragma once

#include "Base/Rtl/Types.h"

// L is the layer's value, C the value accumulated before it.
enum GrTexOp : int32_t
{
    GR_TEXOP_LOAD = 0,                   // L
    GR_TEXOP_LOAD_CUTOUT = 1,            // L where L.a >= 128/255, else C
    GR_TEXOP_LOAD_CUTOUT_INV = 2,        // L where L.a <= 127/255, else C
    GR_TEXOP_ADD = 3,                    // L + C
    GR_TEXOP_ADD_ALPHA = 4,              // C + L.L.a
    GR_TEXOP_ADD_SCALED = 5,             // L + C.L.a
    GR_TEXOP_ADD_SMOOTH = 6,             // L + C.(1 - L)
    GR_TEXOP_BLEND = 7,                  // L.L.a + C.(1 - L.a)
    GR_TEXOP_BLEND_INV = 8,              // L.(1 - L.a) + C.L.a
    GR_TEXOP_BLEND_COLOR = 9,            // L.L + C.(1 - L)
    GR_TEXOP_BLEND_COLOR_INV = 10,       // L.(1 - L) + C.L
    GR_TEXOP_BLEND_PREMULTIPLIED = 11,   // L + C.(1 - L.a)
    GR_TEXOP_ADD_INV_ALPHA = 12,         // L.(1 - L.a) + C
    GR_TEXOP_MODULATE = 13,              // L.C
    GR_TEXOP_MODULATE_2X = 14,           // 2.L.C
    GR_TEXOP_MODULATE_INV = 15,          // (1 - L).C
    GR_TEXOP_KEEP = 16,                  // C
    GR_TEXOP_FIRST_EFFECT = 16,
    GR_TEXOP_LOAD_CUTOUT_INV_REVERSED = 17,
    GR_TEXOP_LOAD_CUTOUT_REVERSED = 18,
    GR_TEXOP_ADD_SCALED_REVERSED = 19,   // C + L.C.a
    GR_TEXOP_ADD_ALPHA_REVERSED = 20,    // L + C.C.a
    GR_TEXOP_BLEND_INV_REVERSED = 21,    // L.C.a + C.(1 - C.a)
    GR_TEXOP_BLEND_REVERSED = 22,        // C.C.a + L.(1 - C.a)
    GR_TEXOP_BUMP_ENV_MAP = 23,          // perturbs the next stage's coordinates
    GR_TEXOPS = 24,
};

enum : uint32_t
{
    GR_TEXFLAG_ADD_ARG = 0x1,
    GR_TEXFLAG_MODULATE_ARG = 0x2,
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,
    GR_TEXFLAG_OP_ARG_MASK = 0x7,
    GR_TEXFLAG_ARG_COLOR_CONSTANT = 0x8,
    GR_TEXFLAG_ARG_ALPHA_CONSTANT = 0x10,
    GR_TEXFLAG_ARG_COLOR_DIFFUSE = 0x20,
    GR_TEXFLAG_ARG_ALPHA_DIFFUSE = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_CLAMP_U = 0x80,
    GR_TEXFLAG_CLAMP_V = 0x100,
    GR_TEXFLAG_TRANSFORM = 0x800,
    GR_TEXFLAG_COORDS_3D = 0x1000,
    GR_TEXFLAG_ANISOTROPIC = 0x2000,
    GR_TEXFLAG_MIP_BIAS_BLUR = 0x4000,
    GR_TEXFLAG_MIP_BIAS_SHARPEN = 0x8000,
    GR_TEXFLAG_MIP_POINT = 0x10000,
    GR_TEXFLAG_MIP_LINEAR = 0x20000,
    GR_TEXFLAG_ALPHA_TEST = 0x40000,
    GR_TEXFLAG_PASS_CARRY = 0x80000,
    GR_TEXFLAG_DXTL = 0x100000,
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000,
    GR_TEXFLAG_WIREFRAME = 0x400000,
    GR_TEXFLAG_BUMP_ENV = 0x800000,
};

enum : uint32_t
{
    GR_MATERIAL_WAIT_FOR_TEXTURES = 0x2,
    GR_MATERIAL_DISABLE_CULLING = 0x80,
    GR_MATERIAL_HALF_COLOR = 0x2000,
    GR_MATERIAL_STENCIL_INCREMENT = 0x100000,
    GR_MATERIAL_STENCIL_DECREMENT = 0x200000,
    GR_MATERIAL_STENCIL_TEST = 0x400000,
    GR_MATERIAL_ORDER_DEPENDENT_BITS = 0xE0000, // kept only on order-dependent shaders
    GR_MATERIAL_INVALID_FOR_FILES = 0x718418,   // described by the file itself
};

// Sort orders: 1-3 opaque groups, 12-14 stencil groups (unsorted by depth), 4-11, 15 and 16
// translucent groups drawn back to front.
enum : uint32_t
{
    GR_SORT_DEFAULT = 0,
    GR_SORT_OPAQUE_DEFAULT = 2,
    GR_SORT_TRANSLUCENT_DEFAULT = 11,
    GR_SORTS = 17,
};
