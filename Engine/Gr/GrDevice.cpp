// Graphics devices: creation and destruction, frames and sub-frames, present, render targets,
// cursor, window and the queries handed straight to a back end.
#include "Engine/Gr/GrDeviceLocal.h"

#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrPerfLocal.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

namespace
{

// State shared by all devices. It is kept in one struct so that GrDeviceResetForTests can restore
// the defaults with a single assignment.
struct IGrDeviceModule
{
    CGrDevice* current = nullptr;
    // Counts constructed devices, including one whose opening later fails, until their destructors
    // run.
    unsigned liveCount = 0;
    int defaultInterface = 0; // 0 until chosen
    float smoothTime = 0.03f; // seconds
    // Real time not yet shown by the smoothed value, in seconds; see IGrDeviceSampleFrameTime.
    float smoothCarry = 0.0f;
    uint32_t debugFlag = 0;
};

IGrDeviceModule s_device;
// Both hooks are null until IGrDeviceSetFontSteps supplies them, so every call tests them first.
IGrDeviceFontFrameProc s_fontEndFrame = nullptr;
IGrDeviceFontRampProc s_fontAgeRamps = nullptr;

// Replaces a held texture reference.
void IGrDeviceReplace(CIGrTexture** slot, CIGrTexture* texture)
{
    // The new reference is taken before the old one is dropped, so that setting the same texture
    // again cannot free it in between.
    if (texture)
        IGrTextureAddRef(texture);
    if (*slot)
        IGrTextureRelease(*slot);
    *slot = texture;
}

uint32_t IGrDeviceTextureId(const CIGrTexture* texture)
{
    return texture ? IGrTextureGetId(const_cast<CIGrTexture*>(texture)) : DDI_INVALID_ID;
}

// The back end that `interfaceId` names; 0 stands for the default one.
int IGrDeviceInterfaceOrDefault(int interfaceId)
{
    return interfaceId ? interfaceId : GrDeviceGetDefaultInterface();
}

// The texture to bind as a target or cursor, or null for none. A handle given must resolve
// (asserting `text`), and nothing may be bound while a sub-frame is open.
CIGrTexture* IGrDeviceBindTexture(CGrDevice* ptr, HGrTexture texture, const char* text)
{
    // Returning here skips the sub-frame check, so a target can be unbound while a sub-frame is
    // open.
    if (!texture)
        return nullptr;
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_TEXT(texturePtr, text);
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    return texturePtr;
}

// The frame-time graph takes {raw milliseconds, smoothed milliseconds} at every present.
void IGrDeviceSampleFrameTime(CGrDevice* device)
{
    const uint64_t now = TimeGetRealTime();
    // The clock counts 10,000 units per millisecond: a difference of 166,667 is about 16.67 ms.
    const float t = (float)(now - device->m_lastPresent) / 10000.0f;
    const float seconds = t / 1000.0f;
    float& s = s_device.smoothTime;
    float& c = s_device.smoothCarry;
    float v;
    // The average moves an eighth of the way to the new time, and an eighth of the carry is paid
    // out on top. From s = 0.03 and c = 0, a frame of 0.046 s gives s = v = 0.032 and leaves c =
    // 0.014. The shown times plus the carry thus always add up to the real time.
    if (seconds < 0.25f)
    {
        s = s + (seconds - s) * 0.125f;
        v = s + 0.125f * c;
        c = c + (seconds - v);
    }
    else
    {
        // A frame of a quarter second or longer is shown unsmoothed with the whole carry, and
        // leaves the average untouched, so one long stall does not distort the frames after it.
        v = seconds + c;
        c = 0.0f;
    }
    const float samples[2] = {t, v * 1000.0f};
    IGrPerfGraphUpdate(device->m_frameGraph, samples);
    device->m_lastPresent = now;
}

} // namespace

// Sets up only the core's side; GrDeviceCreate opens the back end afterwards. The first frame time
// is measured from here, as no present has happened yet.
CGrDevice::CGrDevice() : CGrIdObject(DDI_ID_DEVICE)
{
    IGrDeviceInitSettings(this);
    static const char16_t* const s_series[2] = {u"Time", u"Smooth time"};
    static const uint32_t s_colors[2] = {0xFF4040FF, 0xFFFFFF00};
    const float range[2] = {0.0f, 100.0f};
    m_frameGraph = IGrPerfGraphCreate(u"Frame Time (ms)", 2, s_series, s_colors, range, 0, nullptr);
    m_lastPresent = TimeGetRealTime();
    ++s_device.liveCount;
}

// Also runs when opening failed, from GrDeviceCreate. The order matters: the close command must be
// queued and flushed while the device still has its id, and only then are the id, the light data
// and the held references given up.
CGrDevice::~CGrDevice()
{
    // The models queued on this device are released here once that part of the core exists.
    if (s_fontEndFrame)
        s_fontEndFrame();
    IGrDeviceQueueCmd<DdiCmd>(this, 2, DDI_CMD_CLOSE);
    IGrDeviceFlushQueues(this);
    GrIdDeviceDestroy(m_id);
    IGrLightDeviceDestroy(m_id);

    GrDebugRelease(m_debug);
    m_debug = nullptr;
    IGrDeviceReplace(&m_cursor, nullptr);
    IGrDeviceReplace(&m_renderTarget, nullptr);
    IGrDeviceReplace(&m_depthTarget, nullptr);
    MemFree(m_title);
    m_title = nullptr;
    if (m_frameGraph)
        m_frameGraph->DecRef();

    // No other device takes over: until GrDeviceSetCurrent or a later creation, a null handle has
    // nothing to resolve to.
    if (s_device.current == this)
        s_device.current = nullptr;
    // The frustums are shared between devices, so they go with the last one. The ramp hook gets 1
    // here and 0 at each present.
    if (!--s_device.liveCount)
    {
        IGrTransformDestroyFrustums();
        if (s_fontAgeRamps)
            s_fontAgeRamps(1);
    }
}

void IGrDeviceSetFontSteps(IGrDeviceFontFrameProc endFrame, IGrDeviceFontRampProc ageRamps)
{
    s_fontEndFrame = endFrame;
    s_fontAgeRamps = ageRamps;
}

CGrDevice* IGrDeviceFromHandle(HGrDevice device)
{
    // A null handle means the current device, which must exist. Functions for which null means
    // something else have to test the handle before calling this.
    if (!device)
    {
        CGrDevice* ptr = s_device.current;
        ASSERT(ptr);
        return ptr;
    }
    return static_cast<CGrDevice*>(GrIdObjectFromHandle(device, DDI_ID_DEVICE));
}

CGrDevice* IGrDeviceFromId(uint32_t id)
{
    return static_cast<CGrDevice*>(GrIdObjectFromId(DDI_ID_DEVICE, id));
}

void IGrDeviceBeginFrame(CGrDevice* device)
{
    device->m_inFrame = 1;
}

// May be called repeatedly: only the first call opens the sub-frame. Pending setting changes are
// applied before it is marked open.
void IGrDeviceBeginSubFrame(CGrDevice* device)
{
    if (device->m_inSubFrame)
        return;
    if (device->m_dirty)
        IGrDeviceApplyChanges(device);
    device->m_inSubFrame = 1;
}

// Closes the sub-frame by flushing the queues and returns the flush result, or 1 when none was
// open and nothing was sent.
int IGrDeviceEndSubFrame(CGrDevice* device)
{
    if (!device->m_inSubFrame)
        return 1;
    const int result = IGrDeviceFlushQueues(device);
    // The models queued on the device and its light slots are released here once models and
    // lights exist.
    device->m_inSubFrame = 0;
    return result;
}

HGrDevice GrDeviceCreate(int interfaceId, unsigned adapter, HGrDevice copy)
{
    // Tested here because IGrDeviceFromHandle would turn a null handle into the current device and
    // copy its settings unasked.
    const CGrDevice* source = copy ? IGrDeviceFromHandle(copy) : nullptr;
    CGrDevice* device = new CGrDevice();
    device->m_interfaceId = IGrDeviceInterfaceOrDefault(interfaceId);
    if (source)
        IGrDeviceCopySettings(device, source);

    auto* open = IGrDeviceQueueCmd<DdiCmdOpen>(device, 2, DDI_CMD_OPEN);
    open->adapter = adapter;
    open->callbacks = DdiGetCallbacks();
    // Nothing has reached the back end before this flush, so its result tells whether the device
    // opened. On failure the object is deleted and an empty handle returned, before it could
    // become current.
    if (!IGrDeviceFlushQueues(device))
    {
        delete device;
        return HGrDevice();
    }
    // The first device to open becomes current; later ones leave the choice alone.
    if (!s_device.current)
        s_device.current = device;
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrDevice>(device);
}

void GrDeviceSetCurrent(HGrDevice device)
{
    // A null handle would resolve to the current device and change nothing, so it is rejected.
    ASSERT(device);
    s_device.current = IGrDeviceFromHandle(device);
}

bool GrDeviceExists()
{
    return s_device.current != nullptr;
}

int GrDeviceGetInterface(HGrDevice device)
{
    return IGrDeviceFromHandle(device)->m_interfaceId;
}

// Asks the back ends in list order and takes the first that answers without the unsuitable flag.
// If none does, the result is GR_INTERFACE_DX9. Either outcome is remembered, so the probing
// happens once.
int GrDeviceGetDefaultInterface()
{
    if (s_device.defaultInterface)
        return s_device.defaultInterface;
    int chosen = GR_INTERFACE_DX9;
    for (int interfaceId : {GR_INTERFACE_NULL, GR_INTERFACE_DX9, GR_INTERFACE_GLES3})
    {
        uint32_t flags = 0;
        DdiCmdAdapterIdentifier cmd = {};
        cmd.hdr = {sizeof(cmd), DDI_CMD_ADAPTER_IDENTIFIER};
        cmd.flags = &flags;
        if (IGrDeviceSendDirect(interfaceId, 0, sizeof(cmd), &cmd) == DDI_RESULT_OK &&
            !(flags & DDI_ADAPTER_UNSUITABLE))
        {
            chosen = interfaceId;
            break;
        }
    }
    s_device.defaultInterface = chosen;
    return chosen;
}

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* value)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceBeginFrame(ptr);
    IGrDeviceBeginSubFrame(ptr);
    // Works on a copy, because a debug mode may replace the value and the caller's must stay as it
    // was.
    uint32_t clearValue = *value;
    GrDebugApplyClear(ptr->m_debug, &flags, &clearValue);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdClear>(ptr, 2, DDI_CMD_CLEAR);
    cmd->flags = flags;
    cmd->color = clearValue;
}

// Opening a sub-frame first makes sure pending setting changes are applied and the queues really
// are flushed, since IGrDeviceEndSubFrame does nothing without an open one.
int GrDeviceFlush(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceBeginFrame(ptr);
    IGrDeviceBeginSubFrame(ptr);
    return IGrDeviceEndSubFrame(ptr);
}

// Ends the frame: the present command goes out with the flush that closes the sub-frame, and the
// frame mark is cleared before the per-frame steps run.
void GrDevicePresent(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceBeginFrame(ptr);
    IGrDeviceBeginSubFrame(ptr);
    ASSERT_TEXT(ptr->InFrame(), "InFrame()");
    if (ptr->m_frameGraph)
        IGrDeviceSampleFrameTime(ptr);

    auto* cmd = IGrDeviceQueueCmd<DdiCmdPresent>(ptr, 2, DDI_CMD_PRESENT);
    // Tells the back end that its reset notice was received. The mark is cleared at once, so each
    // notice is passed on with one present.
    cmd->resetNotified = ptr->m_resetNotified;
    ptr->m_resetNotified = 0;
    IGrDeviceEndSubFrame(ptr);
    ptr->m_inFrame = 0;

    // The per-frame steps of the other parts of the core, in this order: fonts, light
    // statistics, performance counters, the texture modification budget, material files, 2-D
    // texture files and modifications, cube texture files, glyph colour ramps.
    if (s_fontEndFrame)
        s_fontEndFrame();
    IGrLightReportStats();
    GrPerfNewFrame();
    GrTextureResetModifyCost();
    GrMaterialPollFiles();
    GrTextureFrameUpdate();
    GrTextureCubeFrameUpdate();
    if (s_fontAgeRamps)
        s_fontAgeRamps(0);
}

// With a colour texture the sub-frame stays open for drawing, and GrDeviceFlush, GrDevicePresent
// or a call without a texture closes it. Another texture can be bound only after that, as
// IGrDeviceBindTexture asserts.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, int useDepthBuffer,
                             HGrTexture depthTexture)
{
    ASSERT(texture || useDepthBuffer);
    ASSERT(!depthTexture || useDepthBuffer);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    CIGrTexture* texturePtr = IGrDeviceBindTexture(ptr, texture, "texturePtr");
    CIGrTexture* depthPtr = IGrDeviceBindTexture(ptr, depthTexture, "depthPtr");

    // Work queued so far belongs to the old target, so it is sent before the target changes.
    IGrDeviceApplyChanges(ptr);
    IGrDeviceFlushQueues(ptr);
    // The device holds a reference to each bound target, so a texture stays alive after its caller
    // lets go of it.
    IGrDeviceReplace(&ptr->m_renderTarget, texturePtr);
    IGrDeviceReplace(&ptr->m_depthTarget, depthPtr);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetRenderTarget>(ptr, 2, DDI_CMD_SET_RENDER_TARGET);
    cmd->colorTextureId = IGrDeviceTextureId(texturePtr);
    cmd->depthTextureId = IGrDeviceTextureId(depthPtr);
    cmd->useDepthBuffer = useDepthBuffer ? 1 : 0;

    IGrDeviceBeginFrame(ptr);
    IGrDeviceBeginSubFrame(ptr);
    // Without a colour texture the sub-frame is closed at once, which also sends the command just
    // queued.
    if (!texturePtr)
        IGrDeviceEndSubFrame(ptr);
}

int GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT(texturePtr);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdCopyToTexture>(ptr, 2, DDI_CMD_COPY_TO_TEXTURE);
    cmd->textureId = IGrTextureGetId(texturePtr);
    return IGrDeviceFlushQueues(ptr);
}

// A disabled material fails without asking the back end. Otherwise the back end is told to create
// the material's shader, and the flush result is the answer; the other queried values are not
// used.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!devicePtr->InSubFrame()");
    CGrMaterial* materialPtr = IGrMaterialFromHandle(material);
    if (!IGrMaterialIsEnabled(materialPtr))
        return false;
    uint32_t shaderId = 0, shaderFlags = 0, textureSetId = 0, materialFlags = 0, sortOrder = 0;
    IGrMaterialGetInfo(materialPtr, &shaderId, &shaderFlags, &textureSetId, &materialFlags, &sortOrder);
    IGrDeviceQueueCmd<DdiCmdCreateShader>(ptr, 2, DDI_CMD_CREATE_SHADER)->shaderId = shaderId;
    return IGrDeviceFlushQueues(ptr) != 0;
}

// The caller's buffer must hold height rows of width pixels without padding, the layout
// IGrDeviceReadPixelsCopy writes. Compressed formats are refused because that layout is computed
// per pixel.
int GrDeviceReadPixels(HGrDevice device, uint32_t format, uint32_t width, uint32_t height, void* bits)
{
    ASSERT(bits);
    const unsigned flags = ImgFmtClassify(format);
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    // Closing the sub-frame sends the drawing queued so far, so the pixels read include it.
    IGrDeviceEndSubFrame(ptr);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdReadPixels>(ptr, 2, DDI_CMD_READ_PIXELS);
    cmd->copy = IGrDeviceReadPixelsCopy;
    cmd->format = format;
    cmd->width = width;
    cmd->height = height;
    cmd->bits = bits;
    return IGrDeviceFlushQueues(ptr);
}

// Handed to the back end as a callback that converts its pixels to the caller's format.
void IGrDeviceReadPixelsCopy(void* destBits, uint32_t destFormat, uint32_t destWidth,
                             uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                             uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch)
{
    // Rows are tightly packed: 100 pixels of 32 bits make a pitch of 400 bytes.
    const uint32_t destPitch = destWidth * ImgFmtGetBitCount(destFormat) / 8;
    // Without source pixels the whole destination is zeroed, so the caller never sees stale
    // memory.
    if (!sourceBits)
    {
        MemZero(destBits, (size_t)destPitch * destHeight);
        return;
    }
    // Only the area common to both images is copied; destination pixels beyond the source keep
    // their contents. An empty overlap copies nothing.
    const Coord2u dims = {destWidth < sourceWidth ? destWidth : sourceWidth,
                          destHeight < sourceHeight ? destHeight : sourceHeight};
    if (!dims.x || !dims.y)
        return;
    void* const destLevels[1] = {destBits};
    const void* const sourceLevels[1] = {sourceBits};
    ImgBltLevels(destLevels, nullptr, destFormat, &destPitch, sourceLevels, nullptr, sourceFormat,
                 &sourcePitch, dims, 1, 0, nullptr);
}

// A null texture removes the cursor texture by sending DDI_INVALID_ID. The command itself is only
// queued here and goes out with the next flush.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, int hotSpotX, int hotSpotY)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    CIGrTexture* texturePtr = IGrDeviceBindTexture(ptr, texture, "texturePtr");
    IGrDeviceApplyChanges(ptr);
    IGrDeviceFlushQueues(ptr);
    if (texturePtr)
        IGrTextureFlush(texturePtr);
    IGrDeviceReplace(&ptr->m_cursor, texturePtr);
    auto* cmd = IGrDeviceQueueCmd<DdiCmdSetCursor>(ptr, 2, DDI_CMD_SET_CURSOR);
    cmd->textureId = IGrDeviceTextureId(texturePtr);
    cmd->hotSpotX = hotSpotX;
    cmd->hotSpotY = hotSpotY;
}

uintptr_t GrDeviceGetWindow(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    IGrDeviceApplyChanges(ptr);
    uintptr_t window = 0;
    auto* cmd = IGrDeviceQueueCmd<DdiCmdGetWindow>(ptr, 2, DDI_CMD_GET_WINDOW);
    // The command carries the address of a local variable, so it must be flushed before returning.
    // The result stays 0 if the back end writes nothing.
    cmd->window = &window;
    IGrDeviceFlushQueues(ptr);
    return window;
}

int GrDeviceControlWindow(HGrDevice device, uint32_t command, uint32_t value0, uint32_t value1)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()");
    auto* cmd = IGrDeviceQueueCmd<DdiCmdWindowCommand>(ptr, 2, DDI_CMD_WINDOW_COMMAND);
    cmd->command = command;
    cmd->value0 = value0;
    cmd->value1 = value1;
    return IGrDeviceFlushQueues(ptr);
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t mask)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    IGrDeviceQueueCmd<DdiCmdDisableCaps>(ptr, 2, DDI_CMD_DISABLE_CAPS)->mask = mask;
    IGrDeviceFlushQueues(ptr);
}

// Turns the handles into ids and passes them on as one list for this device. Each handle must
// resolve; an empty list returns before the device is even looked up.
void GrDeviceMarkTexturesUsed(HGrDevice device, unsigned count, const HGrTexture* textures)
{
    if (!count)
        return;
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    TArray<uint32_t> ids;
    ids.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
    {
        CIGrTexture* texturePtr = IGrTextureFromHandle(textures[i]);
        ASSERT_TEXT(texturePtr, "texturePtr");
        ids[i] = IGrTextureGetId(texturePtr);
    }
    GrIdMarkUsedList(ptr->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0.0f);
    IGrDeviceFlushQueues(ptr);
}

void GrDeviceReset(HGrDevice device)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    // The reset is sent directly, past the queues, so earlier commands are flushed first to keep
    // their order.
    IGrDeviceFlushQueues(ptr);
    const DdiCmd cmd = {sizeof(DdiCmd), DDI_CMD_RESET};
    IGrDeviceSendDirect(ptr->m_interfaceId, ptr->m_id, sizeof(cmd), &cmd);
    // Counted whatever the back end answers. DdiDeviceNotifyReset raises the same counter, so
    // callers should look for a change, not for a step of one.
    ++ptr->m_resetCount;
}

uint32_t GrDeviceGetResetCount(HGrDevice device)
{
    return IGrDeviceFromHandle(device)->m_resetCount;
}

void GrDeviceSetDebugMode(HGrDevice device, unsigned debugMode)
{
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT(debugMode < GR_DEBUGS);
    // The old object is released first; modes 0 and 1 then store null, which the debug functions
    // used here accept.
    GrDebugRelease(ptr->m_debug);
    ptr->m_debug = GrDebugCreate(debugMode);
    ptr->m_debugMode = debugMode;
    // Whether the back end's own display is on (mode 1) goes to the device the mode was set for.
    IGrDeviceQueueCmd<DdiCmdDebug>(ptr, 1, DDI_CMD_DEBUG)->on = debugMode == 1 ? 1 : 0;
}

unsigned GrDeviceGetDebugMode(HGrDevice device)
{
    return IGrDeviceFromHandle(device)->m_debugMode;
}

// The outputs are optional and are cleared before the query, so a failed one leaves an empty name
// and zeros. It needs no device: the command goes directly to the back end with device id 0.
bool GrDeviceGetAdapterIdentifier(int interfaceId, unsigned adapter, unsigned nameChars,
                                  char16_t* name, uint32_t* flags, uint32_t* value)
{
    if (name && nameChars)
        name[0] = 0;
    if (flags)
        *flags = 0;
    if (value)
        *value = 0;
    DdiCmdAdapterIdentifier cmd = {};
    cmd.hdr = {sizeof(cmd), DDI_CMD_ADAPTER_IDENTIFIER};
    cmd.adapter = adapter;
    cmd.nameChars = nameChars;
    cmd.name = name;
    cmd.flags = flags;
    cmd.value = value;
    return IGrDeviceSendDirect(IGrDeviceInterfaceOrDefault(interfaceId), 0, sizeof(cmd), &cmd) ==
           DDI_RESULT_OK;
}

// Unlike the adapter query, all four outputs are required. They are zeroed first, so a failure
// does not leave old values behind.
bool GrDeviceEnumDisplayMode(int interfaceId, unsigned adapter, unsigned index, uint32_t* width,
                             uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate)
{
    ASSERT(width);
    ASSERT(height);
    ASSERT(colorBits);
    ASSERT(refreshRate);
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdDisplayMode cmd = {};
    cmd.hdr = {sizeof(cmd), DDI_CMD_DISPLAY_MODE};
    cmd.adapter = adapter;
    cmd.index = index;
    cmd.width = width;
    cmd.height = height;
    cmd.colorBits = colorBits;
    cmd.refreshRate = refreshRate;
    return IGrDeviceSendDirect(IGrDeviceInterfaceOrDefault(interfaceId), 0, sizeof(cmd), &cmd) ==
           DDI_RESULT_OK;
}

// Called with a device id, not a handle. The counter lets users of the core notice the reset, and
// the mark makes the next present report it back.
void DdiDeviceNotifyReset(uint32_t device)
{
    CGrDevice* ptr = IGrDeviceFromId(device);
    ++ptr->m_resetCount;
    ptr->m_resetNotified = 1;
}

// Does not assert like a null handle does: without a current device it returns DDI_INVALID_ID.
uint32_t IGrDeviceGetCurrentId()
{
    return s_device.current ? s_device.current->m_id : DDI_INVALID_ID;
}

unsigned IGrDeviceGetCount()
{
    return s_device.liveCount;
}

void GrDebugSetFlag(uint32_t value)
{
    s_device.debugFlag = value;
}

uint32_t GrDebugGetFlag()
{
    return s_device.debugFlag;
}

// All devices must be destroyed first, since the live count and the current device are wiped along
// with the chosen default interface. The font hooks live outside the struct and stay registered.
void GrDeviceResetForTests()
{
    ASSERT(!s_device.liveCount);
    s_device = IGrDeviceModule();
}
