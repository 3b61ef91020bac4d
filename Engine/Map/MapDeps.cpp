// The Dependencies chunk: the content files a component's data names.
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapFile.h"

namespace
{

// Parses and builds the payload that lists content file names. Reading checks the header first,
// then cuts the UTF-16 text at each zero and appends the names to the caller's list, which is
// rolled back on a bad name. Writing walks a multi-string and emits the same layout, so what it
// writes can be read back. Both directions report a bad name through one logging helper.
constexpr unsigned DEPENDENCIES_HEADER_BYTES = 5;
constexpr uint8_t DEPENDENCIES_VERSION = 1;

void ILogInvalidName(const char16_t* name)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsgW(LOG_ERROR, u"MapPath: Invalid filename '%s'", display);
}

} // namespace

bool MapDependenciesRead(unsigned bytes, const void* data, TArray<char16_t>* names)
{
    ASSERT_TEXT(bytes, "dataLength");
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(names, "filenames");
    const uint8_t* p = (const uint8_t*)data;
    if (bytes < DEPENDENCIES_HEADER_BYTES)
    {
        LogMsg(LOG_ERROR, "MapPath: Invalid size");
        return false;
    }
    const uint32_t signature = LeLoad32(p);
    if (signature != MAP_DEPENDENCIES_SIGNATURE && signature != MAP_DEPENDENCIES_SIGNATURE_OLD)
    {
        LogMsg(LOG_ERROR, "MapPath: Invalid signature (expected %x, found %x)", MAP_DEPENDENCIES_SIGNATURE, signature);
        return false;
    }
    if (p[4] != DEPENDENCIES_VERSION)
    {
        LogMsg(LOG_ERROR, "MapPath: Invalid version (found %u, expected %u)", p[4], DEPENDENCIES_VERSION);
        return false;
    }
    // Remembers the list length on entry, so a bad name found after some good ones can be undone
    // by Trim and the caller's earlier entries survive.
    const unsigned entry = names->Count();
    // Counts whole 16-bit units, so an odd last byte is ignored: 16 bytes give (16 - 5) / 2 = 5
    // units. The text begins at odd offset 5, hence the LeLoad16 reads.
    const unsigned units = (bytes - DEPENDENCIES_HEADER_BYTES) / 2;
    const uint8_t* text = p + DEPENDENCIES_HEADER_BYTES;
    char16_t name[MAP_DEPENDENCY_NAME_CHARS + 1];
    unsigned start = 0;
    for (unsigned i = 0; i < units; ++i)
    {
        if (LeLoad16(text + 2 * i))
            continue;
        // A terminated name from start to i: 1 to 259 characters.
        const unsigned length = i - start;
        if (!length || length > MAP_DEPENDENCY_NAME_CHARS)
        {
            // Cuts an overlong name to 259 characters so that it fits the buffer with its
            // terminator.
            const unsigned shown = length < MAP_DEPENDENCY_NAME_CHARS ? length : MAP_DEPENDENCY_NAME_CHARS;
            for (unsigned k = 0; k < shown; ++k)
                name[k] = (char16_t)LeLoad16(text + 2 * (start + k));
            name[shown] = 0;
            ILogInvalidName(name);
            names->Trim(entry);
            return false;
        }
        char16_t* out = names->New(length + 1);
        for (unsigned k = 0; k < length; ++k)
            out[k] = (char16_t)LeLoad16(text + 2 * (start + k));
        out[length] = 0;
        start = i + 1;
    }
    // Whatever follows the last terminator is not a name.
    return true;
}

void MapDependenciesWrite(const char16_t* names, TArray<uint8_t>* out)
{
    ASSERT_TEXT(names, "filenames");
    ASSERT_TEXT(out, "buffer");
    LeAppend32(out, MAP_DEPENDENCIES_SIGNATURE);
    out->Add(DEPENDENCIES_VERSION);
    // An empty string ends the list, so an empty multi-string writes just the header.
    for (const char16_t* name = names; *name; name += StrLen(name) + 1)
    {
        const unsigned length = StrLen(name);
        if (length > MAP_DEPENDENCY_NAME_CHARS)
        {
            ILogInvalidName(name);
            ASSERT_FAIL("pathValid");
        }
        // The bound includes the terminator.
        for (unsigned k = 0; k <= length; ++k)
            LeAppend16(out, name[k]);
    }
}
