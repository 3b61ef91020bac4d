// Graphics devices: one display adapter's output driven by one render back end.
//
// A device (HGrDevice) owns the three command queues into which the graphics core records its work
// (GrCmd.h), carries the settings its back end applies (modes, 26 metrics per mode, the fog and
// depth-range state stack, clip planes, viewport, title, shader constants) and marks the frame
// and sub-frame boundaries at which the queues go to the back end. The back end opens the
// device's window itself. Every operation takes a device handle or a null handle for the current
// device (the first device created, until GrDeviceSetCurrent); a null current device, a wrong
// handle type or a call in the wrong state is an assertion. A device lives until its handle is
// closed (HandleClose).
//
// Frames. The first clear, draw, flush or present of a frame opens it and opens a sub-frame;
// opening a sub-frame first sends the pending changes (DDI_CMD_APPLY_CHANGES). Ending a sub-frame
// flushes the queues. Present ends the sub-frame and the frame. Operations that need the back end
// idle (copy to texture, get window, control window, validate, set cursor with a texture, render
// targets that are textures) assert that no sub-frame is open.
//
// Settings changed outside a frame cannot reach the back end at once: their commands carry
// "apply now" 0 and raise pending-change bits, and the back end takes the state from the next
// DDI_CMD_APPLY_CHANGES. A refused apply keeps the bits for the next one.
//
// Back-end failure is a value, never an assertion: creation returns null when the open command
// fails; operations that flush return the flush result (1 success, 0 failure).
//
// Everything runs on the one rendering thread; the back end calls the Ddi* callbacks on that
// thread while a flush runs.
#pragma once

#include "Engine/Gr/GrCmd.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

enum : uint32_t
{
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN = 1,
    GR_MODE_WINDOWED = 2,
    GR_MODES = 3, // also "no mode selected"
};

enum : uint32_t
{
    GR_METRIC_COLOR_BITS = 0,
    GR_METRIC_DIALOG_MODE = 2,
    GR_METRIC_FRAME_RATE = 3,
    GR_METRIC_GAMMA = 4, // 16.16 fixed point, 0 counts as 1.0
    GR_METRIC_MULTISAMPLE = 5,
    GR_METRIC_WINDOW_X = 6,
    GR_METRIC_WINDOW_Y = 7,
    GR_METRIC_REFRESH_RATE = 8,
    GR_METRIC_MATERIAL_LEVEL = 9,
    GR_METRIC_WIDTH = 10,
    GR_METRIC_HEIGHT = 11,
    GR_METRIC_TEXTURE_FILTER = 12,
    GR_METRIC_VSYNC = 15,
    GR_METRIC_WINDOW_STYLE = 16,
    GR_METRIC_CAPS = 19,
    GR_METRIC_DESKTOP_REFRESH_RATE = 22,
    GR_METRIC_TEXTURE_MAX_CX = 23, // written by the back end only
    GR_METRIC_TEXTURE_MAX_CY = 24, // written by the back end only
    GR_METRICS = 26,
};

// Capability bits of a device (GR_METRIC_CAPS), as the back ends report them; GrDeviceDisableCaps
// withdraws the shader bits.
enum : uint32_t
{
    GR_CAPS_CUBE_MIPMAPS = 0x1,
    GR_CAPS_ANISOTROPY_4 = 0x2,
    GR_CAPS_ANISOTROPY_8 = 0x4,
    GR_CAPS_ANISOTROPY_16 = 0x8,
    GR_CAPS_TRILINEAR = 0x10,
    GR_CAPS_GAMMA_RAMP = 0x20,
    GR_CAPS_HARDWARE_CURSOR = 0x40,
    GR_CAPS_HARDWARE_RASTER = 0x80,
    GR_CAPS_HARDWARE_TRANSFORM = 0x100,
    GR_CAPS_PROGRAMS = 0x200, // materials made of pixel and vertex programs (GrMaterialCreateProgram)
    GR_CAPS_ANY_TEXTURE_SIZE = 0x4000,
    GR_CAPS_PIXEL_SHADER_1_1 = 0x8000,
    GR_CAPS_PIXEL_SHADER_1_4 = 0x10000,
    GR_CAPS_PIXEL_SHADER_2_0 = 0x20000,
    GR_CAPS_PIXEL_SHADER_3_0 = 0x40000,
    GR_CAPS_REFERENCE_DEVICE = 0x80000,
    GR_CAPS_RENDER_TARGETS = 0x100000,
    GR_CAPS_RENDER_TARGET_ALPHA = 0x200000,
    GR_CAPS_DEPTH_TEXTURES = 0x400000,
    GR_CAPS_STENCIL = 0x800000,
    GR_CAPS_VERTEX_SHADER_PAIRED = 0x1000000, // comes and goes with GR_CAPS_VERTEX_SHADERS
    GR_CAPS_VERTEX_SHADERS = 0x2000000,
};

enum : uint32_t
{
    GR_WINDOW_STYLE_FRAMED = 0,
    GR_WINDOW_STYLE_WORK_AREA = 1,
    GR_WINDOW_STYLE_MONITOR = 2,
};

// Pending-change bits (DDI_CMD_APPLY_CHANGES): all but GR_DIRTY_WINDOW_STYLE at creation and on a
// change of mode.
enum : uint32_t
{
    GR_DIRTY_CLIP_PLANES = 0x2,
    GR_DIRTY_RENDER_STATE = 0x40, // fog and depth range
    GR_DIRTY_TITLE = 0x10000,
    GR_DIRTY_VIEWPORT = 0x40000,
    GR_DIRTY_WINDOW_STYLE = 0x80000,
    GR_DIRTY_ALL = 0xFFF7FFFF,
};

// Clear flags.
enum : uint32_t
{
    GR_CLEAR_COLOR = 0x1,
    GR_CLEAR_DEPTH = 0x2,
    GR_CLEAR_STENCIL = 0x4,
};

constexpr unsigned GR_DEBUGS = 6;

// ---- Devices ----------------------------------------------------------------------------------

// Opens a device on a back end (0: the default one) and takes over the metrics, mode and title
// of `copy` when given. Null when the back end refuses the open command.
HGrDevice GrDeviceCreate(int interfaceId, unsigned adapter, HGrDevice copy);
void GrDeviceSetCurrent(HGrDevice device); // the handle is required
bool GrDeviceExists();
int GrDeviceGetInterface(HGrDevice device);
// Chosen once: the first of interfaces 3, 1, 2 whose adapter 0 answers without the unsuitable
// flag; 1 when none does.
int GrDeviceGetDefaultInterface();

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* value);
int GrDeviceFlush(HGrDevice device);
void GrDevicePresent(HGrDevice device);

// Colour target: a texture, or null for the back buffer (which needs useDepthBuffer).
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, int useDepthBuffer,
                             HGrTexture depthTexture);
int GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
// Reads the frame back into `bits` (width x height pixels of an uncompressed format, packed
// rows); the pixels the back end does not supply are zero.
int GrDeviceReadPixels(HGrDevice device, uint32_t format, uint32_t width, uint32_t height, void* bits);
// The cursor image (a texture) with its hot spot, or null for none; sent with the next flush.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, int hotSpotX, int hotSpotY);
// The back end's window (opaque to the core), 0 when it has none.
uintptr_t GrDeviceGetWindow(HGrDevice device);
int GrDeviceControlWindow(HGrDevice device, uint32_t command, uint32_t value0, uint32_t value1);
void GrDeviceDisableCaps(HGrDevice device, uint32_t mask);
void GrDeviceMarkTexturesUsed(HGrDevice device, unsigned count, const HGrTexture* textures);
// Asks the back end to re-create its device surfaces.
void GrDeviceReset(HGrDevice device);
// Explicit resets plus resets the back end reported: compare with a kept value to learn that
// device resources were re-created.
uint32_t GrDeviceGetResetCount(HGrDevice device);
void GrDeviceSetDebugMode(HGrDevice device, unsigned debugMode);
unsigned GrDeviceGetDebugMode(HGrDevice device);

// Queries handed straight to a back end (interface 0: the default one).
bool GrDeviceGetAdapterIdentifier(int interfaceId, unsigned adapter, unsigned nameChars,
                                  char16_t* name, uint32_t* flags, uint32_t* value);
bool GrDeviceEnumDisplayMode(int interfaceId, unsigned adapter, unsigned index, uint32_t* width,
                             uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);

// ---- Settings ---------------------------------------------------------------------------------

// Of the current mode; 0 when the metric holds no value or no mode is selected. Outside a frame,
// pending changes are applied first.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
// Raises the metric's pending bits when `mode` is the current mode. Metrics 23 and 24 are the
// back end's and assert.
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
uint32_t GrDeviceGetMode(HGrDevice device); // GR_MODES while none is selected
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
// Outside a sub-frame: 1 when nothing is pending, else the result of applying.
int GrDeviceValidate(HGrDevice device);
// Outside a sub-frame: has the back end build the material's shader now. False when the material
// is disabled (a material file that did not check out) or the back end cannot build it.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float nearDist, float farDist);
void GrDeviceSetDepthRange(HGrDevice device, float nearDist, float farDist);
void GrDevicePushState(HGrDevice device);
void GrDevicePopState(HGrDevice device); // the last entry cannot be popped
void GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const Plane* planes);
// 0 <= x0 <= x1 <= 1 and 0 <= y0 <= y1 <= 1, asserted.
void GrDeviceSetViewport(HGrDevice device, const Rect& viewport);
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void GrDeviceSetShaderConstant(HGrDevice device, unsigned index, const float value[4]);

// ---- Callbacks answered by device index (DdiCallbacks) ----------------------------------------

void DdiDeviceGetShaderConstants(uint32_t device, uint32_t* count, const float** constants);
int DdiDeviceGetMetric(uint32_t device, uint32_t metric, uint32_t* value);
int DdiDeviceGetMode(uint32_t device, uint32_t* mode);
uintptr_t DdiDeviceGetParentWindow(uint32_t device);
const char* DdiDeviceGetTitle(uint32_t device); // "Untitled" when none was set
void DdiDeviceSetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                            int raiseBits);
void DdiDeviceSetMode(uint32_t device, uint32_t mode, int markAll);
void DdiDeviceNotifyReset(uint32_t device);

// ---- Inside the core --------------------------------------------------------------------------

// The copy routine handed to back ends with DDI_CMD_READ_PIXELS: without source pixels the
// destination is zeroed, else the overlapping rectangle is converted (DdiReadPixelsCopyProc).
void IGrDeviceReadPixelsCopy(void* destBits, uint32_t destFormat, uint32_t destWidth,
                             uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                             uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch);

// The font steps the device runs, registered by the font module with its first font: endFrame at
// every present (first of the per-frame steps) and when a device goes; ageRamps(0) last at every
// present and ageRamps(1) when the last device goes.
using IGrDeviceFontFrameProc = void (*)();
using IGrDeviceFontRampProc = void (*)(int all);
void IGrDeviceSetFontSteps(IGrDeviceFontFrameProc endFrame, IGrDeviceFontRampProc ageRamps);

// The current device's id, or DDI_INVALID_ID.
uint32_t IGrDeviceGetCurrentId();
unsigned IGrDeviceGetCount();
// Metric 9 of the device's current mode when it holds a value, else 3.
uint32_t IGrDeviceGetMaterialLevel(uint32_t deviceId);

// A graphics debug switch that the game view flips and the renderer reads.
void GrDebugSetFlag(uint32_t value);
uint32_t GrDebugGetFlag();

// Forgets the current device, the default interface and the frame-time smoothing (tests only;
// no device may be alive).
void GrDeviceResetForTests();
