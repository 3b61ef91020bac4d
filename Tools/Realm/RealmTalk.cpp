// The vendor's dialogue: acting on the vendor opens it with a text (with a text link), a question
// the realm answers, a web page, the services (the stylist and the mercenary roster among them) and
// a farewell button; asked where the party may go, it offers the leader of a party in an outpost
// the missions to choose from (RealmParty.cpp); asked for news, it sends the realm's announcement
// (51, which the interface shows in its announcement window); each answer the realm knows
// opens the next dialogue, and the farewell (or anything else) ends it with an empty dialogue.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kActNpc = 57,    // {agent, flag}
    kNpcAnswer = 59, // {option id}
    // Server to client.
    kDialogOption = 126, // {type (u8), label, option id, extra}
    kDialogPiece = 128,  // {coded text piece}
    kDialogOpen = 129,   // {agent}: the pieces so far are the dialogue (none: it ends)
    kAgentSpeech = 158,  // {agent, coded name, queue (nonzero: the first), coded line}: spoken aloud
    kServerText = 51,    // {text of at most 64 characters}: the interface's announcement
};

enum : uint32_t
{
    kTalkRoad = 1,
    kTalkNotices = 2,
    kTalkWares = 3,
    kTalkFarewell = 4,
    kTalkTrade = 5,
    kTalkForge = 6,
    kTalkRegistrar = 7,
    kTalkUnlock = 8,
    kTalkCustomize = 9,
    kTalkAccountName = 10,
    kTalkStylist = 11,
    kTalkMercenary = 12,
    kTalkTournaments = 13,
    kTalkTrainer = 14,
    kTalkCollector = 15,
    kTalkStorage = 16,
    kTalkSale = 17,
    kTalkMissions = 18,
    kTalkNews = 19,
    kTalkMill = 127, // the text link
};
constexpr uint32_t kTypeQuestion = 0, kTypeService = 5, kTypeButton = 12, kTypeWeb = 28;
constexpr uint32_t kNoticesPage = 1;
constexpr size_t kTalkPieceUnits = 121;

struct TalkOption
{
    uint32_t type;
    const char16_t* label;
    uint32_t id, extra;
};

} // namespace

void PlayInstance::Talk(unsigned conn, const std::u16string& text, bool withOptions)
{
    const std::vector<uint16_t> coded = text.empty() ? std::vector<uint16_t>{} : PlayCodedLiteral(text);
    for (size_t at = 0; at < coded.size(); at += kTalkPieceUnits)
    {
        const size_t end = std::min(coded.size(), at + kTalkPieceUnits);
        m_send(conn, kDialogPiece, {T(std::u16string(coded.begin() + (ptrdiff_t)at, coded.begin() + (ptrdiff_t)end))});
    }
    // The dialogue opens first: its options come to the open window.
    m_send(conn, kDialogOpen, {W(kPlayVendorAgent)});
    if (!withOptions)
        return;
    const TalkOption options[] = {
        {kTypeQuestion, u"Tell me of the road.", kTalkRoad, 0},
        {kTypeWeb, u"Read the notices.", kTalkNotices, kNoticesPage},
        {kTypeService, u"Show me your wares.", kTalkWares, 0},
        {kTypeService, u"Do you trade in ore?", kTalkTrade, 0},
        {kTypeService, u"Can you forge something for me?", kTalkForge, 0},
        {kTypeService, u"I would see the guild registrar.", kTalkRegistrar, 0},
        {kTypeService, u"I would unlock heroes, skills and upgrades.", kTalkUnlock, 0},
        {kTypeService, u"Can you mark a blade of mine as my own?", kTalkCustomize, 0},
        {kTypeService, u"I would choose the name my account goes by.", kTalkAccountName, 0},
        {kTypeService, u"I would change my look.", kTalkStylist, 0},
        {kTypeService, u"I would hire myself out as a mercenary.", kTalkMercenary, 0},
        {kTypeService, u"Which tournaments run in the vale?", kTalkTournaments, 0},
        {kTypeService, u"Can you teach me a skill?", kTalkTrainer, 0},
        {kTypeService, u"Have you need of iron ore?", kTalkCollector, 0},
        {kTypeService, u"I would see my storage.", kTalkStorage, 0},
        {kTypeQuestion, u"Is anything on sale?", kTalkSale, 0},
        {kTypeQuestion, u"Where may my party go from here?", kTalkMissions, 0},
        {kTypeQuestion, u"What news is there?", kTalkNews, 0},
        {kTypeButton, u"Farewell", kTalkFarewell, 0},
    };
    for (const TalkOption& o : options)
    {
        const std::vector<uint16_t> label = PlayCodedLiteral(o.label);
        m_send(conn, kDialogOption, {W(o.type), T(std::u16string(label.begin(), label.end())), W(o.id), W(o.extra)});
    }
}

bool PlayInstance::OnTalkMessage(unsigned conn, const Message& msg, std::string* note)
{
    const std::vector<Value>& v = msg.values;
    if (msg.id == kActNpc)
    {
        if (v[0].words[0] != kPlayVendorAgent)
            return false;
        Talk(conn, u"Welcome to the vale's market, traveller. Ask me about <a=127>the mill</a>, or about the road.", true);
        // The greeting is also said aloud: the speaker's panel with its portrait and a chat line.
        const std::vector<uint16_t> name = PlayCodedLiteral(u"Folk");
        const std::vector<uint16_t> line = PlayCodedLiteral(u"Well met! Fresh wares by the well today.");
        m_send(conn, kAgentSpeech,
               {W(kPlayVendorAgent), T(std::u16string(name.begin(), name.end())), W(1),
                T(std::u16string(line.begin(), line.end()))});
        *note = "the vendor greets the player";
        return true;
    }
    if (msg.id != kNpcAnswer)
        return false;
    const uint32_t id = v[0].words[0];
    // The services: the dialogue ends and the service's window opens.
    using Opener = void (PlayInstance::*)(unsigned);
    const std::pair<uint32_t, Opener> services[] = {
        {kTalkWares, &PlayInstance::OpenMerchant},         {kTalkTrade, &PlayInstance::OpenTrader},
        {kTalkForge, &PlayInstance::OpenCrafter},          {kTalkRegistrar, &PlayInstance::OpenRegistrar},
        {kTalkUnlock, &PlayInstance::OpenUnlocker},        {kTalkCustomize, &PlayInstance::OpenCustomizer},
        {kTalkAccountName, &PlayInstance::OpenAccountNamer}, {kTalkTrainer, &PlayInstance::OpenTrainer},
        {kTalkCollector, &PlayInstance::OpenCollector},    {kTalkTournaments, &PlayInstance::ShowTournaments},
        {kTalkStorage, &PlayInstance::OpenStorage},
    };
    const auto service = std::find_if(std::begin(services), std::end(services), [&](const auto& s) { return s.first == id; });
    switch (id)
    {
        case kTalkRoad: Talk(conn, u"The road runs east to the ferry; mind the wolves by the ford.", true); break;
        case kTalkNotices: Talk(conn, u"The notices are posted by the well. Anything else?", true); break;
        case kTalkStylist:
        case kTalkMercenary:
            Talk(conn, u"", false);
            OpenStyleService(conn, id == kTalkMercenary);
            break;
        case kTalkMill: Talk(conn, u"The mill grinds the vale's grain; its wheel has turned for a hundred years.", true); break;
        case kTalkSale:
            // The store's sale is announced to the one who asks, as its promotion box.
            Talk(conn, u"The store has its winter sale on, three days long. Anything else?", true);
            SendPromotion(conn);
            break;
        case kTalkNews:
            // The news is the realm's announcement: the dialogue ends and the announcement opens.
            Talk(conn, u"", false);
            m_send(conn, kServerText, {T(u"The ferry runs again from dawn; the ford stays closed.")});
            break;
        case kTalkMissions:
            // The leader of a party in an outpost chooses its mission from the offer.
            if (!LeadsOutpostParty(conn))
            {
                Talk(conn, u"Only the leader of a party in an outpost chooses where it goes. Anything else?", true);
                break;
            }
            Talk(conn, u"", false);
            OfferMissions(conn);
            break;
        default:
            Talk(conn, u"", false);
            if (service != std::end(services))
                (this->*service->second)(conn);
            break;
    }
    *note = "the vendor answers option " + std::to_string(id);
    return true;
}

} // namespace Realm
