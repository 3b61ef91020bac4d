// The images a location tag stacks, by world, kind, state bits, mode and completion, as the
// tag's rules list them; and the image list table's shape.
#include "Vy/Ui/Map/GmMapTagImages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Builds the expected token for a plain list image. The defaults matter: L(11) means image 0 with
// no pulse, so a case spells out only what differs.
GmMapImageToken L(uint32_t list, uint32_t image = 0, uint32_t pulse = 0)
{
    return {GM_MAP_TOKEN_LIST, list, image, pulse};
}
const GmMapImageToken kPlaceholder = {GM_MAP_TOKEN_DEFAULT, 0, 0, 0};
// The faction tokens carry LOCATION_IMAGE_LISTS, one past the last valid index, so their list must
// not be used to index kGmMapImageLists.
const GmMapImageToken kBackground = {GM_MAP_TOKEN_FACTION_BACKGROUND, LOCATION_IMAGE_LISTS, 0, 0};
const GmMapImageToken kEmblem = {GM_MAP_TOKEN_FACTION_EMBLEM, LOCATION_IMAGE_LISTS, 0, 0};

// Writes all four fields of each token in order, so comparing two texts checks the stacking order
// too, and a failure prints both stacks whole.
std::string IText(const std::vector<GmMapImageToken>& tokens)
{
    std::string s;
    for (const GmMapImageToken& t : tokens)
        s += "(" + std::to_string(t.type) + "," + std::to_string(t.list) + "," + std::to_string(t.image) + "," +
             std::to_string(t.pulse) + ")";
    return s;
}

// Zeroes the state, then sets a neutral base. Mission 100 is a multiple of 5, so it adds 0 to an
// alternate image number, and region kind 1 yields faction tokens in the variant A cases of kinds
// 5 and 7.
GmMapTagState IState(uint32_t world, uint32_t kind)
{
    GmMapTagState s{};
    s.mission = 100;
    s.world = world;
    s.kind = kind;
    s.regionKind = 1;
    return s;
}

struct ICase
{
    const char* what;
    GmMapTagState state;
    std::vector<GmMapImageToken> tokens;
};

std::vector<ICase> ICases()
{
    std::vector<ICase> cases;
    // The state is taken by value, so each case keeps its own copy. The code below relies on this:
    // it edits one s step by step, and fields stay set until the next IState call.
    auto add = [&](const char* what, GmMapTagState s, std::vector<GmMapImageToken> t) {
        cases.push_back({what, s, std::move(t)});
    };
    GmMapTagState s = IState(0, 1);
    add("town", s, {L(11)});
    s.hovered = true;
    add("town hovered", s, {L(11, 1)});
    s = IState(1, 4);
    s.flags = GM_MAP_TAG_PORT;
    add("port", s, {L(3)});
    s.display = 1;
    add("port alternate", s, {L(4)});
    s = IState(0, 13);
    s.display = 1;
    s.mission = 17; // 5 + 17 mod 5
    // 17 mod 5 is 2, and this kind starts at 5, hence image 7.
    add("alternate by mission", s, {L(1, 7)});
    s = IState(0, 5);
    s.display = 1;
    s.mission = 13; // 0 + 13 mod 5; new: not completed in world 0
    add("alternate new", s, {L(1, 3), L(2, 3, 1)});
    s = IState(3, 8);
    s.display = 1;
    // An empty stack is a result of its own here, distinct from the placeholder expected for a
    // kind without images.
    add("alternate kind without range", s, {});
    s = IState(0, 2);
    add("kind 2 without mode", s, {});
    s.mode = true;
    add("kind 2 with mode, flag clear", s, {L(49, 1)});
    s.mapFlag = true;
    add("kind 2 with mode, flag set", s, {L(49, 0)});
    s = IState(0, 5);
    add("mission new", s, {L(7), L(8, 0, 1)});
    s.completed = true;
    s.partnered = true;
    add("mission done and partnered", s, {L(10), L(9), L(7)});
    s.mode = true;
    // With mode set, lists 10, 9 and 7 give way to 53, 52 and 55; without the partner the last
    // becomes 50.
    add("mission done, partnered, mode", s, {L(53), L(52), L(55)});
    s.partnered = false;
    add("mission done, mode", s, {L(52), L(50)});
    s = IState(1, 17);
    s.completed = true;
    add("kind 17 done", s, {L(47, 1)});
    s.mode = true;
    s.kind = 18;
    // The completed bit is still set from the kind 17 case.
    add("kind 18 done, mode", s, {L(57, 1)});
    s = IState(0, 3);
    add("kind without images", s, {kPlaceholder});
    s = IState(6, 1);
    add("world beyond the variants", s, {kPlaceholder});
    // Variant A.
    s = IState(2, 5);
    s.completion = 3;
    // Completion counts steps: 3 adds the three lists 18 to 20 after the base and the faction
    // pair.
    add("A kind 5 complete", s, {L(16), kBackground, kEmblem, L(18), L(19), L(20)});
    s.mode = true;
    // Mode drops base list 16 but keeps the faction pair in front.
    add("A kind 5 complete, mode", s, {kBackground, kEmblem, L(52), L(53), L(54), L(55)});
    s = IState(2, 6);
    s.regionKind = 4;
    add("A kind 6 new, no faction", s, {L(16), L(17, 0, 1)});
    s = IState(2, 7);
    add("A kind 7", s, {L(15), kBackground, kEmblem});
    s.hovered = true; // the faction fill's images carry the hover as their image index
    add("A kind 7 hovered", s,
        {L(15, 1), {GM_MAP_TOKEN_FACTION_BACKGROUND, LOCATION_IMAGE_LISTS, 1, 0},
         {GM_MAP_TOKEN_FACTION_EMBLEM, LOCATION_IMAGE_LISTS, 1, 0}});
    s = IState(2, 18);
    s.completed = true;
    add("A kind 18 takes the default", s, {L(48, 1)});
    s = IState(2, 1);
    s.display = 1;
    s.mission = 12; // 10 + 12 mod 5
    add("A alternate takes the default", s, {L(1, 12)});
    // Variant B.
    s = IState(4, 5);
    s.completion = 1;
    add("B kind 5 one step", s, {L(30), L(31)});
    s.mode = true;
    s.completion = 0;
    // In mode the pulsing image comes before the base; in the world 0 case without mode it comes
    // after.
    add("B kind 5 new, mode", s, {L(51, 0, 1), L(50)});
    s = IState(4, 9);
    add("B kind 9", s, {L(29)});
    s = IState(4, 8);
    add("B kind 8", s, {kPlaceholder});
    // Variant C.
    s = IState(5, 5);
    s.completion = 2;
    add("C kind 5 two steps", s, {L(39), L(40), L(41)});
    s.completion = 3;
    s.mode = true;
    add("C kind 5 complete, mode", s, {L(52), L(53), L(54), L(55)});
    s = IState(5, 8);
    add("C kind 8", s, {L(37)});
    s = IState(5, 18);
    add("C kind 18 has no default", s, {kPlaceholder});
    // Special locations.
    s = IState(0, 1);
    // The special flag outranks the kind: world 0, kind 1 would otherwise give list 11, but here
    // the mission number picks the lists.
    s.flags = GM_MAP_TAG_SPECIAL;
    s.mission = 374;
    s.hovered = true;
    add("special 374", s, {L(25), L(26, 1)});
    s.display = 1;
    add("special 374 alternate", s, {L(27), L(28, 1)});
    s.mission = 757;
    add("special 757 alternate", s, {L(46, 1)});
    s.mission = 759;
    // An unlisted special mission falls back to the placeholder, which still carries the hover as
    // image 1.
    add("special other", s, {{GM_MAP_TOKEN_DEFAULT, 0, 1, 0}});
    return cases;
}

TEST(GmMapTagTokens, ImagesByWorldKindStateModeAndCompletion)
{
    for (const ICase& c : ICases())
    {
        std::vector<GmMapImageToken> tokens = {L(99)}; // replaced, not appended to
        GmMapTagTokens(c.state, &tokens);
        EXPECT_EQ(IText(tokens), IText(c.tokens)) << c.what;
    }
}

// Every token of the table names an image the list has.
TEST(GmMapTagTokens, TokensStayInsideTheirLists)
{
    // This walks the expected tokens, not the function's output; the test above ties the two
    // together.
    for (const ICase& c : ICases())
        for (const GmMapImageToken& t : c.tokens)
            if (t.type == GM_MAP_TOKEN_LIST)
            {
                // Must be an assert, as the next line indexes the table with this value.
                ASSERT_LT(t.list, LOCATION_IMAGE_LISTS) << c.what;
                const GmMapImageListRow& row = kGmMapImageLists[t.list];
                // A single row has just image 0; otherwise the layout sets the count, so L(1, 12)
                // needs at least 13 images.
                const unsigned count = row.single ? 1 : kGmMapImageLayouts[row.layout].imageCount;
                EXPECT_LT(t.image, count) << c.what << " list " << t.list;
            }
}

} // namespace
