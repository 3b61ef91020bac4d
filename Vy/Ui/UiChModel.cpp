// The pregame's 3-D character over a composite player.
#include "Vy/Ui/UiChModel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelMeasure.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Ui/UiCharModel.h"

#include <cmath>

namespace
{

// Keeps a character figure for display: an appearance word becomes a composite and its model,
// which other calls then place, dress, animate and measure. The appearance has to come first, as
// item calls assert a composite and playing a sequence without a model does nothing. Each update
// empties and refills a list of render model handles, which measuring and appending read
// afterwards. One file-wide pointer marks the current figure, and the composite module is told
// whenever that figure or its composite changes.
constexpr unsigned STARTER_COLORS = 8;
constexpr unsigned STARTER_OUTFIT_TYPES = 4;
constexpr unsigned FIELD_PROFESSION = 3;
constexpr unsigned FIELD_BODY_SIZE = 5;
constexpr uint32_t COMPOSITE_KIND_PREVIEW = 3;
constexpr uint32_t BLEND_REBUILT = 2;
constexpr unsigned PHASE_STEPS = 50;

// A plain pointer that holds no reference; the destructor clears it when the current figure goes
// away.
CUiChModel* s_current = nullptr;

// The figure owns the handles in the list, since the update duplicates each one, so they must be
// closed before the list is cleared.
void IReleaseModels(CUiChModel* model)
{
    for (unsigned i = 0; i < model->m_models.Count(); ++i)
        HandleClose(model->m_models[i]);
    model->m_models.Clear();
}

uint32_t IWithBodySize(uint32_t appearance, int32_t size)
{
    // Packing all ones into the field yields its mask, so no bit positions are repeated here.
    // Negative sizes are passed in their unsigned form.
    const uint32_t mask = CharDataAppearanceMake(FIELD_BODY_SIZE, 0xFFFFFFFFu);
    return (appearance & ~mask) | CharDataAppearanceMake(FIELD_BODY_SIZE, (uint32_t)size);
}

void IApplyPlacement(CUiChModel* model)
{
    // Before a model exists the placement is only stored; UiChModelSetAppearance applies it once
    // it has made one.
    if (model->m_model)
        ModelSetPosition(model->m_model, model->m_position, model->m_facing);
}

} // namespace

CUiChModel::CUiChModel()
{
    const uint32_t sets[UI_CH_MODEL_SEQUENCE_SETS] = {0, UI_CH_MODEL_IDLE_SEQUENCE, 0, 0x7F6FAA22, 0xC2420D5A,
                                                       0xD0EB63A4, 0x372E7A83};
    // A 0 leaves the set empty, and playing an empty set falls back to the idle set.
    for (unsigned i = 0; i < UI_CH_MODEL_SEQUENCE_SETS; ++i)
        if (sets[i])
            m_sequence[i].Add(sets[i]);
}

CUiChModel::~CUiChModel()
{
    // The composite module must let go of the composite before its handle is closed below.
    if (s_current == this)
    {
        s_current = nullptr;
        CompositeSetCurrent(HComposite());
    }
    IReleaseModels(this);
    if (m_linked)
    {
        // The link is undone while both models still exist, so the main model's handle is closed
        // last.
        if (m_model)
            ModelUnlink(m_model, ModelGetLinkKey(m_linked), m_linked);
        HandleClose(m_linked);
    }
    if (m_composite)
        HandleClose(m_composite);
    if (m_model)
        HandleClose(m_model);
}

void UiChModelSetAppearance(CUiChModel* model, uint32_t appearance)
{
    ASSERT_TEXT(model, "model");
    model->m_appearance = appearance;
    // When the composite accepts the new appearance, the model, its animation and the link all
    // stay as they are. Only a refusal, or the lack of a composite, leads to the rebuild below.
    if (model->m_composite && CompositeSetAppearance(model->m_composite, appearance, nullptr))
        return;
    if (model->m_composite)
        HandleClose(model->m_composite);
    HModel created;
    model->m_composite =
        CompositeCreatePlayer(COMPOSITE_KIND_PREVIEW, COMPOSITE_RES_FULL, appearance, model->m_position, &created,
                              nullptr);
    ASSERT_TEXT(model->m_composite, "m_composite");
    ASSERT_TEXT(created, "model");
    // The closed composite was the module's current one, so its replacement has to be announced.
    if (s_current == model)
        CompositeSetCurrent(model->m_composite);
    if (!model->m_model)
    {
        model->m_model = created;
        UiChModelPlaySequence(model, UI_CH_MODEL_SET_IDLE, 0);
    }
    else
    {
        // The linked model hangs on the model about to be closed. It is dropped and not carried
        // over, so UiChModelLoadLinked has to be called again after a rebuild.
        if (model->m_linked)
        {
            ModelUnlink(model->m_model, ModelGetLinkKey(model->m_linked), model->m_linked);
            HandleClose(model->m_linked);
            model->m_linked = HModel();
        }
        HandleClose(model->m_model);
        model->m_model = created;
        UiChModelPlaySequence(model, UI_CH_MODEL_SET_IDLE, BLEND_REBUILT);
        // Playing the sequence has just set m_time to 0, so this is an update of zero seconds that
        // collects no render models.
        ModelUpdate(model->m_model, model->m_time, nullptr, 0);
    }
    IApplyPlacement(model);
    // The listed handles came from the replaced model. The list stays empty, and the measured
    // heights 0, until the next update.
    IReleaseModels(model);
}

void UiChModelSetPlacement(CUiChModel* model, const Vec3& position, const Vec3& facing)
{
    model->m_position = position;
    model->m_facing = facing;
    IApplyPlacement(model);
}

void UiChModelMakeCurrent(CUiChModel* model)
{
    // A null model leaves no figure current and hands the module an empty composite.
    s_current = model;
    CompositeSetCurrent(model ? model->m_composite : HComposite());
}

CUiChModel* UiChModelGetCurrent()
{
    return s_current;
}

void UiChModelSetSequenceSet(CUiChModel* model, uint32_t set, unsigned count, const uint32_t* ids)
{
    ASSERT_TEXT(set < UI_CH_MODEL_SEQUENCE_SETS, "sequence < arrsize(m_sequence)");
    // The new ids replace the old ones and affect only later plays; an id given twice is picked
    // twice as often.
    model->m_sequence[set].Clear();
    for (unsigned i = 0; i < count; ++i)
        model->m_sequence[set].Add(ids[i]);
}

void UiChModelPlaySequence(CUiChModel* model, uint32_t set, uint32_t blendFlags)
{
    ASSERT_TEXT(set < UI_CH_MODEL_SEQUENCE_SETS, "sequence < arrsize(m_sequence)");
    if (!model->m_model)
        return;
    const TArray<uint32_t>* ids = &model->m_sequence[set];
    if (!ids->Count())
        ids = &model->m_sequence[UI_CH_MODEL_SET_IDLE];
    ASSERT_TEXT(ids->Count(), "m_sequence[1].Count()");
    // The choice has two stages: an id from the set, then one sequence of that id's range. A range
    // starting at 12 with a count of 3 gives 12, 13 or 14.
    const uint32_t id = (*ids)[ids->Count() == 1 ? 0 : RandomUnsigned() % ids->Count()];
    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(model->m_model, id, &count, &first);
    model->m_sequenceIndex = count ? first + RandomUnsigned() % count : 0;
    MdlSeqInfo info = {};
    ModelGetSequenceInfo(model->m_model, model->m_sequenceIndex, &info);
    model->m_length = info.duration;
    // The clock restarts with the sequence, and m_length above must already belong to it because
    // the random phase is a share of that length.
    model->m_time = 0;
    ModelPlaySequence(model->m_model, model->m_sequenceIndex, blendFlags);
}

void UiChModelRandomisePhase(CUiChModel* model)
{
    // Only a request: it stays pending until an update gets past the fade check, so a fully faded
    // figure keeps it until it shows again.
    model->m_flags |= 1;
}

void UiChModelUpdate(CUiChModel* model, float seconds, TArray<HGrModel>* out)
{
    // Released before the early returns, so a figure without a model or at fade 0 offers no render
    // models from an earlier update.
    IReleaseModels(model);
    if (!model->m_model)
        return;
    if (model->m_fade != model->m_fadeTarget)
    {
        // At 4 units a second a full fade takes a quarter of a second. A step of 0.05 seconds
        // moves it by 0.2, and from 0.9 the clamp stops it exactly on 1, which ends the fade.
        const float step = UI_CH_MODEL_FADE_RATE * seconds;
        if (model->m_fade < model->m_fadeTarget)
            model->m_fade = std::fmin(model->m_fade + step, model->m_fadeTarget);
        else
            model->m_fade = std::fmax(model->m_fade - step, model->m_fadeTarget);
        ModelSetAlpha(model->m_model, (uint32_t)std::lround(model->m_fade * 255));
    }
    model->m_time += seconds;
    // The clock above keeps running while the figure is invisible, but the model is neither
    // advanced nor collected.
    if (model->m_fade == 0)
        return;
    float advance = seconds;
    if (model->m_flags & 1)
    {
        // The bit is cleared so that the phase jumps once. A draw of 25 with a length of 4 seconds
        // gives 0.25 * 4 = 1 second; the largest draw, 49, stays just under half the sequence. The
        // model advances by that whole time instead of the frame's.
        model->m_flags &= ~1u;
        model->m_time = (float)(RandomUnsigned() % PHASE_STEPS) * 0.01f * model->m_length;
        advance = model->m_time;
    }
    ModelUpdate(model->m_model, advance, &model->m_models, 0);
    // The collected handles are replaced by duplicates so that the figure may close them later.
    // out gets these same handles without duplicates of its own, and they are closed at the next
    // release.
    for (unsigned i = 0; i < model->m_models.Count(); ++i)
    {
        model->m_models[i] = HandleDuplicate(model->m_models[i]);
        if (out)
            out->Add(model->m_models[i]);
    }
}

void UiChModelApplyTextureFlag(CUiChModel* model)
{
    // Changing m_textureFlag does nothing to the model by itself; this call carries the flag over.
    if (!model->m_model)
        return;
    if (model->m_textureFlag)
        ModelAddTexId(model->m_model, UI_CH_MODEL_TEXTURE_ID);
    else
        ModelRemoveTexId(model->m_model, UI_CH_MODEL_TEXTURE_ID);
}

void UiChModelSetItem(CUiChModel* model, uint32_t compositeItemId, uint32_t color, uint32_t flags)
{
    ASSERT_TEXT(model->m_composite, "m_composite");
    CompositeSetItem(model->m_composite, compositeItemId, color, flags);
}

void UiChModelClearItems(CUiChModel* model)
{
    ASSERT_TEXT(model->m_composite, "m_composite");
    CompositeClearItems(model->m_composite);
}

void UiChModelDressDefault(CUiChModel* model, unsigned chapter, uint32_t color)
{
    UiChModelClearItems(model);
    uint32_t colors[STARTER_COLORS];
    unsigned count = 0;
    bool found = false;
    // Starter colours end at the first 0 or after 8. The loop does not stop at a match, as the
    // random choice below needs the full count.
    while (count < STARTER_COLORS && (colors[count] = ConstItemColorGetStarter(count)) != 0)
        found |= colors[count++] == color;
    // With no starter colours at all the given colour is kept, which also avoids a remainder by 0.
    if (!found && count)
        color = colors[RandomUnsigned() % count];
    const unsigned profession = CharDataAppearanceGet(FIELD_PROFESSION, model->m_appearance);
    // The old items are already gone by now, so a chapter or profession out of range leaves the
    // figure undressed.
    if (chapter < 1 || chapter > MISSION_CHAPTER_COUNT || profession >= CHAR_PROFESSIONS)
        return;
    for (unsigned type = 0; type < STARTER_OUTFIT_TYPES; ++type)
    {
        uint32_t flags = 0;
        const uint32_t item = ConstItemGetStarter(chapter, profession, type, &flags);
        // A downloaded composite data file may hold no starter outfit of the chapter: the figure
        // goes without the piece.
        if (item && !CompositeIsItem(item))
            LogMsg(LOG_ERROR, "Starter outfit: piece %u of chapter %u is not among the outfits; left off", item,
                   chapter);
        else if (item)
            UiChModelSetItem(model, item, color, flags);
    }
}

void UiChModelLoadLinked(CUiChModel* model, uint32_t fileId)
{
    ASSERT_TEXT(!model->m_linked, "!m_linked");
    char16_t path[8];
    FileMakeArchivePath(fileId, path);
    HModel linked = ModelCreate(path, model->m_position);
    if (!linked)
        return;
    if (model->m_model && ModelIsLoaded(linked))
    {
        // m_linked is set only after the link is made, so the destructor and a rebuild can unlink
        // whatever it holds.
        ModelLink(model->m_model, ModelGetLinkKey(linked), linked, 0);
        model->m_linked = linked;
    }
    else
        HandleClose(linked);
}

void UiChModelSetSlotItem(CUiChModel* model, uint32_t itemId, unsigned slot)
{
    ASSERT_TEXT(model->m_composite, "m_composite");
    ASSERT_TEXT(model->m_model, "m_model");
    ASSERT_TEXT(slot < UI_CH_MODEL_SLOTS, "slot < COMPOSITE_SLOTS");
    // The whole slot array is passed on below, so it must hold the new item first.
    model->m_slotItems[slot] = itemId;
    UiCharModelSetSlot(model->m_composite, model->m_model, model->m_slotItems, nullptr, slot, 0);
}

void UiChModelGetHeights(const CUiChModel* model, float heights[3])
{
    ASSERT_TEXT(model, "model");
    if (model->m_heightsForTests)
    {
        for (unsigned i = 0; i < 3; ++i)
            heights[i] = model->m_testHeights[i];
        return;
    }
    heights[0] = heights[1] = heights[2] = 0;
    if (!model->m_composite || !model->m_model || !ModelIsLoaded(model->m_model) || !model->m_models.Count())
        return;
    float small = 1, large = 1;
    // The composite is switched to the smallest and then the largest body size only to read their
    // scales. The third call restores the real appearance and must stay last, or the figure would
    // keep the largest size.
    CompositeSetAppearance(model->m_composite, IWithBodySize(model->m_appearance, -8), &small);
    CompositeSetAppearance(model->m_composite, IWithBodySize(model->m_appearance, 7), &large);
    CompositeSetAppearance(model->m_composite, model->m_appearance, nullptr);
    float reach = 0, z[2] = {0, 0};
    GrModelsMeasure(model->m_models.Count(), model->m_models.Ptr(), {model->m_position.x, model->m_position.y},
                    &reach, z);
    const float full = z[1] - z[0];
    const float scale = UiChModelGetScale(model);
    heights[0] = full;
    // Dividing by the current scale gives the unscaled height. With full 88, scale 1.1, small 0.8
    // and large 1.2 that is 80, giving 64 and 96.
    heights[1] = scale > 0 ? small * full / scale : 0;
    heights[2] = scale > 0 ? large * full / scale : 0;
}

float UiChModelGetScale(const CUiChModel* model)
{
    return model->m_model ? ModelGetScale(model->m_model) : 1.0f;
}

void UiChModelUpdateComposites(CUiChModel* model)
{
    ASSERT_TEXT(model, "model");
    CompositePump();
}

void UiChModelAppendModels(CUiChModel* model, TArray<HGrModel>* list)
{
    ASSERT_TEXT(list, "models");
    // The figure still owns these handles, so the list must be used before the next update or
    // rebuild closes them.
    for (unsigned i = 0; i < model->m_models.Count(); ++i)
        list->Add(model->m_models[i]);
}

void UiChModelGetPoint(CUiChModel* model, uint32_t key, Vec3* position, Vec3* direction)
{
    ASSERT_TEXT(model, "model");
    if (!model->m_model || !ModelIsLoaded(model->m_model))
        return;
    TArray<Vec3> positions{4}, directions{4};
    ModelCollectPoints(model->m_model, key, &positions, &directions);
    // Positions and directions are checked apart, so one may be written without the other, and
    // either output may be null.
    if (positions.Count() && position)
        *position = positions[0];
    if (directions.Count() && direction)
        *direction = directions[0];
}

void UiChModelRenderPortrait(TArray<HGrModel>* models, HGrModel background, const Vec3& head,
                             const UiChPortraitCamera& camera, HGrTexture target)
{
    const Vec3 eye = {head.x + camera.eyeOffset.x, head.y + camera.eyeOffset.y, head.z + camera.eyeOffset.z};
    const HGrDevice device;
    // Both matrices are saved here and popped at the end, so every way out must pass the two pops.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, camera.fov, camera.depth, camera.aspect, camera.fovType);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, head, {0, 0, -1});
    // Done after the camera is set, because the frustums depend on its projection and view.
    if (models->Count())
        GrModelUpdateFrustums(models->Count(), models->Ptr());
    // Drawing already queued is flushed before the target changes, so that it does not land in the
    // portrait; the flush after the drawing does the same for the portrait's own work.
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, target, 1, HGrTexture());
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &camera.clear);
    // Drawn after the models, the far background quad covered the whole portrait on the OpenGL ES
    // back end.
    if (background)
        GrDeviceDrawModels(device, 1, &background, 0);
    if (models->Count())
        GrDeviceDrawModels(device, models->Count(), models->Ptr(), 0);
    GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
    GrDeviceFlush(device);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
