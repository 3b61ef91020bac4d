// The process's command line and GUIDs.
#include "Base/Os/Exe/OsProcess.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <sys/random.h>

namespace
{

// Joins the arguments of /proc/self/cmdline (NUL-separated UTF-8) into one text, quoting those
// that hold blanks or are empty.
void IBuildCommandLine(TArray<char16_t>* line)
{
    TArray<char> bytes;
    if (FILE* file = fopen("/proc/self/cmdline", "rb"))
    {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.Append(chunk, (unsigned)got);
        fclose(file);
    }
    // Also catches a failed open, which leaves the array empty.
    ASSERT_TEXT(bytes.Count(), "*ansi");
    // The last argument needs its terminator, or the length scan below would run past the array.
    if (bytes[bytes.Count() - 1])
        bytes.Add(0);

    TArray<char> text;
    for (unsigned at = 0; at < bytes.Count();)
    {
        const char* arg = bytes.Ptr() + at;
        const unsigned length = StrLenAnsi(arg);
        bool quote = !length;
        for (unsigned i = 0; i < length; ++i)
            quote |= arg[i] == ' ' || arg[i] == '\t';
        if (text.Count())
            text.Add(' ');
        if (quote)
            text.Add('"');
        text.Append(arg, length);
        if (quote)
            text.Add('"');
        // Steps over the argument and its NUL. The arguments game, -x and "a b" become: game -x "a
        // b". Two NULs in a row read as an empty argument, written as a pair of quotes.
        at += length + 1;
    }
    text.Add(0);
    // UTF-8 text never needs more UTF-16 units than it has bytes, so the byte count with
    // terminator is room enough.
    line->SetCount(text.Count());
    StrFromUtf8(line->Ptr(), text.Ptr(), line->Count());
}

} // namespace

const char16_t* OsCmdGetLine()
{
    static TArray<char16_t> s_line;
    // The static initializer runs once, even when threads race to the first call; s_line is not
    // changed afterwards, so the returned pointer stays valid.
    static const bool s_captured = (IBuildCommandLine(&s_line), true);
    (void)s_captured;
    return s_line.Ptr();
}

int OsCreateGuid(Guid* guid)
{
    uint8_t bytes[16];
    if (getrandom(bytes, sizeof(bytes), 0) != (ssize_t)sizeof(bytes))
    {
        MemZero(guid, sizeof(*guid));
        return 0;
    }
    // A random GUID: version 4, variant 10.
    bytes[7] = (uint8_t)((bytes[7] & 0x0F) | 0x40);
    bytes[8] = (uint8_t)((bytes[8] & 0x3F) | 0x80);
    guid->data1 = LeLoad32(bytes);
    guid->data2 = LeLoad16(bytes + 4);
    // bytes[7] is the high byte of this little-endian load, so data3 has the form 0x4xxx.
    guid->data3 = LeLoad16(bytes + 6);
    MemCopy(guid->data4, bytes + 8, 8);
    return 1;
}
