// The realm's content: the writers that make the files of its store from the content ids
// (ContentIds.h), and the check that the ids agree with what the client names.
//
// A writer makes the bytes of one row's file from the row (its name carries the writer's
// parameters) and the sources folder (the project's root, where a writer reads its inputs). The
// writers are test-side writers of each kind of file, written from the file layouts and never
// with the client's readers. Content is procedural and deterministic: the same table gives the
// same store.
//
// Adding a kind of content: write its writer, add one line to the writer table in
// ContentWriters.cpp, its rows to ids.tsv and its inputs to the store's build rule.
#pragma once

#include "Tools/Content/ContentIds.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct ContentSources
{
    std::string root;                    // the project's root
    const std::vector<ContentRow>* rows; // the whole table
};

// Appends the file's bytes to *out; false with the reason in *error.
using ContentWriteProc = bool (*)(const ContentSources& sources, const ContentRow& row,
                                  std::vector<uint8_t>* out, std::string* error);

struct ContentWriter
{
    const char* name; // as the table's writer column gives it
    ContentWriteProc write;
};

// The registered writers, in the order the tool runs them.
const ContentWriter* ContentGetWriters(unsigned* count);
const ContentWriter* ContentFindWriter(const std::string& name);

// The file id the dependency table is served under, in place of the id its row names: one made
// from the table's records (0x10000000 and up, clear of every row's id), so that a table whose
// records changed never keeps an id that a client already holds: a client reads the table of an
// id it has from its own archive and would go on fetching the files that table names.
uint32_t ContentDependFileId(const std::vector<ContentRow>& rows);
// The table's text with the file id of the row `name` replaced (the other lines as they were).
std::string ContentIdsWithFile(const std::string& text, const std::string& name, uint32_t file);

// The writers.
bool ContentWriteDependTable(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                             std::string*);
bool ContentWriteStringFile(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                            std::string*);
bool ContentWriteFontRange(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                           std::string*);
bool ContentWriteScoreLabelFont(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                                std::string*);
bool ContentWriteModel(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                       std::string*);
bool ContentWriteCompositeData(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                               std::string*);
bool ContentWriteMap(const ContentSources&, const ContentRow&, std::vector<uint8_t>*, std::string*);
bool ContentWriteUiArt(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                       std::string*);
bool ContentWriteUiForms(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                         std::string*);
bool ContentWriteUiSound(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                         std::string*);
bool ContentWriteAgreement(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                           std::string*);
// A 32-bit TGA picture of width x height texels (texel(x, y) an ARGB word, rows from the top).
void ContentPutTga(unsigned width, unsigned height, uint32_t (*texel)(unsigned, unsigned), std::vector<uint8_t>* out);
bool ContentWriteMapArt(const ContentSources&, const ContentRow&, std::vector<uint8_t>*, std::string*);
bool ContentWritePicture(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                         std::string*);
bool ContentWriteWorldMap(const ContentSources&, const ContentRow&, std::vector<uint8_t>*, std::string*);
bool ContentWriteCape(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                      std::string*);
bool ContentWriteOutfitModel(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                             std::string*);
bool ContentWriteOutfitPicture(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                               std::string*);
// The bags' items' pictures (ContentItems.cpp): rows "model.item.<satchel|pouch|book|ore|blade>".
bool ContentWriteItemModel(const ContentSources&, const ContentRow&, std::vector<uint8_t>*, std::string*);

// The dressed characters' textures (ContentOutfit.cpp): rows "picture.outfit.<colour>", each with
// its half-resolution companion "picture.outfit.<colour>.half" under the base id + 1; `blit` is
// the composite texture it feeds (0: the parts' third texture and its mask, 1: their first).
struct OutfitPicture
{
    std::string name;
    uint32_t argb;
    unsigned blit;
};
std::vector<OutfitPicture> ContentOutfitPictures();
// The picture row of part `part` (Tests/Support/OutfitScene.h) for its third texture (slot 0), its
// first (slot 1) or the third's mask (slot 2), empty when the part has none there.
std::string ContentOutfitPictureName(unsigned part, unsigned slot);
bool ContentWriteSkillIcon(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                           std::string*);

// The model effects file (ContentEffects.cpp), row "model.effects": an effect for every
// combination of the texture ids the client sets on models (3 a character's status, 4 a pregame
// character, 5 under the cursor, 8 a hit, 10 a team colour or glow), keyed as the client keys them.
bool ContentWriteEffects(const ContentSources&, const ContentRow&, std::vector<uint8_t>*,
                         std::string*);
// The file's keys, ascending.
std::vector<uint32_t> ContentEffectKeys();
constexpr uint32_t kContentEffectHoverId = 5;
constexpr uint32_t kContentEffectHoverAdd = 0xFF404040;     // added under the cursor
constexpr uint32_t kContentEffectStatusVeil = 0xFF90A8FF;   // multiplied in by status id 3
constexpr uint32_t kContentEffectPregameLight = 0xFF181008; // added on a pregame character
constexpr uint32_t kContentEffectHitFlash = 0xFF802020;     // added by a hit

// The textures of the content's own models, rows "picture.texture.<what>" under these base ids:
// a model the client loads from its archive names its textures by their archive names, since it
// has no folder beside it to find a loose file in.
constexpr uint32_t kContentTextureSkin = 802100;     // the character's skin
constexpr uint32_t kContentTextureGround = 802102;   // the first backdrop's ground
constexpr uint32_t kContentTextureBird = 802104;     // the backdrops' birds
constexpr uint32_t kContentTextureStone = 802106;    // the fourth backdrop's floor and pedestal
constexpr uint32_t kContentTextureNight = 802108;    // the fourth backdrop's sky
constexpr uint32_t kContentTextureHalo = 802110;     // the fourth backdrop's halo
constexpr uint32_t kContentTextureCrate = 818000;    // the vale's crates
constexpr uint32_t kContentTextureBarrel = 818002;   // the vale's barrels
constexpr uint32_t kContentTextureBush = 818004;     // the vale's bushes
constexpr uint32_t kContentTextureLeaves = 818006;   // the vale's tree crowns
constexpr uint32_t kContentTextureBark = 818008;     // the vale's tree trunks
constexpr uint32_t kContentTextureSword = 818010;    // the sword
// The wolf's grey fur ("model.wolf"), four bands of equal height down the picture: its back,
// its flanks, its belly and ends, and the black of its nose and eyes.
constexpr uint32_t kContentTextureWolf = 916702;
// The vale's ground: a terrain tile texture (DXT3, 256 x 256), row "picture.tile.vale-ground".
constexpr uint32_t kContentTileValeGround = 818012;
// The vale's grass: the blades' texture (DXT3, 64 x 64, their shape in the alpha), row
// "picture.texture.grass", drawn by the ground cover's card model "model.cover.grass".
constexpr uint32_t kContentTextureGrass = 838000;
constexpr uint32_t kContentModelGrass = 838002;
// The map window's pictures (ContentMapArt.cpp): the vale's well marker's icon, which the realm
// names in the marker, and a pre-drawn map for the static image layer.
constexpr uint32_t kContentMarkerIconWell = 910000;
constexpr uint32_t kContentStaticMapMeadow = 910002;
// The item picture of a model without one (and its mask at + 1): an id the client fixes.
constexpr uint32_t kContentIconFallback = 54560;

// The store's own English text of a string id, or null (its strings are generated like any other).
const char16_t* ContentStoreText(uint32_t id);
// The English texts of the game windows' own words (null for other ids).
const char16_t* ContentWindowText(uint32_t id);
const char16_t* ContentBookText(uint32_t id);
// The quest windows' texts and the vale's quest names (ContentQuestText.cpp).
const char16_t* ContentQuestText(uint32_t id);
// The character build windows' English texts (null for other ids).
const char16_t* ContentBuildText(uint32_t id);
// The tournament window's texts and the vale's tournaments (ContentTournText.cpp).
const char16_t* ContentTournText(uint32_t id);

// The message-of-the-day file, which the realm's authentication server sends as its file (the
// client keeps it as archive file 10); the tool writes it beside the store as <out>/news.
std::vector<uint8_t> ContentNewsFile();

// ---- The check --------------------------------------------------------------------------------

// An id the client names for a file the store serves: the row name the table gives that file
// and the base id the client's tables hold.
struct ContentNamed
{
    std::string name;
    uint32_t base;
};

// What the client's tables name in the categories of the table's stored rows: every string
// file of each language slot the store has string files of, every font range file of each
// character range it has font range files of, and when the store has any of the interface kit's
// content, every art file the kit draws and its form file; when it has any cape picture, every
// cape picture the guild tables name; when it has any model, the model effects file, the shots'
// model and, for each of its carried props, the carried-prop table's row of its place.
std::vector<ContentNamed> ContentClientNames(const std::vector<ContentRow>& rows);
// The interface kit's art files and form file, named "ui.art.<file id>" and "ui.forms".
std::vector<ContentNamed> ContentKitNames();
// The cape pictures the guild tables name: "picture.cape.shape.<i>" and "picture.cape.finish.<i>"
// (the nine shapes' two files), "picture.cape.pattern.<i>" (the 32 patterns and the default) and
// "picture.cape.emblem.<i>" (the emblems with a file).
std::vector<ContentNamed> ContentCapeNames();
// The base ids of the client's first manifest (what the first patch fetches).
std::vector<uint32_t> ContentClientManifest();
// Reads a list of ids, one per line ('#' lines skipped).
bool ContentReadIdList(const std::string& path, std::set<uint32_t>* ids, std::string* error);

// Every problem of the table, empty when none: a name or an id used twice; an id the client's
// design fixes (`fixed`) in a row whose kind does not own it (the dependency table's and the
// program's rows own theirs; the kit's, the pictures', the composite data's, the login screen's
// and the models' rows their base ids); an id the client names that the store lacks or holds under
// another id; a stored file the first manifest does not list; a writer that is not registered.
std::vector<std::string> ContentCheck(const std::vector<ContentRow>& rows,
                                      const std::set<uint32_t>& fixed,
                                      const std::vector<ContentNamed>& named,
                                      const std::vector<uint32_t>& manifest);
