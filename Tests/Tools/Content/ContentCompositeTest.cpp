// The realm's composite data: the file the content tool writes parses with the client's reader,
// and every profession and sex finds a skeleton, a face, hair and the four body lists whose
// geometry names the content's character models.
#include "Engine/Gr/Img/ImgFile.h"
#include "Tools/Content/Content.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"

#include <gtest/gtest.h>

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

TEST(ContentComposite, EveryProfessionAndSexHasABody)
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

    const uint32_t body = IBase(rows, "model.body"), head = IBase(rows, "model.head");
    const uint32_t legs = IBase(rows, "model.legs");
    for (unsigned p = 0; p < COMPOSITE_DATA_PROFESSIONS; ++p)
        for (unsigned sex = 0; sex < 2; ++sex)
        {
            SCOPED_TRACE(testing::Message() << "profession " << p << " sex " << sex);
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_SKELETON, p, sex), body);
            EXPECT_EQ(
                IGeometry(sex ? COMPOSITE_LIST_FACES_SEX1 : COMPOSITE_LIST_FACES_SEX0, p, sex),
                head);
            unsigned count = 0;
            CompositeDataGetList(sex ? COMPOSITE_LIST_HAIR_SEX1 : COMPOSITE_LIST_HAIR_SEX0, 0, p,
                                 &count);
            EXPECT_EQ(count, 1u) << "a hair item";
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_BODY_3, p, sex), body);
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_BODY_5, p, sex), body);
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_BODY_4, p, sex), legs);
            EXPECT_EQ(IGeometry(COMPOSITE_LIST_BODY_6, p, sex), legs);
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
