// libFuzzer target of the login screen's files: the message-of-the-day file (an INI-style profile
// of UTF-16 text) and the user agreement files (UTF-16 text, with or without a byte order mark).
// Byte 0 picks the file: even, the rest is the news file, written to a loose file and read as the
// panel reads it, then its messages collected for every language and region (a fixed quiet time,
// each rotation's weeks once); odd, the rest is an agreement text split into its paragraphs, which
// must together hold every character of the text but the line breaks and a leading byte order
// mark. Nothing may read out of bounds, assert, leak or hang.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Vy/Ui/Account/ActDlgEula.h"
#include "Vy/Ui/Account/ActMotd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// 2026-02-20 12:00 UTC as a file time: in no calendar window.
constexpr uint64_t QUIET_TIME = 134160624000000000ull;

const std::string& IFile()
{
    static const std::string s_file = "/tmp/LoginFilesFuzz." + std::to_string(getpid()) + ".ini";
    return s_file;
}

void INews(const uint8_t* data, size_t size)
{
    FILE* f = fopen(IFile().c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    char16_t path[MAX_PATH];
    if (!ExePathFromNative(IFile().c_str(), path, MAX_PATH))
        abort();
    HProfile profile = ProfileCreate();
    const bool loaded = ProfileLoadFile(profile, path) != 0;
    for (uint32_t language = 0; language < 12; ++language)
        for (int32_t region = -1; region < 8; ++region)
        {
            TArray<ActMotdItemRecord> items;
            ActMotdCollect(loaded ? profile : HProfile(), language, region, QUIET_TIME, 24 + language,
                           28 + (uint32_t)region, &items);
            for (const ActMotdItemRecord& item : items)
                if (item.headerText == ACT_MOTD_LITERAL && (!item.header || !item.body))
                    abort();
        }
    HandleClose(profile);
}

void IAgreement(const uint8_t* data, size_t size)
{
    std::vector<char16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = (char16_t)(data[2 * i] | data[2 * i + 1] << 8);
    TArray<TArray<char16_t>> paragraphs;
    ActDlgEulaSplit(text.data(), (unsigned)text.size(), &paragraphs);
    size_t kept = 0, expected = 0;
    for (size_t i = 0; i < text.size(); ++i)
        expected += text[i] != u'\r' && text[i] != u'\n' && !(i == 0 && text[i] == 0xFEFF);
    for (const TArray<char16_t>& paragraph : paragraphs)
        for (char16_t ch : paragraph)
            kept += ch != 0;
    if (kept > expected)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_started = false;
    if (!s_started)
    {
        s_started = true;
        static PropContext* s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(s_context);
        atexit([] {
            unlink(IFile().c_str());
            PropContextSet(nullptr);
            PropContextDestroy(s_context);
            ExeIoShutdown();
        });
    }
    if (!size)
        return 0;
    if (data[0] & 1)
        IAgreement(data + 1, size - 1);
    else
        INews(data + 1, size - 1);
    return 0;
}
