// The realm's item models as the item views use them, loaded from the store's packed files as the
// client expands a download: the drop model's one sequence (id 0, half a second) carries an item
// linked to its point 0x8EBF up and back to the ground; the glint loads.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModel.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class ItemContentGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        OpenModelDevice(64, 64);
    }
    // The row's model, expanded into a loose file and loaded.
    HModel Load(const char* name, uint32_t base)
    {
        const ContentRow row = {name, base, base + 1, "model", "model"};
        std::vector<uint8_t> packed;
        std::string error;
        EXPECT_TRUE(ContentWriteModel({}, row, &packed, &error)) << error;
        EXPECT_TRUE(MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr));
        const std::vector<uint8_t> expanded = ReadArchiveFile(HArchive(), row.base, MDL_STREAM_EXPANDED);
        EXPECT_FALSE(expanded.empty());
        const std::string file = m_dir.File(std::string(name) + ".mdl");
        WriteFileBytes(file, expanded);
        return ModelCreateFromFile(FromUtf8(file).c_str(), {0, 0, 0}, 2, nullptr);
    }
};

} // namespace

TEST_F(ItemContentGlesTest, TheDropModelCarriesTheItemThroughItsSequence)
{
    const HModel drop = Load("model.item.drop", 84584);
    ASSERT_TRUE(drop);
    ASSERT_TRUE(ModelIsLoaded(drop));
    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(drop, 0, &count, &first);
    ASSERT_EQ(count, 1u);
    MdlSeqInfo info = {};
    ModelGetSequenceInfo(drop, first, &info);
    EXPECT_FLOAT_EQ(info.duration, 0.5f);
    TArray<uint32_t> keys;
    ModelGetPointKeys(drop, &keys);
    bool carries = false;
    for (uint32_t key : keys)
        carries |= key == 0x8EBF;
    EXPECT_TRUE(carries);

    const HModel glint = Load("model.item.glint", 23098);
    ASSERT_TRUE(glint);
    EXPECT_TRUE(ModelIsLoaded(glint));
    HandleClose(glint);
    HandleClose(drop);
}
