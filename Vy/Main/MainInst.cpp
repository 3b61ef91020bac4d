// The install registration and the install-or-run decision.
#include "Base/Os/Install/Install.h"
#include "Base/Os/Install/OsPatch.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnPatch.h"
#include "Vy/Main/Main.h"
#include "Vy/Main/MainLocal.h"
#include "Vy/Param/Param.h"

namespace
{

constexpr int MAIN_INSTALL_TEXT_FIRST = 27; // the install layer's texts are embedded texts 27-41
// The installation's own identity.
constexpr Guid MAIN_INSTALL_GUID = {0x6E2A41C7, 0x3B5D, 0x4F08, {0x9A, 0x71, 0x2C, 0xE4, 0x5B, 0x18, 0xD3, 0x60}};

// Starts false and is changed only by MainInstCheck, so MainInstIsRunInPlace has a meaningful
// answer only after that check.
bool s_runInPlace;

// <program folder><short name><extension>
bool IFileBeside(const char16_t* extension)
{
    char16_t folder[MAX_PATH], name[64], path[MAX_PATH];
    PathGetProgramDir(folder, arrsize(folder));
    StrPrintf(name, arrsize(name), u"%s%s", ProductGetShortName(), extension);
    PathAddFilename(path, folder, name, arrsize(path));
    return PathIsFile(path) != 0;
}

} // namespace

void MainInstSetRegistry()
{
    const char* texts[IN_STRINGS];
    // Slot i receives embedded text 27 + i, so slot 0 holds text 27 and slot 14 text 41. The order
    // of the embedded texts must follow the install layer's numbering.
    for (unsigned i = 0; i < IN_STRINGS; ++i)
        texts[i] = ConstTxtEmbGet(MAIN_INSTALL_TEXT_FIRST + (int)i);
    InInit(texts, &MAIN_INSTALL_GUID);
}

int MainInstIsRunInPlace()
{
    return s_runInPlace;
}

// Answers 1 when this process should go on running and 0 when it should not.
int MainInstCheck(int arg)
{
    char16_t location[MAX_PATH];
    if (!InGetInstallPath(arrsize(location), location) || !location[0])
        return 1; // not installed: the program runs where it is
    // Tested before the uninstall flag is read, so a snapshot beside the program wins even over an
    // uninstall request.
    if (IFileBeside(u".snapshot"))
    {
        s_runInPlace = true;
        return 1;
    }
    char16_t self[MAX_PATH];
    PathGetProgramName(self, arrsize(self));
    if (!OsPatchIsProgramName(self))
        return 1; // a copy under another name never asks
    const int uninstall = ParamGetFlag(PARAM_UNINSTALL) != 0;
    // StrCmpI gives 0 for equal paths. An uninstall request skips this shortcut; otherwise the
    // installed copy would simply run and never reach the choice below.
    if (!uninstall && (!StrCmpI(self, location) || IFileBeside(u".dat")))
    {
        s_runInPlace = true;
        return 1;
    }
    char16_t folder[MAX_PATH];
    PathRemoveFilename(folder, location, arrsize(folder));
    if (!DownloadMayInstall(folder))
        return 0;
    switch (DownloadShowInstallChoice(location, uninstall, arg))
    {
    case 0:
        // With a program at the installed location, control goes to OsPatchInstall and this run
        // ends; without one, this copy carries on.
        if (PathIsFile(location))
        {
            OsPatchInstall(nullptr, 0, location, arg);
            return 0;
        }
        return 1;
    case 1: s_runInPlace = false; return 1;
    case 2: InUninstall(); return 0;
    case 3: return 0;
    default: ASSERT_FAIL("No valid case for switch variable 'inst'");
    }
}
