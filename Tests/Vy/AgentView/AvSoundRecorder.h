// A recorder in place of the sound layer for the agent view's sounds: every sound played, with
// its flags, point, parameter and the keys set on it, and a sound quality the test sets.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Vy/AgentView/AvSound.h"

#include <map>
#include <string>
#include <vector>

struct AvPlayedSound
{
    std::u16string name;
    uint32_t flags;
    Vec3 position;
    float parameter;
    std::map<uint32_t, int32_t> keys;
    bool released = false;
};

struct AvSoundRecord
{
    std::vector<AvPlayedSound> played;
    int quality = 3;
};

inline AvSoundRecord& AvSounds()
{
    static AvSoundRecord s_record;
    return s_record;
}

// The sound's handle is its place in the record, plus one.
inline const AvSoundOut* AvSoundRecorder()
{
    static const AvSoundOut s_out = {
        [](const char16_t* name, uint32_t flags, const Vec3* position, float parameter)
        {
            AvSounds().played.push_back({name, flags, *position, parameter, {}});
            HSound handle;
            handle.rec = (HandleRec*)(uintptr_t)AvSounds().played.size();
            return handle;
        },
        [](HSound sound, uint32_t key, int32_t value)
        { AvSounds().played.at((uintptr_t)sound.rec - 1).keys[key] = value; },
        [](HSound sound) { AvSounds().played.at((uintptr_t)sound.rec - 1).released = true; },
        []() { return AvSounds().quality; },
    };
    return &s_out;
}

// The archive name of a file id as the sound layer receives it.
inline std::u16string AvSoundFileName(uint32_t fileId)
{
    char16_t name[4];
    FileMakeArchivePath(fileId, name);
    return name;
}
