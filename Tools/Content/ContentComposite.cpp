// The composite data file: row "composite.data" (base id 13290, the id the client opens) holds the
// items and lists that dress a player, written with the test-side composite data writer. For every
// profession, in the order Tests/Support/OutfitScene.h numbers them: the skeleton ("model.body",
// whose bones every part shares, for both sexes), then the parts of OutfitScene.h, each with its
// model files for both sexes ("model.outfit.<part>.<profession>.<sex>") and its textures
// ("picture.outfit.*": the third texture, with the skin's mask, feeds composite texture 0, the
// first texture 1). Row 0's
// lists of each profession name the skeleton (lists 1 and 2), the face (10, 11), the hair (12, 13)
// and the four body parts (3-6); rows 1 and 2 stay empty and fall back. The outfit's four items
// are what the realm dresses its characters in.
#include "Tools/Content/Content.h"

#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/OutfitScene.h"

#include <array>

namespace
{

// The list types of the base body.
enum : unsigned
{
    LIST_SKELETON = 1,
    LIST_SKELETON_ALT = 2, // the pregame's characters: the same skeleton
    LIST_FACES_SEX1 = 10,
    LIST_FACES_SEX0 = 11,
    LIST_HAIR_SEX1 = 12,
    LIST_HAIR_SEX0 = 13,
    CLASS_SKELETON = 0,
};
// Rows: the races and chapters the appearance reaches; rows 1 and 2 stay empty and fall back.
constexpr unsigned kRows = 3;
// File slots: the geometry of sex 0 and 1, and their first and third textures.
constexpr unsigned kSlotGeometry[2] = {0, 5};
constexpr unsigned kSlotTexture0[2] = {1, 6};
constexpr unsigned kSlotTexture2[2] = {3, 8};
constexpr unsigned kSlotMask2[2] = {4, 9};

bool IBaseId(const ContentSources& sources, const std::string& name, uint32_t* id, std::string* error)
{
    for (const ContentRow& row : *sources.rows)
        if (row.name == name)
        {
            *id = row.base;
            return true;
        }
    *error = "the composite data names " + name + ", which the table lacks";
    return false;
}

} // namespace

bool ContentWriteCompositeData(const ContentSources& sources, const ContentRow&,
                               std::vector<uint8_t>* out, std::string* error)
{
    using namespace outfitscene;
    uint32_t body = 0;
    if (!IBaseId(sources, "model.body", &body, error))
        return false;
    using W = CompositeDataWriter;
    W w;
    w.rows = kRows;
    for (unsigned p = 0; p < W::kProfessions; ++p)
    {
        std::array<uint32_t, 11> skeletonFiles{};
        skeletonFiles[0] = skeletonFiles[5] = body;
        const uint16_t skeleton = w.AddItem(W::Header(CLASS_SKELETON, p), skeletonFiles);
        if (skeleton != SkeletonItemId(p))
        {
            *error = "the composite data's skeleton of profession " + std::to_string(p) + " is item " +
                     std::to_string(skeleton);
            return false;
        }
        for (unsigned part = 0; part < PARTS; ++part)
        {
            const PartInfo& info = PARTS_INFO[part];
            std::array<uint32_t, 11> files{};
            for (unsigned sex = 0; sex < 2; ++sex)
            {
                const std::string model = std::string("model.outfit.") + info.name + "." +
                                           std::to_string(p) + "." + std::to_string(sex);
                if (!IBaseId(sources, model, &files[kSlotGeometry[sex]], error))
                    return false;
                for (unsigned which = 0; which < 3; ++which)
                {
                    const std::string picture = ContentOutfitPictureName(part, which);
                    const unsigned* slots = which == 0 ? kSlotTexture2 : which == 1 ? kSlotTexture0 : kSlotMask2;
                    uint32_t* slot = &files[slots[sex]];
                    if (!picture.empty() && !IBaseId(sources, picture, slot, error))
                        return false;
                }
            }
            const uint16_t id = w.AddItem(W::Header(info.itemClass, p), files);
            if (id != PartItemId(p, (Part)part))
            {
                *error = std::string("the composite data's ") + info.name + " is item " + std::to_string(id);
                return false;
            }
            if (part == PART_FACE)
            {
                w.SetList(0, p, LIST_FACES_SEX0, {id});
                w.SetList(0, p, LIST_FACES_SEX1, {id});
            }
            else if (part == PART_HAIR)
            {
                w.SetList(0, p, LIST_HAIR_SEX0, {id});
                w.SetList(0, p, LIST_HAIR_SEX1, {id});
            }
            else if (info.list)
                w.SetList(0, p, info.list, {id});
        }
        w.SetList(0, p, LIST_SKELETON, {skeleton});
        w.SetList(0, p, LIST_SKELETON_ALT, {skeleton});
    }
    const std::vector<uint8_t> bytes = w.Bytes();
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
