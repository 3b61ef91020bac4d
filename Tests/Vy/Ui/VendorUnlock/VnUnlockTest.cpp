// The unlock pages: how an unlock is paid (an account unlock first, else points), the cost and
// summary texts, and the skill, hero and component pages on a game connection (the server's
// lists, the cost of the selection, the results); the customiser's page on the player's items; the
// skill trainer's page (its offer, its cost line, learning settled by the skill's arrival).
#include "Engine/Agent/Agent.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmPeer.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/Ui/FormProbe.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Vendor/Vendor.h"
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlTextMlLocal.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgDeploy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Realm;

namespace
{

std::u16string ICoded(const uint16_t* coded)
{
    std::u16string out;
    while (coded && *coded != TERM_FINAL)
        out.push_back((char16_t)*coded++);
    return out;
}

std::u16string ICodedOf(const TArray<char16_t>& text)
{
    std::u16string out(text.Ptr(), text.Count());
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

VnUnlockCounts ICounts(std::initializer_list<uint32_t> remaining)
{
    VnUnlockCounts c;
    uint32_t type = 0;
    for (uint32_t n : remaining)
        c.remaining[type++] = n;
    return c;
}

// The name of an unlock type as the account's feature table gives it.
uint32_t ITypeNameText(uint32_t type)
{
    const uint32_t features[] = {5, 36, 4, 2, 3};
    return ConstAccountGetFeatureName(features[type]);
}

std::u16string ILine(uint32_t type, uint32_t count)
{
    const uint32_t name = ITypeNameText(type);
    TArray<uint16_t> nameText;
    TextEncodeIntoNoArgs(&nameText, name ? name : 3);
    return ICoded(TextEncodeStringArgs(1065, TEXT_PARAM_NUMBER_FIRST, count, TEXT_PARAM_CODED_FIRST, nameText.Ptr(), 0u));
}

std::u16string IJoin(uint32_t text, const std::u16string& a, const std::u16string& b)
{
    std::u16string first = a, second = b;
    first.push_back(0);
    second.push_back(0);
    return ICoded(TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, (const uint16_t*)first.c_str(),
                                       TEXT_PARAM_CODED_FIRST + 1, (const uint16_t*)second.c_str(), 0u));
}

std::u16string ISummary(const std::u16string& inner)
{
    std::u16string s = inner;
    s.push_back(0);
    return ICoded(TextEncodeStringArgs(1066, TEXT_PARAM_CODED_FIRST, (const uint16_t*)s.c_str(), 0u));
}

} // namespace

TEST(VnUnlockRules, AnAccountUnlockPaysBeforePoints)
{
    struct Row
    {
        uint32_t kind;
        VnUnlockCounts counts;
        uint32_t cost, points;
        bool affordable;
        uint32_t byType;
    };
    const uint32_t none = VN_UNLOCK_TYPE_NONE;
    const Row rows[] = {
        // Type 1 serves both item kinds once their own type is used up.
        {VN_COST_ITEM_TYPE0, ICounts({0, 1, 0, 0, 0}), 500, 0, true, 1},
        {VN_COST_ITEM_OTHER, ICounts({0, 1, 0, 0, 0}), 500, 0, true, 1},
        {VN_COST_ITEM_TYPE0, ICounts({2, 1, 0, 0, 0}), 500, 0, true, 0},
        {VN_COST_ITEM_OTHER, ICounts({2, 1, 3, 0, 0}), 500, 0, true, 2},
        {VN_COST_ITEM_TYPE0, ICounts({0, 0, 0, 1, 1}), 500, 499, false, none},
        {VN_COST_ITEM_OTHER, ICounts({0, 0, 0, 0, 0}), 500, 500, true, none},
        // Skills: type 3, elite skills type 4, never another type.
        {VN_COST_SKILL, ICounts({1, 1, 1, 1, 0}), 1000, 0, true, 3},
        {VN_COST_SKILL, ICounts({1, 1, 1, 0, 1}), 1000, 999, false, none},
        {VN_COST_SKILL_ELITE, ICounts({0, 0, 0, 1, 0}), 3000, 2999, false, none},
        {VN_COST_SKILL_ELITE, ICounts({0, 0, 0, 0, 1}), 3000, 0, true, 4},
        {VN_COST_SKILL_ELITE, ICounts({0, 0, 0, 0, 0}), 3000, 0xFFFFFFFF, true, none},
        // Nothing to unlock.
        {VN_COST_NONE, ICounts({1, 1, 1, 1, 1}), 0, 0xFFFFFFFF, false, none},
    };
    for (const Row& r : rows)
    {
        const VnUnlockPay pay = VnUnlockCanPay(r.kind, r.cost, r.points, r.counts);
        EXPECT_EQ(pay.affordable, r.affordable) << r.kind << " " << r.points;
        EXPECT_EQ(pay.byType, r.byType) << r.kind << " " << r.points;
    }
}

TEST(VnUnlockRules, AComponentsCostKindByTheTypeItFits)
{
    struct Row
    {
        bool component;
        uint32_t fits, kind;
    };
    const Row rows[] = {
        {true, 0, VN_COST_ITEM_TYPE0},  {true, 2, VN_COST_ITEM_OTHER},  {true, 24, VN_COST_ITEM_OTHER},
        {true, 35, VN_COST_ITEM_OTHER}, {true, 41, VN_COST_ITEM_OTHER}, {true, 42, VN_COST_NONE},
        {true, 1, VN_COST_NONE},        {true, 34, VN_COST_NONE},       {true, 46, VN_COST_NONE},
        {false, 0, VN_COST_NONE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnUnlockItemCostKind(r.component, r.fits), r.kind) << r.component << " " << r.fits;
    // The skill page asks for a profession's skills with the profession in the second byte.
    EXPECT_EQ(VnUnlockSkillListWord(9), 0x10090000u);
    EXPECT_EQ(VnUnlockSkillListWord(0x1FF), 0x10FF0000u);
}

TEST(VnUnlockRules, CostTexts)
{
    TArray<uint16_t> name1;
    TextEncodeIntoNoArgs(&name1, ITypeNameText(1) ? ITypeNameText(1) : 3);
    TArray<uint16_t> name4;
    TextEncodeIntoNoArgs(&name4, ITypeNameText(4) ? ITypeNameText(4) : 3);
    struct Row
    {
        bool pointsMode;
        uint32_t kind, value;
        VnUnlockCounts counts;
        std::u16string text;
    };
    const Row rows[] = {
        {true, VN_COST_NONE, 1234, ICounts({}), ICoded(TextEncodeStringArgs(1070, TEXT_PARAM_NUMBER_FIRST, 1234u, 0u))},
        {false, VN_COST_NONE, 1000, ICounts({1, 1, 1, 1, 1}), ICoded(TextEncodeString(3))},
        {false, VN_COST_ITEM_TYPE0, 750, ICounts({0, 1, 0, 0, 0}),
         ICoded(TextEncodeStringArgs(1074, TEXT_PARAM_NUMBER_FIRST, 1u, TEXT_PARAM_CODED_FIRST, name1.Ptr(), 0u))},
        {false, VN_COST_ITEM_OTHER, 750, ICounts({0, 1, 0, 0, 0}),
         ICoded(TextEncodeStringArgs(1074, TEXT_PARAM_NUMBER_FIRST, 1u, TEXT_PARAM_CODED_FIRST, name1.Ptr(), 0u))},
        {false, VN_COST_ITEM_OTHER, 750, ICounts({}), ICoded(TextEncodeStringArgs(1075, TEXT_PARAM_NUMBER_FIRST, 750u, 0u))},
        {false, VN_COST_SKILL_ELITE, 3000, ICounts({0, 0, 0, 0, 2}),
         ICoded(TextEncodeStringArgs(1080, TEXT_PARAM_NUMBER_FIRST, 1u, TEXT_PARAM_CODED_FIRST, name4.Ptr(), 0u))},
        {false, VN_COST_SKILL, 1000, ICounts({0, 0, 0, 0, 2}), ICoded(TextEncodeStringArgs(1081, TEXT_PARAM_NUMBER_FIRST, 1000u, 0u))},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ICoded(VnUnlockCostText(r.pointsMode, r.kind, r.value, r.counts)), r.text) << r.kind << " " << r.value;
}

TEST(VnUnlockRules, SummaryJoinsTheRemainingTypesHighestFirst)
{
    std::u16string open = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"<c=@Quest>", 0u));
    std::u16string close = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u));
    const auto marked = [&](const std::u16string& line) { return open + u'\x0002' + line + u'\x0002' + close; };
    struct Row
    {
        uint32_t kind;
        VnUnlockCounts counts;
        std::u16string text;
    };
    const Row rows[] = {
        {VN_COST_NONE, ICounts({}), ISummary(ICoded(TextEncodeString(3)))},
        {VN_COST_NONE, ICounts({0, 0, 2, 0, 0}), ISummary(ILine(2, 2))},
        {VN_COST_NONE, ICounts({0, 0, 2, 0, 7}), ISummary(IJoin(1067, ILine(4, 7), ILine(2, 2)))},
        {VN_COST_NONE, ICounts({1, 0, 2, 0, 7}), ISummary(IJoin(1068, ILine(4, 7), IJoin(1069, ILine(2, 2), ILine(0, 1))))},
        {VN_COST_NONE, ICounts({1, 1, 1, 1, 1}),
         ISummary(IJoin(1068, ILine(4, 1),
                        IJoin(1068, ILine(3, 1), IJoin(1068, ILine(2, 1), IJoin(1069, ILine(1, 1), ILine(0, 1))))))},
        // The type the highlighted kind draws on is marked.
        {VN_COST_ITEM_TYPE0, ICounts({1, 0, 2, 0, 7}),
         ISummary(IJoin(1068, ILine(4, 7), IJoin(1069, ILine(2, 2), marked(ILine(0, 1)))))},
        {VN_COST_SKILL_ELITE, ICounts({0, 0, 2, 0, 7}), ISummary(IJoin(1067, marked(ILine(4, 7)), ILine(2, 2)))},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ICoded(VnUnlockSummaryText(r.kind, r.counts)), r.text) << r.kind;
}

namespace
{

// The interface with a drawing device (UiFixture) joined to the server's end of a loopback game
// connection: the game clients' contexts are made by the fixture's property context, since the
// clients register before it.
class VendorPageTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        GameClientsRegisterOnce();
        UiFixture::SetUp();
        const uint8_t seed[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
        m_conn = MsgConnCreate(nullptr, 0, INotify, MSG_KEY_PARAM_BYTES, MSG_KEY_PARAMS.bytes, sizeof(seed), seed);
        MsgConnSetOutputForTests(m_conn, IOutput, this);
        unsigned publicBytes = 0;
        const uint8_t* pub = MsgConnGetPublic(m_conn, &publicBytes);
        std::vector<uint8_t> keyPacket = {0, (uint8_t)(publicBytes + 2)};
        keyPacket.insert(keyPacket.end(), pub, pub + publicBytes);
        m_peer.Input(keyPacket.data(), keyPacket.size());
        const std::vector<uint8_t>& reply = m_peer.KeyReply();
        MsgConnReceive(m_conn, reply.data(), (unsigned)reply.size(), this);
        GcGameCmdSetConnForTests(m_conn);
    }

    void TearDown() override
    {
        GcGameCmdSetConnForTests(nullptr);
        MsgConnDestroy(m_conn, false, 0);
        UiFixture::TearDown();
    }

public:
    bool Send(uint16_t id, const std::vector<Value>& values)
    {
        std::vector<uint8_t> bytes;
        if (!m_peer.Send(id, values, &bytes))
            return false;
        const bool ok = MsgConnReceive(m_conn, bytes.data(), (unsigned)bytes.size(), this) != 0;
        Step();
        return ok;
    }

    std::vector<Message> Sent()
    {
        MsgConnFlush(m_conn);
        std::vector<Message> out;
        out.swap(m_peer.Received());
        return out;
    }

    // The account's features: {feature, total, used}.
    void Feature(uint32_t feature, uint32_t total, uint32_t used)
    {
        ASSERT_TRUE(Send(15, {W(feature), W(total), W(used)}));
    }
    void Points(int32_t delta) { ASSERT_TRUE(Send(238, {W(VN_UNLOCK_POINTS_STAT), W((uint32_t)delta)})); }
    // The player (5) controls a living character (agent 40) of the given profession: what the
    // character client asks before it sends a deal (the mission client, which names the player,
    // is not told).
    void Control(uint32_t profession)
    {
        const auto bits = [](float f) {
            uint32_t b;
            memcpy(&b, &f, 4);
            return b;
        };
        const uint32_t inf = bits(INFINITY), team = 0x7EA3;
        AgentSetWorldRect({0, 0, 10000, 10000});
        ASSERT_TRUE(Send(31, {W(1000)}));
        ASSERT_TRUE(Send(242, {W(team)}));
        ASSERT_TRUE(Send(89, {W(5), W(40), W(0), W(1), W(0), W(0), T(u"Ayla Vern")}));
        ASSERT_TRUE(Send(32, {W(40), W(CHAR_CLASS_PLAYER_BASE + 5), W(VY_AGENTDEF_CHAR), W(0), WS({bits(1000), bits(1000)}), W(0),
                              WS({bits(1), bits(0)}), W(0), W(bits(200)), W(bits(1)), W(bits(20)), W(team), W(bits(0)), W(0), W(0),
                              W(0), W(0), WS({0, 0}), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)}));
        ASSERT_TRUE(Send(34, {W(40), W(1)}));
        ASSERT_TRUE(Send(183, {W(40), W(profession), W(0), W(0)}));
    }

    // A detailed single item (value 10) of the given name and data flags.
    void Item(uint32_t item, const char16_t* label, uint32_t flags = 0)
    {
        const std::u16string name = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, label, 0u));
        ASSERT_TRUE(Send(0x161, {W(item), W(0x1000), W(2), W(0), W(0), W(0), W(0), W(flags), W(10), W(0), W(1), T(name), W(0)}));
    }

private:
    static int INotify(void*, unsigned) { return 1; }
    static void IOutput(void* param, const void* data, unsigned bytes)
    {
        ((VendorPageTest*)param)->m_peer.Input((const uint8_t*)data, bytes);
    }

    MsgConn* m_conn = nullptr;
    Peer m_peer{SessionServerRecv(), SessionServerSend(), 0x5eed};
};

// A skill without a counterpart, elite or not.
uint32_t ISkill(bool elite, uint32_t after = 0)
{
    for (uint32_t s = after + 1; s < SKILLS; ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (row->name && row->counterpart == SKILLS && ((row->flags & SKILLFLAG_ELITE) != 0) == elite)
            return s;
    }
    return 0;
}

struct SkillPage
{
    std::vector<uintptr_t> record = {CHAR_TRANSACTION_UNLOCK_SKILL, 2, 0, 0, 0, 0};
    unsigned page = 0;

    SkillPage()
    {
        page = FrameCreate(0, 0, 0x5601, VnUnlockSkillProc, (uintptr_t)record.data(), nullptr);
        FrameSetRect(page, {0, 0}, {560, 620});
    }
    ~SkillPage() { FrameDestroy(page); }
    unsigned Child(uint32_t code) const { return FrameGetChild(page, code); }
    void Select(uint32_t skill, uint32_t flags) const
    {
        const GmSkListEntry entry = {skill, flags};
        FrameNotifyParent(Child(4), GM_SKLIST_NOTIFY_SELECTION, (uintptr_t)&entry, 0);
    }
    std::u16string CostText() const
    {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(Child(6), 0), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return ICodedOf(text);
    }
    uint32_t CostColour() const
    {
        uint32_t colour = 0;
        FrameSendMsg(FrameGetChild(Child(6), 0), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
        return colour;
    }
};

} // namespace

TEST_F(VendorPageTest, SkillPageListsSelectsAndPays)
{
    VendorPageTest& s = *this; // the server's side, read as a session
    const uint32_t plain = ISkill(false), elite = ISkill(true), unlocked = ISkill(false, plain);
    ASSERT_NE(plain, 0u);
    ASSERT_NE(elite, 0u);
    SkillPage p;
    ASSERT_NE(p.page, 0u);
    // Ten profession buttons in the order of the row.
    const uint32_t professions[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
    for (uint32_t code = 8; code <= 17; ++code)
        EXPECT_EQ(FrameSendMsg(p.Child(code), 95, 0, 0), professions[code - 8]) << code;
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
    EXPECT_FALSE(FrameIsShown(p.Child(6)));

    // Choosing a profession clears the list and renames it (its request reaches the realm in the
    // realm's own tests: the client sends message 59 only for a living character).
    const GmSkListEntry stale = {plain, 0};
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_ADD, (uintptr_t)&stale, 0);
    FrameSendMsg(p.Child(17), CTLBTN_MSG_CLICK, 0, 0);
    uint32_t empty = 0;
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_IS_EMPTY, 0, (uintptr_t)&empty);
    EXPECT_TRUE(empty);
    uint32_t checked = 0;
    FrameSendMsg(p.Child(8), CTLBTN_MSG_CLICK, 0, 0);
    FrameSendMsg(p.Child(17), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    EXPECT_FALSE(checked);

    // The server's lists: the unlocked first, then the others.
    ASSERT_TRUE(s.Send(224, {W(0), BW({unlocked})}));
    ASSERT_TRUE(s.Send(224, {W(1), BW({plain, elite})}));
    ASSERT_TRUE(s.Send(225, {W(CHAR_TRANSACTION_UNLOCK_SKILL)}));
    uint32_t copies = 0;
    for (const uint32_t skill : {plain, elite, unlocked})
    {
        FrameSendMsg(p.Child(4), GM_SKLIST_MSG_COPY_COUNT, skill, (uintptr_t)&copies);
        EXPECT_EQ(copies, 1u) << skill;
    }

    // An unlocked skill: no cost, nothing to do.
    p.Select(unlocked, 5);
    EXPECT_FALSE(FrameIsShown(p.Child(6)));
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));

    // An elite skill with 2999 points: 3000 in red, then affordable at 3000 without reselecting.
    s.Points(2999);
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_SELECT, elite, 0);
    p.Select(elite, 0);
    EXPECT_TRUE(FrameIsShown(p.Child(6)));
    EXPECT_EQ(p.CostText(), ICoded(TextEncodeStringArgs(1081, TEXT_PARAM_NUMBER_FIRST, 3000u, 0u)));
    EXPECT_EQ(p.CostColour(), 0xFFFC423Bu);
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
    s.Points(1);
    EXPECT_EQ(p.CostColour(), 0xFFFFEAB8u);
    // One remaining elite unlock pays whatever the points; a points change recolours but keeps
    // the text, which changes only with the cost or the kind.
    s.Feature(45, 1, 0);
    s.Points(-3000);
    EXPECT_EQ(p.CostColour(), 0xFFFFEAB8u);
    EXPECT_TRUE(FrameIsEnabled(p.Child(1)));
    EXPECT_EQ(p.CostText(), ICoded(TextEncodeStringArgs(1081, TEXT_PARAM_NUMBER_FIRST, 3000u, 0u)));
    s.Feature(45, 1, 1);

    // A plain skill costs 1000 or a skill unlock (type 3: features 44 and 2).
    s.Points(1000);
    p.Select(plain, 0);
    EXPECT_EQ(p.CostText(), ICoded(TextEncodeStringArgs(1081, TEXT_PARAM_NUMBER_FIRST, 1000u, 0u)));
    ASSERT_TRUE(FrameIsEnabled(p.Child(1)));
    FrameSendMsg(p.Child(1), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
    // Points arriving while the request is out keep the button disabled.
    s.Points(5);
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
    // Refused: the error text in a box, the button back.
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_UNLOCK_SKILL), W(5)}));
    EXPECT_NE(p.Child(3), 0u);
    EXPECT_TRUE(FrameIsEnabled(p.Child(1)));
    // A failure while nothing is pending is ignored.
    const unsigned box = p.Child(3);
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_UNLOCK_SKILL), W(6)}));
    EXPECT_EQ(p.Child(3), box);

    // The account learns of the unlock: the entry is marked even without a request.
    ASSERT_TRUE(s.Send(28, {W(plain), W(0)}));
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_COPY_COUNT, plain, (uintptr_t)&copies);
    EXPECT_EQ(copies, 1u);
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_SELECT, plain, 0);
    GmSkListEntry now = {};
    FrameSendMsg(p.Child(4), GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&now);
    EXPECT_EQ(now.skillId, plain);
    EXPECT_EQ(now.flags, 5u);
}

namespace
{

struct Page
{
    std::vector<uintptr_t> record;
    unsigned page = 0;

    Page(uint32_t service, FrameProc proc) : record{service, 2, 0, 0, 0, 0}
    {
        page = FrameCreate(0, 0, 0x5602, proc, (uintptr_t)record.data(), nullptr);
        FrameSetRect(page, {0, 0}, {560, 620});
    }
    ~Page()
    {
        if (page)
            FrameDestroy(page);
    }
    unsigned Child(uint32_t code) const { return FrameGetChild(page, code); }
};

std::u16string ITextOf(unsigned text)
{
    TArray<char16_t> coded;
    FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&coded);
    return ICodedOf(coded);
}

CtlTextMlState ITextMlBase(unsigned text)
{
    CtlTextMlState base;
    FrameSendMsg(text, CTLTEXTML_MSG_GET_BASE, 0, (uintptr_t)&base);
    return base;
}

uint32_t IColourOf(unsigned text)
{
    uint32_t colour = 0;
    FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
    return colour;
}

// A hero of the table with the given cost in points (0: none).
uint32_t IHeroCosting(uint32_t cost)
{
    for (uint32_t hero = 1; hero < 38; ++hero)
        if (ConstHeroGetClientData(hero)->cost == cost)
            return hero;
    return 0;
}

} // namespace

TEST_F(VendorPageTest, HeroPageShowsCostsUnlocksAndFailures)
{
    VendorPageTest& s = *this;
    const uint32_t hero = IHeroCosting(3000), other = IHeroCosting(3000) + 1;
    ASSERT_NE(hero, 0u);
    Page p(14, VnUnlockHeroProc);
    ASSERT_NE(p.page, 0u);
    // Two offers, the second already unlocked and with a model file (its record's word 6); a hero
    // past the table is logged and left out.
    ASSERT_TRUE(s.Send(120, {W(14), W(3), W(hero), W(3), W(0), W(0), W(0), W(other), W(5), W(0), W(916700), W(1), W(38), W(1),
                             W(0), W(0), W(0)}));
    // The heroes scroll in a view over the list.
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(p.Child(3), 1));
    ASSERT_NE(list, 0u);
    const unsigned entry = CtlFrameListGetItemFrameId(list, hero), owned = CtlFrameListGetItemFrameId(list, other);
    ASSERT_NE(entry, 0u);
    ASSERT_NE(owned, 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 38), 0u);
    EXPECT_EQ(ITextOf(FrameGetChild(owned, 2)), ICoded(TextEncodeString(1076)));
    EXPECT_EQ(IColourOf(FrameGetChild(owned, 2)), 0xFFA0A0A0u);
    EXPECT_EQ(ITextOf(FrameGetChild(entry, 2)), ICoded(TextEncodeStringArgs(4, TEXT_PARAM_NUMBER_FIRST, 3000u, 0u)));

    // The unlocked hero: named as owned in grey, nothing to do. (The doll takes its model on the
    // interface's clock.)
    evtest::IRunInContext([&] { FrameSendMsg(list, 102, other, 0); });
    Step();
    TArray<uint16_t> otherName;
    TextAppendCodedInto(&otherName, TextEncodeString(ConstHeroGetClientData(other)->name));
    EXPECT_EQ(ITextOf(p.Child(2)), ICoded(TextEncodeStringArgs(54559, TEXT_PARAM_CODED_FIRST, otherName.Ptr(), 0u)));
    EXPECT_EQ(IColourOf(p.Child(2)), 0xFFA0A0A0u);
    EXPECT_FALSE(FrameIsEnabled(p.Child(4)));
    // The detail shows the hero's figure on the doll, and its description in a scrolling view.
    const unsigned detail = FrameGetChild(p.Child(3), 0);
    GmDollStateForTests doll = {};
    ASSERT_TRUE(GmDollGetStateForTests(FrameGetChild(detail, 0), &doll));
    EXPECT_TRUE(doll.model);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 0)));
    EXPECT_EQ(ITextOf(CtlViewGetPageFrame(FrameGetChild(detail, 3))),
              ICoded(TextEncodeString(ConstHeroGetClientData(other)->description)));
    EXPECT_EQ(FrameGetTextHeight(FrameGetChild(detail, 2)), FrameTextStyleGetHeight(7));

    // 2999 points against 3000: red and disabled; one more point enables it without reselecting.
    // This hero's record names no model: no doll.
    s.Points(2999);
    evtest::IRunInContext([&] { FrameSendMsg(list, 102, hero, 0); });
    Step();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, 0)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 3)));
    EXPECT_EQ(ITextOf(p.Child(2)), ICoded(TextEncodeStringArgs(54516, TEXT_PARAM_NUMBER_FIRST, 3000u, 0u)));
    EXPECT_EQ(IColourOf(p.Child(2)), 0xFFFC423Bu);
    EXPECT_FALSE(FrameIsEnabled(p.Child(4)));
    s.Points(1);
    EXPECT_EQ(IColourOf(p.Child(2)), 0xFFF0F0F0u);
    EXPECT_TRUE(FrameIsEnabled(p.Child(4)));
    EXPECT_EQ(ITextOf(p.Child(1)), ICoded(TextEncodeStringArgs(1070, TEXT_PARAM_NUMBER_FIRST, 3000u, 0u)));

    // A double click presses Unlock; a refusal shows its text and gives the button back.
    FrameNotifyParent(entry, 9, hero, 0);
    EXPECT_FALSE(FrameIsEnabled(p.Child(4)));
    ASSERT_TRUE(s.Send(198, {W(14), W(5)}));
    EXPECT_NE(p.Child(6), 0u);
    EXPECT_TRUE(FrameIsEnabled(p.Child(4)));

    // Done: the entry turns grey and unlocked while it stays selected.
    FrameSendMsg(p.Child(4), CTLBTN_MSG_CLICK, 0, 0);
    ASSERT_TRUE(s.Send(204, {W(14)}));
    EXPECT_EQ(ITextOf(FrameGetChild(entry, 2)), ICoded(TextEncodeString(1076)));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, hero);
    EXPECT_FALSE(FrameIsEnabled(p.Child(4)));
    EXPECT_EQ(IColourOf(p.Child(2)), 0xFFA0A0A0u);
    // The hero's figure goes with the page, on the interface's clock.
    evtest::IRunInContext([&] { FrameDestroy(p.page); });
    Step();
    p.page = 0;
}

// The hero list keeps the detail panel (at most 150 high) along its bottom while it has twice
// that height, else hides it; an entry keeps its highlight between its top and bottom edges, one
// unit in, and its cost at the right, 4 in from the sides and 3 from the top and bottom.
TEST_F(VendorPageTest, HeroListAndEntriesLayOutInTheirMargins)
{
    VendorPageTest& s = *this;
    const uint32_t hero = IHeroCosting(3000);
    Page p(14, VnUnlockHeroProc);
    ASSERT_TRUE(s.Send(120, {W(14), W(1), W(hero), W(3), W(0), W(0), W(0)}));
    const unsigned heroList = p.Child(3), detail = FrameGetChild(heroList, 0);
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(heroList, 1));
    evtest::IRunInContext([&] { FrameSendMsg(list, 102, hero, 0); });
    Step();

    const Rect l = FrameGetOuterRect(heroList), d = FrameGetOuterRect(detail);
    const Rect v = FrameGetOuterRect(FrameGetChild(heroList, 1));
    ASSERT_GE(l.y1 - l.y0, 300.0f);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_EQ(d.y0, l.y0);
    EXPECT_EQ(d.y1 - d.y0, 150.0f);
    EXPECT_EQ(d.x0, l.x0);
    EXPECT_EQ(d.x1, l.x1);
    EXPECT_EQ(v.y0, d.y1);
    EXPECT_EQ(v.y1, l.y1);

    const unsigned entry = CtlFrameListGetItemFrameId(list, hero);
    const Rect e = FrameGetOuterRect(entry), light = FrameGetOuterRect(FrameGetChild(entry, 3));
    const Rect cost = FrameGetOuterRect(FrameGetChild(entry, 2)), name = FrameGetOuterRect(FrameGetChild(entry, 0));
    EXPECT_EQ(e.y1 - e.y0, 2 * FrameGetTextHeight(entry) + 6);
    EXPECT_EQ(light.x0, e.x0);
    EXPECT_EQ(light.x1, e.x1);
    EXPECT_EQ(light.y0, e.y0 + 1);
    EXPECT_EQ(light.y1, e.y1 - 1);
    EXPECT_EQ(cost.x1, e.x1 - 4);
    EXPECT_FLOAT_EQ((cost.y0 + cost.y1) / 2, (e.y0 + e.y1) / 2);
    EXPECT_EQ(name.x0, e.x0 + 4);
    EXPECT_EQ(name.x1, cost.x0 - 4);
    EXPECT_EQ(name.y0, e.y0 + 3);
    EXPECT_EQ(name.y1, e.y1 - 3);

    // A list less than twice the panel's height drops the panel and keeps every unit for the
    // heroes.
    FrameSetRect(p.page, {0, 0}, {560, 300});
    Step();
    const Rect shortList = FrameGetOuterRect(heroList);
    ASSERT_LT(shortList.y1 - shortList.y0, 300.0f);
    EXPECT_FALSE(FrameIsShown(detail));
    const Rect shortView = FrameGetOuterRect(FrameGetChild(heroList, 1));
    EXPECT_EQ(shortView.y0, shortList.y0);
    EXPECT_EQ(shortView.y1, shortList.y1);
}

namespace
{

// A detailed component: an unlock cost (code 614, 0 once unlocked) and the item type it fits
// (code 603's argument).
void IComponent(VendorPageTest& s, uint32_t item, uint32_t cost, uint32_t fits, uint32_t type = 8)
{
    const uint32_t codes[2] = {614u << 20 | cost, 603u << 20 | fits << 8};
    const std::u16string name = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Part", 0u));
    ASSERT_TRUE(s.Send(0x161, {W(item), W(1), W(type), W(0), W(0), W(0), W(0), W(0), W(10), W(0), W(1), T(name), W(2),
                               W(codes[0]), W(codes[1])}));
}

} // namespace

TEST_F(VendorPageTest, ItemPageGroupsSelectsAndReplacesAnUnlockedComponent)
{
    VendorPageTest& s = *this;
    const uitest::KitForms forms; // the group header's row
    Page p(15, VnUnlockItemProc);
    ASSERT_NE(p.page, 0u);
    // The type-0 button starts checked.
    uint32_t checked = 0;
    FrameSendMsg(p.Child(9), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    EXPECT_TRUE(checked);
    EXPECT_EQ(FrameSendMsg(p.Child(20), 95, 0, 0), 40u);
    // Every type's button names the kinds of upgrade that fit it.
    for (uint32_t code = 9; code <= 20; ++code)
        EXPECT_TRUE(FrameHasTip(p.Child(code))) << code;

    IComponent(s, 0x401, 750, 0);
    IComponent(s, 0x402, 0, 0);
    IComponent(s, 0x403, 500, 0);
    IComponent(s, 0x404, 500, 0, 2); // not a component
    ASSERT_TRUE(s.Send(132, {BW({0x401, 0x402, 0x403, 0x404})}));
    ASSERT_TRUE(s.Send(133, {W(15)}));
    const unsigned groups = CtlViewGetPageFrame(p.Child(5)); // the groups scroll in a view
    const unsigned group = CtlFrameListGetItemFrameId(groups, 0);
    ASSERT_NE(group, 0u);
    EXPECT_NE(FrameGetChild(group, 0), 0u); // the header of profession 0
    const unsigned items = FrameGetChild(group, 1);
    EXPECT_TRUE(FrameIsShown(items));
    EXPECT_NE(CtlFrameListGetItemFrameId(items, 0x401), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(items, 0x404), 0u);
    // The group's header stands across its top (y grows upward), the list under it.
    Step();
    const Rect g = FrameGetOuterRect(group), header = FrameGetOuterRect(FrameGetChild(group, 0));
    EXPECT_EQ(header.y1, g.y1);
    EXPECT_GT(header.y1 - header.y0, 0.0f);
    EXPECT_LE(FrameGetOuterRect(items).y1, header.y0);
    EXPECT_GT(FrameGetOuterRect(items).y1 - FrameGetOuterRect(items).y0, 0.0f);
    // The unlocked one carries its tag.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(items, 0x402), 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(items, 0x401), 4)));

    // An unlocked component: shown, no cost, nothing to do.
    FrameSendMsg(items, 102, 0x402, 0);
    EXPECT_FALSE(FrameIsShown(p.Child(7)));
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));

    // A locked one of type 0 at 750 points.
    s.Points(750);
    FrameSendMsg(items, 102, 0x401, 0);
    EXPECT_TRUE(FrameIsShown(p.Child(7)));
    EXPECT_EQ(ITextOf(FrameGetChild(p.Child(7), 0)), ICoded(TextEncodeStringArgs(1075, TEXT_PARAM_NUMBER_FIRST, 750u, 0u)));
    ASSERT_TRUE(FrameIsEnabled(p.Child(1)));
    uint32_t shown = 0;
    FrameSendMsg(p.Child(4), 88 /* the entry's item */, 0, (uintptr_t)&shown);
    EXPECT_EQ(shown, 0x401u);

    // Unlocked: the server replaces the item by its unlocked form, which keeps the place and the
    // selection.
    FrameSendMsg(p.Child(1), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
    IComponent(s, 0x405, 0, 0);
    ASSERT_TRUE(s.Send(206, {W(0x401), W(0x405)}));
    ASSERT_TRUE(s.Send(204, {W(15)}));
    EXPECT_EQ(CtlFrameListGetItemFrameId(items, 0x401), 0u);
    uint32_t first = 0;
    EXPECT_NE(CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_FIRST, 0, &first), 0u);
    EXPECT_EQ(first, 0x405u);
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(items, &selected));
    EXPECT_EQ(selected, 0x405u);
    EXPECT_FALSE(FrameIsShown(p.Child(7)));
    EXPECT_FALSE(FrameIsEnabled(p.Child(1)));
}

TEST_F(VendorPageTest, CustomiserListsCustomisableItemsAndFollowsGoldAndTheResult)
{
    VendorPageTest& s = *this;
    const std::u16string name = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Blade", 0u));
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    // A single blade of a customisable kind, a stack of two of that kind, a plain item.
    const struct
    {
        uint32_t item, flags, count;
    } items[] = {{100, 0x2000000, 1}, {101, 0x2000000, 2}, {102, 0, 1}};
    for (const auto& i : items)
        ASSERT_TRUE(s.Send(0x161, {W(i.item), W(0x1000), W(2), W(0), W(0), W(0), W(0), W(i.flags), W(10), W(0), W(i.count),
                                   T(name), W(0)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
    for (uint32_t slot = 0; slot < 3; ++slot)
        ASSERT_TRUE(s.Send(0x13e, {W(7), W(items[slot].item), W(1), W(slot)}));
    ASSERT_TRUE(s.Send(0x140, {W(7), W(50)}));

    const VnBagFlagStore flags = {[](uint32_t) { return 1u; }, [](uint32_t, uint32_t) {}};
    VnSetBagFlagStore(&flags);
    std::vector<uintptr_t> record = {CHAR_TRANSACTION_CUSTOMIZE, 2, 100, 0, 0, 0};
    const unsigned page = FrameCreate(0, 0, 0x5603, VnCustomizeProc, (uintptr_t)record.data(), nullptr);
    ASSERT_NE(page, 0u);
    FrameSetRect(page, {0, 0}, {480, 440});
    const unsigned pane = FrameGetChild(page, 3), button = FrameGetChild(page, 1), detail = FrameGetChild(page, 2);
    // Only the single customisable blade shows; being the first shown row, it is selected.
    std::vector<uint32_t> listed;
    for (uint32_t item : {100u, 101u, 102u})
    {
        uint32_t shown = 0;
        FrameSendMsg(pane, VN_INV_MSG_ROW_SHOWN, item, (uintptr_t)&shown);
        if (shown)
            listed.push_back(item);
    }
    EXPECT_EQ(listed, (std::vector<uint32_t>{100}));

    // Selected with 50 gold against 100: disabled; gold arriving enables it without reselecting.
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_FALSE(FrameIsEnabled(button));
    ASSERT_TRUE(s.Send(0x140, {W(7), W(60)}));
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameSendMsg(button, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    // A refusal shows its text; the button comes back.
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_CUSTOMIZE), W(5)}));
    EXPECT_NE(FrameGetChild(page, 5), 0u);
    EXPECT_TRUE(FrameIsEnabled(button));

    // Done: the item carries its owner's text; it stays listed, greyed and labelled, and cannot be
    // customised again.
    FrameSendMsg(button, CTLBTN_MSG_CLICK, 0, 0);
    ASSERT_TRUE(s.Send(0x13a, {W(100), T(u"Ayla")}));
    ASSERT_TRUE(s.Send(204, {W(CHAR_TRANSACTION_CUSTOMIZE)}));
    unsigned row = 0;
    FrameSendMsg(pane, VN_INV_MSG_ROW, 100, (uintptr_t)&row);
    ASSERT_NE(row, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, 5)));
    EXPECT_EQ(ITextMlBase(FrameGetChild(row, 3)).textColor, 0xFFA0A0A0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameDestroy(page);
    VnSetBagFlagStore(nullptr);
}

TEST_F(VendorPageTest, SellPageOffersTheWholeStackSellsTheChosenQuantityAndAsksFirstForAMarkedItem)
{
    VendorPageTest& s = *this;
    const std::u16string name = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Hide", 0u));
    s.Control(1);
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    // A stack of 20 worth 8 each, a worthless single item, and an item whose data flags ask first.
    const struct
    {
        uint32_t item, flags, value, count;
    } items[] = {{100, 0, 8, 20}, {101, 0, 0, 1}, {102, 0x10, 10, 1}};
    for (const auto& i : items)
        ASSERT_TRUE(s.Send(0x161, {W(i.item), W(0x1000), W(2), W(0), W(0), W(0), W(0), W(i.flags), W(i.value), W(0),
                                   W(i.count), T(name), W(0)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
    for (uint32_t slot = 0; slot < 3; ++slot)
        ASSERT_TRUE(s.Send(0x13e, {W(7), W(items[slot].item), W(1), W(slot)}));

    const VnBagFlagStore flags = {[](uint32_t) { return 1u; }, [](uint32_t, uint32_t) {}};
    VnSetBagFlagStore(&flags);
    std::vector<uintptr_t> record = {CHAR_TRANSACTION_SELL, 2, 0, 0, 0, 0};
    const unsigned page = FrameCreate(0, 0, 0x5604, VnSellProc, (uintptr_t)record.data(), nullptr);
    ASSERT_NE(page, 0u);
    FrameSetRect(page, {0, 0}, {480, 440});
    const unsigned pane = FrameGetChild(page, 3), sell = FrameGetChild(page, 1), detail = FrameGetChild(page, 2);
    const auto select = [&](uint32_t item) {
        unsigned row = 0;
        FrameSendMsg(pane, VN_INV_MSG_ROW, item, (uintptr_t)&row);
        ASSERT_NE(row, 0u) << item;
        FrameNotifyParent(row, 8, item, 0);
    };
    const auto goldShown = [](unsigned entry) { return ITextOf(FrameGetChild(FrameGetChild(entry, 4), 2)); };
    const auto number = [](uint32_t n) { return ICoded(TextEncodeStringArgs(4, TEXT_PARAM_NUMBER_FIRST, n, 0u)); };

    // The stack's row shows its count and the price of all of it; the detail offers the whole
    // stack for 160.
    unsigned row = 0;
    FrameSendMsg(pane, VN_INV_MSG_ROW, 100, (uintptr_t)&row);
    ASSERT_NE(row, 0u);
    EXPECT_EQ(ITextOf(FrameGetChild(row, 5)), ICoded(TextEncodeStringArgs(1044, TEXT_PARAM_NUMBER_FIRST, 20u, 0u)));
    EXPECT_EQ(goldShown(row), number(160));
    select(100);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_TRUE(FrameIsEnabled(sell));
    const unsigned edit = FrameGetChild(detail, 6);
    ASSERT_NE(edit, 0u);
    uint32_t quantity = 0;
    FrameSendMsg(edit, VN_QUANTITY_MSG_GET, 0, (uintptr_t)&quantity);
    EXPECT_EQ(quantity, 20u);
    EXPECT_EQ(goldShown(detail), number(160));
    // Five of them: 40, and that is what Sell asks for, at once (nothing marks the item).
    FrameSendMsg(edit, VN_QUANTITY_MSG_SET_VALUE, 5, 0);
    FrameNotifyParent(edit, VN_NOTIFY_QUANTITY, 5, 0);
    EXPECT_EQ(goldShown(detail), number(40));
    s.Sent();
    FrameSendMsg(sell, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(FrameGetChild(page, 6), 0u);
    bool sent = false;
    for (const Message& m : s.Sent())
        if (m.id == 77 && m.values.size() >= 7 && m.values[0].words == std::vector<uint32_t>{CHAR_TRANSACTION_SELL})
        {
            sent = true;
            std::vector<uint32_t> given(m.values[2].bytes.size() / 4);
            memcpy(given.data(), m.values[2].bytes.data(), given.size() * 4);
            EXPECT_EQ(given, std::vector<uint32_t>{100});
            EXPECT_EQ(m.values[3].bytes, std::vector<uint8_t>{5});
            EXPECT_EQ(m.values[1].words, std::vector<uint32_t>{0});
            EXPECT_EQ(m.values[4].words, std::vector<uint32_t>{40});
        }
    EXPECT_TRUE(sent);
    ASSERT_TRUE(s.Send(204, {W(CHAR_TRANSACTION_SELL)}));

    // The marked item is asked about first; choosing the worthless one closes the question and
    // leaves Sell disabled.
    select(102);
    FrameSendMsg(sell, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_NE(FrameGetChild(page, 6), 0u);
    for (const Message& m : s.Sent())
        EXPECT_NE(m.id, 77u);
    select(101);
    EXPECT_EQ(FrameGetChild(page, 6), 0u);
    EXPECT_FALSE(FrameIsEnabled(sell));
    FrameDestroy(page);
    VnSetBagFlagStore(nullptr);
}

namespace
{

// What the inventory pane told its page, and the bag flags it kept.
struct PaneLog
{
    std::vector<uint32_t> selections; // 0: cleared
    std::vector<uint32_t> doubleClicks;
    std::map<uint32_t, uint32_t> flags;
    std::set<uint32_t> hidden;
};
PaneLog s_pane;

uintptr_t IPaneParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId == VN_INV_NOTIFY_SELECTION)
            s_pane.selections.push_back(n.wparam ? *(const uint32_t*)n.wparam : 0);
        else if (n.notifyId == VN_INV_NOTIFY_DOUBLE_CLICK)
            s_pane.doubleClicks.push_back((uint32_t)n.wparam);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

const VnBagFlagStore PANE_FLAGS = {[](uint32_t flag) { return s_pane.flags.count(flag) ? s_pane.flags[flag] : 1u; },
                                   [](uint32_t flag, uint32_t value) { s_pane.flags[flag] = value; }};

} // namespace

TEST_F(VendorPageTest, InventoryPaneShowsTheChosenBagsAndKeepsOneRowSelected)
{
    VendorPageTest& s = *this;
    s_pane = {};
    s_pane.flags = {{61, 1}, {62, 1}, {63, 1}};
    s_pane.hidden = {102};
    VnSetBagFlagStore(&PANE_FLAGS);
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    for (uint32_t item : {90u, 100u, 101u, 102u, 103u})
        s.Item(item, item == 90 ? u"Satchel" : u"Blade");
    // The backpack (bag 1, no bag item of its own) in slot 0 and a satchel (bag 2, item 90) in slot
    // 1; slot 2 is empty though its flag is on.
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(1), W(2), W(4), W(90)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(100), W(1), W(0)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(101), W(1), W(1)}));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(102), W(2), W(0)}));

    const unsigned parent = FrameCreate(0, 0, 0x5604, IPaneParentProc, 0, nullptr);
    const VnPlayerInvCreate create = {0, [](uint32_t item, uintptr_t) { return s_pane.hidden.count(item) != 0; }, 0, VnItemProc};
    const unsigned pane = FrameCreate(parent, 0, 3, VnPlayerInventoryProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(pane, 0u);
    FrameSetRect(parent, {0, 0}, {420, 400});
    FrameSetRect(pane, {0, 0}, {420, 400});
    const unsigned bags = FrameGetChild(pane, VN_INV_CHILD_BAGS);
    const auto on = [&](uint32_t section) {
        uint32_t value = 9;
        FrameSendMsg(bags, VN_BAG_SELECT_MSG_IS_ON, section, (uintptr_t)&value);
        return value;
    };
    const auto row = [&](uint32_t item) {
        unsigned frame = 0;
        FrameSendMsg(pane, VN_INV_MSG_ROW, item, (uintptr_t)&frame);
        return frame;
    };
    const auto shown = [&](uint32_t item) {
        uint32_t value = 9;
        FrameSendMsg(pane, VN_INV_MSG_ROW_SHOWN, item, (uintptr_t)&value);
        return value;
    };

    // Without the equipped style only the bags in use show; an empty slot's button is off and
    // disabled whatever its flag says. The first shown row was selected as it was added.
    EXPECT_EQ((std::vector<uint32_t>{on(VN_SECTION_EQUIPPED), on(0), on(1), on(2)}), (std::vector<uint32_t>{0, 1, 1, 0}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(bags, 2)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(bags, 0)));
    EXPECT_EQ(s_pane.selections, (std::vector<uint32_t>{100}));
    // The hidden item has a row that does not show.
    EXPECT_NE(row(102), 0u);
    EXPECT_EQ((std::vector<uint32_t>{shown(100), shown(102), shown(999)}), (std::vector<uint32_t>{1, 0, 0}));

    // A click selects, a double click also tells the page.
    FrameNotifyParent(row(101), 8, 101, 0); // the entry's click
    FrameNotifyParent(row(101), 9, 101, 0); // and double click
    EXPECT_EQ(s_pane.selections, (std::vector<uint32_t>{100, 101}));
    EXPECT_EQ(s_pane.doubleClicks, (std::vector<uint32_t>{101}));

    // The selected last row of the backpack goes: nothing follows it that shows (the satchel's
    // only row is hidden), so the selection goes back to the row before it.
    ASSERT_TRUE(s.Send(0x14d, {W(7), W(101)}));
    EXPECT_EQ(row(101), 0u);
    EXPECT_EQ(s_pane.selections.back(), 100u);

    // Turning the backpack off keeps that in its flag and leaves nothing shown to select.
    FrameSendMsg(FrameGetChild(bags, 0), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(on(0), 0u);
    EXPECT_EQ(s_pane.flags[61], 0u);
    EXPECT_EQ(s_pane.selections.back(), 0u);

    // An item the filter lets through again shows, but is not selected by itself; a new row is
    // selected while nothing is.
    s_pane.hidden.clear();
    ASSERT_TRUE(s.Send(0x139, {W(102), W(1)}));
    EXPECT_EQ(shown(102), 1u);
    EXPECT_EQ(s_pane.selections.back(), 0u);
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(103), W(2), W(1)}));
    EXPECT_EQ(s_pane.selections.back(), 103u);
    // Back on, the backpack's row shows with the selection left where it is.
    const size_t selections = s_pane.selections.size();
    FrameSendMsg(FrameGetChild(bags, 0), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(on(0), 1u);
    EXPECT_EQ(s_pane.flags[61], 1u);
    EXPECT_EQ(s_pane.selections.size(), selections);

    // The satchel is taken away while it holds the selection: the selection moves on (back to the
    // backpack) and its button turns off and cannot be pressed.
    ASSERT_TRUE(s.Send(0x14e, {W(7), W(2)}));
    EXPECT_EQ(on(1), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(bags, 1)));
    EXPECT_EQ(s_pane.selections.back(), 100u);
    FrameDestroy(parent);
    VnSetBagFlagStore(nullptr);
}

TEST_F(VendorPageTest, ItemEntryDescribesItsItemInTheDetailAndGivesRowsTheItemTooltip)
{
    VendorPageTest& s = *this;
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    s.Item(100, u"Blade");
    const auto descriptionOf = [](unsigned entry) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPageFrame(FrameGetChild(entry, 2)), &coded);
        return ICodedOf(coded);
    };
    const uint16_t* itemName = nullptr;
    const uint16_t* info = nullptr;
    ItemCliGetNameAndInfoSimple(100, 77, 0, &itemName, &info);
    const std::u16string expected = ICoded(info && *info ? info : TextEncodeString(1));

    // Created empty, neither shows anything nor carries a tooltip (an item tooltip needs an item).
    const unsigned row = FrameCreate(0, 0, 0x5605, VnItemProc, 0, nullptr);
    const unsigned detail = FrameCreate(0, 0x1000, 0x5606, VnItemProc, 0, nullptr);
    ASSERT_NE(row, 0u);
    ASSERT_NE(detail, 0u);
    EXPECT_FALSE(FrameHasTip(row));
    EXPECT_EQ(FrameGetChild(row, 2), 0u); // a row has no description
    ASSERT_NE(FrameGetChild(detail, 2), 0u);

    const uint32_t item = 100;
    FrameSendMsg(row, 89, (uintptr_t)&item, 0);
    FrameSendMsg(detail, 89, (uintptr_t)&item, 0);
    EXPECT_TRUE(FrameHasTip(row));
    EXPECT_FALSE(FrameHasTip(detail));
    EXPECT_EQ(descriptionOf(detail), expected);
    // Cleared, the entry reads back no item but keeps its texts.
    FrameSendMsg(detail, 86, 0, 0);
    uint32_t shown = 9;
    FrameSendMsg(detail, 88, 0, (uintptr_t)&shown);
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(descriptionOf(detail), expected);
    FrameDestroy(row);
    FrameDestroy(detail);
}

TEST_F(VendorPageTest, TheNameLineIsMarkedUpTextAndAnUnlockedComponentsNameLosesItsColourButNotItsDescription)
{
    VendorPageTest& s = *this;
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    s.Item(100, u"Blade");
    const auto coded = [](unsigned text) {
        TArray<char16_t> out;
        CtlTextMlGetCodedText(text, &out);
        return ICodedOf(out);
    };
    const auto fetched = [](uint32_t flags, bool description) {
        const uint16_t* name = nullptr;
        const uint16_t* info = nullptr;
        ItemCliGetNameAndInfoSimple(100, flags, 0, &name, &info);
        const uint16_t* text = description ? (info && *info ? info : TextEncodeString(1)) : name;
        return text ? ICoded(text) : std::u16string();
    };
    const uint32_t item = 100;
    // A plain entry shows the name of flags 77, in marked-up text with effect 16; the detail's
    // name takes text style 7.
    const unsigned row = FrameCreate(0, 0, 0x5608, VnItemProc, (uintptr_t)&item, nullptr);
    const unsigned detail = FrameCreate(0, 0x1000, 0x5609, VnItemProc, (uintptr_t)&item, nullptr);
    for (const unsigned entry : {row, detail})
    {
        const unsigned name = FrameGetChild(entry, 3);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(coded(name), fetched(77, false)) << entry;
        EXPECT_EQ(ITextMlBase(name).textEffects, 16u) << entry;
    }
    EXPECT_EQ(FrameGetTextHeight(FrameGetChild(detail, 3)), FrameTextStyleGetHeight(7));

    // The component is unlocked (no unlock cost): its name is fetched without colouring, while
    // the detail's description is still the one of the plain flags.
    ASSERT_NE(fetched(76, false), fetched(77, false));
    const unsigned unlocked = FrameCreate(0, 0x1000, 0x560a, VnUnlockItemEntryProc, (uintptr_t)&item, nullptr);
    EXPECT_EQ(coded(FrameGetChild(unlocked, 3)), fetched(76, false));
    EXPECT_EQ(coded(CtlViewGetPageFrame(FrameGetChild(unlocked, 2))), fetched(77, true));
    EXPECT_EQ(ITextMlBase(FrameGetChild(unlocked, 3)).textColor, 0xFFF0F0F0u);
    FrameDestroy(row);
    FrameDestroy(detail);
    FrameDestroy(unlocked);
}

// Each page applies its form once its children are made, and so do the panes and edits it holds.
TEST_F(VendorPageTest, EachPageAppliesItsForm)
{
    const uitest::FormProbe forms({u"VnBuy", u"VnCraft", u"VnCustomize", u"VnLearnSkill", u"VnSell", u"VnTradeBuy",
                                   u"VnTradeSell", u"VnPlayerInventory", u"VnQuantity"});
    const uint32_t goods[] = {501};
    struct Row
    {
        FrameProc proc;
        std::vector<uintptr_t> record;
        const char* form;
    };
    const Row rows[] = {
        {VnBuyProc, {CHAR_TRANSACTION_BUY, 2, 0, 0, 0, 1, (uintptr_t)goods}, "VnBuy"},
        {VnCraftProc, {CHAR_TRANSACTION_CRAFT, 2, 0, 0, 0, 1, (uintptr_t)goods}, "VnCraft"},
        {VnCustomizeProc, {CHAR_TRANSACTION_CUSTOMIZE, 2, 0, 0, 0, 0, 0}, "VnCustomize"},
        {VnLearnSkillProc, {CHAR_TRANSACTION_LEARN_SKILL, 2, 0, 0, 0, 0, 0}, "VnLearnSkill"},
        {VnSellProc, {CHAR_TRANSACTION_SELL, 2, 0, 0, 0, 0, 0}, "VnSell"},
        {VnTradeBuyProc, {CHAR_TRANSACTION_TRADE_BUY, 2, 0, 0, 11, 10, 0}, "VnTradeBuy"},
        {VnTradeSellProc, {CHAR_TRANSACTION_TRADE_SELL, 2, 0, 0, 11, 10, 0}, "VnTradeSell"},
    };
    uint32_t code = 0x5720;
    for (const Row& r : rows)
    {
        const unsigned page = FrameCreate(0, 0, code++, r.proc, (uintptr_t)r.record.data(), nullptr);
        ASSERT_NE(page, 0u) << r.form;
        EXPECT_EQ(forms.Of(page), r.form);
        if (r.proc == VnBuyProc)
        {
            // Its detail's quantity edit.
            EXPECT_EQ(forms.Of(FrameGetChild(FrameGetChild(page, 4), VN_ITEM_CHILD_QUANTITY)), "VnQuantity");
        }
        if (r.proc == VnSellProc)
        {
            // Its player-inventory pane.
            EXPECT_EQ(forms.Of(FrameGetChild(page, 3)), "VnPlayerInventory");
        }
        FrameDestroy(page);
    }
}

// Each entry applies the form of its kind and style once its children are made: the plain entry
// only with its own-form style; a trader's sold good by whether its item is sold in stacks; a
// component by whether it is unlocked (no unlock cost, as every item here).
TEST_F(VendorPageTest, EachEntryAppliesTheFormOfItsKindAndStyle)
{
    VendorPageTest& s = *this;
    s.Item(100, u"Blade");
    s.Item(101, u"Arrows", VN_ITEM_DATA_STACKABLE);
    const uitest::FormProbe forms({u"VnItem", u"VnItem-Detail", u"VnBuy-Item", u"VnBuy-Item-Detail", u"VnSell-Item",
                                   u"VnSell-Item-Detail", u"VnTradeBuy-Item", u"VnTradeBuy-Item-Detail", u"VnTradeSell-Item",
                                   u"VnTradeSell-Item-NonStackable", u"VnTradeSell-Item-Detail", u"VnCustomize-Item",
                                   u"VnCustomize-Item-Detail", u"VnUnlockItem-Item", u"VnUnlockItem-Item-Detail",
                                   u"VnUnlockItem-Item-Unlocked", u"VnUnlockItem-Item-Unlocked-Detail"});
    constexpr uint32_t OWN_FORM = 0x2000, DETAIL = 0x1000;
    struct Row
    {
        const char* what;
        FrameProc proc;
        uint32_t styles, item;
        const char* form;
    };
    const Row rows[] = {
        {"plain row", VnItemProc, 0, 100, ""},
        {"plain detail", VnItemProc, DETAIL, 100, ""},
        {"row of its own form", VnItemProc, OWN_FORM, 100, "VnItem"},
        {"detail of its own form", VnItemProc, OWN_FORM | DETAIL, 100, "VnItem-Detail"},
        {"merchant's good", VnBuyItemProc, 0, 100, "VnBuy-Item"},
        {"merchant's detail", VnBuyItemProc, DETAIL, 100, "VnBuy-Item-Detail"},
        {"item to sell", VnSellItemProc, 0, 100, "VnSell-Item"},
        {"item to sell in detail", VnSellItemProc, DETAIL, 100, "VnSell-Item-Detail"},
        {"trader's good", VnTradeBuyItemProc, 0, 100, "VnTradeBuy-Item"},
        {"trader's detail", VnTradeBuyItemProc, DETAIL, 100, "VnTradeBuy-Item-Detail"},
        {"single item for the trader", VnTradeSellItemProc, 0, 100, "VnTradeSell-Item-NonStackable"},
        {"stack for the trader", VnTradeSellItemProc, 0, 101, "VnTradeSell-Item"},
        {"stack for the trader in detail", VnTradeSellItemProc, DETAIL, 101, "VnTradeSell-Item-Detail"},
        {"item to customise", VnCustomizeItemProc, 0, 100, "VnCustomize-Item"},
        {"item to customise in detail", VnCustomizeItemProc, DETAIL, 100, "VnCustomize-Item-Detail"},
        {"unlocked component", VnUnlockItemEntryProc, 0, 100, "VnUnlockItem-Item-Unlocked"},
        {"unlocked component in detail", VnUnlockItemEntryProc, DETAIL, 100, "VnUnlockItem-Item-Unlocked-Detail"},
    };
    uint32_t code = 0x5700;
    for (const Row& r : rows)
    {
        const unsigned entry = FrameCreate(0, r.styles, code++, r.proc, (uintptr_t)&r.item, nullptr);
        ASSERT_NE(entry, 0u) << r.what;
        EXPECT_EQ(forms.Of(entry), r.form) << r.what;
        FrameDestroy(entry);
    }
}

TEST_F(VendorPageTest, AFormulaShowsOneCostPerMaterialForTheQuantity)
{
    // A formula of two or three materials from the tables.
    uint32_t formula = ITEM_FORMULAS;
    const ConstItemFormula* row = nullptr;
    for (uint32_t f = 0; f < ITEM_FORMULAS && !row; ++f)
    {
        const ConstItemFormula* r = ConstItemGetFormula(f);
        if (r && r->components >= 2 && r->components <= 3)
            formula = f, row = r;
    }
    ASSERT_NE(row, nullptr);
    // As on the crafter's page (counts and tooltips), and without the detail and own-form styles.
    const unsigned counted = FrameCreate(0, 0x3300, 0x5703, VnFormulaProc, 0, nullptr);
    const unsigned plain = FrameCreate(0, 0x300, 0x5704, VnFormulaProc, 0, nullptr);
    ASSERT_NE(counted, 0u);
    ASSERT_NE(plain, 0u);
    const VnFormulaShow show = {formula, 2, 3};
    for (const unsigned control : {counted, plain})
        FrameSendMsg(control, 84, (uintptr_t)&show, 0);
    for (uint32_t n = 0; n < 4; ++n)
    {
        const unsigned cost = FrameGetChild(counted, n), bare = FrameGetChild(plain, n);
        ASSERT_NE(cost, 0u) << n;
        ASSERT_NE(bare, 0u) << n;
        EXPECT_EQ(FrameIsShown(cost), n < row->components) << n;
        EXPECT_EQ(FrameIsShown(bare), n < row->components) << n;
        EXPECT_EQ(FrameGetChild(bare, 0), 0u) << n;
        if (n >= row->components)
            continue;
        // Count x multiplier x quantity; with no crafter page open nothing is held: red.
        const unsigned count = FrameGetChild(cost, 0);
        EXPECT_EQ(ITextOf(count), ICoded(TextEncodeStringArgs(4, TEXT_PARAM_NUMBER_FIRST, row->componentList[n].quantity * 6, 0u)))
            << n;
        EXPECT_EQ(IColourOf(count), 0xFFFC423Bu) << n;
        uint32_t image = 99;
        FrameSendMsg(FrameGetChild(cost, 1), 85, 0, (uintptr_t)&image);
        EXPECT_EQ((int)image, VnElementImageCell(row->componentList[n].element)) << n;
        EXPECT_TRUE(FrameHasTip(cost)) << n;
        EXPECT_FALSE(FrameHasTip(bare)) << n;
    }
    // No formula: nothing shown.
    const VnFormulaShow none = {ITEM_FORMULAS, 1, 1};
    FrameSendMsg(counted, 84, (uintptr_t)&none, 0);
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(counted, n))) << n;
    FrameDestroy(counted);
    FrameDestroy(plain);
}

TEST_F(VendorPageTest, ARowsTooltipOpensTowardsTheMiddleOfTheScreen)
{
    VendorPageTest& s = *this;
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    s.Item(100, u"Blade");
    const uint32_t item = 100;
    const Rect screen = FrameGetOuterRect(0);
    const float middle = (screen.x0 + screen.x1) / 2;
    // Left of the middle the tooltip hangs from the row's lower right corner to the right; right
    // of it, from the lower left corner to the left.
    for (const bool right : {false, true})
    {
        const unsigned row = FrameCreate(0, 0, 0x5607, VnItemProc, (uintptr_t)&item, nullptr);
        const Rect at = right ? Rect{middle + 100, 400, middle + 300, 444} : Rect{middle - 300, 400, middle - 100, 444};
        FrameSetRect(row, {at.x0, at.y0}, {at.x1 - at.x0, at.y1 - at.y0});
        Move(5, 5);
        Steps(2);
        Move((at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2);
        unsigned tip = 0;
        for (int i = 0; i < 100 && !tip; ++i)
        {
            Step();
            tip = FrameGetChild(0, FRAME_CHILD_TIP);
        }
        ASSERT_NE(tip, 0u) << right;
        Steps(2);
        const auto placed = [&](const char* when) {
            const Rect box = FrameGetOuterRect(tip);
            EXPECT_NEAR(box.y1, at.y0, 1.0f) << right << when;
            EXPECT_NEAR(right ? box.x1 : box.x0, right ? at.x0 : at.x1, 1.0f) << right << when;
        };
        placed(" opened");
        // The tooltip grows with a longer text (a quantity in the name) and stays in its place.
        const Rect before = FrameGetOuterRect(tip);
        ASSERT_TRUE(s.Send(0x139, {W(100), W(right ? 250 : 1)}));
        Steps(3);
        ASSERT_EQ(FrameGetChild(0, FRAME_CHILD_TIP), tip);
        if (right)
        {
            EXPECT_NE(FrameGetOuterRect(tip).x1 - FrameGetOuterRect(tip).x0, before.x1 - before.x0);
        }
        placed(" grown");
        FrameDestroy(row);
        Steps(2);
    }
}

TEST(VnAcctNameRules, TheSetButtonWantsAnotherName)
{
    struct Row
    {
        const char16_t* selected;
        const char16_t* account;
        bool busy, enabled;
    };
    const Row rows[] = {
        {u"Ayla Vern", u"", false, true},          // no account name yet: any name
        {u"Ayla Vern", nullptr, false, true},
        {u"Ayla Vern", u"Ayla Vern", false, false}, // the name in use
        {u"Ayla Vern", u"ayla vern", false, true},  // case counts
        {u"Ayla", u"Ayla Vern", false, true},       // a name that begins the account's is another name
        {u"Ayla Vern", u"Ayla", false, true},
        {u"Ayla Vern", u"Bren", true, false},       // confirming or sent
        {nullptr, u"Bren", false, false},
        {u"", u"Bren", false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnAcctNameCanSet(r.selected, r.account, r.busy), r.enabled)
            << (r.selected ? std::string(r.selected, r.selected + std::char_traits<char16_t>::length(r.selected)) : "null");
}

namespace
{

std::vector<uint32_t> s_confirmTold;

uintptr_t IConfirmParentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.childCode == 4 && n.notifyId >= 7)
            s_confirmTold.push_back(n.notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

TEST_F(VendorPageTest, AccountNameConfirmationWantsTheNameTypedExactly)
{
    s_confirmTold.clear();
    const unsigned parent = FrameCreate(0, 0, 0x5604, IConfirmParentProc, 0, nullptr);
    const unsigned dialog = FrameCreate(parent, 0, 4, VnAcctNameConfirmProc, (uintptr_t)u"Ayla Vern", nullptr);
    ASSERT_NE(dialog, 0u);
    const unsigned edit = FrameGetChild(dialog, 1), ok = FrameGetChild(dialog, 2), cancel = FrameGetChild(dialog, 3);
    EXPECT_FALSE(FrameIsEnabled(ok));
    for (const char16_t* typed : {u"Ayla Verm", u"Ayla", u"Ayla Vernn", u"Ayla Vern"})
    {
        CtlEditSetText(edit, typed);
        FrameNotifyParent(edit, 7, 0, 0);
        EXPECT_EQ(FrameIsEnabled(ok), std::u16string(typed) == u"Ayla Vern")
            << std::string(typed, typed + std::char_traits<char16_t>::length(typed));
    }
    FrameSendMsg(ok, CTLBTN_MSG_CLICK, 0, 0);
    FrameSendMsg(cancel, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_confirmTold, (std::vector<uint32_t>{7, 8}));
    FrameDestroy(parent);
}

namespace
{

// Skills of the table with a name and no counterpart that a bar holds only once; from 4 on (the
// arrival of skill 3 is never a trainer's).
std::vector<uint32_t> ISkillsHeldOnce(unsigned count)
{
    std::vector<uint32_t> out;
    for (uint32_t s = 4; s < SKILLS && out.size() < count; ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (row->name && row->counterpart == SKILLS && !(row->flags & SKILLFLAG_TWICE_PER_BAR))
            out.push_back(s);
    }
    return out;
}

// The trainer's cost line: text 1047 around "N points" (2507), the separator (9) and the gold,
// a part the player lacks in the warning mark-up.
std::u16string ITrainerCost(uint32_t gold, bool lacksPoint, bool lacksGold)
{
    TArray<uint16_t> cost;
    const auto part = [&cost](const uint16_t* coded, bool warn)
    {
        if (warn)
            TextAppendEncoded(&cost, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=@Warning>", 0u);
        TextAppendCodedInto(&cost, coded);
        if (warn)
            TextAppendEncoded(&cost, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
    };
    part(TextEncodeStringArgs(2507, TEXT_PARAM_NUMBER_FIRST, 1u, 0u), lacksPoint);
    TextAppendEncodedNoArgs(&cost, 9);
    part(ItemCliFormatGold(gold, 0), lacksGold);
    return ICoded(TextEncodeStringArgs(1047, TEXT_PARAM_CODED_FIRST, cost.Ptr(), 0u));
}

} // namespace

TEST_F(VendorPageTest, TrainerMarksOwnedSkillsChargesByTheSkillsBoughtAndLearnsOnTheSkillsArrival)
{
    VendorPageTest& s = *this;
    const std::vector<uint32_t> skills = ISkillsHeldOnce(3);
    ASSERT_EQ(skills.size(), 3u);
    const uint32_t owned = skills[0], marked = skills[1], plain = skills[2];
    ASSERT_TRUE(s.Send(220, {W(owned), W(1)}));
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    ASSERT_TRUE(s.Send(0x140, {W(7), W(300)}));
    // Ten points earned, none unspent: ten skills bought, so 250 gold and no point to pay with.
    ASSERT_TRUE(s.Send(238, {W(14), W(10)}));

    // The offer, with a skill id past the table and a null one that are left out.
    const uint32_t pairs[] = {owned, 0, marked, 1, plain, 0, SKILLS, 0, 0, 0};
    std::vector<uintptr_t> record = {CHAR_TRANSACTION_LEARN_SKILL, 2, 0, 0, 5, (uintptr_t)pairs};
    const unsigned page = FrameCreate(0, 0, 0x5604, VnLearnSkillProc, (uintptr_t)record.data(), nullptr);
    ASSERT_NE(page, 0u);
    FrameSetRect(page, {0, 0}, {460, 560});
    const unsigned list = FrameGetChild(page, 3), learn = FrameGetChild(page, 0);
    const auto box = [&] { return FrameGetChild(page, 2); };
    const auto select = [&](uint32_t skill)
    {
        FrameSendMsg(list, GM_SKLIST_MSG_SELECT, skill, 0);
        GmSkListEntry entry = {};
        FrameSendMsg(list, GM_SKLIST_MSG_GET_SELECTION, 0, (uintptr_t)&entry);
        FrameNotifyParent(list, GM_SKLIST_NOTIFY_SELECTION, (uintptr_t)&entry, 0);
        return entry;
    };
    const auto cost = [&]
    {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(page, 4), &text);
        return ICodedOf(text);
    };
    struct Listed
    {
        uint32_t skill, flags;
    };
    for (const Listed& l : {Listed{owned, 3}, Listed{marked, 4}, Listed{plain, 0}})
    {
        const GmSkListEntry entry = select(l.skill);
        EXPECT_EQ(entry.skillId, l.skill);
        EXPECT_EQ(entry.flags, l.flags) << l.skill;
    }
    for (const uint32_t absent : {0u, (uint32_t)SKILLS})
    {
        uint32_t copies = 1;
        FrameSendMsg(list, GM_SKLIST_MSG_COPY_COUNT, absent, (uintptr_t)&copies);
        EXPECT_EQ(copies, 0u) << absent;
    }

    // No unspent point: the point part warns and nothing can be learned.
    select(plain);
    EXPECT_EQ(cost(), ITrainerCost(250, true, false));
    EXPECT_FALSE(FrameIsEnabled(learn));
    // A point earned and unspent: still ten bought, 250; enabled, not for the owned skill.
    ASSERT_TRUE(s.Send(238, {W(14), W(1)}));
    ASSERT_TRUE(s.Send(238, {W(13), W(1)}));
    EXPECT_EQ(cost(), ITrainerCost(250, false, false));
    EXPECT_TRUE(FrameIsEnabled(learn));
    select(owned);
    EXPECT_FALSE(FrameIsEnabled(learn));
    // Gold below the cost warns the gold part; gold arriving enables again.
    select(plain);
    ASSERT_TRUE(s.Send(0x14f, {W(7), W(100)}));
    EXPECT_EQ(cost(), ITrainerCost(250, false, true));
    EXPECT_FALSE(FrameIsEnabled(learn));
    ASSERT_TRUE(s.Send(0x140, {W(7), W(100)}));
    EXPECT_TRUE(FrameIsEnabled(learn));

    // Learning waits for the skill: the trainer's "done" changes nothing, a refusal opens its box
    // and brings the button back, and a refusal with nothing asked still opens one.
    FrameSendMsg(learn, CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(learn));
    ASSERT_TRUE(s.Send(204, {W(CHAR_TRANSACTION_LEARN_SKILL)}));
    EXPECT_FALSE(FrameIsEnabled(learn));
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_LEARN_SKILL), W(5)}));
    ASSERT_NE(box(), 0u);
    EXPECT_TRUE(FrameIsEnabled(learn));
    FrameDestroy(box());
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_LEARN_SKILL), W(6)}));
    EXPECT_NE(box(), 0u);
    // A refusal of another service is not the trainer's.
    FrameDestroy(box());
    ASSERT_TRUE(s.Send(198, {W(CHAR_TRANSACTION_BUY), W(6)}));
    EXPECT_EQ(box(), 0u);

    // The skill arrives: listed as owned, the request settled; the marked one can be learned next.
    FrameSendMsg(learn, CTLBTN_MSG_CLICK, 0, 0);
    ASSERT_TRUE(s.Send(220, {W(plain), W(1)}));
    EXPECT_EQ(select(plain).flags, 3u);
    EXPECT_FALSE(FrameIsEnabled(learn));
    select(marked);
    EXPECT_TRUE(FrameIsEnabled(learn));
    FrameDestroy(page);
}

TEST(VnLearnSkillRules, TheLearnWordNamesTheSkillTheServerKnows)
{
    // A skill whose row sends its counterpart, and a skill without one.
    uint32_t paired = 0, single = 0;
    for (uint32_t s = 1; s < SKILLS && (!paired || !single); ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (!paired && row->counterpart != SKILLS && (row->flags & SKILLFLAG_COUNTERPART))
            paired = s;
        if (!single && row->counterpart == SKILLS)
            single = s;
    }
    ASSERT_NE(paired, 0u);
    ASSERT_NE(single, 0u);
    EXPECT_EQ(VnLearnSkillWord(single), 0x0A000000u + single);
    EXPECT_EQ(VnLearnSkillWord(paired), 0x0A000000u + ConstSkillGetData(paired)->counterpart);
}

TEST_F(VendorPageTest, AComponentTraderSortsItsGoodsByProfession)
{
    VendorPageTest& s = *this;
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    // Goods of professions 3, 0, none and 10.
    for (uint32_t item : {100u, 101u, 102u, 103u})
        s.Item(item, u"Rune");
    ASSERT_TRUE(s.Send(0x15a, {W(100), W(3)}));
    ASSERT_TRUE(s.Send(0x15a, {W(101), W(0)}));
    ASSERT_TRUE(s.Send(0x15a, {W(103), W(10)}));

    // A trader of another kind has no profession row.
    std::vector<uintptr_t> plainRecord = {CHAR_TRANSACTION_TRADE_BUY, 2, 0, 0, 11, 1, 0};
    const unsigned plain = FrameCreate(0, 0, 0x5608, VnTradeBuyProc, (uintptr_t)plainRecord.data(), nullptr);
    EXPECT_EQ(FrameGetChild(plain, 3), 0u);
    FrameDestroy(plain);

    std::vector<uintptr_t> record = {CHAR_TRANSACTION_TRADE_BUY, 2, 0, 0, VN_TRADER_KIND_COMPONENTS, 1, 0};
    const unsigned page = FrameCreate(0, 0, 0x5609, VnTradeBuyProc, (uintptr_t)record.data(), nullptr);
    FrameSetRect(page, {0, 0}, {420, 440});
    const auto professionOf = [&](uint32_t code) {
        return (uint32_t)FrameSendMsg(FrameGetChild(page, code), VN_FILTER_MSG_GET, 0, 0);
    };
    std::vector<uint32_t> professions;
    for (uint32_t code = 3; code <= 13; ++code)
        professions.push_back(professionOf(code));
    EXPECT_EQ(professions, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0}));
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(page, 13), CTLBTN_STYLE_GROUP));
    EXPECT_FALSE(FrameTestStyles(FrameGetChild(page, 3), CTLBTN_STYLE_GROUP));

    const unsigned list = CtlViewGetPageFrame(FrameGetChild(page, 18));
    const uint32_t goods[4] = {100, 101, 102, 103}, prices[4] = {5, 6, 7, 8};
    const uintptr_t pairs[4] = {CHAR_TRANSACTION_TRADE_BUY, 4, (uintptr_t)goods, (uintptr_t)prices};
    FrameBroadcastMsg(CHAR_MSG_LIST_PAIRS, (uintptr_t)pairs, 0);
    const auto shown = [&] {
        std::vector<uint32_t> out;
        for (uint32_t item : goods)
            if (FrameIsShown(FrameGetChild(list, item)))
                out.push_back(item);
        return out;
    };
    const auto checked = [&](uint32_t code) {
        uint32_t on = 9;
        FrameSendMsg(FrameGetChild(page, code), CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&on);
        return on;
    };
    const auto selected = [&] {
        uint32_t code = 0;
        return CtlFrameListGetSelection(list, &code) ? code : 0u;
    };
    // No controlled character here: its profession is not known, so the goods every profession
    // uses show, and the selection left the hidden first good for the first shown one.
    EXPECT_EQ(shown(), (std::vector<uint32_t>{101, 102}));
    EXPECT_EQ(checked(13), 1u);
    EXPECT_EQ(selected(), 101u);

    // Profession 3's button (the third) shows its good only, and the group's other button goes off.
    FrameSendMsg(FrameGetChild(page, 5), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{100}));
    EXPECT_EQ(checked(13), 0u);
    EXPECT_EQ(selected(), 100u);
    // Profession 10 is the ninth button's.
    FrameSendMsg(FrameGetChild(page, 11), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{103}));
    EXPECT_EQ(selected(), 103u);
    // A profession without goods leaves nothing to ask a quote for.
    FrameSendMsg(FrameGetChild(page, 3), CTLBTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(selected(), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 14)));

    FrameDestroy(page);
}

TEST_F(VendorPageTest, ATradersSellPageListsTheBagsItDealsInAndAsksTheirPrices)
{
    VendorPageTest& s = *this;
    s_pane = {};
    s_pane.flags = {{61, 1}};
    VnSetBagFlagStore(&PANE_FLAGS);
    s.Control(1);
    ASSERT_TRUE(s.Send(0x144, {W(7), W(0)}));
    // An item of the given type, flags and stack.
    const auto item = [&](uint32_t id, uint32_t type, uint32_t flags, uint32_t quantity) {
        const std::u16string name = ICoded(TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ore", 0u));
        return s.Send(0x161, {W(id), W(0x1000), W(type), W(0), W(0), W(0), W(0), W(flags), W(10), W(0), W(quantity), T(name), W(0)});
    };
    // Materials the trader (kind 11) buys: stacks of 25 and 7 with batches of 10; a blade it does not.
    ASSERT_TRUE(item(100, 11, 0x80020, 25));
    ASSERT_TRUE(item(101, 2, 0, 1));
    ASSERT_TRUE(item(102, 11, 0x80020, 7));
    ASSERT_TRUE(s.Send(0x13f, {W(7), W(1), W(0), W(1), W(5), W(0)}));
    for (uint32_t id : {100u, 101u, 102u})
        ASSERT_TRUE(s.Send(0x13e, {W(7), W(id), W(1), W(id - 100)}));
    s.Sent();

    std::vector<uintptr_t> record = {CHAR_TRANSACTION_TRADE_SELL, 2, 0, 0, 11, 10, 0};
    const unsigned page = FrameCreate(0, 0, 0x560a, VnTradeSellProc, (uintptr_t)record.data(), nullptr);
    FrameSetRect(page, {0, 0}, {420, 440});
    const unsigned pane = FrameGetChild(page, 6), request = FrameGetChild(page, 2);
    ASSERT_TRUE(FrameHasClass(pane, VnPlayerInventoryProc));
    const auto row = [&](uint32_t id) {
        unsigned frame = 0;
        FrameSendMsg(pane, VN_INV_MSG_ROW, id, (uintptr_t)&frame);
        return frame;
    };
    // The prices asked: message 76 of the sell service with the price-list flag, per batch.
    const auto asked = [&] {
        std::vector<std::vector<uint32_t>> batches;
        for (const Message& m : s.Sent())
            if (m.id == 76 && m.values.size() > 4 && m.values[0].words == std::vector<uint32_t>{CHAR_TRANSACTION_TRADE_SELL} &&
                m.values[1].words == std::vector<uint32_t>{1})
            {
                // The given items: an array of 32-bit ids.
                std::vector<uint32_t> ids(m.values[3].bytes.size() / 4);
                memcpy(ids.data(), m.values[3].bytes.data(), ids.size() * 4);
                batches.push_back(ids);
            }
        return batches;
    };

    // The blade has a row the filter hides, and no price is asked for it.
    ASSERT_NE(row(101), 0u);
    EXPECT_FALSE(FrameIsShown(row(101)));
    EXPECT_EQ(asked(), (std::vector<std::vector<uint32_t>>{{100, 102}}));
    // Each material row counts whole batches, in the warning colour for a stack short of one.
    const auto batches = [&](uint32_t id) {
        uint32_t colour = 0;
        FrameSendMsg(FrameGetChild(row(id), 7), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
        return colour;
    };
    EXPECT_EQ(batches(100), 0xFFFFEAB8u);
    EXPECT_EQ(batches(102), 0xFFFC423Bu);

    // The first shown row is selected and has a batch to quote; the short stack has none.
    EXPECT_TRUE(FrameIsEnabled(request));
    FrameNotifyParent(row(102), 8, 102, 0);
    EXPECT_FALSE(FrameIsEnabled(request));
    FrameNotifyParent(row(100), 8, 100, 0);
    EXPECT_TRUE(FrameIsEnabled(request));

    // Last known prices reach the rows in the pane: a row shows its price once it has one.
    const uint32_t goods[2] = {100, 102}, prices[2] = {30, 0};
    const uintptr_t pairs[4] = {CHAR_TRANSACTION_TRADE_SELL, 2, (uintptr_t)goods, (uintptr_t)prices};
    FrameBroadcastMsg(CHAR_MSG_LIST_PAIRS, (uintptr_t)pairs, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row(100), 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row(102), 4)));

    // A quote for the selected stack shows in the detail and lets the player sell.
    FrameSendMsg(request, 84, 0, 0);
    const uint32_t quote[2] = {100, 30};
    FrameBroadcastMsg(CHAR_MSG_DIALOG_PAIR, (uintptr_t)quote, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 5)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 3)));

    // A material that arrives later is listed and its price asked at once.
    s.Sent();
    ASSERT_TRUE(item(103, 11, 0x80020, 40));
    ASSERT_TRUE(s.Send(0x13e, {W(7), W(103), W(1), W(3)}));
    EXPECT_NE(row(103), 0u);
    EXPECT_EQ(asked(), (std::vector<std::vector<uint32_t>>{{103}}));
    FrameDestroy(page);
    VnSetBagFlagStore(nullptr);
}
