// The font tests' glyph records: the test-side writer of range files and the font module's
// private header, whose record cursor the tests read them back with.
#pragma once

#include "Engine/Gr/Fnt/FntLocal.h"
#include "Tests/Support/FontRangeWriter.h"

inline const auto& s_levels = kFontRangeLevels;
