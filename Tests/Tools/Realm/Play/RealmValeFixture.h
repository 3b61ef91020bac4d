// The vale over a loopback game session: the realm's play instance, with its own codec, on one
// side and the client's game clients on the other. Another player joins first (connection
// kOther), then the client's player (kClient); what the instance sends the client goes through the
// session into the client's clients, what it sends the other player is kept for the test to read.
#pragma once

#include "Tests/Support/GameSession.h"

#include "Engine/Agent/Agent.h"
#include "Tools/Realm/RealmPlay.h"
#include "Vy/Party/PartyCli.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RealmValeFixture : public ::testing::Test
{
public:
    static constexpr unsigned kClient = 1, kOther = 2;

    // The vale's map and figure on a band of the valley floor, x -500..500 and y -3000..3000, the
    // players starting at (0, 0); `dropModel` is the kit's and the drop's model.
    static Realm::PlayContent ValeContent(uint32_t dropModel)
    {
        Realm::PlayContent content;
        content.mapFile = 740002;
        content.figureModel = 730000;
        content.dropModel = dropModel;
        std::string error;
        EXPECT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
        return content;
    }

    // The map-load broadcast: the game view takes the map (the result word), as the client's Game
    // frame does, and gives the agents the map's rectangle.
    static std::string TakeMap(uintptr_t w)
    {
        *((const MissionMapLoad*)w)->result = 1;
        AgentSetWorldRect({-6144, -3072, 6144, 3072});
        return "";
    }

protected:
    // Who is in the vale when the test starts: both players (the other first), the client's player
    // alone, or nobody (the test joins them itself).
    enum class Joined
    {
        Both,
        ClientOnly,
        Nobody
    };

    // `recorded`: the interface messages the session traces, the map load taken as `TakeMap` does
    // unless the test gives its own.
    explicit RealmValeFixture(const Realm::PlayContent& content,
                              std::map<uint32_t, GameSession::Formatter> recorded = {}, Joined joined = Joined::Both)
        : s(IWithMapLoad(std::move(recorded))),
          instance(content, [this](unsigned conn, uint16_t id, const std::vector<Realm::Value>& values)
                   {
                       if (conn == kClient)
                       {
                           clientGot.push_back({id, values});
                           EXPECT_TRUE(s.Send(id, values)) << "message " << id;
                       }
                       else
                           otherGot.push_back({id, values});
                   })
    {
        if (joined == Joined::Nobody)
            return;
        if (joined == Joined::Both)
            instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
        instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
        s.Sent();
        s.Trace();
        clientGot.clear();
        otherGot.clear();
    }

    // The client leaves the map: its agents go, an item lying in the world with them.
    void TearDown() override { AgentClear(true); }

    // The realm serves what the client sent; the ids it answered the client with, in order.
    // `everyHandled`: each message the client sent must be one the realm handles.
    std::vector<uint16_t> Serve(bool everyHandled = false)
    {
        clientGot.clear();
        otherGot.clear();
        for (const Realm::Message& m : s.Sent())
        {
            std::string note;
            const bool handled = instance.OnMessage(kClient, m, &note);
            EXPECT_TRUE(handled || !everyHandled) << "message " << m.id;
            if (handled)
                notes.push_back(note);
        }
        return Ids(clientGot);
    }

    // The realm serves what the client sent; the traced lines holding one of `words`, each from
    // the first of them on.
    std::vector<std::string> ServeLines(std::initializer_list<const char*> words)
    {
        Serve();
        std::vector<std::string> out;
        for (const std::string& line : s.Trace())
        {
            size_t first = std::string::npos;
            for (const char* word : words)
                first = std::min(first, line.find(word));
            if (first != std::string::npos)
                out.push_back(line.substr(first));
        }
        return out;
    }

    // The other player's message, served; the ids it was answered with.
    std::vector<uint16_t> ServeOther(uint16_t id, const std::vector<uint32_t>& words)
    {
        Realm::Message m;
        m.id = id;
        for (uint32_t w : words)
            m.values.push_back(Realm::W(w));
        clientGot.clear();
        otherGot.clear();
        std::string note;
        EXPECT_TRUE(instance.OnMessage(kOther, m, &note));
        notes.push_back(note);
        return Ids(otherGot);
    }

    // Two players of an outpost, each in a party of its own, form one as their clients do: the
    // client's party client invites the other by name and the other's leader accepts; the realm's
    // note on the acceptance.
    std::string FormPartyByInvitation(const char16_t* otherName)
    {
        EXPECT_EQ(PartyCliInviteByName(otherName), 1);
        Serve(true);
        ServeOther(156, {PartyCliGetPartyId()});
        return notes.back();
    }

    static std::map<uint32_t, GameSession::Formatter> IWithMapLoad(std::map<uint32_t, GameSession::Formatter> recorded)
    {
        // The gadget and cinematic clients join the game clients once, before the first context:
        // the vale has a chest and plays an opening scene.
        GadgetTestRegisterOnce();
        recorded.emplace(MISSION_MSG_MAP_LOAD, TakeMap);
        return recorded;
    }

    static std::vector<uint16_t> Ids(const std::vector<Realm::Message>& got)
    {
        std::vector<uint16_t> ids;
        for (const Realm::Message& m : got)
            ids.push_back(m.id);
        return ids;
    }

    GameSession s;
    Realm::PlayInstance instance;
    std::vector<Realm::Message> clientGot, otherGot;
    std::vector<std::string> notes;
};
