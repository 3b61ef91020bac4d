// The realm's composite data: the file the content tool writes parses with the client's reader,
// every profession and sex finds a skeleton, a face, hair and the four body lists, and every file
// an item names is in the store (a texture with its half-resolution companion). The pictures capes are rendered from.
#include "Engine/Gr/Img/ImgFile.h"
#include "Tests/Support/OutfitScene.h"
#include "Tools/Content/Content.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/ConstSmall.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <map>

namespace
{

uint32_t IBase(const std::vector<ContentRow>& rows, const std::string& name)
{
    for (const ContentRow& row : rows)
        if (row.name == name)
            return row.base;
    return 0;
}

uint32_t IGeometry(unsigned list, unsigned profession, unsigned sex)
{
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(list, 0, profession, &count);
    if (!count)
        return 0;
    const CompositeItemRecord* r = CompositeDataFindItem(ids[0]);
    return r ? r->file[sex ? COMPOSITE_FILE_GEOMETRY_SET1 : COMPOSITE_FILE_GEOMETRY_SET0] : 0;
}

TEST(ContentComposite, EveryProfessionAndSexHasABodyAndEveryFileItNamesIsStored)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentRow* data = nullptr;
    for (const ContentRow& row : rows)
        if (row.base == COMPOSITE_DATA_FILE_ID)
            data = &row;
    ASSERT_TRUE(data) << "the table stores the composite data file under the id the client opens";
    const ContentWriter* writer = ContentFindWriter(data->writer);
    ASSERT_TRUE(writer);
    const ContentSources sources{"", &rows};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer->write(sources, *data, &bytes, &error)) << error;
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));

    const uint32_t body = IBase(rows, "model.body");
    for (unsigned p = 0; p < COMPOSITE_DATA_PROFESSIONS; ++p)
        for (unsigned sex = 0; sex < 2; ++sex)
        {
            SCOPED_TRACE(testing::Message() << "profession " << p << " sex " << sex);
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_SKELETON, p, sex), body);
            for (unsigned list : {sex ? COMPOSITE_LIST_FACES_SEX1 : COMPOSITE_LIST_FACES_SEX0,
                                  sex ? COMPOSITE_LIST_HAIR_SEX1 : COMPOSITE_LIST_HAIR_SEX0,
                                  COMPOSITE_LIST_BODY_3, COMPOSITE_LIST_BODY_4,
                                  COMPOSITE_LIST_BODY_5, COMPOSITE_LIST_BODY_6})
                EXPECT_NE(IGeometry(list, p, sex), 0u) << "list " << list;
        }

    // Every file an item names is a stored row, a texture's half-resolution companion (id + 1)
    // too, at half the texture's size.
    std::map<uint32_t, const ContentRow*> stored;
    for (const ContentRow& row : rows)
        if (row.Stored())
            stored[row.base] = &row;
    const auto dimsOf = [&](const ContentRow& row) -> Coord2u
    {
        std::vector<uint8_t> file;
        const ContentWriter* w = ContentFindWriter(row.writer);
        unsigned format = 0, levels = 0, kind = 0;
        Coord2u dims{};
        if (!w || !w->write(sources, row, &file, &error) ||
            !ImgDdsProbe(file.data(), file.size(), &format, &dims, &levels, &kind))
            ADD_FAILURE() << row.name << " is no picture";
        return dims;
    };
    std::map<uint32_t, Coord2u> checked;
    unsigned count = 0, textures = 0;
    const CompositeItemRecord* items = CompositeDataGetItems(&count);
    for (unsigned id = 1; id < count; ++id)
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        {
            const uint32_t file = items[id].file[slot];
            if (!file)
                continue;
            SCOPED_TRACE(testing::Message() << "item " << id << " slot " << slot << " file " << file);
            ASSERT_TRUE(stored.count(file)) << "the store lacks it";
            if (!CompositeDataIsTextureFile(slot) || checked.count(file))
                continue;
            ASSERT_TRUE(stored.count(file + 1)) << "the store lacks its half-resolution companion";
            const Coord2u full = dimsOf(*stored[file]), half = dimsOf(*stored[file + 1]);
            EXPECT_EQ(half.x * 2, full.x);
            EXPECT_EQ(half.y * 2, full.y);
            checked[file] = full;
            ++textures;
        }
    EXPECT_GT(textures, 0u) << "the parts have textures";

    // The outfit's items, by the numbers the realm dresses its characters with, are wearable
    // items of their profession that fill the component their body part fills.
    for (unsigned p = 0; p < COMPOSITE_DATA_PROFESSIONS; ++p)
        for (unsigned part = outfitscene::FIRST_ITEM; part < outfitscene::PARTS; ++part)
        {
            const outfitscene::PartInfo& info = outfitscene::PARTS_INFO[part];
            SCOPED_TRACE(testing::Message() << "profession " << p << " " << info.name);
            const uint16_t id = outfitscene::PartItemId(p, (outfitscene::Part)part);
            ASSERT_LT(id, count);
            const unsigned itemClass = items[id].header >> 22, profession = items[id].header >> 18 & 15;
            EXPECT_GE(itemClass, 14u);
            EXPECT_EQ(profession, p);
            EXPECT_EQ(ConstCompositeGetComponent(itemClass), info.component);
            EXPECT_NE(items[id].file[COMPOSITE_FILE_GEOMETRY_SET0], 0u);
            EXPECT_NE(items[id].file[COMPOSITE_FILE_GEOMETRY_SET1], 0u);
        }
    CompositeDataFree();
}

} // namespace

// Players reflect the stock cube map where the map has none: the store holds it under the id the
// client opens, as a DDS cube map (six faces).
TEST(ContentComposite, TheStoreHoldsTheStockReflectionCube)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentRow* cube = nullptr;
    for (const ContentRow& row : rows)
        if (row.base == COMPOSITE_CUBE_FILE_ID)
            cube = &row;
    ASSERT_TRUE(cube && cube->Stored());
    const ContentWriter* writer = ContentFindWriter(cube->writer);
    ASSERT_TRUE(writer);
    const ContentSources sources{"", &rows};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer->write(sources, *cube, &bytes, &error)) << error;
    unsigned format = 0, levels = 0, kind = 0;
    Coord2u dims{};
    ASSERT_TRUE(ImgDdsProbe(bytes.data(), bytes.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(kind, (unsigned)IMG_DDS_CUBE);
    EXPECT_EQ(dims.x, dims.y);
}

// Every picture a cape is rendered from is in the store under the id the guild tables give it,
// drawn for the way the cape uses it: a shape's cloth covers the cape texture and is opaque
// somewhere, its finish layer and the emblems keep their alpha in the lower mask (below 128: the
// cape unpacks them to twice that) and an emblem fits right of where it is placed (x = 104 on the
// 256-texel cape); the item picture's fallback and its mask are there too.
TEST(ContentComposite, TheStoreHoldsEveryCapePictureAndTheItemPicturesFallback)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentSources sources{"", &rows};
    // The file's bytes, written by the row's writer ({} when the store lacks it).
    const auto bytesOf = [&](uint32_t base) -> std::vector<uint8_t>
    {
        for (const ContentRow& row : rows)
            if (row.base == base && row.Stored())
            {
                const ContentWriter* writer = ContentFindWriter(row.writer);
                std::vector<uint8_t> bytes;
                if (writer && writer->write(sources, row, &bytes, &error))
                    return bytes;
                ADD_FAILURE() << row.name << ": " << error;
            }
        return {};
    };
    enum Use
    {
        CLOTH,
        FINISH,
        PATTERN,
        EMBLEM,
    };
    std::vector<std::pair<uint32_t, Use>> files;
    for (unsigned i = 0; i < ConstGuildGetShapeCount(); ++i)
        files.insert(files.end(), {{ConstGuildGetShape(i)->fileId[0], CLOTH},
                                   {ConstGuildGetShape(i)->fileId[1], FINISH}});
    for (unsigned i = 0; i <= ConstGuildGetPatternCount(); ++i)
        files.push_back({ConstGuildGetPattern(i), PATTERN});
    for (unsigned i = 0; i < ConstGuildGetEmblemCount(); ++i)
        if (ConstGuildGetEmblem(i))
            files.push_back({ConstGuildGetEmblem(i), EMBLEM});
    for (const auto& [base, use] : files)
    {
        SCOPED_TRACE(base);
        const std::vector<uint8_t> bytes = bytesOf(base);
        unsigned format = 0, levels = 0, kind = 0;
        Coord2u dims{};
        ASSERT_TRUE(ImgDdsProbe(bytes.data(), bytes.size(), &format, &dims, &levels, &kind));
        if (use == EMBLEM)
            EXPECT_TRUE(dims.x <= 256 - 104 && dims.y <= 128) << dims.x << " x " << dims.y;
        else
            EXPECT_TRUE(dims.x == 256 && dims.y == 128) << dims.x << " x " << dims.y;
        std::vector<uint8_t> rgba((size_t)dims.x * dims.y * 4);
        ASSERT_GE(bytes.size(), 128 + (size_t)squish::GetStorageRequirements(
                                          (int)dims.x, (int)dims.y, squish::kDxt5));
        squish::DecompressImage(rgba.data(), (int)dims.x, (int)dims.y, bytes.data() + 128,
                                squish::kDxt5);
        uint8_t most = 0;
        for (size_t i = 3; i < rgba.size(); i += 4)
            most = std::max(most, rgba[i]);
        if (use == FINISH || use == EMBLEM)
            EXPECT_TRUE(most > 0 && most < 128) << (unsigned)most;
        else
            EXPECT_EQ(most, 255);
    }
    EXPECT_FALSE(bytesOf(54560).empty());
    EXPECT_FALSE(bytesOf(54561).empty());
}
