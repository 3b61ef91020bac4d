// The game's constant tables: fixed data that client and servers share, compiled into the program
// as read-only rows and reached only through small accessors named Const<Table>... by id.
//
// Conventions of every table: a row's id is its index; the value equal to a table's size is its
// "none" wherever another row refers to it (SKILLS, EFFECTS, CHAR_ATTRIBS, CHAR_TITLES,
// MISSIONS). Texts are never stored: a text field is a string id of the coded-string system,
// turned into text with TextEncodeString; TEXTSTRS is no text. Content files are named by file id
// or by the 8-byte archive name of a file id. An id out of range is a programming error and
// asserts, except where an accessor's comment says it clamps.
//
// The *Data.cpp rows are written by Tools/ConstGen/MakeConstTables.py and checked in: rows the
// design notes list in full are read from them, content rows are made by a fixed generator within
// every stated count and range.
//
// ConstStartup builds the few derived tables (sorted attribute order, store categories, dye
// scales, the composite layout's filled rectangle) once at start-up, before any other thread
// runs; afterwards nothing here changes, allocates or locks, and every accessor may be called
// from any thread. Accessors of derived tables assert that the start-up call ran.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned TEXTSTRS = 100298; // the count of string ids; "no text"

// The archive name of a file id: two characters of 256 and more, a terminating 0 and a pad word;
// file id = (first - 256) + (second - 256) * 65280 + 1. All zero is no file.
struct ConstArchiveName
{
    char16_t chars[4];
};
static_assert(sizeof(ConstArchiveName) == 8);

// 0 for a null name.
uint32_t ConstArchiveNameToFileId(const ConstArchiveName* name);

// Builds the derived tables; call once at start-up before the tables are read.
void ConstStartup();
bool ConstIsStarted();

// The territory question of the regional images and models (territories 5 and 6). The mission
// client registers its answer at start-up; until then the answer is false.
void ConstSetRegionQuery(bool (*isRegionType5or6)());
bool ConstIsRegionType5or6();
