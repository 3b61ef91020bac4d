// The composite data file: row "composite.data" (base id 13290, the id the client opens) holds the
// items and lists that dress a player from the content's character models, written with the
// test-side composite data writer. Every profession's row 0 (the home row the others fall back
// to) lists one skeleton and one body, the same for both sexes:
// - the skeleton is "model.body", whose bones every part shares;
// - the face is "model.head"; the hair an item without files (the content has no hair);
// - body lists 3 and 5 name the body ("model.body"), lists 4 and 6 the legs ("model.legs"): the
//   content has no separate hands or feet, and a body needs all four lists.
// The character models' ids come from the table, so the file follows their rows.
#include "Tools/Content/Content.h"

#include "Tests/Support/CompositeDataWriter.h"

#include <array>

namespace
{

// The list types and item classes of the base body.
enum : unsigned
{
    LIST_SKELETON = 1,
    LIST_SKELETON_ALT = 2, // the pregame's characters: the same skeleton
    LIST_FACES_SEX1 = 10,
    LIST_FACES_SEX0 = 11,
    LIST_HAIR_SEX1 = 12,
    LIST_HAIR_SEX0 = 13,
    CLASS_SKELETON = 0,
    CLASS_FACE = 10,
    CLASS_HAIR = 12,
};
// Rows: the races and chapters the appearance reaches; rows 1 and 2 stay empty and fall back.
constexpr unsigned kRows = 3;

bool IBaseId(const ContentSources& sources, const char* name, uint32_t* id, std::string* error)
{
    for (const ContentRow& row : *sources.rows)
        if (row.name == name)
        {
            *id = row.base;
            return true;
        }
    *error = std::string("the composite data names ") + name + ", which the table lacks";
    return false;
}

// Both sexes' geometry slots (0 and 5) hold the same model.
std::array<uint32_t, 11> IGeometry(uint32_t model)
{
    std::array<uint32_t, 11> files{};
    files[0] = files[5] = model;
    return files;
}

} // namespace

bool ContentWriteCompositeData(const ContentSources& sources, const ContentRow&,
                               std::vector<uint8_t>* out, std::string* error)
{
    uint32_t body = 0, head = 0, legs = 0;
    if (!IBaseId(sources, "model.body", &body, error) ||
        !IBaseId(sources, "model.head", &head, error) ||
        !IBaseId(sources, "model.legs", &legs, error))
        return false;
    using W = CompositeDataWriter;
    W w;
    w.rows = kRows;
    for (unsigned p = 0; p < W::kProfessions; ++p)
    {
        const uint16_t skeleton = w.AddItem(W::Header(CLASS_SKELETON, p), IGeometry(body));
        const uint16_t face = w.AddItem(W::Header(CLASS_FACE, p), IGeometry(head));
        const uint16_t hair = w.AddItem(W::Header(CLASS_HAIR, p), {});
        const uint16_t torso = w.AddItem(W::Header(3, p), IGeometry(body));
        const uint16_t lower = w.AddItem(W::Header(4, p), IGeometry(legs));
        w.SetList(0, p, LIST_SKELETON, {skeleton});
        w.SetList(0, p, LIST_SKELETON_ALT, {skeleton});
        w.SetList(0, p, LIST_FACES_SEX0, {face});
        w.SetList(0, p, LIST_FACES_SEX1, {face});
        w.SetList(0, p, LIST_HAIR_SEX0, {hair});
        w.SetList(0, p, LIST_HAIR_SEX1, {hair});
        w.SetList(0, p, 3, {torso});
        w.SetList(0, p, 5, {torso});
        w.SetList(0, p, 4, {lower});
        w.SetList(0, p, 6, {lower});
    }
    const std::vector<uint8_t> bytes = w.Bytes();
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
