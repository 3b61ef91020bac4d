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

#include <cmath>

namespace
{

constexpr uint32_t CHAR_SELECT_CHILD = 1;
constexpr uint32_t CHAR_SELECT_STYLES = 0x80;
constexpr uint32_t CHAR_SELECT_KEYS[] = {28, 29, 30, 31};
constexpr uint32_t CHAR_SELECT_KEY_FLAGS = 4;
constexpr float CHAR_SELECT_PITCH = 0.0190058f;
constexpr float CHAR_SELECT_DISTANCE = 100;
constexpr float WIND_STRENGTH = 5.6f;
constexpr unsigned VIEW_TRANSFORM = 1;

// The character selection screen comes with the pre-game screens; until then its frame is bare.
uintptr_t IChSelectFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

// Dressing the slot's model in its equipment comes with the character screens.
bool IDressSlot(UiPregameScene* scene, unsigned index)
{
    return UiPregameSlotAt(scene, index)->model != nullptr;
}

// The camera targets of the chosen slot come with the pre-game screens.
void IUpdateCameraTargets(UiPregameScene*, int)
{
}

unsigned INameChars(const char16_t* name)
{
    unsigned n = 0;
    while (n < UI_PREGAME_NAME_CHARS && name[n])
        ++n;
    return n;
}

void ISnap(UiSpring* spring)
{
    spring->current = spring->target;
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

UiPregameSlot::UiPregameSlot(UiPregameSlot&& other) noexcept
    : appearance(other.appearance), entries(std::move(other.entries)), model(other.model)
{
    MemCopy(words1, other.words1, sizeof(words1));
    MemCopy(words2, other.words2, sizeof(words2));
    MemCopy(name, other.name, sizeof(name));
}

UiPregameSlot::UiPregameSlot(const UiPregameSlot& other)
    : appearance(other.appearance), entries(21), model(other.model)
{
    MemCopy(words1, other.words1, sizeof(words1));
    MemCopy(words2, other.words2, sizeof(words2));
    MemCopy(name, other.name, sizeof(name));
    entries.Append(other.entries.Ptr(), other.entries.Count());
}

void CPregameChapter::Destroy()
{
    if (m_initialised)
        Shutdown();
    m_initialised = false;
    delete this;
}

bool CPregameChapter::GetSelectCamera(float, Vec3*, Vec3*, float*) const
{
    return false;
}

void CPreChapter1::UpdateWind(float dt)
{
    const float t = m_windClock + dt;
    m_windClock = t;
    float a = (float)std::sin((double)(2.223f * t));
    float b = (float)std::sin((double)(3.223f * t + 0.1243123f));
    float lengthSq = a * a + b * b;
    const float s = MathInvSqrt(&lengthSq);
    ModelSetWind({WIND_STRENGTH * (a * s), WIND_STRENGTH * (b * s), 0});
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
        chapter->Destroy();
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
    const uint32_t word = slot->appearance;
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
    const Vec3 focus = scene->chapter ? scene->chapter->GetFocus() : Vec3{0, 0, 0};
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
    FrameCreate(scene->frameId, CHAR_SELECT_STYLES, CHAR_SELECT_CHILD, IChSelectFrameProc, 0,
                nullptr);
    scene->fov.target = UI_PREGAME_FOV;
    if (scene->cameraMode == 0)
    {
        scene->pitch.target = CHAR_SELECT_PITCH;
        scene->distance.target = CHAR_SELECT_DISTANCE;
        scene->yaw.target = 0;
        Vec3 eye, lookAt;
        float fov;
        if (scene->chapter && scene->chapter->GetSelectCamera(0, &eye, &lookAt, &fov))
        {
            scene->cameraMode = UI_PREGAME_CAMERA_CHAR_SELECT;
            IUpdateCameraTargets(scene, 1);
            ISnap(&scene->pitch);
            scene->lookAtOffset.current = scene->lookAtOffset.target;
            ISnap(&scene->distance);
            ISnap(&scene->fov);
            ISnap(&scene->yaw);
            return;
        }
    }
    scene->cameraMode = UI_PREGAME_CAMERA_CHAR_SELECT;
    IUpdateCameraTargets(scene, 1);
}
