// The 3-D character of the pregame screens: one per pregame slot, one for the character being
// created and one per card of the card selector. It wraps a composite player built from an
// appearance word, dresses it in items (one by one, by equip slot, or in the default outfit of a
// chapter), plays idle animations chosen at random from sequence sets, fades, and reports its
// heights so that the pregame camera can frame it.
//
// Shared by counted reference (CRefObject): the creator and each slot or card that keeps it hold
// one. The composite and its model exist from the first appearance on; before that every
// operation that needs neither is a no-op and the heights are 0.
//
// Sequence sets 0 to 6; set 1 is the idle set every caller plays ({0x8985FC38} at creation) and
// must not be empty. A sequence is a random id of the set, then a random sequence of the model's
// range for that id (sequence 0 when the model has none). One object at a time is the current
// display: its composite is the composite module's current one.
//
// Interface thread only. Misuse (a set of 7 or more, items without a composite, a second linked
// model) asserts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

constexpr unsigned UI_CH_MODEL_SEQUENCE_SETS = 7;
constexpr unsigned UI_CH_MODEL_SLOTS = 9;
constexpr uint32_t UI_CH_MODEL_SET_IDLE = 1;
constexpr uint32_t UI_CH_MODEL_IDLE_SEQUENCE = 0x8985FC38;
constexpr uint32_t UI_CH_MODEL_TEXTURE_ID = 4;
constexpr float UI_CH_MODEL_FADE_RATE = 4.0f; // fade units a second

class CUiChModel : public CRefObject
{
public:
    CUiChModel();
    ~CUiChModel() override;

    uint32_t m_appearance = 0;
    HComposite m_composite;
    uint32_t m_flags = 0; // bit 0: a random phase at the next update
    Vec3 m_facing = {1, 0, 0};
    TArray<HGrModel> m_models{64}; // the last update's, one duplicated handle each
    uint32_t m_textureFlag = 0;
    uint32_t m_slotItems[UI_CH_MODEL_SLOTS] = {};
    HModel m_linked;
    HModel m_model;
    float m_fadeTarget = 1, m_fade = 1;
    Vec3 m_position = {0, 0, 0};
    TArray<uint32_t> m_sequence[UI_CH_MODEL_SEQUENCE_SETS];
    float m_time = 0;
    float m_length = 0;
    uint32_t m_sequenceIndex = 0;
    // Heights a test gives instead of the measured ones (full, small, large).
    bool m_heightsForTests = false;
    float m_testHeights[3] = {};
};

// Builds the composite for the appearance, or applies it in place when the composite takes it.
void UiChModelSetAppearance(CUiChModel* model, uint32_t appearance);
void UiChModelSetPlacement(CUiChModel* model, const Vec3& position, const Vec3& facing);
void UiChModelMakeCurrent(CUiChModel* model);
CUiChModel* UiChModelGetCurrent();
void UiChModelSetSequenceSet(CUiChModel* model, uint32_t set, unsigned count, const uint32_t* ids);
void UiChModelPlaySequence(CUiChModel* model, uint32_t set, uint32_t blendFlags);
void UiChModelRandomisePhase(CUiChModel* model);
// Fades, advances the clock and the model, and keeps the model's render models (appended to out
// when given).
void UiChModelUpdate(CUiChModel* model, float seconds, TArray<HGrModel>* out);
void UiChModelApplyTextureFlag(CUiChModel* model);
void UiChModelSetItem(CUiChModel* model, uint32_t compositeItemId, uint32_t color, uint32_t flags);
void UiChModelClearItems(CUiChModel* model);
// The chapter's starter outfit (chapter 1 to 5) for the appearance's profession, dyed `color`
// when it is a starter colour, else a random starter colour.
void UiChModelDressDefault(CUiChModel* model, unsigned chapter, uint32_t color);
// Links the file's model to the main model when it is loaded at once; otherwise drops it.
void UiChModelLoadLinked(CUiChModel* model, uint32_t fileId);
void UiChModelSetSlotItem(CUiChModel* model, uint32_t itemId, unsigned slot);
// Full height, and the heights at the smallest and at the largest body size; all 0 until the
// model is loaded and has been updated once.
void UiChModelGetHeights(const CUiChModel* model, float heights[3]);
float UiChModelGetScale(const CUiChModel* model);
// Brings every composite up to date before the model is measured.
void UiChModelUpdateComposites(CUiChModel* model);
// Appends the last update's render models to a draw list.
void UiChModelAppendModels(CUiChModel* model, TArray<HGrModel>* list);
// The model's point `key` (the first one); position and direction stay as given when it has none
// or is not loaded.
void UiChModelGetPoint(CUiChModel* model, uint32_t key, Vec3* position, Vec3* direction);

// How a portrait sees its model: the eye at the head point plus `eyeOffset`, looking at the head
// with -z up, a perspective of `fov` of kind `fovType` (GR_PERSPECTIVE_*) at the target's aspect
// (`aspect`, width over height) reaching `depth`, over a clear of `clear` (ARGB).
struct UiChPortraitCamera
{
    Vec3 eyeOffset;
    float fov;
    uint32_t fovType;
    float aspect;
    float depth;
    uint32_t clear;
};

// Draws the models (their last update's handles) into a portrait target, cleared first, as the
// camera sees them from the head point, over the background model when there is one (drawn
// first, so that the models stand in front of it); the transforms are put back afterwards.
void UiChModelRenderPortrait(TArray<HGrModel>* models, HGrModel background, const Vec3& head,
                             const UiChPortraitCamera& camera, HGrTexture target);
