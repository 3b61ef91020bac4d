// The interface's two language choices: the language of text (use 0) and of spoken audio
// (use 1), languages 0 to 17. The module decides which languages a player may choose in the
// current situation, applies a choice to the text system, the frame system's font set, the
// authentication client, the web addresses and the preferences (`Language`, `LanguageAudio`),
// and keeps a temporary override: while the alternate-language key is held text shows in another
// language.
//
// Who may choose what (UiLanguageCheck): the language must exist for the use (text: every
// language with string files, language 7 included; audio: the languages with voice). Before an
// account is known (login screen, or no interface) the installation's territory decides: in
// territories 5 and 6 text only in language 7 and audio only in 7 or 0. After login a game master
// may choose any language that exists; the store refuses languages above 10 and language 6; and
// the account's territory decides the rest: territories 5 and 6 allow only language 7 (audio
// also 0), others every language but 7.
//
// A language number from outside the program (a preference) is refused, never asserted on; a
// bad number from the program's own callers of UiLanguageApply and UiLanguageSetOverride is an
// assertion. Interface thread.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned LANGUAGE_USES = 2;
constexpr unsigned UI_LANGUAGE_USE_TEXT = 0;
constexpr unsigned UI_LANGUAGE_USE_AUDIO = 1;
constexpr uint32_t UI_LANGUAGE_RESTRICTED = 7;

// Why a language was refused.
enum UiLanguageRefusal : uint32_t
{
    UI_LANGUAGE_ALLOWED = 0,
    UI_LANGUAGE_OUTSIDE_TERRITORY = 1, // language 7 outside its territories
    UI_LANGUAGE_NOT_AVAILABLE = 2,     // no such language for the use
    UI_LANGUAGE_STORE = 3,             // refused in the store
    UI_LANGUAGE_TERRITORY_ONLY = 4,    // the territory allows only language 7 (and 0 for audio)
};

// What the rules read.
struct UiLanguageSituation
{
    uint32_t state;            // UiState
    uint32_t installTerritory; // before login
    uint32_t accountTerritory; // after login
    bool gameMaster;
};

bool UiLanguageCheck(uint32_t language, unsigned use, const UiLanguageSituation& situation,
                     uint32_t* reason);
// The situation of the running client: the interface state, the territories of the
// authentication client and the mission client's game-master flag.
UiLanguageSituation UiLanguageGetSituation();

bool UiLanguageIsAllowed(uint32_t language, unsigned use, uint32_t* reason);
// 1 when applied, 0 when refused (the reason says why).
int UiLanguageSet(uint32_t language, unsigned use, uint32_t* reason);
void UiLanguageApply(uint32_t language, unsigned use);
uint32_t UiLanguageGet(unsigned use);
// The override when one is set, else the current language.
uint32_t UiLanguageGetShown(unsigned use);
// The system's language when it is allowed for text, else the first allowed of 0 to 10, else the
// system's language.
uint32_t UiLanguageGetAlternate();
// After login: a use whose language the account may not have moves to an allowed one.
void UiLanguageRevalidate();
// The alternate-language key: pressed shows 0, or the alternate language while 0 shows.
void UiLanguageToggleAlternate();
// Released: the override ends where the chosen language is still allowed.
void UiLanguageRestore();
void UiLanguageSetOverride(uint32_t primary, uint32_t alternate, unsigned use);
void UiLanguageOverrideAlternate();
// The string files of every language that has them, and their download function.
void UiLanguageRegisterFiles();
bool UiLanguageIsRestricted(uint32_t language);

// Tests: back to text and audio language 0 without overrides.
void UiLanguageResetForTests();
