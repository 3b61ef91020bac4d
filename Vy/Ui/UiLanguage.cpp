// The text and audio languages, the rules of who may choose which, and the temporary override.
#include "Vy/Ui/UiLanguage.h"

#include "Base/Os/OsSys.h"
#include "Base/Os/Url.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiGame.h"

namespace
{

constexpr unsigned PREF_VALUE_LANGUAGE = 10;
constexpr unsigned PREF_VALUE_LANGUAGE_AUDIO = 11;
constexpr int32_t NO_OVERRIDE = -1;
constexpr uint32_t DOWNLOAD_FLAGS_STRINGS = 16;
constexpr uint32_t FRAME_LANGUAGE_REDECODE = 2;   // titles and texts decoded again
constexpr uint32_t FRAME_LANGUAGE_KEEP_FONTS = 1; // the font set stays

// Languages with string files, in the order they are registered.
constexpr uint32_t STRING_FILE_LANGUAGES[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// What the player chose, per use. An override never changes it, so UiLanguageRestore can return to
// it.
uint32_t s_current[LANGUAGE_USES];
// Language 0 is a real override, so -1 marks none.
int32_t s_override[LANGUAGE_USES] = {NO_OVERRIDE, NO_OVERRIDE};

bool IRestrictedTerritory(uint32_t territory)
{
    return territory == 5 || territory == 6;
}

// In the restricted territories only language 7, and for audio also 0.
bool IRestrictedChoice(uint32_t language, unsigned use)
{
    return language == UI_LANGUAGE_RESTRICTED || (use == UI_LANGUAGE_USE_AUDIO && language == 0);
}

bool IAvailable(uint32_t language, unsigned use)
{
    // Language 7 is accepted for text whatever LangIsTextLanguage answers; audio has no such
    // exception.
    if (use == UI_LANGUAGE_USE_TEXT)
        return LangIsTextLanguage(language) || language == UI_LANGUAGE_RESTRICTED;
    return LangIsAudioLanguage(language) != 0;
}

// The frame system's font set and its redecoding: language 0 keeps the fonts.
void IShowText(uint32_t language, uint32_t flags)
{
    // The text system changes first, because the frames may decode their texts again in the next
    // call.
    TextSetLanguage(language);
    FrameSetScaleOption(language, flags);
}

uint32_t ITemporaryFlags(uint32_t language)
{
    // Gives 3 for language 0 and 2 for the others.
    return language == 0 ? FRAME_LANGUAGE_REDECODE | FRAME_LANGUAGE_KEEP_FONTS
                         : FRAME_LANGUAGE_REDECODE;
}

void IDownloadStrings(uint32_t fileId)
{
    // Called by the text system through TextSetDownloadFunc; each call requests one file.
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAGS_STRINGS);
}

} // namespace

// The first rule that applies decides, so their order matters. A game master in the store may
// choose language 17, if it exists for the use, because the game-master test comes before the
// store's. Nothing is changed here, and the situation is a parameter, so a rule can be tried
// without a running client.
bool UiLanguageCheck(uint32_t language, unsigned use, const UiLanguageSituation& situation,
                     uint32_t* reason)
{
    uint32_t unused;
    // A caller may pass null for the reason; the local then takes the writes, and the branches
    // below need no test of their own.
    uint32_t& why = reason ? *reason : unused;
    why = UI_LANGUAGE_ALLOWED;
    // The range tests come first, so IAvailable is not asked about a number outside the tables.
    if (language >= LANGUAGES || use >= LANGUAGE_USES || !IAvailable(language, use))
    {
        why = UI_LANGUAGE_NOT_AVAILABLE;
        return false;
    }
    // No account is known yet, so the account's territory and the game-master flag are not read in
    // these two states.
    if (situation.state == UI_STATE_PREGAME_LOGIN || situation.state == UI_STATE_NONE)
        return !IRestrictedTerritory(situation.installTerritory) || IRestrictedChoice(language, use);
    if (situation.gameMaster)
        return true;
    // Languages 0 to 10 except 6 pass on to the territory rules: 8 goes on, 17 stops here.
    if (situation.state == UI_STATE_STORE && (language > 10 || language == 6))
    {
        why = UI_LANGUAGE_STORE;
        return false;
    }
    if (IRestrictedTerritory(situation.accountTerritory))
    {
        // For an account of territory 5, language 0 passes as audio but is refused as text.
        if (IRestrictedChoice(language, use))
            return true;
        why = UI_LANGUAGE_TERRITORY_ONLY;
        return false;
    }
    if (language == UI_LANGUAGE_RESTRICTED)
    {
        why = UI_LANGUAGE_OUTSIDE_TERRITORY;
        return false;
    }
    return true;
}

UiLanguageSituation UiLanguageGetSituation()
{
    // Read afresh on each call, so the same language can be refused at one moment and allowed at
    // the next, for instance after login.
    return {UiGetState(), NetGameClientGetTerritory(), NetGameClientGetAccountTerritory(),
            MissionCliIsGameMaster() != 0};
}

bool UiLanguageIsAllowed(uint32_t language, unsigned use, uint32_t* reason)
{
    return UiLanguageCheck(language, use, UiLanguageGetSituation(), reason);
}

int UiLanguageSet(uint32_t language, unsigned use, uint32_t* reason)
{
    if (!UiLanguageIsAllowed(language, use, reason))
        return 0;
    // UiLanguageApply checks only ranges, so the permission has to be settled before this call.
    UiLanguageApply(language, use);
    return 1;
}

void UiLanguageApply(uint32_t language, unsigned use)
{
    ASSERT_TEXT(language < LANGUAGES, "ValidateLanguage(language)");
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    s_current[use] = language;
    // A new choice ends a running override of the same use; otherwise UiLanguageGetShown would go
    // on answering the old override.
    s_override[use] = NO_OVERRIDE;
    // An audio choice ends here: it is recorded and saved, while the text system, the server
    // connection, the web addresses and the frames follow the text language alone.
    if (use == UI_LANGUAGE_USE_AUDIO)
    {
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
        return;
    }
    // The preference holds the languages of its table; the restricted language, which only the
    // accounts of its territories read and which each of their logins chooses again, is not one.
    if (language != UI_LANGUAGE_RESTRICTED)
        PrefSetValue(PREF_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    NetGameClientSetLanguage(language);
    UrlSetLanguage((int)language);
    // Flags 0 ask for neither the redecoding nor the kept fonts of a temporary switch.
    FrameSetScaleOption(language, 0);
}

uint32_t UiLanguageGet(unsigned use)
{
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_current[use];
}

uint32_t UiLanguageGetShown(unsigned use)
{
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    // With 2 chosen and an override of 0 this answers 0; once the override ends it answers 2
    // again.
    return s_override[use] != NO_OVERRIDE ? (uint32_t)s_override[use] : s_current[use];
}

uint32_t UiLanguageGetAlternate()
{
    const UiLanguageSituation situation = UiLanguageGetSituation();
    const uint32_t system = (uint32_t)OsGetUserLanguage();
    if (LangIsTextLanguage(system) &&
        UiLanguageCheck(system, UI_LANGUAGE_USE_TEXT, situation, nullptr))
        return system;
    // For an ordinary account of territory 5 whose system language is 2, the loop refuses 0 to 6
    // and returns 7.
    for (uint32_t language = 0; language <= 10; ++language)
        if (UiLanguageCheck(language, UI_LANGUAGE_USE_TEXT, situation, nullptr))
            return language;
    // Nothing was allowed, so this answer has not passed the rules. Callers that need an allowed
    // language must check it, as the toggle and UiLanguageSetOverride do.
    return system;
}

void UiLanguageRevalidate()
{
    // A choice the account may keep stays; only a refused one moves.
    if (!UiLanguageIsAllowed(s_current[UI_LANGUAGE_USE_TEXT], UI_LANGUAGE_USE_TEXT, nullptr))
    {
        const uint32_t alternate = UiLanguageGetAlternate();
        // The alternate can be the raw system language, hence the range assertion before it is
        // applied.
        ASSERT_TEXT(alternate < LANGUAGES, "ValidateLanguage(alternateLanguage)");
        if (alternate != s_current[UI_LANGUAGE_USE_TEXT])
            UiLanguageApply(alternate, UI_LANGUAGE_USE_TEXT);
    }
    if (!UiLanguageIsAllowed(s_current[UI_LANGUAGE_USE_AUDIO], UI_LANGUAGE_USE_AUDIO, nullptr))
    {
        const uint32_t text = s_current[UI_LANGUAGE_USE_TEXT];
        // The text language itself when it has voice, else the audio language the table pairs with
        // it.
        const uint32_t audio = LangIsAudioLanguage(text) ? text : LangGetAudioLanguage(text);
        if (audio != s_current[UI_LANGUAGE_USE_AUDIO])
            UiLanguageApply(audio, UI_LANGUAGE_USE_AUDIO);
    }
}

void UiLanguageToggleAlternate()
{
    const uint32_t shown = UiLanguageGetShown(UI_LANGUAGE_USE_TEXT);
    // With 2 chosen, the first press shows 0. Pressed again while 0 shows, it switches to the
    // alternate.
    const uint32_t target = shown != 0 ? 0 : UiLanguageGetAlternate();
    // The alternate is 0 as well, so there is nothing to switch to.
    if (shown == 0 && target == 0)
        return;
    if (!UiLanguageIsAllowed(target, UI_LANGUAGE_USE_TEXT, nullptr))
        return;
    // Only the override is written: the choice, the preference and the language told to the server
    // stay as they are.
    s_override[UI_LANGUAGE_USE_TEXT] = (int32_t)target;
    IShowText(target, ITemporaryFlags(target));
}

void UiLanguageRestore()
{
    const uint32_t text = s_current[UI_LANGUAGE_USE_TEXT];
    // When the chosen language is no longer allowed, the override stays, so the refused language
    // does not come back on screen.
    if (s_override[UI_LANGUAGE_USE_TEXT] != NO_OVERRIDE &&
        UiLanguageIsAllowed(text, UI_LANGUAGE_USE_TEXT, nullptr))
    {
        s_override[UI_LANGUAGE_USE_TEXT] = NO_OVERRIDE;
        IShowText(text, FRAME_LANGUAGE_REDECODE);
    }
    // Audio only drops its override; there are no frames to redraw for it.
    if (s_override[UI_LANGUAGE_USE_AUDIO] != NO_OVERRIDE &&
        UiLanguageIsAllowed(s_current[UI_LANGUAGE_USE_AUDIO], UI_LANGUAGE_USE_AUDIO, nullptr))
        s_override[UI_LANGUAGE_USE_AUDIO] = NO_OVERRIDE;
}

void UiLanguageSetOverride(uint32_t primary, uint32_t alternate, unsigned use)
{
    ASSERT_TEXT(primary < LANGUAGES, "ValidateLanguage(primaryLanguage)");
    ASSERT_TEXT(alternate < LANGUAGES, "ValidateLanguage(alternateLanguage)");
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    const uint32_t shown = UiLanguageGetShown(use);
    // Primary 0 and alternate 3 while 0 shows give 3; the same call while 3 shows gives 0, so
    // repeating it swaps the two.
    const uint32_t candidate = primary != shown ? primary : alternate;
    // A refusal is silent and leaves the present override in place.
    if (candidate == shown || !UiLanguageIsAllowed(candidate, use, nullptr))
        return;
    s_override[use] = (int32_t)candidate;
    if (use == UI_LANGUAGE_USE_TEXT)
        IShowText(candidate, ITemporaryFlags(candidate));
}

void UiLanguageOverrideAlternate()
{
    const uint32_t alternate = UiLanguageGetAlternate();
    // The same language as primary and alternate means no swap: when it already shows, the call
    // does nothing.
    UiLanguageSetOverride(alternate, alternate, UI_LANGUAGE_USE_TEXT);
}

void UiLanguageRegisterFiles()
{
    TextSetDownloadFunc(IDownloadStrings, CONST_TEXT_STRINGS_PER_FILE);
    for (const uint32_t language : STRING_FILE_LANGUAGES)
    {
        const ConstArchiveName* names = ConstTextGetFileIds(language);
        char16_t paths[CONST_TEXT_FILES_PER_SLOT][8];
        const char16_t* pointers[CONST_TEXT_FILES_PER_SLOT];
        unsigned count = 0;
        for (unsigned i = 0; i < CONST_TEXT_FILES_PER_SLOT; ++i)
        {
            const uint32_t fileId = ConstArchiveNameToFileId(&names[i]);
            // The first zero id ends the list, so a language's ids must stand without gaps from
            // the start.
            if (!fileId)
                break;
            FileMakeArchivePath(fileId, paths[count]);
            pointers[count] = paths[count];
            ++count;
        }
        // A language without a single id is not registered at all.
        if (count)
            TextSetLanguageFiles(language, count, pointers);
    }
}

bool UiLanguageIsRestricted(uint32_t language)
{
    return language == UI_LANGUAGE_RESTRICTED;
}

void UiLanguageResetForTests()
{
    // Resets the record only; the text system, the frames and the preferences are not told.
    s_current[0] = s_current[1] = 0;
    s_override[0] = s_override[1] = NO_OVERRIDE;
}
