/*
 * Reads small constant tables for the interface and the composite models, mapping an index to a
 * text id, a file id, a row or a list. Functions differ in how they treat an index out of range:
 * many assert, while others return a default entry, a null pointer or TEXTSTRS, so check the one
 * you call. The composite rectangles depend on a startup step that completes one entry of their
 * table. The credits board is read through a cursor that the caller keeps between calls.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"
#include "Engine/Text/Text.h"

namespace
{

constexpr unsigned OBSERVE_TYPE_HIGH_FIRST = 100;
constexpr unsigned OBSERVE_MATCH_KINDS = 5;

} // namespace

uint32_t ConstObserveGetCategoryName(unsigned category)
{
    ASSERT_TEXT(category < CONST_ARRSIZE(g_constObserveCategory),
                "category < arrsize(s_categoryName)");
    return g_constObserveCategory[category];
}

uint32_t ConstObserveGetTypeName(unsigned type)
{
    // Type 0 has no name and falls through to TEXTSTRS.
    if (type >= 1 && type < CONST_ARRSIZE(g_constObserveType))
        return g_constObserveType[type];
    // The second table starts at type 100, so type 102 reads its entry 2. The lower bound is
    // tested first because the unsigned subtraction would wrap for smaller types.
    if (type >= OBSERVE_TYPE_HIGH_FIRST &&
        type - OBSERVE_TYPE_HIGH_FIRST < CONST_ARRSIZE(g_constObserveTypeHigh))
        return g_constObserveTypeHigh[type - OBSERVE_TYPE_HIGH_FIRST];
    // TEXTSTRS is the number of string ids, so it cannot be mistaken for a real text.
    return TEXTSTRS;
}

const uint16_t* ConstObserveFormatMatch(const ConstObserveMatch* match)
{
    // Kinds 0 to 4 have their own wording; any other kind uses the entry after them, at index 5.
    const uint32_t id =
        g_constObserveMatch[match->kind < OBSERVE_MATCH_KINDS ? match->kind : OBSERVE_MATCH_KINDS];
    // Arguments go in pairs of number and value, and the final 0 ends the list.
    return TextEncodeStringArgs(id, 1, match->value1, 2, match->value2, 0);
}

const uint16_t* ConstTournamentGetFormatText(uint32_t format, uint32_t rounds, uint32_t round)
{
    // The fields are filled by position: format becomes the kind, rounds value1 and round value2.
    const ConstObserveMatch match = {format, rounds, round};
    return ConstObserveFormatMatch(&match);
}

uint32_t ConstTournamentGetTicketName(unsigned ticketType)
{
    ASSERT_TEXT(ticketType < CONST_ARRSIZE(g_constTicketName),
                "ticketType < arrsize(s_ticketName)");
    return g_constTicketName[ticketType];
}

// Only the cost comes from the table; the second output is 0 for every service. Both pointers are
// written without a null check.
void ConstGuildGetService(unsigned service, uint32_t* cost, uint32_t* second)
{
    ASSERT(service < GUILD_SERVICES);
    *cost = g_constGuildServiceCost[service];
    *second = 0;
}

unsigned ConstGuildGetEmblemCount()
{
    return CONST_GUILD_EMBLEMS;
}

// Two fewer than the emblem table holds. ConstGuildGetEmblem does not apply this limit and still
// returns entries 172 and 173.
unsigned ConstGuildGetValidEmblemCount()
{
    return CONST_GUILD_VALID_EMBLEMS;
}

uint32_t ConstGuildGetEmblem(unsigned index)
{
    return g_constGuildEmblem[index < CONST_GUILD_EMBLEMS ? index : 0];
}

unsigned ConstGuildGetShapeCount()
{
    return CONST_GUILD_SHAPES;
}

const ConstGuildShape* ConstGuildGetShape(unsigned index)
{
    return &g_constGuildShape[index < CONST_GUILD_SHAPES ? index : 0];
}

unsigned ConstGuildGetPatternCount()
{
    return CONST_GUILD_PATTERNS;
}

uint32_t ConstGuildGetPattern(unsigned index)
{
    // Unlike the emblem and shape getters, which fall back to entry 0, this table carries an extra
    // entry after its 32 patterns as the default.
    return g_constGuildPattern[index < CONST_GUILD_PATTERNS ? index : CONST_GUILD_PATTERNS];
}

// ---- Composite layout --------------------------------------------------------------------------

void ConstStartupComposite()
{
    // One rectangle of the shared table covers the whole texture of blit id 2. Its size is taken
    // from the dimension table here, so it must be filled before any caller reads the layouts.
    const ConstCompositeDims& dims = g_constCompositeDims[2];
    g_constCompositeRects[g_constCompositeFilledRect] = {0, 0, dims.width, dims.height};
}

const ConstCompositeRect* ConstCompositeGetRects(unsigned profession, unsigned sex, unsigned blitId,
                                                 unsigned component, unsigned* count)
{
    ConstAssertStarted();
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    // The offsets mark where each component's run starts, and the next offset ends it, so the last
    // component needs one more offset than there are components. Offsets 3 and 5 give two
    // rectangles starting at rects + 3.
    const ConstCompositeLayout& layout = g_constCompositeLayout[profession][sex][blitId];
    *count = (unsigned)(layout.offset[component + 1] - layout.offset[component]);
    // A component without rectangles asserts, so callers can count on at least one.
    ASSERT_TEXT(*count, "count");
    return layout.rects + layout.offset[component];
}

uint32_t ConstCompositeGetComponent(unsigned type)
{
    ASSERT_TEXT(type < CONST_ARRSIZE(g_constCompositeComponent), "type < arrsize(s_components)");
    return g_constCompositeComponent[type];
}

ConstCompositeDims ConstCompositeGetDims(unsigned blitId)
{
    ASSERT_TEXT(blitId < CONST_ARRSIZE(g_constCompositeDims), "blitId < arrsize(s_dims)");
    return g_constCompositeDims[blitId];
}

uint32_t ConstCompositeGetFormat(unsigned blitId)
{
    ASSERT_TEXT(blitId < CONST_ARRSIZE(g_constCompositeFormat), "blitId < arrsize(s_format)");
    return g_constCompositeFormat[blitId];
}

// ---- Models and files --------------------------------------------------------------------------

const ConstGlowRow* ConstGlowGet(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constGlow), "index < arrsize(s_glow)");
    return &g_constGlow[index];
}

const ConstNpcBangRow* ConstNpcBangGet(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constNpcBang), "index < arrsize(s_npcBang)");
    return &g_constNpcBang[index];
}

const ConstAuraRow* ConstAuraGetData(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constAura), "index < arrsize(s_aura)");
    return &g_constAura[index];
}

const ConstNpcPropRow* ConstNpcPropGetData(unsigned index)
{
    return index < g_constNpcPropCount ? &g_constNpcProp[index] : nullptr;
}

const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count)
{
    if (manifest >= CONST_MANIFESTS)
        ASSERT_FAIL("No valid case for switch variable 'manifest'");
    *count = g_constManifest[manifest].count;
    return g_constManifest[manifest].ids;
}

uint32_t ConstManifestGetValue()
{
    return CONST_MANIFEST_PROGRAM_FILE_ID;
}

const ConstEulaRow* ConstEulaGet(unsigned territory)
{
    ASSERT_TEXT(territory < CONST_ARRSIZE(g_constEula), "index < arrsize(s_eula)");
    // Rows are indexed by territory, so the table must stay sorted by it without gaps. This
    // catches a misplaced row.
    ASSERT_TEXT(g_constEula[territory].territory == territory, "s_eula[index].territory == index");
    return &g_constEula[territory];
}

// ---- Credits board and streaks -----------------------------------------------------------------

const ConstFeatData* ConstFeatGetData(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constFeatData), "index < arrsize(s_featData)");
    return &g_constFeatData[index];
}

// Start with a cursor of 0 and pass the same key and cursor until null comes back. Each hit leaves
// the cursor on the following row, so even a match in row 0 moves it to 1 and the search is not
// repeated.
const ConstFeatRow* ConstFeatFindNext(uint32_t key, unsigned* cursor)
{
    if (!*cursor)
    {
        unsigned lo = 0, hi = CONST_FEAT_ROWS;
        while (lo < hi)
        {
            const unsigned mid = (lo + hi) / 2;
            // The strict comparison leads to the first row of the key. With keys 1, 1, 2 and key
            // 2, mid 1 moves lo to 2, then mid 2 lowers hi to 2, and row 2 is found.
            if (g_constFeat[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    // The bound is tested first because the search ends at 209 when the key is larger than all
    // others. A missing key also stops here, since the row found then has a different key.
    if (*cursor < CONST_FEAT_ROWS && g_constFeat[*cursor].key == key)
        return &g_constFeat[(*cursor)++];
    return nullptr;
}

const ConstStreakClass* ConstStreakGetClass(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constStreakClass), "index < arrsize(s_streakClass)");
    return &g_constStreakClass[index];
}

void ConstMusicGetCue(unsigned index, int32_t* state, uint32_t* value)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constMusicCue), "index < arrsize(s_musicCue)");
    *state = g_constMusicCue[index].state;
    *value = g_constMusicCue[index].value;
}

void ConstStreakGetSound(unsigned index, uint32_t* first, uint32_t* second)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constStreakSound), "index < arrsize(s_streakSound)");
    *first = g_constStreakSound[index][0];
    *second = g_constStreakSound[index][1];
}
