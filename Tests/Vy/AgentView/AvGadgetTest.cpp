// Gadget views driven by the server's gadget messages through the gadget client's host: opening
// with drops held back until the open sequence's execute point, launching with queued
// projectiles and their impacts, flushing on removal, targeting, and what the host refuses.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"
#include "Engine/Model/MdlCluster.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{

constexpr uint32_t kModelFile = 4600;
constexpr uint32_t kGadget = 50;

const GadgetHost s_host = {AvGadgetHostCall, [](uint32_t token) { return token != 0; }};

// Sequences (ids ascending, as model files keep them): open, closed, launch, each 1 s; open's and
// launch's execute triggers (key 1) at the given times (< 0: none).
mdlfile::Model IGadgetModel(float openExecute, float launchExecute, bool withOpen = true, bool withLaunch = true)
{
    mdlfile::Model m = emtest::PlainModel();
    mdlfile::Skeleton& k = *m.skeleton;
    k.sequences.clear();
    k.keys.clear();
    auto seq = [&k](uint32_t id, float execute) {
        mdlfile::Sequence q;
        q.id = id;
        q.start = 0;
        q.end = 100000;
        q.firstKey = (uint8_t)k.keys.size();
        if (execute >= 0)
            k.keys.push_back({(uint32_t)(execute * 100000), 1});
        q.endKey = (uint8_t)k.keys.size();
        k.sequences.push_back(q);
    };
    if (withOpen)
        seq(AV_GADGET_SEQ_OPEN, openExecute);
    seq(AV_GADGET_SEQ_CLOSED, -1);
    if (withLaunch)
        seq(AV_GADGET_SEQ_LAUNCH, launchExecute);
    return m;
}

class AvGadgetTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        GadgetTestRegisterOnce(); // before the graphics core's context, which gets the clients' slots
        emtest::EngineModelTest::SetUp();
        // The session after the graphics core, whose context (and clock) stays the current one.
        PropContext* context = PropContextGet();
        m_session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{});
        PropContextSet(context);
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        GadgetCliSetHost(&s_host);
        AgentSetWorldRect({0, 0, 10000, 10000});
        ASSERT_TRUE(m_session->Send(31, {W(1000)}));
    }
    void TearDown() override
    {
        GadgetCliSetHost(nullptr);
        AgentClear(true);
        AvProjShutdown();
        AvGadgetShutdown();
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvWorldSetForTests(nullptr);
        PropContext* context = PropContextGet();
        m_session.reset();
        PropContextSet(context);
        emtest::EngineModelTest::TearDown();
    }

    // The first effect with a model file, that file put in the archive (EFFECTS: none).
    static unsigned ModelledEffect()
    {
        unsigned effect = 1;
        while (effect < EFFECTS && !ConstEffectGetModelFileId(effect))
            ++effect;
        if (effect < EFFECTS)
            PutStream(ConstEffectGetModelFileId(effect), 2, mdlfile::Expanded(emtest::PlainModel(1, 100000)));
        return effect;
    }
    // Kind 3 with the model file, flags and scale; gadget agent `agent` of it at (500, 500), its
    // model loaded.
    CAvGadget* MakeGadget(const mdlfile::Model& model, uint32_t flags = 0x2, uint32_t scale = 100,
                          uint32_t agent = kGadget, uint32_t file = kModelFile)
    {
        PutStream(file, 2, mdlfile::Expanded(model));
        EXPECT_TRUE(m_session->Send(263, {W(3), W(file), W(flags), W(scale), T(u"\x0131")}));
        AvFake().agents[agent] = {500, 500, 0, {1, 0}, {0, 0}};
        EXPECT_TRUE(m_session->Send(32, GadgetTestAgentCreate(agent, 3, VY_AGENTDEF_GADGET, 500, 500)));
        auto* view = static_cast<CAvGadget*>(ManagerFindGadget(agent));
        EXPECT_TRUE(view);
        if (!view || !view->m_model)
            return view;
        for (int i = 0; i < 1000 && !ModelIsLoaded(view->m_model); ++i)
            Update(view->m_model, 0.01f);
        EXPECT_TRUE(ModelIsLoaded(view->m_model));
        return view;
    }
    void State(uint32_t bits, uint32_t agent = kGadget) { ASSERT_TRUE(m_session->Send(277, {W(agent), W(bits)})); }
    void Trigger(uint32_t agent = kGadget) { ASSERT_TRUE(m_session->Send(269, {W(agent)})); }
    static unsigned Count(const CAvGadget* view, uint32_t type)
    {
        unsigned n = 0;
        for (auto* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            n += t->type == type;
        return n;
    }
    static unsigned Actions(const CAvGadget* view)
    {
        unsigned n = 0;
        for (auto* a = view->m_actionList.Head(); a; a = view->m_actionList.Next(a))
            ++n;
        return n;
    }

    std::unique_ptr<GameSession> m_session;
};

} // namespace

TEST_F(AvGadgetTest, OpeningReleasesTheHeldDropsAtTheExecutePoint)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    EXPECT_EQ(AvGetType(kGadget), AV_VIEW_TYPE_GADGET);
    AvGadgetAddPendingDrop(70, kGadget);
    AvGadgetAddPendingDrop(71, 99);
    AvGadgetAddPendingDrop(72, kGadget);

    State(0x1);
    EXPECT_TRUE(view->m_flags & AV_VIEW_FLAG_GADGET_OPEN);
    AvTriggerUpdate(0.2f);
    EXPECT_EQ(AvGadgetCountPendingDrops(kGadget), 2u) << "held until the execute point";
    AvTriggerUpdate(0.1f);
    EXPECT_EQ(AvGadgetCountPendingDrops(kGadget), 0u);
    EXPECT_EQ(AvGadgetCountPendingDrops(99), 1u) << "another source's drop stays";

    State(0x0);
    EXPECT_FALSE(view->m_flags & AV_VIEW_FLAG_GADGET_OPEN);
}

// An open sequence without an execute trigger, or no open sequence at all: the drops appear with
// the next trigger update.
TEST_F(AvGadgetTest, OpeningWithoutAnExecutePointReleasesAtOnce)
{
    for (bool withOpen : {true, false})
    {
        CAvGadget* view = MakeGadget(IGadgetModel(-1, 0.5f, withOpen), 0x2, 100, kGadget, kModelFile + withOpen);
        ASSERT_TRUE(view && view->m_model);
        EXPECT_EQ(AvSeqFindIndex(view->m_model, AV_GADGET_SEQ_OPEN, 0) != SEQ_INDEX_UNDEFINED, withOpen);
        AvGadgetAddPendingDrop(70, kGadget);
        State(0x1);
        EXPECT_TRUE(view->m_flags & AV_VIEW_FLAG_GADGET_OPEN);
        AvTriggerUpdate(0.01f);
        EXPECT_EQ(AvGadgetCountPendingDrops(kGadget), 0u) << "open sequence: " << withOpen;
        AgentClear(true);
        EXPECT_FALSE(ManagerFindAgent(kGadget)) << "the view goes with its agent";
    }
}

TEST_F(AvGadgetTest, LaunchSendsTheQueuedProjectilesAndTimesTheirImpacts)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    // Two projectiles before the launch share one launch trigger, which the launch does not reuse.
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, 3, 0);
    AvGadgetQueueProjectile(kGadget, 900, 600, 0, 2.0f, 3, 0);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_LAUNCH), 1u);
    EXPECT_EQ(Actions(view), 2u);
    AvTriggerUpdate(0.01f); // the queue's own trigger had no delay: both leave now
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_LAUNCH), 0u);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 2u);
    EXPECT_EQ(Actions(view), 0u);

    // A callback binds to the first impact and goes with it.
    AvGadgetQueueCallback(kGadget, 0x1234, 7);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 2u);
    AvTriggerUpdate(0.98f); // 0.99
    EXPECT_EQ(Actions(view), 1u);
    AvTriggerUpdate(0.02f); // 1.01: the first lands
    EXPECT_EQ(Actions(view), 0u);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 1u);
    AvTriggerUpdate(1.0f);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 0u);

    // The server's trigger plays the launch: the projectile leaves at the execute point.
    Trigger();
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, 3, 0);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_LAUNCH), 1u);
    AvTriggerUpdate(0.45f);
    EXPECT_EQ(Actions(view), 1u);
    AvTriggerUpdate(0.1f);
    EXPECT_EQ(Actions(view), 0u);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 1u);
    AvTriggerUpdate(1.0f);
    EXPECT_EQ(AvTriggerGetQueuedCount(), 0u);
}

// The launched projectile is the effect's model in flight; an effect the constants do not hold
// flies nothing, though its impact is still timed.
TEST_F(AvGadgetTest, ALaunchFliesTheEffectsModel)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    const unsigned effect = ModelledEffect();
    ASSERT_LT(effect, EFFECTS);
    ASSERT_TRUE(WaitUntil([&] { return ModelPreload(Name(ConstEffectGetModelFileId(effect)).c_str()); }));

    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, effect, 0);
    AvGadgetQueueProjectile(kGadget, 900, 600, 0, 1.0f, EFFECTS + 5, 0);
    EXPECT_EQ(AvProjGetActiveCount(), 0u) << "nothing flies before the launch";
    AvTriggerUpdate(0.01f);
    EXPECT_EQ(AvProjGetActiveCount(), 1u);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 2u);
}

// A projectile queued before the server's launch has its model read while the gadget winds up,
// so the launch finds it loaded and it flies; before, the first read began at the launch itself
// and the projectile was refused whenever the read had not finished at once.
TEST_F(AvGadgetTest, AQueuedProjectilesModelIsReadBeforeItsLaunch)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    const unsigned effect = ModelledEffect();
    ASSERT_LT(effect, EFFECTS);
    Trigger();
    const unsigned before = ModelPreloadGetCount(nullptr);
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, effect, 0);
    AvGadgetQueueProjectile(kGadget, 900, 600, 0, 1.0f, EFFECTS + 5, 0); // nothing to read
    EXPECT_EQ(ModelPreloadGetCount(nullptr), before + 1);
    ASSERT_TRUE(WaitUntil([] {
        unsigned pending = 0;
        ModelPreloadUpdate();
        ModelPreloadGetCount(&pending);
        return pending == 0;
    }));
    AvTriggerUpdate(0.55f); // past the execute point
    EXPECT_EQ(AvProjGetActiveCount(), 1u);
}

TEST_F(AvGadgetTest, ALaunchWithoutSequenceOrExecuteTriggerIsLoggedAndLeavesAtOnce)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, -1));
    ASSERT_TRUE(view && view->m_model);
    Trigger();
    EXPECT_TRUE(Logged(u"Gadget launch animation lacks execute trigger"));
    EXPECT_FALSE(Logged(u"Gadget lacks launch animation"));
    AgentClear(true);

    // No launch sequence: both lines, and the first sequence's execute point does not count.
    view = MakeGadget(IGadgetModel(0.25f, -1, true, false), 0x2, 100, kGadget, kModelFile + 1);
    ASSERT_TRUE(view && view->m_model);
    Trigger();
    EXPECT_TRUE(Logged(u"Gadget lacks launch animation"));
    EXPECT_TRUE(Logged(u"Gadget launch animation lacks execute trigger"));
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, 3, 0);
    AvTriggerUpdate(0.01f);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 1u);
}

// A removed view fires its pending launch and impacts (their actions freed) and drops the
// triggers they add; nothing is left queued for it.
TEST_F(AvGadgetTest, RemovalFlushesPendingLaunchesAndImpacts)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    Trigger();
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, 3, 0);
    AvGadgetQueueCallback(kGadget, 0x1234, 7);
    AvGadgetQueueCallback(kGadget, 0x1235, 8);
    EXPECT_EQ(Actions(view), 3u);
    State(0x1); // the open trigger is not the view's to flush
    const unsigned queued = AvTriggerGetQueuedCount();
    EXPECT_EQ(queued, 3u);
    AgentClear(true);
    EXPECT_FALSE(ManagerFindAgent(kGadget));
    EXPECT_EQ(AvTriggerGetQueuedCount(), 1u);
    AvTriggerUpdate(1.0f); // the open trigger fires into nothing
    EXPECT_EQ(AvTriggerGetQueuedCount(), 0u);
}

TEST_F(AvGadgetTest, TargetingFollowsTheKindFlagsAndStateBitFive)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f), 0x4);
    ASSERT_TRUE(view);
    EXPECT_TRUE(AvMatchQuery(kGadget, AV_GADGET_QUERY));
    EXPECT_FALSE(AvMatchQuery(kGadget, AV_VIEW_TYPE_ITEM | AV_VIEW_TYPE_CHAR));
    view->SetTargeted(true);
    view->SetAutoTargeted(true);
    State(0x20);
    EXPECT_TRUE(view->m_flags & AV_VIEW_FLAG_NO_TARGET);
    EXPECT_FALSE(view->m_flags & (AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET)) << "marks dropped at once";
    EXPECT_FALSE(AvMatchQuery(kGadget, AV_GADGET_QUERY));
    State(0x0);
    EXPECT_TRUE(AvMatchQuery(kGadget, AV_GADGET_QUERY));
    AgentClear(true);

    // Neither bit 0x2 nor 0x4: never a target.
    MakeGadget(IGadgetModel(0.25f, 0.5f), 0x1 << 3);
    EXPECT_FALSE(AvMatchQuery(kGadget, AV_GADGET_QUERY));
    EXPECT_EQ(AvGadgetGetFlags(kGadget), 0x8u);
}

TEST_F(AvGadgetTest, StyleLabelsAndScale)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f), 0x2, 50);
    ASSERT_TRUE(view && view->m_model);
    EXPECT_FLOAT_EQ(view->m_scale, 0.5f);
    EXPECT_FLOAT_EQ(ModelGetScale(view->m_model), 0.5f);
    AvSelectStyle style;
    view->GetSelectStyle(true, &style);
    EXPECT_EQ(style.color, 0xFF00FF00u);
    EXPECT_EQ(style.art, 1u);
    view->GetSelectStyle(false, &style);
    EXPECT_EQ(style.color, 0x6000FF00u);
    AvLabel first = {}, second = {};
    view->GetLabels(&first, &second);
    ASSERT_TRUE(first.text);
    EXPECT_EQ(first.text[0], 0x131) << "the kind's name";
    EXPECT_EQ(first.color, 0xFFFFFF00u);
    EXPECT_EQ(first.groupColor, 0xC0FFFF00u);
    EXPECT_EQ(second.text, nullptr);
    AgentClear(true);

    view = MakeGadget(IGadgetModel(0.25f, 0.5f), 0x2, 100);
    ASSERT_TRUE(view && view->m_model);
    EXPECT_FLOAT_EQ(ModelGetScale(view->m_model), 1.0f) << "100 leaves the model unscaled";
}

// The server's hostile or early calls: a second view for an agent, a team nobody knows, calls
// before the agent view is on a map, and a kind without a model.
TEST_F(AvGadgetTest, TheHostRefusesWhatItCannotShow)
{
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view);
    AvGadgetHostCall({GADGET_VIEW_CREATE, kGadget, {3, 0}});
    EXPECT_TRUE(Logged(u"already has a view"));
    EXPECT_EQ(ManagerFindGadget(kGadget), view);
    ASSERT_TRUE(m_session->Send(276, {W(kGadget), W(0x5555)}));
    EXPECT_TRUE(Logged(u"names no party"));
    AvGadgetHostCall({GADGET_VIEW_STATE_ON, 77, {1, 0}}); // no view: nothing
    AgentClear(true);

    // A kind the client never defined gives a view without a model.
    AvGadgetHostCall({GADGET_VIEW_CREATE, 60, {400, 0}});
    CAvAgent* bare = ManagerFindGadget(60);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->m_model);
    EXPECT_TRUE(Logged(u"unknown gadget kind 400"));
    AvGadgetOpen(60, 0);
    AvGadgetLaunch(60);
    TArray<HGrModel> models;
    EXPECT_FALSE(bare->Draw(false, 0.1f, &models));
    AvGadgetDestroy(60);

    ManagerShutdown();
    AvGadgetHostCall({GADGET_VIEW_CREATE, 61, {3, 0}});
    EXPECT_FALSE(ManagerIsStarted());
    ManagerInitialize();
}

// The agent view's end with a gadget still holding queued projectiles: the views free their action
// records before the pools go (the other order reads freed memory, which the sanitizer build
// reports).
TEST_F(AvGadgetTest, TheEndOfTheAgentViewFreesQueuedProjectilesBeforeThePools)
{
    MakeGadget(IGadgetModel(0.5f, 0.3f));
    AvGadgetQueueProjectile(kGadget, 900, 500, 0, 1.0f, 3, 0);
    AvGadgetQueueProjectile(kGadget, 900, 600, 0, 2.0f, 3, 0);
    AvShutdown();
    EXPECT_FALSE(ManagerIsStarted());
    EXPECT_EQ(AvTriggerGetQueuedCount(), 0u);
}

// The game server's shot of a gadget (164) reaches its view through the character client: it waits
// for the launch's execute point, flies the effect's model to the ground under its aim and lands
// after its flight time, taking the wait for its landing (167) that came meanwhile with it. A broken
// flight time is refused and logged.
TEST_F(AvGadgetTest, TheServersShotOfAGadgetLeavesAndLands)
{
    CharCliSetAgentViewProc(AvCharOnCharCli);
    CAvGadget* view = MakeGadget(IGadgetModel(0.25f, 0.5f));
    ASSERT_TRUE(view && view->m_model);
    const unsigned effect = ModelledEffect();
    ASSERT_LT(effect, EFFECTS);
    const auto bits = [](float f) {
        uint32_t b;
        memcpy(&b, &f, 4);
        return b;
    };
    const auto shot = [&](float flight) {
        return m_session->Send(164, {W(kGadget), WS({bits(900), bits(600)}), W(0), W(bits(flight)), W(effect), W(4),
                                     W(0)});
    };
    Trigger();
    ASSERT_TRUE(shot(1.0f));
    EXPECT_EQ(Actions(view), 1u);
    ASSERT_TRUE(WaitUntil([&] { return ModelPreload(Name(ConstEffectGetModelFileId(effect)).c_str()); }));
    AvTriggerUpdate(0.45f);
    EXPECT_EQ(AvProjGetActiveCount(), 0u) << "it waits for the execute point";
    AvTriggerUpdate(0.1f);
    ASSERT_EQ(AvProjGetActiveCount(), 1u);
    const Projectile* p = AvProjGetActive(0);
    EXPECT_FLOAT_EQ(p->end.x, 900);
    EXPECT_FLOAT_EQ(p->end.y, 600);
    EXPECT_FLOAT_EQ(p->flightTime, 1.0f);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 1u);
    ASSERT_TRUE(m_session->Send(167, {W(kGadget), W(4), W(1)}));
    EXPECT_EQ(Actions(view), 1u) << "the wait for the landing";
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 1u) << "on the shot's impact";
    AvTriggerUpdate(0.9f);
    EXPECT_EQ(Actions(view), 1u);
    AvTriggerUpdate(0.1f);
    EXPECT_EQ(Actions(view), 0u);
    EXPECT_EQ(Count(view, AV_GADGET_TRIGGER_IMPACT), 0u);

    for (float flight : {0.0f, -1.0f, std::nanf(""), INFINITY, 4000.0f})
    {
        ASSERT_TRUE(shot(flight));
        EXPECT_EQ(Actions(view), 0u) << flight;
        EXPECT_TRUE(Logged(u"flight time")) << flight;
    }
    CharCliSetAgentViewProc(nullptr);
}
