// Map manifests: lists of archive files a map needs, sent by the game server in two phases (item
// ids, then file ids), turned into a download request of the manifest type's priority; and, per
// mission, the version value of the last manifest fetched, kept in archive file 5 so that the
// server only sends manifests the client lacks. The record is loaded on first use and saved after
// each change; it stays dirty until a save has been written.
//
// Threads: the game client's event-context thread; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vy/Const/ConstMission.h"

#include <vector>

constexpr unsigned MISSION_MASK_BYTES = 112;
constexpr uint32_t MISSION_MANIFEST_FILE_ID = 5;
constexpr unsigned MISSION_MANIFEST_RIFF_TYPE = 4;
constexpr unsigned MANIFEST_TYPES = 4;
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr uint64_t MISSION_MANIFEST_MASK_LIFE = 864000000000ull; // one day in 100-ns units

enum : uint32_t
{
    MISSION_MANIFEST_DIRTY = 0x2,
    MISSION_MANIFEST_LOADED = 0x4,
};

// Interface message: the skill files of a game map's manifest, {count, file-id array}.
constexpr uint32_t MISSION_MSG_SKILL_FILES = 0x10000113;

// The per-mission manifest values, saved in the data archive: values[mission], and bit
// (mission % 8) of mask[mission / 8] set while that value is known current.
struct MissionManifestRecord
{
    uint32_t values[MISSIONS];
    uint32_t flags; // MISSION_MANIFEST_DIRTY, MISSION_MANIFEST_LOADED
    uint64_t savedTime; // FILETIME of the mask's last reset
    uint8_t mask[MISSION_MASK_BYTES];
};

// The download module as manifests use it (tests replace it).
struct MissionCliDownload
{
    uint32_t (*request)(unsigned count, const uint32_t* ids, uint32_t flags);
    int (*whenIdle)(int (*proc)(), int onComplete);
    void (*cancelWhenIdle)(int (*proc)());
    void (*cancelAll)();
    int (*isRestricted)();
};
// Null: the download module's own functions.
void MissionCliSetDownload(const MissionCliDownload* download);

// The composite models' share of a manifest: appends the model files of the composite items
// (phase 0) and, with allItems, of every composite item first. Null: composite items are dropped.
using MissionCliCompositeFilesProc = void (*)(unsigned count, const uint32_t* items, bool allItems,
                                              std::vector<uint32_t>* files);
void MissionCliSetCompositeFilesProc(MissionCliCompositeFilesProc proc);

// Decodes one phase's bytes: u16 count, u32 first id, then steps (<= 253: +b+1; 254: +u16+255;
// 255: +u32). A step cut by the end of the bytes ends the list (logged). Answers false when the
// bytes were cut.
bool MissionCliManifestDecode(const uint8_t* bytes, unsigned count, std::vector<uint32_t>* ids);

void MissionCliManifestReset();
void MissionCliBuildSkillFileSet();
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
void MissionCliSendManifestDone();
void MissionCliSendMissionMask(unsigned bytes, const uint8_t* mask);
void MissionCliSendManifestQuery(uint32_t mission);

// The record (loaded on first use): a mission's stored value, whether its mask bit is set, and
// the flags (dirty, loaded).
uint32_t MissionCliManifestGetValue(uint32_t mission);
int MissionCliManifestIsCurrent(uint32_t mission);
uint32_t MissionCliManifestGetFlags();
// Saves when loaded and dirty; answers false when the write failed (the record stays dirty).
bool MissionCliManifestSave();
// The download in progress: its type (4 none) and mission (877 none).
uint32_t MissionCliManifestGetType();
uint32_t MissionCliManifestGetMission();

// The record file's image (for tests and the fuzz target): Parse answers false for a file that is
// not a record of 877 missions.
void MissionCliManifestRecordBuild(const MissionManifestRecord& record, TArray<uint8_t>* out);
bool MissionCliManifestRecordParse(const void* bytes, unsigned count, MissionManifestRecord* out);
