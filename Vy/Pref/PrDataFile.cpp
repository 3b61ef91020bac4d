// The local preference file.
#include "Vy/Pref/PrData.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/Pref.h"

namespace
{

// Moves the local rows of the definition tables between the store and a profile file in the
// archive. Both directions walk flags, enumerations, values and strings in turn and use the row's
// name as the key, so renaming a row loses its saved setting. Window placements and key bindings
// are not handled here. Loading uses the raw setters with saving off, so that reading the file
// does not schedule writing it again.
constexpr uint32_t PREF_LOCAL_FILE_ID = 3;
constexpr char16_t PREF_SECTION[] = u"Prefs";

} // namespace

void PrefDataLoadLocal()
{
    if (ParamGetFlag(PARAM_PREFRESETLOCAL))
        return;
    char16_t path[8];
    FileMakeArchivePath(PREF_LOCAL_FILE_ID, path);
    HProfile profile = ProfileCreate();
    // When the file cannot be loaded, the store keeps what it already has.
    if (ProfileLoadFile(profile, path))
    {
        PrefFlagInfo flag;
        // The current flag is passed as the fallback, so a key missing from the file leaves the
        // preference unchanged.
        for (unsigned pref = 0; PrConstNextFlag(PREF_LOCATION_LOCAL, &pref, &flag); ++pref)
            PrefSetFlagRaw(pref, ProfileGetUnsigned(profile, PREF_SECTION, flag.name, PrefGetFlag(pref), 0), 0);
        PrefEnumInfo enumeration;
        for (unsigned pref = 0; PrConstNextEnum(PREF_LOCATION_LOCAL, &pref, &enumeration); ++pref)
            PrefSetEnumIndex(pref,
                             ProfileGetUnsigned(profile, PREF_SECTION, enumeration.name, PrefGetEnumIndex(pref), 0), 0);
        PrefValueInfo value;
        for (unsigned pref = 0; PrConstNextValue(PREF_LOCATION_LOCAL, &pref, &value); ++pref)
            PrefSetStoredValue(pref,
                               ProfileGetUnsigned(profile, PREF_SECTION, value.name, PrefGetStoredValue(pref), 0), 0);
        PrefStringInfo string;
        for (unsigned pref = 0; PrConstNextString(PREF_LOCATION_LOCAL, &pref, &string); ++pref)
            PrefSetStringRaw(pref, ProfileGetString(profile, PREF_SECTION, string.name, PrefGetString(pref), 0), 0);
    }
    HandleClose(profile);
}

void PrefDataSaveLocal()
{
    // Starts from a new profile, not from the saved file, so keys that no local row names are not
    // carried over.
    HProfile profile = ProfileCreate();
    PrefFlagInfo flag;
    for (unsigned pref = 0; PrConstNextFlag(PREF_LOCATION_LOCAL, &pref, &flag); ++pref)
        ProfileSetUnsigned(profile, PREF_SECTION, flag.name, PrefGetFlag(pref) ? 1 : 0, 0);
    PrefEnumInfo enumeration;
    for (unsigned pref = 0; PrConstNextEnum(PREF_LOCATION_LOCAL, &pref, &enumeration); ++pref)
        ProfileSetUnsigned(profile, PREF_SECTION, enumeration.name, PrefGetEnumIndex(pref), 0);
    PrefValueInfo value;
    for (unsigned pref = 0; PrConstNextValue(PREF_LOCATION_LOCAL, &pref, &value); ++pref)
        ProfileSetUnsigned(profile, PREF_SECTION, value.name, PrefGetValue(pref), 0);
    PrefStringInfo string;
    for (unsigned pref = 0; PrConstNextString(PREF_LOCATION_LOCAL, &pref, &string); ++pref)
        ProfileSetString(profile, PREF_SECTION, string.name, PrefGetString(pref), 0);
    char16_t path[8];
    FileMakeArchivePath(PREF_LOCAL_FILE_ID, path);
    // The caller gets no result, so this log line is the only sign of a failed save.
    if (!ProfileSave(profile, path))
        LogMsg(LOG_ERROR, "Failed to write preferences file to archive.");
    HandleClose(profile);
}
