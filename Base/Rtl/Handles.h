// The program's typed handles, one distinct type per kind, so that modules can name each
// other's handles without including each other's interfaces.
//
// A handle's value is the address of its record in the handle table (Handle.h); a null handle is
// invalid, and handles of different kinds never convert into each other. Each kind carries the
// type name its records show and the four-character access key that every dereference must
// present (0: the kind uses no key). The 'grgm' kinds, the 'file' kinds and the 'comp' kinds
// share a key because one object class stands behind them.
#pragma once

#include "Base/Rtl/Types.h"

struct HandleRec;

template <typename K>
struct THandle
{
    using Kind = K;

    HandleRec* rec = nullptr;

    THandle() = default;
    explicit THandle(HandleRec* record) : rec(record) {}
    explicit operator bool() const { return rec != nullptr; }
    friend bool operator==(THandle a, THandle b) { return a.rec == b.rec; }
};

#define VY_HANDLE_KIND(name, key)                                                                  \
    struct name##Kind                                                                              \
    {                                                                                              \
        static constexpr const char* NAME = #name;                                                 \
        static constexpr uint32_t KEY = key;                                                       \
    };                                                                                             \
    using name = THandle<name##Kind>

// Files, archives and runtime objects.
VY_HANDLE_KIND(HFile, FourCC("file"));
VY_HANDLE_KIND(HArchive, FourCC("file"));
VY_HANDLE_KIND(HCmdParser, FourCC("cmd"));
VY_HANDLE_KIND(HProfile, 0);
VY_HANDLE_KIND(HProfKeyEnum, 0);
VY_HANDLE_KIND(HProfSectionEnum, 0);
VY_HANDLE_KIND(HRiff, 0);
VY_HANDLE_KIND(HCryptKey, FourCC("cryp"));
VY_HANDLE_KIND(HFrameImageList, 0);

// Graphics core.
VY_HANDLE_KIND(HGrDevice, FourCC("grdv"));
VY_HANDLE_KIND(HGrPerfGraph, FourCC("grpg"));
VY_HANDLE_KIND(HGrGeoset, FourCC("grgm"));
VY_HANDLE_KIND(HGrMaterial, FourCC("grmt"));
VY_HANDLE_KIND(HGrMaterialProgram, FourCC("grmp"));
VY_HANDLE_KIND(HGrModel, FourCC("grmd"));
VY_HANDLE_KIND(HGrTexture, FourCC("grtx"));
VY_HANDLE_KIND(HGrTextureSheet, FourCC("grts"));
VY_HANDLE_KIND(HGrTextureCube, FourCC("grtx"));
VY_HANDLE_KIND(HGrFont, FourCC("grfo"));
VY_HANDLE_KIND(HGrLight, FourCC("grlt"));
VY_HANDLE_KIND(HGrLightZone, FourCC("grlz"));
VY_HANDLE_KIND(HGrCloth, FourCC("grgm"));
VY_HANDLE_KIND(HGrDynaset, FourCC("grgm"));
VY_HANDLE_KIND(HGrCloud, FourCC("grgm"));
VY_HANDLE_KIND(HGrLightning, FourCC("grgm"));
VY_HANDLE_KIND(HGrStreak, FourCC("grgm"));

// Map, models, sound and agent view.
VY_HANDLE_KIND(HMapOverlay, FourCC("ovrl"));
VY_HANDLE_KIND(HModel, FourCC("mdl "));
VY_HANDLE_KIND(HSound, FourCC("asnd"));
VY_HANDLE_KIND(HSndScriptContext, FourCC("sctx"));
VY_HANDLE_KIND(HSndScriptCode, FourCC("scod"));
VY_HANDLE_KIND(HDecodeTask, FourCC("sdec"));
VY_HANDLE_KIND(HMusic, FourCC("amus"));
VY_HANDLE_KIND(HStreak, 0);
VY_HANDLE_KIND(HShadow, 0);
VY_HANDLE_KIND(HComposite, FourCC("comp"));
VY_HANDLE_KIND(HCompositePlayer, FourCC("comp"));

#undef VY_HANDLE_KIND
