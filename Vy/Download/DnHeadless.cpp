// The headless patcher: the patcher's road in steps, driven by the client's event timer, with
// no window.
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Net/FileCli/FileCli.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnLocal.h"
#include "Vy/Download/DnPatch.h"

namespace
{

constexpr unsigned HEADLESS_MANIFEST = 0;

unsigned s_state;
uint32_t s_sequence;
int s_image;

} // namespace

void DownloadHeadlessBegin(int image, int fqdn)
{
    if (DownloadIsEnabled())
    {
        IDownloadStartFileClient(fqdn);
        DownloadFlushBatch();
        DownloadSetMode(0);
    }
    s_image = image;
    s_state = DOWNLOAD_HEADLESS_CONNECTING;
    s_sequence = 0;
}

unsigned DownloadHeadlessStep()
{
    ASSERT_TEXT(!PropIsDefault(), "!PropIsDefault()");
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    switch (s_state)
    {
    case DOWNLOAD_HEADLESS_CONNECTING:
    {
        IDownloadPassWriter();
        uint32_t programFileId = 0;
        const unsigned known = FileCliGetProgramFileId(&programFileId);
        if (known < FILECLI_STATE_COMPLETE)
            return s_state;
        const bool differs = known == FILECLI_STATE_COMPLETE && programFileId != ConstManifestGetValue();
        if (!programFileId)
            s_state = DOWNLOAD_HEADLESS_FAILED;
        else if (differs)
        {
            s_sequence = FileCliRequestProgramFile();
            s_state = DOWNLOAD_HEADLESS_EXECUTABLE;
        }
        else
        {
            unsigned count = 0;
            const uint32_t* ids = ConstManifestGet(HEADLESS_MANIFEST, &count);
            s_sequence = FileCliRequest(ids, count, s_image ? 0x42 : 2);
            s_state = DOWNLOAD_HEADLESS_MANIFEST;
        }
        IDownloadPassWriter();
        break;
    }
    case DOWNLOAD_HEADLESS_EXECUTABLE:
    {
        const unsigned task = FileCliGetTaskState(s_sequence);
        if (task > FILECLI_STATE_CONNECTED)
        {
            s_sequence = 0;
            if (task > FILECLI_STATE_COMPLETE)
                s_state = DOWNLOAD_HEADLESS_FAILED;
            else
            {
                DownloadHeadlessPatch(s_image);
                s_state = DOWNLOAD_HEADLESS_PATCHED;
            }
        }
        break;
    }
    case DOWNLOAD_HEADLESS_MANIFEST:
    {
        const unsigned task = FileCliGetTaskState(s_sequence);
        if (task > FILECLI_STATE_COMPLETE)
        {
            s_sequence = 0;
            s_state = DOWNLOAD_HEADLESS_FAILED;
        }
        else if (task == FILECLI_STATE_COMPLETE)
            s_state = DOWNLOAD_HEADLESS_COMPLETE;
        break;
    }
    default: break;
    }
    return s_state;
}

void DownloadHeadlessPatch(int image)
{
    uint32_t programFileId = 0;
    FileCliGetProgramFileId(&programFileId);
    unsigned error = 0;
    HFile file = FileOpenId(programFileId, FILE_OPEN_READ, &error);
    ASSERT_TEXT(file, "file");
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    TArray<uint8_t> copy;
    copy.Append((const uint8_t*)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    char16_t target[MAX_PATH];
    IDownloadHeadlessTarget(target, arrsize(target));
    LogMsg(LOG_DEBUG, "Download: the servers' program %#x replaces this one (%u bytes)", programFileId, bytes);
    OsPatchInstall(copy.Ptr(), copy.Count(), target, image);
}
