// The back end's entry: the shared dispatcher over this back end's command routines.
#include "Engine/Gr/Gles3/GlesLocal.h"

#include "Base/Rtl/Err.h"

namespace
{

// Connects the shared command dispatcher to the GLES3 device, buffer, shader, texture and draw
// routines. The dispatcher works through the virtual methods; those that need a context cast it to
// GlDeviceContext and forward, and the switch in Command covers the further command types. The
// casts hold because CreateContext makes no other kind of context. One function-local state holds
// the back end with its dispatcher, and both entry points at the end go through it.
class CGlBackEnd final : public IDdiBackEnd
{
public:
    bool Handles(uint32_t type) const override
    {
        // Four types are refused by name and the rest accepted, so a type can pass here and still
        // get DDI_NOT_IMPLEMENTED from Command.
        switch (type)
        {
        case DDI_CMD_COPY_TO_TEXTURE:
        case DDI_CMD_DISABLE_CAPS:
        case DDI_CMD_GET_INFO:
        case DDI_CMD_WINDOW_COMMAND:
            return false;
        default:
            return true;
        }
    }
    bool LogsUnhandled() const override { return true; }
    DdiContext* CreateContext() override { return new GlDeviceContext; }
    unsigned Open(DdiContext* context, const DdiCmdOpen& cmd) override
    {
        return IGlDeviceOpen((GlDeviceContext*)context, cmd);
    }
    unsigned Close(DdiContext* context) override { return IGlDeviceClose((GlDeviceContext*)context); }
    unsigned AdapterIdentifier(const DdiCmdAdapterIdentifier& cmd) override
    {
        // The flags pointer is optional and is the one output filled in; no context is needed.
        if (cmd.flags)
            *cmd.flags = GL_DEVICE_CAPS;
        return DDI_OK;
    }
    unsigned DisplayMode(const DdiCmdDisplayMode&) override { return DDI_NO_MODE; }
    unsigned DrawBatch(DdiContext* context, const DdiCmdDrawBatch& batch) override
    {
        return context ? IGlDrawBatch((GlDeviceContext*)context, batch) : DDI_NO_DEVICE;
    }
    unsigned DestroyObject(DdiContext* base, uint32_t kind, uint32_t id) override
    {
        GlDeviceContext* context = (GlDeviceContext*)base;
        // The answer is DDI_OK even when nothing is destroyed: without a context, for an unknown
        // kind, or for a texture while the device is not ready. The ready test applies to textures
        // alone.
        if (context && kind == DDI_DESTROY_GEOSET)
            IGlBufferDestroyGeoset(context, id);
        else if (context && kind == DDI_DESTROY_SHADER)
            IGlShaderDestroy(context, id);
        else if (context && kind == DDI_DESTROY_TEXTURE && IGlDeviceReady(context))
            IGlTextureDestroy(context, id);
        return DDI_OK;
    }
    unsigned Command(DdiContext* base, const DdiCmd& cmd) override;
};

unsigned CGlBackEnd::Command(DdiContext* base, const DdiCmd& cmd)
{
    GlDeviceContext* context = (GlDeviceContext*)base;
    // Tested once for all the cases below, one of which reads context->lights directly.
    if (!context)
        return DDI_NO_DEVICE;
    switch (cmd.type)
    {
    case DDI_CMD_CLEAR:
        return IGlDeviceClear(context, (const DdiCmdClear&)cmd);
    case DDI_CMD_SET_CLIP_PLANES:
        return IGlDeviceSetClipPlanes(context, (const DdiCmdSetClipPlanes&)cmd);
    case DDI_CMD_DESTROY_WINDOW:
        return IGlDeviceDestroyWindow(context);
    case DDI_CMD_SET_CURSOR:
        return IGlDeviceSetCursor(context, (const DdiCmdSetCursor&)cmd);
    case DDI_CMD_GET_WINDOW:
        return IGlDeviceGetWindow(context, (const DdiCmdGetWindow&)cmd);
    case DDI_CMD_SET_FOG:
        return IGlDeviceSetFog(context, (const DdiCmdSetFog&)cmd);
    // This command sets the height haze, not a depth range.
    case DDI_CMD_SET_DEPTH_RANGE:
        return IGlDeviceSetHeightHaze(context, (const DdiCmdSetDepthRange&)cmd);
    case DDI_CMD_RESET:
        return IGlDeviceReset(context);
    case DDI_CMD_PRESENT:
        return IGlDevicePresent(context, (const DdiCmdPresent&)cmd);
    case DDI_CMD_READ_PIXELS:
        return IGlDeviceReadPixels(context, (const DdiCmdReadPixels&)cmd);
    case DDI_CMD_APPLY_CHANGES:
        return IGlDeviceUpdate(context, ((const DdiCmdApplyChanges&)cmd).dirty);
    case DDI_CMD_SET_RENDER_TARGET:
        return IGlDeviceSetRenderTarget(context, (const DdiCmdSetRenderTarget&)cmd);
    case DDI_CMD_SET_VIEWPORT:
        return IGlDeviceSetViewport(context, (const DdiCmdSetViewport&)cmd);
    case DDI_CMD_CREATE_SHADER:
        // Creation reports a device that is not ready, while the two texture commands below skip
        // their work and still answer DDI_OK.
        if (!IGlDeviceReady(context))
            return DDI_NO_DEVICE;
        return IGlShaderCreateCommand(context, (const DdiCmdCreateShader&)cmd);
    case DDI_CMD_SET_LIGHT:
        return IGlDrawSetLight(context->lights, (const DdiCmdSetLight&)cmd);
    case DDI_CMD_TEXTURES_USED:
        if (IGlDeviceReady(context))
            IGlTextureMarkUsed(context, (const DdiCmdTexturesUsed&)cmd);
        return DDI_OK;
    case DDI_CMD_TEXTURE_DIRTY_RECT:
        if (IGlDeviceReady(context))
            IGlTextureModify(context, (const DdiCmdTextureDirtyRect&)cmd);
        return DDI_OK;
    // These two are accepted without effect rather than answered as not implemented.
    case DDI_CMD_DEBUG:
    case DDI_CMD_PERF_GRAPH:
        return DDI_OK;
    default:
        return DDI_NOT_IMPLEMENTED;
    }
}

struct GlBackEndState
{
    // Must stay ahead of the dispatcher: members are built in order and destroyed in reverse, and
    // the dispatcher is given this one's address.
    CGlBackEnd backEnd;
    CDdiDispatcher dispatcher{&backEnd};
};

GlBackEndState& IGlState()
{
    // Built on the first call from either entry point, then shared by both.
    static GlBackEndState s_state;
    return s_state;
}

} // namespace

const DdiCallbacks& IGlCallbacks() { return IGlState().dispatcher.Callbacks(); }

unsigned GlDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    return IGlState().dispatcher.Execute(deviceIndex, bytes, records);
}
