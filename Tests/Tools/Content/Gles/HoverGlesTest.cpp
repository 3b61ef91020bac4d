// A model with texture ids active (under the cursor, hit, a status) through the OpenGL ES 3 back end
// on Mesa (a pbuffer): the store's chest with the store's effects file loaded as the client loads
// it at start. Each look is the plain picture changed texel by texel as the file's layers say:
// colours added or multiplied in. An effect key the file lacks draws in the white error material.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Support/Gr/GrGlesModel.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kHoverWidth = 160, kHoverHeight = 120;
constexpr uint32_t kHoverClear = 0xFF203040;
constexpr uint32_t kHoverChest = 0x7301;

class HoverGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        OpenModelDevice(kHoverWidth, kHoverHeight);
    }
    void TearDown() override
    {
        ModelSetEffectFiles(0, nullptr);
        GrGlesModelTest::TearDown();
    }
    void Put(const char* name, uint32_t base, ContentWriteProc write)
    {
        const ContentRow row = {name, base, base + 1, "-", "-"};
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write({}, row, &bytes, &error)) << error;
        m_archive->Put(base, bytes);
    }
    HModel LoadChest()
    {
        const ContentRow row = {"model.gadget.chest", kHoverChest, kHoverChest + 1, "model", "model"};
        std::vector<uint8_t> packed;
        std::string error;
        EXPECT_TRUE(ContentWriteModel({}, row, &packed, &error)) << error;
        EXPECT_TRUE(MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr));
        return ModelCreateFromFile(mdlfile::ArchiveName(kHoverChest).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    }
    std::vector<uint32_t> Draw(HModel model)
    {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 2000, (float)kHoverWidth / kHoverHeight,
                                  GR_PERSPECTIVE_HORIZONTAL);
        // In front of the chest (it stands on 0..32 x 0..32, up to z -32) and above it.
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {40, -50, -70}, {16, 16, -16}, {0, 0, -1});
        std::vector<uint32_t> pixels(kHoverWidth * kHoverHeight);
        TArray<HGrModel> models(16);
        for (unsigned frame = 1; frame <= 4; ++frame)
        {
            models.SetCount(0);
            ModelFrameUpdate(0);
            ModelUpdate(model, 0, &models, 0);
            GrModelUpdateFrustums(models.Count(), models.Ptr());
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kHoverClear);
            GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
            if (frame == 4)
            {
                EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kHoverWidth, kHoverHeight, pixels.data()), 1);
            }
            GrDevicePresent(m_device);
        }
        return pixels;
    }
};

int IChannel(uint32_t argb, unsigned shift)
{
    return (int)(argb >> shift & 255);
}

} // namespace

TEST_F(HoverGlesTest, ALookChangesEveryTexelOfTheModelAsItsEffectSays)
{
    Put("picture.texture.crate", kContentTextureCrate, ContentWritePicture);
    Put("model.effects", MODEL_EFFECTS_FILE_ID, ContentWriteEffects);
    ModelSetEffectFiles(MODEL_EFFECTS_FILE_ID, nullptr);
    ASSERT_TRUE(ModelGetEffectTable(0)->loaded);
    const HModel chest = LoadChest();
    ASSERT_TRUE(chest);
    ASSERT_TRUE(ModelIsLoaded(chest));
    const std::vector<uint32_t> plain = Draw(chest);
    PngWrite(TestOutputFile("ChestPlain.png"), ImageFromArgb(kHoverWidth, kHoverHeight, plain.data()));

    // Per look: the ids set and, per channel, what a texel becomes: (texel x mul) / 255 + add.
    struct Look
    {
        const char* what;
        std::vector<unsigned> ids;
        uint32_t mul, add;
    };
    const auto sum = [](uint32_t a, uint32_t b)
    {
        uint32_t s = 0;
        for (unsigned shift : {0u, 8u, 16u})
            s |= (uint32_t)std::min(255, IChannel(a, shift) + IChannel(b, shift)) << shift;
        return s;
    };
    const Look looks[] = {
        {"under the cursor", {kContentEffectHoverId}, 0xFFFFFF, kContentEffectHoverAdd},
        {"hit under the cursor", {8, kContentEffectHoverId}, 0xFFFFFF, sum(kContentEffectHoverAdd, kContentEffectHitFlash)},
        {"a status", {3}, kContentEffectStatusVeil, 0},
    };
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.what);
        for (unsigned id : look.ids)
            ModelAddTexId(chest, id);
        const std::vector<uint32_t> shown = Draw(chest);
        PngWrite(TestOutputFile(std::string("Chest ") + look.what + ".png"), ImageFromArgb(kHoverWidth, kHoverHeight, shown.data()));
        for (unsigned id : look.ids)
            ModelRemoveTexId(chest, id);
        unsigned drawn = 0, off = 0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            if ((plain[i] & 0xFFFFFF) == (kHoverClear & 0xFFFFFF))
            {
                EXPECT_EQ(shown[i] & 0xFFFFFF, kHoverClear & 0xFFFFFF) << "at " << i;
                continue;
            }
            ++drawn;
            for (unsigned shift : {0u, 8u, 16u})
            {
                const int want = std::min(255, IChannel(plain[i], shift) * IChannel(look.mul, shift) / 255 +
                                                   IChannel(look.add, shift));
                off += std::abs(IChannel(shown[i], shift) - want) > 3;
            }
        }
        EXPECT_GT(drawn, kHoverWidth * kHoverHeight / 8);
        EXPECT_EQ(off, 0u);
    }
    // Back to the plain look once the ids are gone.
    EXPECT_EQ(Draw(chest), plain);
    HandleClose(chest);
}
