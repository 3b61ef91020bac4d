// The content ids of the local realm (Tools/Content/ids.tsv, copied into the store as ids.tsv):
// one row per file with its name, base id (what the client names), file id (the version the
// realm serves), kind and the writer that makes it ("-": not in the store). Lines starting with
// '#' and the header line are skipped. Header-only: the content tool, the realm program and the
// tests read the table the same way.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct ContentRow
{
    std::string name;
    uint32_t base = 0;
    uint32_t file = 0;
    std::string kind;
    std::string writer;

    bool Stored() const { return writer != "-"; }
};

// The kinds whose rows hold ids the client's design fixes.
inline constexpr const char* kContentKindDepend = "depend";
inline constexpr const char* kContentKindProgram = "program";
// The interface kit's art and form files: their base ids are the ones the kit draws and reads by.
inline constexpr const char* kContentKindUiArt = "ui-art";
inline constexpr const char* kContentKindUiForms = "ui-forms";
// The interface's sounds: their base ids are the ones the controls play.
inline constexpr const char* kContentKindUiSound = "ui-sound";
// Pictures the client loads by a fixed id outside the kit (the shadow's blob).
inline constexpr const char* kContentKindPicture = "picture";
// The composite data file: its base id is the one the client opens it by.
inline constexpr const char* kContentKindCompositeData = "composite-data";
// The login screen's files (the news file and the user agreements): their base ids are the ones
// the login screen opens them by.
inline constexpr const char* kContentKindLogin = "login";
// Models and maps: packed and stripped files that the client expands when they arrive.
inline constexpr const char* kContentKindModel = "model";
inline constexpr const char* kContentKindMap = "map";
// The effect row (of the client's effect table) of the shots the vale's monster fires: the store's
// "model.shot" holds the model that row names.
inline constexpr uint32_t kContentShotEffect = 1;
// The model effects file: its base id is the one the client loads it by at start.
inline constexpr const char* kContentKindEffects = "effects";

// Reads the table; false with the reason in *error for a file that cannot be read, a line that
// does not have five fields or an id that is not a positive number.
inline bool ContentReadIds(const std::string& path, std::vector<ContentRow>* rows,
                           std::string* error)
{
    std::ifstream in(path);
    if (!in)
    {
        *error = "cannot read " + path;
        return false;
    }
    rows->clear();
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number)
    {
        if (line.empty() || line[0] == '#' || line.rfind("name\t", 0) == 0)
            continue;
        std::vector<std::string> fields;
        for (size_t at = 0;;)
        {
            const size_t tab = line.find('\t', at);
            fields.push_back(
                line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        auto id = [](const std::string& text, uint32_t* out)
        {
            char* end = nullptr;
            const unsigned long value = text.empty() ? 0 : strtoul(text.c_str(), &end, 10);
            *out = (uint32_t)value;
            return end && !*end && value && value <= 0xFFFFFFFFul;
        };
        ContentRow row;
        if (fields.size() != 5 || !id(fields[1], &row.base) || !id(fields[2], &row.file))
        {
            *error = path + ":" + std::to_string(number) +
                     ": not a row of name, base, file, kind, writer";
            return false;
        }
        row.name = fields[0];
        row.kind = fields[3];
        row.writer = fields[4];
        rows->push_back(row);
    }
    return true;
}

inline const ContentRow* ContentFindKind(const std::vector<ContentRow>& rows,
                                         const std::string& kind)
{
    for (const ContentRow& row : rows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}
