// The back end's entry: the shared dispatcher over this back end's command routines.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Rtl/Err.h"
#include "Engine/Gr/GrDevice.h"

namespace
{

// Turns the dispatcher's virtual calls into calls on the device, draw, shader, texture and buffer
// routines. It has no fields of its own: what lasts between commands lives in the Dx9DeviceContext
// passed back in with each call. The downcasts from DdiContext hold because CreateContext makes
// nothing but Dx9DeviceContext objects.
class CDx9BackEnd final : public IDdiBackEnd
{
public:
    // Claims every command type, which leaves the answer for an unknown one to the default case of
    // Command.
    bool Handles(uint32_t) const override { return true; }
    bool LogsUnhandled() const override { return false; }
    DdiContext* CreateContext() override
    {
        // The draw state is reset before the context is handed out, so the first draw starts from
        // a known state. No Direct3D device is made here.
        Dx9DeviceContext* context = new Dx9DeviceContext;
        IDxDrawResetState(context);
        return context;
    }
    unsigned Open(DdiContext* context, const DdiCmdOpen& cmd) override
    {
        return IDx9DeviceOpen((Dx9DeviceContext*)context, cmd);
    }
    unsigned Close(DdiContext* context) override
    {
        // Closing an index that has no context counts as success, as there is nothing to give
        // back.
        return context ? IDx9DeviceClose((Dx9DeviceContext*)context) : DDI_OK;
    }
    unsigned AdapterIdentifier(const DdiCmdAdapterIdentifier& cmd) override
    {
        return IDx9AdapterIdentify(cmd);
    }
    unsigned DisplayMode(const DdiCmdDisplayMode& cmd) override { return IDx9AdapterEnumMode(cmd); }
    unsigned DrawBatch(DdiContext* base, const DdiCmdDrawBatch& batch) override
    {
        Dx9DeviceContext* context = (Dx9DeviceContext*)base;
        if (!context)
            return DDI_NO_DEVICE;
        // A batch inside a scene of a lost device (or one waiting for its reset) is skipped.
        if ((context->devLost || context->resetRequested) && context->inScene)
            return DDI_OK;
        // Outside a scene the batch is passed on even while the device is lost; the test above
        // covers only batches between scene begin and end.
        return IDxDrawBatch(context, batch);
    }
    unsigned DestroyObject(DdiContext* base, uint32_t kind, uint32_t id) override
    {
        Dx9DeviceContext* context = (Dx9DeviceContext*)base;
        if (!context)
            return DDI_OK;
        // Each kind has its own id space, so the same id under another kind names another object.
        // A kind not listed falls through and is still answered with DDI_OK, and so is a call
        // without a context.
        if (kind == DDI_DESTROY_GEOSET)
            IDxBufferFreeGeoset(context, id);
        else if (kind == DDI_DESTROY_PERF_GRAPH)
            IDx9PerfDestroyGraph(context, id);
        else if (kind == DDI_DESTROY_SHADER)
            IDxShaderDestroy(context, id);
        else if (kind == DDI_DESTROY_TEXTURE)
            IDxTextureDestroy(context, id);
        return DDI_OK;
    }
    unsigned Command(DdiContext* base, const DdiCmd& cmd) override;
};

// Casts the record to the layout that belongs to its type, so a record must be as large as its
// type says. The null test comes first, hence the routines below can rely on a context, but not on
// context->device, which may still be null.
unsigned CDx9BackEnd::Command(DdiContext* base, const DdiCmd& cmd)
{
    Dx9DeviceContext* context = (Dx9DeviceContext*)base;
    if (!context)
        return DDI_NO_DEVICE;
    switch (cmd.type)
    {
        case DDI_CMD_CLEAR:
            return IDx9DeviceClear(context, (const DdiCmdClear&)cmd);
        case DDI_CMD_SET_CLIP_PLANES:
            return IDx9DeviceSetClipPlanes(context, (const DdiCmdSetClipPlanes&)cmd);
        case DDI_CMD_DESTROY_WINDOW:
            return IDx9DeviceDestroyWindow(context);
        case DDI_CMD_COPY_TO_TEXTURE:
            return IDx9DeviceCopyToTexture(context, (const DdiCmdCopyToTexture&)cmd);
        case DDI_CMD_SET_CURSOR:
            return IDx9DeviceSetCursor(context, (const DdiCmdSetCursor&)cmd);
        case DDI_CMD_DISABLE_CAPS:
            return IDx9DeviceDisableCaps(context, (const DdiCmdDisableCaps&)cmd);
        case DDI_CMD_GET_INFO:
            return IDx9DeviceGetInfo(context, (const DdiCmdGetInfo&)cmd);
        case DDI_CMD_GET_WINDOW:
            return IDx9DeviceGetWindow(context, (const DdiCmdGetWindow&)cmd);
        case DDI_CMD_SET_FOG:
            return IDx9DeviceSetFog(context, (const DdiCmdSetFog&)cmd);
        case DDI_CMD_SET_DEPTH_RANGE:
            return IDx9DeviceSetHeightHaze(context, (const DdiCmdSetDepthRange&)cmd);
        case DDI_CMD_WINDOW_COMMAND:
            return IDx9DeviceWindowCommand(context, (const DdiCmdWindowCommand&)cmd);
        case DDI_CMD_RESET:
            return IDx9DeviceReset(context);
        case DDI_CMD_DEBUG:
            return IDx9PerfSetEnabled(context, (const DdiCmdDebug&)cmd);
        case DDI_CMD_PRESENT:
            return IDx9DevicePresent(context, (const DdiCmdPresent&)cmd);
        case DDI_CMD_READ_PIXELS:
            return IDx9DeviceReadPixels(context, (const DdiCmdReadPixels&)cmd);
        case DDI_CMD_APPLY_CHANGES:
            return IDx9DeviceApplyChanges(context, ((const DdiCmdApplyChanges&)cmd).dirty);
        case DDI_CMD_SET_RENDER_TARGET:
            return IDx9DeviceSetRenderTarget(context, (const DdiCmdSetRenderTarget&)cmd);
        case DDI_CMD_SET_VIEWPORT:
            return IDx9DeviceSetViewport(context, (const DdiCmdSetViewport&)cmd);
        case DDI_CMD_SET_LIGHT:
            // Gets just the light table, not the context, so lights can be set while there is no
            // device or the device is lost.
            return IDxDrawSetLight(context->lights, (const DdiCmdSetLight&)cmd);
        case DDI_CMD_PERF_GRAPH:
            return IDx9PerfAddSamples(context, (const DdiCmdPerfGraph&)cmd);
        case DDI_CMD_CREATE_SHADER:
            // A missing device is reported before a lost one, so the caller can tell "not created
            // yet" from "created but lost".
            if (!context->device)
                return DDI_NO_DEVICE;
            if (context->devLost)
                return DDI_DEVICE_LOST;
            return IDxShaderCreateCommand(context, (const DdiCmdCreateShader&)cmd);
        case DDI_CMD_TEXTURES_USED:
            // Use marks are only a hint: without a working device they are dropped and the command
            // still succeeds.
            if (context->device && !context->devLost)
                IDxTextureMarkUsed(context, (const DdiCmdTexturesUsed&)cmd);
            return DDI_OK;
        case DDI_CMD_TEXTURE_DIRTY_RECT:
        {
            const DdiCmdTextureDirtyRect& rect = (const DdiCmdTextureDirtyRect&)cmd;
            // On a lost device the whole texture is destroyed instead of updated in part. This
            // test comes before the one for a device, so it also takes effect when context->device
            // is null; with neither, nothing is done.
            if (context->devLost)
                IDxTextureDestroy(context, rect.textureId);
            else if (context->device)
                IDxTextureModify(context, rect);
            return DDI_OK;
        }
        default:
            return DDI_NOT_IMPLEMENTED;
    }
}

struct Dx9BackEndState
{
    // Must stay declared before the dispatcher, whose initialiser takes its address; members are
    // built in this order and destroyed in reverse.
    CDx9BackEnd backEnd;
    CDdiDispatcher dispatcher{&backEnd};
};

Dx9BackEndState& IDx9State()
{
    // Built at the first call rather than at program start, so it does not depend on the order in
    // which other files' statics are initialised.
    static Dx9BackEndState s_state;
    return s_state;
}

} // namespace

const DdiCallbacks& IDx9Callbacks()
{
    return IDx9State().dispatcher.Callbacks();
}

Dx9DeviceContext* IDx9Context(uint32_t deviceIndex)
{
    // Static cast of a null context stays null, so callers can test the result directly.
    return static_cast<Dx9DeviceContext*>(IDx9State().dispatcher.Context(deviceIndex));
}

bool IDx9Metric(const Dx9DeviceContext* context, uint32_t metric, uint32_t* value)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    // False means either that the callback is not set or that it refused the metric; *value is
    // then not to be relied on.
    return callbacks.deviceGetMetric &&
           callbacks.deviceGetMetric(context->deviceIndex, metric, value);
}

uint32_t IDx9MetricOr(const Dx9DeviceContext* context, uint32_t metric, uint32_t fallback)
{
    // Starting from the fallback covers a callback that succeeds without writing. If it writes 7
    // but returns false, the fallback is still what comes back.
    uint32_t value = fallback;
    return IDx9Metric(context, metric, &value) ? value : fallback;
}

void IDx9SetMetric(const Dx9DeviceContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                   int raise)
{
    const DdiCallbacks& callbacks = IDx9Callbacks();
    // Without the callback the new value is silently dropped.
    if (callbacks.deviceSetModeMetric)
        callbacks.deviceSetModeMetric(context->deviceIndex, mode, metric, value, raise);
}

unsigned Dx9DdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    return IDx9State().dispatcher.Execute(deviceIndex, bytes, records);
}
