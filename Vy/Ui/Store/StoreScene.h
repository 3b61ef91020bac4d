// The store window's backdrop: five animated models of which one at a time is faded in, drawn over
// a background colour that glides from one hue to the next, and a flat overlay texture over most
// of the window.
//
// A model fully faded out is still updated (its animation goes on) but not drawn.
//
// The window chooses when the scene changes (each state change and each item whose details are
// shown); the scene chooses what it looks like. Every model's opacity and the colour follow
// critically damped springs towards their targets, so a quick second change blends from where
// the first left off. An item with a scene of its own also sets the music state of its product
// family; the music returns to the store's own state when the scene is released.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Ui.h"

#include "Engine/Frame/FrameContent.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"

constexpr unsigned STORE_SCENE_MODELS = 5;
constexpr uint32_t STORE_SCENE_MUSIC_DEFAULT = 0xf1145736;
constexpr int32_t STORE_SCENE_MUSIC_STATE = 4;
// Units of the window's top kept free of the overlay in the product states.
constexpr float STORE_SCENE_OVERLAY_BAND = 105.0f;

struct StoreSceneChoice
{
    unsigned model;
    float color[3]; // 0-255
    uint32_t music; // 0: the music stays as it is
};

// The scene of a store state with the item whose details are shown (STORE_ITEM_NONE for none).
void StoreSceneChoose(int32_t state, uint32_t detailItem, StoreSceneChoice* out);
// Whether the state shows the overlay, and the band at the top it leaves free.
bool StoreSceneOverlayBand(int32_t state, float* band);

// Where the music state goes (null: the sound layer's).
using StoreSceneMusicProc = void (*)(int32_t state, int32_t value);
void StoreSceneSetMusicProc(StoreSceneMusicProc proc);

// How a backdrop model is loaded (null: from the archive through the model layer).
using StoreSceneModelLoader = HModel (*)(uint32_t fileId);
void StoreSceneSetModelLoader(StoreSceneModelLoader loader);

class CStoreScene
{
public:
    CStoreScene();
    ~CStoreScene();
    CStoreScene(const CStoreScene&) = delete;
    CStoreScene& operator=(const CStoreScene&) = delete;

    // Loads the five models; nothing shows until the first Select.
    void Load();
    // Releases the overlay and the models and restores the store's music.
    void Release();
    void Select(int32_t state, uint32_t detailItem);
    void Step(float seconds);
    void Render(unsigned frameId, const FrameMsgRender3d& msg);
    // Rebuilds the overlay over the frame's client for the state.
    void BuildOverlay(unsigned frameId, int32_t state, const FrameMsgContent& content);

    const UiSpring& Fade(unsigned model) const { return m_fade[model]; }
    const UiSpring3& Color() const { return m_color; }
    bool HasOverlay() const { return (bool)m_overlay; }
    const Rect& OverlayRect() const { return m_overlayRect; }

private:
    HModel m_models[STORE_SCENE_MODELS];
    UiSpring3 m_color;
    UiSpring m_fade[STORE_SCENE_MODELS];
    HGrModel m_overlay;
    Rect m_overlayRect = {};
    TArray<HGrModel> m_parts{16};
    bool m_loaded = false;
};
