#include "Vy/Ui/Store/StoreScene.h"

#include "Vy/Ui/Store/StoreCatalog.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <cmath>

namespace
{

constexpr uint32_t s_modelFiles[STORE_SCENE_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t STORE_SCENE_MODEL_FLAGS = 0x82;
constexpr uint32_t STORE_SCENE_OVERLAY_FILE = 200556;
constexpr uint32_t STORE_SCENE_OVERLAY_TEXOP = 7;
constexpr float STORE_SCENE_COLOR_SECONDS = 1.0f;
constexpr float STORE_SCENE_FADE_SECONDS = 0.25f;
constexpr float STORE_SCENE_FOV = 1.3089970f;
constexpr float STORE_SCENE_FAR = 1000.0f;
constexpr float STORE_SCENE_MODEL_ALPHA = 0.4f;

struct IStateScene
{
    unsigned model;
    float color[3];
};

const IStateScene s_stateScenes[STORE_STATES] = {
    {0, {4, 16, 97}},   {4, {95, 66, 22}}, {0, {42, 41, 71}}, {0, {4, 16, 97}},
    {0, {0, 51, 153}},  {0, {37, 75, 43}}, {0, {0, 51, 153}}, {2, {60, 25, 39}},
    {0, {77, 37, 26}},  {1, {95, 66, 22}}, {4, {37, 75, 43}},
};

struct IItemScene
{
    unsigned model;
    float color[3];
    uint32_t music;
};

const IItemScene s_itemScenes[] = {
    {0, {4, 16, 97}, 0xa916deda},
    {1, {95, 66, 22}, 0x41bdbc26},
    {3, {113, 63, 106}, 0x6838b489},
    {2, {60, 25, 39}, 0xf1145736},
};

// The product family of an item with a scene of its own (an index of s_itemScenes), -1 for none.
int IItemFamily(uint32_t item)
{
    if (item <= 6 || item == 27 || (item >= 31 && item <= 36) || (item >= 43 && item <= 48))
        return 0;
    if ((item >= 7 && item <= 13) || item == 28)
        return 1;
    if (item == 14 || item == 15 || item == 29)
        return 2;
    if (item == 16 || item == 17)
        return 3;
    return -1;
}

StoreSceneMusicProc s_music = SndSetMusicState;

HModel ISceneModelFromArchive(uint32_t fileId)
{
    char16_t path[16];
    FileMakeArchivePath(fileId, path);
    return ModelCreateFromFile(path, {0, 0, 0}, STORE_SCENE_MODEL_FLAGS, nullptr);
}

StoreSceneModelLoader s_sceneLoader = ISceneModelFromArchive;

void ISetMusic(uint32_t value)
{
    s_music(STORE_SCENE_MUSIC_STATE, (int32_t)value);
}

uint8_t IByte(float value)
{
    const float rounded = std::round(value);
    return (uint8_t)(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

} // namespace

void StoreSceneChoose(int32_t state, uint32_t detailItem, StoreSceneChoice* out)
{
    const int family = IItemFamily(detailItem);
    if (state == STORE_STATE_DISPLAY || family < 0)
    {
        const IStateScene& row = s_stateScenes[state >= 0 && state < STORE_STATES ? state : STORE_STATE_DISPLAY];
        out->model = row.model;
        for (unsigned axis = 0; axis < 3; ++axis)
            out->color[axis] = row.color[axis];
        out->music = 0;
        return;
    }
    const IItemScene& row = s_itemScenes[family];
    out->model = row.model;
    for (unsigned axis = 0; axis < 3; ++axis)
        out->color[axis] = row.color[axis];
    out->music = row.music;
}

bool StoreSceneOverlayBand(int32_t state, float* band)
{
    if (state == STORE_STATE_PROMO || state == STORE_STATE_DISPLAY)
        return false;
    *band = state == STORE_STATE_STORE_CAMPAIGN || state == STORE_STATE_STORE_UPGRADE ? STORE_SCENE_OVERLAY_BAND : 0;
    return true;
}

void StoreSceneSetMusicProc(StoreSceneMusicProc proc)
{
    s_music = proc ? proc : SndSetMusicState;
}

void StoreSceneSetModelLoader(StoreSceneModelLoader loader)
{
    s_sceneLoader = loader ? loader : ISceneModelFromArchive;
}

CStoreScene::CStoreScene()
{
    m_color = {STORE_SCENE_COLOR_SECONDS, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    for (UiSpring& fade : m_fade)
        fade = {STORE_SCENE_FADE_SECONDS, 0, 0, 0};
}

CStoreScene::~CStoreScene()
{
    if (m_loaded)
        Release();
}

void CStoreScene::Load()
{
    for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
        m_models[i] = s_sceneLoader(s_modelFiles[i]);
    m_loaded = true;
}

void CStoreScene::Release()
{
    HandleCloseSafe(m_overlay);
    m_overlay = HGrModel();
    for (HModel& model : m_models)
    {
        HandleCloseSafe(model);
        model = HModel();
    }
    if (m_loaded)
        ISetMusic(STORE_SCENE_MUSIC_DEFAULT);
    m_loaded = false;
}

void CStoreScene::Select(int32_t state, uint32_t detailItem)
{
    StoreSceneChoice choice;
    StoreSceneChoose(state, detailItem, &choice);
    if (choice.music)
        ISetMusic(choice.music);
    for (unsigned axis = 0; axis < 3; ++axis)
        m_color.target[axis] = choice.color[axis];
    for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
        m_fade[i].target = i == choice.model ? 1.0f : 0.0f;
}

void CStoreScene::Step(float seconds)
{
    UiSmoothDampStep3(&m_color, seconds);
    for (UiSpring& fade : m_fade)
        UiSmoothDampStep(&fade, seconds);
}

void CStoreScene::Render(unsigned frameId, const FrameMsgRender3d& msg)
{
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetPerspective(frameId, STORE_SCENE_FOV, STORE_SCENE_FAR, 0);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-60, 0, 0}, {0, 0, 0}, {0, 0, -1});
    const HGrDevice device;
    const uint32_t clear = 0xFF000000u | (uint32_t)IByte(m_color.current[0]) << 16 |
                           (uint32_t)IByte(m_color.current[1]) << 8 | IByte(m_color.current[2]);
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    for (unsigned i = 0; i < STORE_SCENE_MODELS; ++i)
    {
        if (!m_models[i])
            continue;
        // The model layer blends a model only below full alpha; the parts carry the same value.
        const uint8_t alpha = IByte(m_fade[i].current * STORE_SCENE_MODEL_ALPHA * 255.0f);
        ModelSetAlpha(m_models[i], alpha);
        m_parts.SetCount(0);
        ModelUpdate(m_models[i], msg.elapsed, &m_parts, 0);
        if (!m_parts.Count() || !alpha)
            continue;
        for (HGrModel part : m_parts)
            GrModelSetAlpha(part, alpha);
        GrModelUpdateFrustums(m_parts.Count(), m_parts.Ptr());
        GrDeviceDrawModels(device, m_parts.Count(), m_parts.Ptr(), 0);
    }
    m_parts.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void CStoreScene::BuildOverlay(unsigned frameId, int32_t state, const FrameMsgContent& content)
{
    HandleCloseSafe(m_overlay);
    m_overlay = HGrModel();
    float band = 0;
    if (!StoreSceneOverlayBand(state, &band))
        return;
    // The texture stretched over the client from its bottom edge up to the band.
    const float top = content.clientHeight - band;
    if (top <= 0 || content.clientWidth <= 0)
        return;
    m_overlayRect = {0, 0, content.clientWidth, top};
    char16_t path[16];
    FileMakeArchivePath(STORE_SCENE_OVERLAY_FILE, path);
    const HGrMaterial material = FrameArtMaterial(path, STORE_SCENE_OVERLAY_TEXOP, 0);
    if (!material)
        return;
    m_overlay = FrameModelQuad(m_overlayRect, {0, 0}, {1, 1}, material);
    HandleCloseSafe(material);
    if (m_overlay)
        FrameAddModels(frameId, 1, &m_overlay, 0);
}
