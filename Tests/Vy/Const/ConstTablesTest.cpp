// Every count, range and listed value of the constant tables, so that a regenerated table cannot
// drift from what the rest of the program and the servers expect.
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Const/ConstText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// Fixture for the table tests below. It keeps no state of its own, so each test reads the tables
// straight through the getters and none depends on what another test did.
class ConstTables : public ::testing::Test
{
protected:
    // gtest calls this once before the first test of the suite, not before each one. The getters
    // are only used after it, because some tables are derived by ConstStartup. The timing test
    // below calls ConstStartup as well, so in a full run it is called twice in one process.
    static void SetUpTestSuite() { ConstStartup(); }
};

// A plain TEST in its own suite, so the fixture's set-up does not run ConstStartup ahead of the
// measured call in the default test order.
TEST(ConstStartupTime, BuildsTheDerivedTablesQuickly)
{
    // The goal is well under a millisecond in a release build; the bound only catches work that
    // does not belong in start-up (sanitizer builds are several times slower). It is the thread's
    // processor time, not the wall clock's, which a busy machine stretches past any bound.
    const auto cpuMicroseconds = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Seconds times 1e6 plus nanoseconds over 1e3 gives microseconds: 0 s and 2,500,000 ns
        // come out as 2500. The casts to double come first, so neither part is rounded down by
        // integer division.
        return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
    };
    const double start = cpuMicroseconds();
    ConstStartup();
    const double us = cpuMicroseconds() - start;
    // The figure goes into the test report as a property and to the console as text, so it can be
    // followed over time even while the test passes.
    RecordProperty("startup_us", std::to_string(us));
    std::printf("ConstStartup: %.1f us\n", us);
    // The bound is 20 ms, far above the goal, so a failure points to work of a different order and
    // not to a small slowdown.
    EXPECT_LT(us, 20000.0);
    EXPECT_TRUE(ConstIsStarted());
}

TEST_F(ConstTables, EmbeddedTextsAndStyles)
{
    EXPECT_STREQ(ConstTxtEmbGetRow(0)->text[0],
                 "Orrendel is currently installed at this location:");
    EXPECT_STREQ(
        ConstTxtEmbGetRow(8)->text[0],
        "Unable To Connect\n\nOrrendel is unable to connect to the Tessaryn network. Please verify "
        "that your Internet connection is working, or try again in a few minutes.");
    // Three separate rows hold the same text. A row is therefore found by its number and not by
    // its wording, and these duplicates have to survive when the table is regenerated.
    for (int row : {13, 33, 55})
        EXPECT_STREQ(ConstTxtEmbGetRow(row)->text[0], "OK");
    EXPECT_STREQ(ConstTxtEmbGetRow(35)->text[0], "C:\\Program Files");
    EXPECT_STREQ(
        ConstTxtEmbGetRow(40)->text[0],
        "The location you've chosen to install Orrendel is on a disk that doesn't have enough free "
        "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location "
        "or free additional disk space to proceed with installation.");
    // The byte 0x92 is the right single quote in Windows-1252, so this text is not UTF-8 and must
    // not be re-encoded as such. The escape ends at the "s", which is not a hex digit. strstr
    // looks for the phrase anywhere in the longer message.
    EXPECT_NE(std::strstr(ConstTxtEmbGetRow(57)->text[0], "System\x92s Video Card"), nullptr);
    EXPECT_STREQ(ConstTxtEmbGetRow(71)->text[0], "&View results");
    for (int row = 0; row < (int)TEXTEMBS; ++row)
    {
        // The id stored in a row must equal its position, because callers index by id; a row
        // inserted or dropped in the middle would show up here from that point on.
        EXPECT_EQ(ConstTxtEmbGetRow(row)->id, (uint32_t)row);
        // Each row needs a pointer for every variant, even where the text is not compared. ASSERT
        // leaves the test at the first null.
        for (unsigned v = 0; v < CONST_TXTEMB_VARIANTS; ++v)
            ASSERT_NE(ConstTxtEmbGetRow(row)->text[v], nullptr);
    }

    // Expected values for one text style. Colour is kept as three separate channels so that the
    // packed form can be worked out below and compared with the getter's result.
    struct Style
    {
        uint32_t font, flags, r, g, b;
        const char16_t* name;
    };
    // The position in this list is the style index. The array is sized by the constant, so a table
    // that shrinks stops this from compiling, and one that grows needs new rows here.
    const Style styles[CONST_TEXT_STYLES] = {
        {0, 0, 240, 240, 240, u"Body"},
        {1, 0, 255, 255, 255, u"Emphasis"},
        {0, 0, 180, 180, 180, u"Deemphasis"},
        {0, 66, 255, 234, 184, u""},
        {0, 66, 160, 160, 160, u""},
        {0, 66, 255, 245, 223, u""},
        {2, 64, 255, 241, 215, u""},
        {3, 64, 255, 245, 223, u"Header1"},
        {4, 64, 255, 234, 184, u"Header2"},
        {6, 16, 235, 215, 160, u"BannerSub"},
        {7, 16, 255, 235, 180, u""},
        {5, 64, 240, 240, 240, u""},
        {0, 0, 15, 15, 15, u""},
        {3, 0, 0, 10, 32, u""},
        {4, 0, 0, 21, 71, u""},
    };
    for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i)
    {
        const ConstTextStyleRow* row = ConstTxtStyleGet(i);
        EXPECT_EQ(row->index, i);
        EXPECT_EQ(row->font, styles[i].font) << i;
        EXPECT_EQ(row->flags, styles[i].flags) << i;
        // Expected packing is opaque alpha in the top byte, then red, green and blue. The shifts
        // bind tighter than the bitwise or, so no brackets are needed.
        EXPECT_EQ(ConstTxtStyleGetArgb(row),
                  0xFF000000u | styles[i].r << 16 | styles[i].g << 8 | styles[i].b);
        EXPECT_EQ(std::u16string(row->name), styles[i].name) << i;
    }
    // A written-out value guards the packing formula itself: style 3 is 255, 234, 184, which is
    // FF, EA, B8 in hex, behind an alpha of FF.
    EXPECT_EQ(ConstTxtStyleGetArgb(ConstTxtStyleGet(3)), 0xFFFFEAB8u);
}

TEST_F(ConstTables, StringFilesAndFonts)
{
    for (unsigned slot = 0; slot < CONST_TEXT_FILE_SLOTS; ++slot)
    {
        const ConstArchiveName* names = ConstTextGetFileIds(slot);
        for (unsigned i = 0; i < CONST_TEXT_FILES_PER_SLOT; ++i)
        {
            const uint32_t id = ConstArchiveNameToFileId(&names[i]);
            // Comparing two truth values tests both directions at once: slots 11 to 16 must have
            // no file in any position, and every other slot must have one in each.
            EXPECT_EQ(id == 0, slot >= 11 && slot <= 16) << slot << " " << i;
            if (id)
            {
                // A name that stands for a file is two characters of at least 256 followed by a
                // zero, so a character below 256 in the first two places would mean a damaged
                // name.
                EXPECT_GE(names[i].chars[0], 256);
                EXPECT_GE(names[i].chars[1], 256);
                EXPECT_EQ(names[i].chars[2], 0);
            }
        }
    }
    const uint8_t* bits = ConstTextGetStringBits();
    // The bits must still be clear after start-up; nothing in ConstStartup may set one.
    EXPECT_TRUE(
        std::all_of(bits, bits + CONST_TEXT_STRING_BIT_BYTES, [](uint8_t b) { return b == 0; }));
    // 12538 bytes hold 100304 bits, enough for one bit for each text id below 100298: 100298 / 8
    // is 12537.25, rounded up. The size has to follow if the number of texts changes.
    EXPECT_EQ(CONST_TEXT_STRING_BIT_BYTES, 12538u);

    // The values of the first key in table order. They are not consecutive, so the key has to be
    // turned into its position in this list before a row can be computed.
    const unsigned firsts[] = {0, 1, 6, 7, 8};
    unsigned flagged = 0, offsets = 0;
    std::set<std::vector<uint32_t>> seen;
    for (unsigned row = 0; row < CONST_FONTS; ++row)
    {
        const ConstFontRow* f = ConstFontGet(row);
        // Each first key owns a block of 40 rows, made of 5 values of the second key times 8 of
        // the third. Dividing the row by 40 gives the block.
        EXPECT_EQ(f->first, firsts[row / 40]);
        // Round trip: the three keys read from a row must lead back to that same row, which ties
        // the index formula to the order of the table.
        EXPECT_EQ(ConstFontIndex(f->first, f->second, f->third), row);
        // insert reports false for a triple that is already present, so two rows with the same
        // keys fail here.
        EXPECT_TRUE(seen.insert({f->first, f->second, f->third}).second);
        EXPECT_LE(f->second, 4u);
        EXPECT_LE(f->third, 7u);
        EXPECT_GE(f->metric1, 12u);
        EXPECT_LE(f->metric1, 147u);
        EXPECT_GE(f->metric2, 12u);
        EXPECT_LE(f->metric2, 116u);
        EXPECT_TRUE(f->offset == 0 || f->offset == -1);
        EXPECT_LE(f->flag, 1u);
        flagged += f->flag;
        // The comparison yields 0 or 1, which is added to the tally of rows with offset -1. The
        // totals after the loop pin how many rows are special, which a range check alone would let
        // drift.
        offsets += f->offset == -1;
        // The cells are a type scale: a size step is a larger cell of the same face, and at the
        // first step the body and label faces (0, 1 and 4) fit the 20-unit rows that forms give
        // a line of text.
        if (f->second > 0)
        {
            // The row 8 places back has the same first and third keys and a second key one lower.
            // The test for second above 0 keeps the subtraction inside the same block of 40.
            EXPECT_GT(f->metric2, ConstFontGet(row - 8)->metric2) << row;
        }
        else if (f->third <= 1 || f->third == 4)
        {
            EXPECT_LE(f->metric2, 20u) << row;
        }
    }
    EXPECT_EQ(flagged, 5u);
    EXPECT_EQ(offsets, 8u);
    // Worked through: first key 6 is at position 2 of the list, so the row is 2 * 40 + 2 * 8 + 5 =
    // 101.
    EXPECT_EQ(ConstFontIndex(6, 2, 5), 101u);
    // Compared by position, and the list is not in ascending order: the range from 0xAC00 stands
    // before the one from 0x4E00. Code that looks up a character cannot assume sorted ranges.
    const uint16_t ranges[CONST_FONT_RANGES][2] = {
        {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266B},
        {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
        {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7}};
    for (unsigned i = 0; i < CONST_FONT_RANGES; ++i)
    {
        EXPECT_EQ(ConstFontGetCharRanges()[i].first, ranges[i][0]);
        EXPECT_EQ(ConstFontGetCharRanges()[i].last, ranges[i][1]);
    }
}

TEST_F(ConstTables, Missions)
{
    // Tallies for the loop below. The range checks accept any allowed value in any row, so the
    // exact counts after the loop are what catch a row that changed from one allowed value to
    // another.
    unsigned noWorld = 0, ports = 0, keys = 0, factions = 0, challenge = 0, images = 0, observe = 0;
    unsigned adjust4 = 0;
    std::set<uint32_t> keySet, observeSet;
    for (unsigned id = 0; id < MISSIONS; ++id)
    {
        const ConstMissionClientData* m = ConstMissionGetClientData(id);
        EXPECT_LE(m->chapter, 5u);
        // Worlds 0 to 5 have missions, and 9 stands for no world. It is one past the last world,
        // in the same style as MISSIONS for no mission and TEXTSTRS for no text.
        EXPECT_TRUE(m->world <= 5 || m->world == 9);
        noWorld += m->world == 9;
        EXPECT_LE(m->region, 27u);
        EXPECT_LE(m->mapType, 21u);
        ports += (m->flags & MISSION_FLAG_PORT) != 0;
        EXPECT_GE(m->partyMin, 1u);
        EXPECT_LE(m->partyMin, 8u);
        EXPECT_GE(m->partySize, 1u);
        EXPECT_LE(m->partySize, 12u);
        EXPECT_GE(m->playerMax, 1u);
        EXPECT_LE(m->playerMax, 12u);
        EXPECT_TRUE(m->partySizeAdjust == 1 || m->partySizeAdjust == 4);
        adjust4 += m->partySizeAdjust == 4;
        // Zero means the mission has no location key, so only other values are counted and
        // collected.
        if (m->locationKey)
        {
            ++keys;
            keySet.insert(m->locationKey);
        }
        EXPECT_TRUE(m->faction <= 1 || m->faction == 4);
        factions += m->faction != 4;
        EXPECT_TRUE(m->levelMin == 1 || m->levelMin == 20);
        EXPECT_TRUE(m->levelMax == 10 || m->levelMax == 15 || m->levelMax == 20);
        challenge += m->challenge == 1452;
        // The flag and the field must agree. With the flag set, the successor is a real mission
        // other than this one, so following it cannot stay on the spot; without it the field holds
        // MISSIONS, which must not be used as an index.
        if (m->flags & MISSION_FLAG_SUCCESSOR)
        {
            EXPECT_LT(m->successor, MISSIONS);
            EXPECT_NE(m->successor, id);
        }
        else
            EXPECT_EQ(m->successor, MISSIONS);
        images += m->mapImageFileId != 0;
        if (m->observeIndex)
        {
            ++observe;
            observeSet.insert(m->observeIndex);
        }
    }
    EXPECT_EQ(noWorld, 1u);
    EXPECT_EQ(ports, 4u);
    EXPECT_EQ(adjust4, 1u);
    EXPECT_EQ(keys, 18u);
    EXPECT_EQ(keySet.size(), 18u);
    // The set is sorted, so its last element is the greatest. Eighteen different non-zero keys
    // with a maximum of 18 can only be 1 to 18, without gaps or repeats.
    EXPECT_EQ(*keySet.rbegin(), 18u);
    EXPECT_EQ(factions, 14u);
    EXPECT_EQ(challenge, 860u);
    EXPECT_EQ(images, 157u);
    EXPECT_EQ(observe, 11u);
    EXPECT_EQ(*observeSet.rbegin(), 11u);

    // Three missions for each chapter row. The last two rows hold 877 throughout, the value for no
    // mission.
    const uint32_t chapterMissions[6][3] = {{248, 315, 280}, {55, 316, 148},  {194, 317, 416},
                                            {449, 498, 514}, {877, 877, 877}, {877, 877, 877}};
    // The number of worlds differs by row, so the row's worldCount says how many entries of its
    // list count. The order matters too: row 0 lists world 3 before world 0.
    const std::vector<uint32_t> chapterWorlds[6] = {{3, 0}, {0, 1},    {2},
                                                    {4, 5}, {0, 2, 4}, {0, 2, 4}};
    for (unsigned c = 0; c < CONST_MISSION_CHAPTER_ROWS; ++c)
    {
        const ConstMissionChapterData* row = ConstMissionGetChapterData(c);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row->mission[i], chapterMissions[c][i]);
        EXPECT_EQ(std::vector<uint32_t>(row->worlds, row->worlds + row->worldCount),
                  chapterWorlds[c]);
        // Rows without missions hold MISSIONS, which is past the end of the client data, so the
        // lookup below must be skipped for them.
        if (row->mission[0] != MISSIONS)
        {
            // The first missions of the four filled rows are 248, 55, 194 and 449. The loop above
            // counted exactly four ports, so these are all of them.
            EXPECT_TRUE(ConstMissionGetClientData(row->mission[0])->flags & MISSION_FLAG_PORT);
        }
    }
    // The counts add up to 876. Together with the single mission of world 9 that makes 877, so no
    // mission is left out of the lists.
    const unsigned worldCounts[6] = {362, 16, 168, 183, 123, 24};
    for (unsigned w = 0; w < CONST_WORLDS_WITH_MISSIONS; ++w)
    {
        unsigned count = 0;
        const uint32_t* ids = ConstMissionGetWorldMissions(w, &count);
        EXPECT_EQ(count, worldCounts[w]);
        // The list of a world must agree with the world stored in each mission it names; the two
        // are read through different getters and could otherwise drift apart.
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(ConstMissionGetClientData(ids[i])->world, w);
    }
}

TEST_F(ConstTables, WorldsAndTiles)
{
    // One row per world, with the twelve numbers in the order in which the structure stores them.
    const uint32_t worlds[WORLDS][12] = {
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
        {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
        {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
        {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
        {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
        {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    };
    // The whole structure is compared as 48 raw bytes, so it must stay twelve 32-bit fields
    // without padding and in this order. A mismatch reports only the world, not the field.
    for (unsigned w = 0; w < WORLDS; ++w)
        EXPECT_EQ(std::memcmp(ConstWorldGetData(w), worlds[w], sizeof(worlds[w])), 0) << w;
    // Every tile of worlds 0 to 6 can be asked for, most name a file; worlds 7 and 8 have none.
    using Get = const ConstArchiveName* (*)(unsigned, ConstWorldMapCoord);
    // The three tile getters share one signature, so a single function pointer type lets the same
    // loop test all three kinds of grid.
    for (unsigned w = 0; w < WORLDS; ++w)
    {
        const ConstWorldData* d = ConstWorldGetData(w);
        const struct
        {
            // Each getter is paired with the width and height of its own grid, taken from the
            // world's data, so the loops ask for exactly the coordinates that the world declares.
            Get get;
            uint32_t cx, cy;
        } kinds[] = {{ConstWorldMapGetChunkTile, d->chunkCX, d->chunkCY},
                     {ConstWorldMapGetParchmentTile, d->parchmentCX, d->parchmentCY},
                     {ConstWorldMapGetSatelliteTile, d->satelliteCX, d->satelliteCY}};
        for (const auto& kind : kinds)
        {
            unsigned named = 0;
            for (uint32_t y = 0; y < kind.cy; ++y)
            {
                for (uint32_t x = 0; x < kind.cx; ++x)
                {
                    const ConstArchiveName* tile = kind.get(w, {x, y});
                    // A file id of zero means that the tile names no file; only the others are
                    // counted.
                    named += ConstArchiveNameToFileId(tile) != 0;
                }
            }
            // More than half of the tiles must be named where a world has tiles. For a grid of 4
            // by 8 the limit is 16, so at least 17 are needed. Gaps are allowed, which is why the
            // exact number is not pinned.
            if (w >= CONST_WORLDS_WITH_TILES)
                EXPECT_EQ(named, 0u) << w;
            else
                EXPECT_GT(named, kind.cx * kind.cy / 2) << w;
        }
    }
    // Tiles are row-major: (3, 1) of world 1's chunk grid is entry 1 * 4 + 3 of the list.
    const ConstArchiveName* origin = ConstWorldMapGetChunkTile(1, {0, 0});
    const ConstArchiveName* tile = ConstWorldMapGetChunkTile(1, {3, 1});
    // Both pointers have to be valid before they are subtracted, since the difference below has a
    // meaning only inside one list.
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile - origin, 7);
}

TEST_F(ConstTables, SkillsEnergyAndEffects)
{
    // Skills store an index into this list and not the cost itself. Up to index 10 the two are
    // equal, but index 11 means 15 and index 17 means 200, so using the index as a cost goes wrong
    // only for the expensive skills.
    const int32_t energy[CONST_SKILL_ENERGY_ENTRIES] = {0,  1,  2,  3,  4,  5,  6,   7,   8, 9,
                                                        10, 15, 25, 40, 60, 90, 135, 200, -1};
    for (unsigned i = 0; i < CONST_SKILL_ENERGY_ENTRIES; ++i)
        EXPECT_EQ(*ConstSkillGetEnergy(i), energy[i]);
    // Skill 0 is the empty entry, with type 0 and no name. It still takes part in the loop below,
    // so its other fields must keep within the limits as well.
    const ConstSkillData* empty = ConstSkillGetData(0);
    EXPECT_EQ(empty->type, 0u);
    EXPECT_EQ(empty->name, TEXTSTRS);
    for (unsigned id = 0; id < SKILLS; ++id)
    {
        const ConstSkillData* s = ConstSkillGetData(id);
        // ASSERT, since one missing row would shift every later one and bury the cause under
        // thousands of failures.
        ASSERT_EQ(s->id, id);
        EXPECT_LE(s->chapter, 5u);
        EXPECT_LE(s->type, 29u);
        // Only the low five bits may be set in a requirement.
        EXPECT_EQ(s->requirement & ~0x1Fu, 0u);
        EXPECT_LE(s->profession, 10u);
        // A skill has either no attribute, shown by CHAR_ATTRIBS, or one that belongs to its own
        // profession. The first half is tested first so that the lookup is never asked about the
        // value for none.
        EXPECT_TRUE(s->attribute == CHAR_ATTRIBS ||
                    ConstAttribGetProfession(s->attribute) == s->profession)
            << id;
        EXPECT_LE(s->title, CHAR_TITLES);
        // The flag must be set exactly when a counterpart is named; SKILLS in the field means
        // there is none.
        EXPECT_EQ((s->flags & SKILLFLAG_COUNTERPART) != 0, s->counterpart != SKILLS) << id;
        // The two range flags exclude each other, so code that reads them can test them in either
        // order.
        EXPECT_FALSE((s->flags & SKILLFLAG_TOUCH) && (s->flags & SKILLFLAG_HALF_RANGE)) << id;
        EXPECT_LE(s->comboLink, 3u);
        EXPECT_LE(s->target, 19u);
        EXPECT_LE(s->category, 3u);
        EXPECT_LT(s->energy, CONST_SKILL_ENERGY_ENTRIES);
        // EFFECTS itself is allowed here and marks an unused place in the list, so a reader has to
        // check for it before looking up the effect.
        for (uint32_t e : s->effects)
            EXPECT_LE(e, EFFECTS);
    }
    unsigned regional = 0;
    for (unsigned id = 0; id < EFFECTS; ++id)
    {
        const ConstEffectData* e = ConstEffectGetData(id);
        EXPECT_EQ(e->id, id);
        EXPECT_EQ(e->unread, 0x64000000u);
        regional += e->modelFileIdRegional != 0;
    }
    EXPECT_EQ(regional, 6u);
}

TEST_F(ConstTables, Items)
{
    // The limits here are the smallest and largest values the formula table may hold. Each recipe
    // has one to four components.
    for (unsigned f = 0; f < ITEM_FORMULAS; ++f)
    {
        const ConstItemFormula* row = ConstItemGetFormula(f);
        EXPECT_GE(row->value, 3.0f);
        EXPECT_LE(row->value, 100000.0f);
        EXPECT_GE(row->goldCost, 1u);
        EXPECT_LE(row->goldCost, 15000u);
        EXPECT_TRUE(row->statCost == 0 || row->statCost == 1 || row->statCost == 15);
        EXPECT_GE(row->components, 1u);
        EXPECT_LE(row->components, 4u);
        // Only the first components entries of the list are in use, so the rest are not looked at.
        for (unsigned c = 0; c < row->components; ++c)
            EXPECT_LT(row->componentList[c].element, ITEM_ELEMENTS);
    }
    // The results are dropped; the calls ask for the last valid index, where a table shorter than
    // its declared count would show.
    ConstItemGetAttributeName(ITEM_ATTRIBUTES - 1);
    ConstItemGetDescription(ITEM_DESCRIPTIONS - 1);
    unsigned noPages = 0;
    for (unsigned b = 0; b < ITEM_BOOKS; ++b)
    {
        const ConstItemBook* book = ConstItemGetBook(b);
        // Up to book 27 the id equals the position, but every book from 28 on has id 33. The id
        // therefore cannot serve as an index, nor tell the later books apart.
        EXPECT_EQ(book->id, b >= 28 ? 33u : b);
        EXPECT_LE(book->value1, 4u);
        EXPECT_LE(book->value2, 3u);
        // Both ends of the page list are set, or neither is. The five books without pages are
        // counted so that a lost list is noticed.
        EXPECT_EQ(!book->pagesFirst, !book->pagesEnd);
        noPages += !book->pagesFirst;
    }
    EXPECT_EQ(noPages, 5u);
    std::set<uint32_t> slots;
    for (unsigned e = 0; e < ITEM_ELEMENTS; ++e)
    {
        const ConstItemElement* row = ConstItemGetElement(e);
        EXPECT_EQ((row->flags & 1) != 0, e <= 11) << e;
        // Elements 7 and 28 and all from 38 on have no place in the bag. Their flag bit 1 is set
        // and their slot is ITEM_ELEMENTS; the others have a slot from 0 to 37 that no other
        // element shares.
        const bool noBag = e == 7 || e == 28 || e >= 38;
        EXPECT_EQ((row->flags & 2) != 0, noBag) << e;
        if (noBag)
            EXPECT_EQ(row->slot, ITEM_ELEMENTS);
        else
        {
            EXPECT_LE(row->slot, 37u);
            EXPECT_TRUE(slots.insert(row->slot).second);
        }
    }
    const uint32_t colorNames[ITEM_COLORS] = {2156, 2157, 2158, 2159, 2160,  2161,  2162,
                                              2163, 2164, 2165, 2166, 53231, 53649, 92318};
    for (unsigned c = 0; c < ITEM_COLORS; ++c)
        EXPECT_EQ(ConstItemGetColor(c), colorNames[c]);
    ConstItemGetMaterialColor(13, 49);
    // Starts at 1, so the check for 0 below proves that the getter wrote the value and did not
    // leave it alone.
    uint32_t second = 1;
    EXPECT_EQ(ConstItemGetStarter(5, 0, 5, &second), 0u);
    EXPECT_EQ(second, 0u);

    // Row 0 is the empty item. It breaks the limits tested below, which is why the loop starts at
    // 1.
    const ConstItemPvpItem* item0 = ConstItemPvpGetItem(0);
    EXPECT_EQ(item0->name, TEXTSTRS);
    EXPECT_EQ(item0->codeCount, 0u);
    for (unsigned i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
    {
        const ConstItemPvpItem* row = ConstItemPvpGetItem(i);
        // Reads as an implication: a composite item must have a file, while another item may go
        // without one.
        EXPECT_TRUE(row->fileId || !(row->itemFlags & ITEM_FLAG_COMPOSITE)) << i;
        EXPECT_GE(row->type, 2u);
        EXPECT_LE(row->type, 46u);
        EXPECT_LE(row->material, 33u);
        EXPECT_GE(row->profession, 1u);
        EXPECT_LE(row->profession, 11u);
        EXPECT_TRUE(row->chapter == 0 || row->chapter == 2 || row->chapter == 3);
        EXPECT_LE(row->codeCount, 6u);
        // The top two bits of a code word tell the terminator from the rest: 0xC0000000 shifted
        // right by 30 is 3. The terminator is not included in codeCount, so none may appear among
        // the counted words.
        for (unsigned k = 0; k < row->codeCount; ++k)
            EXPECT_NE(row->codes[k] >> 30, 3u) << "no terminator inside the words";
    }
    const ConstItemPvpUnlock* unlock0 = ConstItemPvpGetUnlock(0);
    EXPECT_EQ(unlock0->name, TEXTSTRS);
    EXPECT_EQ(unlock0->codeCount, 0u);
    EXPECT_EQ(unlock0->unlockId, 0u);
    std::set<uint32_t> ids;
    unsigned unlisted = 0;
    for (unsigned i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
    {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(i);
        EXPECT_GE(row->unlockId, 1000u);
        EXPECT_LE(row->unlockId, 90001u);
        // Unlock ids are sparse, from 1000 to 90001, and must be unique so that one id names one
        // row.
        EXPECT_TRUE(ids.insert(row->unlockId).second);
        EXPECT_TRUE(row->codeCount == 0 || row->codeCount == 3 || row->codeCount == 5);
        EXPECT_LE(row->listFlags, 2u);
        // listFlags is at most 2, so bit 0 is set only when the value is exactly 1. Three rows
        // have it.
        unlisted += row->listFlags & 1;
    }
    EXPECT_EQ(unlisted, 3u);
}

TEST_F(ConstTables, CharacterVocabulary)
{
    // Text ids of the profession names. The first nine run on, and their abbreviations and second
    // names follow at +9 and +18, but the last two professions break the pattern, so the ids
    // cannot be computed and are listed in full.
    const uint32_t names[11] = {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};
    const uint32_t abbrev[11] = {2049, 2050, 2051, 2052,  2053, 2054,
                                 2055, 2056, 2057, 31553, 31554};
    const uint32_t second[11] = {2058, 2059, 2060, 2061,  2062, 2063,
                                 2064, 2065, 2066, 31556, 34524};
    const uint32_t chapter[11] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (unsigned p = 0; p < CHAR_PROFESSIONS; ++p)
    {
        EXPECT_EQ(ConstCharGetProfessionName(p), names[p]);
        EXPECT_EQ(ConstCharGetProfessionAbbrev(p), abbrev[p]);
        EXPECT_EQ(ConstCharGetProfessionName2(p), second[p]);
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapter[p]);
    }
    for (unsigned c = 0; c < CHAR_CONDITIONS; ++c)
        EXPECT_EQ(ConstCharGetConditionName(c), 24968 + 2 * c);
    const uint32_t damage[14] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                 2009, 2010, 2012, 2013, 2005, 2011, 2009};
    // Each second name is 13 above the first: 2001 and 2014, 2013 and 2026. Types 7 and 13 share
    // both names, so a text id does not lead back to a single damage type.
    const uint32_t damage2[14] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                                  2022, 2023, 2025, 2026, 2018, 2024, 2022};
    for (unsigned d = 0; d < CHAR_DAMAGE_TYPES; ++d)
    {
        EXPECT_EQ(ConstCharGetDamageName(d), damage[d]);
        EXPECT_EQ(ConstCharGetDamageName2(d), damage2[d]);
    }
    const uint32_t factions[4] = {27709, 27710, 27711, 95122};
    for (unsigned f = 0; f < CHAR_FACTIONS; ++f)
        EXPECT_EQ(ConstCharGetFactionName(f), factions[f]);
    const uint32_t kinds[12] = {2039, 2028, 2038, 2035, 2036, 2033,
                                2031, 2037, 2029, 2030, 2032, 2034};
    // Each slaying name is 369 above the name of its kind, as in 2039 and 2408. The order of the
    // kinds follows neither list of ids, so a shifted row shows at once.
    const uint32_t slaying[12] = {2408, 2397, 2407, 2404, 2405, 2402,
                                  2400, 2406, 2398, 2399, 2401, 2403};
    for (unsigned k = 0; k < CHAR_KINDS; ++k)
    {
        EXPECT_EQ(ConstCharGetKindName(k), kinds[k]);
        EXPECT_EQ(ConstCharGetKindSlayingName(k), slaying[k]);
    }
    EXPECT_EQ(ConstCharGetMissionMedalName(1), 33633u);
    // The ids for medals 2 and 3 are swapped against their numbers, so adding the medal to a base
    // id would give the wrong name.
    EXPECT_EQ(ConstCharGetMissionMedalName(2), 33635u);
    EXPECT_EQ(ConstCharGetMissionMedalName(3), 33634u);
}

TEST_F(ConstTables, AttributesHeroesTitlesCostumes)
{
    // Attributes by profession, in the order in which the iteration has to return them, which is
    // not numeric. Entry 0 is a placeholder, and entry 11 collects the attributes that belong to
    // none of the professions 1 to 10.
    const std::vector<uint32_t> order[12] = {{},
                                             {20, 21, 17, 19, 18},
                                             {25, 22, 23, 24},
                                             {16, 15, 13, 14},
                                             {6, 7, 5, 4},
                                             {0, 3, 1, 2},
                                             {11, 8, 10, 9, 12},
                                             {31, 35, 29, 30},
                                             {36, 32, 34, 33},
                                             {37, 39, 40, 38},
                                             {44, 41, 43, 42},
                                             {27, 26, 28, 45, 46, 47, 48, 49, 50}};
    // Exactly one attribute for each of the professions 1 to 10, for instance 17 for profession 1.
    // Group 11 has none.
    const std::set<uint32_t> primary = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
    for (unsigned p = 1; p <= 11; ++p)
    {
        std::vector<uint32_t> visited;
        unsigned cursor = 0;
        // The caller owns the cursor, starts it at 0 and hands it back on every call. CHAR_ATTRIBS
        // ends the walk, so it is never stored as a visited attribute.
        for (uint32_t a; (a = ConstAttribNextOfProfession(p, &cursor)) != CHAR_ATTRIBS;)
            visited.push_back(a);
        EXPECT_EQ(visited, order[p]) << p;
        for (uint32_t a : order[p])
        {
            EXPECT_EQ(ConstAttribGetProfession(a), p);
            EXPECT_EQ(ConstAttribIsPrimary(a), primary.count(a) ? 1u : 0u) << a;
        }
    }
    unsigned cursor = 0;
    // A profession number without attributes ends the walk on the first call and does not fail.
    EXPECT_EQ(ConstAttribNextOfProfession(12, &cursor), CHAR_ATTRIBS);

    const ConstHeroClientData* hero0 = ConstHeroGetClientData(0);
    EXPECT_EQ(hero0->cost, 0u);
    EXPECT_EQ(hero0->name, TEXTSTRS);
    for (unsigned h = 0; h < CHAR_HEROES; ++h)
    {
        const ConstHeroClientData* hero = ConstHeroGetClientData(h);
        EXPECT_EQ(hero->id, h);
        EXPECT_EQ(hero->fileId, 157942u);
        // Hero 0 is the empty entry with cost 0, checked above, so the list of allowed costs
        // applies from hero 1 on.
        if (h)
        {
            EXPECT_TRUE(hero->cost == 3000 || hero->cost == 6000 || hero->cost == 7777 ||
                        hero->cost == 10000 || hero->cost == 999999);
        }
    }
    for (unsigned t = 0; t < CHAR_TITLES; ++t)
        EXPECT_EQ(ConstTitleGetClientData(t)->id, t);
    // Costume sets are numbered from 1, since the search functions return 0 for no match. Sets up
    // to 21 have the value 44, later ones 0.
    for (unsigned set = 1; set <= COSTUME_BODY_COUNT; ++set)
        EXPECT_EQ(ConstCostumeGetBodyValue(set), set <= 21 ? 44u : 0u);
    unsigned other = 0;
    for (unsigned set = 1; set <= COSTUME_HAT_COUNT; ++set)
    {
        const uint32_t v = ConstCostumeGetHatValue(set);
        EXPECT_TRUE(v == 44 || (v >= 41 && v <= 43));
        other += v != 44;
        // Round trip through the search. It succeeds for every set only if no two sets share the
        // same hat in this column; otherwise one of them would come back under the other's number.
        EXPECT_EQ(ConstCostumeFindHatSet(ConstCostumeGetHat(set, 3), 3), set);
    }
    EXPECT_EQ(other, 3u);
    EXPECT_EQ(ConstCostumeFindBodySet(ConstCostumeGetBodyPart(5, 0, 7), 7), 5u);
    EXPECT_EQ(ConstCostumeFindBodySet(ConstCostumeGetBodyPart(5, 1, 7), 7), 0u)
        << "only slot 0 is searched";
    // A value that is in no set gives 0 and not an error, so callers have to test for 0 before
    // using the result.
    EXPECT_EQ(ConstCostumeFindBodySet(0xFFFFFFFF, 1), 0u);
    EXPECT_EQ(ConstCharGetMercenaryHero(0), 28u);
    EXPECT_EQ(ConstCharGetMercenaryHero(7), 35u);
}

TEST_F(ConstTables, AppearanceCounts)
{
    // [property][chapter] -> per sex, professions 1 to 10. Chapter 2 lists cover professions 1 to
    // 6, 9 and 10 ("16 for 1 to 6, 9, 10" is 16 for each of them: the choice totals of 9 and 10
    // agree).
    struct Row
    {
        unsigned property, chapter;
        // The shorter lists in the table below leave the remaining professions at zero, so a row
        // with six numbers also demands that professions 7 to 10 have no entries.
        unsigned sex0[10], sex1[10];
    };
    const Row rows[] = {
        {0, 0, {9, 11, 10, 11, 12, 11}, {16, 13, 11, 15, 13, 12}},
        {0, 1, {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 8, 7, 7}},
        {0, 2, {8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
        {1, 0, {8, 7, 5, 11, 8, 10}, {8, 7, 5, 11, 8, 10}},
        {1, 1, {8, 8, 5, 11, 8, 10, 7, 7}, {8, 8, 5, 11, 8, 10, 7, 7}},
        {1, 2, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
        {2, 0, {9, 10, 12, 9, 8, 9}, {10, 10, 10, 11, 10, 9}},
        {2, 1, {9, 8, 8, 8, 8, 9, 8, 9}, {10, 10, 10, 10, 10, 10, 10, 10}},
        {2, 2, {9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
        {7, 0, {8, 7, 7, 7, 6, 9}, {8, 7, 7, 7, 6, 9}},
        {7, 1, {7, 7, 6, 6, 6, 6, 6, 7}, {7, 7, 6, 6, 6, 6, 6, 7}},
        {7, 2, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
    };
    for (const Row& r : rows)
    {
        for (unsigned p = 1; p <= 10; ++p)
        {
            // The expected arrays start with profession 1, hence p - 1. Both sexes are checked
            // because their counts differ for properties 0 and 2.
            EXPECT_EQ(ConstCharGetAppearanceCount(r.property, r.chapter, p, 0), r.sex0[p - 1])
                << r.property << "," << r.chapter << " profession " << p;
            EXPECT_EQ(ConstCharGetAppearanceCount(r.property, r.chapter, p, 1), r.sex1[p - 1])
                << r.property << "," << r.chapter << " profession " << p;
        }
    }
    // Properties 3 to 6 have no lists, and asking for them has to give 0 in each chapter.
    for (unsigned property : {3u, 4u, 5u, 6u})
        for (unsigned chapter = 0; chapter < 3; ++chapter)
            EXPECT_EQ(ConstCharGetAppearanceCount(property, chapter, 1, 0), 0u);
    // The totals are not plain sums over the chapters. For property 1, profession 1 has 8 + 8 + 16
    // = 32 entries but 24 choices here, while profession 7, with entries in one chapter only, has
    // 7 in both places.
    const unsigned hair[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
    const unsigned second0[10] = {26, 27, 28, 27, 25, 27, 8, 9, 11, 12};
    const unsigned second1[10] = {29, 29, 26, 32, 29, 28, 10, 10, 13, 11};
    const unsigned skin[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
    for (unsigned p = 1; p <= 10; ++p)
    {
        EXPECT_EQ(ConstCharGetHairColorChoiceTotal(p), hair[p - 1]);
        EXPECT_EQ(ConstCharGetSecondStyleChoiceTotal(p, 0), second0[p - 1]);
        EXPECT_EQ(ConstCharGetSecondStyleChoiceTotal(p, 1), second1[p - 1]);
        EXPECT_EQ(ConstCharGetSkinColorChoiceTotal(p), skin[p - 1]);
    }
}

TEST_F(ConstTables, Palettes)
{
    struct Case
    {
        bool hair;
        unsigned race;
        std::vector<unsigned> counts; // professions 0 to 10
    };
    // The counts for races 0 to 2 repeat those of appearance properties 1 (hair) and 7 (skin) for
    // chapters 0 to 2 above, so a change to one table has to be made in the other. Race 3 has only
    // a palette of two for profession 1.
    const Case cases[] = {
        {true, 0, {0, 8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
        {true, 1, {0, 8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
        {true, 2, {0, 16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
        {true, 3, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {false, 0, {0, 8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
        {false, 1, {0, 7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
        {false, 2, {0, 8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
        {false, 3, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    unsigned hairTotal = 0, skinTotal = 0;
    for (const Case& c : cases)
    {
        for (unsigned p = 0; p < CHAR_PROFESSIONS; ++p)
        {
            // 99 is not an expected count, so a getter that leaves the number unwritten is caught,
            // also where the palette is empty.
            unsigned count = 99;
            const ConstDyeEntry* first = c.hair ? ConstColorHairGetPalette(c.race, 1, p, &count)
                                                : ConstColorSkinGetPalette(c.race, 1, p, &count);
            EXPECT_EQ(count, c.counts[p]) << c.hair << " race " << c.race << " profession " << p;
            // An empty palette has no first entry to locate, so the index arithmetic below is left
            // out for it.
            if (!count)
                continue;
            unsigned dummy;
            // The palette of race 0 and profession 1 serves as the start of the whole table. Its
            // distance to another palette is the index under which the flags are stored.
            const ConstDyeEntry* base = c.hair ? ConstColorHairGetPalette(0, 1, 1, &dummy)
                                               : ConstColorSkinGetPalette(0, 1, 1, &dummy);
            const unsigned index = (unsigned)(first - base);
            // The flag is 1 on the first entry of a palette and 0 on the rest, so a palette's end
            // can be found from the flags. It also means that no palette can begin in the middle
            // of another.
            EXPECT_EQ(*(c.hair ? ConstColorHairGetFlag(index) : ConstColorSkinGetFlag(index)), 1u);
            for (unsigned k = 1; k < count; ++k)
                EXPECT_EQ(
                    *(c.hair ? ConstColorHairGetFlag(index + k) : ConstColorSkinGetFlag(index + k)),
                    0u);
            (c.hair ? hairTotal : skinTotal) += count;
        }
    }
    // The counts add up to 49 + 64 + 128 + 2 = 243 for hair and 44 + 51 + 64 + 2 = 161 for skin.
    // Being equal to the table sizes, they leave no entry outside a palette.
    EXPECT_EQ(hairTotal, CONST_COLOR_HAIR_ENTRIES);
    EXPECT_EQ(skinTotal, CONST_COLOR_SKIN_ENTRIES);
}

TEST_F(ConstTables, KeysStoreAndSmallTables)
{
    const uint32_t bindings[CONST_KEY_BINDINGS] = {
        137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174,
        161, 190, 19,  136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130,
        131, 132, 178, 179, 180, 181, 184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165,
        166, 167, 168, 169, 170, 171, 57,  116, 116, 116, 116, 116, 116, 116, 162, 194, 147,
        163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159,
        182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101,
        102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116};
    // Compared as one block, so a failure does not say which binding differs.
    EXPECT_EQ(std::memcmp(ConstKeyGetDefaultBindings(), bindings, sizeof(bindings)), 0);

    EXPECT_EQ(ConstStoreGetCategoryCount(), 2u);
    unsigned rows = 0;
    for (unsigned c = 0; c < ConstStoreGetCategoryCount(); ++c)
    {
        const ConstStoreCategory* cat = ConstStoreGetCategory(c);
        // A category is a half-open range of pointers to items, hence the double dereference. All
        // items in it must carry the category of the first, and the total after the loop shows
        // that no item is left out or listed twice.
        for (auto it = cat->first; it != cat->end; ++it)
        {
            EXPECT_EQ((*it)->category, (*cat->first)->category);
            ++rows;
        }
    }
    EXPECT_EQ(rows, CONST_STORE_ITEMS);
    const uint32_t chapters[3][6] = {{41844, 41845, 41846, 41847, 57896, 72577},
                                     {2153, 2155, 40924, 40926, 57897, 72578},
                                     {2154, 40923, 40925, 40927, 57898, 72579}};
    for (unsigned c = 0; c < CHAPTERS; ++c)
    {
        EXPECT_EQ(ConstChapterGetText1(c), chapters[0][c]);
        EXPECT_EQ(ConstChapterGetText2(c), chapters[1][c]);
        EXPECT_EQ(ConstChapterGetNameTextId(c), chapters[2][c]);
    }
    // Features 2 and 44 share a name, as do 3 and 45. A feature missing from this map must answer
    // TEXTSTRS and not a text id of 0.
    const std::map<unsigned, uint32_t> features = {{1, 2073},  {2, 2074}, {44, 2074}, {3, 2075},
                                                   {45, 2075}, {4, 2077}, {5, 2076},  {36, 78987}};
    for (unsigned f = 0; f < ACCOUNT_FEATURES; ++f)
        EXPECT_EQ(ConstAccountGetFeatureName(f), features.count(f) ? features.at(f) : TEXTSTRS)
            << f;
    EXPECT_EQ(ConstAccountGetPromotionImage(7), 326477u);
    // The title depends on the second argument as well as on the promotion: 8 with 0 and 8 with 79
    // give different texts.
    EXPECT_EQ(ConstAccountGetPromotionTitle(8, 0), 82798u);
    EXPECT_EQ(ConstAccountGetPromotionTitle(8, 79), 82764u);
    EXPECT_EQ(ConstAccountGetPromotionText(2, 81), 88083u);
    EXPECT_EQ(ConstAccountGetPromotionText(2, 0), 73491u);
    EXPECT_EQ(ConstAccountGetRegionText1(78), 82404u);
    EXPECT_EQ(ConstAccountGetRegionText1(97), 82405u);
    EXPECT_EQ(ConstAccountGetRegionText1(98), 81955u);
    EXPECT_EQ(ConstAccountGetRegionImage(82), 359265u);

    EXPECT_EQ(std::u16string(ConstCharGetCountryCode(0)), u"AF");
    EXPECT_EQ(std::u16string(ConstCharGetCountryCode(87)), u"ME");
    EXPECT_EQ(std::u16string(ConstCharGetCountryCode(88)), u"AO");
    EXPECT_EQ(std::u16string(ConstCharGetCountryCode(195)), u"ZW");
    // Valid indices end at 195. One past that gives null for the code and the name, which lets
    // callers walk the list until null.
    EXPECT_EQ(ConstCharGetCountryCode(196), nullptr);
    EXPECT_EQ(ConstCharGetCountryName(196), nullptr);
    std::map<std::u16string, int> twice;
    for (unsigned i = 0; i < CONST_CHAR_COUNTRIES; ++i)
        ++twice[ConstCharGetCountryCode(i)];
    // Six codes occur at two indices, so a code does not identify one entry and a search by code
    // can reach only one of the pair.
    EXPECT_EQ(std::count_if(twice.begin(), twice.end(), [](auto& e) { return e.second == 2; }), 6);
    for (const char16_t* code : {u"SV", u"SK", u"LC", u"PF", u"AU", u"AN"})
        EXPECT_EQ(twice[code], 2) << (char)code[0] << (char)code[1];
    EXPECT_EQ(std::u16string(ConstCharGetStateCode(0)), u"AL");
    // The last state code is in mixed case, so code that compares with upper-case letters has to
    // allow for it.
    EXPECT_EQ(std::u16string(ConstCharGetStateCode(60)), u"Ot");
    EXPECT_EQ(ConstCharGetStateCode(61), nullptr);

    // Colours are packed into one number and written in decimal: 12582912 is 0xC00000 and 192 is
    // 0x0000C0.
    const uint32_t glow[CONST_GLOWS] = {24212,    4232192,  12582912, 32768,   8388736, 192,
                                        15304615, 13158400, 8687285,  9238519, 6316032};
    for (unsigned i = 0; i < CONST_GLOWS; ++i)
        EXPECT_EQ(ConstGlowGet(i)->color, glow[i]);
    const uint32_t components[20] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (unsigned t = 0; t < CONST_COMPOSITE_TYPES; ++t)
        EXPECT_EQ(ConstCompositeGetComponent(t), components[t]);
    const uint32_t formats[6] = {15, 19, 19, 27, 27, 27};
    // Blit textures 3 to 5 have a format but a size of 0 by 0, so nothing may divide by these
    // dimensions.
    const ConstCompositeDims dims[6] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    for (unsigned b = 0; b < MODEL_NUM_TEX_BLITIDS; ++b)
    {
        EXPECT_EQ(ConstCompositeGetFormat(b), formats[b]);
        EXPECT_EQ(ConstCompositeGetDims(b).width, dims[b].width);
        EXPECT_EQ(ConstCompositeGetDims(b).height, dims[b].height);
    }
    // The start-up call fills one rectangle of blit texture 2 with its full size.
    bool filled = false;
    for (unsigned p = 0; p < CHAR_PROFESSIONS && !filled; ++p)
        for (unsigned c = 0; c < COMPOSITE_COMPONENTS; ++c)
        {
            unsigned count;
            const ConstCompositeRect* r = ConstCompositeGetRects(p, 0, 2, c, &count);
            // The or keeps a match once it is found. The outer loop then stops, while the inner
            // one finishes its components without losing the result.
            for (unsigned k = 0; k < count; ++k)
                filled = filled ||
                         (r[k].x == 0 && r[k].y == 0 && r[k].width == 256 && r[k].height == 128);
        }
    EXPECT_TRUE(filled);

    unsigned count = 0;
    ConstManifestGet(0, &count);
    EXPECT_EQ(count, 4935u);
    ConstManifestGet(1, &count);
    EXPECT_EQ(count, 5638u);
    ConstManifestGet(2, &count);
    EXPECT_EQ(count, 109u);
    EXPECT_EQ(ConstManifestGetValue(), 386862u);
    for (unsigned t = 0; t < CONST_EULA_TERRITORIES; ++t)
        EXPECT_EQ(ConstEulaGet(t)->value, 25u);

    const uint32_t services[GUILD_SERVICES] = {1000,   10000, 100000, 50000,  100000,
                                               100000, 25000, 50000,  100000, 10000,
                                               25000,  10000, 10000,  10000,  10000};
    for (unsigned s = 0; s < GUILD_SERVICES; ++s)
    {
        // The start values differ from every expected result: no service costs 0, and the second
        // value has to become 0. A getter that writes only one of them is noticed.
        uint32_t cost = 0, second = 1;
        ConstGuildGetService(s, &cost, &second);
        EXPECT_EQ(cost, services[s]);
        EXPECT_EQ(second, 0u);
    }
    // Numbers this large are accepted: emblem 500 and shape 9 answer like entry 0, and patterns 32
    // and 1000 answer alike.
    EXPECT_EQ(ConstGuildGetEmblem(500), ConstGuildGetEmblem(0));
    EXPECT_EQ(ConstGuildGetShape(9), ConstGuildGetShape(0));
    EXPECT_EQ(ConstGuildGetPattern(32), ConstGuildGetPattern(1000));

    // Credits board: categories 2, 3 and 4 with 41, 85 and 83 rows, in table order.
    const std::pair<uint32_t, unsigned> categories[] = {{2, 41}, {3, 85}, {4, 83}};
    unsigned expectedCursor = 0;
    for (auto [key, n] : categories)
    {
        unsigned cursor = 0, found = 0;
        while (const ConstFeatRow* row = ConstFeatFindNext(key, &cursor))
        {
            EXPECT_EQ(row->key, key);
            ++found;
        }
        EXPECT_EQ(found, n);
        expectedCursor += n;
        // After the last row has been returned, the null answer leaves the cursor at the end of
        // that category: 41, then 126, then 209. This holds only while the rows of a category
        // stand together and in this order.
        EXPECT_EQ(cursor, expectedCursor);
    }
    unsigned cursor = 0;
    // Keys 1 and 5 lie just outside the used range on either side. The cursor is reset between the
    // two calls because a search without a match may have moved it.
    EXPECT_EQ(ConstFeatFindNext(1, &cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(ConstFeatFindNext(5, &cursor), nullptr);
    // The feat boards: 13 rows by board, each with its description text id (100298, none, for
    // board 0) and one of the three maxima.
    const uint32_t boardNames[] = {100298, 32475, 32476, 32474, 32477, 32473, 40966,
                                   40968,  40970, 58567, 58567, 62388, 97484};
    // ASSERT, because the loop below uses the table's count to index the local list and would read
    // past its end if the table had grown.
    ASSERT_EQ(CONST_FEAT_DATA, std::size(boardNames));
    for (unsigned i = 0; i < CONST_FEAT_DATA; ++i)
    {
        EXPECT_EQ(ConstFeatGetData(i)->id, i);
        // Boards 9 and 10 share a description, so the id and not the name tells boards apart.
        EXPECT_EQ(ConstFeatGetData(i)->name, boardNames[i]) << i;
        const uint32_t m = ConstFeatGetData(i)->maximum;
        EXPECT_TRUE(m == 10 || m == 50 || m == 100);
    }
    // Starts at 1: class 0 is not held to these limits.
    for (unsigned i = 1; i < CONST_STREAK_CLASSES; ++i)
    {
        EXPECT_EQ(ConstStreakGetClass(i)->segments, 128u);
        EXPECT_GE(ConstStreakGetClass(i)->fadeTime, 0.1f);
        EXPECT_LE(ConstStreakGetClass(i)->fadeTime, 1.5f);
    }
    const ConstStreakClass& wide = *ConstStreakGetClass(9);
    EXPECT_EQ(wide.textureFileId, 9192u);
    EXPECT_EQ(wide.hue, -120);
    EXPECT_EQ(wide.alpha, 200u);
    int32_t state;
    uint32_t value;
    // Both results come back through pointers. Cues 21 and 22 are neighbours with different
    // states, so a table shifted by one row fails here.
    ConstMusicGetCue(21, &state, &value);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(value, 1413734861u);
    ConstMusicGetCue(22, &state, &value);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(value, 805308235u);
    uint32_t first, second;
    ConstStreakGetSound(0, &first, &second);
    EXPECT_EQ(first, 4u);
}

TEST_F(ConstTables, SealedDeckLists)
{
    // The lists' sizes, professions and elite status, read back through a full deck: a 20-skill
    // deck of one profession holds the table's regular and elite counts.
    struct Row
    {
        // How many regular and elite skills one profession has in the lists.
        unsigned profession, regular, elite;
    };
    // Each pair adds up to the deck size that is expected: 17 + 3 = 20 for profession 7, 19 + 4 =
    // 23 for profession 2 and 20 + 5 = 25 for profession 5.
    const Row rows[] = {{7, 17, 3}, {5, 20, 5}, {4, 20, 5},  {6, 20, 5}, {3, 16, 4},
                        {1, 17, 3}, {2, 19, 4}, {10, 17, 3}, {8, 16, 4}, {9, 17, 3}};
    for (const Row& r : rows)
    {
        TArray<uint32_t> deck;
        ConstSealedDeckGenerate(&deck, 77, CONST_SEALED_DECK_SIZE, r.profession, false);
        ASSERT_EQ(deck.Count(), r.regular + r.elite) << r.profession;
        std::set<uint32_t> distinct(deck.begin(), deck.end());
        // A set drops repeats, so equal sizes mean that no skill was dealt twice.
        EXPECT_EQ(distinct.size(), deck.Count());
        for (unsigned i = 0; i < deck.Count(); ++i)
        {
            const ConstSkillData* s = ConstSkillGetData(deck[i]);
            EXPECT_EQ(s->profession, r.profession);
            // Elite skills must come after all regular ones. For profession 7, places 0 to 16 are
            // regular and 17 to 19 elite; an elite skill in the wrong place fails just as a wrong
            // count does.
            EXPECT_EQ((s->flags & SKILLFLAG_ELITE) != 0, i >= r.regular)
                << r.profession << " " << i;
        }
    }
}

} // namespace
