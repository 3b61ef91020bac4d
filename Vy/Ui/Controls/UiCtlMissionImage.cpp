// The mission picture window.
#include "Vy/Ui/Controls/UiCtlMissionImage.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiGame.h"

#include <algorithm>

namespace
{

constexpr uint32_t PICTURE_STYLES = 0x80;
constexpr uint32_t CAPTION_STYLES = 0xA4080;
constexpr uint32_t CAPTION_TEXT = 691;
constexpr int32_t CAPTION_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t PANEL_CLASS_FLAGS = 1;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
// Passed by address together with LAYER_FLAGS as arrays of one entry, matching the layer count of
// 1 given to GrMaterialCreate. A second layer would need real arrays.
constexpr int32_t LAYER_OP = 7;
constexpr uint32_t LAYER_FLAGS = 402;
constexpr uint32_t DOWNLOAD_FLAGS = 16;
constexpr float PICTURE_SIZE = 256;

// Creation and the set message both end in SetMission, which finds the picture child by its code,
// so the object itself stores no mission or handle.
class CUiMissionImage : public UiCtlInstance
{
public:
    // True means the message was consumed and *result is filled in. For other messages *result is
    // left untouched.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != UI_MISSION_IMAGE_MSG_SET)
            return false;
        SetMission((uint32_t)wparam);
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const unsigned picture = FrameCreate(m_frameId, PICTURE_STYLES,
                                             UI_MISSION_IMAGE_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        FrameSetDepth(picture, 1);
        if (!FrameTestStyles(m_frameId, UI_MISSION_IMAGE_STYLE_NO_PANEL))
            FrameAddClass(picture, UiCtlPanelFrameProc, PANEL_CLASS_FLAGS);
        if (!FrameTestStyles(m_frameId, UI_MISSION_IMAGE_STYLE_NO_CAPTION))
        {
            const unsigned caption =
                FrameCreate(m_frameId, CAPTION_STYLES, UI_MISSION_IMAGE_CHILD_CAPTION, CtlTextProc,
                            (uintptr_t)TextEncodeString(CAPTION_TEXT), nullptr);
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
            FrameSendMsg(caption, CTLTEXT_MSG_SET_COLOR, CAPTION_COLOR, 0);
        }
        // Must come after the picture child is created, because SetMission looks it up and quietly
        // returns if there is none. With UI_MISSION_NONE no material is set until a set message
        // arrives.
        if ((uint32_t)createParam != UI_MISSION_NONE)
            SetMission((uint32_t)createParam);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // An offer of 300 by 200 gives 200 by 200.
        const float side = std::min(msg->availableWidth, msg->availableHeight);
        msg->result = {side, side};
    }

private:
    void SetMission(uint32_t mission)
    {
        const unsigned picture = FrameGetChild(m_frameId, UI_MISSION_IMAGE_CHILD_PICTURE);
        if (!picture)
            return;
        // An unknown mission yields file id 0, which still yields a material, so the previous
        // mission's picture never stays on show.
        const HGrMaterial material = UiMissionImageCreateMaterial(UiMissionImageGetFileId(mission));
        CtlImgSetMaterial(picture, material, {PICTURE_SIZE, PICTURE_SIZE}, {1, 1}, {0, 0});
        HandleCloseSafe(material); // the control keeps its own reference
    }
};

} // namespace

// Mission 0 is answered before the table is consulted. Ids from UI_MISSION_NONE upwards never
// reach the table lookup; they are logged and give 0.
uint32_t UiMissionImageGetFileId(uint32_t mission)
{
    if (mission == 0)
        return UI_MISSION_IMAGE_DEFAULT_FILE;
    const ConstMissionClientData* data = mission < UI_MISSION_NONE ? ConstMissionGetClientData(mission)
                                                            : nullptr;
    if (!data)
    {
        LogMsg(LOG_ERROR, "Mission picture: no mission %u", mission);
        return 0;
    }
    return data->imageFileId;
}

// Each call creates a new material, and nothing is cached here, so every result needs its own
// close, as SetMission does.
HGrMaterial UiMissionImageCreateMaterial(uint32_t imageFileId)
{
    if (!imageFileId)
    {
        const uint32_t color = UI_MISSION_IMAGE_MISSING_COLOR;
        return GrMaterialCreateSolidColorEx(&color, MATERIAL_FLAGS, 0);
    }
    // The request comes before the texture is created, since the texture is read from the archive
    // path of this same file.
    DownloadRequestFiles(1, &imageFileId, DOWNLOAD_FLAGS);
    // Must hold the whole path that FileMakeArchivePath writes, terminator included, in eight
    // UTF-16 units.
    char16_t name[8];
    FileMakeArchivePath(imageFileId, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, 0);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &LAYER_OP, &LAYER_FLAGS, nullptr,
                                                  nullptr, MATERIAL_FLAGS, 0);
    // Drops only the local handle. This has to wait until the material has been created from the
    // texture.
    HandleCloseSafe(texture);
    return material;
}

uintptr_t UiCtlMissionImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiMissionImage>(hdr, wparam, lparam);
}
