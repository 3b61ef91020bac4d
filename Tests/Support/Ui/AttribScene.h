// The attributes window of the window picture test: where it lies, the character it shows and
// the texts it reads, shared by the test (Tests/Vy/Ui/Attributes/Gles) and the reference program
// that draws the golden picture from these values with raw OpenGL ES (Tools/UiGolden).
// Coordinates are screen pixels with y up, one frame unit a pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace attribscene
{

struct Box
{
    float x0, y0, x1, y1;
};

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The window: plain (no dialog skin), its rect on the screen.
constexpr Box WINDOW = {40, 40, 760, 600};

// The character: agent AGENT with one attribute of rank RANK, its level LEVEL (a bonus above the
// rank), a decrease refunding REFUND and the next rank costing COST, with POINTS unspent (too few:
// the increase button is disabled; in the outpost the decrease button is enabled).
constexpr uint32_t AGENT = 70;
constexpr uint32_t ATTRIBUTE = 20;
constexpr int32_t RANK = 5, LEVEL = 7, REFUND = 3, COST = 4, POINTS = 2;
// Experience within the first level's range, character level and skill points (stats 0, 9, 13).
constexpr uint32_t EXPERIENCE = 1000, CHAR_LEVEL = 3, SKILL_POINTS = 2;
// The range of the level EXPERIENCE lies in, as the character data's experience table has it.
constexpr uint32_t LEVEL_START = 0, LEVEL_END = 2000;
// The always shown faction's amount and maximum, and its icon's art: 32 x 32 of one colour.
constexpr uint32_t FACTION_AMOUNT = 250, FACTION_MAX = 1000;
constexpr uint32_t FACTION_ICON_COLOR = 0xFF907030;

// The rank buttons' art (beside the faction icon the only art in the archive): eight 32 x 32 cells of one colour each in
// a 128 x 64 texture, row by row: normal, lit, pressed and disabled of the decrease button, then
// of the increase button.
constexpr unsigned RANK_ART_WIDTH = 128, RANK_ART_HEIGHT = 64, RANK_ART_CELL = 32;
constexpr uint32_t RANK_ART_CELLS[8] = {0xFF304070, 0xFF4060A0, 0xFF203050, 0xFF404040,
                                        0xFF307040, 0xFF40A060, 0xFF205030, 0xFF505050};

// The art's texels, rows top first.
inline std::vector<uint32_t> RankArtTexels()
{
    std::vector<uint32_t> texels(RANK_ART_WIDTH * RANK_ART_HEIGHT);
    for (unsigned y = 0; y < RANK_ART_HEIGHT; ++y)
        for (unsigned x = 0; x < RANK_ART_WIDTH; ++x)
            texels[y * RANK_ART_WIDTH + x] = RANK_ART_CELLS[y / RANK_ART_CELL * 4 + x / RANK_ART_CELL];
    return texels;
}

// The texts, by id, as the string files hold them; every other text is empty. Numbers have one
// digit and the bars no text.
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr Text TEXTS[] = {
    {4, u"%num1%"},
    {8, u"%str1%"}, // passes a literal string through
    {768, u"Lvl"},
    {772, u"Pts"},
    {27539, u"Fac"},
    {27540, u"Tit"},
    {61659, u"Acc"},
};
constexpr const char16_t* ATTRIBUTE_NAME = u"Axe";
// The player's name, beside the doll.
constexpr const char16_t* PLAYER_NAME = u"Kael";
constexpr const char16_t* FACTION_NAME = u"Vale";

} // namespace attribscene
