// Item views driven by the item client's calls: drops held back by a chest or a character and
// coming down on the drop model, the landing sound, pick-ups that outlive the item client's
// destroy, items that belong to someone else, and what a cinematic hides.
#include "Engine/Agent/Agent.h"
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Vy/AgentView/AvSoundRecorder.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/Item/ItemCli.h"

#include <string>
#include <vector>

using namespace Realm;

namespace
{

constexpr uint32_t kChestFile = 4700, kItemFile = 4702;
constexpr uint32_t kItemChest = 50, kItemAgent = 60, kItemPicker = 70, kItemOther = 71;
constexpr float kDropLength = 0.5f;

const GadgetHost s_itemChestHost = {AvGadgetHostCall, [](uint32_t token) { return token != 0; }};

std::vector<std::pair<uint32_t, uint32_t>> s_itemCharHeld; // what the character table was handed

// One sequence of the id and length, with an execute trigger (key 1) at `execute` (< 0: none).
mdlfile::Model IItemTestModel(uint32_t sequence, float length, float execute = -1)
{
    mdlfile::Model m = emtest::PlainModel();
    mdlfile::Skeleton& k = *m.skeleton;
    k.keys.clear();
    mdlfile::Sequence q;
    q.id = sequence;
    q.start = 0;
    q.end = (uint32_t)(length * 100000);
    q.firstKey = 0;
    if (execute >= 0)
        k.keys.push_back({(uint32_t)(execute * 100000), 1});
    q.endKey = (uint8_t)k.keys.size();
    k.sequences = {q};
    return m;
}

class AvItemTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        GadgetTestRegisterOnce();
        emtest::EngineModelTest::SetUp();
        PropContext* context = PropContextGet();
        m_session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{
            {UI_MSG_ITEM_PICKED_UP, [](uintptr_t w) { return std::to_string(*(const uint32_t*)w); }}});
        PropContextSet(context);
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvSounds() = AvSoundRecord();
        AvSoundSetOutForTests(AvSoundRecorder());
        AvTriggerResetClock();
        ManagerInitialize();
        GadgetCliSetHost(&s_itemChestHost);
        ItemCliSetViewProc(AvItemViewCall);
        s_itemCharHeld.clear();
        AvItemSetCharHeldDropProc([](uint32_t item, uint32_t character) { s_itemCharHeld.push_back({item, character}); });
        AgentSetWorldRect({0, 0, 10000, 10000});
        ASSERT_TRUE(m_session->Send(31, {W(1000)}));
        // The drop model comes down in kDropLength seconds; the item and the extra model are plain.
        PutStream(AV_ITEM_DROP_MODEL_FILE, 2, mdlfile::Expanded([] {
            mdlfile::Model m = IItemTestModel(0, kDropLength);
            m.skeleton->actionPoints = {emtest::Point(AV_ITEM_DROP_POINT, 0)};
            return m;
        }()));
        PutStream(AV_ITEM_EXTRA_MODEL_FILE, 2, mdlfile::Expanded(emtest::PlainModel()));
        PutStream(kItemFile, 2, mdlfile::Expanded(IItemTestModel(AV_ITEM_SEQ_REST, 1)));
    }
    void TearDown() override
    {
        ItemCliSetViewProc(nullptr);
        GadgetCliSetHost(nullptr);
        AvItemSetCharHeldDropProc(nullptr);
        AgentClear(true);
        AvProjShutdown();
        AvGadgetShutdown();
        AvTriggerShutdown();
        ManagerShutdown();
        AvItemShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvSoundSetOutForTests(nullptr);
        AvWorldSetForTests(nullptr);
        PropContext* context = PropContextGet();
        m_session.reset();
        PropContextSet(context);
        emtest::EngineModelTest::TearDown();
    }

    // Item `id` of the type and flags in the item client; its agent at (x, y) makes the view.
    CAvItem* Drop(uint32_t id, uint32_t type, uint32_t flags = 0, uint32_t agent = kItemAgent, float x = 300)
    {
        EXPECT_TRUE(m_session->Send(0x161, {W(id), W(kItemFile), W(type), W(0), W(0), W(0), W(0), W(flags), W(10),
                                            W(0), W(1), T(u"\x01F4"), W(0)}));
        AvFake().agents[agent] = {x, 300, 0, {1, 0}, {0, 0}};
        EXPECT_TRUE(m_session->Send(32, GadgetTestAgentCreate(agent, id, VY_AGENTDEF_ITEM, x, 300)));
        return static_cast<CAvItem*>(ManagerFindItem(agent));
    }
    CAvGadget* Chest(float execute)
    {
        PutStream(kChestFile, 2, mdlfile::Expanded(IItemTestModel(AV_GADGET_SEQ_OPEN, 1, execute)));
        EXPECT_TRUE(m_session->Send(263, {W(3), W(kChestFile), W(0x2), W(100), T(u"\x0131")}));
        AvFake().agents[kItemChest] = {500, 500, 0, {1, 0}, {0, 0}};
        EXPECT_TRUE(m_session->Send(32, GadgetTestAgentCreate(kItemChest, 3, VY_AGENTDEF_GADGET, 500, 500)));
        auto* view = static_cast<CAvGadget*>(ManagerFindGadget(kItemChest));
        for (int i = 0; view && view->m_model && i < 1000 && !ModelIsLoaded(view->m_model); ++i)
            Update(view->m_model, 0.01f);
        return view;
    }
    // A character view standing for the picker or a carrier.
    CAvTestView* Character(uint32_t agent, float x = 320)
    {
        AvFake().agents[agent] = {x, 300, 0, {1, 0}, {0, 0}};
        auto* view = new CAvTestView(agent, AV_VIEW_TYPE_CHAR);
        ManagerAddAgent(view);
        return view;
    }
    std::vector<std::u16string> Sounds()
    {
        std::vector<std::u16string> names;
        for (const AvPlayedSound& s : AvSounds().played)
            names.push_back(s.name);
        AvSounds().played.clear();
        return names;
    }
    static std::u16string Sound(uint32_t file) { return AvSoundFileName(file); }
    static bool Shown(const CAvItem* view) { return view->m_flags & AV_VIEW_FLAG_ITEM_SHOWN; }

    std::unique_ptr<GameSession> m_session;
};

} // namespace

TEST(AvItemSounds, DropAndPickUpSoundsByItemType)
{
    const struct
    {
        uint32_t type, drop, pickUp;
    } cases[] = {
        {0, 91602, 91603},  {19, 91602, 91603}, {2, 91612, 91613},  {24, 91612, 91613}, {4, 91617, 91618},
        {32, 91617, 91618}, {26, 91626, 91627}, {7, 91604, 91605},  {10, 91619, 91620}, {20, 91606, 91611},
        {1, 91607, 91614},  {45, 91607, 91614}, {46, 91607, 91614}, {255, 91607, 91614},
    };
    for (const auto& c : cases)
    {
        const AvItemSounds s = AvItemGetSounds(c.type);
        EXPECT_EQ(s.drop, c.drop) << "type " << c.type;
        EXPECT_EQ(s.pickUp, c.pickUp) << "type " << c.type;
    }
}

// A chest's drop stays hidden until the open sequence's execute point, then rides down on the
// drop model and lands with the extra model and the sound of its type.
TEST_F(AvItemTest, ChestDropWaitsForTheOpenSequence)
{
    CAvGadget* chest = Chest(0.25f);
    ASSERT_TRUE(chest && chest->m_model && ModelIsLoaded(chest->m_model));
    ASSERT_TRUE(m_session->Send(0x168, {W(kItemAgent), W(kItemChest)}));
    EXPECT_EQ(AvItemCountHeldBack(), 1u);
    EXPECT_EQ(AvGadgetCountPendingDrops(kItemChest), 1u);

    CAvItem* item = Drop(9, 7);
    ASSERT_TRUE(item);
    EXPECT_EQ(AvItemCountHeldBack(), 0u) << "the view took its place";
    EXPECT_FALSE(Shown(item));
    EXPECT_FALSE(item->m_extraModel);
    EXPECT_TRUE(Sounds().empty());
    TArray<HGrModel> drawn;
    EXPECT_FALSE(item->Draw(false, 0.01f, &drawn)) << "hidden";

    ASSERT_TRUE(m_session->Send(277, {W(kItemChest), W(0x1)})); // open
    AvTriggerUpdate(0.2f);
    EXPECT_FALSE(Shown(item));
    AvTriggerUpdate(0.1f);
    ASSERT_TRUE(Shown(item));
    ASSERT_TRUE(item->m_dropModel) << "riding on the drop model";
    EXPECT_FALSE(item->m_extraModel);
    EXPECT_TRUE(Sounds().empty()) << "no sound before landing";
    EXPECT_TRUE(item->Draw(false, 0.01f, &drawn));

    AvTriggerUpdate(kDropLength - 0.02f);
    EXPECT_TRUE(item->m_dropModel);
    AvTriggerUpdate(0.04f);
    EXPECT_FALSE(item->m_dropModel);
    EXPECT_TRUE(item->m_extraModel);
    EXPECT_EQ(Sounds(), std::vector<std::u16string>{Sound(91604)});
}

// A source without a view holds nothing back; a gadget that is not a chest of this item does not
// free it; a character's drop waits in the character's table until it is revealed.
TEST_F(AvItemTest, DropSourcesWithAndWithoutViews)
{
    ASSERT_TRUE(m_session->Send(0x168, {W(kItemAgent), W(99)}));
    EXPECT_EQ(AvItemCountHeldBack(), 0u);
    CAvItem* item = Drop(9, 20);
    ASSERT_TRUE(item);
    EXPECT_TRUE(Shown(item));
    EXPECT_TRUE(item->m_extraModel);
    EXPECT_EQ(Sounds(), std::vector<std::u16string>{Sound(91606)});

    Character(kItemPicker);
    ASSERT_TRUE(m_session->Send(0x168, {W(kItemAgent + 1), W(kItemPicker)}));
    EXPECT_EQ(s_itemCharHeld, (std::vector<std::pair<uint32_t, uint32_t>>{{kItemAgent + 1, kItemPicker}}));
    CAvItem* held = Drop(10, 5, 0x2000, kItemAgent + 1, 340);
    ASSERT_TRUE(held);
    EXPECT_FALSE(Shown(held));
    EXPECT_TRUE(Sounds().empty());
    held->Reveal(false);
    EXPECT_TRUE(Shown(held));
    EXPECT_FALSE(held->m_extraModel) << "flag 0x2000: no extra model";
    EXPECT_EQ(Sounds(), std::vector<std::u16string>{Sound(91626)});
}

// The item client's destroy during a pick-up is ignored; the picker's pick-up trigger removes
// the item, with sound and message only when the picker is the controlled agent.
TEST_F(AvItemTest, PickUpOutlivesTheDestroy)
{
    Character(kItemPicker);
    Character(kItemOther, 360);
    ManagerSetControlledAgent(kItemPicker);
    for (const uint32_t picker : {kItemPicker, kItemOther})
    {
        SCOPED_TRACE(picker);
        ASSERT_TRUE(Drop(9, 0));
        Sounds();
        m_session->Trace();
        ASSERT_TRUE(m_session->Send(0x159, {W(9), W(picker)})); // hand over
        CAvItem* item = static_cast<CAvItem*>(ManagerFindItem(kItemAgent));
        ASSERT_TRUE(item && (item->m_flags & AV_VIEW_FLAG_ITEM_TAKEN));
        float penalty = 1;
        EXPECT_FALSE(item->MatchQuery(AV_ITEM_QUERY, &penalty));

        AvItemViewCall({ITEM_VIEW_RELEASE, kItemAgent, 0});
        ASSERT_EQ(ManagerFindItem(kItemAgent), item);
        AvItemPickUpDone(kItemPicker + 100); // someone else's trigger
        ASSERT_EQ(ManagerFindItem(kItemAgent), item);

        AvItemPickUpDone(picker);
        EXPECT_FALSE(ManagerFindItem(kItemAgent));
        const bool mine = picker == kItemPicker;
        EXPECT_EQ(Sounds(), mine ? std::vector<std::u16string>{Sound(91603)} : std::vector<std::u16string>{});
        EXPECT_EQ(m_session->Trace(), mine ? std::vector<std::string>{"100000f6 9"} : std::vector<std::string>{});
        AgentClear(true);
    }

    // A picker without a character view: the item just goes.
    ASSERT_TRUE(Drop(9, 0));
    AvItemPickUp(kItemAgent, 12345);
    EXPECT_FALSE(ManagerFindItem(kItemAgent));
}

// Owned by another agent or marked in its data: grey name, no group label, refused by the query
// for the player's own items; owned by the controlled agent it is the player's.
TEST_F(AvItemTest, ForeignItems)
{
    Character(kItemPicker);
    Character(kItemOther, 360);
    ManagerSetControlledAgent(kItemPicker);
    CAvItem* item = Drop(9, 0);
    ASSERT_TRUE(item);
    const struct
    {
        uint32_t owner;
        bool foreign;
    } cases[] = {{0, false}, {kItemOther, true}, {kItemPicker, false}, {12345, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.owner);
        AvItemSetOwner(kItemAgent, c.owner);
        // An owner without an agent counts as nobody for the labels and the query, but still
        // marks the item foreign.
        const bool flagged = c.foreign || c.owner == 12345;
        EXPECT_EQ((item->m_flags & AV_VIEW_FLAG_NO_GROUP_LABEL) != 0, flagged);
        EXPECT_EQ(item->MatchQuery(AV_ITEM_QUERY | AV_ITEM_QUERY_MINE, nullptr), !c.foreign);
        EXPECT_TRUE(item->MatchQuery(AV_ITEM_QUERY, nullptr));
        EXPECT_FALSE(item->MatchQuery(AV_VIEW_TYPE_GADGET, nullptr));
        AvLabel name = {}, info = {};
        item->GetLabels(&name, &info);
        EXPECT_TRUE(name.text);
        EXPECT_EQ(name.force, 1u);
        EXPECT_EQ(name.color, c.foreign ? 0xFF808080u : 0u);
    }
    // The controlled agent changes: the owner's items become the player's.
    AvItemSetOwner(kItemAgent, kItemOther);
    ManagerSetControlledAgent(kItemOther);
    EXPECT_FALSE(item->m_flags & AV_VIEW_FLAG_NO_GROUP_LABEL);

    CAvItem* marked = Drop(10, 0, AV_ITEM_FLAG_FOREIGN, kItemAgent + 1, 340);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->m_flags & AV_VIEW_FLAG_NO_GROUP_LABEL);

    // An item the client forgot has empty labels.
    AvItemCreate(kItemAgent + 2, 777);
    AvLabel name = {}, info = {};
    ManagerFindItem(kItemAgent + 2)->GetLabels(&name, &info);
    EXPECT_FALSE(name.text);
    EXPECT_FALSE(info.text);
}

// A cinematic hides every item but bundles (types 6 and 21); an item view replaces another view.
TEST_F(AvItemTest, CinematicsAndReplacedViews)
{
    const uint32_t types[] = {5, 6, 21, 0};
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_TRUE(Drop(9 + i, types[i], 0, kItemAgent + i, 300 + 20.0f * i));
    ManagerSetFlags(AV_MANAGER_FLAG_CINEMATIC);
    for (unsigned i = 0; i < 4; ++i)
    {
        TArray<HGrModel> drawn;
        EXPECT_EQ(ManagerFindItem(kItemAgent + i)->Draw(false, 0.01f, &drawn), types[i] == 6 || types[i] == 21)
            << "type " << types[i];
    }
    ManagerClearFlags(AV_MANAGER_FLAG_CINEMATIC);

    Character(kItemOther, 400);
    AvItemCreate(kItemOther, 9);
    EXPECT_TRUE(ManagerFindItem(kItemOther));
    EXPECT_TRUE(Logged(u"Agentview type 219 replaced by item"));
}

// With the character module started, a character's drops wait in its table: its death reveals
// its own drops only, its view's end reveals the rest, and its pick-up trigger carries an item
// off.
TEST_F(AvItemTest, CharacterViewsHoldTheirDropsUntilDeathAndTakeTheirPickUps)
{
    AvCharInit();
    const uint32_t carriers[2] = {kItemPicker, kItemOther};
    for (uint32_t agent : carriers)
    {
        AvFake().agents[agent] = {320, 300, 0, {1, 0}, {0, 0}};
        ManagerAddAgent(new CAvChar(agent, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, 0));
    }
    const uint32_t sources[3] = {kItemPicker, kItemPicker, kItemOther};
    CAvItem* items[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(m_session->Send(0x168, {W(kItemAgent + i), W(sources[i])}));
        items[i] = Drop(9 + i, 5, 0, kItemAgent + i, 300 + 20.0f * (float)i);
        ASSERT_TRUE(items[i]);
        EXPECT_FALSE(Shown(items[i]));
    }
    EXPECT_EQ(AvCharCountHeldDrops(), 3u);

    AvCharSetStatus(kItemPicker, CHAR_STATUS_DEAD);
    ManagerUpdate(0.01f);
    EXPECT_TRUE(Shown(items[0]));
    EXPECT_TRUE(Shown(items[1]));
    EXPECT_FALSE(Shown(items[2])) << "another char's drop";
    EXPECT_EQ(AvCharCountHeldDrops(), 1u);

    // The other carrier picks the first item up: it goes at the pick-up moment.
    ASSERT_TRUE(m_session->Send(0x159, {W(9), W(kItemOther)}));
    auto* other = static_cast<CAvChar*>(ManagerFindChar(kItemOther));
    other->QueuePickUp(0);
    ManagerUpdate(0.01f);
    EXPECT_EQ(ManagerFindItem(kItemAgent), items[0]) << "until its trigger fires";
    AvTriggerUpdate(0.01f);
    EXPECT_FALSE(ManagerFindItem(kItemAgent));

    ManagerDestroyAgent(other);
    EXPECT_TRUE(Shown(items[2]));
    EXPECT_EQ(AvCharCountHeldDrops(), 0u);
    AvCharShutdown();
}
