// The actions of cinematic scripts: texts and fades for the interface, sounds, the characters of
// the agent view, the map's environment and terrain, post-processing, and group runs.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Cinematic/CiScriptLocal.h"

#include <cstring>

namespace
{
struct ICiFade
{
    uint8_t red, green, blue, alpha;
    uint32_t mode;
};
// Scripts pick an entry by number, so the order is part of the script format. The index checks in
// CiRunAction compare with 9 and must follow any change in size. Entry 0, opaque black, is also
// the fallback for kinds 11 and 12.
const ICiFade s_ciFades[10] = {
    {0, 0, 0, 255, 7},     {0, 24, 3, 140, 7},    {0, 0, 0, 85, 7},       {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},     {255, 85, 0, 20, 4},   {240, 0, 80, 90, 4},    {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

uint32_t ICiColor(const ICiFade& fade)
{
    // Packs alpha into the top byte, then red, green and blue: entry 1 (0, 24, 3, alpha 140)
    // becomes 0x8C001803.
    return (uint32_t)fade.alpha << 24 | (uint32_t)fade.red << 16 | (uint32_t)fade.green << 8 | fade.blue;
}

// The agent of a character token, 0 when the token is not bound.
uint32_t ICiAgent(const CiCliScript* script, uint32_t token)
{
    auto it = script->characters.find(token);
    return it == script->characters.end() ? 0 : it->second.agent;
}

// The result points into the script's character map, so it must not be kept once that entry is
// gone.
const CiCharToken* ICiToken(const CiCliScript* script, uint32_t token)
{
    auto it = script->characters.find(token);
    return it == script->characters.end() ? nullptr : &it->second;
}

// Takes at most four values, the size of the payload; those not given stay 0. The payload is a
// local array, so a receiver has to read it during the broadcast.
void ICiBroadcastFloats(uint32_t msg, std::initializer_list<float> values)
{
    float payload[4] = {};
    unsigned at = 0;
    for (float v : values)
        payload[at++] = v;
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

// A character decides the place of the sound before a position token does, and ~0u for pt means no
// position. With neither, or when the lookup fails, the host gets a null point.
void ICiPlay(CiCliScript* script, uint32_t file, uint32_t flags, uint32_t volume, const CiCharToken* ct, uint32_t pt,
             bool attach)
{
    const CinematicHost* host = CinematicGetHost();
    if (!host || !host->playSound)
        return;
    float point[3];
    const float* at = nullptr;
    uint32_t soundFlags = flags | 0x2000;
    if (ct)
    {
        // Applies to a character's sound with neither of the two low flag bits: kind 19 passes 4
        // and gets the extra bit, kind 15 passes 1 and does not.
        if (!(flags & 3))
            soundFlags |= 0x10000;
        float height;
        if (CiHostAgentView(ct->agent, point, &height))
            at = point;
    }
    else if (pt != ~0u && CiScriptGetPositionToken(script, pt, point))
        at = point;
    const uint32_t sound = host->playSound(file, soundFlags, at);
    if (!sound)
        return;
    // The volume is a percentage and 100 needs no operation; 40 is sent as 0.4.
    if (volume < 100)
        CiHostOp({CINE_OP_SOUND_VOLUME, 0, {sound, 0, 0}, {volume * 0.01f, 0}});
    // CiScriptDestroy stops the sounds in this list, so each handle the host returned must be in
    // it.
    script->sounds.push_back(sound);
    // Attaching needs the agent's view to have succeeded above. The recorded pair lets
    // CiScriptDestroy detach the sound before stopping it.
    if (attach && ct && at)
    {
        CiHostOp({CINE_OP_SOUND_ATTACH, ct->agent, {sound, 0, 0}, {}});
        script->attachedSounds.push_back({sound, ct->agent});
    }
}

// An unbound token gives the bare text, without the name and colon in front.
std::u16string ICiSpeech(const CiCliScript* script, uint32_t token, uint32_t offset)
{
    const CiCharToken* t = ICiToken(script, token);
    std::u16string text = t ? t->name + u": " : u"";
    return text + CiScriptGetPoolString(script, offset);
}

// Schedules the statements of the action's group as actions after it.
void ICiRunGroup(CiCliScript* script, const CiEvent& action)
{
    // Statements of the group with other kinds, the camera kinds among them, are passed over. Kind
    // 90 is listed, so a group can run groups in turn.
    static const uint32_t kKinds[] = {1, 10, 11, 12, 34, 40, 41, 50, 51, 54, 55, 56, 57, 58, 76, 89, 90};
    for (const CiStatement& s : script->statements)
    {
        if (s.group != action.group)
            continue;
        bool listed = false;
        for (uint32_t kind : kKinds)
            listed |= kind == s.kind;
        if (!listed)
            continue;
        // The count adds up over the group runs of the script, not for one run, so many small runs
        // reach the limit too.
        if (++script->groupEvents > CINE_GROUP_EVENT_LIMIT)
        {
            // Nested group runs double with every level: stop the script instead.
            LogMsg(2, "Cinematic group %u schedules more than %u actions: script stopped", action.group,
                   CINE_GROUP_EVENT_LIMIT);
            // This empties the action queue. The loop and the action stay valid, since the
            // statements are not touched and CiScriptAdvance passes its own copy of the action.
            CiScriptFinish(script);
            return;
        }
        CiEvent e = {};
        // Counts from the time the action was due, not from the script's clock, so a long frame
        // does not shift the group: an action due at 2.0 puts a statement of 0.5 at 2.5.
        e.time = action.time + s.time;
        e.kind = s.kind;
        e.group = s.group;
        e.a = s.kind == 90 ? s.a - 1 : s.a;
        e.b = s.b;
        e.c = s.c;
        auto at = script->actions.begin();
        // Goes in before the first later action, so equal times keep the order of scheduling. If
        // the new action is already due, CiScriptAdvance still runs it in the same pass.
        while (at != script->actions.end() && at->time <= e.time)
            ++at;
        script->actions.insert(at, e);
    }
}
} // namespace

// Kinds that broadcast, play or change the script return from their case; those that fill op break
// out and share the one CiHostOp at the end.
void CiRunAction(CiCliScript* script, const CiEvent& e)
{
    CinematicOp op = {};
    // Field a is looked up as a character token for all kinds, though in many it is something
    // else. Kinds such as 82 to 86 and 89 therefore replace op as a whole, which sets the agent
    // back to 0.
    op.agent = ICiAgent(script, e.a);
    switch (e.kind)
    {
    case 10:
        ICiBroadcastFloats(CINE_MSG_FADE_7C, {e.a / 1000.0f});
        return;
    case 11:
    case 12:
    {
        // Kind 11 has no index and takes entry 0; kind 12 takes entry b, or entry 0 when b is
        // above 9.
        const ICiFade fade = e.kind == 12 && e.b <= 9 ? s_ciFades[e.b] : s_ciFades[0];
        const CinematicFadeMsg payload = {e.a / 1000.0f, ICiColor(fade), fade.mode};
        FrameBroadcastMsg(CINE_MSG_FADE, (uintptr_t)&payload, 0);
        return;
    }
    case 13:
    {
        // Script categories are not the host's sound types: category 2 is type 3, and type 2
        // cannot be reached from a script.
        static const uint32_t kTypes[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
        if (e.a >= CINE_SOUND_CATEGORIES || e.b > 100)
            return; // refused when parsed
        CiHostOp({CINE_OP_SOUND_TYPE_SCALE, 0, {kTypes[e.a], e.c, 0}, {e.b * 0.01f, 0}});
        // Without this flag CiScriptEnd leaves the volumes alone.
        script->flags |= CI_FLAG_VOLUME_CHANGED;
        return;
    }
    case 14: ICiPlay(script, e.a, 1, e.b, nullptr, ~0u, false); return;
    // The kinds with a place, 15, 17 and 19, hold the token in a and move file and volume on to b
    // and c.
    case 15: ICiPlay(script, e.b, 1, e.c, ICiToken(script, e.a), ~0u, false); return;
    case 16: ICiPlay(script, e.a, 3, e.b, nullptr, ~0u, false); return;
    case 17: ICiPlay(script, e.b, 1, e.c, nullptr, e.a, false); return;
    case 18: ICiPlay(script, e.a, 4, e.b, nullptr, ~0u, false); return;
    case 19: ICiPlay(script, e.b, 4, e.c, ICiToken(script, e.a), ~0u, true); return;
    case 20:
        CiHostOp({CINE_OP_ENV_FADE, 0, {e.a, e.b, 0}, {e.c / 1000.0f, 0}});
        return;
    case 21:
        // The percentage is scaled to a range of 32: 50 gives 16. The second value goes from
        // milliseconds to seconds.
        ICiBroadcastFloats(CINE_MSG_VALUE_71, {e.a * 0.01f * 32, (float)e.b / 1000.0f});
        return;
    case 22:
        ICiBroadcastFloats(CINE_MSG_VALUE_72, {(float)e.a, e.b * 0.01f, (float)e.c / 1000.0f});
        return;
    case 27:
    {
        float point[3], height = 0;
        // CiScriptCamera subtracts this offset from the camera's z: a character 100 high gives 20,
        // one 80 high gives 0. It stays in force until kind 28 or another kind 27.
        if (op.agent && CiHostAgentView(op.agent, point, &height))
            script->heightOffset = height - 80;
        else
            LogMsg(1, "Character token %d invalid agent", (int)e.a);
        return;
    }
    case 28:
        script->heightOffset = 0;
        return;
    case 34:
    {
        // Field b is in seconds and the message takes milliseconds, so 3 is sent as 3000.
        const CinematicTextMsg payload = {CiScriptGetPoolString(script, e.a), e.b * 1000};
        FrameBroadcastMsg(CINE_MSG_TEXT, (uintptr_t)&payload, 0);
        return;
    }
    case 40:
    case 41:
    {
        // The payload holds a bare pointer into this string, so the string needs a name and must
        // live until the broadcast returns.
        const std::u16string text = ICiSpeech(script, e.a, e.b);
        const CinematicTextMsg payload = {text.c_str(), 10000};
        FrameBroadcastMsg(CINE_MSG_TEXT, (uintptr_t)&payload, 0);
        // The second text is not shown now; it waits in the module for CiScriptSpeechCallback.
        if (e.kind == 41)
            CiSetSpeech(ICiSpeech(script, e.a, e.c));
        return;
    }
    case 76:
    {
        const CinematicTextPairMsg payload = {CiScriptGetPoolString(script, e.a), CiScriptGetPoolString(script, e.b), e.c};
        FrameBroadcastMsg(CINE_MSG_TEXT_PAIR, (uintptr_t)&payload, 0);
        return;
    }
    case 82: op = {CINE_OP_POST_FADE_IN, 0, {}, {e.a / 1000.0f, 0}}; break;
    case 83: op = {CINE_OP_POST_VALUE1, 0, {}, {e.a / 100.0f, 0}}; break;
    case 84: op = {CINE_OP_POST_VALUE4, 0, {}, {e.a / 100.0f, e.b / 100.0f}}; break;
    case 85: op = {CINE_OP_POST_FADE_OUT, 0, {}, {e.a / 1000.0f, 0}}; break;
    case 86:
    {
        // An index above 9 gives an all-zero colour here, not entry 0 as for kind 12. Alpha and
        // mode of the entry are not passed on.
        const ICiFade fade = e.c <= 9 ? s_ciFades[e.c] : ICiFade{0, 0, 0, 0, 0};
        op = {CINE_OP_POST_VALUE8, 0, {fade.red, fade.green, fade.blue}, {e.a / 100.0f, e.b / 100.0f}};
        break;
    }
    case 89: op = {CINE_OP_TERRAIN_DETAIL, 0, {e.a, 0, 0}, {}}; break;
    case 90:
        // A run count of 0 schedules nothing, which also ends a nested run that was scheduled with
        // 0.
        if (e.a)
            ICiRunGroup(script, e);
        return;
    default:
    {
        // The character actions: nothing without a bound token.
        if (!op.agent)
            return;
        switch (e.kind)
        {
        case 37: op.op = CINE_OP_CHAR_CINE_LEVEL, op.f[0] = e.b / 100.0f, op.i[0] = e.c; break;
        case 44: op.op = CINE_OP_CHAR_HIDE_WEAPONS, op.i[0] = e.b; break;
        case 50:
        case 51: op.op = CINE_OP_CHAR_ANIMATE, op.i[0] = e.b, op.i[1] = e.kind == 51; break;
        case 52:
        case 53:
            // Only a warning: the animation is still requested with offset 0.
            if (!e.c)
                LogMsg(1, e.kind == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                       : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
            op.op = CINE_OP_CHAR_ANIMATE, op.i[0] = e.b, op.i[1] = e.kind == 53, op.i[2] = e.c;
            break;
        case 54: op.op = CINE_OP_CHAR_ANIMATE_STOP; break;
        case 55:
        case 58: op.op = CINE_OP_CHAR_CINE_OPTION, op.i[0] = e.b, op.i[1] = e.kind == 58; break;
        case 56: op.op = CINE_OP_CHAR_CINE_SELECT, op.i[0] = e.b; break;
        case 57: op.op = CINE_OP_CHAR_CINE_BLEND, op.i[0] = e.b, op.f[0] = e.c / 100.0f; break;
        default: return; // 1 and the camera kinds: nothing on the client
        }
        break;
    }
    }
    CiHostOp(op);
}
