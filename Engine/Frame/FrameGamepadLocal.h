// The gamepad state shared by the cursor and navigation half (FrameGamepad.cpp) and the buttons,
// bindings and modifiers half (FrameGamepadButtons.cpp).
#pragma once

#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"

struct FrameGamepadHold
{
    uint32_t button;
    uint32_t holdKey;
    uint32_t tapKey;
    uint32_t heldMs;
    TLink link;
};

struct IFrameGamepadState
{
    bool support = false;
    bool active = false;
    int32_t activePad = -1;
    bool wanted = false;
    bool forceCursor = false;
    unsigned cursorUserCount = 0;
    TArray<FrameObject*> users{16};
    TArray<FrameObject*> pendingFocus{16};
    unsigned overlay = 0;
    unsigned overlayChild = 0;
    Vec2 overlayOffset = {0, 0};
    Vec2 overlayDims = {0, 0};
    float cursorRadius = 1;
    float overlaySize = 0;
    HGrTexture cursorTexture; // own instance of the mouse cursor's texture
    bool cursorOn = false;
    Vec2 cursorPoint = {0, 0};
    Vec2 leftStick = {0, 0};
    Vec2 rightStick = {0, 0};
    Vec2 deadZones = {0.05f, 0.05f};
    float speed = 1;
    float acceleration = 0;
    float currentSpeed = 0;
    float flickThreshold = 0.8f;
    float flickSeconds = 0.3f;
    float snapArea = 10000;
    uint32_t flickState = 1;
    float flickMagnitude = 0;
    float flickHeld = 0;
    Vec2 flickVector = {0, 0};
    FrameObject* flickStart = nullptr;
    bool flickChanged = false;
    FrameObject* focusFrame = nullptr;
    FrameObject* pendingTarget = nullptr;
    bool movedByCode = false;
    bool moveAfterRelease = false;
    TArray<FrameObject*> modalStack{8};
    TArray<FrameObject*> savedFocus{8};
    bool used = false;
    uint32_t lastUse = 0;
    uint32_t tickTime = 0;
    TList<CFrameGamepad> listeners{LinkOffsetOf(&CFrameGamepad::listenerLink)};

    FrameGamepadBinding defaults[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT] = {};
    FrameGamepadBinding current[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT] = {};
    uint32_t axes[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_AXIS_COUNT] = {};
    uint32_t modifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {};
    uint32_t toggleMode = 0;
    TArray<uint32_t> modifierStack{4};
    int32_t keySlot[GAMEPAD_BUTTON_COUNT] = {};
    TList<FrameGamepadHold> holds{LinkOffsetOf(&FrameGamepadHold::link)};
    bool aHeld = false;
    bool aPending = false;
    uint32_t aTime = 0;

    IFrameGamepadState() { modifierStack.Add(FRAME_GAMEPAD_MODIFIER_NONE); }
};

IFrameGamepadState& IFrameGamepad();
// Inside the top gamepad modal frame, or no modal frame is open.
bool IFrameGamepadInsideModal(const FrameObject* frame);

// Cursor and navigation (FrameGamepad.cpp).
bool FrameGamepadNavigate(uint32_t direction);
void FrameGamepadMoveCursorTo(FrameObject* frame);
bool FrameGamepadSnapTo(FrameObject* frame, bool force);
// The cursor point as the mouse sees it (window fractions).
Vec2 IFrameGamepadMousePoint();

// Buttons and bindings (FrameGamepadButtons.cpp).
void FrameGamepadSetFocusFrame(FrameObject* frame);
void FrameGamepadAdvanceHolds(uint32_t ms);
uint32_t IFrameGamepadModifier();
// The input events (11-15) of the gamepad.
void IFrameGamepadButtonEvent(const EventHandlerHdr* hdr, const void* data);
void IFrameGamepadResetButtons();
