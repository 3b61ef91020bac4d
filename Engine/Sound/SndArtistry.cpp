/*
 * Loads an outside music module and drives it through function pointers kept in one static
 * instance. ArtistryInit fills every pointer or unloads the module again, so after it either all
 * of them are set or none is. ArtistryOpen starts the library and issues an id; the query, read
 * and close calls compare their id with the open one and do nothing on a mismatch. The state moves
 * to ready after a good start-up, to streaming while a stream is open, and back to ready on close.
 */
#include "Engine/Sound/SndArtistry.h"

#include "Platform/Artistry/ArtistryModule.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Install/OsReg.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"

#include <cstring>

namespace
{

using IInitialize = int (*)();
using IDestroy = void (*)();
using ISetLogging = void (*)(int);
using IStart = int (*)(const void*);
using IStop = void (*)();
using IGetFormat = int (*)(WAVEFORMATEX*);
using IGetData = uint32_t (*)(void*, uint32_t);
using IGetVolume = int (*)(uint32_t);

struct IInstance
{
    ArtistryModule* module;
    IInitialize initialize;
    IDestroy destroy;
    ISetLogging setLogging;
    IStart start;
    IStop stop;
    IGetFormat getFormat;
    IGetData getData;
    IGetVolume getVolume;
};

IInstance s_instance;
// The last id handed out. IUnload leaves it alone, so ids from before a reload do not match new
// ones.
uint32_t s_streamId;
uint32_t s_openId;
uint32_t s_state;

// Destroys the instance and frees the module; the state falls back to absent unless unusable.
void IUnload()
{
    if (s_instance.destroy)
        s_instance.destroy();
    // Kept aside because the memset clears it. The module is freed last, since destroy is code
    // inside it.
    ArtistryModule* module = s_instance.module;
    memset(&s_instance, 0, sizeof(s_instance));
    s_openId = 0;
    ArtistryModuleFree(module);
    if (s_state != ARTISTRY_STATE_UNUSABLE)
        s_state = ARTISTRY_STATE_ABSENT;
}

int IFail()
{
    IUnload();
    return 0;
}

} // namespace

int ArtistryInit()
{
    s_state = ARTISTRY_STATE_ABSENT;
    char16_t folder[512] = {};
    OsRegGetProgramString(u"DirectSong", u"MusicPath", folder, 512);
    if (!folder[0])
        return IFail();
    // A folder is configured, so from here a failure leaves this state behind; IUnload keeps it
    // rather than going back to absent.
    s_state = ARTISTRY_STATE_UNUSABLE;
    char16_t path[512];
    PathAddFilename(path, folder, u"ds_Orrendel.dll", 512);
    char native[1024];
    if (!ExePathToNative(path, native, sizeof(native)))
        return IFail();
    s_instance.module = ArtistryModuleLoad(native);
    if (!s_instance.module)
        return IFail();
    // Pairs each export name with the pointer it fills. One missing name fails the whole start-up,
    // and IUnload then clears the pointers already set.
    struct
    {
        const char* name;
        void** slot;
    } exports[] = {
        {"ArtistryInitialize", (void**)&s_instance.initialize},
        {"ArtistryDestroy", (void**)&s_instance.destroy},
        {"ArtistrySetLogging", (void**)&s_instance.setLogging},
        {"ArtistryStart", (void**)&s_instance.start},
        {"ArtistryStop", (void**)&s_instance.stop},
        {"ArtistryGetFormat", (void**)&s_instance.getFormat},
        {"ArtistryGetData", (void**)&s_instance.getData},
        {"ArtistryGetVolume", (void**)&s_instance.getVolume},
    };
    for (auto& e : exports)
        if (!(*e.slot = ArtistryModuleSymbol(s_instance.module, e.name)))
            return IFail();
    if (!s_instance.initialize())
        return IFail();
    s_state = ARTISTRY_STATE_READY;
    return 1;
}

void ArtistryShutdown()
{
    IUnload();
}

uint32_t ArtistryGetState()
{
    return s_state;
}

uint32_t ArtistryOpen(const void* musicContext)
{
    // The pointer is null when nothing is loaded, so opening without the library returns id 0.
    if (!s_instance.start || !s_instance.start(musicContext))
        return 0;
    s_state = ARTISTRY_STATE_STREAMING;
    s_openId = ++s_streamId;
    return s_openId;
}

int ArtistryQueryFormat(uint32_t stream, WAVEFORMATEX* format)
{
    if (!stream || stream != s_openId)
        return 0;
    ASSERT_TEXT(s_instance.getFormat, "s_instance.getFormat");
    return s_instance.getFormat(format) ? 1 : 0;
}

uint32_t ArtistryRead(uint32_t stream, void* dest, uint32_t bytes)
{
    if (!stream || stream != s_openId)
        return 0;
    ASSERT_TEXT(s_instance.getData, "s_instance.getData");
    uint32_t total = 0;
    while (total < bytes)
    {
        // The library may deliver less than asked, so the loop goes on until the request is full
        // or a call yields nothing.
        uint32_t got = s_instance.getData((uint8_t*)dest + total, bytes - total);
        if (!got)
            break;
        // Counts no more than was asked for: with 40 bytes left, a reported 50 adds 40, so total
        // cannot pass bytes.
        total += got < bytes - total ? got : bytes - total;
    }
    return total;
}

int ArtistryQueryVolume(uint32_t stream)
{
    if (!stream || stream != s_openId)
        return 0;
    ASSERT_TEXT(s_instance.getVolume, "s_instance.getVolume");
    return s_instance.getVolume(stream);
}

void ArtistryClose(uint32_t stream)
{
    if (!stream || stream != s_openId)
        return;
    ASSERT_TEXT(s_instance.stop, "s_instance.stop");
    s_instance.stop();
    s_openId = 0;
    s_state = ARTISTRY_STATE_READY;
}
