// The statement table of cinematic scripts: for each defined statement id, its entries
// {target field, value type} in wire order after the id and the group byte.
#include "Base/Rtl/Err.h"
#include "Vy/Cinematic/CiScriptLocal.h"

namespace
{
// These two open each timed statement: one byte for the track, then four for the time, which
// ICiReadStatement takes as milliseconds.
constexpr CiEntry kTrack = {CI_TARGET_TRACK, CI_VALUE_B1};
constexpr CiEntry kTime = {CI_TARGET_TIME, CI_VALUE_B4};

constexpr CiEntry E(ECiTarget target, ECiValue type)
{
    return {target, type};
}

// One row describes all ids with the same layout, so changing its args changes each of them. A
// statement that needs its own layout has to leave the shared row.
struct ICiRow
{
    // Unused places are 0 and end the list, so 0 cannot be a statement id and a row holds at most
    // six.
    uint32_t ids[6];
    bool timed; // begins with track and time (and the group byte when the header asks)
    // Places not filled are zero-initialised and are skipped by the table as CI_TARGET_END.
    CiEntry args[4];
};

// Targets: A..D raw, A_FLOAT and B..D_FLOAT converted to float, the three angles.
const ICiRow s_ciRows[] = {
    {{1}, true, {E(CI_TARGET_A, CI_VALUE_B4)}},
    {{8}, false, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B_FLOAT, CI_VALUE_B4), E(CI_TARGET_C_FLOAT, CI_VALUE_B4), E(CI_TARGET_D_FLOAT, CI_VALUE_B4)}},
    {{9}, false, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B_FLOAT, CI_VALUE_B4), E(CI_TARGET_C_FLOAT, CI_VALUE_B4)}},
    {{10, 11}, true, {E(CI_TARGET_A, CI_VALUE_B2)}},
    {{12}, true, {E(CI_TARGET_A, CI_VALUE_B2), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{13}, true, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B1), E(CI_TARGET_C, CI_VALUE_B2)}},
    {{14, 16, 18}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{15, 17, 19}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B4), E(CI_TARGET_C, CI_VALUE_B1)}},
    {{20}, true, {E(CI_TARGET_A, CI_VALUE_B2), E(CI_TARGET_B, CI_VALUE_B2), E(CI_TARGET_C, CI_VALUE_B2)}},
    {{21}, true, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B4)}},
    {{22}, true, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B1), E(CI_TARGET_C, CI_VALUE_B4)}},
    {{23}, true, {E(CI_TARGET_A_FLOAT, CI_VALUE_B2), E(CI_TARGET_B_ANGLE16, CI_VALUE_B2), E(CI_TARGET_C_ANGLE8, CI_VALUE_B1), E(CI_TARGET_D, CI_VALUE_B1)}},
    {{24}, true, {E(CI_TARGET_D, CI_VALUE_B1)}},
    {{25}, true, {E(CI_TARGET_A_ANGLE8, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{26, 32}, true, {E(CI_TARGET_B, CI_VALUE_B1)}},
    {{27, 54}, true, {E(CI_TARGET_A, CI_VALUE_B4)}},
    {{28}, true, {}},
    {{29, 30, 84}, true, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{31, 86}, true, {E(CI_TARGET_A, CI_VALUE_B1), E(CI_TARGET_B, CI_VALUE_B1), E(CI_TARGET_C, CI_VALUE_B1)}},
    {{33, 83, 89, 90}, true, {E(CI_TARGET_A, CI_VALUE_B1)}},
    {{34}, true, {E(CI_TARGET_A, CI_VALUE_STRING), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{37}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B1), E(CI_TARGET_C, CI_VALUE_B2)}},
    {{40}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_STRING)}},
    {{41}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_STRING), E(CI_TARGET_C, CI_VALUE_STRING)}},
    {{44}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B1)}},
    {{50, 51, 55, 56, 58}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B4)}},
    {{52, 53}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B4), E(CI_TARGET_C, CI_VALUE_B4)}},
    {{57}, true, {E(CI_TARGET_A, CI_VALUE_B4), E(CI_TARGET_B, CI_VALUE_B4), E(CI_TARGET_C, CI_VALUE_B1)}},
    {{76}, true, {E(CI_TARGET_A, CI_VALUE_STRING), E(CI_TARGET_B, CI_VALUE_STRING), E(CI_TARGET_C, CI_VALUE_B2)}},
    {{82, 85}, true, {E(CI_TARGET_A, CI_VALUE_B2)}},
};

// Spreads the rows into an array indexed by id, so that a lookup while parsing is one access.
struct ICiTable
{
    CiDefinition defs[CINE_STATEMENTS] = {};

    // An id should stand in a single row: a second one would append its entries to the first and
    // count the id twice.
    ICiTable()
    {
        unsigned defined = 0;
        for (const ICiRow& row : s_ciRows)
            for (uint32_t id : row.ids)
            {
                if (!id)
                    break;
                CiDefinition& def = defs[id];
                def.defined = true;
                def.timed = row.timed;
                if (row.timed)
                {
                    // Track and time go first because ICiReadStatement reads entries in this
                    // order. Statement 12 gets track, time, A and B, sized 1, 4, 2 and 1: eight
                    // bytes after the id and any group byte.
                    def.entries[def.count++] = kTrack;
                    def.entries[def.count++] = kTime;
                }
                for (const CiEntry& entry : row.args)
                    if (entry.target != CI_TARGET_END)
                        def.entries[def.count++] = entry;
                ++defined;
            }
        // Catches an id lost or doubled in editing; adding or removing a statement means changing
        // this number.
        ASSERT(defined == 49);
    }
};
} // namespace

// The result points into a table that lives as long as the program, so callers may keep it. Ids
// beyond the table and gaps within it both give null.
const CiDefinition* CiCommandGetStatement(uint32_t statement)
{
    // Being local, the table is built on the first call and does not depend on the order in which
    // other static objects are set up.
    static const ICiTable s_table;
    if (statement >= CINE_STATEMENTS || !s_table.defs[statement].defined)
        return nullptr;
    return &s_table.defs[statement];
}

bool CiCommandIsDefined(uint32_t statement)
{
    return CiCommandGetStatement(statement) != nullptr;
}

// The group byte is not among the types, since it depends on the script's header. Two opening
// entries and at most four args make six, which fits the caller's eight. A return of 0 means an
// undefined statement, and types is then untouched.
unsigned CiCommandGetArgTypes(uint32_t statement, uint8_t types[8])
{
    const CiDefinition* def = CiCommandGetStatement(statement);
    if (!def)
        return 0;
    for (unsigned at = 0; at < def->count; ++at)
        types[at] = (uint8_t)def->entries[at].type;
    return def->count;
}
