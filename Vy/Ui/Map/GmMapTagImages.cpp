/*
 * Turns a tag's state into an ordered stack of image tokens, most of them naming rows of the
 * tables below. GmMapTagTokens settles special locations first and then picks a variant by world;
 * worlds 2, 4 and 5 have variants of their own but use the shared one for the alternate display,
 * ports and certain kinds. Inside a variant the kind selects the lists, and completion adds
 * markers. ITokens appends to the caller's vector, so the order of calls is the order of the
 * stack.
 */
#include "Vy/Ui/Map/GmMapTagImages.h"

// The layout column of kGmMapImageLists picks rows by position, so their order is fixed. Row 0
// splits 256 x 128 art into two 128 x 128 images, row 2 splits 128 x 128 art into 4 x 4 = 16
// images of 32 x 32.
const GmMapImageLayout kGmMapImageLayouts[LOCATION_IMAGE_LAYOUTS] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64}, {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},       {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64}, {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64}, {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64}, {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64}, {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},        {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64}, {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},         {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},
};

// The functions below name rows by number, so inserting or moving a row changes the art they pick.
// A file may appear twice with different layouts: rows 26 and 28 share one, with images 128 and 64
// wide.
const GmMapImageListRow kGmMapImageLists[LOCATION_IMAGE_LISTS] = {
    {55410, 17, 7, 1, false},   {79517, 17, 7, 2, false},   {79518, 21, 4, 2, false},
    {164508, 17, 7, 4, false},  {164510, 19, 7, 5, false},  {164512, 17, 7, 0, false},
    {337393, 17, 7, 1, false},  {175139, 17, 7, 0, false},  {175141, 21, 4, 0, true},
    {175143, 17, 7, 0, true},   {175145, 17, 7, 0, true},   {175147, 17, 7, 1, false},
    {175149, 17, 7, 3, false},  {175151, 17, 7, 1, false},  {175153, 19, 7, 6, false},
    {175155, 19, 7, 8, false},  {175157, 19, 7, 7, false},  {175159, 19, 4, 7, true},
    {175161, 19, 7, 7, true},   {175163, 19, 7, 7, true},   {175165, 19, 7, 7, true},
    {175167, 19, 7, 8, false},  {175169, 19, 7, 9, false},  {175171, 19, 7, 7, false},
    {265592, 21, 4, 12, true},  {265594, 19, 7, 13, true},  {265596, 19, 4, 13, false},
    {265594, 19, 7, 14, true},  {265596, 19, 4, 14, false}, {229446, 19, 7, 11, false},
    {229448, 19, 7, 12, false}, {229452, 19, 7, 12, true},  {229454, 19, 7, 12, true},
    {229456, 19, 7, 12, true},  {229458, 19, 7, 12, false}, {205483, 19, 7, 15, false},
    {205485, 19, 7, 16, false}, {275558, 19, 7, 10, false}, {229462, 19, 7, 11, false},
    {229464, 19, 7, 12, false}, {229468, 19, 7, 12, true},  {229470, 19, 7, 12, true},
    {229472, 19, 7, 12, true},  {205487, 19, 7, 15, false}, {205489, 19, 7, 16, false},
    {329775, 0, 7, 17, false},  {329775, 0, 7, 18, false},  {329777, 0, 7, 19, false},
    {329776, 0, 7, 20, false},  {284001, 19, 7, 22, false}, {284003, 19, 7, 21, false},
    {284005, 21, 4, 21, true},  {284007, 19, 7, 21, true},  {284009, 19, 7, 21, true},
    {284011, 19, 7, 21, true},  {284013, 19, 7, 21, false}, {329779, 0, 7, 19, false},
    {329778, 0, 7, 20, false},
};

namespace {

// Holds a reference to the state and the caller's vector pointer, so it must not outlive either.
class ITokens
{
public:
    ITokens(const GmMapTagState& s, std::vector<GmMapImageToken>* out) : m_s(s), m_out(out) {}

    // An image of a list, hovered art while the pointer is over the tag.
    void List(uint32_t list) { Add(GM_MAP_TOKEN_LIST, list, m_s.hovered ? 1 : 0, 0); }
    void Add(uint32_t type, uint32_t list, uint32_t image, uint32_t pulse) { m_out->push_back({type, list, image, pulse}); }
    // Unlike List, ignores hovering: the caller's image number is fixed or stands for some other
    // state.
    void Exact(uint32_t list, uint32_t image, uint32_t pulse = 0) { Add(GM_MAP_TOKEN_LIST, list, image, pulse); }
    void Placeholder() { Add(GM_MAP_TOKEN_DEFAULT, 0, m_s.hovered ? 1 : 0, 0); }
    void FactionFill()
    {
        // Region kind 4 gets no fill. The list number below is one past the last row, as these
        // tokens index no list.
        if (m_s.regionKind == 4)
            return;
        Add(GM_MAP_TOKEN_FACTION_BACKGROUND, LOCATION_IMAGE_LISTS, m_s.hovered ? 1 : 0, 0);
        Add(GM_MAP_TOKEN_FACTION_EMBLEM, LOCATION_IMAGE_LISTS, m_s.hovered ? 1 : 0, 0);
    }

private:
    const GmMapTagState& m_s;
    std::vector<GmMapImageToken>* m_out;
};

void IDefaultVariant(const GmMapTagState& s, uint32_t bits, ITokens& t)
{
    const uint32_t k = s.kind;
    const bool mode = s.mode;
    // A port overrides the kind; the alternate display only decides between lists 4 and 3.
    if (bits & 2)
    {
        t.List((bits & 1) ? 4 : 3);
        return;
    }
    if (bits & 1)
    {
        // A range within the 16 images of list 1, with hi excluded.
        uint32_t lo = 0, hi = 0;
        if (k == 1 || k == 12 || k == 15)
            lo = 10, hi = 15;
        else if (k == 4)
            lo = 15, hi = 16;
        else if (k == 5 || k == 6 || k == 7 || k == 9)
            lo = 0, hi = 5;
        else if (k == 13 || k == 19)
            lo = 5, hi = 10;
        else
            return;
        // The mission id picks the same picture each time: kind 13 with mission 123 gives 5 + 123
        // % 5 = 8, and kind 4, with a range of one, gives 15. Other kinds have returned without a
        // token, so hi - lo is not 0 here.
        const uint32_t v = lo + s.mission % (hi - lo);
        t.Exact(1, v);
        // List 2 uses the same 16-image layout as list 1, so the same v is valid in it.
        if (GmMapTagIsNew(s))
            t.Exact(2, v, 1);
        return;
    }
    switch (k)
    {
        case 1: case 12: case 15: t.List(11); break;
        case 4: t.List(0); break;
        case 10: t.List(12); break;
        case 11: t.List(5); break;
        case 13: t.List(13); break;
        case 19: t.List(6); break;
        case 2:
            // Without mode this kind gets no token at all. A set flag gives image 0, the reverse
            // of kinds 17 and 18, where completed gives 1.
            if (mode)
                t.Exact(49, s.mapFlag ? 0 : 1);
            break;
        case 5:
            // With mode, a mission both partnered and completed stacks 53, 52, 55; if either is
            // missing, the last list is 50.
            if (s.partnered)
                t.Exact(mode ? 53 : 10, 0);
            if (s.completed)
            {
                t.Exact(mode ? 52 : 9, 0);
                t.List(mode ? (s.partnered ? 55 : 50) : 7);
            }
            else
                t.List(mode ? 50 : 7);
            // True here for world 0 only: worlds 1 and 3 have no new state, and worlds 2, 4 and 5
            // do not send kind 5 this far.
            if (GmMapTagIsNew(s))
                t.Exact(mode ? 51 : 8, 0, 1);
            break;
        case 17: t.Exact(mode ? 56 : 47, s.completed ? 1 : 0); break;
        case 18: t.Exact(mode ? 57 : 48, s.completed ? 1 : 0); break;
        default: t.Placeholder(); break;
    }
}

// Variants B and C's kind 5: the first list without mode, a marker per completion step, the new
// marker, and with mode the finished list.
void IStepped(const GmMapTagState& s, ITokens& t, uint32_t first, const uint32_t steps[3])
{
    const bool mode = s.mode;
    const uint32_t c = s.completion;
    // The base list opens the stack without mode but closes it with mode.
    if (!mode)
        t.List(first);
    // Completion 2 in variant B stacks 30, 31, 32 without mode and 52, 53, 50 with it. A value
    // above 3 adds no further marker.
    for (uint32_t n = 0; n < 3; ++n)
        if (c > n)
            t.Exact(mode ? 52 + n : steps[n], 0);
    // Needs completion 0 in the worlds that come here, so it does not meet a step marker.
    if (GmMapTagIsNew(s))
        t.Exact(mode ? 51 : 24, 0, 1);
    if (mode)
        t.List(c < 3 ? 50 : 55);
}

void IVariantA(const GmMapTagState& s, ITokens& t)
{
    const bool mode = s.mode;
    switch (s.kind)
    {
        case 1: case 12: case 15: t.List(21); break;
        case 5: case 6:
        {
            const uint32_t d = s.completion;
            if (!mode)
                t.List(16);
            // The fill follows list 16 and precedes the completion markers; with mode it starts
            // the stack, as list 16 is left out.
            t.FactionFill();
            for (uint32_t n = 0; n < 3; ++n)
                if (d > n)
                    t.Exact(mode ? 52 + n : 18 + n, 0);
            if (GmMapTagIsNew(s))
                t.Exact(mode ? 51 : 17, 0, 1);
            // Completion 3 with mode ends as 52, 53, 54, 55; a lower one closes with 50.
            if (mode)
                t.List(d < 3 ? 50 : 55);
            break;
        }
        case 7: case 9: t.List(15); t.FactionFill(); break;
        case 10: t.List(22); t.FactionFill(); break;
        case 13: t.List(23); t.FactionFill(); break;
        default: t.Placeholder(); break;
    }
}

// Variants B and C: a list by kind, kind 5 stepped, the placeholder for the rest.
struct IVariant
{
    // kinds[k] pairs with lists[k]: in kVariantB kind 9 shows list 29. Kind 5 is absent because
    // IListedVariant sends it to IStepped before searching.
    uint32_t kinds[4];
    uint32_t lists[4];
    // This and steps serve kind 5 without mode; with mode IStepped uses lists 50 to 55 for both
    // variants.
    uint32_t first;
    uint32_t steps[3];
};
constexpr IVariant kVariantB = {{1, 9, 10, 13}, {34, 29, 35, 36}, 30, {31, 32, 33}};
constexpr IVariant kVariantC = {{8, 9, 10, 13}, {37, 38, 43, 44}, 39, {40, 41, 42}};

void IListedVariant(const GmMapTagState& s, ITokens& t, const IVariant& v)
{
    if (s.kind == 5)
    {
        IStepped(s, t, v.first, v.steps);
        return;
    }
    for (unsigned k = 0; k < 4; ++k)
        if (v.kinds[k] == s.kind)
        {
            t.List(v.lists[k]);
            return;
        }
    t.Placeholder();
}

} // namespace

bool GmMapTagIsNew(const GmMapTagState& s)
{
    // World 0 goes by the completed bit, worlds 2, 4 and 5 by the completion count, and only world
    // 2 lets kind 6 be new.
    switch (s.world)
    {
        case 0: return s.kind == 5 && !s.completed;
        case 2: return (s.kind == 5 || s.kind == 6) && s.completion == 0;
        case 4: case 5: return s.kind == 5 && s.completion == 0;
        default: return false;
    }
}

void GmMapTagTokens(const GmMapTagState& s, std::vector<GmMapImageToken>* tokens)
{
    // Cleared first, so a reused vector ends up with this state's tokens alone.
    tokens->clear();
    ITokens t(s, tokens);
    // Value 1 is the alternate display and 2 a port; both together give 3, for which
    // IDefaultVariant picks list 4.
    const uint32_t bits = (s.display == 1 ? 1u : 0u) | ((s.flags & GM_MAP_TAG_PORT) ? 2u : 0u);
    if (s.flags & GM_MAP_TAG_SPECIAL)
    {
        // Special locations keep only the display bit; world, kind and port play no part.
        const uint32_t alt = bits & 1;
        if (s.mission == 374 || s.mission == 383)
        {
            // Normal display stacks 25 and 26, the alternate 27 and 28, which are the same files
            // with smaller layouts.
            t.Exact(25 + 2 * alt, 0);
            t.List(26 + 2 * alt);
        }
        else if (s.mission >= 756 && s.mission <= 758)
            t.List(45 + alt);
        else
            t.Placeholder();
        return;
    }
    switch (s.world)
    {
        case 0: case 1: case 3: IDefaultVariant(s, bits, t); break;
        case 2:
            // IVariantA does not see the bits and would give kinds 2 and 18 the placeholder, so
            // these cases go to the shared variant.
            if (bits || s.kind == 2 || s.kind == 18)
                IDefaultVariant(s, bits, t);
            else
                IVariantA(s, t);
            break;
        case 4:
            if (bits || s.kind == 2 || s.kind == 18)
                IDefaultVariant(s, bits, t);
            else
                IListedVariant(s, t, kVariantB);
            break;
        case 5:
            if (bits || s.kind == 2)
                IDefaultVariant(s, bits, t);
            else
                IListedVariant(s, t, kVariantC);
            break;
        default: t.Placeholder(); break;
    }
}
