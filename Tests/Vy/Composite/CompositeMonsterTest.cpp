// Monster composites: one model file with one geometry part, or the parts a monster agent's class
// names through the character client.
#include "CompositeTestScene.h"

#include "Base/Rtl/Prop.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <gtest/gtest.h>

using namespace cpstest;

namespace
{
uint32_t s_classData[8];
std::vector<uint32_t> s_agentIds;

const uint32_t* IClassData(uint32_t)
{
    return s_classData;
}

bool IEnumIds(uint32_t, unsigned* cursor, uint32_t* id)
{
    if (*cursor >= s_agentIds.size())
        return false;
    *id = s_agentIds[(*cursor)++];
    return true;
}

uint32_t s_classById[8];
uint32_t s_tint = 100u << 24;

const uint32_t* IClassById(uint32_t)
{
    return s_classById;
}

uint32_t ITint(uint32_t)
{
    return s_tint;
}

const CompositeAgentProcs s_agent = {IClassData, IEnumIds, IClassById, ITint};

class CompositeMonsterTest : public CompositeScene
{
protected:
    void SetUp() override
    {
        CompositeScene::SetUp();
        CompositeSetAgentProcsForTests(&s_agent);
        std::fill(std::begin(s_classData), std::end(s_classData), 0u);
        std::fill(std::begin(s_classById), std::end(s_classById), 0u);
        s_agentIds.clear();
        s_tint = 100u << 24;
    }
    static uint32_t SkinTexel(HModel model)
    {
        HGrTexture skin;
        ModelGetTexture(model, 0, &skin, nullptr);
        EXPECT_TRUE(skin);
        const uint32_t texel = skin ? Texel(skin, 1, 1) : 0;
        HandleCloseSafe(skin);
        return texel;
    }
    void TearDown() override
    {
        CompositeSetAgentProcsForTests(nullptr);
        CompositeScene::TearDown();
    }
};
} // namespace

// A class whose flags word (word 4) has 0x10 takes the agent's composite ids as its parts, at most
// eight (more are logged); a class without it, or an agent without ids, keeps the model's parts.
TEST_F(CompositeMonsterTest, AgentPartsFollowTheClassAndItsIds)
{
    struct Case
    {
        uint32_t flags;
        std::vector<uint32_t> ids, parts;
        bool truncated;
    } cases[] = {
        {0x10, {BODY3, BODY4, BODY5}, {BODY3, BODY4, BODY5}, false},
        {0x10 | 0x8000, {HAIR}, {HAIR}, false},
        {0x20, {BODY3, BODY4}, {FACE_A}, false},
        {0x10, {}, {FACE_A}, false},
        {0x10,
         {BODY3, BODY4, BODY5, BODY6, HAIR, EMBLEM, CHEST, HELM, GLOVES},
         {BODY3, BODY4, BODY5, BODY6, HAIR, EMBLEM, CHEST, HELM},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << " ids " << std::dec << c.ids.size());
        HModel model;
        float scale = 0;
        HComposite monster = CompositeCreateMonster(SKELETON, FACE_A, {0, 0, 0}, &model, &scale);
        ASSERT_TRUE(monster);
        EXPECT_EQ(scale, 1.0f);
        EXPECT_EQ(Parts(monster), std::vector<uint32_t>{FACE_A});
        s_classData[4] = c.flags;
        s_agentIds = c.ids;
        CompositeSetAgentParts(monster, 7);
        EXPECT_EQ(Parts(monster), c.parts);
        EXPECT_EQ(Logged(u"CharCliCharacterEnumCompositeData() returned more than 7 composite ids and the model "
                         u"geometry was truncated."),
                  c.truncated);
        HandleClose(model);
        HandleClose(monster);
    }
}

// A monster made whole from its model file has no geometry parts to set: the agent's ids are refused
// and logged, the model kept.
TEST_F(CompositeMonsterTest, AWholeModelRefusesTheAgentsParts)
{
    HModel model;
    HComposite monster = CompositeCreateMonster(SKELETON, 0, {0, 0, 0}, &model, nullptr);
    ASSERT_TRUE(monster);
    s_classData[4] = 0x10;
    s_agentIds = {BODY3, BODY4};
    CompositeSetAgentParts(monster, 7);
    EXPECT_EQ(Parts(monster), std::vector<uint32_t>{});
    EXPECT_TRUE(Logged(u"its model was made whole from its file"));
    HandleClose(model);
    HandleClose(monster);
}

TEST_F(CompositeMonsterTest, AgentPartsNeedAnAgent)
{
    HComposite monster = CompositeCreateMonster(SKELETON, 0, {0, 0, 0}, nullptr, nullptr);
    EXPECT_DEATH(CompositeSetAgentParts(monster, 0), "agentId");
    EXPECT_DEATH(CompositeSetAgentParts(HComposite(), 7), "composite");
    HandleClose(monster);
}

// An agent's model: its class's model file with the agent's parts and the class skin, shifted by
// the agent's tint the first time and then shared by the class; the tint's scale byte sizes it;
// an outpost class (flag 0x8000) sets the model's outpost idle variable.
TEST_F(CompositeMonsterTest, AgentModelTakesItsPartsSkinAndScale)
{
    constexpr uint32_t kSkin = 0x4000, kClass = 0x20000005;
    PutTexture(kSkin, 8, 0xFFC08040);
    s_classById[0] = SKELETON;
    s_classById[1] = kSkin;
    s_classData[4] = 0x10;
    s_agentIds = {BODY3, BODY4};
    s_tint = 80u << 24 | (uint32_t)(uint8_t)-50 << 16; // value -50, scale 80 %
    HModel model;
    float scale = 0;
    HComposite first = CompositeCreateFromAgent(7, kClass, {0, 0, 0}, &model, &scale);
    ASSERT_TRUE(first);
    EXPECT_EQ(Parts(first), (std::vector<uint32_t>{BODY3, BODY4}));
    EXPECT_NEAR(scale, 0.8f, 1e-6f);
    EXPECT_NEAR(ModelGetScale(model), 0.8f, 1e-6f);
    const uint32_t shifted = SkinTexel(model);
    EXPECT_LT(shifted & 0xFF0000, 0xC00000u) << std::hex << shifted << ": darker than the file's";
    HGrTexture cached = CompositeCacheGetSkin(kClass);
    ASSERT_TRUE(cached) << "the class's skin is kept";
    HandleClose(cached);

    int32_t idle = 0;
    EXPECT_FALSE(ModelAnimGetVar(model, 0xD0997AE3, &idle)) << "not an outpost class";

    // A second agent of the class takes the kept skin as it is, untinted itself, at full size; its
    // class flag 0x8000 sets the outpost idle variable.
    s_tint = 100u << 24;
    s_classData[4] = 0x10 | 0x8000;
    void* mission = MissionCliContextCreate(); // the outpost flag asks the mission client's map
    PropSetSlot(PROP_SLOT_MISSION, mission);
    HModel second;
    HComposite again = CompositeCreateFromAgent(8, kClass, {0, 0, 0}, &second, &scale);
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
    MissionCliContextDestroy(mission);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(SkinTexel(second), shifted);
    EXPECT_TRUE(ModelAnimGetVar(second, 0xD0997AE3, &idle));
    EXPECT_EQ(idle, 1);
    HandleClose(second);
    HandleClose(again);
    HandleClose(model);
    HandleClose(first);
}

// A scale byte of 0 (the server's to send) is reported as 0, which the agent view counts as full
// size; the model keeps its own size, as a model's scale must stay above 0.
TEST_F(CompositeMonsterTest, AgentScaleByteZeroLeavesTheModelUnscaled)
{
    s_classById[0] = FACE_A;
    s_tint = 0;
    HModel model;
    float scale = -1;
    HComposite monster = CompositeCreateFromAgent(7, 0x20000007, {0, 0, 0}, &model, &scale);
    ASSERT_TRUE(monster);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(ModelGetScale(model), 1.0f);
    HandleClose(model);
    HandleClose(monster);
}

// Without the tests' tint the agent's word is the character client's: 0 (full size, unshifted)
// until set, then the word set for that agent alone.
TEST_F(CompositeMonsterTest, AgentTintIsTheCharacterClientsWord)
{
    const CompositeAgentProcs noTint = {IClassData, IEnumIds, IClassById, nullptr};
    CompositeSetAgentProcsForTests(&noTint);
    void* chars = CharCliContextCreate();
    PropSetSlot(PROP_SLOT_CHARACTER, chars);
    s_classById[0] = FACE_A;
    const auto made = [](uint32_t agent, uint32_t classId)
    {
        HModel model;
        float scale = -1;
        HComposite monster = CompositeCreateFromAgent(agent, classId, {0, 0, 0}, &model, &scale);
        EXPECT_TRUE(monster);
        const float modelScale = ModelGetScale(model);
        HandleClose(model);
        HandleClose(monster);
        return std::make_pair(scale, modelScale);
    };
    EXPECT_EQ(CharCliAgentGetTint(7), 0u);
    EXPECT_EQ(made(7, 0x20000007), std::make_pair(0.0f, 1.0f)) << "unset: no shift, full size";
    CharCliAgentSetTint(7, 150u << 24);
    EXPECT_EQ(CharCliAgentGetTint(7), 150u << 24);
    EXPECT_EQ(CharCliAgentGetTint(8), 0u) << "another agent's stays unset";
    EXPECT_EQ(made(7, 0x20000008), std::make_pair(1.5f, 1.5f));
    CharCliAgentSetTint(CHAR_AGENT_LIMIT, 150u << 24);
    EXPECT_EQ(CharCliAgentGetTint(CHAR_AGENT_LIMIT), 0u) << "past the agent limit: ignored";
    CharCliReset();
    EXPECT_EQ(CharCliAgentGetTint(7), 0u) << "forgotten with the tables";
    PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
    CharCliContextDestroy(chars);
}

// A hue shift on a model without a skin texture is logged; a class without parts is its model file.
TEST_F(CompositeMonsterTest, AgentHueShiftWithoutSkinIsLogged)
{
    s_classById[0] = FACE_A;
    s_tint = 100u << 24 | 20;
    HComposite monster = CompositeCreateFromAgent(7, 0x20000006, {0, 0, 0}, nullptr, nullptr);
    EXPECT_TRUE(Logged(u"Monster class 536870918 specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN."));
    EXPECT_TRUE(Parts(monster).empty());
    HGrTexture cached = CompositeCacheGetSkin(0x20000006);
    EXPECT_FALSE(cached);
    HandleCloseSafe(cached);
    HandleClose(monster);
}
