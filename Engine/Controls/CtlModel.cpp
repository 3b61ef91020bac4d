// The drag model and the 3D model display control.
#include "Engine/Controls/CtlModel.h"

#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// Shows models in two kinds of control: one hands a duplicated render-model handle to its frame's
// content, the other animates an engine model and draws it straight to the device in the 3D pass.
// State lives in a property block made on the create message and freed on the destroy message. The
// senders at the end pass addresses of their own parameters or locals through frame messages, so
// the handlers copy or use the data before they return. For the 3D control a model and a light
// have to be set before the first pass, since rendering asserts both.
constexpr float CTL3D_FOV = 0.5236f;
constexpr float CTL3D_FAR = 1000.0f;
constexpr uint32_t CTL3D_MODEL_FLAGS = MODEL_FLAG_COMPOSITE | MODEL_FLAG_FULL_DETAIL | MODEL_FLAG_SHOWN;

struct CtlDragModelProps
{
    HGrModel model;
};

struct Ctl3dModelProps
{
    unsigned frame = 0;
    Ui::CLayout layout;
    Vec3 eye = {0, 0, 0};
    Vec3 target = {0, 0, 0};
    HGrLight light;
    HGrLightZone lightZone;
    HModel model;
    TArray<HGrModel> parts{64};
};

// Holds a duplicate, so the caller keeps and closes its own handle. A null pointer and a pointer
// to a null handle both leave the control empty, which is also how the destroy message releases
// the handle.
void IDragSetModel(CtlDragModelProps* props, const HGrModel* model)
{
    HandleCloseSafe(props->model);
    props->model = model && *model ? HandleDuplicate(*model) : HGrModel();
}

// Closes the light before the zone it was created in. Both handles are reset, so a later call or
// the destroy message does not meet the closed ones again.
void I3dReleaseLight(Ctl3dModelProps* p)
{
    HandleCloseSafe(p->light);
    p->light = HGrLight();
    HandleCloseSafe(p->lightZone);
    p->lightZone = HGrLightZone();
}

void I3dSetLight(Ctl3dModelProps* p, const Ctl3dModelLight& rec)
{
    I3dReleaseLight(p);
    // Tested after the release, so a record with both intensities 0 turns the old light off. One
    // non-zero value is enough: 0 and 0.5 still create the light.
    if (rec.intensity == 0 && rec.secondIntensity == 0)
        return;
    p->lightZone = GrLightZoneCreate(0);
    p->light = GrLightCreateInZone(p->lightZone, GR_LIGHT_DIRECTIONAL, rec.color, rec.intensity);
    GrLightSetDirection(p->light, &rec.direction, 0);
    GrLightSetSecondaryColor(p->light, rec.secondColor, rec.secondIntensity);
    // Lit only while this control draws.
    GrLightDisable(p->light);
}

// Advances the model and collects its render models again.
void I3dUpdate(Ctl3dModelProps* p, float seconds)
{
    // The list is rebuilt on each update, so render models collected by an earlier one are not
    // drawn again.
    p->parts.SetCount(0);
    ModelUpdate(p->model, seconds, &p->parts, 0);
    // At least one render model has to come back: I3dSetModel reads parts[0] straight after this
    // call.
    ASSERT_TEXT(p->parts.Count(), "index < m_count");
}

void I3dSetModel(Ctl3dModelProps* p, const char16_t* fileName)
{
    HandleCloseSafe(p->model);
    p->model = HModel();
    // The list is emptied together with the model, as its entries were collected from the model
    // just closed.
    p->parts.SetCount(0);
    p->model = ModelCreateFromFile(fileName, {0, 0, 0}, CTL3D_MODEL_FLAGS, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Zero seconds fills the part list without moving the animation on. The world transform is set
    // to identity again afterwards, so whatever the update leaves in it does not carry into the
    // call on parts[0].
    I3dUpdate(p, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(p->parts[0], 0);
}

void I3dRender(unsigned frameId, Ctl3dModelProps* p, const FrameMsgRender3d& msg)
{
    ASSERT_TEXT(p->model, "m_model");
    ASSERT_TEXT(p->light, "m_light");
    // Caps a long pause: 2.5 seconds since the last pass advance the model by 1.0, while 0.016
    // goes through unchanged.
    I3dUpdate(p, std::min(msg.elapsed, 1.0f));

    // Both transforms are saved here and popped in reverse order at the end, so the camera of this
    // control does not leak into what is drawn next.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, p->eye, p->target, {0, 0, -1});
    FrameSetPerspective(frameId, CTL3D_FOV, CTL3D_FAR, 0);
    GrModelUpdateFrustums(p->parts.Count(), p->parts.Ptr());
    // Set on every pass, because I3dUpdate has just collected the render models anew.
    GrModelSetLightZone(p->parts.Count(), p->parts.Ptr(), p->lightZone);

    const HGrDevice device;
    const uint32_t zero = 0;
    // Clears depth alone: colour already drawn stays behind the model, but its depth cannot hide
    // it.
    GrDeviceClear(device, GR_CLEAR_DEPTH, &zero);
    GrLightEnable(p->light);
    // The fog and depth range set below last until the matching pop.
    GrDevicePushState(device);
    GrDeviceSetFog(device, &zero, 0, 0);
    GrDeviceSetDepthRange(device, 0, 1);
    GrDeviceDrawModels(device, p->parts.Count(), p->parts.Ptr(), 0);
    GrLightDisable(p->light);
    GrDevicePopState(device);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

} // namespace

uintptr_t CtlDragModelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t)
{
    CtlDragModelProps* props = CtlProps<CtlDragModelProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            props = new CtlDragModelProps;
            *hdr.param = (uintptr_t)props;
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            // For the create message wparam points to the create parameter, itself a pointer to a
            // handle or null, hence one more dereference than in message 84.
            IDragSetModel(props, *(const HGrModel* const*)wparam);
            break;
        case FRAME_MSG_DESTROY:
            if (props)
            {
                IDragSetModel(props, nullptr);
                delete props;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent* content = (const FrameMsgContent*)wparam;
            if ((content->layers & CTL_DRAG_MODEL_PAINT_MASK) && props && props->model)
                FrameAddModels(hdr.frameId, 1, &props->model, CTL_DRAG_MODEL_LAYER);
            break;
        }
        case 84:
            ASSERT_TEXT(props, "prop");
            IDragSetModel(props, (const HGrModel*)wparam);
            // Drops the content built with the previous handle, so that the paint handler adds the
            // new one.
            FrameClearContent(hdr.frameId);
            break;
        default:
            break;
    }
    return 0;
}

// The handlers after creation use the property block unchecked, so they rely on the create message
// having come first. Cases that break go on to the default procedure; those that return 0 end
// here.
uintptr_t Ctl3dModelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    Ctl3dModelProps* props = CtlProps<Ctl3dModelProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            props = new Ctl3dModelProps;
            props->frame = hdr.frameId;
            props->layout.SetFrame(hdr.frameId);
            *hdr.param = (uintptr_t)props;
            break;
        case FRAME_MSG_DESTROY:
            if (props)
            {
                I3dReleaseLight(props);
                HandleCloseSafe(props->model);
                delete props;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_RENDER_3D:
            I3dRender(hdr.frameId, props, *(const FrameMsgRender3d*)wparam);
            return 0;
        case FRAME_MSG_LAYOUT:
            props->layout.Arrange(((const FrameMsgLayout*)wparam)->outer);
            break;
        case FRAME_MSG_MEASURE:
        {
            // The default procedure runs first and its result stands unless the layout object
            // reports a size. One non-zero side replaces both: {120, 0} gives a height of 0, while
            // {0, 0} changes nothing.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            const Vec2 size = props->layout.Measure({m.availableWidth, m.availableHeight});
            if (size.x != 0 || size.y != 0)
                m.result = size;
            return result;
        }
        case 84:
            props->eye = *(const Vec3*)wparam;
            return 0;
        case 85:
            I3dSetLight(props, *(const Ctl3dModelLight*)wparam);
            return 0;
        case 87:
            I3dSetModel(props, *(const char16_t* const*)wparam);
            return 0;
        case 88:
        {
            const Ctl3dModelSeq& seq = *(const Ctl3dModelSeq*)wparam;
            // Without a model the request is dropped, not remembered for a model set later.
            if (props->model)
                ModelPlaySequenceById(props->model, MdlSeqId{seq.id}, seq.flags);
            return 0;
        }
        case 89:
            props->target = *(const Vec3*)wparam;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A null handle is sent as a null pointer, which clears the control.
void CtlDragModelSet(unsigned frameId, HGrModel model)
{
    FrameSendMsg(frameId, 84, model ? (uintptr_t)&model : 0, 0);
}

void Ctl3dModelSetEye(unsigned frameId, const Vec3& eye)
{
    FrameSendMsg(frameId, 84, (uintptr_t)&eye, 0);
}

void Ctl3dModelSetTarget(unsigned frameId, const Vec3& target)
{
    FrameSendMsg(frameId, 89, (uintptr_t)&target, 0);
}

void Ctl3dModelSetLight(unsigned frameId, const Ctl3dModelLight& light)
{
    FrameSendMsg(frameId, 85, (uintptr_t)&light, 0);
}

void Ctl3dModelSetModel(unsigned frameId, const char16_t* fileName)
{
    FrameSendMsg(frameId, 87, (uintptr_t)&fileName, 0);
}

void Ctl3dModelPlaySequence(unsigned frameId, uint32_t id, uint32_t flags)
{
    const Ctl3dModelSeq seq = {id, flags};
    FrameSendMsg(frameId, 88, (uintptr_t)&seq, 0);
}
