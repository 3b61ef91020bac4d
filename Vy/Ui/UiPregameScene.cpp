// The pre-game scene record, its character slots and the orbit camera.
#include "Vy/Ui/UiPregameScene.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Base/Rtl/Exe/File.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameCamera.h"

#include <cmath>

namespace
{

// Serves both as the child's id under the pregame frame and as the number that selects its screen
// procedure.
constexpr uint32_t CHAR_SELECT_CHILD = 1;
constexpr uint32_t CHAR_SELECT_STYLES = 0x80;
constexpr uint32_t CHAR_SELECT_KEYS[] = {28, 29, 30, 31};
constexpr uint32_t CHAR_SELECT_KEY_FLAGS = 4;
constexpr unsigned VIEW_TRANSFORM = 1;

constexpr uint32_t DRESS_REQUEST_FLAGS = 0x10;
constexpr uint32_t DEFAULT_OUTFIT_COLOR = 14;
constexpr unsigned ITEM_KIND_LINKED = 17;
constexpr unsigned ITEM_KIND_HIDDEN = 19;
constexpr unsigned FIELD_PROFESSION = 3;

// The summary's composite items' model files; true when every one is in the archive. Missing
// ones are asked for.
bool IItemFilesPresent(const UiChSummary& summary)
{
    TArray<uint32_t> ids{8}, files{16};
    for (const UiChSummaryItem& item : summary.items)
        if (CompositeIsItem(item.compositeId))
            ids.Add(item.compositeId);
    // A summary without composite items has nothing to wait for and makes no request.
    if (!ids.Count())
        return true;
    CompositeGetItemFileIds(ids.Count(), ids.Ptr(), &files);
    bool present = true;
    // Uses &= so that the loop visits each file instead of stopping at the first gap.
    for (unsigned i = 0; i < files.Count(); ++i)
        present &= FileIdExists(HArchive(), files[i], 0) != 0;
    // One gap hands over the whole list: with three files and one missing, all three are named in
    // the request.
    if (!present)
        DownloadRequestFiles(files.Count(), files.Ptr(), DRESS_REQUEST_FLAGS);
    return present;
}

// The summary's own chapter comes first, then the chapter of the profession in its appearance,
// then 1. The profession is checked against CHAR_PROFESSIONS before the lookup, and 0 counts as no
// chapter at each step.
unsigned IDefaultChapter(const UiChSummary& summary)
{
    if (summary.chapter)
        return summary.chapter;
    const unsigned profession = CharCliAppearanceGet(FIELD_PROFESSION, summary.appearance);
    const unsigned chapter = profession < CHAR_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 0;
    return chapter ? chapter : 1;
}

// Stops at 20 without looking at the next character, since a full slot name has no terminator.
unsigned INameChars(const char16_t* name)
{
    unsigned n = 0;
    while (n < UI_PREGAME_NAME_CHARS && name[n])
        ++n;
    return n;
}

// sin and cos in double precision, each product rounded to float before it is added.
float IMul(double a, double b)
{
    return (float)(a * b);
}

} // namespace

UiPregameScene::UiPregameScene(unsigned frame) : frameId(frame)
{
}

UiPregameScene::~UiPregameScene()
{
    // Deleting a node takes it off the list through its link, so Head moves on until the list is
    // empty.
    while (UiPregameDeferred* node = deferred.Head())
        delete node;
    for (unsigned i = 0; i < charSlots.Count(); ++i)
        if (CUiChModel* model = charSlots[i].model)
        {
            // Cleared before the reference is given up, so the slot never points at a model it no
            // longer holds.
            charSlots[i].model = nullptr;
            model->DecRef();
        }
    if (chapter)
    {
        // The backdrop's destructor is protected; Release is the way to end it, and it unloads the
        // scene before deleting it.
        chapter->Release();
        chapter = nullptr;
    }
    charSlots.Clear();
    frameModels.Clear();
}

// The pointer is good only until the next append, which may move the slots to new storage. Keep
// the index, not the pointer, across appends.
UiPregameSlot* UiPregameSlotAt(UiPregameScene* scene, unsigned index)
{
    ASSERT_TEXT(index < scene->charSlots.Count(), "index < m_count");
    return &scene->charSlots[index];
}

UiPregameSlot* UiPregameSlotAppend(UiPregameScene* scene)
{
    scene->charSlots.Add(UiPregameSlot());
    return &scene->charSlots[scene->charSlots.Count() - 1];
}

int32_t UiPregameFindSlot(const UiPregameScene* scene, const char16_t* name)
{
    if (!name)
        return -1;
    for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
    {
        // A full name has no terminator: the compare stops at the slot's 20 characters, and a
        // longer name does not match.
        const char16_t* slotName = scene->charSlots[i].name;
        // A non-zero result means the names differ within the first 20 characters.
        if (StrCmp(slotName, name, UI_PREGAME_NAME_CHARS))
            continue;
        // A slot name shorter than 20 was compared together with its terminator, so it already
        // matches. For a full one the caller's name must end right there: a 21-character name with
        // the same first 20 is refused. Reading name[20] is within bounds because the 20
        // characters before it matched and none was a terminator.
        if (INameChars(slotName) < UI_PREGAME_NAME_CHARS || !name[UI_PREGAME_NAME_CHARS])
            return (int32_t)i;
    }
    return -1;
}

bool UiPregameSlotRefreshModel(UiPregameScene* scene, unsigned index)
{
    UiPregameSlot* slot = UiPregameSlotAt(scene, index);
    const uint32_t word = slot->summary.appearance;
    const uint32_t kind = CharCliAppearanceGet(4, word);
    // Set before the dressing, which takes the profession from the model's appearance and not from
    // the summary.
    UiChModelSetAppearance(slot->model, kind < 3 ? word : 0);
    return UiPregameDressSlot(scene, index);
}

bool UiPregameDressSlot(UiPregameScene* scene, unsigned index)
{
    UiPregameSlot* slot = UiPregameSlotAt(scene, index);
    CUiChModel* model = slot->model;
    // Without a model or composite there is nothing to dress, and the slot is not put on the
    // waiting list either.
    if (!model || !model->m_composite)
        return false;
    if (!IItemFilesPresent(slot->summary))
    {
        // Tested before the new node is linked: an empty list means no retry is pending. Later
        // slots join the timer that is already running.
        if (!scene->deferred.Head())
            FrameSetTimer(scene->frameId, UI_PREGAME_TIMER_DEFERRED, 1.0f);
        UiPregameDeferred* node = new UiPregameDeferred;
        // The index is kept instead of a slot pointer because appending slots may move them.
        node->slot = index;
        scene->deferred.Link(node, LIST_LINK_BEFORE);
        UiChModelDressDefault(model, IDefaultChapter(slot->summary), DEFAULT_OUTFIT_COLOR);
        return false;
    }
    const unsigned profession = CharCliAppearanceGet(FIELD_PROFESSION, model->m_appearance);
    for (const UiChSummaryItem& item : slot->summary.items)
    {
        const unsigned kind = CompositeItemGetClass(item.compositeId);
        // Items of these two kinds are left out unless the summary's visFlag3 is set.
        if ((kind == ITEM_KIND_LINKED || kind == ITEM_KIND_HIDDEN) && !slot->summary.visFlag3)
            continue;
        // A linked item is loaded as geometry of its own and not set as a composite item. Only the
        // first one takes effect, since a model that already has a linked part is left as it is.
        if (CompositeItemMatches(item.compositeId, profession, ITEM_KIND_LINKED))
        {
            if (!model->m_linked)
                UiChModelLoadLinked(model, CompositeGetItemGeometry(item.compositeId));
        }
        else if (CompositeIsItem(item.compositeId))
            UiChModelSetItem(model, item.compositeId, item.color, item.flags);
    }
    return true;
}

void UiPregameDressDeferred(UiPregameScene* scene)
{
    for (UiPregameDeferred* node = scene->deferred.Head(); node;)
    {
        // Read before the node can be deleted below.
        UiPregameDeferred* next = scene->deferred.Next(node);
        UiPregameSlot* slot = node->slot < scene->charSlots.Count() ? &scene->charSlots[node->slot] : nullptr;
        // A slot that is gone, or has lost its model or composite, can no longer be dressed, so
        // its node is dropped instead of keeping the timer alive.
        if (!slot || !slot->model || !slot->model->m_composite)
            delete node;
        else if (IItemFilesPresent(slot->summary))
        {
            // The model has been wearing the default outfit while it waited; that is cleared
            // before the real items go on.
            UiChModelClearItems(slot->model);
            for (const UiChSummaryItem& item : slot->summary.items)
                if (CompositeIsItem(item.compositeId))
                    UiChModelSetItem(slot->model, item.compositeId, item.color, item.flags);
            delete node;
        }
        node = next;
    }
    // Nodes still here have files missing, and the check above has asked for them again. The next
    // pass comes in one second; with an empty list no timer is set.
    if (scene->deferred.Head())
        FrameSetTimer(scene->frameId, UI_PREGAME_TIMER_DEFERRED, 1.0f);
}

void UiPregamePlaceModel(UiPregameScene* scene, CUiChModel* model)
{
    // Without a backdrop scene the model stands at the origin and faces along positive x.
    Vec3 position = {0, 0, 0}, facing = {1, 0, 0};
    if (scene->chapter)
        scene->chapter->StandPoint(&position, &facing);
    UiChModelSetPlacement(model, position, facing);
    const uint32_t idle = UI_CH_MODEL_IDLE_SEQUENCE;
    UiChModelSetSequenceSet(model, UI_CH_MODEL_SET_IDLE, 1, &idle);
    UiChModelRandomisePhase(model);
}

void UiPregameCameraCompute(const UiPregameScene* scene, bool targets, Vec3* eye, Vec3* lookAt)
{
    const float pitch = targets ? scene->pitch.target : scene->pitch.current;
    const float distance = targets ? scene->distance.target : scene->distance.current;
    const float yaw = targets ? scene->yaw.target : scene->yaw.current;
    // Values and targets are never mixed: one flag picks the same side of all four springs.
    const Vec2 offset = targets ? scene->lookAtOffset.target : scene->lookAtOffset.current;
    Vec3 focus = {0, 0, 0};
    if (scene->chapter)
        scene->chapter->StandPoint(&focus, nullptr);
    // The angles are widened to double for sine and cosine; IMul rounds each product back to float
    // before the sums.
    const double sinYaw = std::sin((double)yaw), cosYaw = std::cos((double)yaw);
    const double sinPitch = std::sin((double)pitch), cosPitch = std::cos((double)pitch);
    *lookAt = {focus.x + IMul(offset.x, sinYaw), focus.y + IMul(offset.x, cosYaw),
               focus.z - offset.y};
    // The part of the distance that lies in the ground plane. Example with the stand point at the
    // origin, offset (-50, 75), distance 100, pitch and yaw 0: the look-at point is (0, -50, -75)
    // and the eye (0, 50, -75). A positive pitch lowers z and so raises the eye.
    const float flat = IMul(distance, cosPitch);
    *eye = {lookAt->x + IMul(flat, sinYaw), lookAt->y + IMul(flat, cosYaw),
            lookAt->z - IMul(distance, sinPitch)};
}

void UiPregameSetViewLookAt(const Vec3& eye, const Vec3& lookAt, const Vec3& up)
{
    // The view goes into the same transform that UiPregameCreationScreenSpan applies to its points
    // through CAMERA_VIEW; the two constants must stay equal.
    GrTransformSetIdentity(VIEW_TRANSFORM);
    GrTransformLookAt(VIEW_TRANSFORM, eye, lookAt, up);
}

void UiPregameEnterCharSelect(UiPregameScene* scene)
{
    // Sent before the selection screen is created, so that screen is not among the receivers.
    FrameBroadcastMsg(UI_MSG_PREGAME_CHAR_SELECT, 0, 0);
    // The keys are registered to the pregame frame itself, not to the child created below.
    for (const uint32_t key : CHAR_SELECT_KEYS)
        FrameRegisterKey(scene->frameId, key, CHAR_SELECT_KEY_FLAGS);
    FrameCreate(scene->frameId, CHAR_SELECT_STYLES, CHAR_SELECT_CHILD, UiPregameScreenProc(CHAR_SELECT_CHILD), 0,
                nullptr);
    // Coming from the overview this also resets pitch, distance and yaw, and it frames the
    // selected slot's model, so selectedSlot should be set beforehand.
    UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_SELECT);
}
