// The backdrop scenes behind the login and character screens: a landscape with sky, decoration,
// a flock of ten birds, wind and lighting, one scene per chapter. The pregame builds the one the
// local preference "PregameScene" names (0, 1, 2 for chapters 1 to 3, anything else chapter 4),
// asks it where the character stands, which light zone the characters use and whether it wants
// the model texture mode, lets it drive the camera during login (chapter 1 only) and renders it
// every frame.
//
// The family: PreEnvironment holds what is shared (the selected character's model display, the
// loaded and started flags, the main and second draw lists, the point list) and the first ten
// virtual operations, which are all the pregame calls; each chapter supplies its content through
// the protected ones.
//
// Birds: the bird path model plays its path; its ten points 0x5F84D798 are the birds' positions
// and its ten points 0x23EDD3 their headings (z dropped). A path model with any other number of
// points is logged and the scene shows no birds for that pass.
//
// Wind: the wind phase T grows by each frame's seconds; the wind is 5.6 times the unit vector of
// (sin(2.223 T), sin(3.223 T + 0.1243123), 0). This order of the two components is the one the
// first scene has always used; it is kept for every scene.
//
// Water (chapters 2 and 3): a water surface of the map layer at the ground (z = 0) without waves.
// Each frame it is asked first whether it wants a reflection; when it does, the scene is drawn
// mirrored in z into the water's reflection, and the main pass that follows draws the models
// without advancing them a second time (they have had the frame's time). Glass (chapters 3 and
// 4): the glass models show the finished scene (post-processing surface 6, as their texture 5)
// and are drawn over it, so only while that surface exists. The fourth chapter's landmark is its
// high variant on devices with pixel shaders 1.4 and a material level of 2 or more, else the low.
//
// Post-processing: each scene sets its bloom when it loads (0.337, 0.48, 0.5; the fourth scene
// 0.5 again every frame) and the first two their evening tint 0xF79C43, as strong as the bloom.
// Without post-processing on the device the bloom still brightens the frame through the
// post-processing's plain quad. Releasing a loaded scene sets the bloom and the tint back to none,
// so nothing of the pregame's look reaches what comes after it (creation, the world).
//
// A model file not yet in the archive loads later through the model layer; the scene keeps its
// handle. Each main pass clears colour and depth to the chapter's fog colour and draws the sky,
// the main list and the water through the post-processing frame, the glass over them.
// Interface thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>

class CUiChModel;

constexpr unsigned BIRD_MODELS = 10;
constexpr uint32_t PRE_POINT_STAND = 0x8EBF;
constexpr uint32_t PRE_POINT_MARKER = 0x5F84D798;
constexpr uint32_t PRE_POINT_HEADING = 0x23EDD3;
constexpr uint32_t PRE_SEQ_BIRD_FLAP = 0x9D32401F;
constexpr uint32_t PRE_SEQ_BIRD_PATH = 0x3049478F;
constexpr float PRE_WIND_STRENGTH = 5.6f;
constexpr uint32_t PRE_FOURTH_VARIANT_LOW = 300852;
constexpr uint32_t PRE_FOURTH_VARIANT_HIGH = 300851;

// The chapter number (1 to 4) of a "PregameScene" value.
unsigned PreChapterOfScene(uint32_t scene);
// The light direction of the angles (alpha, beta): (cos b cos a, sin b cos a, sin a).
Vec3 PreLightDirection(float alpha, float beta);
// The wind after the phase has grown to `phase`.
Vec3 PreWindAt(float phase);
// The birds' places and headings (z dropped, normalised) from the bird path's points; false,
// logged, unless there are exactly BIRD_MODELS of each.
bool PreBirdPlaces(const TArray<Vec3>& positions, const TArray<Vec3>& directions, Vec3* place, Vec3* facing);
// The fourth scene's landmark file for a device's capability bits and material level: the high
// variant with pixel shaders 1.4 and a material level of 2 or more, else the low one.
uint32_t PreFourthSceneVariant(uint32_t caps, uint32_t materialLevel);

class PreEnvironment
{
public:
    PreEnvironment() = default;
    PreEnvironment(const PreEnvironment&) = delete;
    PreEnvironment& operator=(const PreEnvironment&) = delete;

    // Unloads a loaded scene, then deletes it.
    virtual void Release();
    // Resets the model view, runs the chapter's load; the scene is then started and loaded.
    virtual void Load();
    // Runs the chapter's activation; the scene must be loaded.
    virtual void Start();
    // t: seconds since the last frame, at most 1.
    virtual void Render(float t, const Vec3& eye, const Vec3& lookAt);
    // The character the scene shows (null for none).
    virtual void Select(CUiChModel* model);
    // The light zone the characters use; 0 for the interface's character lights.
    virtual HGrLightZone LightZone() = 0;
    // Where the character stands and which way it faces; either output may be null.
    virtual void StandPoint(Vec3* position, Vec3* facing) = 0;
    virtual bool LocksCamera() const { return false; }
    virtual uint32_t TextureModeWish() const { return 1; }
    // The scene's own login camera; false when it has none.
    virtual bool CameraPath(float t, Vec3* eye, Vec3* lookAt, float* fov);

    bool IsLoaded() const { return m_loaded != 0; }
    CUiChModel* Selected() const { return m_selected; }
    float WindPhase() const { return m_windPhase; }
    // Grows the wind phase by t and hands the wind to the model layer.
    void UpdateWind(float t);
    // How many reflection passes the scene has drawn (its water asks for one a frame).
    unsigned Reflections() const { return m_reflections; }

protected:
    virtual ~PreEnvironment();
    virtual void ChapterLoad() = 0;
    virtual void ChapterUnload() = 0;
    virtual void ChapterActivate() = 0;
    virtual void ChapterRender(float t, const Vec3& eye, const Vec3& lookAt) = 0;
    virtual void ChapterOnSelect() {}
    virtual bool ChapterCameraPath(float, Vec3*, Vec3*, float*) { return false; }

    CUiChModel* m_selected = nullptr; // not owned
    uint32_t m_started = 0;
    uint32_t m_loaded = 0;
    TArray<HGrModel> m_drawMain{64};
    TArray<HGrModel> m_drawSecond{64}; // drawn over the finished scene (the glass)
    TArray<HGrModel> m_drawFrame{128}; // the sky, then the main list, as the frame draws them
    TArray<Vec3> m_points{21};
    float m_windPhase = 0;
    unsigned m_reflections = 0;
};

// Makes the scene of a "PregameScene" value (not loaded): CPreChapter1 to CPreChapter4, one
// class of shared code with each chapter's content.
PreEnvironment* PreEnvironmentCreate(uint32_t scene);
