// Screenshot file names.
#include "Vy/Ui/UiScreenshot.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

namespace
{

constexpr unsigned SHOT_NUMBERS = 1000;

// The number in the three characters before the extension (a name too short reads nothing).
bool IShotNumber(const char16_t* path, unsigned* number)
{
    char16_t name[MAX_PATH];
    PathGetFilename(name, path, arrsize(name));
    const char16_t* ext = PathFindExtension(name);
    const unsigned stem = (unsigned)(ext - name);
    if (stem < 3)
        return false;
    unsigned value = 0;
    for (unsigned i = stem - 3; i < stem; ++i)
    {
        if (name[i] < u'0' || name[i] > u'9')
            return *number = 0, true;
        value = value * 10 + (unsigned)(name[i] - u'0');
    }
    *number = value;
    return true;
}

} // namespace

int UiScreenshotMakePath(const char16_t* dataFolder, unsigned chars, char16_t* path)
{
    char16_t folder[MAX_PATH];
    PathAddFilename(folder, dataFolder, u"Screens", arrsize(folder));
    const unsigned made = PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    if (made != PATH_CREATE_OK)
        return 0;
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, folder, u"vy???.???", arrsize(pattern));
    TArray<PathFoundFile> files;
    PathFindFiles(&files, pattern, PATH_FIND_FILES);
    bool used[SHOT_NUMBERS] = {};
    unsigned largest = 0;
    for (const PathFoundFile& file : files)
    {
        unsigned number = 0;
        if (!IShotNumber(file.path, &number))
            continue;
        if (number > largest)
            largest = number;
        if (number < SHOT_NUMBERS)
            used[number] = true;
    }
    unsigned chosen = largest + 1;
    if (chosen >= SHOT_NUMBERS)
    {
        chosen = 0;
        for (unsigned n = 1; n < SHOT_NUMBERS && !chosen; ++n)
            if (!used[n])
                chosen = n;
        if (!chosen)
            return 0;
    }
    char16_t name[16];
    StrPrintf(name, arrsize(name), u"vy%03u.jpg", chosen);
    PathAddFilename(path, folder, name, chars);
    return 1;
}
