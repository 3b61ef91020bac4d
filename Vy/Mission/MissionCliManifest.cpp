/*
 * Takes in map manifests from the server, turns them into file downloads and keeps a saved record
 * of the manifest value last fetched per mission. A manifest arrives as phase messages, each
 * followed by blocks of bytes, and a complete message that decodes the buffers, weighs the new
 * manifest against the running one and starts the request. When the downloads go idle,
 * IDownloadDone may record the value, ask for the next queued mission or report completion,
 * depending on the type. This state lives in the mission context, and ILoad must run before the
 * record's values or mask are used.
 */
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indexed by the type the server sends. A larger priority displaces a running download of a
// smaller one; callbackFlag is passed to whenIdle and matters only where callback is true.
struct ManifestType
{
    uint32_t downloadFlags;
    uint32_t priority;
    bool callback;
    int callbackFlag;
};
const ManifestType s_manifestTypes[MANIFEST_TYPES] = {
    {3, 3, true, 1},
    {17, 2, true, 1},
    {1, 3, false, 1},
    {9, 1, true, 0},
};
// One past the last row, so it marks that no download is tracked and must be ruled out before
// s_manifestTypes is indexed.
constexpr uint32_t MANIFEST_TYPE_NONE = MANIFEST_TYPES;
constexpr uint32_t MANIFEST_FLAG_RESTRICTABLE = 0x8;

enum : uint32_t
{
    RECORD_CHUNK_HEADER = 0,
    RECORD_CHUNK_MASK = 1,
    RECORD_CHUNK_VALUES = 2,
};
constexpr unsigned RECORD_HEADER_BYTES = 12;

// Low-priority requests are refused while the loading screen tracks the download, so a manifest
// that would make one then is dropped as while the module is restricted.
int IDownloadRestricted()
{
    return DownloadIsRestricted() || DownloadIsLoadingScreenActive();
}

constexpr MissionCliDownload DOWNLOAD_MODULE = {DownloadRequestFiles, DownloadWhenIdle,
                                                DownloadCancelWhenIdle, DownloadCancelAll,
                                                IDownloadRestricted};
const MissionCliDownload* s_download;

MissionCliCompositeFilesProc s_compositeFiles;

const MissionCliDownload& IDownload()
{
    return s_download ? *s_download : DOWNLOAD_MODULE;
}

MissionManifestState& IState()
{
    return MissionCliGetContext()->manifest;
}

int IDownloadDone();

// Leaves phaseBytes alone: MissionCliRecvManifestComplete calls this while the new manifest's
// bytes still wait there to be decoded.
void IStopDownload(MissionManifestState& m)
{
    // The callback goes first, because IDownloadDone could record the cancelled manifest's value
    // as fetched.
    IDownload().cancelWhenIdle(IDownloadDone);
    IDownload().cancelAll();
    m.manifestType = MANIFEST_TYPE_NONE;
    m.downloadMission = MISSIONS;
    m.downloadValue = 0;
}

void IClearRecord(MissionManifestRecord& r)
{
    memset(r.values, 0, sizeof(r.values));
    memset(r.mask, 0, sizeof(r.mask));
    r.savedTime = 0;
}

// Does nothing once the loaded flag is set, so callers can run it before each use. A file that is
// missing or refused gives an empty record, marked dirty so that the next save writes one.
void ILoad()
{
    MissionManifestRecord& r = IState().record;
    if (r.flags & MISSION_MANIFEST_LOADED)
        return;
    std::vector<uint8_t> bytes;
    if (MissionCliFileRead(MISSION_MANIFEST_FILE_ID, &bytes) &&
        MissionCliManifestRecordParse(bytes.data(), (unsigned)bytes.size(), &r))
    {
        const uint64_t now = TimeGetRealTime();
        // The mask is believed for one day after savedTime. The second test refuses a time ahead
        // of the clock, for which the unsigned difference would wrap.
        if (now - r.savedTime <= MISSION_MANIFEST_MASK_LIFE && r.savedTime <= now)
            r.flags &= ~MISSION_MANIFEST_DIRTY;
        else
        {
            // Only the mask expires. The values stay, so that MissionCliRecvManifestValues can
            // compare them with the server's and set the bits again without a download.
            memset(r.mask, 0, sizeof(r.mask));
            r.savedTime = now;
            r.flags |= MISSION_MANIFEST_DIRTY;
        }
    }
    else
    {
        IClearRecord(r);
        r.flags |= MISSION_MANIFEST_DIRTY;
    }
    r.flags |= MISSION_MANIFEST_LOADED;
}

void IRecordValue(uint32_t mission, uint32_t value)
{
    if (mission >= MISSIONS)
    {
        LogMsg(LOG_ERROR, "MissionCliManifest: mission %u out of range", mission);
        return;
    }
    MissionManifestRecord& r = IState().record;
    // Mission 13, for example, is bit 5 (0x20) of byte 1.
    const uint8_t bit = (uint8_t)(1u << (mission % 8));
    // An unchanged value costs no file write, but the same value with a clear bit still counts as
    // a change.
    if ((r.mask[mission / 8] & bit) && r.values[mission] == value)
        return;
    r.mask[mission / 8] |= bit;
    r.values[mission] = value;
    r.flags |= MISSION_MANIFEST_DIRTY;
}

// Sends one query per call. IDownloadDone calls this again when a type 3 manifest has finished,
// which walks the queue one mission at a time; an empty queue ends the walk by sending the mask.
void IAskNext()
{
    MissionManifestState& m = IState();
    if (m.missionQueue.empty())
    {
        MissionCliSendMissionMask(MISSION_MASK_BYTES, m.record.mask);
        return;
    }
    const uint32_t mission = m.missionQueue.front();
    m.missionQueue.pop_front();
    MissionCliSendManifestQuery(mission);
}

int IDownloadDone()
{
    if (!PropGetSlot(PROP_SLOT_MISSION))
        return 0;
    MissionCliContext* ctx = MissionCliGetContext();
    MissionManifestState& m = ctx->manifest;
    if (m.manifestType == 3)
    {
        ILoad();
        IRecordValue(m.downloadMission, m.downloadValue);
        MissionCliManifestSave();
        IAskNext();
    }
    else if (m.manifestType == 0)
    {
        // The value is recorded for a game map only, but the done message below goes out on other
        // maps too.
        if (ctx->map == MISSION_MAP_GAME)
        {
            ILoad();
            IRecordValue(m.downloadMission, m.downloadValue);
            MissionCliManifestSave();
            if (!m.skillFileIds.empty())
            {
                // The payload points into skillFileIds, so the list is cleared after the broadcast
                // has returned.
                const uintptr_t payload[2] = {m.skillFileIds.size(), (uintptr_t)m.skillFileIds.data()};
                FrameBroadcastMsg(MISSION_MSG_SKILL_FILES, (uintptr_t)payload, 0);
                m.skillFileIds.clear();
            }
        }
        MissionCliSendManifestDone();
    }
    m.manifestType = MANIFEST_TYPE_NONE;
    m.downloadMission = MISSIONS;
    m.downloadValue = 0;
    return 1;
}

void IDropBuffers(MissionManifestState& m)
{
    m.phaseBytes[0].Clear();
    m.phaseBytes[1].Clear();
}

struct MsgPhase
{
    uint32_t id;
    uint32_t phase;
};
struct MsgBytes
{
    uint32_t id;
    uint32_t count;
    uint8_t bytes[1024];
};
struct MsgComplete
{
    uint32_t id;
    uint32_t type;
    uint32_t mission;
    uint32_t value;
};
struct MsgValues
{
    uint32_t id;
    uint32_t count;
    struct
    {
        uint32_t mission;
        uint32_t value;
    } pairs[16];
};
} // namespace

void MissionCliSetDownload(const MissionCliDownload* download)
{
    s_download = download;
}

// The leading u16 is only tested for zero; the number of ids follows from the bytes. After a cut,
// ids keeps what was decoded before it. Example: 02 00, 64 00 00 00, 00, FE 0A 00 gives 100, then
// 100 + 0 + 1 = 101, then 101 + 10 + 255 = 366.
bool MissionCliManifestDecode(const uint8_t* bytes, unsigned count, std::vector<uint32_t>* ids)
{
    ids->clear();
    if (count < 2 || !LeLoad16(bytes))
        return true;
    if (count < 6)
        return false;
    uint32_t id = LeLoad32(bytes + 2);
    ids->push_back(id);
    unsigned at = 6;
    while (at < count)
    {
        const uint8_t b = bytes[at];
        if (b <= 253)
        {
            id += b + 1u;
            at += 1;
        }
        else if (b == 254)
        {
            if (count - at < 3)
                return false;
            id += LeLoad16(bytes + at + 1) + 255u;
            at += 3;
        }
        else
        {
            if (count - at < 5)
                return false;
            id += LeLoad32(bytes + at + 1);
            at += 5;
        }
        ids->push_back(id);
    }
    return true;
}

// Writes the three chunks that MissionCliManifestRecordParse checks, with numbers in little-endian
// order. The flags are not stored, as they describe the copy in memory.
void MissionCliManifestRecordBuild(const MissionManifestRecord& r, TArray<uint8_t>* out)
{
    HRiff riff = RiffCreate(MISSION_MANIFEST_RIFF_TYPE);
    TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, RECORD_CHUNK_HEADER);
    chunk->SetCount(RECORD_HEADER_BYTES);
    LeStore64(chunk->Ptr(), r.savedTime);
    LeStore32(chunk->Ptr() + 8, MISSIONS);
    RiffChunkEndWrite(riff, RECORD_CHUNK_HEADER);
    chunk = RiffChunkBeginWrite(riff, RECORD_CHUNK_MASK);
    chunk->Append(r.mask, MISSION_MASK_BYTES);
    RiffChunkEndWrite(riff, RECORD_CHUNK_MASK);
    chunk = RiffChunkBeginWrite(riff, RECORD_CHUNK_VALUES);
    chunk->SetCount(MISSIONS * 4);
    for (unsigned i = 0; i < MISSIONS; ++i)
        LeStore32(chunk->Ptr() + 4 * i, r.values[i]);
    RiffChunkEndWrite(riff, RECORD_CHUNK_VALUES);
    RiffSave(riff, out);
    HandleClose(riff);
}

// Writes to out only after the checks have passed, so a refused file leaves it as it was. The
// flags are not touched in either case.
bool MissionCliManifestRecordParse(const void* bytes, unsigned count, MissionManifestRecord* out)
{
    if (!bytes || RiffGetType(bytes, count) != MISSION_MANIFEST_RIFF_TYPE)
        return false;
    // The riff is opened without a copy, so the caller's bytes must stay valid until HandleClose.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, count, bytes);
    if (!riff)
        return false;
    unsigned headerBytes = 0, maskBytes = 0, valueBytes = 0;
    const uint8_t* header = (const uint8_t*)RiffChunkLock(riff, RECORD_CHUNK_HEADER, &headerBytes);
    const uint8_t* mask = (const uint8_t*)RiffChunkLock(riff, RECORD_CHUNK_MASK, &maskBytes);
    const uint8_t* values = (const uint8_t*)RiffChunkLock(riff, RECORD_CHUNK_VALUES, &valueBytes);
    // Sizes must match exactly, since the copies below read fixed amounts. 877 missions need 110
    // mask bytes; the field has 112.
    const bool ok = header && mask && values && headerBytes == RECORD_HEADER_BYTES &&
                    LeLoad32(header + 8) == MISSIONS && maskBytes == MISSION_MASK_BYTES &&
                    valueBytes == MISSIONS * 4;
    if (ok)
    {
        out->savedTime = LeLoad64(header);
        memcpy(out->mask, mask, MISSION_MASK_BYTES);
        for (unsigned i = 0; i < MISSIONS; ++i)
            out->values[i] = LeLoad32(values + 4 * i);
    }
    if (header)
        RiffChunkUnlock(riff, RECORD_CHUNK_HEADER);
    if (mask)
        RiffChunkUnlock(riff, RECORD_CHUNK_MASK);
    if (values)
        RiffChunkUnlock(riff, RECORD_CHUNK_VALUES);
    HandleClose(riff);
    return ok;
}

// Answers true when there is nothing to write, which includes a record not loaded yet. That test
// keeps the blank record left by MissionCliManifestReset from overwriting the file.
bool MissionCliManifestSave()
{
    MissionManifestRecord& r = IState().record;
    if (!(r.flags & MISSION_MANIFEST_LOADED) || !(r.flags & MISSION_MANIFEST_DIRTY))
        return true;
    TArray<uint8_t> image(256);
    MissionCliManifestRecordBuild(r, &image);
    // Clean only once the file holds it: a failed write is tried again at the next save.
    if (!MissionCliFileWrite(MISSION_MANIFEST_FILE_ID, image.Ptr(), image.Count()))
    {
        LogMsg(LOG_DEBUG, "MissionCli: the manifest record could not be written");
        return false;
    }
    r.flags &= ~MISSION_MANIFEST_DIRTY;
    return true;
}

// The order matters: the running download is stopped before its state is wiped, and the record is
// saved before it is cleared, or unsaved changes would be lost.
void MissionCliManifestReset()
{
    MissionManifestState& m = IState();
    if (m.manifestType != MANIFEST_TYPE_NONE)
        IStopDownload(m);
    m.manifestType = MANIFEST_TYPE_NONE;
    m.downloadMission = MISSIONS;
    m.downloadValue = 0;
    MissionCliManifestSave();
    // Cleared in memory; the next use loads the file again.
    IClearRecord(m.record);
    // Assigned, not or-ed: this drops the loaded flag, which makes ILoad read the file next time.
    m.record.flags = MISSION_MANIFEST_DIRTY;
}

// Built once and then kept. MissionCliRecvManifestComplete searches it by bisection, so it must be
// filled and sorted before a game map's manifest arrives, or no skill files are picked out.
void MissionCliBuildSkillFileSet()
{
    MissionManifestState& m = IState();
    if (!m.skillFileSet.empty())
        return;
    for (unsigned skill = 0; skill < SKILLS; ++skill)
    {
        const ConstSkillData* row = ConstSkillGetData(skill);
        for (uint32_t id : {row->icon, row->iconLarge, row->iconRegional})
            if (id)
                m.skillFileSet.push_back(id);
    }
    std::sort(m.skillFileSet.begin(), m.skillFileSet.end());
    m.skillFileSet.erase(std::unique(m.skillFileSet.begin(), m.skillFileSet.end()), m.skillFileSet.end());
}

namespace
{
void ISetLanguage(uint32_t language, uint32_t msgId)
{
    if (language > 10)
        return;
    if (MissionCliIsConnected())
    {
        const uint32_t msg[2] = {msgId, language};
        MissionCliSend(msg, sizeof(msg));
    }
    // Without the load, the save below would do nothing and a later load would bring the old mask
    // back from the file.
    ILoad();
    MissionManifestRecord& r = IState().record;
    memset(r.mask, 0, sizeof(r.mask));
    r.savedTime = TimeGetRealTime();
    r.flags |= MISSION_MANIFEST_DIRTY;
    MissionCliManifestSave();
}
} // namespace

void MissionCliSetTextLanguage(uint32_t language)
{
    ISetLanguage(language, 148);
}

void MissionCliSetAudioLanguage(uint32_t language)
{
    ISetLanguage(language, 149);
}

void MissionCliSendManifestDone()
{
    const uint32_t id = 136;
    MissionCliSend(&id, sizeof(id));
}

// The message has a fixed size: count tells how many mask bytes are meant, and the rest are zero.
void MissionCliSendMissionMask(unsigned bytes, const uint8_t* mask)
{
    if (bytes > MISSION_MASK_BYTES)
    {
        LogMsg(LOG_ERROR, "MissionCliSendMissionMask: %u bytes", bytes);
        return;
    }
    struct
    {
        uint32_t id;
        uint32_t count;
        uint8_t mask[MISSION_MASK_BYTES];
    } msg{};
    msg.id = 146;
    msg.count = bytes;
    memcpy(msg.mask, mask, bytes);
    MissionCliSend(&msg, sizeof(msg));
}

void MissionCliSendManifestQuery(uint32_t mission)
{
    const uint32_t msg[2] = {147, mission};
    MissionCliSend(msg, sizeof(msg));
}

uint32_t MissionCliManifestGetValue(uint32_t mission)
{
    ILoad();
    return mission < MISSIONS ? IState().record.values[mission] : 0;
}

int MissionCliManifestIsCurrent(uint32_t mission)
{
    ILoad();
    return mission < MISSIONS && (IState().record.mask[mission / 8] >> (mission % 8) & 1);
}

uint32_t MissionCliManifestGetFlags()
{
    return IState().record.flags;
}

uint32_t MissionCliManifestGetType()
{
    return IState().manifestType;
}

uint32_t MissionCliManifestGetMission()
{
    return IState().downloadMission;
}

// Works in an outpost for a player who is not observing. The load comes first because an empty
// queue makes IAskNext send the mask at once.
void MissionCliManifestStartQueue()
{
    MissionCliContext* ctx = MissionCliGetContext();
    if (ctx->map != MISSION_MAP_OUTPOST || (ctx->playerFlags & PLAYER_FLAG_OBSERVER))
        return;
    ILoad();
    IAskNext();
}

// ---- Handlers ---------------------------------------------------------------------------------

int MissionCliRecvManifestPhase(const void* msg, void*)
{
    const uint32_t phase = ((const MsgPhase*)msg)->phase;
    // Two buffers exist, so a phase above 1 is refused before it is used as an index. A repeated
    // phase message starts its buffer afresh.
    if (phase > 1)
    {
        LogMsg(LOG_ERROR, "MissionCliManifest: phase %u", phase);
        return 1;
    }
    MissionManifestState& m = IState();
    m.phaseBytes[phase].Clear();
    m.downloadPhase = phase;
    return 1;
}

int MissionCliRecvManifestBytes(const void* msg, void*)
{
    const MsgBytes* in = (const MsgBytes*)msg;
    MissionManifestState& m = IState();
    if (m.downloadPhase > 1)
    {
        LogMsg(LOG_ERROR, "MissionCliManifest: bytes without a phase");
        return 1;
    }
    m.phaseBytes[m.downloadPhase].Append(in->bytes, std::min<uint32_t>(in->count, sizeof(in->bytes)));
    return 1;
}

// The buffers are emptied on each way out, so the bytes of a refused manifest cannot end up in the
// next one.
int MissionCliRecvManifestComplete(const void* msg, void*)
{
    const MsgComplete* in = (const MsgComplete*)msg;
    MissionCliContext* ctx = MissionCliGetContext();
    MissionManifestState& m = ctx->manifest;
    m.downloadPhase = MANIFEST_PHASE_NONE;
    if (in->type >= MANIFEST_TYPES || in->mission >= MISSIONS)
    {
        LogMsg(LOG_ERROR, "MissionCliManifest: type %u, mission %u", in->type, in->mission);
        IDropBuffers(m);
        return 1;
    }
    const ManifestType& type = s_manifestTypes[in->type];
    if ((type.downloadFlags & MANIFEST_FLAG_RESTRICTABLE) && IDownload().isRestricted())
    {
        IDropBuffers(m);
        return 1;
    }
    if (m.manifestType != MANIFEST_TYPE_NONE)
    {
        const uint32_t running = s_manifestTypes[m.manifestType].priority;
        // With type 1 (priority 2) running, type 0 (3) stops it and type 3 (1) is dropped. Equal
        // priorities do neither: the running requests go on and the fields below take the new
        // manifest's values.
        if (running < type.priority)
            IStopDownload(m);
        else if (running > type.priority)
        {
            IDropBuffers(m);
            return 1;
        }
    }
    std::vector<uint32_t> files, items;
    if (!MissionCliManifestDecode(m.phaseBytes[1].Ptr(), m.phaseBytes[1].Count(), &files) ||
        !MissionCliManifestDecode(m.phaseBytes[0].Ptr(), m.phaseBytes[0].Count(), &items))
        LogMsg(LOG_ERROR, "MissionCliManifest: manifest bytes end inside a step");
    // The composite item ids of phase 0 name model files that the composite models resolve; an
    // outpost's full manifest fetches every composite item's files.
    if (s_compositeFiles)
        s_compositeFiles((unsigned)items.size(), items.data(), in->type == 0 && ctx->map == MISSION_MAP_OUTPOST,
                         &files);
    if (in->type != 2 && ctx->map == MISSION_MAP_GAME)
        for (uint32_t id : files)
            if (std::binary_search(m.skillFileSet.begin(), m.skillFileSet.end(), id))
                m.skillFileIds.push_back(id);
    // Set before whenIdle is called, because IDownloadDone reads these three fields.
    m.downloadValue = in->value;
    m.downloadMission = in->mission;
    m.manifestType = in->type;
    IDownload().request((unsigned)files.size(), files.data(), type.downloadFlags);
    IDropBuffers(m);
    if (type.callback)
        IDownload().whenIdle(IDownloadDone, type.callbackFlag);
    else
    {
        // No callback will report the end of this download, so it is not tracked as running and
        // cannot hold back a later manifest.
        m.manifestType = MANIFEST_TYPE_NONE;
        m.downloadMission = MISSIONS;
        m.downloadValue = 0;
    }
    return 1;
}

// Compares the server's values with the stored ones, whatever the mask says: a match sets the mask
// bit, a difference queues the mission for a query. With 7 stored for mission 13, a 7 marks it
// current and an 8 queues it.
int MissionCliRecvManifestValues(const void* msg, void*)
{
    const MsgValues* in = (const MsgValues*)msg;
    ILoad();
    MissionManifestState& m = IState();
    const unsigned count = std::min<uint32_t>(in->count, 16);
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t mission = in->pairs[i].mission;
        if (mission >= MISSIONS)
        {
            LogMsg(LOG_ERROR, "MissionCliManifest: values of mission %u", mission);
            continue;
        }
        if (in->pairs[i].value == m.record.values[mission])
            IRecordValue(mission, in->pairs[i].value);
        else
            m.missionQueue.push_back(mission);
    }
    // One save covers the whole batch, before the first query or the mask goes out.
    MissionCliManifestSave();
    IAskNext();
    return 1;
}

void MissionCliSetCompositeFilesProc(MissionCliCompositeFilesProc proc)
{
    s_compositeFiles = proc;
}
