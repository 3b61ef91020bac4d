// Coded strings read back from their words, for tests: a segment's string id and its parameters
// by type (numbers, literal texts, nested segments). Written from the coded string layout apart
// from the text module: a value is a run of words in base 0x7F00 from 0x100, bit 15 marking that
// more words follow; a literal runs to word 1 with '\' escaping the next word; a nested string (one
// segment, or several joined by word 2) ends with word 1 (TERM_INTERMEDIATE). Header-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CodedSegment
{
    uint32_t id = 0;
    std::map<unsigned, uint32_t> numbers;         // types 1-6 and 13-15
    std::map<unsigned, std::u16string> literals;  // types 7-9
    std::map<unsigned, uint32_t> nested;          // types 10-12: the nested segment's id
    std::vector<CodedSegment> nestedSegments;     // the nested segments in order
};

inline uint32_t CodedReadValue(const uint16_t*& w)
{
    uint32_t value = 0;
    for (;;)
    {
        const uint16_t word = *w++;
        value = value * 0x7F00 + ((word & 0x7FFF) - 0x100);
        if (!(word & 0x8000))
            return value;
    }
}

// Reads one segment and its parameters; w is left on the word that ended it (0, 1, or 2 when
// another segment is joined after it).
inline CodedSegment CodedReadSegment(const uint16_t*& w)
{
    CodedSegment s;
    s.id = CodedReadValue(w);
    while (*w != 0 && *w != 1 && *w != 2)
    {
        const unsigned type = CodedReadValue(w);
        if ((type >= 1 && type <= 6) || (type >= 13 && type <= 15))
            s.numbers[type] = CodedReadValue(w);
        else if (type >= 7 && type <= 9)
        {
            std::u16string text;
            while (*w != 1)
            {
                if (*w == '\\')
                    ++w;
                text += (char16_t)*w++;
            }
            ++w;
            s.literals[type] = text;
        }
        else
        {
            // A nested string: one segment, or several joined by word 2, each kept in order.
            CodedSegment nested = CodedReadSegment(w);
            s.nested[type] = nested.id;
            s.nestedSegments.push_back(std::move(nested));
            while (*w == 2)
            {
                ++w;
                s.nestedSegments.push_back(CodedReadSegment(w));
            }
            ++w; // TERM_INTERMEDIATE
        }
    }
    return s;
}

// A segment as "T<id>" with its numbers and nested segments in braces: "T55319{3}".
inline std::string CodedSegmentForm(const CodedSegment& s)
{
    std::string out = "T" + std::to_string(s.id);
    std::string args;
    for (const auto& [type, value] : s.numbers)
        args += (args.empty() ? "" : ",") + std::to_string(value);
    for (const CodedSegment& nested : s.nestedSegments)
        args += (args.empty() ? "" : ",") + CodedSegmentForm(nested);
    return args.empty() ? out : out + "{" + args + "}";
}
