// The store's model effects file read by the client's loader: every effect key the client can form
// from the texture ids it sets on models is there, with the layers each id stands for.
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/ModelTex.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(ContentEffects, EveryKeyOfTheIdsTheClientSetsIsInTheFileWithItsLayers)
{
    const ContentRow row = {"model.effects", MODEL_EFFECTS_FILE_ID, 878000, kContentKindEffects, "effects"};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(ContentWriteEffects({}, row, &file, &error)) << error;
    ASSERT_TRUE(MdlLoadConvertEffects(file.data(), (unsigned)file.size()));
    ModelEffects effects;
    ASSERT_TRUE(ModelEffectsParse(file.data(), (unsigned)file.size(), &effects));

    // The ids: a character's status 3, a pregame character 4, under the cursor 5, a hit 8, a team
    // colour or glow 10; a model holds up to four, the largest in the key's lowest byte.
    const std::vector<uint32_t> ids = {3, 4, 5, 8, 10};
    unsigned keys = 0;
    for (uint32_t mask = 1; mask < 32; ++mask)
    {
        std::vector<uint32_t> set;
        for (unsigned i = 0; i < ids.size(); ++i)
            if (mask & (1u << i))
                set.push_back(ids[i]);
        if (set.size() > 4)
            continue;
        uint32_t key = 0;
        for (unsigned i = 0; i < set.size(); ++i)
            key |= set[set.size() - 1 - i] << (8 * i);
        SCOPED_TRACE(key);
        ++keys;
        const ModelEffect* effect = effects.Find(key);
        ASSERT_TRUE(effect);
        // Each id's layer, the largest id's first: the ops after the loader's conversion and the
        // colours of the colour table.
        std::vector<std::pair<int32_t, uint32_t>> want;
        for (unsigned i = (unsigned)set.size(); i-- > 0;)
            switch (set[i])
            {
                case 3: want.push_back({GR_TEXOP_MODULATE, kContentEffectStatusVeil}); break;
                case 4: want.push_back({GR_TEXOP_ADD, kContentEffectPregameLight}); break;
                case 5: want.push_back({GR_TEXOP_ADD, kContentEffectHoverAdd}); break;
                case 8: want.push_back({GR_TEXOP_ADD, kContentEffectHitFlash}); break;
                default: break;
            }
        ASSERT_EQ(effect->layerCount, want.size());
        for (unsigned l = 0; l < want.size(); ++l)
        {
            const ModelEffectLayer& layer = effects.layers[effect->firstLayer + l];
            EXPECT_EQ(layer.op, want[l].first);
            ASSERT_EQ(layer.texType, MODEL_EFFECT_TEX_COLOR);
            ASSERT_LT(layer.texIndex, effects.colors.Count());
            EXPECT_EQ(effects.colors[layer.texIndex], want[l].second);
        }
        // The team colour's parts take the model's colour parameter.
        EXPECT_EQ(effect->flags & 0x1, std::count(set.begin(), set.end(), 10u) ? 1u : 0u);
        EXPECT_EQ(effect->firstEntry, -1);
    }
    // Nothing else: 1 and 2 are the translucent and capture builds, never an effect of the file.
    EXPECT_EQ(effects.effects.Count(), keys);
    EXPECT_FALSE(effects.Find(1));
    EXPECT_FALSE(effects.Find(2));
}
