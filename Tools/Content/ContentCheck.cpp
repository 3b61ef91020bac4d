// The check of the content ids against the client's tables and the ids its design fixes.
#include "Tools/Content/Content.h"

#include "Engine/Model/ModelTex.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstText.h"

#include <cstdio>
#include <fstream>
#include <map>

// Works out which files the client will ask for by id and compares that with the id table.
// ContentClientNames turns the table's rows into pairs of row name and expected id,
// ContentClientManifest and ContentReadIdList supply the manifest's ids and the fixed ids, and
// ContentCheck takes all of these and returns one message per mismatch. The functions share no
// state, so their inputs can be gathered in any order before ContentCheck runs. An empty result
// means no rule was broken.
std::vector<ContentNamed> ContentClientNames(const std::vector<ContentRow>& rows)
{
    // The categories the store serves: the language slots of its string files and the character
    // ranges of its font range files.
    std::set<unsigned> slots, ranges;
    // A single row of a category switches on the demand for that whole category, while a table
    // with no such row is not asked for it. One model row, for instance, makes model.effects and
    // model.shot required as well.
    bool kit = false, capes = false, models = false;
    for (const ContentRow& row : rows)
    {
        models |= row.kind == kContentKindModel;
        kit |= row.kind == kContentKindUiArt || row.kind == kContentKindUiForms;
        capes |= row.name.rfind("picture.cape.", 0) == 0;
        unsigned a = 0, b = 0;
        // The bound keeps the slot usable as an index below. One file is enough to claim a slot:
        // "text.2.0" adds slot 2, and every file of slot 2 with a nonzero id is then expected.
        if (sscanf(row.name.c_str(), "text.%u.%u", &a, &b) == 2 && a < CONST_TEXT_FILE_SLOTS)
            slots.insert(a);
        // Only the range is kept, not the font, so a range present for one font is expected for
        // each font whose table has a file there.
        if (sscanf(row.name.c_str(), "font.%u.%u", &a, &b) == 2 && b < CONST_FONT_RANGES)
            ranges.insert(b);
    }
    std::vector<ContentNamed> named;
    for (unsigned slot : slots)
    {
        const ConstArchiveName* files = ConstTextGetFileIds(slot);
        for (unsigned i = 0; i < CONST_TEXT_FILES_PER_SLOT; ++i)
            if (const uint32_t id = ConstArchiveNameToFileId(&files[i]))
                named.push_back({"text." + std::to_string(slot) + "." + std::to_string(i), id});
    }
    for (unsigned font = 0; font < CONST_FONTS; ++font)
        for (unsigned range : ranges)
            if (const ConstArchiveName* file = ConstFontGet(font)->files[range])
                named.push_back({"font." + std::to_string(font) + "." + std::to_string(range),
                                 ConstArchiveNameToFileId(file)});
    if (kit)
        for (const ContentNamed& name : ContentKitNames())
            named.push_back(name);
    if (capes)
        for (const ContentNamed& name : ContentCapeNames())
            named.push_back(name);
    // Models draw their hover, hit and status looks from the effects file the client loads at start.
    if (models)
    {
        named.push_back({"model.effects", MODEL_EFFECTS_FILE_ID});
        // The realm's shots name an effect row; the client flies that row's model.
        named.push_back({"model.shot", ConstEffectGetData(kContentShotEffect)->modelFileId});
        // The carried-prop table's rows name the store's props in the store's order (the realm
        // hands out a prop by its place among them).
        unsigned index = 0;
        // The index advances only on prop rows, so moving, adding or removing one shifts the
        // pairing of those after it.
        for (const ContentRow& row : rows)
            if (row.name.rfind("model.prop.", 0) == 0)
            {
                const ConstNpcPropRow* prop = ConstNpcPropGetData(index++);
                // A prop beyond the client's table gets id 0. ContentReadIds rejects 0 as a base,
                // so ContentCheck reports such a row.
                named.push_back({row.name, prop ? prop->modelFileId[0] : 0});
            }
    }
    return named;
}

std::vector<uint32_t> ContentClientManifest()
{
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    return std::vector<uint32_t>(ids, ids + count);
}

bool ContentReadIdList(const std::string& path, std::set<uint32_t>* ids, std::string* error)
{
    std::ifstream in(path);
    if (!in)
    {
        *error = "cannot read " + path;
        return false;
    }
    // Parsing stops at the first character that is not a digit, so text may follow the id on its
    // line.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            ids->insert((uint32_t)strtoul(line.c_str(), nullptr, 10));
    return true;
}

std::vector<std::string> ContentCheck(const std::vector<ContentRow>& rows,
                                      const std::set<uint32_t>& fixed,
                                      const std::vector<ContentNamed>& named,
                                      const std::vector<uint32_t>& manifest)
{
    std::vector<std::string> problems;
    std::map<std::string, const ContentRow*> byName;
    // emplace never overwrites, so the first row to claim an id stays its owner in later messages.
    std::map<uint32_t, std::string> owner; // every id with the row that uses it
    for (const ContentRow& row : rows)
    {
        if (!byName.emplace(row.name, &row).second)
            problems.push_back(row.name + ": the name is used twice");
        const bool ownsFixed = row.kind == kContentKindDepend || row.kind == kContentKindProgram;
        const bool ownsFixedBase =
            row.kind == kContentKindUiArt || row.kind == kContentKindUiForms ||
            row.kind == kContentKindUiSound || row.kind == kContentKindPicture ||
            row.kind == kContentKindCompositeData || row.kind == kContentKindLogin ||
            row.kind == kContentKindModel || row.kind == kContentKindEffects;
        for (uint32_t id : {row.base, row.file})
        {
            if (!owner.emplace(id, row.name).second && !(id == row.base && id == row.file))
                problems.push_back(row.name + ": id " + std::to_string(id) + " is also " +
                                   owner[id] + "'s");
            // A ui-art row with base 100 and file 200 may have 100 among the fixed ids, but 200
            // there is reported. Depend and program rows may use fixed ids for both.
            if (fixed.count(id) && !ownsFixed && !(ownsFixedBase && id == row.base))
                problems.push_back(row.name + ": id " + std::to_string(id) +
                                   " is one the client fixes");
        }
        if (row.Stored() && !ContentFindWriter(row.writer))
            problems.push_back(row.name + ": no writer \"" + row.writer + "\"");
    }
    for (const ContentNamed& name : named)
    {
        const auto it = byName.find(name.name);
        // A row whose writer is "-" counts as lacking, because the store holds no file for it.
        if (it == byName.end() || !it->second->Stored())
            problems.push_back("the client names " + std::to_string(name.base) + " (" + name.name +
                               ") but the store lacks it");
        else if (it->second->base != name.base)
            problems.push_back("the client names " + std::to_string(name.base) + " (" + name.name +
                               ") but the store holds " + std::to_string(it->second->base));
    }
    const std::set<uint32_t> first(manifest.begin(), manifest.end());
    // The manifest is searched for the base id, not the file id. Depend rows are exempt, but
    // stored program rows are not.
    for (const ContentRow& row : rows)
        if (row.Stored() && row.kind != kContentKindDepend && !first.count(row.base))
            problems.push_back(row.name + ": not in the first manifest");
    return problems;
}
