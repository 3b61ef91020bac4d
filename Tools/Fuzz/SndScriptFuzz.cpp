// libFuzzer target of sound-script files: the input is read as a script file when it is a chunk
// container of type 8, and otherwise as a string table and byte code (two bytes giving the
// string table's length, the table, then the code) wrapped into one. The script is loaded, a
// context runs it repeatedly as its waits come due, and is reset and stopped; whatever the input,
// nothing reads or writes out of bounds (the sanitizers check) and nothing asserts. Sound is off,
// so child sounds get handles that never play.
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndScript.h"

#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file;
    if (size && RiffGetType(data, (unsigned)size) == SND_SCRIPT_RIFF_TYPE)
        file.assign(data, data + size);
    else
    {
        if (size < 2)
            return 0;
        size_t strBytes = (size_t)(data[0] | data[1] << 8);
        if (strBytes > size - 2)
            strBytes = size - 2;
        HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
        TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
        for (size_t i = 0; i < strBytes; ++i)
            chunk->Add(data[2 + i]);
        RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_STRINGS);
        chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
        for (size_t i = 2 + strBytes; i < size; ++i)
            chunk->Add(data[i]);
        RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
        TArray<uint8_t> out;
        RiffSave(riff, &out);
        HandleClose(riff);
        file.assign(out.Ptr(), out.Ptr() + out.Count());
    }
    HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
    HSndScriptCode code = SndScriptLoad(u"", riff);
    HandleClose(riff);
    Vec3 origin{0, 0, 0};
    HSndScriptContext context =
        SndScriptContextCreate(code, &origin, 0.0f, data[0] & 1 ? 0x80000000u : 0u);
    for (int run = 0; run < 64 && SndScriptRun(context); ++run)
        if (run == 32)
            SndScriptReset(context);
    SndScriptStop(context, 0);
    HandleClose(context);
    HandleClose(code);
    return 0;
}
