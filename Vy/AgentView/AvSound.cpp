/*
 * Picks and plays the sounds of footsteps, hits, flights and effects. The play functions turn
 * their arguments into an archive file id or a file name found on the model, then go through
 * s_soundOut, a table of sound calls that tests can replace. Plain sounds are started and their
 * result dropped; keyed ones are started, given their key values and then released. The hit
 * tables, the recent hit count and a scratch file list share one state object, made by
 * AvSoundInitialize or on first need and freed by AvSoundShutdown.
 */
#include "Vy/AgentView/AvSound.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Vy/AgentView/AvTrigger.h"

#include <cmath>

namespace
{

// ---- Tables ----------------------------------------------------------------------------------

// Footstep keys by foot + 2 x (profession - 1) + 20 x (surface - 1). Content binding: the low
// byte is the place in a surface's row, the next the surface (12 sounds as 2).
struct AvFootstepKeys
{
    uint32_t keys[AV_SOUND_FOOTSTEP_KEYS];
    constexpr AvFootstepKeys() : keys()
    {
        for (unsigned i = 0; i < AV_SOUND_FOOTSTEP_KEYS; ++i)
        {
            const unsigned surface = i / 20 + 1;
            // Index 43, for example, is surface 3 and place 3, so its key is 0x5F570303.
            keys[i] = 0x5F570000u | ((surface == 12 ? 2u : surface) << 8) | (i % 20);
        }
    }
};
constexpr AvFootstepKeys s_footstepKeys;

// One sound pair for a bit of the armor flags. The table order is the priority, because
// AvSoundPlayStepLayer stops at the first match.
struct AvStepLayer
{
    uint32_t flag, foot1, foot0;
};
constexpr AvStepLayer s_stepLayers[] = {
    {0x20, 230128, 230139}, {0x2, 230029, 230040}, {0x200, 230095, 230106}, {0x40, 230062, 230073}};

// Hit files of class 3 by target bit position; the other classes' are content bindings in the
// same shape (bit 9 sounds as bit 6 in every class).
constexpr uint32_t s_hitClass3[AV_SOUND_TARGET_BITS] = {78959,  78970, 78981, 78986,  175220,
                                                        111856, 79008, 79019, 175221, 79008};
// Used when neither the model nor the hit table gave a file. Zero means silence; classes 1 to 7
// need no entry because the hit table covers them.
constexpr uint32_t s_hitDefault[AV_SOUND_HIT_CLASSES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860};
// Zero, also for the classes past the listed ones, means the class has no crowd sound.
constexpr uint32_t s_hitCrowd[AV_SOUND_HIT_CLASSES] = {0,      0,      78952, 78953,
                                                       175227, 205545, 0,     35027};
// Per target bit position, the model sound key to try first and the one to try second.
constexpr uint32_t s_hitModelKeys[AV_SOUND_TARGET_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299},
    {0x32F8E42D, 0x4C0EC2AB}, {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43},
    {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE}, {0x300F55E9, 0x314AC299},
    {0x4C0EC2AB, 0x32F8E42D}};
constexpr uint32_t s_modelKeys[AV_SOUND_MODEL_KEYS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                       0x4FA575C2, 0x7F99CF5D, 0x3282286F};
constexpr uint32_t s_effectFiles[SOUND_EFFECTS] = {230194};

constexpr uint32_t IHitFileOfTable(unsigned hitClass, unsigned bit)
{
    // Class 5 with bit 9 gives 240000 + 80 + 6 = 240086.
    const unsigned b = bit == 9 ? 6 : bit;
    return hitClass == 3 ? s_hitClass3[b] : 240000 + hitClass * 16 + b;
}

// ---- State -----------------------------------------------------------------------------------

struct AvHitRate
{
    // A ring of time slots. The slot at oldest begins at slotStart, later slots follow it round
    // the ring, and total stays the sum of counts.
    unsigned counts[AV_SOUND_HIT_SLOTS];
    unsigned oldest;
    double slotStart;
    unsigned total;
};

struct AvSoundState
{
    // Scratch list of AvSoundPickModelFile, empty between calls.
    TArray<const char16_t*> files{8};
    // (class << 16 | target bit) -> file, as {key, file} pairs.
    TArray<uint32_t> hitKeys, hitFiles;
    AvHitRate rate = {};
};

AvSoundState* s_sound;

HSound IPlayAtReal(const char16_t* name, uint32_t flags, const Vec3* position, float parameter)
{
    return SndPlayAt(name, flags, position, parameter);
}

void IReleaseReal(HSound sound)
{
    // Detaching needs a live handle, so it comes before the close.
    SndHandleDetach(sound);
    HandleCloseSafe(sound);
}

const AvSoundOut s_soundLayer = {IPlayAtReal, SndHandleSetKeyValue, IReleaseReal, SndGetQuality};
const AvSoundOut* s_soundOut = &s_soundLayer;

AvSoundState& ISound()
{
    if (!s_sound)
        AvSoundInitialize();
    return *s_sound;
}

uint32_t IControlled(uint32_t flags, bool controlled)
{
    return controlled ? flags | AV_SOUND_PLAY_CONTROLLED : flags;
}

void IPlayIdNow(uint32_t fileId, const Vec3* position, float parameter, bool controlled)
{
    char16_t name[4];
    FileMakeArchivePath(fileId, name);
    s_soundOut->playAt(name, IControlled(AV_SOUND_PLAY_NOW, controlled), position, parameter);
}

uint32_t IHitFile(unsigned hitClass, uint32_t bit)
{
    // The key holds the bit's value, not its position, and must be built just as AvSoundInitialize
    // builds it. A result of 0 means no entry, as for class 0 and classes from 8 up.
    const uint32_t key = hitClass << 16 | bit;
    const AvSoundState& s = ISound();
    for (unsigned i = 0; i < s.hitKeys.Count(); ++i)
        if (s.hitKeys[i] == key)
            return s.hitFiles[i];
    return 0;
}

void ICountHit()
{
    AvHitRate& r = ISound().rate;
    const double now = AvTriggerGetTime();
    unsigned n = 0;
    // A clock that went back (the agent view started again) starts the count afresh too.
    if (now < r.slotStart || now - r.slotStart >= AV_SOUND_HIT_SLOTS * AV_SOUND_HIT_SLOT_SECONDS * 2)
    {
        r = {};
        r.slotStart = now;
    }
    else
    {
        // Slot number of this hit counted from the oldest slot. The test above keeps it below
        // twice the slot count, so the loop makes at most one turn of the ring.
        n = (unsigned)std::floor((now - r.slotStart) / AV_SOUND_HIT_SLOT_SECONDS);
        // Each step drops the oldest slot, takes its hits off the total and reuses it as the
        // newest. With n two past the last slot, three slots are dropped and the hit lands in the
        // last one.
        for (; n >= AV_SOUND_HIT_SLOTS; --n)
        {
            r.slotStart += AV_SOUND_HIT_SLOT_SECONDS;
            r.total -= r.counts[r.oldest];
            r.counts[r.oldest] = 0;
            r.oldest = (r.oldest + 1) % AV_SOUND_HIT_SLOTS;
        }
    }
    ++r.counts[(r.oldest + n) % AV_SOUND_HIT_SLOTS];
    ++r.total;
}

// One set bit of the bits, each as likely.
uint32_t IPickBit(uint32_t bits)
{
    // Clears the lowest set bit skip times, then returns the lowest one left: 0x16 with skip 2
    // loses 0x2 and 0x4 and gives 0x10. The bits must not be 0, since the count is a divisor.
    for (unsigned skip = RandomUnsigned() % MathBitCount(bits); skip; --skip)
        bits &= bits - 1;
    return MathLowBitValue(bits);
}

} // namespace

void AvSoundSetOutForTests(const AvSoundOut* out)
{
    // Only the pointer is kept, so the table must outlive its use; null restores the real layer.
    s_soundOut = out ? out : &s_soundLayer;
}

void AvSoundInitialize()
{
    if (s_sound)
        return;
    s_sound = new AvSoundState;
    // Class 0 is left out because it asks the model first, and classes from 8 up because they play
    // s_hitDefault.
    for (unsigned hitClass = 1; hitClass <= 7; ++hitClass)
    {
        for (unsigned bit = 0; bit < AV_SOUND_TARGET_BITS; ++bit)
        {
            s_sound->hitKeys.Add(hitClass << 16 | 1u << bit);
            s_sound->hitFiles.Add(IHitFileOfTable(hitClass, bit));
        }
    }
    s_sound->rate.slotStart = AvTriggerGetTime();
}

void AvSoundShutdown()
{
    delete s_sound;
    s_sound = nullptr;
}

// Types without a case fall into class 3, which has its own file table. The other results are 8 or
// more and so lead to s_hitDefault: type 3 gives class 9, file 107746.
unsigned AvSoundHitClass(uint32_t type)
{
    switch (type)
    {
        case 3:
            return 9;
        case 4:
            return 12;
        case 5:
            return 13;
        case 6:
            return 8;
        case 7:
            return 10;
        case 8:
            return 14;
        case 11:
            return 11;
        case 13:
            return 10;
        default:
            return 3;
    }
}

uint32_t AvSoundFootstepKey(unsigned foot, unsigned profession, unsigned surface)
{
    if (!profession)
        profession = 2;
    // Foot 1, profession 2, surface 3 gives 1 + 2 + 40 = 43. Foot must be 0 or 1 and profession at
    // most 10, or the index runs into the next surface's row.
    const unsigned index = foot + 2 * (profession - 1) + 20 * (surface - 1);
    return index < AV_SOUND_FOOTSTEP_KEYS ? s_footstepKeys.keys[index] : 0;
}

const char16_t* AvSoundPickModelFile(HModel model, uint32_t key)
{
    TArray<const char16_t*>& files = ISound().files;
    ASSERT_TEXT(!files.Count(), "!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, key, &files);
    const char16_t* file = nullptr;
    if (files.Count())
        file = files[files.Count() == 1 ? 0 : RandomUnsigned() % files.Count()];
    // Emptied for the assert of the next call. The chosen pointer was copied out before, and the
    // list holds only pointers, not the names.
    files.SetCount(0);
    return file;
}

void AvSoundPlayFootstep(HModel model, unsigned foot, unsigned profession, unsigned surface,
                         const Vec3* position, bool controlled)
{
    if (!surface) // a prop without surface flags
        return;
    const uint32_t key = AvSoundFootstepKey(foot, profession, surface);
    if (!key)
        return;
    if (const char16_t* file = AvSoundPickModelFile(model, key))
        AvSoundPlayFile(file, position, controlled);
}

void AvSoundPlayStepLayer(unsigned foot, uint32_t armorFlags, const Vec3* position, bool controlled)
{
    const int quality = s_soundOut->quality();
    // Quality 0 plays no layer, quality 1 only the controlled agent's, and 2 or more everyone's.
    if (quality == 0 || (quality < 2 && !controlled) || foot > 1)
        return;
    for (const AvStepLayer& layer : s_stepLayers)
    {
        if (armorFlags & layer.flag)
        {
            // Flags 0x22 match both 0x20 and 0x2, but only the 0x20 layer sounds.
            IPlayIdNow(foot ? layer.foot1 : layer.foot0, position, 0, controlled);
            return;
        }
    }
}

void AvSoundPlayHit(HModel model, unsigned hitClass, uint32_t targets, const Vec3* position,
                    float parameter, bool heavy, bool fatal, bool controlled)
{
    ASSERT_TEXT(targets, "targets");
    ASSERT_TEXT(hitClass < AV_SOUND_HIT_CLASSES, "hitClass < HIT_CLASSES");
    // Counted before the crowd test, so this hit is part of the total. In a crowd, one hit in six
    // on average adds the crowd sound to its own.
    ICountHit();
    if (ISound().rate.total >= AV_SOUND_CROWD_HITS && s_hitCrowd[hitClass] &&
        RandomUnsigned() % 6 == 0)
        IPlayIdNow(s_hitCrowd[hitClass], position, parameter, false);

    // A hit on several targets sounds for just one of them, picked at random.
    const uint32_t bit = IPickBit(targets);
    const unsigned m = MathHighBitPos(bit);
    const char16_t* file = nullptr;
    uint32_t fileId = 0;
    if (hitClass)
    {
        fileId = IHitFile(hitClass, bit);
    }
    else
    {
        if (m < AV_SOUND_TARGET_BITS && model)
        {
            // Class 0 tries the model's first key, its second, then the fallback key, and at last
            // the class 3 table.
            file = AvSoundPickModelFile(model, s_hitModelKeys[m][0]);
            if (!file)
                file = AvSoundPickModelFile(model, s_hitModelKeys[m][1]);
            if (!file)
                file = AvSoundPickModelFile(model, AV_SOUND_KEY_HIT_FALLBACK);
        }
        if (!file)
            fileId = IHitFile(3, bit);
    }
    if (!file && !fileId)
        fileId = s_hitDefault[hitClass];
    // Declared outside the block below because file may point into it until playAt has run.
    char16_t name[4];
    if (!file)
    {
        // Reached by class 0 when the target bit is beyond the table, as its default is 0 too.
        if (!fileId)
            return;
        FileMakeArchivePath(fileId, name);
        file = name;
    }
    const HSound sound =
        s_soundOut->playAt(file, IControlled(AV_SOUND_PLAY_KEYED, controlled), position, parameter);
    if (heavy)
        s_soundOut->setKey(sound, AV_SOUND_KEY_HIT_HEAVY, 1);
    if (fatal)
        s_soundOut->setKey(sound, AV_SOUND_KEY_HIT_FATAL, 1);
    // Released last, since the keys above are set through this handle.
    s_soundOut->release(sound);
}

void AvSoundPlayFlight(float flightTime, const Vec3* from, const Vec3* to, bool controlled)
{
    // The sound is placed nine tenths of the way to the target.
    const Vec3 at = {from->x + 0.9f * (to->x - from->x), from->y + 0.9f * (to->y - from->y),
                     from->z + 0.9f * (to->z - from->z)};
    char16_t name[4];
    FileMakeArchivePath(AV_SOUND_FILE_FLIGHT, name);
    const HSound sound =
        s_soundOut->playAt(name, IControlled(AV_SOUND_PLAY_KEYED, controlled), &at, 0);
    // A flight of 1 s gives a delay of 780; at 0.32 s or less the lower bound of 100 holds.
    const float ms = (flightTime - 0.22f) * 1000;
    s_soundOut->setKey(sound, AV_SOUND_KEY_FLIGHT_DELAY, ms > 100 ? (int32_t)ms : 100);
    s_soundOut->release(sound);
}

void AvSoundPlayModelKey(HModel model, unsigned index, const Vec3* position, bool controlled)
{
    ASSERT_TEXT(index < AV_SOUND_MODEL_KEYS, "index < MODEL_KEYS");
    if (!model)
        return;
    if (const char16_t* file = AvSoundPickModelFile(model, s_modelKeys[index]))
        AvSoundPlayFile(file, position, controlled);
}

void AvSoundPlayEffect(unsigned effect, const Vec3* position, bool controlled)
{
    ASSERT_TEXT(effect < SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    AvSoundPlayFileId(s_effectFiles[effect], position, controlled);
}

void AvSoundPlayFileId(uint32_t fileId, const Vec3* position, bool controlled)
{
    IPlayIdNow(fileId, position, 0, controlled);
}

void AvSoundPlayFile(const char16_t* file, const Vec3* position, bool controlled)
{
    s_soundOut->playAt(file, IControlled(AV_SOUND_PLAY_NOW, controlled), position, 0);
}

void AvSoundPlayKeyed(uint32_t a, uint32_t b, uint32_t c, const Vec3* position, bool controlled)
{
    char16_t name[4];
    FileMakeArchivePath(AV_SOUND_FILE_KEYED, name);
    const HSound sound =
        s_soundOut->playAt(name, IControlled(AV_SOUND_PLAY_KEYED, controlled), position, 0);
    s_soundOut->setKey(sound, 0x590BA63D, (int32_t)a);
    s_soundOut->setKey(sound, 0x590BC47E, (int32_t)c);
    // Passes the position of the highest set bit, so 0x14 gives 4; b of 0 and b of 1 both give 0.
    s_soundOut->setKey(sound, 0x590BC668, b ? (int32_t)MathHighBitPos(b) : 0);
    s_soundOut->release(sound);
}
