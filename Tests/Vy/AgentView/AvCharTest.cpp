// Character views on fake models whose sequences carry events at known times, driven in fixed
// steps: attack timing and the effects tied to a hit, knock-downs, death and resurrection, casts,
// the action queue's waiting, deferred callbacks and limits, the stance lookup and its cache.
#include "Base/Rtl/Prop.h"
#include "Tests/Support/CodedText.h"
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/AgentView/AvStreak.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvSound.h"
#include "Tests/Vy/AgentView/AvSoundRecorder.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Base/Rtl/Exe/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace
{

constexpr uint32_t kAttacker = 10, kTarget = 20;
constexpr uint32_t kLetterU = 19; // stance 0

// The base ids of the animations the tests play.
constexpr uint32_t kIdle = 0x33E46F23, kReady = 0x3712868A, kSwing = 0x337C96C1, kFall = 0x3001EFF5,
                   kRise = 0x33D7112B, kDie = 0x30213BC4, kCastFast = 0x37306E37, kCastSelf = 0x305009BE,
                   kCastAt = 0x3176ABA3, kCastLong = 0x30398267;

uint32_t Key(uint32_t base)
{
    return AvSeqLetterKey(base, kLetterU);
}

struct Seq
{
    uint32_t id;
    float length;
    std::vector<std::pair<float, uint8_t>> events; // {time, kind}
};

mdlfile::Model IModel(std::vector<Seq> seqs)
{
    std::sort(seqs.begin(), seqs.end(), [](const Seq& a, const Seq& b) { return a.id < b.id; });
    mdlfile::Model m = emtest::PlainModel();
    mdlfile::Skeleton& k = *m.skeleton;
    k.sequences.clear();
    k.keys.clear();
    for (const Seq& s : seqs)
    {
        mdlfile::Sequence q;
        q.id = s.id;
        q.start = 0;
        q.end = (uint32_t)std::lround(s.length * 100000);
        q.firstKey = (uint8_t)k.keys.size();
        for (const auto& [time, kind] : s.events)
            k.keys.push_back({(uint32_t)std::lround(time * 100000), kind});
        q.endKey = (uint8_t)k.keys.size();
        k.sequences.push_back(q);
    }
    return m;
}

class AvCharTest : public emtest::EngineModelTest
{
protected:
    void SetUp() override
    {
        emtest::EngineModelTest::SetUp();
        // Equipping asks the session's item and character clients whether an item is known.
        m_borrowed = AvSessionStart(&m_session);
        m_frame = FrameCreate(0, 0, 1, IRecord, 0, nullptr);
        for (uint32_t id : {(uint32_t)UI_MSG_AGENT_STATUS, (uint32_t)UI_MSG_AGENT_SKILL_ACTIVATE,
                            (uint32_t)UI_MSG_AGENT_TEXT, (uint32_t)UI_MSG_AGENT_FLOAT, (uint32_t)UI_MSG_DAMAGE_TAKEN,
                            (uint32_t)UI_MSG_DAMAGE_UNSEEN, (uint32_t)UI_MSG_AGENT_MARKER,
                            (uint32_t)UI_MSG_AGENT_TARGET, (uint32_t)UI_MSG_AGENT_EVENT})
            FrameRegisterMsg(m_frame, id);
        s_self = this;
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        AvCharInit();
        const Vec3 eye = {0, 0, -500}, target = {100, 0, 0};
        AvSetCamera(&eye, &target);
    }
    void TearDown() override
    {
        AvCharShutdown();
        AvGhostShutdown(); // hit sparks and other effect models
        AvProjShutdown();  // shots still in flight
        ModelPreloadShutdown(); // effect model files still being read hold the archive open
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvCharAnimSetClear();
        AvWorldSetForTests(nullptr);
        for (HModel model : m_models)
            HandleClose(model);
        s_self = nullptr;
        FrameDestroy(m_frame);
        AvSessionEnd(&m_session, m_borrowed);
        emtest::EngineModelTest::TearDown();
    }

    HModel Model(uint32_t file, const std::vector<Seq>& seqs) { return Model(file, IModel(seqs)); }
    HModel Model(uint32_t file, const mdlfile::Model& m)
    {
        HModel model = Make(file, m);
        for (int i = 0; i < 1000 && !ModelIsLoaded(model); ++i)
            Update(model, 0.01f);
        EXPECT_TRUE(ModelIsLoaded(model));
        m_models.push_back(model);
        return model;
    }

    CAvChar* Char(uint32_t agent, HModel model = {})
    {
        AvFake().agents[agent] = {100.0f * agent, 0, 0, {1, 0}, {0, 0}};
        auto* view = new CAvChar(agent, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, 0);
        ManagerAddAgent(view);
        if (model)
            view->AttachModel(model, false);
        return view;
    }

    // One frame of dt: the triggers due, then every view.
    static void Step(float dt)
    {
        AvTriggerUpdate(dt);
        ManagerUpdate(dt);
    }
    static void Run(float seconds, float dt = 0.01f)
    {
        for (float t = 0; t < seconds - dt / 2; t += dt)
            Step(dt);
    }

    // Pending triggers of the view as {type: fire times}.
    static std::multimap<uint32_t, float> Triggers(const CAvChar* view)
    {
        std::multimap<uint32_t, float> out;
        for (auto* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            out.insert({t->type, t->FireTime()});
        return out;
    }
    static float FireTime(const CAvChar* view, uint32_t type)
    {
        for (auto* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->type == type)
                return t->FireTime();
        return -1;
    }

    // The first effect row with a model file, that file put in the archive (EFFECTS: none).
    static unsigned ModelledEffect()
    {
        unsigned effect = 1;
        while (effect < EFFECTS && !ConstEffectGetModelFileId(effect))
            ++effect;
        if (effect < EFFECTS)
            PutStream(ConstEffectGetModelFileId(effect), 2, mdlfile::Expanded(emtest::PlainModel(1, 100000)));
        return effect;
    }
    // An item of the type whose model is the file, known to the item client.
    void Item(uint32_t id, uint32_t type, uint32_t file)
    {
        ASSERT_TRUE(m_session->Send(0x161, {Realm::W(id), Realm::W(file), Realm::W(type), Realm::W(0), Realm::W(0),
                                            Realm::W(0), Realm::W(0), Realm::W(0), Realm::W(10), Realm::W(0), Realm::W(1),
                                            Realm::T(u"\x01F4"), Realm::W(0)}));
        ASSERT_TRUE(ItemCliValidate(id));
    }
    // Until every model read that was started has finished.
    static bool ReadsDone()
    {
        return WaitUntil([] {
            unsigned pending = 0;
            ModelPreloadUpdate();
            ModelPreloadGetCount(&pending);
            return pending == 0;
        });
    }
    static std::u16string FileName(uint32_t file)
    {
        char16_t name[8];
        FileMakeArchivePath(file, name);
        return name;
    }
    static std::u16string ModelName(HModel model)
    {
        char16_t name[64] = {};
        ModelGetFileName(model, 64, name);
        return name;
    }

    struct Msg
    {
        uint32_t id;
        std::vector<uint32_t> words;
    };
    std::vector<Msg> m_msgs;
    std::vector<HModel> m_models;
    std::unique_ptr<GameSession> m_session;
    std::vector<unsigned> m_borrowed; // the slots lent from the session's context
    unsigned m_frame = 0;

private:
    static uintptr_t IRecord(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (s_self && hdr.msgId >= 0x10000000u && wparam)
        {
            const uint32_t* w = (const uint32_t*)wparam;
            std::vector<uint32_t> words;
            if (hdr.msgId == UI_MSG_AGENT_TEXT)
            {
                const auto* t = (const UiMsgAgentText*)wparam;
                words = {t->agent, t->kind, t->color, t->value};
            }
            else if (hdr.msgId == UI_MSG_AGENT_FLOAT)
            {
                const auto* f = (const UiMsgAgentFloat*)wparam;
                words = {f->agent, f->a, f->b};
            }
            else if (hdr.msgId == UI_MSG_AGENT_EVENT)
            {
                // The text as its string id.
                const auto* e = (const UiMsgAgentEvent*)wparam;
                const uint16_t* text = e->text;
                words = {e->agent, e->kind, text ? CodedReadSegment(text).id : 0u, e->colour, e->textStyle, e->source};
            }
            else
            {
                const unsigned n = hdr.msgId == UI_MSG_AGENT_SKILL_ACTIVATE ? 4 : hdr.msgId == UI_MSG_AGENT_STATUS ? 3 : 2;
                words.assign(w, w + n);
            }
            s_self->m_msgs.push_back({hdr.msgId, words});
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    inline static AvCharTest* s_self;
};

} // namespace

TEST_F(AvCharTest, AnAttackLandsItsHitAtTheTimeTheSpeedAsksAndShowsTheTiedDamageThen)
{
    // Interval 2.0, modifier 1, unmarked: the hit is wanted at 1.0 s.
    struct Case
    {
        float hitEvent;
        bool ready; // the swing waits behind the ready stance
        float swingScale;
    };
    for (const Case& c : {Case{0.6f, true, 1.0f}, Case{1.2f, false, 1.2f}})
    {
        SCOPED_TRACE(c.hitEvent);
        HModel model = Model(c.ready ? 4801 : 4802, {{Key(kIdle), 2.0f, {}},
                                                     {Key(kReady), 1.0f, {}},
                                                     {Key(kSwing), 1.5f, {{c.hitEvent, 1}}}});
        AvTriggerResetClock();
        CAvChar* a = Char(kAttacker, model);
        CAvChar* b = Char(kTarget, model);
        a->SetAttackSpeed(2.0f, 1.0f);
        a->QueueAttack(kTarget, 0);
        a->QueueMeleeHit();
        AvCharChangeHealth(kTarget, kAttacker, -0.25f, 0, 0);
        EXPECT_FLOAT_EQ(AvCharDataGet(kTarget)->stats[1].value, 0.75f) << "the record changes at once";

        a->ProcessActions(); // at clock 0
        if (c.ready)
        {
            EXPECT_EQ(a->m_animation, 35u);
            EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_LATE_ATTACK), 0.4f, 1e-5f);
        }
        else
        {
            EXPECT_EQ(a->m_animation, 41u);
            EXPECT_NEAR(a->m_animScale, 1.2f, 1e-4f);
            EXPECT_EQ(FireTime(a, AV_CHAR_TRIGGER_LATE_ATTACK), -1.0f);
        }
        EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_SWING), 0.9f, 1e-5f);
        EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_HIT_REACTION), 0.95f, 1e-5f);
        EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_HIT), 1.0f, 1e-5f);
        EXPECT_TRUE(a->m_animFlags & AV_CHAR_ANIM_WAITING) << "the hit waits for its moment";
        EXPECT_TRUE(b->m_charFlags & AV_CHAR_FLAG_ALERT) << "the target takes its stance";

        Run(0.5f);
        EXPECT_EQ(a->m_animation, 41u) << "the swing runs by 0.5 s";
        Run(0.47f);
        EXPECT_FLOAT_EQ(b->m_dataVisible.stats[1].value, 1.0f) << "no damage before the hit";
        Run(0.05f);
        EXPECT_FLOAT_EQ(b->m_dataVisible.stats[1].value, 0.75f) << "the damage shows at the hit";
        EXPECT_FALSE(a->m_animFlags & AV_CHAR_ANIM_WAITING);
        EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
        ManagerDestroyAgent(a);
        ManagerDestroyAgent(b);
    }
}

// A swing of a char without a weapon streaks its own model until the hit: from the start when the
// swing is stretched to the hit, from the moment the swing starts when it waits behind the ready
// stance. Nothing streaks before the model is usable or while the char is unseen.
TEST_F(AvCharTest, ASwingStreaksUntilItsHit)
{
    ASSERT_GT(ConstStreakGetClass(1)->segments, 0u) << "the attack's class draws";
    struct Case
    {
        const char* what;
        float hitEvent;
        bool usable;
        uint8_t alpha;
        unsigned atStart, afterHalfASecond;
    };
    const Case cases[] = {
        {"stretched", 1.2f, true, 255, 1, 1},
        {"behind the ready stance", 0.6f, true, 255, 0, 1},
        {"model not usable yet", 1.2f, false, 255, 0, 0},
        {"late, model not usable yet", 0.6f, false, 255, 0, 0},
        {"unseen", 1.2f, true, 0, 0, 0},
        {"late and unseen", 0.6f, true, 0, 0, 0},
    };
    uint32_t file = 4860;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mdlfile::Model m = IModel({{Key(kIdle), 2.0f, {}}, {Key(kReady), 1.0f, {}}, {Key(kSwing), 1.5f, {{c.hitEvent, 1}}}});
        m.skeleton->actionPoints = {emtest::Point(0, 0)}; // a streak's fallback edge
        HModel model = Model(file++, m);
        AvTriggerResetClock();
        CAvChar* a = Char(kAttacker, model);
        CAvChar* b = Char(kTarget, model);
        a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, c.usable);
        a->m_alpha = c.alpha;
        a->SetAttackSpeed(2.0f, 1.0f);
        a->QueueAttack(kTarget, 0);
        a->QueueMeleeHit();
        a->ProcessActions();
        EXPECT_EQ(AvStreakGetLiveCount(), c.atStart);
        Run(0.5f);
        EXPECT_EQ(AvStreakGetLiveCount(), c.afterHalfASecond);
        ManagerDestroyAgent(a);
        ManagerDestroyAgent(b);
        AvStreakShutdown();
    }
}

TEST_F(AvCharTest, WithoutAnAttackSpeedTheSwingKeepsItsOwnTiming)
{
    HModel model = Model(4803, {{Key(kIdle), 2.0f, {}}, {Key(kSwing), 1.0f, {{0.6f, 1}}}});
    CAvChar* a = Char(kAttacker, model);
    a->SetAttackSpeed(0, 1.0f); // ignored
    a->QueueAttack(kTarget, 0);
    a->ProcessActions();
    EXPECT_EQ(a->m_animation, 41u);
    EXPECT_FLOAT_EQ(a->m_animScale, 1.0f);
    EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_HIT), 0.6f, 1e-5f);
}

// The blow's target flinches over what it plays (the flinch is blended in, the idle goes on): a
// light blow for 0.25 s, a heavy one (damage flag 0x1) for 0.4 s.
TEST_F(AvCharTest, AHitBlendsTheTargetsFlinchOverWhatItPlaysLongerForAHeavyBlow)
{
    constexpr uint32_t kFlinch = 0x338019B5;
    struct Case
    {
        uint32_t flags;
        bool blendingAfter300ms;
    };
    uint32_t file = 4890;
    for (const Case& c : {Case{0, false}, Case{0x1, true}})
    {
        SCOPED_TRACE(c.flags);
        HModel swing = Model(file++, {{Key(kIdle), 2.0f, {}}, {Key(kSwing), 1.5f, {{1.2f, 1}}}});
        HModel body = Model(file++, {{Key(kIdle), 2.0f, {}}, {Key(kFlinch), 1.0f, {}}});
        AvTriggerResetClock();
        CAvChar* a = Char(kAttacker, swing);
        CAvChar* b = Char(kTarget, body);
        a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
        a->SetAttackSpeed(2.0f, 1.0f);
        a->QueueAttack(kTarget, 0);
        a->QueueMeleeHit();
        AvCharChangeHealth(kTarget, kAttacker, -0.25f, 0, c.flags);
        a->ProcessActions();
        const unsigned idle = b->m_animation; // its combat stance
        Run(0.94f);
        EXPECT_FALSE(ModelGetFlags(body) & MODEL_FLAG_BLENDING) << "no flinch before the reaction";
        Run(0.02f); // the reaction at 0.95 s
        EXPECT_TRUE(ModelGetFlags(body) & MODEL_FLAG_BLENDING);
        EXPECT_EQ(b->m_animation, idle) << "the flinch is laid over the idle, which goes on";
        Update(body, 0.3f);
        EXPECT_EQ((ModelGetFlags(body) & MODEL_FLAG_BLENDING) != 0, c.blendingAfter300ms);
        Update(body, 0.15f);
        EXPECT_FALSE(ModelGetFlags(body) & MODEL_FLAG_BLENDING);
        ManagerDestroyAgent(a);
        ManagerDestroyAgent(b);
    }
}

// A skill's caster shows the skill's activation effect; a skill of type 27 adds the short or the
// long cast's effect (by 1.5 s of activation) for a player's, hero's or henchman's char only; an
// attack skill adds its own. Skill start and skill finish show the same.
TEST_F(AvCharTest, ASkillShowsItsActivationEffectAndAType27CastItsCastersEffect)
{
    auto find = [](auto pred) {
        for (unsigned s = 1; s < SKILLS; ++s)
            if (pred(*ConstSkillGetData(s)))
                return s;
        return (unsigned)SKILLS;
    };
    auto file = [](uint32_t effect) { return effect && effect < EFFECTS ? ConstEffectGetModelFileId(effect) : 0u; };
    const unsigned shortCast = find([&](const ConstSkillData& k) {
        return k.type == 27 && k.activation > 0.1f && k.activation < 1.5f && file(k.effects[0]);
    });
    const unsigned longCast = find([&](const ConstSkillData& k) { return k.type == 27 && k.activation >= 1.5f; });
    const unsigned attack = find([&](const ConstSkillData& k) { return k.type == 14 && file(k.effects[0]); });
    ASSERT_LT(shortCast, (unsigned)SKILLS);
    ASSERT_LT(longCast, (unsigned)SKILLS);
    ASSERT_LT(attack, (unsigned)SKILLS);
    ASSERT_TRUE(file(1587) && file(1588) && file(620) && file(1587) != file(1588));
    struct Case
    {
        const char* what;
        unsigned skill;
        uint32_t player;
        std::vector<uint32_t> files; // and the skill's activation effect's, when it has one
    };
    const Case cases[] = {
        {"short, a player", shortCast, 7, {file(1587)}},
        {"long, a player", longCast, 7, {file(1588)}},
        {"short, a monster", shortCast, 0, {}},
        {"attack", attack, 0, {file(620)}},
    };
    for (bool finish : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (finish ? ", finish" : ", start"));
            AvFake().agents[kAttacker] = {0, 0, 0, {1, 0}, {0, 0}};
            auto* a = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, c.player);
            ManagerAddAgent(a);
            const unsigned want = (unsigned)c.files.size() + (file(ConstSkillGetData(c.skill)->effects[0]) ? 1 : 0);
            const unsigned before = AvGhostGetLiveCount() + AvCharCountPendingEffectModels();
            if (finish)
                a->QueueSkillFinish(0, c.skill);
            else
                a->QueueSkill(0, c.skill);
            a->DispatchActions();
            EXPECT_EQ(AvGhostGetLiveCount() + AvCharCountPendingEffectModels() - before, want);
            ManagerDestroyAgent(a);
        }
}

// An attack skill swings with its attack style as the streak class, and a bow's action word (what
// its shot streaks with) is that style too; a skill without a style launches class 2.
TEST_F(AvCharTest, AnAttackSkillsStyleIsItsSwingsStreakAndItsShotsClass)
{
    unsigned styled = SKILLS, plain = SKILLS;
    for (unsigned s = 1; s < SKILLS; ++s)
    {
        const ConstSkillData& k = *ConstSkillGetData(s);
        if (k.type != 14 || !(k.activation > 0.1f) || k.activation > 4.0f)
            continue;
        if (styled == SKILLS && k.animStyle && k.animStyle < CONST_STREAK_CLASSES &&
            ConstStreakGetClass(k.animStyle)->segments)
            styled = s;
        if (plain == SKILLS && !k.animStyle)
            plain = s;
    }
    ASSERT_LT(styled, (unsigned)SKILLS);
    ASSERT_LT(plain, (unsigned)SKILLS);
    struct Case
    {
        unsigned skill;
        unsigned streaks;
        uint8_t bowStreak;
    } cases[] = {{styled, 1, ConstSkillGetData(styled)->animStyle}, {plain, 0, 2}};
    uint32_t fileId = 4895;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.skill);
        // The hit event late enough that the swing is stretched to the skill's hit and streaks now.
        mdlfile::Model m = IModel({{Key(kIdle), 2.0f, {}}, {Key(kSwing), 5.0f, {{4.0f, 1}}}});
        m.skeleton->actionPoints = {emtest::Point(0, 0)};
        HModel model = Model(fileId++, m);
        for (uint8_t weapon : {(uint8_t)AV_CHAR_NO_ITEM_TYPE, (uint8_t)5}) // none (the own model streaks), a bow
        {
            CAvChar* a = Char(kAttacker, model);
            a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
            a->m_weaponType = weapon; // a bow's shot takes the action word
            a->QueueSkill(0, c.skill);
            a->ProcessActions();
            EXPECT_EQ(a->m_animation, 45u);
            EXPECT_EQ(AvStreakGetLiveCount(), weapon == AV_CHAR_NO_ITEM_TYPE ? c.streaks : 0u);
            EXPECT_EQ(a->m_attackStreak, weapon == 5 ? c.bowStreak : 0);
            ManagerDestroyAgent(a);
            AvStreakShutdown();
        }
    }
}

// A blow that shows on a char flashes it (texture layer 8) for 0.15 s; a swing is heard from the
// swinging model's swing key (sound key 5) 0.1 s before its hit, once the model is usable.
TEST_F(AvCharTest, ABlowFlashesItsTargetForAMomentAndASwingIsHeardBeforeItsHit)
{
    AvSoundSetOutForTests(AvSoundRecorder());
    AvSounds().played.clear();
    mdlfile::Model swinging = IModel({{Key(kIdle), 2.0f, {}}, {Key(kSwing), 1.5f, {{1.2f, 1}}}});
    swinging.skeleton->keyedSounds = {{0, 0, 0x3282286F}};
    swinging.soundPaths = {u"swing.wav"};
    HModel swing = Model(4898, swinging);
    HModel body = Model(4899, {{Key(kIdle), 2.0f, {}}});
    const auto flashed = [&] {
        const uint32_t layers = ModelGetTexIdsForTests(body);
        for (unsigned b = 0; b < 4; ++b)
            if (((layers >> (8 * b)) & 0xFF) == AV_CHAR_HIT_FLASH_TEX_LAYER)
                return true;
        return false;
    };
    AvTriggerResetClock();
    CAvChar* a = Char(kAttacker, swing);
    CAvChar* b = Char(kTarget, body);
    TArray<HGrModel> list(8);
    b->Draw(false, 0.01f, &list); // its model takes texture layers from now
    ManagerSetControlledAgent(0);
    b->ChangeHealth(kAttacker, -0.25f, 0, 0);
    EXPECT_FALSE(flashed()) << "not before the damage shows";
    b->PlayFreeEffects();
    EXPECT_TRUE(b->m_charFlags & AV_CHAR_FLAG_HIT_FLASH);
    EXPECT_TRUE(flashed());
    Run(0.2f);
    EXPECT_FALSE(b->m_charFlags & AV_CHAR_FLAG_HIT_FLASH);
    EXPECT_FALSE(flashed()) << "the flash is gone after 0.15 s";

    for (bool usable : {false, true})
    {
        SCOPED_TRACE(usable);
        AvSounds().played.clear();
        AvTriggerResetClock();
        a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, usable);
        a->SetAttackSpeed(2.0f, 1.0f);
        a->QueueAttack(kTarget, 0);
        a->ProcessActions();
        const auto heard = [] {
            return std::count_if(AvSounds().played.begin(), AvSounds().played.end(),
                                 [](const AvPlayedSound& p) { return p.name == u"swing.wav"; });
        };
        Run(0.88f);
        EXPECT_EQ(heard(), 0) << "not before 0.9 s";
        Run(0.04f);
        EXPECT_EQ(heard(), usable ? 1 : 0);
        a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, usable);
        Run(1.5f);
    }
    ManagerDestroyAgent(a);
    ManagerDestroyAgent(b);
    AvSoundSetOutForTests(nullptr);
}

TEST_F(AvCharTest, AKnockDownFallsAndRisesWithinItsDuration)
{
    // Fall 0.8 s and rise 0.6 s squeezed into 1.0 s: both scaled by 1 / 1.4.
    HModel model = Model(4804, {{Key(kIdle), 2.0f, {}}, {Key(kFall), 0.8f, {}}, {Key(kRise), 0.6f, {}}});
    CAvChar* b = Char(kTarget, model);
    AvTriggerResetClock();
    b->QueueKnockdown(1.0f);
    b->PlayFreeEffects();
    EXPECT_EQ(b->m_animation, 56u);
    EXPECT_TRUE(b->m_animFlags & AV_CHAR_ANIM_KNOCKED_DOWN);
    EXPECT_NEAR(b->m_animScale, 1.4f, 1e-4f);
    EXPECT_NEAR(FireTime(b, AV_CHAR_TRIGGER_RISE), 0.571428f, 1e-4f);
    Run(0.6f);
    EXPECT_EQ(b->m_animation, 58u) << "rising";
    EXPECT_NEAR(b->m_animScale, 1.4f, 1e-3f);

    // A knock-down time from the server that is not above 0, or not finite, plays nothing.
    Run(1.0f);
    const unsigned standing = b->m_animation;
    for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        b->QueueKnockdown(seconds);
        b->PlayFreeEffects();
        EXPECT_EQ(b->m_animation, standing) << seconds;
        EXPECT_EQ(FireTime(b, AV_CHAR_TRIGGER_RISE), -1.0f) << seconds;
    }
    EXPECT_TRUE(Logged(u"Knock-down of"));
}

TEST_F(AvCharTest, DeathPlaysOnTheNextUpdateAndResurrectionRaisesTheBody)
{
    HModel model = Model(4805, {{Key(kIdle), 2.0f, {}}, {Key(kDie), 1.0f, {}}, {Key(kRise), 1.0f, {}}});
    CAvChar* b = Char(kTarget, model);
    AvCharSetStatus(kTarget, CHAR_STATUS_DEAD);
    Step(0.01f);
    EXPECT_TRUE(b->IsDead());
    EXPECT_EQ(b->m_animation, 62u);
    AvCharStatBar bar;
    AvGetStat(kTarget, &bar);
    EXPECT_EQ(bar.fraction, 0.0f);
    EXPECT_EQ(bar.valueRate, 0.0f);
    EXPECT_EQ(bar.limit, 1.0f);
    ASSERT_FALSE(m_msgs.empty());
    EXPECT_EQ(m_msgs.back().id, UI_MSG_AGENT_STATUS);
    EXPECT_EQ(m_msgs.back().words[1], CHAR_STATUS_DEAD);

    AvCharChangeStatus(kTarget, 0);
    Step(0.01f);
    EXPECT_FALSE(b->IsDead());
    EXPECT_EQ(b->m_animation, 34u);
    EXPECT_FALSE(b->m_flags & AV_VIEW_FLAG_GROUND_ALIGNED);
}

TEST_F(AvCharTest, CastsPickTheirAnimationBySpeedAndTarget)
{
    struct Case
    {
        float seconds;
        uint32_t target;
        unsigned animation;
    };
    HModel model = Model(4806, {{Key(kIdle), 2.0f, {}},
                                {Key(kCastFast), 1.0f, {{0.5f, 1}}},
                                {Key(kCastSelf), 1.0f, {{0.5f, 1}}},
                                {Key(kCastAt), 1.0f, {{0.5f, 1}}},
                                {Key(kCastLong), 1.0f, {{0.5f, 1}}}});
    for (const Case& c : {Case{0.5f, 0, 52}, Case{1.0f, 0, 50}, Case{1.0f, kTarget, 51}, Case{2.0f, kAttacker, 48}})
    {
        SCOPED_TRACE(c.seconds);
        CAvChar* a = Char(kAttacker, model);
        a->QueueSkillTime(c.seconds);
        a->QueueSkillFinish(c.target, 0);
        a->ProcessActions();
        Run(c.seconds - 0.5f + 0.02f); // past the cast's lead
        EXPECT_EQ(a->m_animation, c.animation);
        ManagerDestroyAgent(a);
    }
}

TEST_F(AvCharTest, AWaitingQueueHangsHitsOnTheirTriggersAndKeepsOtherActions)
{
    CAvChar* a = Char(kAttacker);
    a->QueueMeleeHit();
    a->QueueMeleeHit();
    a->QueueProjectile(0, 1.0f, 0, MapPoint{});
    a->QueueEquip(0, 5);
    a->DispatchActions();
    ASSERT_TRUE(a->FindTrigger(AV_CHAR_TRIGGER_HIT_REACTION));
    unsigned reacting = 0, hitting = 0;
    for (auto* t = a->m_triggerList.Head(); t; t = a->m_triggerList.Next(t))
        for (auto* w = t->Actions().Head(); w; w = t->Actions().Next(w))
            (t->type == AV_CHAR_TRIGGER_HIT_REACTION ? reacting : hitting) += 1;
    EXPECT_EQ(reacting, 2u) << "both hits on one trigger";
    EXPECT_EQ(hitting, 1u) << "the projectile on the hit";
    ASSERT_TRUE(a->m_actionQueue.Head());
    EXPECT_EQ(a->m_actionQueue.Head()->code, (uint32_t)ACTION_CHAR_EQUIP);
    EXPECT_EQ(AvCharGetGlobalActionCount(), 4u) << "waiting hits hold back deferred callbacks";

    static std::vector<uint32_t> s_ran;
    s_ran.clear();
    AvCharQueueDeferred([](uint32_t v) { s_ran.push_back(v); }, 7);
    EXPECT_TRUE(s_ran.empty());
    a->Flush();
    EXPECT_EQ(s_ran, std::vector<uint32_t>{7});
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
    AvCharQueueDeferred([](uint32_t v) { s_ran.push_back(v); }, 8);
    EXPECT_EQ(s_ran, (std::vector<uint32_t>{7, 8})) << "nothing queued: at once";
}

// A shot queued behind an attack leaves at the attack's hit (interval 2.0 with the hit event at
// 0.6 s: at 1.0 s) from the char toward the ground under its aim, and lands after its flight time;
// the damage the server reports after the wait for that landing shows only then. Its model is read
// from the moment it is queued. A flight time from the server outside (0, 3600] s flies nothing,
// and what waited for its landing shows at once.
TEST_F(AvCharTest, AShotLeavesAtTheHitAndTheDamageWaitingForItShowsWhenItLands)
{
    const unsigned effect = ModelledEffect();
    ASSERT_LT(effect, EFFECTS);
    HModel model = Model(4820, {{Key(kIdle), 2.0f, {}}, {Key(kReady), 1.0f, {}}, {Key(kSwing), 1.5f, {{0.6f, 1}}}});
    AvTriggerResetClock();
    CAvChar* a = Char(kAttacker, model); // at x 1000
    CAvChar* b = Char(kTarget, model);   // at x 2000
    a->SetAttackSpeed(2.0f, 1.0f);
    a->QueueAttack(kTarget, 0);
    const unsigned reads = ModelPreloadGetCount(nullptr);
    a->QueueProjectile(7, 0.5f, effect, MapPoint{2000, 10, 0, 0});
    EXPECT_EQ(ModelPreloadGetCount(nullptr), reads + 1) << "the shot's model is read from now on";
    a->QueueCallback(7, 0);
    AvCharChangeHealth(kTarget, kAttacker, -0.25f, 0, 0);
    ASSERT_TRUE(ReadsDone());

    Run(0.98f);
    EXPECT_EQ(AvProjGetActiveCount(), 0u) << "nothing flies before the hit";
    Run(0.04f); // 1.02
    ASSERT_EQ(AvProjGetActiveCount(), 1u);
    const Projectile* shot = AvProjGetActive(0);
    EXPECT_EQ(ModelName(shot->model), FileName(ConstEffectGetModelFileId(effect)));
    EXPECT_FLOAT_EQ(shot->end.x, 2000);
    EXPECT_FLOAT_EQ(shot->end.y, 10);
    EXPECT_FLOAT_EQ(shot->end.z, -24) << "24 above the flat ground at 0";
    EXPECT_FLOAT_EQ(shot->flightTime, 0.5f);
    EXPECT_LT(shot->start.z, 0) << "not under the ground";
    EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_ARRIVAL), 1.5f, 0.021f) << "from the frame of the hit";
    Run(0.46f); // 1.48
    EXPECT_FLOAT_EQ(b->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 1.0f) << "the damage waits for the landing";
    Run(0.06f); // 1.54
    EXPECT_FLOAT_EQ(b->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.75f);
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
    EXPECT_FALSE(a->FindTrigger(AV_CHAR_TRIGGER_ARRIVAL));

    for (float flight : {0.0f, -1.0f, std::nanf(""), INFINITY, 3600.5f})
    {
        SCOPED_TRACE(flight);
        const unsigned flying = AvProjGetActiveCount();
        a->QueueProjectile(8, flight, effect, MapPoint{2000, 10, 0, 0});
        a->QueueCallback(8, 0);
        AvCharChangeHealth(kTarget, kAttacker, -0.05f, 0, 0);
        Run(0.05f);
        EXPECT_EQ(AvProjGetActiveCount(), flying) << "nothing flies";
        EXPECT_FLOAT_EQ(b->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value,
                        AvCharDataGet(kTarget)->stats[AV_CHAR_STAT_HEALTH].value)
            << "the damage is not lost";
        EXPECT_TRUE(Logged(u"flies nothing"));
    }
}

// A blow sounds on the armour of the slot it lands on: a target without armour flags sounds as
// cloth (8). The swing's hit reaction plays the hit of its damage (the weaponless class 0 falls back to class 3,
// whose cloth hit is file 78986); the attack's result tied to the swing plays the keyed sound with
// the outcome and the armour's highest bit.
TEST_F(AvCharTest, ABlowSoundsOnTheArmourItLandsOn)
{
    AvSoundSetOutForTests(AvSoundRecorder());
    AvSounds().played.clear();
    HModel model = Model(4875, {{Key(kIdle), 2.0f, {}}, {Key(kSwing), 1.0f, {{0.5f, 1}}}});
    CAvChar* a = Char(kAttacker, model);
    CAvChar* b = Char(kTarget, model);
    a->SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
    a->QueueAttack(kTarget, 0);
    a->QueueMeleeHit();
    AvCharChangeHealth(kTarget, kAttacker, -0.25f, 0, 0);
    b->QueueAttackResult(kAttacker, 2);
    Run(0.6f);
    const AvPlayedSound* hit = nullptr;
    const AvPlayedSound* keyed = nullptr;
    for (const AvPlayedSound& sound : AvSounds().played)
    {
        if (sound.name == AvSoundFileName(78986))
            hit = &sound;
        if (sound.name == AvSoundFileName(AV_SOUND_FILE_KEYED))
            keyed = &sound;
    }
    ASSERT_TRUE(hit) << "the hit on cloth";
    EXPECT_FLOAT_EQ(hit->position.x, b->m_position.x);
    ASSERT_TRUE(keyed) << "the attack's result";
    EXPECT_EQ(keyed->keys.at(0x590BC47E), 2) << "the outcome";
    EXPECT_EQ(keyed->keys.at(0x590BC668), 3) << "cloth, 8";
    AvSoundSetOutForTests(nullptr);
}

// A thrown weapon (type 36) shot as row 143 flies as the held item's own model; another shot flies
// its row's model. A bow (stance 4) is heard while its arrow flies longer than 0.25 s; a shot
// aimed at no point is neither seen nor heard.
TEST_F(AvCharTest, AThrownWeaponFliesAsItselfAndABowsArrowIsHeard)
{
    AvSoundSetOutForTests(AvSoundRecorder());
    constexpr uint32_t kThrown = 31, kBow = 32, kThrownFile = 4831;
    Item(kThrown, 36, kThrownFile);
    Item(kBow, 5, 4832);
    PutStream(kThrownFile, 2, mdlfile::Expanded(emtest::PlainModel(1, 100000)));
    const unsigned effect = ModelledEffect();
    ASSERT_LT(effect, EFFECTS);
    const uint32_t effectFile = ConstEffectGetModelFileId(effect);
    ASSERT_NE(ConstEffectGetModelFileId(143), kThrownFile);
    struct Case
    {
        uint32_t item, effect;
        float flight;
        uint32_t flies; // the model file
        bool heard;
    };
    CAvChar* a = Char(kAttacker);
    for (const Case& c : {Case{kThrown, 143, 0.5f, kThrownFile, false}, Case{kThrown, effect, 0.5f, effectFile, false},
                          Case{kBow, effect, 0.5f, effectFile, true}, Case{kBow, effect, 0.25f, effectFile, false}})
    {
        SCOPED_TRACE(c.item * 1000 + c.effect);
        AvSounds().played.clear();
        a->SetWeapons(c.item, 0);
        const unsigned flying = AvProjGetActiveCount();
        a->QueueProjectile(3, c.flight, c.effect, MapPoint{1500, 0, 0, 0});
        ASSERT_TRUE(ReadsDone());
        Run(0.02f); // no attack runs: it leaves at the next trigger update
        ASSERT_EQ(AvProjGetActiveCount(), flying + 1);
        EXPECT_EQ(ModelName(AvProjGetActive(flying)->model), FileName(c.flies));
        bool heard = false;
        for (const AvPlayedSound& sound : AvSounds().played)
            heard |= sound.name == AvSoundFileName(AV_SOUND_FILE_FLIGHT);
        EXPECT_EQ(heard, c.heard);
        Run(c.flight + 0.02f);
    }
    EXPECT_EQ(a->m_stance, AV_CHAR_STANCE_BOW);

    // The server's aim at no point: logged, nothing flies or is heard, the landing is still timed.
    AvSounds().played.clear();
    const unsigned flying = AvProjGetActiveCount();
    a->QueueProjectile(4, 0.5f, effect, MapPoint{std::nanf(""), INFINITY, 0, 0});
    EXPECT_TRUE(Logged(u"aimed at no point"));
    Run(0.02f);
    EXPECT_EQ(AvProjGetActiveCount(), flying);
    EXPECT_TRUE(AvSounds().played.empty());
    EXPECT_TRUE(a->FindTrigger(AV_CHAR_TRIGGER_ARRIVAL));
    AvSoundSetOutForTests(nullptr);
}

TEST_F(AvCharTest, AFloodOfActionsPlaysOverFramesWithoutEndingTheProcess)
{
    CAvChar* a = Char(kAttacker);
    for (unsigned i = 0; i < 1200; ++i)
        a->QueueEmoteRanked(0x1234, 0);
    a->DispatchActions();
    EXPECT_EQ(AvCharGetGlobalActionCount(), 700u) << "500 a call";
    a->DispatchActions();
    a->DispatchActions();
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
}

TEST_F(AvCharTest, EffectsTieToTheNewestMarkingActionAndAHealingDamageIsDropped)
{
    CAvChar* a = Char(kAttacker);
    CAvChar* b = Char(kTarget);
    a->QueueSkillEffect();
    a->QueueSkillEffect();
    b->ChangeHealth(kAttacker, -0.5f, 0, 0);
    ASSERT_TRUE(b->m_effectQueue.Head());
    EXPECT_EQ(b->m_effectQueue.Head()->action, a->m_actionQueue.Tail()) << "the newer of the two";

    // A heal reported as damage is dropped when it plays; the record already took it (at full).
    auto* heal = b->QueueEffect(EFFECT_CHAR_DAMAGE);
    const float half = 0.5f;
    std::memcpy(&heal->payload[1], &half, 4);
    std::memcpy(&heal->payload[2], &half, 4);
    a->Flush();
    b->PlayFreeEffects();
    EXPECT_FLOAT_EQ(b->m_dataVisible.stats[1].value, 0.5f);
    EXPECT_TRUE(b->m_effectQueue.IsEmpty());
}

TEST_F(AvCharTest, TheStanceLookupFallsBackInOrderAndCachesEveryEntryIndex)
{
    // 300 groups; the idle of stance 0 ("u") is the 256th (entry 255), and the swing exists only
    // for stance 0 and stance 9 ("d").
    std::vector<Seq> seqs;
    const uint32_t swings[2] = {Key(kSwing), AvSeqLetterKey(kSwing, 3)}; // "u" and "d"
    const uint32_t below = (swings[0] < Key(kIdle)) + (swings[1] < Key(kIdle));
    std::vector<uint32_t> ids(swings, swings + 2);
    for (uint32_t i = 0; i < 298; ++i) // consecutive ids with 255 groups before the idle's
        ids.push_back(Key(kIdle) - (255 - below) + i);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), swings[0]) + std::count(ids.begin(), ids.end(), swings[1]), 2);
    for (uint32_t id : ids)
        seqs.push_back({id, 1.0f, {}});
    HModel model = Model(4807, seqs);
    CAvChar* a = Char(kAttacker, model);
    CAvCharAnimSet* set = a->AnimSet();
    ASSERT_TRUE(set);
    ASSERT_EQ(set->m_dataArray[255].id, Key(kIdle));
    for (int round = 0; round < 2; ++round)
    {
        uint32_t id;
        int32_t index;
        ASSERT_TRUE(AvCharAnimLookup(set, model, 0, 2, &id, &index)) << "round " << round;
        EXPECT_EQ(id, Key(kIdle));
        EXPECT_EQ(index, 255);
        // Stance 1 ("s") tries 1, 9, 5, 0...: the "d" swing comes before the "u" one.
        ASSERT_TRUE(AvCharAnimLookup(set, model, 1, 41, &id, &index));
        EXPECT_EQ(id, AvSeqLetterKey(kSwing, 3));
        EXPECT_FALSE(AvCharAnimLookup(set, model, 0, 53, &id, &index)) << "none, and remembered";
        EXPECT_EQ(id, SEQ_NONE);
    }
}

namespace
{

// A char view that notes the types of the triggers it receives.
class CRecordingChar : public CAvChar
{
public:
    explicit CRecordingChar(uint32_t agent) : CAvChar(agent, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, 0) {}
    void OnTrigger(CTrigger* t) override
    {
        fired.push_back(t->type);
        CAvChar::OnTrigger(t);
    }
    std::vector<uint32_t> fired;
};

} // namespace

TEST_F(AvCharTest, TriggersHoldTheirBitsWhilePendingAndAFlushFiresOnlyWhatItShould)
{
    AvFake().agents[kAttacker] = {};
    auto* a = new CRecordingChar(kAttacker);
    ManagerAddAgent(a);
    a->CancelTriggers(AV_CHAR_TRIGGER_IDLE);
    a->CancelTriggers(AV_CHAR_TRIGGER_SEQ_END);
    a->fired.clear();

    a->AddTrigger(0.1f, AV_CHAR_TRIGGER_SEQ_END, CHAR_ANIMATIONS, 0);
    a->AddTrigger(0.2f, AV_CHAR_TRIGGER_SEQ_END, CHAR_ANIMATIONS, 0);
    Run(0.15f);
    EXPECT_TRUE(a->m_animFlags & AV_CHAR_ANIM_SEQ_END_PENDING) << "one is still pending";
    Run(0.1f);
    EXPECT_FALSE(a->m_animFlags & AV_CHAR_ANIM_SEQ_END_PENDING);

    // A hit trigger carrying a waiting action survives a cancel.
    a->QueueMeleeHit();
    a->QueueSkillEffect(); // waits on the hit trigger
    a->DispatchActions();
    a->AddTrigger(5, AV_CHAR_TRIGGER_HIT, 0, 0);
    a->CancelTriggers(AV_CHAR_TRIGGER_HIT);
    unsigned hits = 0;
    for (auto* t = a->m_triggerList.Head(); t; t = a->m_triggerList.Next(t))
        hits += t->type == AV_CHAR_TRIGGER_HIT;
    EXPECT_EQ(hits, 1u);
    a->Flush();
    EXPECT_TRUE(a->m_triggerList.IsEmpty());
    EXPECT_TRUE(a->m_actionSidelineQueue.IsEmpty());

    a->fired.clear();
    for (uint32_t type : {AV_CHAR_TRIGGER_SEQ_END, AV_CHAR_TRIGGER_IDLE, AV_CHAR_TRIGGER_HIT, AV_CHAR_TRIGGER_STEP,
                          AV_CHAR_TRIGGER_END})
        a->AddTrigger(10, type, CHAR_ANIMATIONS, 0);
    a->FireAllTriggers();
    EXPECT_EQ(a->fired, (std::vector<uint32_t>{AV_CHAR_TRIGGER_SEQ_END, AV_CHAR_TRIGGER_HIT, AV_CHAR_TRIGGER_END}));
    EXPECT_TRUE(a->m_triggerList.IsEmpty()) << "idle and step triggers removed unfired";
}

TEST_F(AvCharTest, TheCombatStanceEndsFourSecondsAfterItsLastCall)
{
    CAvChar* a = Char(kAttacker);
    a->m_charFlags |= AV_CHAR_FLAG_OWN_SIDE;
    a->EnterAlert();
    Run(3.0f, 0.05f);
    a->EnterAlert();
    EXPECT_TRUE(ManagerHasAlertRef());
    Run(3.9f, 0.05f);
    EXPECT_TRUE(a->m_charFlags & AV_CHAR_FLAG_ALERT) << "6.9 s";
    Run(0.2f, 0.05f);
    EXPECT_FALSE(a->m_charFlags & AV_CHAR_FLAG_ALERT) << "7.1 s";
    EXPECT_FALSE(ManagerHasAlertRef()) << "counted once";
}

TEST_F(AvCharTest, WaterDepthBarFillAndADeadCharsStats)
{
    struct Case
    {
        float z;
        bool in, deep;
    };
    // The view stands one unit above the ground (z - 1); the surface is at 0.
    for (const Case& c : {Case{0.5f, false, false}, Case{25.0f, true, false}, Case{25.01f, true, true}})
    {
        AvFake().ground = [z = c.z](float, float, uint32_t) { return z; };
        CAvChar* a = Char(kAttacker);
        AvFake().agents[kAttacker].x += 1; // a step, so the view asks for the ground
        Step(0.01f);
        EXPECT_EQ((a->m_charFlags & AV_CHAR_FLAG_IN_WATER) != 0, c.in) << c.z;
        EXPECT_EQ((a->m_charFlags & AV_CHAR_FLAG_DEEP_WATER) != 0, c.deep) << c.z;
        ManagerDestroyAgent(a);
    }

    CAvChar* b = Char(kTarget);
    b->m_barFill = 0.5f;
    Step(0.01f);
    EXPECT_EQ(b->m_barFill, 0.5f) << "an unmarked char at full health is left alone";
    b->SetTargeted(true);
    Step(0.01f);
    EXPECT_EQ(b->m_barFill, 1.0f);
    b->m_data = nullptr; // the shown copy alone
    b->m_dataVisible.stats[1].value = 0.003f;
    Step(0.01f);
    EXPECT_FLOAT_EQ(b->m_barFill, 0.003f);
    b->m_dataVisible.stats[1].value = 0;
    Step(0.01f);
    EXPECT_EQ(b->m_barFill, 0.0f) << "an empty bar shows although the change is small";

    b->m_dataVisible.stats[0].valueRate = 0.1f;
    b->m_dataVisible.stats[0].value = 0.5f;
    b->m_charFlags |= AV_CHAR_FLAG_DEAD;
    Step(1.0f);
    EXPECT_EQ(b->m_dataVisible.stats[0].value, 0.5f) << "a dead char's stats stay";
    b->SetTargeted(false);
}

// In a team-colour mission another char takes its team's tint once its model is first drawn: until
// then the model is not ready and asks for nothing.
TEST_F(AvCharTest, TheTeamTintWaitsForTheFirstDrawnModel)
{
    unsigned mission = 0;
    while (mission < MISSIONS && !(ConstMissionGetClientData(mission)->flags & 0x40000))
        ++mission;
    ASSERT_LT(mission, (unsigned)MISSIONS) << "a team-colour mission";
    MissionCliGetContext()->mission = mission;
    MissionCliGetContext()->map = 1;
    AvMapStart();
    ASSERT_TRUE(AvMapGetMissionFlags() & 0x40000);
    HModel model = Model(4809, {{Key(kIdle), 2.0f, {}}});
    CAvChar* a = Char(kAttacker, model);
    ASSERT_NE(a->m_data, nullptr);
    a->m_data->teamColor = 1;
    a->RefreshCape();
    EXPECT_FALSE(a->m_charFlags & AV_CHAR_FLAG_TINT) << "not before the model is drawn";
    TArray<HGrModel> list(8);
    EXPECT_TRUE(a->Draw(false, 0.01f, &list));
    EXPECT_TRUE(a->m_charFlags & AV_CHAR_FLAG_TINT) << "the team's tint at the first draw";
    AvMapStop();
    MissionCliGetContext()->mission = 0;
    MissionCliGetContext()->map = 0;
}

// A view made for an agent whose record already carries a status shows it: status 0x4 as texture
// layer 3 of its model once the model is drawn, death as the dead char with the dead animation.
TEST_F(AvCharTest, AViewStartsShowingTheStatusItsRecordAlreadyHas)
{
    struct Case
    {
        uint32_t status;
        bool layered, dead;
    } cases[] = {{0, false, false}, {0x4, true, false}, {CHAR_STATUS_DEAD, false, true}, {0x4 | CHAR_STATUS_DEAD, true, true}};
    uint32_t agent = 30, file = 4870;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        HModel model = Model(file++, {{Key(kIdle), 2.0f, {}}, {Key(kDie), 1.0f, {}}});
        AvCharDataGet(++agent)->status = c.status;
        CAvChar* view = Char(agent, model);
        TArray<HGrModel> list(8);
        EXPECT_TRUE(view->Draw(false, 0.01f, &list));
        const uint32_t layers = ModelGetTexIdsForTests(model);
        bool layer3 = false;
        for (unsigned b = 0; b < 4; ++b)
            layer3 = layer3 || ((layers >> (8 * b)) & 0xFF) == 3;
        EXPECT_EQ(layer3, c.layered);
        EXPECT_EQ(view->IsDead(), c.dead);
        EXPECT_EQ(view->m_animation == 61, c.dead);
        ManagerDestroyAgent(view);
    }
}

TEST_F(AvCharTest, AStalledFrameStepsTheModelAndAClockJumpIsClampedWithOneLogLine)
{
    HModel model = Model(4808, {{Key(kIdle), 2.0f, {}}});
    CAvChar* a = Char(kAttacker, model);
    TArray<HGrModel> list(8);
    EXPECT_TRUE(a->Draw(false, 300.0f, &list)) << "a 300 s stall is a step like any other";
    EXPECT_FALSE(Logged(u"scale="));
    a->Draw(false, 20000.0f, &list);
    a->Draw(false, -1.0f, &list);
    EXPECT_TRUE(Logged(u"scale=1 elapsed=20000"));
    EXPECT_FALSE(Logged(u"scale=")) << "logged once";
    EXPECT_FALSE(a->Draw(true, 0.01f, &list)) << "culled";

    // A fade at -2 per second from 1.0 toward 0.3 stops there.
    AvCharFadeTo(kAttacker, 0.3f, 350);
    EXPECT_FLOAT_EQ(a->m_fadeRate, -2.0f);
    Run(0.5f, 0.05f);
    EXPECT_FLOAT_EQ(a->m_fade, 0.3f);
    EXPECT_EQ(a->m_opacity, (uint8_t)(0.3f * 255.0f));
    EXPECT_TRUE(a->m_flags & AV_VIEW_FLAG_KEEP_OPACITY);
}

// The health bar floats over another's living char that is hurt, hovered or targeted, seen from
// 100 to 3000 units and not in a town; the pointer only over the target. Both are plain models
// appended to the pass after the char's own.
TEST_F(AvCharTest, TheBarAndPointerShowOverMarkedOrHurtCharsWithinReach)
{
    HModel model = Model(4808, {{Key(kIdle), 2.0f, {}}});
    CAvChar* a = Char(kAttacker, model);
    ASSERT_TRUE(a->m_overhead.bar && a->m_overhead.pointer) << "made with the view";
    // The overheads are bound to the device's view frustum as they are placed.
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    struct Case
    {
        const char* what;
        float distance, health;
        uint32_t flags, charFlags;
        bool bar, pointer;
    };
    const Case cases[] = {
        {"hurt at 99", 99, 0.5f, 0, 0, false, false},
        {"hurt at 100", 100, 0.5f, 0, 0, true, false},
        {"hurt at 3000", 3000, 0.5f, 0, 0, true, false},
        {"hurt at 3001", 3001, 0.5f, 0, 0, false, false},
        {"unhurt and unmarked", 500, 1, 0, 0, false, false},
        {"hovered", 500, 1, AV_VIEW_FLAG_HOVER, 0, true, false},
        {"auto target", 500, 1, AV_VIEW_FLAG_AUTO_TARGET, 0, true, false},
        {"target", 500, 1, AV_VIEW_FLAG_TARGET, 0, true, true},
        {"dead target", 500, 0, AV_VIEW_FLAG_TARGET, AV_CHAR_FLAG_DEAD, false, false},
        {"own char, hurt and targeted", 500, 0.5f, AV_VIEW_FLAG_TARGET, AV_CHAR_FLAG_PLAYER_SELF, false, false},
    };
    const uint32_t marks = AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_AUTO_TARGET | AV_VIEW_FLAG_TARGET;
    const auto drawn = [&](const Case& c, bool* pointer)
    {
        const Vec3 at = a->m_position;
        const Vec3 eye = {at.x - c.distance, at.y, at.z};
        AvSetCamera(&eye, &at);
        a->m_flags = (a->m_flags & ~marks) | c.flags;
        a->m_charFlags = (a->m_charFlags & ~(AV_CHAR_FLAG_DEAD | AV_CHAR_FLAG_PLAYER_SELF)) | c.charFlags;
        a->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].limit = 1;
        a->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value = c.health;
        TArray<HGrModel> list(8);
        EXPECT_TRUE(a->Draw(false, 0.01f, &list)) << c.what;
        const auto has = [&](HGrModel m) { return std::find(list.begin(), list.end(), m) != list.end(); };
        *pointer = has(a->m_overhead.pointer);
        return has(a->m_overhead.bar);
    };
    bool pointer = false;
    // A process is in a town (map kind 0) until a map starts: the run of this test alone.
    if (AvMapGetKind() == 0)
    {
        EXPECT_FALSE(drawn(cases[7], &pointer)) << "no bar in a town";
    }
    AvMapStop(); // no town
    for (const Case& c : cases)
    {
        EXPECT_EQ(drawn(c, &pointer), c.bar) << c.what;
        EXPECT_EQ(pointer, c.pointer) << c.what;
    }
    // A marked bar takes the marked frame (row 1 of the art), an unmarked one the plain (row 0).
    drawn(cases[1], &pointer);
    EXPECT_EQ(a->m_overhead.style, 0u);
    drawn(cases[5], &pointer);
    EXPECT_EQ(a->m_overhead.style, 1u);
    ManagerDestroyAgent(a);
    HandleClose(device);
}

// A char drawn near the eye casts a shadow (a blob at quality 1) from its first drawn frame;
// the shadow goes when the char is culled, stands beyond the shadow distance, gathered no model
// or wears status 0x1000, and comes back after; the end of its death fades it out.
TEST_F(AvCharTest, ADrawnCharCastsAShadowOnlyWhileNearAndShown)
{
    PrefResetForTests(); // the shadow distance follows the shadow-quality preference
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    const Vec2 size = {6144, 6144};
    MapData* map = MapCreateEmpty(MAP_TYPE_CLIENT, &size, &progress);
    ASSERT_TRUE(map);
    PropSetSlot(PROP_SLOT_MAP, map);
    AvShadowSetQuality(1);
    AvShadowInitialize();
    {
        HModel model = Model(4808, {{Key(kIdle), 2.0f, {}}});
        CAvChar* a = Char(kAttacker, model);
        a->m_modelCount = 1; // as the manager's gathering leaves a drawn view
        TArray<HGrModel> list(8);
        const auto shadowed = [&](bool culled)
        {
            list.SetCount(0);
            a->Draw(culled, 0.01f, &list);
            return a->m_shadow && AvShadowGetInfo(a->m_shadow).hasOverlay;
        };
        EXPECT_TRUE(shadowed(false));
        EXPECT_FALSE(shadowed(true)) << "culled";
        EXPECT_TRUE(shadowed(false));
        const Vec3 at = a->m_position;
        a->m_position.x += 3000;
        EXPECT_FALSE(shadowed(false)) << "beyond the shadow distance";
        a->m_position = at;
        a->m_modelCount = 0;
        EXPECT_FALSE(shadowed(false)) << "no model gathered";
        a->m_modelCount = 1;
        a->m_dataVisible.status |= AV_CHAR_STATUS_NO_SHADOW;
        EXPECT_FALSE(shadowed(false)) << "status 0x1000";
        a->m_dataVisible.status &= ~AV_CHAR_STATUS_NO_SHADOW;
        EXPECT_TRUE(shadowed(false));
        // Once the char has died, its shadow fades out over 5 s.
        EXPECT_FLOAT_EQ(AvShadowGetInfo(a->m_shadow).alpha, 1.0f);
        a->OnSequenceEnd(62);
        list.SetCount(0);
        a->Draw(false, 2.5f, &list);
        EXPECT_NEAR(AvShadowGetInfo(a->m_shadow).alpha, 0.5f, 0.01f);
        ManagerDestroyAgent(a); // its shadow closes with it, before the module ends
    }
    AvShadowShutdown();
    AvShadowSetQuality(AV_SHADOW_QUALITY_START);
    PropSetSlot(PROP_SLOT_MAP, nullptr);
    MapFreeData(map);
    HandleClose(device);
}

TEST_F(AvCharTest, HostileServerValuesAreSurvived)
{
    HModel model = Model(4809, {{Key(kIdle), 2.0f, {}},
                                {Key(kSwing), 1.0f, {{0.5f, 1}}},
                                {Key(kFall), 0.8f, {}},
                                {Key(kRise), 0.6f, {}},
                                {Key(kCastSelf), 1.0f, {}}});
    CAvChar* a = Char(kAttacker, model);
    Char(kTarget, model);
    const float nan = std::nanf(""), inf = INFINITY;
    for (float v : {nan, inf, -inf, -5.0f, 0.0f, 1e30f})
    {
        SCOPED_TRACE(v);
        AvCharSetAttackSpeed(kAttacker, v, v);
        AvCharQueueAttack(kAttacker, kTarget, 1);
        AvCharQueueMeleeHit(kAttacker);
        AvCharChangeHealth(kTarget, kAttacker, v, 0, 0);
        AvCharChangeEnergy(kTarget, AV_CHAR_STAT_ENERGY, v);
        AvCharSetStatLimit(kTarget, 7, v, v); // no such stat
        AvCharSetStatMax(kTarget, AV_CHAR_STAT_HEALTH, 0xFFFFFFFFu);
        AvCharSetStatRate(kTarget, AV_CHAR_STAT_HEALTH, v);
        AvCharQueueKnockdown(kTarget, v);
        AvCharQueueSkillTime(kAttacker, v);
        AvCharQueueSkillFinish(kAttacker, 0, 0xFFFFFF);
        AvCharQueueSkill(kAttacker, kTarget, 70000);
        AvCharQueueEquip(kAttacker, 0, 0xFFFFFFu); // an item nobody reported
        AvCharQueueUnequip(kAttacker, 200);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        AvCharQueueProjectile(kAttacker, MapPoint{v, v, 0xFFFFFFFFu, 0}, v, bits, bits);
        AvCharQueueCallback(kAttacker, bits, bits);
        AvCharQueueProjectile(kAttacker, MapPoint{2000, 0, bits, 0}, 0.2f, 0xFFFFFFFFu, 1);
        AvCharChangeStatus(kTarget, 0xFFFFFFFFu);
        AvCharChangeStatus(kTarget, 0);
        Run(0.3f, 0.05f);
        for (auto* t = a->m_triggerList.Head(); t; t = a->m_triggerList.Next(t))
            EXPECT_TRUE(t->FireTime() >= 0 && t->FireTime() <= (float)AvTriggerGetTime() + AV_CHAR_DELAY_LIMIT + 1);
    }
    EXPECT_EQ(a->m_weaponType, AV_CHAR_NO_ITEM_TYPE);
    EXPECT_EQ(a->m_stance, 0);
    AvCharSetLevel(CHAR_AGENT_LIMIT + 5, 3); // no view, an id past the table: logged and dropped
    ManagerUpdate(0.01f);
    a->Flush();
    EXPECT_TRUE(a->m_actionQueue.IsEmpty());
    EXPECT_TRUE(a->m_triggerList.IsEmpty());
}

TEST(AvCharWeaponStance, HeldItemTypesGiveStanceAndWeaponSound)
{
    struct Case
    {
        uint32_t main, off, code598;
        uint8_t stance, sound;
    };
    const uint8_t blade = (uint8_t)AvSoundHitClass(14);
    const Case cases[] = {
        {2, 46, 0, 2, 2},   {5, 46, 0, 4, 1},    {6, 46, 0, 6, 0},     {6, 46, 1, 3, 0},   {15, 46, 0, 3, 3},
        {22, 46, 0, 7, blade}, {26, 46, 0, 8, blade}, {27, 46, 0, 2, 7}, {28, 46, 0, 5, 0}, {42, 46, 0, 5, 0},
        {32, 46, 0, 9, 4},  {35, 46, 0, 10, 5},  {36, 46, 0, 11, 6},   {46, 46, 0, 0, 0},  {24, 46, 0, 0, 0},
        {5, 24, 0, 1, 1},   {22, 24, 0, 7, blade}, {36, 24, 0, 11, 6}, {46, 24, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        const AvCharWeapon w = AvCharWeaponStance(c.main, c.off, c.code598, 14);
        EXPECT_EQ(w.stance, c.stance) << c.main << "/" << c.off;
        EXPECT_EQ(w.sound, c.sound) << c.main << "/" << c.off;
    }
}

// Emotes with a rank or a count show the effect model of their step: the ranked table steps every
// three ranks from rank 3 (the first below 3, never read as a huge unsigned step), the counted one
// by the count with the last for more than 12 and none for 0. The class emote's sequence follows
// the profession and appearance option 6; other professions take the first row's default.
TEST(AvCharEmotes, EffectFilesByRankOrCountAndClassSequences)
{
    struct Effect
    {
        uint32_t code, value, file;
    };
    const Effect effects[] = {
        {7, 0, 143808},         {7, 2, 143808},  {7, 5, 143808},  {7, 6, 143811},          {7, 9, 151825},
        {7, 14, 157995},        {7, 15, 345363}, {7, 99, 345363}, {7, 0xFFFFFFFF, 345363}, {8, 0, 0},
        {8, 1, 344776},         {8, 2, 344787},  {8, 9, 344816},  {8, 12, 344825},         {8, 13, 344825},
        {8, 0xFFFFFFFF, 344825}, {5, 6, 0},
    };
    for (const Effect& e : effects)
        EXPECT_EQ(AvCharEmoteEffectFile(e.code, e.value), e.file) << e.code << " " << e.value;

    struct Sequence
    {
        uint32_t profession;
        bool appearance6;
        uint32_t id;
    };
    const Sequence sequences[] = {
        {1, false, 0x3730E023}, {1, true, 0x3730E013},   {3, false, 0x51A96BA6}, {3, true, 0x4EF90442},
        {5, true, 0x4FA342D5},  {6, true, 0x51A96BB6},   {7, false, 0x352AB742}, {9, false, 0xD18C4B3A},
        {9, true, 0xD18C4B39},  {10, true, 0xD559E6F2},  {0, true, 0x3730E023},  {11, true, 0x3730E023},
    };
    for (const Sequence& q : sequences)
        EXPECT_EQ(AvCharClassEmoteSequence(q.profession, q.appearance6), q.id) << q.profession << " " << q.appearance6;
}

// The dance: professions 7 and 8 get a dance ghost (kept in the dancer table until an emote without
// 0x8 takes it away), 9 and 10 carry a prop, the others shrug; flag 0x1 adds the prop of the class
// profession, except to the dance and to a char that already carries one.
TEST_F(AvCharTest, TheDanceMakesADancerOrAPropOrAShrugByProfession)
{
    constexpr uint32_t kDance = 0x43394F1D, kShrug = 0x31939CBB, kWave = 0x3120AB01;
    EXPECT_EQ(AvCharDanceFile(7, false), 193187u);
    EXPECT_EQ(AvCharDanceFile(7, true), 193192u);
    EXPECT_EQ(AvCharDanceFile(8, false), 193193u);
    EXPECT_EQ(AvCharDanceFile(8, true), 193194u);
    const uint32_t props[][2] = {{1, 144781}, {2, 144782}, {3, 144780}, {4, 144779}, {5, 144776}, {6, 175338},
                                 {7, 175337}, {8, 175343}, {9, 275022}, {10, 275021}, {0, 144780}, {11, 144780}};
    for (const auto& p : props)
        EXPECT_EQ(AvCharEmotePropFile(p[0]), p[1]) << p[0];

    HModel model = Model(4811, {{Key(kIdle), 2.0f, {}}, {kDance, 1.0f, {}}, {kShrug, 1.0f, {}}, {kWave, 1.0f, {}}});
    auto links = [](const CAvChar* c, uint32_t type) {
        unsigned n = 0;
        for (const AvCharLinkObject* o = c->m_linkObjects.Head(); o; o = c->m_linkObjects.Next(o))
            n += o->type == type && !o->fading;
        return n;
    };
    struct Case
    {
        uint8_t profession;
        uint32_t sequence, flags;
        bool dancer;
        unsigned props5, props1;
        uint32_t played;
    } cases[] = {
        {7, kDance, 0x2, true, 0, 0, kDance},
        {8, kDance, 0x2 | 0x1, true, 0, 0, kDance}, // the dance takes no class prop
        {7, kDance, 0x0, false, 0, 0, kShrug},     // without 0x2 the dancers shrug too
        {9, kDance, 0x4, false, 0, 1, kDance},
        {10, kDance, 0x4 | 0x1, false, 0, 1, kDance}, // nor does the prop dance
        {3, kDance, 0x2 | 0x4, false, 0, 0, kShrug},
        {3, kWave, 0x1, false, 1, 0, kWave},
    };
    uint32_t agent = 50;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        CAvChar* a = Char(++agent, model);
        a->SetProfessions(c.profession, 0);
        a->QueueEmote(c.sequence, c.flags, 0);
        a->DispatchActions();
        EXPECT_EQ((a->m_charFlags & AV_CHAR_FLAG_DANCER) != 0, c.dancer);
        EXPECT_EQ(AvCharFindDancer(agent) != nullptr, c.dancer);
        EXPECT_EQ(links(a, AV_CHAR_LINK_PROP_PAIR), c.props5);
        EXPECT_EQ(links(a, AV_CHAR_LINK_AURA), c.props1);
        EXPECT_EQ(a->m_seqId, c.played);
        EXPECT_EQ((a->m_charFlags & AV_CHAR_FLAG_PROP) != 0, c.props5 + c.props1 > 0);
    }

    // Another emote keeps the dancer with 0x8 and takes it away without.
    CAvChar* d = Char(++agent, model);
    d->SetProfessions(7, 0);
    d->QueueEmote(kDance, 0x2, 0);
    d->QueueEmote(kWave, 0x8, 0);
    d->DispatchActions();
    EXPECT_NE(AvCharFindDancer(agent), nullptr);
    d->QueueEmote(kWave, 0, 0);
    d->DispatchActions();
    EXPECT_EQ(AvCharFindDancer(agent), nullptr);
    EXPECT_FALSE(d->m_charFlags & AV_CHAR_FLAG_DANCER);
}

// The emote actions ask for their effect models when they play: one for a ranked emote, none for a
// count of 0, one for a class emote with an effect index and none without.
TEST_F(AvCharTest, EmoteActionsRequestTheirEffectModels)
{
    CAvChar* a = Char(kAttacker);
    struct Case
    {
        void (*queue)(CAvChar*);
        unsigned requests;
    } cases[] = {
        {[](CAvChar* c) { c->QueueEmoteRanked(0x1234, 4); }, 1},
        {[](CAvChar* c) { c->QueueEmoteCounted(0x1234, 0); }, 0},
        {[](CAvChar* c) { c->QueueEmoteCounted(0x1234, 3); }, 1},
        {[](CAvChar* c) { c->QueueClassEmote(0, 0); }, 0},
        {[](CAvChar* c) { c->QueueClassEmote(0, 2); }, 1},
    };
    for (const Case& c : cases)
    {
        const unsigned before = AvGhostGetLiveCount() + AvCharCountPendingEffectModels();
        c.queue(a);
        a->DispatchActions();
        EXPECT_TRUE(a->m_actionQueue.IsEmpty());
        EXPECT_EQ(AvGhostGetLiveCount() + AvCharCountPendingEffectModels() - before, c.requests)
            << &c - cases;
    }
}

// The outcome of the player's own attack is told over its target in yellow (text style 9, kind 2),
// a text by outcome; another agent's attack tells nothing.
TEST_F(AvCharTest, ThePlayersAttackResultFloatsItsOutcomeOverTheTarget)
{
    Char(kAttacker);
    CAvChar* b = Char(kTarget);
    b->PlayFreeEffects();
    ManagerSetControlledAgent(kAttacker);
    const struct
    {
        uint32_t outcome, text;
    } cases[] = {{0, 471}, {1, 473}, {2, 475}, {3, 476}, {4, 478}, {5, 480}, {0xFFFFFFFF, 480}};
    for (const auto& c : cases)
    {
        m_msgs.clear();
        b->QueueAttackResult(kAttacker, c.outcome);
        b->PlayFreeEffects();
        std::vector<std::vector<uint32_t>> events;
        for (const Msg& m : m_msgs)
            if (m.id == UI_MSG_AGENT_EVENT)
                events.push_back(m.words);
        EXPECT_EQ(events, (std::vector<std::vector<uint32_t>>{{kTarget, 2, c.text, 0xFFFFFF00u, 9, 0}})) << c.outcome;
    }
    m_msgs.clear();
    b->QueueAttackResult(kTarget + 1, 0);
    b->PlayFreeEffects();
    EXPECT_TRUE(std::none_of(m_msgs.begin(), m_msgs.end(), [](const Msg& m) { return m.id == UI_MSG_AGENT_EVENT; }));
    ManagerSetControlledAgent(0);
}

// A stat change shows an effect model on the char when it plays: any energy change, a health gain
// and a health loss; a health change of 0 shows none.
TEST_F(AvCharTest, AStatChangeShowsItsEffectModelOnTheChar)
{
    CAvChar* a = Char(kAttacker);
    Char(kTarget);
    struct Case
    {
        unsigned stat;
        float delta;
        unsigned requests;
    } cases[] = {{AV_CHAR_STAT_ENERGY, -0.1f, 1}, {AV_CHAR_STAT_ENERGY, 0.1f, 1}, {AV_CHAR_STAT_HEALTH, 0.1f, 1},
                 {AV_CHAR_STAT_HEALTH, -0.1f, 1}, {AV_CHAR_STAT_HEALTH, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stat * 10 + c.delta);
        const unsigned before = AvGhostGetLiveCount() + AvCharCountPendingEffectModels();
        a->ChangeStat(kTarget, c.stat, c.delta, 0, 0);
        EXPECT_EQ(AvGhostGetLiveCount() + AvCharCountPendingEffectModels(), before) << "not before it plays";
        a->PlayFreeEffects();
        EXPECT_EQ(AvGhostGetLiveCount() + AvCharCountPendingEffectModels() - before, c.requests);
    }
}

TEST_F(AvCharTest, DamageShowsItsNumberToThePlayerAndFloatingTextsTakeTheirColours)
{
    CAvChar* b = Char(kTarget);
    b->m_charFlags |= AV_CHAR_FLAG_PLAYER_SELF;
    b->m_allegiance = CHAR_ALLEGIANCE_OWN;
    b->SetStatMax(AV_CHAR_STAT_HEALTH, 480);
    b->PlayFreeEffects();
    m_msgs.clear();
    b->ChangeHealth(kAttacker, -0.125f, 0, 0);
    b->PlayFreeEffects();
    auto find = [this](uint32_t id) {
        for (const Msg& m : m_msgs)
            if (m.id == id)
                return m.words;
        return std::vector<uint32_t>{};
    };
    EXPECT_EQ(find(UI_MSG_DAMAGE_TAKEN), (std::vector<uint32_t>{60, 0}));
    EXPECT_EQ(find(UI_MSG_AGENT_FLOAT), (std::vector<uint32_t>{kTarget, (uint32_t)-60, kAttacker}));
    EXPECT_FLOAT_EQ(b->m_dataVisible.stats[1].value, 0.875f);

    m_msgs.clear();
    b->m_alpha = 0; // not seen: no number, the interface hears of it
    b->ChangeHealth(kAttacker, -0.125f, 0, 0);
    b->PlayFreeEffects();
    EXPECT_TRUE(find(UI_MSG_AGENT_FLOAT).empty());
    EXPECT_EQ(find(UI_MSG_DAMAGE_UNSEEN), (std::vector<uint32_t>{0xFFFF8080u, 1}));

    m_msgs.clear();
    b->QueueTextValue(2, 5);
    b->QueueTextValue(9, 5);
    b->QueueTextCount(3);
    b->PlayFreeEffects();
    std::vector<uint32_t> colors;
    for (const Msg& m : m_msgs)
        if (m.id == UI_MSG_AGENT_TEXT)
        {
            EXPECT_EQ(m.words[1], 2u);
            EXPECT_EQ(m.words[3], 8u);
            colors.push_back(m.words[2]);
        }
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xFFFADC46u, 0xFFFFFFFFu, 0xFF00FF00u}));
}

// A marker change reaches the interface as its own message, never as a change of target.
TEST_F(AvCharTest, AMarkerChangeIsNotATargetChange)
{
    CAvChar* b = Char(kTarget);
    b->PlayFreeEffects();
    m_msgs.clear();
    b->SetMarker(5);
    b->SetMarker(7);
    b->PlayFreeEffects();
    b->SetMarker(0);
    std::vector<std::vector<uint32_t>> markers;
    for (const Msg& m : m_msgs)
    {
        EXPECT_NE(m.id, UI_MSG_AGENT_TARGET);
        if (m.id == UI_MSG_AGENT_MARKER)
            markers.push_back(m.words);
    }
    EXPECT_EQ(markers, (std::vector<std::vector<uint32_t>>{{kTarget, 7}, {kTarget, 0}}));
}

// The marker is the combo stage the interface shows: set through the entry point, it goes out as
// the game-wide combo message {agent, stage} (0x1000000A) and is read back; an agent without a
// character view has stage 0.
TEST_F(AvCharTest, TheMarkerIsTheComboStageOfTheComboMessage)
{
    constexpr uint32_t COMBO_MSG = 0x1000000A;
    CAvChar* b = Char(kTarget);
    b->PlayFreeEffects();
    m_msgs.clear();
    AvCharSetMarker(kTarget, 2);
    EXPECT_EQ(AvGetComboStage(kTarget), 0u) << "queued with the view's effects";
    b->PlayFreeEffects();
    EXPECT_EQ(AvGetComboStage(kTarget), 2u);
    AvCharSetMarker(kTarget, 0);
    EXPECT_EQ(AvGetComboStage(kTarget), 0u);
    std::vector<std::vector<uint32_t>> combos;
    for (const Msg& m : m_msgs)
        if (m.id == COMBO_MSG)
            combos.push_back(m.words);
    EXPECT_EQ(combos, (std::vector<std::vector<uint32_t>>{{kTarget, 2}, {kTarget, 0}}));
    EXPECT_EQ(AvGetComboStage(kTarget + 100), 0u);
}

TEST_F(AvCharTest, ACastOfATenthOfASecondWithoutAHitMomentPlaysAtItsOwnLength)
{
    HModel model = Model(4810, {{Key(kIdle), 2.0f, {}}, {Key(kCastFast), 1.0f, {}}});
    CAvChar* a = Char(kAttacker, model);
    a->QueueSkillTime(0.1f);
    a->QueueSkillFinish(0, 0);
    a->ProcessActions();
    EXPECT_EQ(a->m_animation, 52u);
    EXPECT_FLOAT_EQ(a->m_animScale, 1.0f);
    EXPECT_NEAR(FireTime(a, AV_CHAR_TRIGGER_HIT), 0.1f, 1e-5f);
}

// The frame's character steps run from the manager once the module has started: the records'
// stats advance, a congested queue is flushed, and control goes to the view that gains it.
TEST_F(AvCharTest, TheManagerRunsTheCharacterStepsOfTheFrame)
{
    ASSERT_NE(ManagerGetViewProcs(), nullptr);
    AvCharDataSetStatValue(33, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharDataSetStatRate(33, AV_CHAR_STAT_HEALTH, 0.1f);
    ManagerUpdate(2.0f);
    AvCharStatBar bar{};
    AvCharDataGetStat(33, AV_CHAR_STAT_HEALTH, &bar);
    EXPECT_NEAR(bar.fraction, 0.7f, 1e-5f) << "records without a view tick too";

    CAvChar* a = Char(kAttacker);
    CAvChar* b = Char(kTarget);
    ManagerSetControlledAgent(kAttacker);
    EXPECT_TRUE(a->IsControlled());
    ManagerSetControlledAgent(kTarget);
    EXPECT_FALSE(a->IsControlled());
    EXPECT_TRUE(b->IsControlled());

    // An action on the placeholder waits (nothing updates it); after 30 s of clock and 5 s of
    // waiting the manager flushes it.
    AvTriggerUpdate(31.0f);
    AvCharQueueWorldCallback([](uint32_t) {}, 7);
    ManagerUpdate(0.01f);
    EXPECT_EQ(AvCharGetGlobalActionCount(), 1u);
    EXPECT_FALSE(Logged(u"Sequence queue congestion"));
    AvTriggerUpdate(5.5f);
    ManagerUpdate(0.01f);
    EXPECT_TRUE(Logged(u"Sequence queue congestion"));
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);

    AvCharShutdown();
    EXPECT_EQ(ManagerGetViewProcs(), nullptr);
    AvCharInit();
}

// Link objects hang on bones the model has (else on the fallback bone); the reuse flag keeps one
// per type and key, a char model's own scale wins, a faded object goes only while it still fades,
// and death takes everything but the auras.
TEST_F(AvCharTest, LinkObjectsAreReusedScaledFadedAndDroppedAtDeath)
{
    constexpr uint32_t kPropFile = 4820;
    mdlfile::Model m = IModel({{Key(kIdle), 2.0f, {}}});
    m.skeleton->actionPoints = {emtest::Point(AV_CHAR_BONE_MAIN_HAND, 0)};
    HModel model = Make(4819, m);
    for (int i = 0; i < 1000 && !ModelIsLoaded(model); ++i)
        Update(model, 0.01f);
    m_models.push_back(model);
    CAvChar* a = Char(kAttacker, model);
    PutStream(kPropFile, 2, mdlfile::Expanded(emtest::PlainModel()));
    ASSERT_TRUE(WaitUntil([&] { return ModelPreload(Name(kPropFile).c_str()); }));
    auto count = [&] {
        unsigned n = 0;
        for (auto* o = a->m_linkObjects.Head(); o; o = a->m_linkObjects.Next(o))
            ++n;
        return n;
    };

    // Bones: the hand the model has, the fallback for the one it lacks.
    EXPECT_EQ(a->GetLinkBone(AV_CHAR_LINK_HIT_ITEM, {}, false), (uint32_t)AV_CHAR_BONE_MAIN_HAND);
    EXPECT_EQ(a->GetLinkBone(AV_CHAR_LINK_PROP_PAIR, {}, true), (uint32_t)AV_CHAR_BONE_MAIN_HAND);
    EXPECT_EQ(a->GetLinkBone(AV_CHAR_LINK_PROP_PAIR, {}, false), (uint32_t)AV_CHAR_BONE_FALLBACK);
    EXPECT_EQ(a->GetLinkBone(2, {}, false), (uint32_t)AV_CHAR_BONE_FALLBACK);

    AvCharLinkObject* aura = a->AttachLinkObject(AV_CHAR_LINK_AURA, 5, kPropFile, 1.0f, AV_CHAR_LINK_ATTACH_REUSE);
    ASSERT_TRUE(aura);
    EXPECT_TRUE(aura->models[0] && !aura->models[1]);
    EXPECT_EQ(a->AttachLinkObject(AV_CHAR_LINK_AURA, 5, kPropFile, 1.0f, AV_CHAR_LINK_ATTACH_REUSE), aura);
    AvCharLinkObject* pair = a->AttachLinkObject(AV_CHAR_LINK_PROP_PAIR, 0, kPropFile, 2.0f, 0);
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->models[0] && pair->models[1]);
    EXPECT_FLOAT_EQ(ModelGetScale(pair->models[1]), 2.0f);
    EXPECT_EQ(count(), 2u);

    ModelSetScale(model, 1.3f);
    AvCharLinkObject* bundle = a->AttachLinkObject(AV_CHAR_LINK_BUNDLE, 2, kPropFile, 1.0f, 0);
    ASSERT_TRUE(bundle);
    EXPECT_FLOAT_EQ(ModelGetScale(bundle->models[0]), 1.3f) << "the char's scale, whatever was asked";

    // A fading object is neither reused nor detached again; its fade trigger removes it and not
    // the one attached meanwhile.
    bundle->fading = 1;
    AvCharLinkObject* again = a->AttachLinkObject(AV_CHAR_LINK_BUNDLE, 2, kPropFile, 1.0f, AV_CHAR_LINK_ATTACH_REUSE);
    ASSERT_TRUE(again);
    EXPECT_NE(again, bundle);
    a->OnLinkFaded(AV_CHAR_LINK_BUNDLE, 2);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(again->fading, 0u);
    a->OnLinkFaded(AV_CHAR_LINK_BUNDLE, 2);
    EXPECT_EQ(count(), 3u) << "nothing fades any more";

    // Without emitters a detach is at once; death keeps only the auras; the dead get nothing.
    a->DetachLinkObject(AV_CHAR_LINK_BUNDLE, 2);
    EXPECT_EQ(count(), 2u);
    AvCharSetStatus(kAttacker, CHAR_STATUS_DEAD);
    Step(0.01f);
    ASSERT_TRUE(a->IsDead());
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(a->m_linkObjects.Head(), aura);
    EXPECT_FALSE(a->AttachLinkObject(AV_CHAR_LINK_AURA, 6, kPropFile, 1.0f, 0));
}

// A carried prop comes by the character client's agent event 11 with its index: the table's row
// names the model, which hangs on the portrait point 0x8EBF (not the hand the model also has) and
// follows the model when it is built again; event 12 puts it down. An index the table has no row
// for is logged and carries nothing.
TEST_F(AvCharTest, ACarriedBundleHangsOnThePortraitPointAndAnUnknownPropIsLogged)
{
    const ConstNpcPropRow* row = ConstNpcPropGetData(0);
    ASSERT_TRUE(row) << "the content ships a bundle";
    EXPECT_EQ(row->id, 0u);
    EXPECT_FALSE(ConstNpcPropGetData(99));
    mdlfile::Model m = IModel({{Key(kIdle), 2.0f, {}}});
    m.skeleton->actionPoints = {emtest::Point(AV_CHAR_BONE_MAIN_HAND, 0), emtest::Point(AV_CHAR_BONE_FALLBACK, 0)};
    HModel model = Make(4840, m);
    for (int i = 0; i < 1000 && !ModelIsLoaded(model); ++i)
        Update(model, 0.01f);
    m_models.push_back(model);
    CAvChar* a = Char(kAttacker, model);
    PutStream(row->modelFileId[0], 2, mdlfile::Expanded(emtest::PlainModel()));
    const auto event = [&](uint32_t type, uint32_t value)
    {
        CharAgentViewCall call = {CHAR_AV_EVENT, kAttacker, {type, value, 0, 0}};
        AvCharOnCharCli(call);
    };
    const auto bundles = [&]
    {
        std::vector<AvCharLinkObject*> out;
        for (auto* o = a->m_linkObjects.Head(); o; o = a->m_linkObjects.Next(o))
            if (o->type == AV_CHAR_LINK_BUNDLE)
                out.push_back(o);
        return out;
    };

    event(11, 99);
    EXPECT_TRUE(Logged(u"no carried prop 99"));
    EXPECT_TRUE(bundles().empty());
    EXPECT_FALSE(AvCharHasBundle(kAttacker));

    event(11, 0);
    ASSERT_EQ(bundles().size(), 1u);
    AvCharLinkObject* bundle = bundles()[0];
    EXPECT_EQ(bundle->key, 0u);
    ASSERT_TRUE(bundle->models[0]);
    EXPECT_TRUE(ModelGetFlags(bundle->models[0]) & MODEL_FLAG_LINKED);
    char16_t file[64] = {};
    ModelGetFileName(bundle->models[0], 64, file);
    EXPECT_EQ(std::u16string(file), Name(row->modelFileId[0]));
    EXPECT_EQ(a->GetLinkBone(AV_CHAR_LINK_BUNDLE, bundle->models[0], false), (uint32_t)AV_CHAR_BONE_FALLBACK);
    EXPECT_TRUE(AvCharHasBundle(kAttacker));

    // A new model carries it again.
    HModel second = Make(4841, m);
    m_models.push_back(second);
    a->AttachModel(second, false);
    EXPECT_TRUE(bundles().empty()) << "what hung on the old model went with it";
    a->ReattachBundle();
    ASSERT_EQ(bundles().size(), 1u);

    event(12, 0);
    EXPECT_TRUE(bundles().empty());
    EXPECT_FALSE(AvCharHasBundle(kAttacker));
}

// Effect model requests wait while their file loads and are all made once it is there; a view
// that goes takes its waiting requests with it. A spark lies toward its source, on +x when the
// source stands on the char's own spot.
TEST_F(AvCharTest, EffectModelsWaitForTheirFilesAndSparksFaceTheirSource)
{
    constexpr uint32_t kEffectFile = 4830;
    CAvChar* a = Char(kAttacker);
    PutStream(kEffectFile, 2, mdlfile::Expanded(emtest::PlainModel()));
    for (int i = 0; i < 2; ++i)
    {
        AvCharPendingGhost* r = AvCharEffectModelNew(a, kEffectFile, 0, 0, AV_CHAR_GHOST_MODE_POINT);
        r->point[0] = 100.0f * (float)i;
        AvCharEffectModelStart(r);
    }
    EXPECT_EQ(AvGhostGetLiveCount() + AvCharCountPendingEffectModels(), 2u) << "none lost";
    ASSERT_TRUE(WaitUntil([&] {
        AvCharRetryEffectModels();
        return AvCharCountPendingEffectModels() == 0;
    }));
    EXPECT_EQ(AvGhostGetLiveCount(), 2u);

    AvCharPendingGhost* waiting = AvCharEffectModelNew(a, kEffectFile + 1, 0, 0, 0);
    PutStream(kEffectFile + 1, 2, mdlfile::Expanded(emtest::PlainModel()));
    AvCharEffectModelStart(waiting);
    ManagerDestroyAgent(a);
    EXPECT_EQ(AvCharCountPendingEffectModels(), 0u);

    struct Case
    {
        Vec3 at, source;
        Vec3 want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {15, 0, -45}},
        {{100, 100, 10}, {100, 200, 10}, {100, 115, -35}},
        {{0, 0, 0}, {-30, -40, 0}, {-9, -12, -45}},
    };
    for (const Case& c : cases)
    {
        const Vec3 p = AvCharHitSparkPoint(c.at, c.source, 30, 100);
        EXPECT_NEAR(p.x, c.want.x, 1e-4f);
        EXPECT_NEAR(p.y, c.want.y, 1e-4f);
        EXPECT_NEAR(p.z, c.want.z, 1e-4f);
    }
}

// An effect model whose file names a point of the char's model to hang on is linked there (one
// that names both hands, into both) and makes no ghost; any other is a ghost on the char, which
// follows it when the request or the file asks, and turns to a target that is a live agent when
// the file asks.
TEST_F(AvCharTest, EffectModelsHangInTheHandsTheyNameOrStandAsGhostsThatFollowAndFace)
{
    mdlfile::Model body = IModel({{Key(kIdle), 2.0f, {}}});
    body.skeleton->actionPoints = {emtest::Point(AV_CHAR_BONE_MAIN_HAND, 0), emtest::Point(AV_CHAR_BONE_OFF_HAND, 0)};
    CAvChar* a = Char(kAttacker, Model(4839, body));
    Char(kTarget);
    constexpr uint32_t kBothHands = 0x1D0CF4FE, kNotAnAgent = 99;
    constexpr uint32_t kFollowFile = 0x10, kFaceFile = 0x20;
    struct Case
    {
        const char* what;
        uint32_t key, fileFlags, mode, target;
        unsigned models; // models the char's links hold afterwards; 0: a ghost was made
        bool follows;
        uint32_t faces;
    } cases[] = {
        {"both hands", kBothHands, 0, AV_CHAR_GHOST_MODE_LINK, 0, 2, false, 0},
        {"one hand", AV_CHAR_BONE_MAIN_HAND, 0, AV_CHAR_GHOST_MODE_LINK, 0, 1, false, 0},
        {"a hand, not to be linked", AV_CHAR_BONE_MAIN_HAND, 0, 0, 0, 0, false, 0},
        {"no point named", 0, 0, AV_CHAR_GHOST_MODE_LINK, 0, 0, false, 0},
        {"a file that follows", 0, kFollowFile, AV_CHAR_GHOST_MODE_LINK, 0, 0, true, 0},
        {"a request that follows", 0, 0, AV_CHAR_GHOST_MODE_FOLLOW, 0, 0, true, 0},
        {"a file that faces, at an agent", 0, kFaceFile, AV_CHAR_GHOST_MODE_LINK, kTarget, 0, false, kTarget},
        {"a file that faces, at no agent", 0, kFaceFile, AV_CHAR_GHOST_MODE_LINK, kNotAnAgent, 0, false, 0},
        {"a target, a file that does not face", 0, 0, AV_CHAR_GHOST_MODE_LINK, kTarget, 0, false, 0},
    };
    uint32_t file = 4840;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mdlfile::Model m = emtest::PlainModel();
        m.skeleton->attachId = c.key;
        m.geometry->flags = c.fileFlags;
        PutStream(++file, 2, mdlfile::Expanded(m));
        ASSERT_TRUE(WaitUntil([&] { return ModelPreload(Name(file).c_str()); }));
        const unsigned ghosts = AvGhostGetLiveCount(), models = ModelGetLiveCount();
        AvCharPendingGhost* r = AvCharEffectModelNew(a, file, 0, 0, c.mode);
        r->target = c.target;
        AvCharEffectModelStart(r);
        EXPECT_EQ(AvCharCountPendingEffectModels(), 0u);
        if (c.models)
        {
            EXPECT_EQ(AvGhostGetLiveCount(), ghosts) << "no ghost";
            EXPECT_EQ(ModelGetLiveCount() - models, c.models);
            continue;
        }
        ASSERT_EQ(AvGhostGetLiveCount(), ghosts + 1);
        const AvGhost* ghost = AvGhostGetNewest();
        ASSERT_TRUE(ghost);
        EXPECT_EQ(ghost->followedAgent, c.follows ? kAttacker : 0u);
        EXPECT_EQ((ghost->flags & GHOST_FLAG_FACE_AGENT) != 0, c.faces != 0);
        EXPECT_EQ(ghost->secondAgent, c.faces);
        EXPECT_FALSE(ghost->flags & GHOST_FLAG_BEAM) << "the file is no beam";
        EXPECT_TRUE(ghost->flags & GHOST_FLAG_NO_PRELOAD);
    }
}

// A footstep leaves its footprint where the char stands when its model was not drawn; the
// controlled char gets the step effect of a surface that has one, and none in shallow water.
TEST_F(AvCharTest, FootstepsLeaveFootprintsAndTheControlledCharsStepEffects)
{
    AvFootprintInitialize();
    CAvChar* a = Char(kAttacker);
    AvFake().agents[kAttacker].x = 4000;
    AvFake().agents[kAttacker].y = 100;
    AvFake().surface = 4;
    PutStream(9167, 2, mdlfile::Expanded(emtest::PlainModel())); // the step effect of surface 4
    ManagerSetControlledAgent(kAttacker);
    Step(0.01f);
    auto effects = [] { return AvGhostGetLiveCount() + AvCharCountPendingEffectModels(); };
    const unsigned before = effects();
    a->OnFootstep(0);
    AvFootprintChunkInfo chunk{};
    EXPECT_TRUE(AvFootprintGetChunk(1, 0, &chunk)) << "at the char's own spot";
    EXPECT_EQ(chunk.footprints, 1u);
    EXPECT_EQ(effects(), before + 1);

    AvFake().waterLevel = -10; // heights grow downward: the char stands 10 below the surface
    AvFake().agents[kAttacker].x = 4100;
    Step(0.01f);
    EXPECT_TRUE(a->m_charFlags & AV_CHAR_FLAG_IN_WATER);
    EXPECT_FALSE(a->m_charFlags & AV_CHAR_FLAG_DEEP_WATER);
    a->OnFootstep(1);
    EXPECT_EQ(effects(), before + 1);
    EXPECT_TRUE(AvFootprintGetChunk(1, 0, &chunk));
    EXPECT_EQ(chunk.footprints, 2u);

    AvFake().waterLevel = 0;
    AvFake().agents[kAttacker].x = 4200;
    ManagerSetControlledAgent(kTarget);
    Step(0.01f);
    a->OnFootstep(0);
    EXPECT_EQ(effects(), before + 1) << "not the controlled char";
    AvFootprintShutdown();
}

// The player's own character walking leaves a print at each of its walk's footstep moments (the
// sequence's left and right foot events, every loop of the walk) and none while it stands; a foe
// walking the same way leaves none.
TEST_F(AvCharTest, TheOwnCharsWalkLeavesAPrintAtEachFootstepOfItsSequence)
{
    constexpr uint32_t kSelf = 6, kWalk = 0x365BE353;
    AvFootprintInitialize();
    MissionCliGetContext()->playerId = kSelf;
    HModel model = Model(4849, {{Key(kWalk), 1.0f, {{0.2f, 2}, {0.7f, 6}}}, {Key(kIdle), 2.0f, {}}});
    AvFake().agents[kAttacker] = {4000, 100, 0, {1, 0}, {0, 0}};
    AvFake().agents[kTarget] = {4000, 1100, 0, {1, 0}, {0, 0}};
    auto* own = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_OWN, kSelf);
    auto* foe = new CAvChar(kTarget, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, 0);
    for (CAvChar* view : {own, foe})
    {
        ManagerAddAgent(view);
        view->AttachModel(model, false);
    }
    ASSERT_TRUE(own->m_charFlags & AV_CHAR_FLAG_PLAYER_SELF);
    const auto prints = [] {
        unsigned n = 0;
        AvFootprintChunkInfo chunk{};
        for (int32_t cx = 0; cx < 4; ++cx)
            for (int32_t cy = 0; cy < 4; ++cy)
                if (AvFootprintGetChunk(cx, cy, &chunk))
                    n += chunk.footprints;
        return n;
    };
    // Frames of 0.05 s at the speed (units a second along +x), both drawn.
    const auto walk = [&](float seconds, float speed) {
        for (float t = 0; t < seconds - 0.025f; t += 0.05f)
        {
            for (uint32_t agent : {kAttacker, kTarget})
            {
                AvFake().agents[agent].velocity = {speed, 0};
                AvFake().agents[agent].x += speed * 0.05f;
            }
            Step(0.05f);
            TArray<HGrModel> list(8);
            own->Draw(false, 0.05f, &list);
            foe->Draw(false, 0.05f, &list);
        }
    };
    walk(0.2f, 100);
    EXPECT_EQ(own->m_animation, 17u) << "walking";
    EXPECT_EQ(prints(), 0u) << "before the first foot";
    walk(0.1f, 100); // 0.3 s
    EXPECT_EQ(prints(), 1u) << "the left foot, 0.2 s into the walk";
    walk(1.7f, 100); // 2.0 s
    EXPECT_EQ(prints(), 4u) << "both feet of two loops";
    walk(2.0f, 0);
    EXPECT_EQ(prints(), 4u) << "standing";
    MissionCliGetContext()->playerId = 0;
    AvFootprintShutdown();
}

// The player's own character marks the cells of the map it walks through (the travel marks the map
// windows draw); standing still, another player's walk and the walk of a character the player only
// watches mark nothing.
TEST_F(AvCharTest, ThePlayersOwnWalkLeavesTravelMarks)
{
    constexpr uint32_t kSelf = 6;
    AvFootprintInitialize();
    MissionCliGetContext()->playerId = kSelf;
    for (uint32_t agent : {kAttacker, kTarget})
        AvFake().agents[agent] = {100, 100, 0, {1, 0}, {0, 0}};
    auto* own = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_OWN, kSelf);
    ManagerAddAgent(own);
    ManagerAddAgent(new CAvChar(kTarget, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_OWN, kSelf + 1));
    ASSERT_TRUE(own->m_charFlags & AV_CHAR_FLAG_PLAYER_SELF);
    int width = 0, height = 0;
    const uint16_t* marks = AvGetTravelMarks(&width, &height);
    ASSERT_NE(marks, nullptr);
    ASSERT_GE(width, 5);
    ASSERT_GE(height, 5);
    // Agents at (x, y) moving or standing; the cells of 1152 units the frame leaves marked.
    const auto frame = [&](uint32_t agent, float x, float y, bool moving) {
        AvFake().agents[agent].x = x;
        AvFake().agents[agent].y = y;
        AvFake().agents[agent].velocity = {moving ? 150.0f : 0.0f, 0};
        Step(0.05f);
    };
    const auto marked = [&](int cx, int cy) { return marks[cy * width + cx] != 0; };
    frame(kAttacker, 600, 600, true);
    EXPECT_TRUE(marked(0, 0)) << "the own walk's first cell";
    frame(kAttacker, 1800, 600, true);
    EXPECT_TRUE(marked(1, 0)) << "the next cell along";
    frame(kAttacker, 1800, 600, false); // stops
    frame(kAttacker, 3000, 600, false);
    EXPECT_FALSE(marked(2, 0)) << "standing still";
    frame(kTarget, 600, 3000, true);
    EXPECT_FALSE(marked(0, 2)) << "another player's walk";
    ManagerSetObservedMarker(1); // the player watches: the own view is not what moves
    frame(kAttacker, 4200, 4200, true);
    EXPECT_FALSE(marked(3, 3)) << "while the player only watches";
    MissionCliGetContext()->playerId = 0;
    AvFootprintShutdown();
}

// Stepping into the water, the controlled char gets the splash and the wake of the map's kind of
// water, the wake playing its moving or standing sequence; other chars and unknown kinds get
// nothing, and staying in the water asks for nothing more.
TEST_F(AvCharTest, EnteringTheWaterTheControlledCharSplashesAndGetsTheWakeOfTheKindOfWater)
{
    for (uint32_t file : {43043u, 74047u})
        PutStream(file, 2, mdlfile::Expanded(emtest::PlainModel()));
    for (uint32_t file : {42631u, 74046u, 143790u})
        PutStream(file, 2, mdlfile::Expanded(IModel({{kWakeMoving, 1.0f, {}}, {kWakeStill, 1.0f, {}}})));
    struct Case
    {
        uint32_t kind;
        bool controlled, moving;
        unsigned effects;
        uint32_t wake, sequence;
    } cases[] = {
        {0, true, false, 0, 0, 0},
        {1, true, false, 2, 42631, kWakeStill},
        {2, true, true, 2, 74046, kWakeMoving},
        {3, true, false, 1, 143790, kWakeStill},
        {7, true, false, 0, 0, 0}, // a kind from the map file no table knows
        {1, false, false, 0, 0, 0},
    };
    auto effects = [] { return AvGhostGetLiveCount() + AvCharCountPendingEffectModels(); };
    uint32_t agent = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        AvFake().waterLevel = 0;
        AvFake().waterKind = c.kind;
        CAvChar* a = Char(++agent);
        auto frame = [&] {
            if (c.moving)
            {
                AvFake().agents[agent].x += 2; // walking on at 200 units a second
                AvFake().agents[agent].velocity = {200, 0};
            }
            Step(0.01f);
        };
        ManagerSetControlledAgent(c.controlled ? agent : kTarget);
        for (int i = 0; i < 10; ++i) // and the last case's splash has played
            frame();
        ASSERT_FALSE(a->m_charFlags & AV_CHAR_FLAG_IN_WATER);
        ASSERT_EQ((a->m_animFlags & AV_CHAR_ANIM_MOVING) != 0, c.moving);
        const unsigned before = effects();
        AvFake().waterLevel = -10; // heights grow downward: the char now stands below the surface
        frame();
        ASSERT_TRUE(a->m_charFlags & AV_CHAR_FLAG_IN_WATER);
        EXPECT_EQ(effects() - before, c.effects);
        ASSERT_TRUE(WaitUntil([] {
            ModelPreloadUpdate();
            AvCharRetryEffectModels();
            return AvCharCountPendingEffectModels() == 0;
        }));
        AvGhost* wake = AvGhostFindByAgent(agent);
        ASSERT_EQ(wake != nullptr, c.wake != 0);
        if (!wake)
            continue;
        char16_t name[16];
        ModelGetFileName(wake->model, 16, name);
        EXPECT_EQ(ExtractArchiveFileId(name, nullptr), c.wake);
        uint32_t sequence = 0, flags = 0;
        EXPECT_TRUE(ModelGetCurrentSequenceForTests(wake->model, &sequence, &flags));
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_TRUE(wake->flags & GHOST_FLAG_WATER_EFFECT);
        EXPECT_EQ(wake->followedAgent, agent);
    }
}

// Leaving the water before the wake's file has arrived drops the waiting wake, which would
// otherwise follow the char over dry land for good; its other waiting effects stay.
TEST_F(AvCharTest, LeavingTheWaterDropsAWakeStillWaitingForItsFile)
{
    CAvChar* a = Char(kAttacker);
    AvFake().waterLevel = -10;
    Step(0.01f);
    ASSERT_TRUE(a->m_charFlags & AV_CHAR_FLAG_IN_WATER);
    const unsigned before = AvCharCountPendingEffectModels();
    for (uint32_t ghostFlags : {(uint32_t)GHOST_FLAG_WATER_EFFECT, 0u})
    {
        AvCharPendingGhost* r = AvCharEffectModelNew(a, 42631, kWakeStill, INFINITY, 0);
        r->ghostFlags = ghostFlags;
        AvCharS().pendingGhosts.Link(r, LIST_LINK_BEFORE);
    }
    AvFake().waterLevel = 0;
    Step(0.01f);
    EXPECT_FALSE(a->m_charFlags & AV_CHAR_FLAG_IN_WATER);
    ASSERT_EQ(AvCharCountPendingEffectModels(), before + 1);
    const TList<AvCharPendingGhost>& list = AvCharS().pendingGhosts;
    for (const AvCharPendingGhost* r = list.Head(); r; r = list.Next(r))
        EXPECT_FALSE(r->ghostFlags & GHOST_FLAG_WATER_EFFECT);
}

// A player's name with its guild's tag: in an outpost the own guild's form, an allied guild with a
// value above 1 its own form; on other maps always the plain tagged form.
TEST(AvCharNameTest, TheGuildTagFormFollowsTheMapTheOwnGuildAndTheAlliance)
{
    struct Case
    {
        uint32_t mapKind;
        bool own, allied;
        uint32_t value;
        unsigned id;
    } cases[] = {
        {1, true, true, 5, 2067}, {2, false, true, 5, 2067}, {0, true, true, 5, 2068},  {0, false, true, 2, 32577},
        {0, false, true, 1, 2067}, {0, false, false, 5, 2067}, {0, true, false, 0, 2068},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvCharGuildNameString(c.mapKind, c.own, c.allied, c.value), c.id) << &c - cases;
}

// A player's shown name carries its guild's tag; the own-tag switch leaves it off the player's own
// character alone.
TEST_F(AvCharTest, TheOwnTagSwitchHidesTheGuildTagOfThePlayersOwnCharacterOnly)
{
    using namespace Realm;
    constexpr uint32_t kPlayer = 6, kGuild = 4;
    for (uint32_t agent : {kAttacker, kTarget})
        AvFake().agents[agent] = {100.0f * agent, 0, 0, {1, 0}, {0, 0}};
    auto* own = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, kPlayer);
    ManagerAddAgent(own);
    auto* other = new CAvChar(kTarget, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, kPlayer + 1);
    ManagerAddAgent(other);
    std::vector<Value> guild = {W(kGuild), B(std::vector<uint8_t>(16, 4)), T(u"Wardens"), T(u"TAG"), W(39)};
    for (uint32_t word = 0; word < 7; ++word)
        guild.push_back(W(10 + word));
    guild.insert(guild.end(), {W(0), W(0), W(0)});
    ASSERT_TRUE(m_session->Send(288, guild));
    ASSERT_NE(GuildCliGetGuildTag(kGuild), nullptr);
    for (CAvChar* view : {own, other})
    {
        ASSERT_NE(view->m_data, nullptr);
        view->m_data->guild = kGuild;
    }
    ManagerSetControlledAgent(kAttacker);
    const auto shown = [](CAvChar* view) {
        const uint16_t* text = view->GetDisplayName();
        return text ? CodedReadSegment(text).id : 0u;
    };
    const uint16_t* plain = CharCliAgentGetName(kAttacker);
    ASSERT_NE(plain, nullptr);
    const unsigned ownName = CodedReadSegment(plain).id;
    const unsigned tagged = shown(own);
    EXPECT_NE(tagged, ownName) << "the tag is shown while the switch is off";
    EXPECT_EQ(shown(other), tagged);
    CharCliSetHideOwnGuildTag(true);
    EXPECT_EQ(shown(own), ownName) << "the own character's plain name";
    EXPECT_EQ(shown(other), tagged) << "another player's tag stays";
    ManagerSetControlledAgent(kTarget);
    EXPECT_EQ(shown(own), tagged) << "no longer the player's own";
    CharCliSetHideOwnGuildTag(false);
    ManagerDestroyAgent(own);
    ManagerDestroyAgent(other);
}

// In an outpost another player's name is pale blue while fewer than two players are linked to the
// player its link names (message 177), deeper blue from two on; the player's own name is green.
TEST_F(AvCharTest, AnotherPlayersNameColourInOutpostsFollowsItsLinkRecord)
{
    using namespace Realm;
    constexpr uint32_t kSelf = 5, kOther = 6, kThird = 7, kLeader = 8;
    MissionCliGetContext()->playerId = kSelf;
    MissionCliGetContext()->map = 0;
    AvMapStart();
    for (uint32_t agent : {kAttacker, kTarget})
        AvFake().agents[agent] = {100.0f * agent, 0, 0, {1, 0}, {0, 0}};
    auto* own = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_OWN, kSelf);
    ManagerAddAgent(own);
    auto* other = new CAvChar(kTarget, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_OWN, kOther);
    ManagerAddAgent(other);
    ASSERT_TRUE(m_session->Send(176, {W(kLeader), W(0)})); // the leader's entry
    EXPECT_EQ(other->GetNameColor(false), 0xFF9BBEFFu) << "no link";
    ASSERT_TRUE(m_session->Send(177, {W(kOther), W(kLeader)}));
    EXPECT_EQ(other->GetNameColor(false), 0xFF9BBEFFu) << "one linked";
    ASSERT_TRUE(m_session->Send(177, {W(kThird), W(kLeader)}));
    EXPECT_EQ(other->GetNameColor(false), 0xFF6060FFu) << "two linked";
    EXPECT_EQ(own->GetNameColor(false), 0xFF40FF40u);
    ASSERT_TRUE(m_session->Send(177, {W(kThird), W(0)}));
    EXPECT_EQ(other->GetNameColor(false), 0xFF9BBEFFu) << "one left";
    AvMapStop();
    MissionCliGetContext()->playerId = 0;
    ManagerDestroyAgent(own);
    ManagerDestroyAgent(other);
}

// A player's title line: in an outpost, the displayed tier's name with its points, in the name
// colour dimmed to three quarters; none elsewhere, for a tier the client does not know, or for an
// NPC.
TEST_F(AvCharTest, APlayersTitleLineShowsItsDisplayedTierInOutposts)
{
    using namespace Realm;
    constexpr uint32_t kPlayer = 6;
    auto* view = new CAvChar(kAttacker, AV_VIEW_TYPE_CHAR, 0, CHAR_ALLEGIANCE_HOSTILE, kPlayer);
    ManagerAddAgent(view);
    CAvChar* npc = Char(kTarget);
    ASSERT_TRUE(m_session->Send(243, {W(3), W(0), W(250), T(std::u16string(1, (char16_t)(0x100 + 30)))}));
    ASSERT_TRUE(m_session->Send(244, {W(kPlayer), W(3)}));
    MissionCliGetContext()->map = 0;
    AvLabel title = {};
    view->GetLabels(nullptr, &title);
    ASSERT_NE(title.text, nullptr);
    const CodedSegment line = CodedReadSegment(title.text);
    EXPECT_EQ(line.id, 11u) << "the plain style of the player's appearance";
    const uint32_t c = view->GetNameColor(false);
    EXPECT_EQ(title.color, (c & 0xFF000000u) | (((c >> 16) & 0xFF) * 3 / 4) << 16 | (((c >> 8) & 0xFF) * 3 / 4) << 8 |
                               ((c & 0xFF) * 3 / 4));
    EXPECT_EQ(title.extra, 0u);

    npc->GetLabels(nullptr, &title);
    EXPECT_EQ(title.text, nullptr);
    MissionCliGetContext()->map = 1;
    view->GetLabels(nullptr, &title);
    EXPECT_EQ(title.text, nullptr) << "on a game map";
    MissionCliGetContext()->map = 0;
    ASSERT_TRUE(m_session->Send(244, {W(kPlayer), W(9)}));
    view->GetLabels(nullptr, &title);
    EXPECT_EQ(title.text, nullptr) << "a tier never described";
}

TEST_F(AvCharTest, TheNameLabelIsTheDisplayNameInTheNameColour)
{
    CAvChar* a = Char(kAttacker);
    AvLabel name = {}, title = {};
    title.text = (const uint16_t*)1;
    a->GetLabels(&name, &title);
    ASSERT_NE(name.text, nullptr) << "a char's plate needs its name";
    const CodedSegment alive = CodedReadSegment(name.text);
    const uint16_t* own = CharCliAgentGetName(kAttacker);
    EXPECT_EQ(alive.id, CodedReadSegment(own).id);
    EXPECT_EQ(name.color, a->GetNameColor(false));
    EXPECT_EQ(name.groupColor, (a->GetNameColor(false) & 0xFFFFFF) | 0xC0000000u);
    EXPECT_EQ(name.force, 0u);
    EXPECT_EQ(title.text, nullptr) << "no title line";

    // A dead NPC is named dead, its own name nested.
    a->m_charFlags |= AV_CHAR_FLAG_DEAD;
    a->GetLabels(&name, nullptr);
    const CodedSegment dead = CodedReadSegment(name.text);
    EXPECT_EQ(dead.id, AV_STRING_DEAD_NAME);
    ASSERT_EQ(dead.nestedSegments.size(), 1u);
    EXPECT_EQ(dead.nestedSegments[0].id, alive.id);
    ManagerDestroyAgent(a);
}
