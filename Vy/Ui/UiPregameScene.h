// The pre-game scene record: what the pre-game frame keeps behind the login and character
// selection screens: the chapter scene shown (one of four), the player's character slots with
// their models, and the orbit camera (pitch, yaw, distance, field of view and look-at offset on
// critically damped springs). The pre-game frame creates the record on its creation and deletes
// it on its destruction; this module is the record's construction and release, the slot array,
// and the camera's pose (UiPregameCamera.h has the rest of the camera).
//
// Slots are appended one at a time and destroyed together. A slot holds one reference to its
// character model; moving slots to new storage keeps the pointer and the count as they are, and
// only UiPregameSceneRelease drops the references. Names are up to 20 UTF-16 characters,
// terminated unless full; a full name is compared in full and never read past.
//
// Interface thread. Programming errors (a slot index out of range) are assertions.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiChModel.h"
#include "Vy/Ui/UiChSummary.h"

class PreEnvironment;

constexpr unsigned UI_PREGAME_NAME_CHARS = 20;
constexpr unsigned UI_PREGAME_CHAPTER_NONE = 4; // no chapter scene chosen yet
constexpr uint32_t UI_PREGAME_CAMERA_CHAR_SELECT = 3;
constexpr float UI_PREGAME_FOV = 1.3089970f; // 75 degrees
constexpr uint32_t UI_MSG_PREGAME_CHAR_SELECT = 0x10000147;
constexpr uint32_t UI_PREGAME_TIMER_DEFERRED = 1;

struct UiPregameSlot
{
    UiChSummary summary;        // the character's look and progress, owned
    CUiChModel* model = nullptr; // one reference while set; moves and copies leave the count
    char16_t name[UI_PREGAME_NAME_CHARS] = {};
};

struct UiPregameDeferred
{
    uint32_t slot;
    TLink link;
};

struct UiPregameScene
{
    explicit UiPregameScene(unsigned frameId);
    ~UiPregameScene();
    UiPregameScene(const UiPregameScene&) = delete;
    UiPregameScene& operator=(const UiPregameScene&) = delete;

    unsigned frameId;
    uint32_t chapterShown = UI_PREGAME_CHAPTER_NONE;
    PreEnvironment* chapter = nullptr; // the backdrop scene, owned
    UiSpring pitch = {1.0f, 0, 0, 0};
    uint32_t frameState[12] = {}; // the pre-game frame's own
    uint32_t cameraMode = 0;
    Vec3 eye = {0, 0, 0};
    Vec3 lookAt = {0, 0, 0};
    UiSpring2 lookAtOffset = {1.0f, {-50, 75}, {-50, 75}, {0, 0}};
    UiSpring distance = {1.0f, 100, 100, 0};
    UiSpring fov = {1.0f, UI_PREGAME_FOV, UI_PREGAME_FOV, 0};
    float modelSize[3] = {70, 70, 70};
    UiSpring yaw = {1.0f, 0, 0, 0};
    TArray<HGrModel> frameModels{64}; // this frame's slot models, the models' own handles
    int32_t charCreation = -1;
    int32_t selectedSlot = -1;
    int32_t thirdSlot = -1;
    TArray<UiPregameSlot> charSlots{2};
    int32_t createSlot = -1;
    TList<UiPregameDeferred> deferred{LinkOffsetOf(&UiPregameDeferred::link)};
};

UiPregameSlot* UiPregameSlotAt(UiPregameScene* scene, unsigned index);
UiPregameSlot* UiPregameSlotAppend(UiPregameScene* scene);
// -1 for a null name or one no slot has; the lowest index among equal names.
int32_t UiPregameFindSlot(const UiPregameScene* scene, const char16_t* name);
// Gives the slot's model its appearance (0 when the character client's fourth word of it is 3 or
// more) and dresses it; what the dressing answers.
bool UiPregameSlotRefreshModel(UiPregameScene* scene, unsigned index);
// Dresses the slot's model from its summary; false when it has no composite or when item files
// are missing: then the files are asked for, the slot waits on the deferred list (timer
// UI_PREGAME_TIMER_DEFERRED, armed with the first node) and wears its chapter's default outfit.
bool UiPregameDressSlot(UiPregameScene* scene, unsigned index);
// Timer 1: dresses every waiting slot whose files have all arrived; re-armed while any wait.
void UiPregameDressDeferred(UiPregameScene* scene);
// Stands the model at the scene's stand point with the idle set and a random phase.
void UiPregamePlaceModel(UiPregameScene* scene, CUiChModel* model);
// The orbit camera from the springs' targets (targets set) or their current values, around the
// backdrop scene's stand point.
void UiPregameCameraCompute(const UiPregameScene* scene, bool targets, Vec3* eye, Vec3* lookAt);
void UiPregameSetViewLookAt(const Vec3& eye, const Vec3& lookAt, const Vec3& up);
// Opens character selection under the pre-game frame and moves the camera to it (the selection
// mode of UiPregameCamera.h).
void UiPregameEnterCharSelect(UiPregameScene* scene);
