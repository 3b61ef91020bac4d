// The sound-script code object, its running context and the interpreter.
#include "Engine/Sound/SndScript.h"

#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndEnv.h"
#include "Engine/Sound/SndMusic.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace
{

// Instruction length in bytes by opcode, operands included: 0 and 1 carry a one-byte variable
// index, 2 a four-byte constant, and 7 to 9 a two-byte jump target.
const uint8_t s_opLength[SND_SCRIPT_OPCODES] = {
    2, 2, 5, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

constexpr uint32_t kWaitMax = 300000;
constexpr uint32_t kChildWaitMs = 500;
constexpr uint32_t kEndedWaitMs = 100;

// The loaded script, shared by contexts through its handle. The entries of m_strings point into
// m_chars, so both must live equally long.
class CSndScriptCode final : public CRefObject
{
public:
    ~CSndScriptCode() override
    {
        FREE(m_code);
        FREE(m_chars);
        FREE(m_strings);
    }
    uint8_t* m_code = nullptr;
    uint32_t m_codeBytes = 0;
    char16_t* m_chars = nullptr;
    const char16_t** m_strings = nullptr;
    uint32_t m_stringCount = 0;
    char16_t m_folder[260] = {};
};

struct IScriptKey
{
    uint32_t key;
    int32_t value;
    IScriptKey* next;
};

// The state of one running script. It outlasts each call of SndScriptRun, so a script can wait and
// go on where it stopped. It owns the handles of the sounds and the music it started.
class CSndScriptContext final : public CRefObject
{
public:
    ~CSndScriptContext() override
    {
        CloseChildren();
        CloseMusic();
        while (m_keys)
        {
            IScriptKey* next = m_keys->next;
            delete m_keys;
            m_keys = next;
        }
        if (m_code)
            HandleClose(m_code);
    }
    void CloseMusic()
    {
        if (m_music)
            HandleClose(m_music);
        m_music = HMusic();
    }
    // True while the script still holds a sound or music; SndScriptRun drops ended ones before
    // this is asked.
    bool Remains() const { return m_childCount || m_music; }
    void CloseChildren()
    {
        for (uint32_t i = 0; i < m_childCount; ++i)
            HandleClose(m_children[i]);
        FREE(m_children);
        m_children = nullptr;
        m_childCount = m_childCapacity = 0;
    }
    // Takes over the handle, which is closed when the sound ends or the context lets go of its
    // children. The array grows by 64 slots, so the 65th child moves the list to 128.
    void AddChild(HSound h)
    {
        if (m_childCount == m_childCapacity)
        {
            uint32_t capacity = m_childCapacity + 64;
            HSound* grown = (HSound*)ALLOCZERO(capacity * sizeof(HSound));
            for (uint32_t i = 0; i < m_childCount; ++i)
                grown[i] = m_children[i];
            FREE(m_children);
            m_children = grown;
            m_childCapacity = capacity;
        }
        m_children[m_childCount++] = h;
    }

    HSndScriptCode m_code;
    CSndScriptCode* m_codeObj = nullptr;
    SndPlayInfo m_info{};
    HSound* m_children = nullptr;
    uint32_t m_childCount = 0;
    uint32_t m_childCapacity = 0;
    HMusic m_music;
    int32_t m_envRequested = 0;
    int32_t m_envIndex = -1;
    // The flags each play starts from; opcode 13 returns to them after a sound has been started.
    uint32_t m_baseFlags = 0;
    // 3 means not yet settled: IPlayString then takes the mode from the sound's category.
    int32_t m_3dMode = 3;
    // Byte offset of the next instruction; negative once the script has ended.
    int32_t m_pc = 0;
    uint32_t m_sp = 0;
    int32_t m_stack[SND_SCRIPT_STACK] = {};
    int32_t m_vars[SND_SCRIPT_VARIABLES] = {};
    IScriptKey* m_keys = nullptr;
    SndEnvelope m_envelopes[SND_ENVELOPES]; // volume, pitch, pan
};

CSndScriptContext* IContext(HSndScriptContext h)
{
    ASSERT_TEXT(h, "context");
    return static_cast<CSndScriptContext*>(HandleGetObject(h));
}

// On an empty stack this yields whatever slot 0 still holds and leaves the stack empty, so a
// faulty script cannot read below the array.
int32_t IPop(CSndScriptContext* c)
{
    if (c->m_sp == 0)
        return c->m_stack[0];
    return c->m_stack[--c->m_sp];
}

// A full stack silently drops the value.
void IPush(CSndScriptContext* c, int32_t v)
{
    if (c->m_sp < SND_SCRIPT_STACK)
        c->m_stack[c->m_sp++] = v;
}

// a op b: pops b, then replaces the new top a.
template <typename F> void IBinary(CSndScriptContext* c, F f)
{
    // With 7 and 3 on the stack, opcode 5 pops b = 3 and turns 7 into 4. With a lone 5, opcode 4
    // reads it as both a and b and leaves 10.
    int32_t b = IPop(c);
    if (c->m_sp == 0)
        c->m_sp = 1; // a stack of one entry uses it as both operands
    int32_t& a = c->m_stack[c->m_sp - 1];
    a = f(a, b);
}

// Anything out of range becomes lo, even when it is too high: 150 for a range of 0 to 1 gives 0,
// and 250 for a pitch of 0.2 to 2 gives 0.2.
float IHundredths(int32_t v, float lo, float hi)
{
    float f = (float)v / 100.0f;
    return f < lo || f > hi ? lo : f;
}

// Both ends are included and may come in either order: 5 and 2 give a span of 4 and results 2 to
// 5. The 64-bit math keeps the full int32 range from overflowing.
uint32_t IRandomIn(int32_t a, int32_t b)
{
    int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    uint64_t span = (uint64_t)(hi - lo) + 1;
    return (uint32_t)(lo + (int64_t)(RandomGenUnsigned(SndGetRandom()) % span));
}

// The file named by the code object's string `index`, under its folder when it has one;
// false when the name is empty.
bool IStringPath(const CSndScriptContext* c, int32_t index, char16_t (&name)[260])
{
    // The index is not checked here; callers must have compared it with m_stringCount.
    const char16_t* str = c->m_codeObj->m_strings[index];
    if (c->m_codeObj->m_folder[0])
        PathAddFilename(name, c->m_codeObj->m_folder, str, 260);
    else
        StrCopy(name, str, 260);
    return name[0] != 0;
}

void IPlayMusic(CSndScriptContext* c, int32_t index, int32_t first, int32_t second, int32_t third)
{
    if (index < 0 || (uint32_t)index >= c->m_codeObj->m_stringCount)
        return;
    // Makes the low four bits of the flags 3, the type for which IPlayString chooses music.
    c->m_info.flags = (c->m_info.flags & ~0xCu) | 3u;
    SndMusicSetParams(first, second, third);
    // A context holds one music at a time. The old handle is closed even when the new name turns
    // out empty.
    c->CloseMusic();
    char16_t name[260];
    if (!IStringPath(c, index, name))
        return;
    const SndEnvelope& e = c->m_envelopes[SND_ENVELOPE_VOLUME];
    SndEnvelopeKey keys[SND_ENVELOPE_MAX_KEYS];
    for (uint32_t i = 0; i < e.count; ++i)
        keys[i] = SndEnvelopeKey{(int32_t)e.values[i], e.times[i]};
    SndPlayInfo info = c->m_info;
    // SndMusicPlay asserts that this flag is clear, and the context needs the handle to follow the
    // music.
    info.flags &= ~(uint32_t)SND_FLAG_NO_HANDLE;
    c->m_music = SndMusicPlay(name, &info, keys, e.count);
}

void IPlayString(CSndScriptContext* c, int32_t index)
{
    // Sounds of type 3 go to the music queue instead of becoming children. SND_FLAG_FILE_ONLY
    // makes the stream open the named file without asking artistry first.
    if ((c->m_info.flags & SND_FLAG_TYPE_MASK) == 3)
    {
        c->m_info.flags |= SND_FLAG_FILE_ONLY;
        IPlayMusic(c, index, 0, 0, 0);
        return;
    }
    if (index < 0 || (uint32_t)index >= c->m_codeObj->m_stringCount)
        return;
    if (c->m_3dMode == 3)
    {
        uint32_t category =
            (c->m_info.flags & SND_FLAG_CATEGORY) ? c->m_info.categoryId : SndGetDefaultCategory();
        c->m_3dMode = (int32_t)SndCategoryFind(category)->Get3DMode();
        static const uint32_t modeFlags[3] = {0, 0x1400, 0x1C00};
        if (c->m_3dMode >= 0 && c->m_3dMode < 3)
            c->m_info.flags |= modeFlags[c->m_3dMode];
    }
    char16_t name[260];
    if (!IStringPath(c, index, name))
        return;
    const SndEnvelope* envelopes[SND_ENVELOPES] = {&c->m_envelopes[0], &c->m_envelopes[1],
                                                   &c->m_envelopes[2]};
    HSound h = SndPlayWithEnvelopes(name, &c->m_info, envelopes);
    // A play that gives no handle leaves nothing to track.
    if (h)
        c->AddChild(h);
}

} // namespace

HSndScriptCode SndScriptLoad(const char16_t* name, HRiff riff)
{
    CSndScriptCode* code = new CSndScriptCode;
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes);
    code->m_code = (uint8_t*)ALLOC(bytes + 1);
    if (data)
        memcpy(code->m_code, data, bytes);
    // Opcode 10 ends a script, so code that runs to the end of its chunk stops there. A chunk of 5
    // bytes gives m_codeBytes 6.
    code->m_code[bytes] = 10;
    code->m_codeBytes = bytes + 1;
    if (data)
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);

    unsigned strBytes = 0;
    const uint8_t* str = (const uint8_t*)RiffChunkLock(riff, SND_SCRIPT_CHUNK_STRINGS, &strBytes);
    unsigned chars = strBytes / 2;
    code->m_chars = (char16_t*)ALLOC((chars + 1) * sizeof(char16_t));
    // Put together byte by byte, low byte first, so neither the chunk's alignment nor the host's
    // byte order matters. An odd last byte is ignored.
    for (unsigned i = 0; i < chars; ++i)
        code->m_chars[i] = (char16_t)(str[2 * i] | (str[2 * i + 1] << 8));
    code->m_chars[chars] = 0;
    if (str)
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    // Each string ends with a 0; the appended 0 ends a last string that lacks one.
    unsigned count = 0;
    for (unsigned i = 0; i < chars; ++i)
        if (code->m_chars[i] == 0)
            ++count;
    if (chars && code->m_chars[chars - 1] != 0)
        ++count;
    code->m_strings = (const char16_t**)ALLOC((count ? count : 1) * sizeof(char16_t*));
    unsigned start = 0;
    for (unsigned i = 0; i < chars && code->m_stringCount < count; ++i)
        if (code->m_chars[i] == 0)
        {
            code->m_strings[code->m_stringCount++] = code->m_chars + start;
            start = i + 1;
        }
    // Reached when the last string has no 0 of its own. The characters a, 0, b give a count of 2:
    // the loop stores the first string and this line the second, which starts at b.
    if (code->m_stringCount < count)
        code->m_strings[code->m_stringCount++] = code->m_chars + start;

    // Loose files: names are relative to the script's folder; archive names stand as they are.
    if (name && name[0] && (uint32_t)name[0] < 0x100)
        PathRemoveFilename(code->m_folder, name, 260);
    return HandleCreate<HSndScriptCode>(code);
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const Vec3* position,
                                         float distanceScale, uint32_t ownerFlags)
{
    CSndScriptContext* c = new CSndScriptContext;
    // The context's own handle keeps the code object alive, which m_codeObj relies on.
    c->m_code = HandleDuplicate(code);
    c->m_codeObj = static_cast<CSndScriptCode*>(HandleGetObject(code));
    if (position)
        c->m_info.position = *position;
    c->m_info.distanceScale = distanceScale;
    // Only these bits of the owner's flags are taken over, and bit 0 is always set.
    c->m_baseFlags = (ownerFlags & 0x8001A000u) | 1u;
    c->m_info.flags = c->m_baseFlags;
    return HandleCreate<HSndScriptContext>(c);
}

// Runs the script until it waits or ends and returns the wait in milliseconds, or 0 when it has
// ended and nothing it started remains. Sounds and music that finished since the last call are
// dropped first.
uint32_t SndScriptRun(HSndScriptContext handle)
{
    CSndScriptContext* c = IContext(handle);
    for (uint32_t i = 0; i < c->m_childCount;)
    {
        if (!SndHandleIsPlaying(c->m_children[i]))
        {
            HandleClose(c->m_children[i]);
            // The last child fills the gap and i stays, so the moved one is tested next. The
            // vacated slot is cleared without closing, as its handle now lives in slot i.
            c->m_children[i] = c->m_children[--c->m_childCount];
            c->m_children[c->m_childCount] = HSound();
        }
        else
            ++i;
    }
    if (c->m_music && !SndMusicIsAlive(c->m_music))
        c->CloseMusic();
    const uint8_t* code = c->m_codeObj->m_code;
    const int32_t size = (int32_t)c->m_codeObj->m_codeBytes;
    for (uint32_t steps = 0; c->m_pc >= 0; ++steps)
    {
        // The tests build on each other: the offset is checked before the opcode is read, the
        // opcode before its length is looked up. Any failure ends the script, as does reaching the
        // step limit in one call, which stops a loop that never waits.
        if (steps == SND_SCRIPT_MAX_STEPS || c->m_pc >= size ||
            code[c->m_pc] >= SND_SCRIPT_OPCODES || c->m_pc + s_opLength[code[c->m_pc]] > size)
        {
            c->m_pc = -1;
            break;
        }
        const uint8_t* ins = code + c->m_pc;
        // Jumps overwrite this. m_pc itself changes only after the switch, unless an opcode
        // returns early.
        int32_t next = c->m_pc + s_opLength[ins[0]];
        SndPlayInfo& info = c->m_info;
        switch (ins[0])
        {
            case 0:
                // An index out of range falls back to variable 0, here and in opcode 1.
                IPush(c, c->m_vars[ins[1] < SND_SCRIPT_VARIABLES ? ins[1] : 0]);
                break;
            case 1:
                // The value stays on the stack after being stored. On an empty stack slot 0 is
                // stored and becomes an entry.
                if (c->m_sp == 0)
                    c->m_sp = 1;
                c->m_vars[ins[1] < SND_SCRIPT_VARIABLES ? ins[1] : 0] = c->m_stack[c->m_sp - 1];
                break;
            case 2:
                // Low byte first: the operand bytes 10, 27, 0, 0 in hex give 10000.
                IPush(c, (int32_t)((uint32_t)ins[1] | (uint32_t)ins[2] << 8 |
                                   (uint32_t)ins[3] << 16 | (uint32_t)ins[4] << 24));
                break;
            case 3:
                if (c->m_sp)
                    --c->m_sp;
                break;
            case 4:
                // Added as unsigned so that overflow wraps around instead of being undefined;
                // opcode 5 does the same.
                IBinary(c,
                        [](int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); });
                break;
            case 5:
                IBinary(c,
                        [](int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); });
                break;
            case 6:
                IBinary(c, [](int32_t a, int32_t b) { return (int32_t)(a < b); });
                break;
            case 7:
                // Jump targets are offsets from the start of the code, not from this instruction:
                // bytes 34, 12 in hex lead to 0x1234. The next pass of the loop checks the target.
                if (IPop(c) == 0)
                    next = ins[1] | ins[2] << 8;
                break;
            case 8:
                if (IPop(c) != 0)
                    next = ins[1] | ins[2] << 8;
                break;
            case 9:
                next = ins[1] | ins[2] << 8;
                break;
            case 10:
                next = -1;
                break;
            case 11:
            {
                // Asked before popping, because IPop hands out an old value on an empty stack. A
                // wait outside 1 to 300000 ends the script.
                bool empty = c->m_sp == 0;
                int32_t d = IPop(c);
                if (empty || d < 1 || d > (int32_t)kWaitMax)
                {
                    c->m_pc = -1;
                    return 1;
                }
                // Stored before returning, so the next call goes on after the wait.
                c->m_pc = next;
                return (uint32_t)d;
            }
            case 12:
            {
                // The declarations run left to right, so b is the value pushed last.
                int32_t b = IPop(c), a = IPop(c);
                IPush(c, (int32_t)IRandomIn(a, b));
                break;
            }
            case 13:
                IPlayString(c, IPop(c));
                // The next play starts from fresh flags and empty envelopes. Other fields of the
                // info stay, so a distance scale set by opcode 43 still applies.
                info.flags = c->m_baseFlags;
                for (SndEnvelope& e : c->m_envelopes)
                    e = SndEnvelope();
                break;
            case 14:
                info.pan = IHundredths(IPop(c), -1.0f, 1.0f);
                info.flags |= SND_FLAG_PAN;
                break;
            case 15:
                info.baseVolume = SndVolumeToMb(IHundredths(IPop(c), 0.0f, 1.0f));
                info.flags |= SND_FLAG_BASE_VOLUME;
                break;
            case 16:
                info.pitch = IHundredths(IPop(c), 0.2f, 2.0f);
                info.flags |= SND_FLAG_PITCH;
                break;
            case 17:
            {
                uint32_t m = (uint32_t)IPop(c);
                static const uint32_t modeFlags[3] = {0, 0x1400, 0x1C00};
                // The 3-D modes are refused once a pan has been set; mode 0 adds no bits.
                if (m < 3 && (m == 0 || !(info.flags & SND_FLAG_PAN)))
                    info.flags |= modeFlags[m];
                break;
            }
            case 18:
                // Has no effect beyond taking its operand off the stack.
                IPop(c);
                break;
            case 19:
            {
                int32_t n = IPop(c);
                info.loopTime = (uint32_t)n;
                // A time other than 0 loops for that time. 0 sets the looping flag, but not for
                // detached sounds.
                if (n != 0)
                    info.flags |= SND_FLAG_LOOP_TIME;
                else if (!(c->m_baseFlags & SND_FLAG_DETACHED))
                    info.flags |= SND_FLAG_LOOPING;
                break;
            }
            case 20:
            {
                // Includes SND_FLAG_VOLUME_ENVELOPE, without which the music stream would ignore
                // the keys.
                info.flags |= 0x80080;
                int32_t v = IPop(c);
                if (v < -10000 || v > 0)
                    v = -10000;
                SndEnvelopeAddKey(&c->m_envelopes[SND_ENVELOPE_VOLUME], (float)v,
                                  (uint32_t)IPop(c));
                break;
            }
            case 21:
            {
                info.flags |= 0x200100;
                // Popped in a statement of its own: the order in which call arguments are
                // evaluated is not fixed, and the value lies above the time.
                float p = IHundredths(IPop(c), -1.0f, 1.0f);
                SndEnvelopeAddKey(&c->m_envelopes[SND_ENVELOPE_PAN], p, (uint32_t)IPop(c));
                break;
            }
            case 22:
            {
                info.flags |= 0x100200;
                float p = IHundredths(IPop(c), 0.2f, 2.0f);
                SndEnvelopeAddKey(&c->m_envelopes[SND_ENVELOPE_PITCH], p, (uint32_t)IPop(c));
                break;
            }
            case 23:
            {
                int32_t v = IPop(c);
                info.baseVolume = v < -10000 || v > 0 ? -10000 : v;
                info.flags |= SND_FLAG_BASE_VOLUME;
                break;
            }
            case 24:
                info.flags = (info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
                info.categoryId = (uint32_t)IPop(c);
                // The category's default type replaces the current one, so a category of type 3
                // turns the next opcode 13 into music. An unknown id takes the type of the default
                // category.
                info.flags |= SndCategoryFind(info.categoryId)->GetSoundType() & SND_FLAG_TYPE_MASK;
                break;
            case 25:
                IPush(c, SndGetKeyValue(SND_KEY_MUSIC_STATE));
                break;
            case 26:
            {
                // The string index is on top. The value pushed just before it becomes the first
                // music parameter, and the one pushed earliest the third.
                int32_t i = IPop(c), z = IPop(c), y = IPop(c), x = IPop(c);
                IPlayMusic(c, i, z, y, x);
                break;
            }
            case 27:
                // Returns with m_pc unchanged, so this opcode runs again at the next call until no
                // sound or music is left.
                if (c->Remains())
                    return kChildWaitMs;
                break;
            case 28:
                IBinary(c, [](int32_t a, int32_t b) { return (int32_t)(a == b); });
                break;
            case 29:
                c->m_envIndex = IPop(c);
                // Raised even when the index is the same as before; SndScriptTakeEnvRequest picks
                // it up.
                c->m_envRequested = 1;
                break;
            case 30:
                IPush(c, SndMusicIsAlive(c->m_music));
                break;
            case 34:
                IPush(c, SndMusicGetStateValue());
                break;
            case 31:
                SndMusicStopAll();
                break;
            case 32:
                SndSetKeyValue(SND_KEY_MUSIC_STATE, IPop(c));
                SndSetKeyValue(SND_KEY_MUSIC_ARGUMENT, 0);
                break;
            case 33:
                IPush(c, (int32_t)(info.flags & SND_FLAG_IMPORTANT));
                break;
            case 35:
            {
                int32_t k = IPop(c);
                // Pushes the bit itself, not 1: k = 3 gives 8 or 0. Only the low five bits of k
                // count, which keeps the shift in range.
                IPush(c, SndMusicGetStateValue() & (int32_t)(1u << (k & 31)));
                break;
            }
            case 36:
                info.flags |= SND_FLAG_LEVEL_FILTER;
                break;
            case 37:
                SndInvokeCallback((uint32_t)IPop(c));
                break;
            case 38:
                SndMusicFadeOutAll((uint32_t)IPop(c));
                break;
            case 39:
            {
                // Draws from lo to hi while avoiding the last value. With lo 1, hi 4 and both r
                // and last 3, the spread is 2, so r becomes 4, or 5, which wraps to 1. A range of
                // one value can only repeat it.
                int32_t b = IPop(c), a = IPop(c), last = IPop(c);
                int32_t lo = a < b ? a : b, hi = a < b ? b : a;
                int64_t r = (int32_t)IRandomIn(lo, hi);
                if (r == last)
                {
                    int64_t spread = (int64_t)hi - lo - 1;
                    r += IRandomIn(
                        1, (int32_t)(spread > 1 ? (spread < INT32_MAX ? spread : INT32_MAX) : 1));
                    if (r > hi)
                        r = r - hi - 1 + lo;
                }
                IPush(c, (int32_t)r);
                break;
            }
            case 40:
                IBinary(c, [](int32_t a, int32_t b) { return (int32_t)(a != b); });
                break;
            case 41:
            {
                int32_t type = IPop(c);
                float scale = IHundredths(IPop(c), 0.0f, 1.0f);
                uint32_t ms = (uint32_t)IPop(c);
                // The type is tested after all three operands are popped, so a bad type leaves the
                // stack balanced.
                if (type >= 0 && type < (int32_t)SND_NUM_TYPES)
                    SndSetTypeScale((unsigned)type, scale, ms);
                break;
            }
            case 42:
            {
                float level = IHundredths(IPop(c), 0.0f, 1.0f);
                SndEnvSetOcclusionCeiling(level, (uint32_t)IPop(c));
                break;
            }
            case 43:
                info.distanceScale = 12.0f * (float)IPop(c);
                break;
            case 44:
            {
                uint32_t key = (uint32_t)IPop(c);
                int32_t value = IPop(c);
                SndScriptSetKey(handle, key, value);
                break;
            }
            case 45:
            {
                uint32_t key = (uint32_t)IPop(c);
                // A key that was never set reads as 0. Opcodes 44 and 45 use the context's own
                // keys, 46 and 47 those of the sound layer.
                int32_t value = 0;
                for (IScriptKey* k = c->m_keys; k; k = k->next)
                    if (k->key == key)
                        value = k->value;
                IPush(c, value);
                break;
            }
            case 46:
            {
                uint32_t key = (uint32_t)IPop(c);
                SndSetKeyValue(key, IPop(c));
                break;
            }
            case 47:
                IPush(c, SndGetKeyValue((uint32_t)IPop(c)));
                break;
        }
        c->m_pc = next;
    }
    // While sounds or music go on after the end, the script asks to be called again so that they
    // can be dropped.
    return c->Remains() ? kEndedWaitMs : 0;
}

void SndScriptStop(HSndScriptContext handle, uint32_t fadeMs)
{
    CSndScriptContext* c = IContext(handle);
    // A later run then executes nothing. The children get fadeMs before their handles are closed;
    // music keeps its own fade time.
    c->m_pc = -1;
    for (uint32_t i = 0; i < c->m_childCount; ++i)
        SndHandleStop(c->m_children[i], fadeMs);
    c->CloseChildren();
    c->CloseMusic();
}

// Goes back to the first instruction with empty stack and variables. The context's keys, play info
// and envelopes are kept.
void SndScriptReset(HSndScriptContext handle)
{
    CSndScriptContext* c = IContext(handle);
    c->CloseChildren();
    c->CloseMusic();
    c->m_pc = 0;
    c->m_sp = 0;
    memset(c->m_stack, 0, sizeof(c->m_stack));
    memset(c->m_vars, 0, sizeof(c->m_vars));
}

void SndScriptSetPosition(HSndScriptContext handle, const Vec3* position)
{
    CSndScriptContext* c = IContext(handle);
    // Kept in the info as well, so sounds started later begin at the new position.
    c->m_info.position = *position;
    for (uint32_t i = 0; i < c->m_childCount; ++i)
        SndHandleSetPosition(c->m_children[i], position);
}

void SndScriptSetVolume(HSndScriptContext handle, float volume)
{
    CSndScriptContext* c = IContext(handle);
    // Reaches only what is playing now; the volume is not stored for later sounds.
    for (uint32_t i = 0; i < c->m_childCount; ++i)
        SndHandleSetVolume(c->m_children[i], volume);
    if (c->m_music)
        SndMusicSetVolume(c->m_music, volume);
}

float SndScriptGetLevel(HSndScriptContext handle)
{
    CSndScriptContext* c = IContext(handle);
    // Gives the first level other than 0 in list order, which need not be the loudest.
    for (uint32_t i = 0; i < c->m_childCount; ++i)
        if (float level = SndHandleGetLevel(c->m_children[i]))
            return level;
    return 0.0f;
}

int32_t SndScriptGetEnvironment(HSndScriptContext handle)
{
    return IContext(handle)->m_envIndex;
}

int SndScriptTakeEnvRequest(HSndScriptContext handle)
{
    CSndScriptContext* c = IContext(handle);
    int requested = c->m_envRequested;
    // Reading clears the request, so each is reported once.
    c->m_envRequested = 0;
    return requested;
}

void SndScriptSetKey(HSndScriptContext handle, uint32_t key, int32_t value)
{
    CSndScriptContext* c = IContext(handle);
    // Changing an existing entry in place keeps one entry per key, so the lookup in opcode 45
    // finds at most one match.
    for (IScriptKey* k = c->m_keys; k; k = k->next)
        if (k->key == key)
        {
            k->value = value;
            return;
        }
    c->m_keys = new IScriptKey{key, value, c->m_keys};
}

void SndScriptSeedRandom(uint32_t seed)
{
    // The generator is shared by all contexts, so seeding affects the draws of each running
    // script.
    RandomGenSeed(SndGetRandom(), seed);
}

int32_t SndScriptGetPcForTests(HSndScriptContext handle)
{
    return IContext(handle)->m_pc;
}

uint32_t SndScriptChildCountForTests(HSndScriptContext handle)
{
    // Counts sounds that have ended since the last run too, as only SndScriptRun drops them.
    return IContext(handle)->m_childCount;
}
