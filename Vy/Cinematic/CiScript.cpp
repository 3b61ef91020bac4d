// Cinematic scripts: parsing, tokens, tracks and the script's life.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Cinematic/CiScriptLocal.h"

#include <cmath>
#include <cstring>

namespace
{
// Only the pointer is kept, so the host's structure must outlive its use here. It may be null;
// each use checks for that.
const CinematicHost* s_ciHost;
std::u16string s_ciSpeech; // the module's speech text

// Degrees to radians within half a turn either way: 270 becomes -pi/2.
float ICiAngle(float degrees)
{
    float angle = std::fmod(degrees * CI_PI / 180.0f, CI_TWO_PI);
    if (angle < -CI_PI)
        angle += CI_TWO_PI;
    else if (angle > CI_PI)
        angle -= CI_TWO_PI;
    return angle;
}

// Statement fields are raw 32-bit words, so floats are stored by their bits. ICiBitsFloat is the
// way back; a plain conversion would give a wrong number.
uint32_t ICiFloatBits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

struct ICiReader
{
    const uint8_t* p;
    const uint8_t* end;

    bool Number(ECiValue type, uint32_t* out)
    {
        const size_t bytes = type == CI_VALUE_B1 ? 1 : type == CI_VALUE_B2 ? 2 : 4;
        // Checked before any byte is read, so on failure neither the position nor the output
        // changes.
        if ((size_t)(end - p) < bytes)
            return false;
        uint32_t v = 0;
        // The lowest byte comes first: 0x10, 0x27 reads as 0x2710, which is 10000.
        for (size_t at = 0; at < bytes; ++at)
            v |= (uint32_t)p[at] << (8 * at);
        p += bytes;
        *out = v;
        return true;
    }
    // Appends the text to the pool and returns an offset, not a pointer, because the pool may move
    // in memory as later strings are added.
    bool String(std::u16string* pool, uint32_t* offset)
    {
        const size_t start = pool->size();
        for (;;)
        {
            if (end - p < 2)
            {
                // Drops the part already appended when the bytes end before the terminator.
                pool->resize(start);
                return false;
            }
            const char16_t c = (char16_t)(p[0] | p[1] << 8);
            p += 2;
            // The terminator is stored as well, so that a pointer to the offset is a complete
            // string by itself.
            pool->push_back(c);
            if (!c)
                break;
        }
        *offset = (uint32_t)start;
        return true;
    }
};

// Reads one statement; false when the bytes run out or the id has no definition.
bool ICiReadStatement(ICiReader* in, bool grouped, CiCliScript* script, CiStatement* out)
{
    uint32_t id = 0;
    if (!in->Number(CI_VALUE_B1, &id))
        return false;
    const CiDefinition* def = CiCommandGetStatement(id);
    if (!def)
        return false;
    *out = {id, 0, 0, 0, 0, 0, 0, 0};
    // The group byte exists only if the header asks for it, and then only in timed statements; 8
    // and 9 never carry one. Other statements are in group 0.
    if (grouped && def->timed && !in->Number(CI_VALUE_B1, &out->group))
        return false;
    for (unsigned at = 0; at < def->count; ++at)
    {
        const CiEntry& entry = def->entries[at];
        uint32_t v = 0;
        if (entry.type == CI_VALUE_STRING ? !in->String(&script->pool, &v) : !in->Number(entry.type, &v))
            return false;
        switch (entry.target)
        {
        case CI_TARGET_TRACK: out->track = v; break;
        // Milliseconds to seconds: 2500 becomes 2.5.
        case CI_TARGET_TIME: out->time = (float)v / 1000.0f; break;
        case CI_TARGET_A: out->a = v; break;
        case CI_TARGET_B: out->b = v; break;
        case CI_TARGET_C: out->c = v; break;
        case CI_TARGET_D: out->d = v; break;
        // Target A is converted as unsigned, while B to D below go through int32_t, so the
        // coordinates in statements 8 and 9 may be negative.
        case CI_TARGET_A_FLOAT: out->a = ICiFloatBits((float)v); break;
        case CI_TARGET_B_FLOAT: out->b = ICiFloatBits((float)(int32_t)v); break;
        case CI_TARGET_C_FLOAT: out->c = ICiFloatBits((float)(int32_t)v); break;
        case CI_TARGET_D_FLOAT: out->d = ICiFloatBits((float)(int32_t)v); break;
        // The cast to a signed byte comes before the conversion: 0xA6 is -90 degrees, not 166.
        case CI_TARGET_A_ANGLE8: out->a = ICiFloatBits(ICiAngle((float)(int8_t)v)); break;
        case CI_TARGET_B_ANGLE16: out->b = ICiFloatBits(ICiAngle((float)(int16_t)v)); break;
        case CI_TARGET_C_ANGLE8: out->c = ICiFloatBits(ICiAngle((float)(int8_t)v)); break;
        case CI_TARGET_END: break;
        }
    }
    return true;
}

float ICiBitsFloat(uint32_t w)
{
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// Skips the header byte and reads statements until the bytes end. An unreadable statement stops
// the reading, as its length is unknown, but those before it are kept and can still be played.
void ICiParse(CiCliScript* script, const uint8_t* bytes, size_t count)
{
    if (!count)
    {
        LogMsg(2, "Invalid cinematic script received");
        return;
    }
    ICiReader in = {bytes + 1, bytes + count};
    const bool grouped = bytes[0] != 0;
    while (in.p < in.end)
    {
        CiStatement s;
        if (!ICiReadStatement(&in, grouped, script, &s))
        {
            LogMsg(2, "Invalid cinematic script received");
            break;
        }
        // Positions are stored while parsing and do not become timed statements, so they are known
        // before any track starts. A token defined twice keeps its last position.
        if (s.kind == 8 || s.kind == 9)
        {
            const float x = ICiBitsFloat(s.b), y = ICiBitsFloat(s.c);
            // Statement 9 has no z of its own and asks the host for the terrain's altitude;
            // without a host function z is 0.
            const float z = s.kind == 8 ? ICiBitsFloat(s.d)
                                        : (CinematicGetHost() && CinematicGetHost()->terrainAltitude
                                               ? CinematicGetHost()->terrainAltitude(x, y)
                                               : 0.0f);
            script->positions[s.a] = {x, y, z};
            continue;
        }
        // A volume fade the sound types cannot take is refused here, not played.
        if (s.kind == 13 && (s.a >= CINE_SOUND_CATEGORIES || s.b > 100))
        {
            LogMsg(2, "Cinematic statement 13 refused (category %u, volume %u)", s.a, s.b);
            continue;
        }
        // Grows the list to the highest track number seen; numbers skipped on the way become empty
        // tracks.
        if (s.track >= script->tracks.size())
            script->tracks.resize(s.track + 1);
        script->statements.push_back(s);
    }
    // Each track is the run of its statements (a track's statements are contiguous).
    for (size_t at = 0; at < script->statements.size();)
    {
        const uint32_t track = script->statements[at].track;
        size_t end = at;
        while (end < script->statements.size() && script->statements[end].track == track)
            ++end;
        script->tracks[track] = {(uint32_t)at, (uint32_t)(end - at)};
        at = end;
    }
}

// Times in a script are relative to the start of their track, so the clock is added: a statement
// at 1.5 in a track started at 10.0 is due at 11.5. Field d is not carried over; the camera kinds
// take it from the statement.
CiEvent ICiEventOf(const CiCliScript* script, const CiStatement& s)
{
    CiEvent e = {};
    e.time = script->time + s.time;
    e.kind = s.kind;
    e.group = s.group;
    e.a = s.a;
    e.b = s.b;
    e.c = s.c;
    return e;
}

// The order matters: the capture may set the field of view from the game, and the line after it
// replaces that with the default.
void ICiStartState(CiCliScript* script)
{
    CiCaptureCamera(script);
    script->fov = script->capturedFov = CI_DEFAULT_FOV;
}
} // namespace

void CinematicSetHost(const CinematicHost* host)
{
    s_ciHost = host;
}

const CinematicHost* CinematicGetHost()
{
    return s_ciHost;
}

// Without a host or its handler the operation is dropped silently, so scripts can be parsed and
// advanced with no host set.
void CiHostOp(const CinematicOp& op)
{
    if (s_ciHost && s_ciHost->op)
        s_ciHost->op(op);
}

// On false the outputs may be unset, so callers must test the result before using them.
bool CiHostAgentView(uint32_t agent, float position[3], float* height)
{
    return s_ciHost && s_ciHost->agentView && s_ciHost->agentView(agent, position, height);
}

// The caller owns the result and hands it back to CiScriptDestroy, which also undoes the two host
// operations below. Invalid bytes still give a script, with whatever was read.
CiCliScript* CiScriptCreate(const uint8_t* bytes, size_t count)
{
    CiCliScript* script = new CiCliScript;
    ICiParse(script, bytes, count);
    CiHostOp({CINE_OP_SOUND_CALLBACK, 0, {1, 0, 0}, {}});
    CiHostOp({CINE_OP_SOUND_KEY, 0, {CINE_SOUND_KEY, 1, 0}, {}});
    return script;
}

void CiScriptDestroy(CiCliScript* script)
{
    if (!script)
        return;
    // Sounds are detached from their agents first, while their handles still stand for playing
    // sounds.
    for (const auto& [sound, agent] : script->attachedSounds)
        CiHostOp({CINE_OP_SOUND_DETACH, agent, {sound, 0, 0}, {}});
    for (uint32_t sound : script->sounds)
        CiHostOp({CINE_OP_SOUND_STOP, 0, {sound, 500, 0}, {}});
    CiHostOp({CINE_OP_SOUND_KEY, 0, {CINE_SOUND_KEY, 0, 0}, {}});
    CiHostOp({CINE_OP_SOUND_CALLBACK, 0, {0, 0, 0}, {}});
    // The agent is looked up at this point, so a token bound twice has its latest agent reset, and
    // that twice.
    for (uint32_t token : script->boundTokens)
    {
        auto it = script->characters.find(token);
        if (it != script->characters.end())
            CiHostOp({CINE_OP_CHAR_CINE_LEVEL, it->second.agent, {0, 0, 0}, {1.0f, 0}});
    }
    // The speech text belongs to the module, not the script; left in place, the callback would
    // show it after the script is gone.
    s_ciSpeech.clear();
    for (unsigned type = 0; type < CI_SOUND_TYPES; ++type)
        CiHostOp({CINE_OP_SOUND_TYPE_SCALE, 0, {type, 250, 0}, {1.0f, 0}});
    delete script;
}

// The volumes have to be read here, before any action can change them, because CiScriptEnd writes
// them back.
void CiScriptStart(CiCliScript* script)
{
    script->flags |= CI_FLAG_STARTED;
    for (unsigned type = 0; type < CI_SOUND_TYPES; ++type)
    {
        script->savedVolume[type] =
            s_ciHost && s_ciHost->soundTypeVolume ? s_ciHost->soundTypeVolume(type) : 1.0f;
        CiHostOp({CINE_OP_SOUND_TYPE_SCALE, 0, {type, 0, 0}, {1.0f, 0}});
    }
    ICiStartState(script);
}

// Queues the track's statements on the present clock. Track 0 goes without the opening camera
// events; the others start each channel from the camera as it is now. A number past the last track
// is ignored.
void CiScriptStartTrack(CiCliScript* script, uint32_t track)
{
    if (track >= script->tracks.size())
        return;
    if (track >= 1)
    {
        // Track 1 restarts the clock and captures the game camera again. This must come before the
        // events below, which copy the time and camera.
        if (track == 1)
        {
            script->time = 0;
            ICiStartState(script);
            script->flags |= CI_FLAG_TRACK1;
        }
        // Gives each channel a starting event at the present camera, so an interpolating first
        // statement has something to start from.
        CiEvent angle = {};
        angle.time = script->time;
        angle.kind = 23;
        angle.angle = script->angle;
        script->angles.push_back(angle);
        CiEvent fov = {};
        fov.time = script->time;
        fov.kind = 25;
        fov.fov = script->fov;
        script->fovs.push_back(fov);
        CiEvent look = {};
        look.time = script->time;
        look.kind = 30;
        // Already marked as resolved, or ICiAdvanceLook would look up position token 0 for it and
        // might replace the point.
        look.flags = CINE_MODE_RESOLVED;
        memcpy(look.point, script->lookAt, sizeof(look.point));
        script->looks.push_back(look);
    }
    const auto [first, count] = script->tracks[track];
    // Events are appended in script order without sorting, and readers look only at the front of
    // each queue. A statement with an earlier time than the one before it would wait behind that
    // one.
    for (uint32_t at = first; at < first + count; ++at)
    {
        const CiStatement& s = script->statements[at];
        CiEvent e = ICiEventOf(script, s);
        switch (s.kind)
        {
        case 23:
        case 24:
            e.angle = {ICiBitsFloat(s.a), ICiBitsFloat(s.b), ICiBitsFloat(s.c), s.d};
            e.flags = CiModeFlags(s.kind, s.d);
            script->angles.push_back(e);
            break;
        case 25:
        case 26:
            // Kind 26 has no angle of its own and is 0 here until ICiFovFromCapture fills it in.
            e.fov = ICiBitsFloat(s.a);
            e.flags = CiModeFlags(s.kind, s.b);
            script->fovs.push_back(e);
            break;
        case 29:
        case 30:
        case 31:
        case 32:
        case 33:
            e.flags = CiModeFlags(s.kind, s.b);
            // The fallback point: if the token cannot be resolved, the camera aims where it did
            // when the track started.
            memcpy(e.point, script->lookAt, sizeof(e.point));
            script->looks.push_back(e);
            break;
        default:
            script->actions.push_back(e);
            break;
        }
    }
    // Gives an idle channel its first current event. A channel already running keeps its own, and
    // ICiTakeDue picks up the new events when they are due.
    const auto take = [](bool* has, CiEvent* cur, std::deque<CiEvent>* list)
    {
        if (!*has && !list->empty())
        {
            *cur = list->front();
            list->pop_front();
            *has = true;
        }
    };
    take(&script->hasAngle, &script->curAngle, &script->angles);
    take(&script->hasFov, &script->curFov, &script->fovs);
    take(&script->hasLook, &script->curLook, &script->looks);
}

// Binding a token again replaces its agent and name. The name is made into a string, so it must
// not be null.
void CiScriptBindCharacter(CiCliScript* script, uint32_t token, uint32_t agent, const char16_t* name)
{
    script->characters[token] = {agent, name};
    script->boundTokens.push_back(token);
}

// The camera channels move before the actions run, so an action that changes characters affects
// look-at points from the next advance on.
void CiScriptAdvance(CiCliScript* script, float seconds)
{
    script->time += seconds;
    CiAdvanceChannels(script);
    while (!script->actions.empty() && script->actions.front().time <= script->time)
    {
        // Copied and removed before it runs, since a group run may insert into the queue or empty
        // it, which would leave a reference dangling.
        const CiEvent action = script->actions.front();
        script->actions.pop_front();
        CiRunAction(script, action);
    }
}

// Ends the script at once: with the actions cleared, CiScriptIsDone is true straight away. The
// camera returns to the captured one.
void CiScriptFinish(CiCliScript* script)
{
    script->flags |= CI_FLAG_END;
    script->angles.clear();
    script->fovs.clear();
    script->actions.clear();
    script->looks.clear();
    script->angle = script->capturedAngle;
    script->fov = script->capturedFov;
    memcpy(script->lookAt, script->capturedLookAt, sizeof(script->lookAt));
    // With no current events the channels do nothing on later advances, so the restored camera
    // stays.
    script->hasAngle = script->hasFov = script->hasLook = false;
}

// Restores volumes only if a statement 13 was played, so a script that left them alone does not
// overwrite them.
void CiScriptEnd(CiCliScript* script)
{
    if (!(script->flags & CI_FLAG_VOLUME_CHANGED))
        return;
    for (unsigned type = 0; type < CI_SOUND_TYPES; ++type)
    {
        CiHostOp({CINE_OP_SOUND_TYPE_VOLUME, 0, {type, 0, 0}, {script->savedVolume[type], 0}});
        CiHostOp({CINE_OP_SOUND_TYPE_SCALE, 0, {type, 0, 0}, {1.0f, 0}});
    }
}

bool CiScriptHasStarted(const CiCliScript* script)
{
    return script->flags & CI_FLAG_STARTED;
}

// The gentle counterpart of CiScriptFinish: pending actions still run when due, and CiScriptIsDone
// waits for the last of them.
void CiScriptRequestEnd(CiCliScript* script)
{
    script->flags |= CI_FLAG_END;
}

bool CiScriptIsDone(const CiCliScript* script)
{
    return (script->flags & CI_FLAG_END) && script->actions.empty();
}

// Hands out the script's own storage, which is valid only as long as the script; the caller must
// not free it.
unsigned CiScriptGetStatements(const CiCliScript* script, const CiStatement** statements)
{
    *statements = script->statements.data();
    return (unsigned)script->statements.size();
}

unsigned CiScriptGetTrackCount(const CiCliScript* script)
{
    return (unsigned)script->tracks.size();
}

unsigned CiScriptGetPendingActions(const CiCliScript* script)
{
    return (unsigned)script->actions.size();
}

float CiScriptGetTime(const CiCliScript* script)
{
    return script->time;
}

bool CiScriptGetPositionToken(const CiCliScript* script, uint32_t token, float point[3])
{
    auto it = script->positions.find(token);
    if (it == script->positions.end())
        return false;
    memcpy(point, it->second.data(), 12);
    return true;
}

// An offset past the pool gives an empty text, so the result is never null. Otherwise it points
// into the pool and lasts as long as the script.
const char16_t* CiScriptGetPoolString(const CiCliScript* script, uint32_t offset)
{
    return offset < script->pool.size() ? script->pool.c_str() + offset : u"";
}

void CiSetSpeech(const std::u16string& text)
{
    s_ciSpeech = text;
}

// Shows the second text of the last kind 41 action for 10000 milliseconds. The text is not
// cleared, so another call shows it again.
void CiScriptSpeechCallback()
{
    if (s_ciSpeech.empty())
        return;
    const CinematicTextMsg payload = {s_ciSpeech.c_str(), 10000};
    FrameBroadcastMsg(CINE_MSG_TEXT, (uintptr_t)&payload, 0);
}
