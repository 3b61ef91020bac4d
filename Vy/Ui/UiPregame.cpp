// The pregame frame: its children, its slots, its messages and its per-frame work.
#include "Vy/Ui/UiPregame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameIdle.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameCamera.h"
#include "Vy/Ui/UiCharModel.h"
#include "Vy/Composite/Composite.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/ModelTex.h"

namespace
{

constexpr uint32_t PREGAME_CHILD_STYLES = 0x80;
constexpr uint32_t PREGAME_MOUSE_FLAGS = 0x26;
constexpr uint32_t PREF_VALUE_LAST_LOGIN_METHOD = 43;
constexpr uint32_t PREF_VALUE_PREGAME_SCENE = 44;
constexpr uint32_t PREF_FLAG_PLATFORM_AUTO_LOGIN = 104;
constexpr uint32_t MUSIC_FILE = 134812;
constexpr uint32_t MUSIC_REQUEST_FLAGS = 0x11;
constexpr uint32_t MUSIC_PLAY_FLAGS = 0x43;
constexpr uint32_t START_SOUND = 96693;
constexpr uint32_t START_SOUND_FLAGS = 0x41;
// The id shares this frame's timers with UI_PREGAME_TIMER_DEFERRED, and FRAME_MSG_TIMER tells the
// two apart by value, so they must stay different.
constexpr uint32_t TIMER_MUSIC = 2;
constexpr uint32_t UI_MSG_PREGAME_OPEN_SELECT = 0x10000147;
// Answer to UI_MSG_GET_STATE during which mouse presses and the wheel leave the camera alone.
constexpr uint32_t UI_STATE_NO_MOUSE = 6;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// Height difference, in either direction, that the framed model must exceed before IPrepare frames
// it again.
constexpr float HEIGHT_CHANGE = 1.0f;

// Parent notifications.
enum : uint32_t
{
    // These ids are not the children's own: INotify translates them. The login screen's 7 goes up
    // as 12, its 8 as 7 and its 9 as 10, while the choice screen's 8 goes up as 15.
    PARENT_NOTIFY_DONE = 7,
    PARENT_NOTIFY_EDIT_ACCOUNT = 8,
    PARENT_NOTIFY_LOGIN_9 = 10,
    PARENT_NOTIFY_11 = 11,
    PARENT_NOTIFY_LOGIN = 12,
    PARENT_NOTIFY_PLAY = 13,
    PARENT_NOTIFY_14 = 14,
    PARENT_NOTIFY_KIND_CHOSEN = 15,
};

// The single scene, owned here: ICreate allocates it and IDestroy deletes it. It is null outside
// that span, and UiPregameFrameProc then leaves messages to FrameDefProc.
UiPregameScene* s_scene = nullptr;
// Read each time a child is created, so a change affects only children created afterwards. A null
// entry falls back to FrameDefProc.
UiPregameScreens s_screens = {};

// Codes other than login and select get the choice screen's proc. The status child does not go
// through here; ICreate picks its proc itself.
FrameProc IScreenProc(uint32_t child)
{
    const FrameProc proc = child == UI_PREGAME_CHILD_LOGIN    ? s_screens.login
                           : child == UI_PREGAME_CHILD_SELECT ? s_screens.select
                                                              : s_screens.choice;
    return proc ? proc : FrameDefProc;
}

// A frame under destruction can still be found by its code, so it is treated as absent. This lets
// a caller destroy a child and at once ask for the state, or create a successor, without being
// handed the dying one.
unsigned ILiveChild(unsigned frameId, uint32_t code)
{
    const unsigned child = FrameGetChild(frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// The code serves twice, as the child code under the pregame frame and as the key that picks the
// proc.
unsigned ICreateChild(UiPregameScene* scene, uint32_t code, uint32_t extraStyles, const void* param)
{
    return FrameCreate(scene->frameId, PREGAME_CHILD_STYLES | extraStyles, code, IScreenProc(code),
                       (uintptr_t)param, nullptr);
}

// A name of up to 20 characters, terminated: a slot holds a name of the full 20 without one.
void ITerminatedName(char16_t (&out)[UI_PREGAME_NAME_CHARS + 1], const char16_t* name)
{
    unsigned i = 0;
    for (; i < UI_PREGAME_NAME_CHARS && name[i]; ++i)
        out[i] = name[i];
    // A full name of 20 characters ends the loop with i at 20, which is the last element of the 21
    // in the buffer, so the terminator always fits.
    out[i] = 0;
}

// Changes only what the chapter shows and leaves selectedSlot as it is; IShow relies on this to
// hide the model without losing the selection. An index of -1, one past the end, or a slot without
// a model all hand the chapter null.
void IShowModel(UiPregameScene* scene, int32_t index)
{
    CUiChModel* model = nullptr;
    if (index >= 0 && (unsigned)index < scene->charSlots.Count())
        model = scene->charSlots[(unsigned)index].model;
    if (scene->chapter)
        scene->chapter->Select(model);
}

// Keeps selectedSlot and the chapter's shown model in step. An index of -1 clears both.
void ISelect(UiPregameScene* scene, int32_t index)
{
    scene->selectedSlot = index;
    IShowModel(scene, index);
}

// Gives up the slot's one reference. The pointer is cleared before DecRef, so nothing that runs
// during the release can reach the model through the slot. A slot without a model is left as it
// is.
void IDropModel(UiPregameSlot* slot)
{
    if (CUiChModel* model = slot->model)
    {
        slot->model = nullptr;
        model->DecRef();
    }
}

void IRemoveDeferred(UiPregameScene* scene, uint32_t slot)
{
    for (UiPregameDeferred* node = scene->deferred.Head(); node;)
    {
        // Deleting a node also takes it out of the list (the loops that delete the head until none
        // is left depend on that), so the successor has to be read first.
        UiPregameDeferred* next = scene->deferred.Next(node);
        if (node->slot == slot)
            delete node;
        node = next;
    }
}

// Deferred entries name slots by index, so they go before the slots do. Each model reference is
// given back by hand before the array is cleared.
void IClearSlots(UiPregameScene* scene)
{
    while (UiPregameDeferred* node = scene->deferred.Head())
        delete node;
    for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
        IDropModel(&scene->charSlots[i]);
    scene->charSlots.Clear();
}

// Sets the targets of pitch, distance, field of view and look-at offset, and writes cameraMode
// directly instead of going through UiPregameSetCameraMode. The yaw target is not touched.
void IOverviewCamera(UiPregameScene* scene)
{
    scene->pitch.target = 0;
    scene->distance.target = 100;
    scene->fov.target = UI_PREGAME_FOV;
    scene->cameraMode = PREGAME_CAMERA_MODE_OVERVIEW;
    scene->lookAtOffset.target = {-50, 75};
}

// Registers the four keys 28 to 31. IBackToLogin takes them away again with
// FrameUnregisterAllKeys.
void IRegisterKeys(unsigned frameId)
{
    for (uint32_t key = 28; key <= 31; ++key)
        FrameRegisterKey(frameId, key, 4);
}

// Leaves character creation for the select screen. The select screen was only hidden by
// IOpenCreation, so it still knows its selection and is asked for it; without a live select screen
// the selection becomes -1.
void IReturnToSelect(UiPregameScene* scene)
{
    if (const unsigned choice = ILiveChild(scene->frameId, UI_PREGAME_CHILD_CHOICE))
        FrameDestroy(choice);
    IRegisterKeys(scene->frameId);
    uint32_t selected = (uint32_t)-1;
    const unsigned select = ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT);
    if (select)
        FrameSendMsg(select, UI_CH_SELECT_MSG_GET_SELECTED, 0, (uintptr_t)&selected);
    // The answer is used as an index below, so it must be -1 or name an existing slot.
    ASSERT_TEXT(selected == (uint32_t)-1 || selected < scene->charSlots.Count(),
                "index == (unsigned)-1 || index < m_charSlots.Count()");
    CUiChModel* shown = selected == (uint32_t)-1 ? nullptr : scene->charSlots[selected].model;
    if (shown)
        UiChModelMakeCurrent(shown);
    // A selected slot that has no model counts as no selection: if the screen answers 2 and slot 2
    // is empty, selectedSlot becomes -1.
    ISelect(scene, shown ? (int32_t)selected : -1);
    if (select)
    {
        FrameShow(select, true);
        FrameEnable(select, true);
    }
    UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_SELECT);
    // UiPregameCheckScene does nothing while the choice screen lives, so a scene preference
    // changed during creation takes effect here, after that screen has been destroyed.
    UiPregameCheckScene(scene);
}

// Takes the scene down to the login screen: deferred work, keys, select screen, selection, slots,
// chat and the login session go first, then a new login child is created and the others are told.
// With extraStyle the child gets style bit 1.
void IBackToLogin(UiPregameScene* scene, bool extraStyle)
{
    // The timer goes before the list it works on, and both go before the slots they refer to.
    FrameKillTimer(scene->frameId, UI_PREGAME_TIMER_DEFERRED);
    while (UiPregameDeferred* node = scene->deferred.Head())
        delete node;
    FrameUnregisterAllKeys(scene->frameId);
    if (const unsigned select = ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT))
        FrameDestroy(select);
    if (scene->selectedSlot != -1)
    {
        // The chapter has to let go of the shown model while the slot still holds its reference;
        // IClearSlots drops that reference further down.
        ISelect(scene, -1);
        UiPregameReframe(scene, false);
    }
    // This is an index into charSlots, so it must not outlive the slots cleared on the next line.
    scene->charCreation = -1;
    IClearSlots(scene);
    ChatReset();
    if (NetGameClientIsLoggedIn())
        NetGameClientLogout();
    ICreateChild(scene, UI_PREGAME_CHILD_LOGIN, extraStyle ? 1 : 0, nullptr);
    IOverviewCamera(scene);
    FrameBroadcastMsg(UI_MSG_PREGAME_ENTERED, 0, 0);
}

// Appends exactly one slot per call, so the slot order follows the order of the notifications.
// When the record or the model is absent the slot is added empty and still takes its index.
void IAddSlot(UiPregameScene* scene, const UiPregameAddSlot* add)
{
    if (!add || !add->record || !add->model)
    {
        UiPregameSlotAppend(scene);
        return;
    }
    // This reference belongs to the slot and is given back by IDropModel.
    add->model->IncRef();
    UiPregameSlot* slot = UiPregameSlotAppend(scene);
    slot->model = add->model;
    // Copies all 20 characters, so a full-length name is stored without a terminator. Readers go
    // through ITerminatedName when they need a terminated string.
    for (unsigned i = 0; i < UI_PREGAME_NAME_CHARS; ++i)
        slot->name[i] = add->record->name[i];
    UiPregamePlaceModel(scene, slot->model);
    // A length larger than the record's buffer is turned into 0, so the decoder never reads past
    // the data. The same length is tested again in the condition below, which makes the record
    // count as invalid even if decoding zero bytes succeeds.
    const unsigned bytes = add->record->dataBytes <= sizeof(add->record->data) ? add->record->dataBytes : 0;
    if (!UiChSummaryDecode(&slot->summary, bytes, add->record->data, nullptr) ||
        add->record->dataBytes > sizeof(add->record->data))
    {
        char16_t name[UI_PREGAME_NAME_CHARS + 1];
        ITerminatedName(name, slot->name);
        LogMsgW(LOG_ERROR, u"Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
                name);
        // A failed decode may have filled part of the summary, so it is reset to defaults. The
        // slot keeps its name and model.
        slot->summary = UiChSummary();
    }
    UiPregameSlotRefreshModel(scene, scene->charSlots.Count() - 1);
}

// The select screen is disabled and hidden but not destroyed, so that IReturnToSelect can bring it
// back with its selection. From here until the choice screen goes, both children exist.
void IOpenCreation(UiPregameScene* scene, uint32_t index)
{
    if (const unsigned select = ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT))
    {
        FrameEnable(select, false);
        FrameShow(select, false);
    }
    ASSERT_TEXT(index < scene->charSlots.Count(), "slot < m_charSlots.Count()");
    // Remembers the slot the player picked. IBeginCreation uses it as its first candidate, and no
    // model is made before then.
    scene->createSlot = (int32_t)index;
    ICreateChild(scene, UI_PREGAME_CHILD_CHOICE, 0, nullptr);
    IOverviewCamera(scene);
    ISelect(scene, -1);
}

// Empties the slot but keeps it in the array, so the indexes of the other slots, and the
// selection, creation and deferred entries that use them, stay valid.
void IDeleted(UiPregameScene* scene, const char16_t* name)
{
    const int32_t index = UiPregameFindSlot(scene, name);
    if (index < 0)
        return;
    // Deselecting comes before the drop, so the chapter is not left showing a model whose slot
    // reference is gone.
    if (index == scene->selectedSlot)
        ISelect(scene, -1);
    UiPregameSlot* slot = &scene->charSlots[(unsigned)index];
    IDropModel(slot);
    slot->name[0] = 0;
    IRemoveDeferred(scene, (uint32_t)index);
}

// Both names in the message may fill all 20 characters without a terminator. The old one is copied
// into a terminated buffer for the search, and the new one goes straight into the slot, which has
// the same form.
void IRenamed(UiPregameScene* scene, const UiPregameRename* rename)
{
    char16_t oldName[UI_PREGAME_NAME_CHARS + 1];
    ITerminatedName(oldName, rename->oldName);
    const int32_t index = UiPregameFindSlot(scene, oldName);
    if (index < 0)
    {
        LogMsgW(LOG_ERROR, u"Pregame: a rename of '%s', which no slot holds, is ignored", oldName);
        return;
    }
    UiPregameSlot* slot = &scene->charSlots[(unsigned)index];
    for (unsigned i = 0; i < UI_PREGAME_NAME_CHARS; ++i)
        slot->name[i] = rename->newName[i];
}

// Selects the slot that holds the name, or clears the selection when none does. Naming the slot
// that is already selected skips the selection and the re-framing, but the select screen still
// gets its answer.
void ISelectByName(UiPregameScene* scene, const char16_t* name)
{
    const int32_t index = UiPregameFindSlot(scene, name);
    if (index != scene->selectedSlot)
    {
        ISelect(scene, index);
        UiPregameReframe(scene, false);
    }
    if (name)
        if (const unsigned select = ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT))
        {
            char16_t selected[UI_PREGAME_NAME_CHARS + 1] = {};
            if (index >= 0)
                ITerminatedName(selected, scene->charSlots[(unsigned)index].name);
            // The name passed is a local buffer, valid only while this call runs. A name that no
            // slot holds is answered with a null pointer.
            FrameSendMsg(select, UI_CH_SELECT_MSG_SELECTED, index < 0 ? 0 : (uintptr_t)selected, 0);
        }
}

// Routes what the children report: some notifications change the scene here, others go on to the
// parent under a different id. Ids that are not listed are dropped.
void INotify(UiPregameScene* scene, const FrameNotifyMsg& msg)
{
    const unsigned frameId = scene->frameId;
    switch (msg.childCode)
    {
        case UI_PREGAME_CHILD_LOGIN:
            if (msg.notifyId == 7)
            {
                // The login screen points at its pointer to the kept login reply; the Game frame
                // takes the reply and its length.
                const uint8_t* reply = msg.wparam ? *(const uint8_t* const*)msg.wparam : nullptr;
                FrameNotifyParent(frameId, PARENT_NOTIFY_LOGIN, (uintptr_t)reply,
                                  reply ? (uintptr_t)NET_LOGIN_RECORD_BYTES : 0);
            }
            else if (msg.notifyId == 8)
                FrameNotifyParent(frameId, PARENT_NOTIFY_DONE, msg.wparam, msg.lparam);
            else if (msg.notifyId == 9)
                FrameNotifyParent(frameId, PARENT_NOTIFY_LOGIN_9, 0, 0);
            break;
        case UI_PREGAME_CHILD_SELECT:
            switch (msg.notifyId)
            {
                case UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT:
                    FrameNotifyParent(frameId, PARENT_NOTIFY_EDIT_ACCOUNT, 0, 0);
                    break;
                case UI_CH_SELECT_NOTIFY_ADD_SLOT:
                    IAddSlot(scene, (const UiPregameAddSlot*)msg.wparam);
                    break;
                case UI_CH_SELECT_NOTIFY_CREATE:
                    IOpenCreation(scene, (uint32_t)msg.wparam);
                    break;
                case UI_CH_SELECT_NOTIFY_CLEAR:
                    // The selection is cleared while the slots still exist, for the same reason as
                    // in IBackToLogin.
                    ISelect(scene, -1);
                    IClearSlots(scene);
                    break;
                case UI_CH_SELECT_NOTIFY_DELETED:
                    IDeleted(scene, (const char16_t*)msg.wparam);
                    break;
                case UI_CH_SELECT_NOTIFY_LOG_OUT:
                    // Both login preferences are reset before the new login screen is created, so
                    // that screen already finds them cleared.
                    PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
                    PrefSetFlag(PREF_FLAG_PLATFORM_AUTO_LOGIN, 0);
                    IBackToLogin(scene, false);
                    break;
                case UI_CH_SELECT_NOTIFY_13:
                    FrameNotifyParent(frameId, PARENT_NOTIFY_11, msg.wparam, msg.lparam);
                    break;
                case UI_CH_SELECT_NOTIFY_17:
                    FrameNotifyParent(frameId, PARENT_NOTIFY_14, msg.wparam, msg.lparam);
                    break;
                case UI_CH_SELECT_NOTIFY_RENAMED:
                    IRenamed(scene, (const UiPregameRename*)msg.wparam);
                    break;
                case UI_CH_SELECT_NOTIFY_PLAY:
                    FrameNotifyParent(frameId, PARENT_NOTIFY_PLAY, msg.wparam, msg.lparam);
                    break;
                case UI_CH_SELECT_NOTIFY_SELECT:
                    ISelectByName(scene, (const char16_t*)msg.wparam);
                    break;
                default:
                    break;
            }
            break;
        case UI_PREGAME_CHILD_CHOICE:
            if (msg.notifyId == 7)
                IReturnToSelect(scene);
            else if (msg.notifyId == 8)
                FrameNotifyParent(frameId, PARENT_NOTIFY_KIND_CHOSEN, msg.wparam, 0);
            break;
        default:
            break;
    }
}

void IOpenCharSelect(UiPregameScene* scene)
{
    UiPregameEnterCharSelect(scene);
}

// Abandons the model being created. When the choice screen still lives the player goes back to it,
// and the creation slot loses its model and deferred work but stays in the array. Otherwise the
// select screen is brought back.
void ICreateCancel(UiPregameScene* scene)
{
    const unsigned choice = ILiveChild(scene->frameId, UI_PREGAME_CHILD_CHOICE);
    if (!choice)
        IReturnToSelect(scene);
    else
    {
        FrameShow(choice, true);
        FrameEnable(choice, true);
        if (scene->charCreation != -1)
        {
            ASSERT_TEXT((unsigned)scene->charCreation < scene->charSlots.Count(), "m_charCreation < m_charSlots.Count()");
            IRemoveDeferred(scene, (uint32_t)scene->charCreation);
            IDropModel(&scene->charSlots[(unsigned)scene->charCreation]);
            scene->charCreation = -1;
        }
    }
    ISelect(scene, -1);
}

// Starts a creation: hides the choice and select screens, picks a slot and puts a new model in it.
// Needs IOpenCreation to have set createSlot. A repeated call still hides the screens but keeps
// the model already begun.
void IBeginCreation(UiPregameScene* scene)
{
    if (scene->createSlot == -1)
        return;
    for (uint32_t child : {UI_PREGAME_CHILD_CHOICE, UI_PREGAME_CHILD_SELECT})
        if (const unsigned frame = ILiveChild(scene->frameId, child))
        {
            FrameEnable(frame, false);
            FrameShow(frame, false);
        }
    if (scene->charCreation != -1)
        return;
    ASSERT_TEXT((unsigned)scene->createSlot < scene->charSlots.Count(), "m_createSlot < m_charSlots.Count()");
    int32_t index = scene->createSlot;
    // When the picked slot already holds a model, the first slot without one is used instead. With
    // createSlot 1 and models in slots 0, 1 and 2, the search stops at slot 3 if that one is
    // empty.
    if (scene->charSlots[(unsigned)index].model)
        for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
            if (!scene->charSlots[i].model)
            {
                index = (int32_t)i;
                break;
            }
    scene->charCreation = index;
    UiPregameSlot* slot = &scene->charSlots[(unsigned)index];
    IDropModel(slot);
    slot->model = new CUiChModel;
    // The slot's own reference, matched by the DecRef in IDropModel.
    slot->model->IncRef();
    slot->name[0] = 0;
    UiPregamePlaceModel(scene, slot->model);
    ISelect(scene, -1);
}

// Shows or hides whichever screen the current state stands for. Only the select screen has a model
// to put away with it.
void IShow(UiPregameScene* scene, bool show)
{
    switch (UiPregameGetState(scene))
    {
        case UI_PREGAME_STATE_LOGIN:
            FrameShow(FrameGetChild(scene->frameId, UI_PREGAME_CHILD_LOGIN), show);
            break;
        case UI_PREGAME_STATE_CHAR_CREATE:
            FrameShow(FrameGetChild(scene->frameId, UI_PREGAME_CHILD_CHOICE), show);
            break;
        case UI_PREGAME_STATE_CHAR_SELECT:
            FrameShow(FrameGetChild(scene->frameId, UI_PREGAME_CHILD_SELECT), show);
            if (!show)
            {
                // Hiding saves the selection and takes the model off the chapter through
                // IShowModel, which leaves selectedSlot alone. Hiding twice in a row therefore
                // saves the same index again, and showing selects it.
                scene->thirdSlot = scene->selectedSlot;
                IShowModel(scene, -1);
            }
            else
                ISelect(scene, scene->thirdSlot);
            break;
        default:
            break;
    }
}

// The per-frame work before drawing: re-framing when the framed model's height changed, the
// camera springs and the model clock.
void IPrepare(UiPregameScene* scene, float dt)
{
    // The scene moves without painting (the camera's springs and turn, the idle animations, the
    // birds and the wind): an interface that draws only on change must draw the next frame too.
    // The frame system paces such asked-for pictures, leaving the loop its turns however slow.
    FrameRequestDraw();
    // A selected character is framed in preference to the one being created. When both are -1
    // there is nothing to measure.
    const int32_t framed = scene->selectedSlot >= 0 ? scene->selectedSlot : scene->charCreation;
    if (framed >= 0 && (unsigned)framed < scene->charSlots.Count())
        if (CUiChModel* model = scene->charSlots[(unsigned)framed].model)
        {
            float heights[3];
            UiChModelGetHeights(model, heights);
            // The comparison is strict both ways: against a stored height of 70, a model of 71 is
            // left as framed, while one of 71.5 or 68.5 is framed again.
            const float change = heights[0] - scene->modelSize[0];
            if (change > HEIGHT_CHANGE || change < -HEIGHT_CHANGE)
            {
                if (scene->selectedSlot >= 0)
                    IShowModel(scene, scene->selectedSlot);
                UiPregameReframe(scene, true);
            }
        }
    UiPregameCameraUpdate(scene, dt);
    CompositePump();
    ModelFrameUpdate(dt);
    // The list is rebuilt every frame: UiChModelUpdate is given it for each slot's model, and the
    // lighting below works on what it then holds, so the updates have to come first.
    scene->frameModels.Clear();
    for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
        if (CUiChModel* model = scene->charSlots[i].model)
        {
            UiChModelApplyTextureFlag(model);
            UiChModelUpdate(model, dt, &scene->frameModels);
        }
    // A chapter with its own light zone lights the models through it. Without a chapter or a zone
    // the shared character light is applied, and only when there are models to light.
    const HGrLightZone zone = scene->chapter ? scene->chapter->LightZone() : HGrLightZone();
    if (zone)
        GrModelSetLightZone(scene->frameModels.Count(), scene->frameModels.Ptr(), zone);
    else if (scene->frameModels.Count())
        UiCharModelLightApply(scene->frameModels.Count(), scene->frameModels.Ptr());
}

// Opening the file is only a test of whether it can be read yet; the handle is closed at once.
// Until the open succeeds the timer is set again for one second later, so the music starts when
// the download has delivered it.
void IPlayMusicWhenHere(unsigned frameId)
{
    unsigned error = 0;
    HFile file = FileOpenId(MUSIC_FILE, FILE_OPEN_READ, &error);
    if (!file)
    {
        FrameSetTimer(frameId, TIMER_MUSIC, 1.0f);
        return;
    }
    HandleClose(file);
    char16_t path[8];
    FileMakeArchivePath(MUSIC_FILE, path);
    // The sound handle is not kept, so nothing in this code can stop or adjust the music
    // afterwards.
    HandleCloseSafe(SndPlay(path, MUSIC_PLAY_FLAGS));
}

// Builds the scene, then its children. With a login parameter the login screen opens; with null
// the frame goes straight to character selection.
void ICreate(unsigned frameId, const void* loginParam)
{
    ASSERT_TEXT(!s_scene, "!s_scene");
    UiPregameScene* scene = new UiPregameScene(frameId);
    // Published before anything else is set up, so code that asks UiPregameGet during the rest of
    // the creation finds the scene.
    s_scene = scene;
    UiCharModelLightAcquire();
    FrameSetStateFlag4000(frameId, false);
    FrameRegisterMsg(frameId, FRAME_MSG_PREPARE);
    FrameSetMouseFlags(frameId, PREGAME_MOUSE_FLAGS, 0);
    // The chapter is chosen before the first screen is created, so that screen opens over a scene
    // that is already loaded.
    UiPregameCheckScene(scene);
    if (loginParam)
        ICreateChild(scene, UI_PREGAME_CHILD_LOGIN, 0, loginParam);
    else
        IOpenCharSelect(scene);
    const unsigned status = FrameCreate(frameId, 0, UI_PREGAME_CHILD_STATUS,
                                        s_screens.status ? s_screens.status : FrameDefProc, 0, u"DnStat");
    FrameSetDepth(status, 1);
    FrameApplyForm(frameId, u"UiPregame");
    const uint32_t music = MUSIC_FILE;
    // The music is requested before the timer starts polling for it. The timer's first delay is 0,
    // so a file that is already present plays without the one-second wait.
    DownloadRequestFiles(1, &music, MUSIC_REQUEST_FLAGS);
    char16_t path[8];
    FileMakeArchivePath(START_SOUND, path);
    HandleCloseSafe(SndPlay(path, START_SOUND_FLAGS));
    FrameSetTimer(frameId, TIMER_MUSIC, 0);
    FrameRegisterMsg(frameId, UI_MSG_PREGAME_INPUT);
    FrameRegisterMsg(frameId, UI_MSG_GAME_LEAVE);
    FrameRegisterMsg(frameId, PREF_MSG_VALUE_CHANGED);
}

// The pointer is cleared before the delete, so messages that arrive while the scene is being torn
// down find no scene and get default handling. The light acquired in ICreate is released last,
// after the models have gone with the scene.
void IDestroy()
{
    UiPregameScene* scene = s_scene;
    s_scene = nullptr;
    delete scene;
    UiCharModelLightRelease();
}

// Decides whether a press starts a camera drag. The left button does unless it comes from touch,
// even when the chapter locks the camera. The right button does only when it is not from a gamepad
// and the chapter leaves the camera free.
uintptr_t IMouseDown(UiPregameScene* scene, const FrameMouseMsg& msg)
{
    // Stays 0 when nobody answers the broadcast, which allows the drag.
    uint32_t state = 0;
    FrameBroadcastMsg(UI_MSG_GET_STATE, (uintptr_t)&state, 0);
    if (state == UI_STATE_NO_MOUSE)
        return 0;
    const bool locks = scene->chapter && scene->chapter->LocksCamera();
    if ((msg.button == FRAME_MOUSE_BUTTON_LEFT && !(msg.flags & FRAME_MOUSE_FLAG_TOUCH)) ||
        (msg.button == FRAME_MOUSE_BUTTON_RIGHT && !(msg.flags & FRAME_MOUSE_FLAG_GAMEPAD) && !locks))
        return FrameBeginMouseCapture(msg.button) ? 1 : 0;
    return 0;
}

} // namespace

// Has to run before the pregame frame is created: ICreate reads these procs for its first screen
// and for the status child.
void UiPregameSetScreens(const UiPregameScreens& screens)
{
    s_screens = screens;
}

FrameProc UiPregameScreenProc(uint32_t child)
{
    return IScreenProc(child);
}

UiPregameScene* UiPregameGet()
{
    return s_scene;
}

// The state is derived from the children that live, not stored. The order matters: during creation
// the select screen still exists, hidden, and must not win over the choice screen.
uint32_t UiPregameGetState(const UiPregameScene* scene)
{
    if (ILiveChild(scene->frameId, UI_PREGAME_CHILD_CHOICE))
        return UI_PREGAME_STATE_CHAR_CREATE;
    if (ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT))
        return UI_PREGAME_STATE_CHAR_SELECT;
    if (ILiveChild(scene->frameId, UI_PREGAME_CHILD_LOGIN))
        return UI_PREGAME_STATE_LOGIN;
    return UI_PREGAME_STATE_NONE;
}

// Brings the scene in line with the scene preference. Does nothing while a character is being
// created or when the wanted chapter is already shown, so it can be called freely; IReturnToSelect
// calls it again once creation is over.
void UiPregameCheckScene(UiPregameScene* scene)
{
    if (ILiveChild(scene->frameId, UI_PREGAME_CHILD_CHOICE))
        return;
    const uint32_t value = PrefGetValue(PREF_VALUE_PREGAME_SCENE);
    if (value == scene->chapterShown)
        return;
    scene->chapterShown = value;
    if (scene->chapter)
        scene->chapter->Release();
    scene->chapter = PreEnvironmentCreate(value);
    bool reopen = false;
    const int wish = (int)scene->chapter->TextureModeWish();
    // A chapter may want another texture mode. Models are dropped before the mode changes and made
    // anew after it, so none carries textures across the switch. Only the slot indexes are
    // remembered; names and summaries stay in the slots.
    if (wish != ModelTexGetMode())
    {
        TArray<unsigned> rebuilt{8};
        for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
            if (scene->charSlots[i].model)
            {
                IDropModel(&scene->charSlots[i]);
                rebuilt.Add(i);
            }
        if (const unsigned select = ILiveChild(scene->frameId, UI_PREGAME_CHILD_SELECT))
        {
            // The select screen is closed along with the models it was opened for and is opened
            // again further down, once the new chapter has been loaded and started.
            FrameDestroy(select);
            reopen = true;
        }
        ModelTexSetMode(wish);
        for (unsigned i = 0; i < rebuilt.Count(); ++i)
        {
            UiPregameSlot* slot = &scene->charSlots[rebuilt[i]];
            slot->model = new CUiChModel;
            slot->model->IncRef();
            // Deferred work queued for the dropped model is removed before the new model is
            // refreshed from the slot's summary.
            IRemoveDeferred(scene, rebuilt[i]);
            UiPregameSlotRefreshModel(scene, rebuilt[i]);
        }
    }
    scene->chapter->Load();
    scene->chapter->Start();
    // The new chapter needs the models placed again. The one being created is left out.
    for (unsigned i = 0; i < scene->charSlots.Count(); ++i)
        if ((int32_t)i != scene->charCreation && scene->charSlots[i].model)
            UiPregamePlaceModel(scene, scene->charSlots[i].model);
    if (scene->selectedSlot >= 0 && (unsigned)scene->selectedSlot < scene->charSlots.Count())
        if (CUiChModel* model = scene->charSlots[(unsigned)scene->selectedSlot].model)
        {
            UiChModelMakeCurrent(model);
            IShowModel(scene, scene->selectedSlot);
        }
    if (reopen)
        IOpenCharSelect(scene);
    if (scene->chapter->LocksCamera())
    {
        // The wanted mode is saved and the current one forced to overview, so that setting it
        // again is a real change for every mode but overview itself. The yaw target returns to 0
        // because a locked camera cannot be turned by hand.
        const uint32_t mode = scene->cameraMode;
        scene->yaw.target = 0;
        scene->cameraMode = PREGAME_CAMERA_MODE_OVERVIEW;
        UiPregameSetCameraMode(scene, mode);
    }
}

// Class creation and creation are handled before the scene is looked up, because no scene exists
// yet. After that, a message for a frame other than the scene's gets default handling. Cases that
// break also reach FrameDefProc; those that return do not.
uintptr_t UiPregameFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        // A viewport of its own: without it the frame system never asks for the 3-D render, the
        // scene is not drawn and the screen behind the interface is never cleared.
        *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
        return FrameDefProc(hdr, wparam, lparam);
    }
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        ICreate(hdr.frameId, wparam ? *(const void* const*)wparam : nullptr);
        return FrameDefProc(hdr, wparam, lparam);
    }
    UiPregameScene* scene = s_scene;
    if (!scene || scene->frameId != hdr.frameId)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_DESTROY:
            IDestroy();
            break;
        case FRAME_MSG_ENABLE:
            // Passes the new state on to the children with codes 0 to 3 that exist.
            for (uint32_t child = 0; child < 4; ++child)
                if (const unsigned frame = FrameGetChild(hdr.frameId, child))
                    FrameEnable(frame, wparam != 0);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (const uintptr_t taken = IMouseDown(scene, *(const FrameMouseMsg*)wparam))
                return taken;
            break;
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        {
            const FrameMouseMsg& msg = *(const FrameMouseMsg*)wparam;
            // Rearranges the button bits for the camera: bit 1 becomes 4 and bit 2 stays 2, so
            // both buttons held (3) gives 6.
            const uint32_t flags = (msg.buttonState & 1 ? 0x4 : 0) | (msg.buttonState & 2 ? 0x2 : 0);
            UiPregameCameraDrag(scene, msg.x, msg.y, flags);
            return 1;
        }
        case FRAME_MSG_MOUSE_WHEEL:
        {
            uint32_t state = 0;
            FrameBroadcastMsg(UI_MSG_GET_STATE, (uintptr_t)&state, 0);
            if (state != UI_STATE_NO_MOUSE)
                UiPregameCameraWheel(scene, FrameMouseMsgAmount(*(const FrameMouseMsg*)wparam));
            return 1;
        }
        case FRAME_MSG_NOTIFY:
            INotify(scene, *(const FrameNotifyMsg*)wparam);
            return 1;
        case FRAME_MSG_RENDER_3D:
        {
            const float elapsed = ((const FrameMsgRender3d*)wparam)->elapsed;
            // Caps the step at 1, so a long stall moves the camera no further than that: 2.5 is
            // passed as 1, 0.02 unchanged.
            UiPregameCameraRender(scene, elapsed < 1 ? elapsed : 1);
            return 1;
        }
        case FRAME_MSG_LAYOUT:
            UiPregameReframe(scene, false);
            break;
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer*)wparam)->timerId == TIMER_MUSIC)
                IPlayMusicWhenHere(hdr.frameId);
            else if (((const FrameMsgTimer*)wparam)->timerId == UI_PREGAME_TIMER_DEFERRED)
                UiPregameDressDeferred(scene);
            return 1;
        case FRAME_MSG_PREPARE:
            IPrepare(scene, *(const float*)wparam);
            break;
        case UI_PREGAME_MSG_CREATE_CANCEL:
            ICreateCancel(scene);
            return 1;
        case UI_PREGAME_MSG_CREATE_BEGIN:
            IBeginCreation(scene);
            return 1;
        case UI_PREGAME_MSG_CREATE_GET_HEIGHT:
            *(float*)lparam = UiPregameCreationHeight(scene);
            return 1;
        case UI_PREGAME_MSG_CREATE_GET_SCREEN_SPAN:
        {
            const Vec2 span = UiPregameCreationScreenSpan(scene);
            ((float*)lparam)[0] = span.x;
            ((float*)lparam)[1] = span.y;
            return 1;
        }
        case UI_PREGAME_MSG_CREATE_SET_APPEARANCE:
            // Only valid between UI_PREGAME_MSG_CREATE_BEGIN and the end of that creation, when
            // the creation slot holds a model.
            ASSERT_TEXT(scene->charCreation != -1, "m_charCreation != (unsigned)-1");
            ASSERT_TEXT((unsigned)scene->charCreation < scene->charSlots.Count(), "m_charCreation < m_charSlots.Count()");
            ASSERT_TEXT(scene->charSlots[(unsigned)scene->charCreation].model, "m_charSlots[m_charCreation].model");
        {
            CUiChModel* model = scene->charSlots[(unsigned)scene->charCreation].model;
            UiChModelSetAppearance(model, (uint32_t)wparam);
            CompositePump();
            // A step of 0 brings the model up to date with its new appearance without advancing
            // its clock. It comes before the re-framing, which depends on the model's size.
            UiChModelUpdate(model, 0, nullptr);
            // In the full and close modes the framing is left alone while the appearance changes.
            if (scene->cameraMode != PREGAME_CAMERA_MODE_FULL && scene->cameraMode != PREGAME_CAMERA_MODE_CLOSE)
                UiPregameReframe(scene, true);
            return 1;
        }
        case UI_PREGAME_MSG_CREATE_SET_CHANNEL:
        {
            const uint32_t* pair = (const uint32_t*)wparam;
            ASSERT_TEXT(scene->charCreation != -1, "m_charCreation != (unsigned)-1");
            ASSERT_TEXT((unsigned)scene->charCreation < scene->charSlots.Count(), "m_charCreation < m_charSlots.Count()");
            CUiChModel* model = scene->charSlots[(unsigned)scene->charCreation].model;
            ASSERT_TEXT(model, "m_charSlots[m_charCreation].model");
            // The second word must be below UI_CH_MODEL_SLOTS. A pair beyond that, or a null
            // pointer, is ignored, yet the message still counts as handled.
            if (pair && pair[1] < UI_CH_MODEL_SLOTS)
                UiChModelSetSlotItem(model, pair[0], pair[1]);
            return 1;
        }
        case UI_PREGAME_MSG_CREATE_SHOW:
            // With no creation under way charCreation is -1, so asking to show it simply clears
            // the selection.
            ISelect(scene, wparam ? scene->charCreation : -1);
            return 1;
        // With no creation under way the answer is -1 as an unsigned value, 0xFFFFFFFF.
        case UI_PREGAME_MSG_GET_CREATION_SLOT:
            *(uint32_t*)lparam = (uint32_t)scene->charCreation;
            return 1;
        case UI_PREGAME_MSG_GET_STATE:
            *(uint32_t*)lparam = UiPregameGetState(scene);
            return 1;
        case UI_PREGAME_MSG_LOGIN_FORWARD:
            ASSERT_TEXT(!ILiveChild(hdr.frameId, UI_PREGAME_CHILD_SELECT), "!selectFrame");
            if (const unsigned login = ILiveChild(hdr.frameId, UI_PREGAME_CHILD_LOGIN))
                FrameSendMsg(login, UI_PREGAME_MSG_LOGIN_FORWARD, wparam, lparam);
            return 1;
        case UI_PREGAME_MSG_LOGIN_DONE:
            // A select screen left from before is destroyed first, so a fresh one can be opened
            // for this login.
            if (const unsigned select = ILiveChild(hdr.frameId, UI_PREGAME_CHILD_SELECT))
                FrameDestroy(select);
            if (const unsigned login = ILiveChild(hdr.frameId, UI_PREGAME_CHILD_LOGIN))
            {
                // The login screen is disabled at once, so it takes no more input while it fades
                // out over the opening select screen.
                FrameEnable(login, false);
                FrameFadeOpacity(login, 1, 0, LOGIN_FADE_SECONDS, 1);
            }
            IOpenCharSelect(scene);
            return 1;
        case UI_PREGAME_MSG_SET_CAMERA_MODE:
            UiPregameSetCameraMode(scene, (uint32_t)wparam);
            return 1;
        case UI_PREGAME_MSG_SELECT_FORWARD:
            if (const unsigned select = ILiveChild(hdr.frameId, UI_PREGAME_CHILD_SELECT))
                FrameSendMsg(select, UI_CH_SELECT_MSG_FORWARD, 0, 0);
            return 1;
        case UI_PREGAME_MSG_SHOW:
            IShow(scene, wparam != 0);
            return 1;
        case UI_MSG_GAME_LEAVE:
            // Acts only when the message carries a nonzero first word; a null payload or a zero is
            // ignored.
            if (wparam && *(const uint32_t*)wparam)
            {
                if (UiPregameGetState(scene) == UI_PREGAME_STATE_CHAR_CREATE)
                {
                    // The select screen is destroyed before IReturnToSelect runs, so that call
                    // finds none to ask or show and ends with no selection. It still removes the
                    // choice screen before the login screen is brought back.
                    if (const unsigned select = ILiveChild(hdr.frameId, UI_PREGAME_CHILD_SELECT))
                        FrameDestroy(select);
                    IReturnToSelect(scene);
                }
                IBackToLogin(scene, false);
            }
            return 0;
        case PREF_MSG_VALUE_CHANGED:
            // The message carries the id of the changed preference; others than the scene do not
            // concern this frame.
            if (wparam == PREF_VALUE_PREGAME_SCENE)
                UiPregameCheckScene(scene);
            return 0;
        case UI_MSG_PREGAME_INPUT:
        {
            // The first word is 0, so this frame's own UI_MSG_GAME_LEAVE case ignores the
            // broadcast and does not go back to login.
            const uint32_t payload[2] = {0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)payload, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
