// The free developer camera's keys and speed.
#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Camera/GmCamLocal.h"
#include "Vy/Ui/Camera/GmCamera.h"

namespace
{

// Keeps the free camera's held-key mask, speed factor and field of view in file-level state that
// other code reads through getters. A table gives each key its own bit and the bit of its
// opposite; the down and up handlers look keys up there to set and clear the mask. Speed keys
// bypass the table and change only the factor.
struct IGmFreeKey
{
    uint32_t key, bit, pairBit;
};
constexpr IGmFreeKey FREE_KEYS[] = {
    {87, 0x01, 0x02},  {83, 0x02, 0x01},   {65, 0x04, 0x08},   {68, 0x08, 0x04},
    {27, 0x10, 0x20},  {26, 0x20, 0x10},   {0, 0x40, 0},       {81, 0x80, 0x100},
    {69, 0x100, 0x80}, {50, 0x200, 0x400}, {90, 0x400, 0x200},
};
constexpr uint32_t KEY_LOG = 0, KEY_SLOWER = 7, KEY_FASTER = 8;
constexpr float SPEED_STEP = 0.75f;

uint32_t s_freeCamKeys = 0;
float s_speedFactor = 1.0f;
float s_freeFov = 1.3089970f;

const IGmFreeKey* IGmFindKey(uint32_t key)
{
    for (const IGmFreeKey& k : FREE_KEYS)
        if (k.key == key)
            return &k;
    return nullptr;
}

} // namespace

uint32_t GmCamFreeKeys()
{
    return s_freeCamKeys;
}

float GmCamFreeSpeedFactor()
{
    return s_speedFactor;
}

float GmCamFreeFov()
{
    return s_freeFov;
}

void GmCamRegisterDebugKeys(unsigned frameId)
{
    for (const IGmFreeKey& k : FREE_KEYS)
        FrameRegisterKey(frameId, k.key, 4);
    FrameRegisterKey(frameId, KEY_SLOWER, 4);
    FrameRegisterKey(frameId, KEY_FASTER, 4);
}

void GmCamDebugKeyDown(uint32_t key, int* handled)
{
    *handled = 0;
    if (key == KEY_SLOWER || key == KEY_FASTER)
    {
        // Dividing undoes multiplying: two slower presses give 0.5625, and two faster ones return
        // to 1.
        s_speedFactor = key == KEY_SLOWER ? s_speedFactor * SPEED_STEP : s_speedFactor / SPEED_STEP;
        *handled = 1;
        return;
    }
    const IGmFreeKey* k = IGmFindKey(key);
    if (!k)
        return;
    // The latest press of a pair wins. Releasing it does not bring back the other key's bit, even
    // if that key is still down.
    s_freeCamKeys = (s_freeCamKeys | k->bit) & ~k->pairBit;
    *handled = key != KEY_LOG;
}

void GmCamDebugKeyUp(uint32_t key, int* handled)
{
    *handled = 0;
    const IGmFreeKey* k = IGmFindKey(key);
    if (!k)
        return;
    s_freeCamKeys &= ~k->bit;
    *handled = key != KEY_LOG;
}

void GmCamResetDebugKeys()
{
    s_freeCamKeys = 0;
    s_speedFactor = 1.0f;
}
