// The skill image's capture flash: three glowing quads that turn and shrink about the icon's
// centre for three seconds, brightening and fading at the ends, then the frame ends itself.
#include "Vy/Ui/Controls/GmCtlSkImage.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

constexpr uint32_t FLASH_ART = 85012;
constexpr float FLASH_SECONDS = 3.0f;

// The frame is its own clock: OnFrameCreate builds one model of three quads, OnFramePrepare adds
// the elapsed time and poses it, and OnFramePaint records the client size and submits it. Pose
// joins the two through m_time, m_width and m_height.
class CGmSkCapture : public UiCtlInstance
{
public:
    ~CGmSkCapture() override { HandleCloseSafe(m_model); }

    void OnFrameCreate(uintptr_t) override
    {
        ASSERT_TEXT(!m_model, "!obj");
        struct IVertex
        {
            // The field order must match the vertex format passed to GrGeosetCreateGroups:
            // position, group index, then one texture coordinate pair.
            float x, y, z;
            uint32_t group;
            float u, v;
        };
        static const Rect UVS[3] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                    {0.390625f, 0.375f, 1.015625f, 1.0f}};
        IVertex vertices[12];
        uint16_t indices[18];
        for (unsigned q = 0; q < 3; ++q)
        {
            for (unsigned i = 0; i < 4; ++i)
            {
                // Bit 0 of i picks the right side, bit 1 the upper one, so i = 2 is (-1, 1).
                // Centring the corners on the origin lets Pose turn and scale each quad about its
                // middle.
                const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f;
                vertices[q * 4 + i] = {x, y, 0, q, (i & 1) ? UVS[q].x1 : UVS[q].x0,
                                       (i & 2) ? UVS[q].y0 : UVS[q].y1};
            }
            // Two triangles share the edge 1-2. Quad 1 starts at vertex 4 and gets 4, 6, 5, 5, 6,
            // 7.
            static const uint16_t QUAD[6] = {0, 2, 1, 1, 2, 3};
            for (unsigned k = 0; k < 6; ++k)
                indices[q * 6 + k] = (uint16_t)(q * 4 + QUAD[k]);
        }
        // One transform a quad: group q moves by transform q.
        static const uint32_t GROUP_TRANSFORM_COUNTS[3] = {1, 1, 1};
        static const uint32_t GROUP_TRANSFORMS[3] = {0, 1, 2};
        const HGrGeoset geoset = GrGeosetCreateGroups(
            12, (GrFvf)(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0), vertices, 18, indices,
            3, GROUP_TRANSFORM_COUNTS, 3, GROUP_TRANSFORMS, 0);
        char16_t name[UI_ART_NAME_CHARS];
        const HGrTexture texture = GrTextureCreateFromFile(UiArtName(FLASH_ART, name), 48);
        const int32_t op = GR_TEXOP_ADD_ALPHA;
        const uint32_t layerFlags = 410;
        const HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x20003E0, 0);
        HandleClose(texture);
        // If either part failed, m_model stays null: Pose and the painting then do nothing, but
        // the frame still runs out its time.
        if (geoset && material)
            m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleCloseSafe(geoset);
        HandleCloseSafe(material);
        if (m_model)
            GrModelSetLayer(m_model, 6);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    }

    void OnFramePrepare(float elapsed) override
    {
        m_time += elapsed;
        if (m_time > FLASH_SECONDS)
        {
            // Return straight after the destroy, so no member is touched once the frame is going
            // away.
            FrameDestroy(m_frameId);
            return;
        }
        Pose();
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // The size is stored before the layer test, so later poses use the newest size even when
        // this paint submits nothing.
        m_width = paint.clientWidth;
        m_height = paint.clientHeight;
        if (!(paint.layers & 0x10) || !m_model)
            return;
        // Before the first paint the size is 0 and Pose sets no transforms, so they must be set
        // here before the model is submitted.
        Pose();
        UiAddModels(m_frameId, 1, &m_model, 4);
    }

private:
    void Pose()
    {
        if (!m_model)
            return;
        const GmSkFlashPose pose = GmSkFlashPoseAt(m_time);
        const uint32_t b = pose.brightness;
        // One brightness fills all four channels: 0x80 gives 0x80808080. It must fit in 8 bits, or
        // it would spill into the next channel.
        GrModelSetColor(m_model, b << 24 | b << 16 | b << 8 | b);
        // The corners lie at -1 and 1, so this is half a side: a 64 x 64 frame gives 51.2, a quad
        // 102.4 wide at pose scale 1.
        const float size = 0.8f * (m_width + m_height) / 2;
        if (!(size > 0))
            return;
        for (unsigned q = 0; q < 3; ++q)
        {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            // A corner is scaled first, then turned, then moved to the frame's centre, the reverse
            // of the order of the calls.
            GrTransformTranslate(GR_TRANSFORM_WORLD, {m_width / 2, m_height / 2, 0});
            GrTransformRotate(GR_TRANSFORM_WORLD, pose.angle[q], {0, 0, -1});
            GrTransformScale(GR_TRANSFORM_WORLD, pose.scale[q] * size);
            // The world transform is a shared work area; its current value goes to slot q, the one
            // group q uses, before the next turn resets it.
            GrModelSetTransform(m_model, q);
        }
    }

    HGrModel m_model = {};
    float m_time = 0;
    float m_width = 0, m_height = 0;
};

} // namespace

uintptr_t GmCtlSkCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkCapture>(hdr, wparam, lparam);
}
