// Character views over the composite tests' scene: the composite built from the agent's record,
// its class appearance or its class, the scale kept in range, equipment dressed into the slots or
// shown as costume models, the transformation model and back, the rebuild after a record change
// and the preview clone. Items come from the item client of a game session.
#include "Tests/Vy/Composite/CompositeTestScene.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Vy/AgentView/AvSoundRecorder.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

using namespace cpstest;
using Realm::T;
using Realm::W;

namespace
{

constexpr uint32_t kPlayerClass = CHAR_CLASS_PLAYER_BASE + 1;
constexpr uint32_t kMonsterClass = CHAR_CLASS_MONSTER_BASE + 4;
constexpr uint32_t kBeastClass = CHAR_CLASS_MONSTER_BASE + 5; // a transformation
constexpr uint32_t kBeastFile = 0x4000;

struct IWorld
{
    std::map<uint32_t, CompositeAgentRecord> records; // the agents the character client knows
    std::map<uint32_t, std::array<uint32_t, 8>> classes;
    uint32_t tint = 100u << 24;
    std::array<uint32_t, 8> agentClass = {}; // the class data the character client gives every agent
    std::vector<uint32_t> agentParts;        // and its composite ids
};

IWorld& IW()
{
    static IWorld w;
    return w;
}

const CompositeAgentProcs s_procs = {
    [](uint32_t) -> const uint32_t* { return IW().agentClass.data(); },
    [](uint32_t, unsigned* cursor, uint32_t* id) {
        if (*cursor >= IW().agentParts.size())
            return false;
        *id = IW().agentParts[(*cursor)++];
        return true;
    },
    [](uint32_t classId) -> const uint32_t* {
        auto it = IW().classes.find(classId);
        return it == IW().classes.end() ? nullptr : it->second.data();
    },
    [](uint32_t) { return IW().tint; },
    [](uint32_t agent, CompositeAgentRecord* out) {
        auto it = IW().records.find(agent);
        if (it == IW().records.end())
            return false;
        *out = it->second;
        return true;
    },
};

std::u16string IPath(uint32_t fileId)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return name;
}

std::u16string IModelFile(HModel model)
{
    char16_t name[16] = {};
    if (model)
        ModelGetFileName(model, 16, name);
    return name;
}

class AvCharModelTest : public CompositeScene
{
protected:
    void SetUp() override
    {
        CompositeScene::SetUp();
        // The session's clients (items, characters, the mission's player) lend their slots to the
        // scene's context; the scene's archive stays the default.
        m_borrowed = AvSessionStart(&m_session, [this] {
            PropContextSet(nullptr);
            FileSetDefaultArchive(m_archive->Get());
        });
        CompositeSetItemDataProcForTests(nullptr); // the item client's items
        PrefResetForTests();
        IW() = IWorld();
        IW().classes[kPlayerClass] = {};
        IW().classes[kPlayerClass][CHAR_CLASS_WORD_APPEARANCE] = Appearance(0, 1);
        IW().classes[kMonsterClass] = {SKELETON};
        IW().classes[kBeastClass] = {kBeastFile};
        PutSkeleton(kBeastFile, 72);
        CompositeSetAgentProcsForTests(&s_procs);
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        AvCharInit();
        ASSERT_TRUE(m_session->Send(31, {W(1000)}));
    }
    void TearDown() override
    {
        AvCharShutdown();
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvCharAnimSetClear();
        AvWorldSetForTests(nullptr);
        CompositeSetAgentProcsForTests(nullptr);
        AvSessionEnd(&m_session, m_borrowed);
        CompositeScene::TearDown();
    }

    CAvChar* Char(uint32_t agent, uint32_t classId)
    {
        AvFake().agents[agent] = {100.0f * agent, 0, 0, {1, 0}, {0, 0}};
        auto* view = new CAvChar(agent, AV_VIEW_TYPE_CHAR, classId, CHAR_ALLEGIANCE_HOSTILE, 0);
        ManagerAddAgent(view);
        return view;
    }
    // Item `id` of the item client: a linked model of the type, or a composite item.
    uint32_t Item(uint32_t id, uint8_t type, uint32_t file = WEAPON, uint32_t flags = 0)
    {
        EXPECT_TRUE(m_session->Send(0x161, {W(id), W(file), W(type), W(0), W(0), W(0), W(0), W(flags), W(10), W(0),
                                            W(1), T(u"\x01F4"), W(0)}));
        EXPECT_TRUE(ItemCliValidate(id));
        return id;
    }
    static std::vector<std::pair<uint32_t, std::u16string>> Links(const CAvChar* view)
    {
        std::vector<std::pair<uint32_t, std::u16string>> out;
        for (const AvCharLinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            out.push_back({o->type, IModelFile(o->models[0])});
        return out;
    }
    static uint32_t Slot(HComposite c, unsigned slot) { return c ? CompositeGetSlotItem(c, slot) : 0; }

    std::unique_ptr<GameSession> m_session;
    std::vector<unsigned> m_borrowed;
};

} // namespace

// With a composite record the char is a player composite of the record's appearance wearing its
// entries; without one a player class takes its class appearance and a monster its class's model;
// a monster the character client does not know, or a class it does not know, gets no model.
TEST_F(AvCharModelTest, TheCompositeComesFromTheRecordTheClassAppearanceOrTheClass)
{
    struct Case
    {
        const char* name;
        uint32_t classId;
        bool known;
        uint32_t appearance;
        uint32_t entry0;
        std::vector<uint32_t> parts; // after the pump
        std::u16string file;         // of the model; empty: none
    } cases[] = {
        {"record", kMonsterClass, true, Appearance(0, 0), 0, {FACE_A, HAIR, BODY3, BODY4, BODY5, BODY6}, IPath(SKELETON)},
        {"record with a chest", kPlayerClass, true, Appearance(0, 0), 0, {}, IPath(SKELETON)},
        {"player class", kPlayerClass, false, 0, 0, {FACE_A + 5, HAIR + 5, BODY3 + 5, BODY4 + 5, BODY5 + 5, BODY6 + 5},
         IPath(SKELETON + 5)},
        {"monster class", kMonsterClass, true, 0, 0, {}, IPath(SKELETON)},
        {"unknown monster", kMonsterClass, false, 0, 0, {}, u""},
        {"unknown class", CHAR_CLASS_MONSTER_BASE + 77, true, 0, 0, {}, u""},
    };
    cases[1].entry0 = m_chest;
    cases[1].parts = {FACE_A, HAIR, CHEST, BODY4, BODY5, BODY6};
    uint32_t agent = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++agent;
        if (c.known)
        {
            CompositeAgentRecord& r = IW().records[agent];
            r = {};
            r.appearance = c.appearance;
            r.fileId[0] = c.entry0;
        }
        CAvChar* view = Char(agent, c.classId);
        Pump(1);
        EXPECT_EQ(IModelFile(view->m_model), c.file);
        EXPECT_EQ((bool)view->m_composite, !c.file.empty());
        EXPECT_EQ(view->m_animSet != nullptr, !c.file.empty());
        if (view->m_composite)
        {
            EXPECT_EQ(Parts(view->m_composite), c.parts);
        }
        if (c.file.empty())
        {
            EXPECT_TRUE(Logged(u"no composite for class"));
        }
        else
        {
            EXPECT_EQ(view->m_detail, 1) << "reduced detail for another player's char off the game map";
        }
        ManagerDestroyAgent(view);
    }
}

// A refresh of the parts is an action of the char's queue: at its turn, a monster whose class takes
// its parts from the agent (flags word 4, bit 0x10) is dressed in the agent's composite ids as they
// are now. One that had no ids when it was made is a model made whole from its file: it keeps it,
// and the refusal is logged.
TEST_F(AvCharModelTest, ARefreshOfThePartsDressesTheMonsterInItsAgentsIdsAtItsTurn)
{
    IW().records[11] = {};
    IW().records[12] = {};
    IW().agentClass[4] = 0x10;
    IW().agentParts = {HAIR};
    CAvChar* parted = Char(11, kMonsterClass);
    IW().agentParts = {};
    CAvChar* whole = Char(12, kMonsterClass);
    Pump(1);
    ASSERT_TRUE(parted->m_composite && whole->m_composite);
    EXPECT_EQ(Parts(parted->m_composite), std::vector<uint32_t>{HAIR});
    EXPECT_EQ(Parts(whole->m_composite), std::vector<uint32_t>{});

    IW().agentParts = {BODY3, BODY4};
    for (CAvChar* view : {parted, whole})
    {
        view->QueueMeleeHit(); // the queue waits on its hit
        view->QueueRefreshParts();
        view->ProcessActions();
    }
    EXPECT_EQ(Parts(parted->m_composite), std::vector<uint32_t>{HAIR}) << "behind the waiting hit";
    parted->DrainQueues();
    EXPECT_EQ(Parts(parted->m_composite), (std::vector<uint32_t>{BODY3, BODY4}));
    whole->DrainQueues();
    EXPECT_EQ(Parts(whole->m_composite), std::vector<uint32_t>{});
    EXPECT_TRUE(Logged(u"its model was made whole from its file"));
    ManagerDestroyAgent(parted);
    ManagerDestroyAgent(whole);
}

// Another player's composite is built at reduced detail off the game map; once the full-detail
// preference is set, its update rebuilds it at full detail wearing the same items, and back when it
// is cleared.
// A char whose record has no level yet takes its class's level (the low byte of class word 7),
// shown and kept in the record; a known level stays. A foe's record is reset when its view goes,
// so its next view takes the class's level again; a class nobody knows leaves the level unknown.
TEST_F(AvCharModelTest, ACharWithoutALevelTakesItsClasssLevel)
{
    IW().classes[kMonsterClass][7] = 0x1214; // level 20
    struct Case
    {
        const char* what;
        uint32_t classId;
        uint8_t recorded, shown;
    } cases[] = {
        {"unknown level", kMonsterClass, AV_CHAR_LEVEL_UNKNOWN, 20},
        {"known level", kMonsterClass, 7, 7},
        {"unknown class", CHAR_CLASS_MONSTER_BASE + 77, AV_CHAR_LEVEL_UNKNOWN, AV_CHAR_LEVEL_UNKNOWN},
    };
    uint32_t agent = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AvCharDataGet(++agent)->level = c.recorded;
        CAvChar* view = Char(agent, c.classId);
        EXPECT_EQ(view->m_dataVisible.level, c.shown);
        EXPECT_EQ(AvCharDataGet(agent)->level, c.shown);
        ManagerDestroyAgent(view);
        EXPECT_EQ(AvCharDataGet(agent)->level, AV_CHAR_LEVEL_UNKNOWN) << "a foe's record is reset";
        view = Char(agent, c.classId);
        EXPECT_EQ(view->m_dataVisible.level, c.classId == kMonsterClass ? 20 : AV_CHAR_LEVEL_UNKNOWN);
        ManagerDestroyAgent(view);
    }
}

TEST_F(AvCharModelTest, APlayersCompositeFollowsTheDetailPreference)
{
    IW().records[80] = {};
    AvFake().agents[80] = {8000, 0, 0, {1, 0}, {0, 0}};
    auto* view = new CAvChar(80, AV_VIEW_TYPE_CHAR, kPlayerClass, CHAR_ALLEGIANCE_HOSTILE, 9);
    ManagerAddAgent(view);
    ASSERT_TRUE(view->m_composite);
    ASSERT_EQ(view->m_detail, 1);
    const uint32_t sword = Item(801, 2);
    view->EquipItem(0, sword);
    for (const uint32_t full : {1u, 0u})
    {
        SCOPED_TRACE(full);
        PrefSetFlagRaw(82, full, 0);
        const HComposite before = view->m_composite;
        // One switch per tick of the millisecond clock: the update waits for the next one.
        EXPECT_TRUE(WaitUntil([&] {
            view->Update(0.01f);
            return view->m_detail == (full ? 0 : 1);
        }));
        EXPECT_NE(view->m_composite.rec, before.rec) << "a new composite";
        EXPECT_EQ(Slot(view->m_composite, 0), sword) << "wearing the same items";
    }
    PrefSetFlagRaw(82, 0, 0);
    ManagerDestroyAgent(view);
}

// A composite scale outside (0.05, 20) (a tint's scale byte of 5 or less) is brought inside it,
// on the view and on its model, and logged.
TEST_F(AvCharModelTest, ACompositeScaleOutsideTheRangeIsClamped)
{
    struct Case
    {
        float in;
        bool low, high; // expected just inside the low or high bound; else unchanged
    } values[] = {{1.0f, false, false},     {0.05f, true, false}, {0.0f, true, false}, {-3.0f, true, false},
                  {20.0f, false, true},     {1e30f, false, true}, {0.0501f, false, false},
                  {INFINITY, false, true},  {19.99f, false, false}};
    for (const Case& c : values)
    {
        const float out = AvCharClampScale(c.in);
        EXPECT_GT(out, 0.05f) << c.in;
        EXPECT_LT(out, 20.0f) << c.in;
        const float expected = c.low ? 0.05f : c.high ? 20.0f : c.in;
        EXPECT_NEAR(out, expected, expected * 1e-6f) << c.in;
    }
    EXPECT_EQ(AvCharClampScale(NAN), 1.0f);

    struct Tint
    {
        uint32_t percent;
        float scale;
    } tints[] = {{5, 0.05f}, {0, 0.05f}, {80, 0.8f}};
    uint32_t agent = 30;
    for (const Tint& t : tints)
    {
        SCOPED_TRACE(t.percent);
        IW().tint = t.percent << 24;
        IW().records[++agent] = {};
        CAvChar* view = Char(agent, kMonsterClass);
        ASSERT_TRUE(view->m_model);
        EXPECT_GT(view->m_scale, 0.05f);
        EXPECT_NEAR(view->m_scale, t.scale, 1e-5f);
        EXPECT_EQ(ModelGetScale(view->m_model), view->m_scale);
        EXPECT_EQ(Logged(u"composite scale"), t.percent <= 5);
        ManagerDestroyAgent(view);
    }
}

// Held items go into the composite's hand slots unless the status asks for a costume: then the
// costume's models hang on the hands (link types 7-10) and the slot stays empty.
TEST_F(AvCharModelTest, EquipmentDressesTheSlotsOrShowsTheCostume)
{
    struct Case
    {
        const char* name;
        uint32_t status;
        uint8_t mainType, offType; // 0: no item
        uint8_t stance;
        uint32_t slot0, slot1; // expected items (by index: 1 main, 2 off)
        std::vector<std::pair<uint32_t, std::u16string>> links;
    } cases[] = {
        {"plain", 0, 5, 0, 4, 1, 0, {}},
        {"shield with a bow", 0, 5, 24, 1, 1, 2, {}},
        {"shield with type 22", 0, 22, 24, 7, 1, 2, {}},
        {"form 1", 0x10000, 5, 0, 11, 0, 0, {{9, IPath(369360)}}},
        {"form 2", 0x20000, 5, 24, 1, 0, 0, {{10, IPath(369356)}, {9, IPath(369359)}}},
        {"form 3 with type 15", 0x30000, 15, 0, 3, 0, 0, {}},
        {"form 3 with type 2", 0x30000, 2, 0, 1, 0, 0, {{9, IPath(14392)}}},
        {"form 4 variant 2 with type 2", 0x2040000, 2, 0, 9, 0, 0, {{9, IPath(14392)}, {8, IPath(230701)}}},
        {"weapon costume type 32", 0x8000, 32, 0, 9, 0, 0, {{7, IPath(164529)}}},
        {"weapon costume of a bundle", 0x8000, 6, 0, 6, 1, 0, {}},
    };
    uint32_t agent = 40, item = 500;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IW().records[++agent] = {};
        CAvChar* view = Char(agent, kMonsterClass);
        view->m_dataVisible.status = c.status;
        const uint32_t main = c.mainType ? Item(++item, c.mainType) : 0;
        const uint32_t off = c.offType ? Item(++item, c.offType) : 0;
        if (main)
            view->EquipItem(0, main);
        if (off)
            view->EquipItem(1, off);
        EXPECT_EQ(view->m_stance, c.stance);
        const uint32_t items[3] = {0, main, off};
        EXPECT_EQ(Slot(view->m_composite, 0), items[c.slot0]);
        EXPECT_EQ(Slot(view->m_composite, 1), items[c.slot1]);
        auto links = Links(view);
        std::sort(links.begin(), links.end(), [](auto& a, auto& b) { return a.first > b.first; });
        EXPECT_EQ(links, c.links);
        ManagerDestroyAgent(view);
    }
}

// Taking an item off empties its slot; under a costume the costume stays while an item is held
// and its models go with the last one.
TEST_F(AvCharModelTest, UnequippingEmptiesTheSlotAndEndsTheCostumesModels)
{
    IW().records[50] = {};
    CAvChar* view = Char(50, kMonsterClass);
    const uint32_t sword = Item(601, 2), shield = Item(602, 24), chest = Item(603, 0, m_chest, ITEM_FLAG_COMPOSITE);
    view->EquipItem(0, sword);
    view->EquipItem(1, shield);
    view->EquipItem(2, chest);
    EXPECT_EQ(Slot(view->m_composite, 2), chest);
    view->UnequipItem(2);
    EXPECT_EQ(Slot(view->m_composite, 2), 0u);
    view->UnequipItem(1);
    EXPECT_EQ(Slot(view->m_composite, 1), 0u);
    EXPECT_EQ(view->m_stance, 2) << "the sword's stance without the shield";

    view->m_dataVisible.status = 0x8000; // the sword as a costume
    view->ApplyWeaponCostume();
    EXPECT_EQ(Slot(view->m_composite, 0), 0u);
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, std::u16string>>{{9, IPath(153621)}}));
    view->UnequipItem(0);
    EXPECT_EQ(Slot(view->m_composite, 0), 0u);
    EXPECT_TRUE(Links(view).empty());
    EXPECT_EQ(view->m_weaponType, AV_CHAR_NO_ITEM_TYPE);
    view->EquipItem(0, 9999); // never reported: not worn
    EXPECT_EQ(Slot(view->m_composite, 0), 0u);
    EXPECT_EQ(view->m_weaponItem, 0u);
    ManagerDestroyAgent(view);
}

// At death a monster lets go of what it holds: both hand slots empty and no weapon stance is left;
// a player's character keeps its items.
TEST_F(AvCharModelTest, ADyingMonsterLetsGoOfItsWeaponsAPlayersCharacterKeepsThem)
{
    const uint32_t sword = Item(701, 2), shield = Item(702, 24);
    IW().records[70] = {};
    IW().records[71] = {};
    CAvChar* monster = Char(70, kMonsterClass);
    AvFake().agents[71] = {7100, 0, 0, {1, 0}, {0, 0}};
    auto* player = new CAvChar(71, AV_VIEW_TYPE_CHAR, kMonsterClass, CHAR_ALLEGIANCE_HOSTILE, 9);
    ManagerAddAgent(player);
    for (CAvChar* view : {monster, player})
    {
        view->EquipItem(0, sword);
        view->EquipItem(1, shield);
        ASSERT_EQ(Slot(view->m_composite, 0), sword);
        ASSERT_EQ(Slot(view->m_composite, 1), shield);
        view->PlayStatus(CHAR_STATUS_DEAD, false);
    }
    EXPECT_EQ(Slot(monster->m_composite, 0), 0u);
    EXPECT_EQ(Slot(monster->m_composite, 1), 0u);
    EXPECT_EQ(monster->m_weaponType, AV_CHAR_NO_ITEM_TYPE);
    EXPECT_EQ(monster->m_offhandType, AV_CHAR_NO_ITEM_TYPE);
    EXPECT_EQ(Slot(player->m_composite, 0), sword);
    EXPECT_EQ(Slot(player->m_composite, 1), shield);
    EXPECT_EQ(player->m_weaponItem, sword);
    ManagerDestroyAgent(monster);
    ManagerDestroyAgent(player);
}

// A transformation shows the class's model holding the char's items; going back shows the char's
// own composite again at its own scale.
TEST_F(AvCharModelTest, ATransformationSwapsTheModelAndBack)
{
    IW().records[60] = {};
    IW().records[60].appearance = Appearance(0, 0);
    CAvChar* view = Char(60, kPlayerClass);
    const uint32_t sword = Item(701, 2);
    view->EquipItem(0, sword);
    HModel own = CompositeGetModel(view->m_composite);
    EXPECT_EQ(IModelFile(view->m_model), IPath(SKELETON));

    IW().tint = 150u << 24;
    view->Transform(kBeastClass);
    ASSERT_TRUE(view->m_transformComposite);
    EXPECT_EQ(IModelFile(view->m_model), IPath(kBeastFile));
    EXPECT_EQ(view->m_transformClassId, kBeastClass);
    EXPECT_TRUE(view->m_transformed);
    EXPECT_TRUE(view->m_animSetOverride);
    EXPECT_EQ(view->AnimSet(), view->m_animSetOverride);
    EXPECT_NEAR(view->m_scale, 1.5f, 1e-6f);
    EXPECT_EQ(Slot(view->m_transformComposite, 0), sword);
    view->UnequipItem(0);
    EXPECT_EQ(Slot(view->m_transformComposite, 0), 0u) << "the hands of both composites";
    EXPECT_EQ(Slot(view->m_composite, 0), 0u);

    view->Untransform();
    EXPECT_FALSE(view->m_transformComposite);
    EXPECT_FALSE(view->m_animSetOverride);
    EXPECT_EQ(view->m_transformClassId, 0u);
    EXPECT_EQ(IModelFile(view->m_model), IPath(SKELETON));
    EXPECT_EQ(view->m_scale, ModelGetScale(own));
    HandleClose(own);

    view->Transform(CHAR_CLASS_MONSTER_BASE + 77); // a class nobody described
    EXPECT_TRUE(Logged(u"transformation into class"));
    EXPECT_FALSE(view->m_transformComposite);
    view->Untransform(); // not transformed: nothing
    ManagerDestroyAgent(view);
}

// A changed composite record builds the model again at the next update, wearing the same items;
// the character client's appearance call transforms and clears the transformation.
TEST_F(AvCharModelTest, ARecordChangeRebuildsTheModelKeepingItsItems)
{
    IW().records[70] = {};
    IW().records[70].appearance = Appearance(0, 0);
    CAvChar* view = Char(70, kPlayerClass);
    const uint32_t chest = Item(801, 0, m_chest, ITEM_FLAG_COMPOSITE);
    view->EquipItem(2, chest);
    Pump(1);
    const std::vector<uint32_t> before = {FACE_A, HAIR, CHEST, BODY4, BODY5, BODY6};
    EXPECT_EQ(Parts(view->m_composite), before);
    IW().records[70].appearance = Appearance(0, 1);
    AvCharOnCharCli({CHAR_AV_COMPOSITE, 70, {Appearance(0, 1)}});
    Pump(1);
    EXPECT_EQ(Parts(view->m_composite), before) << "not before the update";
    ManagerUpdate(0.01f);
    EXPECT_EQ(Slot(view->m_composite, 2), chest);
    Pump(1);
    EXPECT_EQ(Parts(view->m_composite), (std::vector<uint32_t>{FACE_A + 5, HAIR + 5, CHEST + 5, BODY4 + 5, BODY5 + 5,
                                                                BODY6 + 5}));
    EXPECT_EQ(IModelFile(view->m_model), IPath(SKELETON + 5));

    AvCharOnCharCli({CHAR_AV_APPEARANCE, 70, {kBeastClass}});
    EXPECT_EQ(IModelFile(view->m_model), IPath(kBeastFile));
    AvCharOnCharCli({CHAR_AV_APPEARANCE, 70, {0}});
    EXPECT_EQ(IModelFile(view->m_model), IPath(SKELETON + 5));
    ManagerDestroyAgent(view);
}

// The preview clone of a player char is a new composite of its class appearance wearing the
// char's nine items; a monster's is made from its class. The clone is the caller's.
TEST_F(AvCharModelTest, TheCloneWearsTheCharsItems)
{
    IW().records[80] = {};
    CAvChar* player = Char(80, kPlayerClass);
    const uint32_t chest = Item(901, 0, m_chest, ITEM_FLAG_COMPOSITE), sword = Item(902, 2);
    player->EquipItem(2, chest);
    player->EquipItem(0, sword);
    HModel model;
    HComposite clone;
    AvCharCloneModel(80, &model, &clone);
    ASSERT_TRUE(clone && model);
    EXPECT_NE(clone, player->m_composite);
    EXPECT_EQ(Slot(clone, 2), chest);
    EXPECT_EQ(Slot(clone, 0), sword);
    Pump(1);
    EXPECT_EQ(Parts(clone), (std::vector<uint32_t>{FACE_A + 5, HAIR + 5, CHEST + 5, BODY4 + 5, BODY5 + 5, BODY6 + 5}));
    HandleClose(model);
    HandleClose(clone);

    IW().records[81] = {};
    Char(81, kMonsterClass);
    AvCharCloneModel(81, &model, &clone);
    ASSERT_TRUE(model);
    EXPECT_EQ(IModelFile(model), IPath(SKELETON));
    HandleClose(model);
    HandleClose(clone);
    AvCharCloneModel(99, &model, &clone); // no view
    EXPECT_FALSE(model);
    EXPECT_FALSE(clone);
}

// The armour sound flags of a slot: a player's from the slot's geometry flags, remapped.
TEST_F(AvCharModelTest, ArmourFlagsAreTheSlotsModelFlagsRemapped)
{
    struct Case
    {
        uint32_t in, out;
    } cases[] = {{0, 8},           {0x1, 0x1},     {0x800, 0x2},  {0x400, 0x4},     {0x2000, 0x10},
                 {0x10, 0x20},     {0x8, 0x40},    {0x80, 0x80},  {0x100, 0x100},   {0x4000, 0x200},
                 {0x2, 8},         {0x2100, 0x110}, {0xFFFFFFFF, 0x3F7}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(AvCharArmorFlags(c.in), c.out) << std::hex << c.in;
    }

    IW().records[90] = {};
    IW().records[90].appearance = Appearance(0, 0);
    CAvChar* view = Char(90, kPlayerClass);
    view->EquipItem(4, Item(911, 0, m_helm, ITEM_FLAG_COMPOSITE)); // geometry flags 0x2100
    Pump(1);
    EXPECT_EQ(view->GetSlotArmorFlags(4), 0x110u);
    EXPECT_EQ(view->GetSlotArmorFlags(3), 8u) << "an empty slot";
    ManagerDestroyAgent(view);
}

// A step sounds the layer of the armour worn on the chest and legs (slots 2 and 3) with the foot's
// step; without that armour only the step sounds.
TEST_F(AvCharModelTest, AStepSoundsTheLayerOfTheArmourOnTheChestAndLegs)
{
    constexpr uint32_t kMail = 0x2800; // geometry flags 0x2800: armour flags 0x10 | 0x2, the mail layer
    const uint16_t mail = m_writer.AddItem(CompositeDataWriter::Header(15, PROFESSION), Files(kMail));
    PutPart(kMail, kMail);
    PutPart(kMail + 5, kMail + 5);
    const std::vector<uint8_t> bytes = m_writer.Bytes();
    CompositeDataFree();
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
    AvSounds() = AvSoundRecord();
    AvSoundSetOutForTests(AvSoundRecorder());
    AvFootprintInitialize();
    IW().records[95] = {};
    IW().records[95].appearance = Appearance(0, 0);
    CAvChar* view = Char(95, kPlayerClass);
    const auto layers = [] {
        std::vector<std::u16string> out;
        for (const AvPlayedSound& s : AvSounds().played)
            for (uint32_t file : {230029u, 230040u, 230128u, 230139u, 230062u, 230073u, 230095u, 230106u})
                if (s.name == AvSoundFileName(file))
                    out.push_back(s.name);
        return out;
    };
    view->EquipItem(3, Item(951, 0, mail, ITEM_FLAG_COMPOSITE));
    Pump(1);
    EXPECT_EQ(view->GetSlotArmorFlags(3), 0x12u);
    view->OnFootstep(1);
    EXPECT_EQ(layers(), std::vector<std::u16string>{AvSoundFileName(230040)}) << "the right foot's mail";
    view->UnequipItem(3);
    Pump(1);
    AvSounds().played.clear();
    view->OnFootstep(0);
    EXPECT_TRUE(layers().empty());
    AvFootprintShutdown();
    AvSoundSetOutForTests(nullptr);
    ManagerDestroyAgent(view);
}
