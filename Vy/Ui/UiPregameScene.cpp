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
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameCamera.h"

#include <cmath>

namespace
{

constexpr uint32_t CHAR_SELECT_CHILD = 1;
constexpr uint32_t CHAR_SELECT_STYLES = 0x80;
constexpr uint32_t CHAR_SELECT_KEYS[] = {28, 29, 30, 31};
constexpr uint32_t CHAR_SELECT_KEY_FLAGS = 4;
constexpr unsigned VIEW_TRANSFORM = 1;

// Dressing the slot's model in its equipment comes with the character screens.
bool IDressSlot(UiPregameScene* scene, unsigned index)
{
    return UiPregameSlotAt(scene, index)->model != nullptr;
}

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

void UiChModelSetAppearance(CUiChModel* model, uint32_t appearance)
{
    ASSERT_TEXT(model, "model");
    model->m_appearance = appearance;
}

void UiChModelGetHeights(const CUiChModel* model, float heights[3])
{
    ASSERT_TEXT(model, "model");
    for (unsigned i = 0; i < 3; ++i)
        heights[i] = model->m_heights[i];
}

void UiChModelUpdateComposites(CUiChModel* model)
{
    ASSERT_TEXT(model, "model");
}

void UiChModelAppendModels(CUiChModel* model, TArray<HGrModel>*)
{
    ASSERT_TEXT(model, "model");
}

void UiChModelGetPoint(CUiChModel* model, uint32_t, Vec3*, Vec3*)
{
    ASSERT_TEXT(model, "model");
}

UiPregameScene::UiPregameScene(unsigned frame) : frameId(frame)
{
}

UiPregameScene::~UiPregameScene()
{
    while (UiPregameDeferred* node = deferred.Head())
        delete node;
    for (unsigned i = 0; i < charSlots.Count(); ++i)
        if (CUiChModel* model = charSlots[i].model)
        {
            charSlots[i].model = nullptr;
            model->DecRef();
        }
    if (chapter)
    {
        chapter->Release();
        chapter = nullptr;
    }
    charSlots.Clear();
    frameItems.Clear();
}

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
        if (StrCmp(slotName, name, UI_PREGAME_NAME_CHARS))
            continue;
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
    UiChModelSetAppearance(slot->model, kind < 3 ? word : 0);
    return IDressSlot(scene, index);
}

void UiPregameCameraCompute(const UiPregameScene* scene, bool targets, Vec3* eye, Vec3* lookAt)
{
    const float pitch = targets ? scene->pitch.target : scene->pitch.current;
    const float distance = targets ? scene->distance.target : scene->distance.current;
    const float yaw = targets ? scene->yaw.target : scene->yaw.current;
    const Vec2 offset = targets ? scene->lookAtOffset.target : scene->lookAtOffset.current;
    Vec3 focus = {0, 0, 0};
    if (scene->chapter)
        scene->chapter->StandPoint(&focus, nullptr);
    const double sinYaw = std::sin((double)yaw), cosYaw = std::cos((double)yaw);
    const double sinPitch = std::sin((double)pitch), cosPitch = std::cos((double)pitch);
    *lookAt = {focus.x + IMul(offset.x, sinYaw), focus.y + IMul(offset.x, cosYaw),
               focus.z - offset.y};
    const float flat = IMul(distance, cosPitch);
    *eye = {lookAt->x + IMul(flat, sinYaw), lookAt->y + IMul(flat, cosYaw),
            lookAt->z - IMul(distance, sinPitch)};
}

void UiPregameSetViewLookAt(const Vec3& eye, const Vec3& lookAt, const Vec3& up)
{
    GrTransformSetIdentity(VIEW_TRANSFORM);
    GrTransformLookAt(VIEW_TRANSFORM, eye, lookAt, up);
}

void UiPregameEnterCharSelect(UiPregameScene* scene)
{
    FrameBroadcastMsg(UI_MSG_PREGAME_CHAR_SELECT, 0, 0);
    for (const uint32_t key : CHAR_SELECT_KEYS)
        FrameRegisterKey(scene->frameId, key, CHAR_SELECT_KEY_FLAGS);
    FrameCreate(scene->frameId, CHAR_SELECT_STYLES, CHAR_SELECT_CHILD, UiPregameScreenProc(CHAR_SELECT_CHILD), 0,
                nullptr);
    UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_SELECT);
}
