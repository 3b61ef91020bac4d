// The realm's game server puts characters in the world: one instance of the vale (the store's map
// "map.vale") that every character's game connection joins, with the non-player characters the
// realm keeps there, the players' movement checked against the map's walkable area, and the local
// chat channel.
//
// Joining (a game connection that names one of the account's characters, once the client has
// answered the game server's status request, so that its reports come first) sends, in order: the
// enter message with the map to load (420 {player id, mission, map kind 1 (0, an outpost, for a PvP
// character outside the vale's mission), district 1, language 0, observe 0 (1, and map kind 1, in
// the watched match, whose players enter as observers), the map's file, the spawn point, 0, facing
// byte, spawn value 0, name, server time}), the reset that tells the interface the controlled agent is
// being set up (171), the agents' clock (31), the player side's team token (242), the monster
// classes (86), every player already there (89 and the agent 32), the non-player characters (32,
// the vendor's and the walker's looks as the players' (159, 160) and the bundle the walker carries
// (159, agent event 11 with the bundle's carried-prop index); the walker's current walk as 41),
// the joining player (89, 32) and its control (34 {agent, 1}), then "entered" (393) and "map
// ready" (398). The others in the instance get the newcomer's 89 and 32.
//
// Movement: a move to a point (62) or along a direction (61) and a position report (71) are
// answered, to every client in the instance, with the agent's move to the point (41) when the
// point is on the walkable area, and refused otherwise: the mover's agent is stopped (40) and put
// back where the realm last had it (44); the player's heroes and pet follow an accepted move (41
// each, to its place beside the player). A cancel (40 from the client) stops the agent for all.
//
// Chat: a line on the local channel (100 {target, "!" text}) goes to every client in the
// instance as the coded text {string 8, literal text} in pieces (93) and the speaker's line on
// channel 3 (94 {player, 3}). A line on the party channel ("#") goes the same way on channel 11 to
// the speaker's party only: the vale's party (every player in the instance not removed from it),
// or the speaker alone once removed. Lines of other channels are noted and not served.
//
// The fight (RealmFight.cpp): an attack (38) or a skill used (RealmSkills.cpp) on the monster
// walks the player up to its reach, shows the blow (agent event 4 from attacker to target; a skill is event 50 with
// the skill), takes it off the target's health (float events 52 and 33) and brings the monster's
// strike back, a shot (164: the shot to the player's place with its flight time and the effect row
// of the store's "model.shot"; 167: what waits for its landing), whose damage shows as it lands;
// at no health the monster dies (status 0x10), leaves an item lying where it fell
// (its general update and an item agent), which the first player to act on it (63) picks up into
// its backpack (the inventory and backpack every player gets as it enters), and returns whole
// after thirty seconds.
//
// The chest (RealmGadget.cpp): a gadget (definition 2) of the one kind the realm defines (263:
// kind 1, the store's chest model, targetable, at full size, named "Chest") stands near the spawn
// point (content without a chest model has none). A player acting on it (81) opens it for
// everyone (277 {agent, state 1}); acting again closes it (state 0). A joining player gets the
// kind, the chest and, when it stands open, its state. A launcher (kind 2, the store's launcher
// model, named "Launcher") stands beside it; a player acting on it makes it launch for everyone
// (269 {agent}). A player's choice of target (193 {target, marker}) is kept and noted.
//
// The guild (RealmGuild.cpp): "Wardens of the Vale", led by the demo character "Aren Vale", with
// an officer, members and a guest, some on line, an invited player, an announcement, a history
// and an alliance with a second guild. A member entering gets the guild, its roster and the
// rest; any other character gets an invitation to join it. Guild commands (179-191) are answered
// with a result (306: 0, or the refusal code; 25 when the rank forbids) and the roster changes
// they make, to every member on line. The vendor's registrar answer opens the registration
// (cost 100), guild services (0, 1, 9 and 11 offered), faction (the alliance's) and tabard (price
// 100) pages; a player without a guild founds one of its own (a name in use: 14), the leader
// buys a tabard, a guild buys a service it does not own with the gold; donations are refused, as
// the vale keeps no faction points.
//
// The non-player characters: a monster (hostile team), a vendor (the players' team, a
// non-combatant) and a walker that walks its path on the valley floor back and forth, turning at
// each end (Tick). The monster is the store's wolf ("model.wolf"), a model of its own (its class
// wears no parts); the vendor and the walker stand on the store's body ("model.body"), dressed as
// players are, bodies of their own in the starter outfit.
//
// One thread: the realm's event loop. Sends go through the PlaySend given, by connection.
#pragma once

#include "Tests/Support/Realm/RealmWire.h"
#include "Tools/Content/ContentIds.h"
#include "Tools/Content/ContentQuestText.h"
#include "Tools/Realm/RealmWalk.h"

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace Realm
{

// What the instance needs of the store: the map's base id, the models' base ids and the map's
// walkable area (<store>/<map>.walk). An instance of another map than the vale names the mission
// its players are on (the vale's players keep their character's).
struct PlayContent
{
    uint32_t mapFile = 0;
    int32_t mission = -1; // -1: the character's own
    uint32_t figureModel = 0;   // the body the vendor and the walker stand on
    uint32_t monsterModel = 0;     // the monster's model (the store's wolf)
    uint32_t dropModel = 0;        // the model of the item the monster leaves (the store's crate)
    uint32_t chestModel = 0;       // the chest gadget's model (the store's "model.gadget.chest"); 0: no chest
    uint32_t launcherModel = 0;    // the launcher's (the store's "model.gadget.launcher"); 0: no launcher
    // The pictures of the bags' items ("model.item.<satchel|pouch|book|ore|blade>"); 0 where the
    // store has none (those items show the crate).
    uint32_t itemModels[5] = {};
    WalkArea walk;
    bool observers = false; // its players enter as observers of its match (the watched match)
    bool gameMap = false;   // every player plays it as a game map (the vale's mission, entered from the outpost)
    unsigned crowd = 0;     // folk walking to and fro ahead of the spawn point besides the walker (a load)
    int32_t bundleProp = -1; // the carried-prop index of the store's "model.prop.bundle"; -1: none
};
bool PlayContentLoad(const std::string& store, const std::vector<ContentRow>& rows, PlayContent* out,
                     std::string* error, const std::string& map = "map.vale");

// A literal text as the client's coded text: {string 8, literal text, end}, without the final
// terminator.
std::vector<uint16_t> PlayCodedLiteral(const std::u16string& text);
// A string id of the content's texts as the client's coded text, without the final terminator.
std::vector<uint16_t> PlayCodedString(uint32_t id);

// A skill of the bar every player enters with (RealmSkills.cpp): its id in the client's skill
// table, its recharge in seconds and whether its user keeps it up (an upkeep).
struct PlaySkill
{
    uint32_t skill;
    uint32_t rechargeSeconds;
    bool upkeep;
    uint32_t energy; // the points a use costs
};
// A character's energy and health in points, and the energy a player gains back each second.
constexpr uint32_t kPlayEnergyMax = 30, kPlayHealthMax = 480;
constexpr float kPlayEnergyPerSecond = 1.0f;
constexpr unsigned kPlayBarSkills = 8;
extern const PlaySkill kPlaySkillBar[kPlayBarSkills];
bool PlaySkillIsUpkeep(uint32_t skill);
// The skills a slain monster offers for capture (RealmCapture.cpp).
constexpr unsigned kPlayCaptureOffered = 3;
extern const uint32_t kPlayCaptureSkills[kPlayCaptureOffered];

// A character's attributes (RealmBuild.cpp): the ranks it bought and its points.
constexpr uint32_t kPlayAttribIds = 51;
constexpr uint32_t kPlayRankMax = 12;
constexpr uint32_t kPlayAttribPoints = 200; // a character of level 20
struct PlayBuild
{
    std::map<uint32_t, uint32_t> ranks; // by attribute
    uint32_t pointsAvail = 0, pointsTotal = 0;
};
// What every player's stats are as it enters: experience (stat 0), the faction amounts and
// totals (1-6, 11, 12), the level (9) and the skill points (13, of 14); and the faction maxima.
constexpr uint32_t kPlayStats[15] = {182600, 1200, 5400, 800, 800, 300, 300, 0, 0, 20, 0, 2500, 9000, 3, 21};
constexpr uint32_t kPlayFactionMax[4] = {10000, 10000, 5000, 10000};
struct PlayCharacter;
// Whether the character's professions give the attribute: all of the primary profession's, the
// secondary profession's but its primary attribute.
bool PlayBuildHolds(const PlayCharacter& c, uint32_t attrib);
// The character's primary profession, from its appearance word.
unsigned PlayPrimary(const PlayCharacter& c);
// Points to raise an attribute from the rank; 0 past the last.
uint32_t PlayRankCost(uint32_t rank);

using PlaySend = std::function<void(unsigned conn, uint16_t id, const std::vector<Value>& values)>;

struct PlayCharacter
{
    std::u16string name;
    uint16_t mission = 0;
    uint32_t appearance = 0;
    unsigned secondary = 0;
    bool pvp = false; // a PvP character: its player info carries flag 11 and it makes PvP items
    // What it wears: the composite items of its summary (at most five), with their dyes.
    std::vector<std::pair<uint16_t, uint16_t>> outfit;
    // Its account: the login name and how many characters the account holds.
    std::u16string account;
    uint32_t accountCharacters = 0;
};
// The build a character enters with.
PlayBuild PlayStartingBuild(const PlayCharacter& c);

// Agent and class numbers of the instance.
enum : uint32_t
{
    kPlayMonsterAgent = 1,
    kPlayVendorAgent = 2,
    kPlayWalkerAgent = 3,
    kPlayChestAgent = 4,
    kPlayBundleAgent = 5,    // the lantern lying near the spawn point while nobody carries it
    kPlayBundleItem = 0x7E01, // the lantern: an item of the bundle type, carried in the hands
    kPlayLauncherAgent = 6,
    kPlayGadgetDef = 2,   // the agent definition of a gadget
    kPlayChestKind = 1,   // the gadget kind of the chest
    kPlayLauncherKind = 2, // the gadget kind of the launcher
    kPlayFirstPlayerAgent = 10,
    kPlayNoMission = 877, // no mission: past the client's mission table
    kPlayFirstCrowdAgent = 20000,     // the crowd's folk (PlayContent::crowd)
    kPlayFirstCompanionAgent = 30000, // the players' heroes and pets (RealmHeroes.cpp)
    kPlayClassMonster = 0x20000000,
    kPlayClassPlayer = 0x30000000,
    kPlayTeamPlayers = 0x7EA1,
    kPlayTeamMonsters = 0x3A05,
    kPlayChatChannel = 3,  // the local channel ("!")
    kPlayPartyChannel = 11, // the party channel ("#")
    kPlayInventory = 1,     // every player's own inventory
    kPlayBackpack = 1,      // its basic bag in bag slot 0
    kPlayEquipment = 2,     // its equipment bag
    kPlayBackpackCapacity = 20,
    kPlayTypeKit = 29,          // a tool
    kPlayCodeToolKind = 606,    // its code word: the tool kind
    kPlayKitToolKind = 2,       // a salvage kit
    kPlaySalvageFormula = 5,    // an item that salvages into iron ore
    kPlaySalvageOre = 3,        // how much
    kPlayKitItems = 4,      // the kit a player enters with (RealmKit.cpp)
    kPlayWeaponSets = 4,    // a player's weapon sets
    kPlayStartGold = 1000,  // the gold a player enters with
    // The vale's effects (RealmEffects.cpp).
    kPlayMissionSkill = 1912, // the mission status every player carries
    kPlayStrikeSkill = 3,     // the timed effect a blow gives
    kPlayStrikeSeconds = 12,
    kPlayBuffLevel = 1,
    kPlayKillsWanted = 3,     // the mission's count: monster kills
    kPlayMoraleBoost = 110,   // every player's morale after a kill
    // The monster classes of the players' heroes and pets (RealmHeroes.cpp).
    kPlayClassHero = 2,
    kPlayClassPet = 3,
};

// A hero every player enters with (RealmHeroes.cpp): its id in the client's hero table and its
// professions.
struct PlayHero
{
    uint32_t hero;
    uint32_t primary, secondary;
};
constexpr unsigned kPlayHeroCount = 2;
extern const PlayHero kPlayHeroes[kPlayHeroCount];
// Every player's pet: its name in its pet record and on its agent.
constexpr const char16_t* kPlayPetName = u"Ember";

class PlayInstance
{
public:
    struct Agent
    {
        uint32_t id = 0;
        uint32_t classId = 0;
        uint32_t team = 0;
        float x = 0, y = 0;
        float facingX = 1, facingY = 0; // the direction it is created facing
        unsigned conn = 0; // the player's connection; 0 for the realm's own
        uint32_t def = 1;  // 1 a character, 2 a gadget, 4 an item lying in the world
        uint32_t state = 0; // a gadget's state bits (bit 0: open)
        uint32_t item = 0; // an item agent's item
        float health = 1;  // a character's, as a fraction of its maximum
        float energy = 1;  // a player's, as a fraction of its maximum, at energyAt (ms)
        uint32_t energyAt = 0;
        bool dead = false;
        // A character of the realm's own dressed as the players are: its appearance word (0: it
        // shows its class's model) and the composite items it wears, with their dyes.
        uint32_t appearance = 0;
        std::vector<std::pair<uint16_t, uint16_t>> outfit;
        // The prop a character of the realm's own carries in its arms (its carried-prop index; -1:
        // none).
        int32_t prop = -1;
        // A player's hero or pet (RealmHeroes.cpp): its owner's connection (0: none), its hero id
        // (0: the pet), its behaviour and its locked target.
        unsigned owner = 0;
        float followX = 0, followY = 0; // where it keeps beside its owner
        uint32_t hero = 0;
        uint32_t aiMode = 0;
        uint32_t target = 0;
    };

    PlayInstance(const PlayContent& content, PlaySend send) : m_content(content), m_send(std::move(send))
    {
        Populate();
    }

    // A character's game connection joins in two steps: Admit gives it its player id and agent
    // (nothing is sent), Enter sends it the vale and its agent and shows it to the others;
    // serverTime is the enter message's 8-byte server time (100 ns since 1601). Enter is false
    // when the connection went while it was being sent. Join does both: the player's id, or 0.
    uint32_t Admit(unsigned conn, const PlayCharacter& character);
    bool Enter(unsigned conn, uint64_t serverTime);
    uint32_t Join(unsigned conn, const PlayCharacter& character, uint64_t serverTime);
    // The connection went: its agent is removed for the others.
    void Leave(unsigned conn);
    // Serves one message of a connection in the instance; false when it is none of play's.
    bool OnMessage(unsigned conn, const Message& msg, std::string* note);
    // The realm's clock: the agents' time tick (30) to every client, the walker's next walk, the
    // monster's return some time after it died.
    void Tick(uint32_t elapsedMs);

    bool Has(unsigned conn) const { return m_players.count(conn) != 0; }
    const Agent* FindAgent(uint32_t id) const;
    uint32_t AgentOf(unsigned conn) const;
    // The agent the connection's player last chose as its target (193); 0: none.
    uint32_t TargetOf(unsigned conn) const;
    // The mission of the connection's character (0 when it is not in the instance).
    uint16_t MissionOf(unsigned conn) const;
    // The party's enter in the outpost (165), which the game server carries out by travel: the
    // connections of the sender's party, which enter the mission together, when the sender leads
    // it and plays the instance as its outpost; otherwise none, and the sender is told (483 {43}).
    // `chosen`: the mission the leader chose from the offer (166), which must be one offered;
    // kPlayNoMission for the outpost's own.
    std::vector<unsigned> PartyEntering(unsigned conn, std::string* note, uint32_t chosen = kPlayNoMission);
    // The missions the outpost offers its party's leader to choose from (471 {missions, foe
    // options}): the outpost's own; each foe option {value, name text, description text}.
    std::vector<uint32_t> MissionsOffered(unsigned conn) const;
    bool LeadsOutpostParty(unsigned conn) const;
    void OfferMissions(unsigned conn);
    uint32_t Now() const { return m_clock; }
    // Item n (0 to kPlayKitItems - 1) of the kit a player enters with (RealmKit.cpp).
    static uint32_t KitItem(uint32_t playerId, unsigned n);
    // The walker's path: it walks from the first point to the second and back.
    std::pair<float, float> WalkerFrom() const { return m_walker.From(); }
    std::pair<float, float> WalkerTo() const { return m_walker.To(); }

private:
    struct Player
    {
        uint32_t playerId = 0;
        uint32_t agent = 0;
        PlayCharacter character;
        bool entered = false; // in the vale: it gets what happens there
        std::vector<uint32_t> carried; // the items it picked up, by backpack slot (0: empty)
        uint32_t gold = 0;
        uint32_t storageGold = 0; // the gold its account storage holds (RealmStorage.cpp)
        // Its weapon sets (RealmKit.cpp): the two hands' items of each (0: empty), and the active
        // one, whose record is the equipment bag's weapon positions whatever was equipped since.
        uint32_t weaponSets[kPlayWeaponSets][2] = {};
        uint32_t activeSet = 0;
        // The items the merchant sold the player: which good, how many in the stack.
        struct Ware
        {
            uint32_t good = 0, quantity = 0;
            bool customized = false;
        };
        std::map<uint32_t, Ware> wares;
        // The trader's open quotes by item (one to buy or sell at a time).
        std::map<uint32_t, uint32_t> quotes;
        uint32_t strikes = 0;          // its counter: blows since the monster last returned
        uint32_t morale = 100;
        uint32_t rechargeEnds[kPlayBarSkills] = {}; // by hot key, on the realm's clock (0: ready)
        bool alone = false; // outside the vale's party (an outpost's newcomer, or removed): a party of its own
        uint64_t partyOrder = 0; // when it joined the vale's party: the earliest leads
        bool soloTeam = false; // its own party's team was sent (429)
        // A skill capture: offered and not yet answered; the captured skill waiting for its slot.
        struct Capture
        {
            bool offered = false;
            uint32_t placing = 0;
        } capture;
        PlayBuild build;
        uint32_t sceneDue = 0; // when its opening scene plays (0: none waiting)
        bool carriesBundle = false;
        bool wellQuestDone = false; // it drove the wolf off: the well's quest is complete
        uint32_t target = 0; // the agent it chose as its target (193); 0: none
        // The explored cell last sent (RealmExplore.h); none before entering.
        uint32_t exploredX = UINT32_MAX, exploredY = UINT32_MAX;
        // What the player unlocked at the vendor (RealmUnlock.cpp).
        struct Unlocks
        {
            uint32_t points = kPlayStats[11];
            uint32_t skillUnlocksUsed = 0;
            std::set<uint32_t> skills, heroes, items;
        } unlocks;
        // What it learned at the trainer (RealmUnlock.cpp): its skill points (stat 13), those it
        // earned (stat 14) and the skills.
        struct Trainer
        {
            uint32_t points = kPlayStats[13], earned = kPlayStats[14];
            std::set<uint32_t> learned;
        } trainer;
        // The restyles it used (RealmStyle.cpp).
        struct Style
        {
            uint32_t lookUsed = 0, fullUsed = 0;
        } style;
        // The PvP equipment it made (RealmPvp.cpp), by equip slot.
        struct PvpPiece
        {
            uint32_t item = 0;
            std::vector<uint32_t> upgrades;
            uint32_t color = 0;
        };
        std::map<uint32_t, PvpPiece> pvp;
        // Its trade with another player (RealmTrade.cpp): the partner's connection (0: none), what
        // the player's client has been told of its own side, and its offer.
        struct Trade
        {
            unsigned partner = 0;
            bool viewing = false;   // it opened the offers
            bool submitted = false; // its offer stands
            bool accepted = false;
            uint32_t gold = 0; // the submitted offer's
            std::vector<std::pair<uint32_t, uint32_t>> items; // {item, quantity}, in offer order
        } trade;
    };

    // An effect on an agent: timed (ends, 0 for unlimited) or kept up by its source agent.
    struct Buff
    {
        uint32_t id = 0;
        uint32_t agent = 0;
        uint32_t source = 0;
        uint32_t skill = 0;
        uint32_t ends = 0;
    };

    void Populate();
    void SendToAll(uint16_t id, const std::vector<Value>& values);
    std::vector<Value> Create(const Agent& a) const;
    std::vector<Value> PlayerInfo(const Player& p) const;
    // What dresses an agent: its appearance word and each composite item and dye it wears, as
    // agent events (RealmPlay.cpp).
    static std::vector<std::pair<uint16_t, std::vector<Value>>>
    Outfit(uint32_t agent, uint32_t appearance, const std::vector<std::pair<uint16_t, uint16_t>>& items);
    static std::vector<std::pair<uint16_t, std::vector<Value>>> Outfit(const Player& p)
    {
        return Outfit(p.agent, p.character.appearance, p.character.outfit);
    }
    bool Move(unsigned conn, float x, float y, std::string* note);
    // The explored map (RealmExplore.h): its start on entering, a cell when the player reaches a
    // new one.
    void SendExplored(unsigned conn, float x, float y);
    // The fight (RealmFight.cpp).
    // A blow of the attacker's on the target; `shot` makes it a shot that flies to the target and
    // whose damage shows as it lands.
    void Hit(const Agent& attacker, Agent& target, float damage, uint32_t skill, bool shot = false);
    // A shot of the shooter's to (x, y) (164) and its landing (167), flying at the shots' speed.
    void Shoot(const Agent& shooter, float x, float y);
    bool Attack(unsigned conn, uint32_t target, uint32_t skill, std::string* note);
    bool PickUp(unsigned conn, uint32_t agent, std::string* note);
    // The player's inventory and kit, its weapon sets and a switch between them (RealmKit.cpp).
    void SendInventory(unsigned conn);
    bool OnWeaponSetMessage(unsigned conn, const Message& msg, std::string* note);
    void SendLying(const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    void SendDrop(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    void FightTick();
    // The player's bags and what lies in them, and its item requests (RealmBags.cpp).
    struct BagItem
    {
        uint32_t type = 0;
        uint32_t bag = 0;  // the bag it lies in (an equipment position for the equipment bag)
        uint32_t slot = 0;
        uint32_t quantity = 1;
        uint32_t file = 0;
        uint32_t formsBag = 0; // a bag item in use: the bag it forms
        uint32_t color = 0;    // a dye's colour code
        uint32_t formula = 0;  // what salvaging it yields (0: nothing)
        std::u16string name;   // empty: the realm cannot describe it to another client
    };
    // The item's record as a client learns it (0x161): its general fields, quantity, name and codes.
    std::vector<Value> ItemDetailed(uint32_t item, const BagItem& record) const;
    struct Bags
    {
        std::map<uint32_t, uint32_t> capacity; // by bag id
        std::map<uint32_t, uint32_t> bagSlot;  // bag slot by bag id (the equipment bag: none)
        std::map<uint32_t, BagItem> items;     // by item id
        uint32_t nextBag = 3;
        struct Book
        {
            unsigned kind;  // the row of the realm's book table (RealmBooks.cpp)
            uint32_t mask;  // the pages in it
        };
        std::map<uint32_t, Book> books;        // the readable books by item
        bool storage = false;                  // the storage panes and the material storage sent
        uint32_t salvaged = 0, kit = 0;        // the item a salvage was proposed for, with its kit
    };
    void SendBags(unsigned conn);
    bool OnBagMessage(unsigned conn, const Message& msg, std::string* note);
    bool DyeMix(unsigned conn, const Message& msg, std::string* note);
    bool UseTome(unsigned conn, const Message& msg, std::string* note);
    // The readable books (RealmBooks.cpp): the journal (an item of the satchel) and a book of each
    // other kind in the backpack, their pages, the loose ones, and opening and paging them.
    void SendBooks(unsigned conn, uint32_t journal);
    bool OnBookMessage(unsigned conn, const Message& msg, std::string* note);
    // The first free backpack slot for an item picked up, kPlayBackpackCapacity when full.
    uint32_t PlaceInBackpack(unsigned conn, uint32_t item);
    bool OnFightMessage(unsigned conn, const Message& msg, std::string* note);
    // The effects (RealmEffects.cpp).
    void AddBuff(uint32_t agent, uint32_t source, uint32_t skill, uint32_t seconds);
    void SendBuff(const Buff& buff, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    void EndBuffs(const std::function<bool(const Buff&)>& which);
    std::vector<Value> MissionCount() const;
    void EffectsEnter(unsigned conn);
    void EffectsLeave(uint32_t agent);
    void EffectsStrike(unsigned conn, uint32_t target, uint32_t skill);
    void EffectsKill(uint32_t monster);
    void EffectsMonsterBack();
    void EffectsTick();
    // The chest (RealmGadget.cpp).
    void SendGadgets(const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    bool OnGadgetMessage(unsigned conn, const Message& msg, std::string* note);
    // The feat board (RealmFeats.cpp): the chest's agent shown as the board used.
    void SendFeatBoard(unsigned conn, uint32_t board);
    bool OnFeatMessage(unsigned conn, const Message& msg, std::string* note);
    bool Keeps(uint32_t source, uint32_t target, uint32_t skill) const;
    // The skill bar (RealmSkills.cpp).
    void SendSkillBar(unsigned conn);
    // The player's energy (maximum, fraction and how fast it comes back) and every character's
    // health, to the connection.
    void SendStats(unsigned conn);
    // A character's health as its bars read it: the maximum (159) and the fraction (162). Whoever
    // is sent an agent that fights is sent this with it.
    static void SendHealth(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send);
    float EnergyNow(const Agent& agent) const;
    bool UseSkill(unsigned conn, uint32_t skill, uint32_t copy, uint32_t target, bool pending, std::string* note);
    bool OnSkillMessage(unsigned conn, const Message& msg, std::string* note);
    // Skill capture when the monster dies (RealmCapture.cpp).
    void OfferCapture(uint32_t boss);
    bool OnCaptureMessage(unsigned conn, const Message& msg, std::string* note);
    // The guild (RealmGuild.cpp).
    struct GuildMember
    {
        std::u16string name;
        uint32_t rank = 3;
        uint32_t status = 0;         // 0 off line
        uint32_t offlineMinutes = 0; // 0 none given
        uint32_t joined = 0;         // packed date
    };
    struct GuildAlly
    {
        uint32_t id = 0;
        std::u16string name, tag;
        uint32_t relation = 2; // 1 invited, 2 member guild, 3 leader
        uint32_t date = 0;
    };
    struct GuildState
    {
        std::vector<GuildMember> members;
        std::vector<GuildAlly> allies;
        std::u16string motd, motdAuthor;
        std::vector<std::pair<uint32_t, std::u16string>> history; // packed date, text
        uint32_t nextGuildId = 10;
        std::vector<uint32_t> tabard = {0x0E08, 0x0408, 0x0F0F, 0, 2, 17, 0};
        uint32_t services = 1u << 1; // bit n: the guild owns service n
        // Guilds the registrar founded, by their founder's name; a tabard of no words is none.
        struct Founded
        {
            uint32_t id = 0;
            std::u16string name, tag;
            std::vector<uint32_t> tabard;
            uint32_t services = 0;
        };
        std::map<std::u16string, Founded> founded;
    };
    void GuildPopulate();
    void GuildEnter(unsigned conn);
    void GuildSendLocations(unsigned conn);
    bool OnGuildMessage(unsigned conn, const Message& msg, std::string* note);
    GuildMember* GuildFind(const std::u16string& name);
    void GuildSendMember(unsigned conn, const GuildMember& m);
    void GuildToMembers(uint16_t id, const std::vector<Value>& values);
    // The registrar (RealmGuild.cpp): registration (54), services (52), faction (53), tabard (56).
    void OpenRegistrar(unsigned conn);
    bool OnRegistrarMessage(unsigned conn, const Message& msg, std::string* note);
    // The merchant (RealmMerchant.cpp): its goods and services, and the trades.
    void OpenMerchant(unsigned conn);
    bool OnMerchantMessage(unsigned conn, const Message& msg, std::string* note);
    // The customiser (the same agent): marks a dagger as its owner's (RealmMerchant.cpp).
    void OpenCustomizer(unsigned conn);
    // The trader (the same agent): ore in batches at prices it quotes (RealmMerchant.cpp).
    void OpenTrader(unsigned conn);
    bool OnTraderMessage(unsigned conn, const Message& msg, std::string* note);
    void SendOre(unsigned conn, uint32_t item, unsigned ore, uint32_t quantity);
    // The crafter (the same agent): nails and rivets from the trader's ore (RealmMerchant.cpp).
    void OpenCrafter(unsigned conn);
    bool OnCrafterMessage(unsigned conn, const Message& msg, std::string* note);
    // The player sending a transaction (77) of the kind; null for another message or kind.
    Player* TransactionPlayer(unsigned conn, const Message& msg, uint32_t kind);
    // Takes units of an ore stack the player carries (the caller checked it holds them).
    void TakeOre(unsigned conn, Player& p, uint32_t item, uint32_t units);
    // The collector (the same agent): twenty iron ore for a reward (RealmMerchant.cpp).
    void OpenCollector(unsigned conn);
    void SendReward(unsigned conn, uint32_t item, unsigned reward);
    bool OnCollectorMessage(unsigned conn, const Message& msg, std::string* note);
    // The account storage (RealmStorage.cpp): two panes and the material storage the vendor opens,
    // and gold moved between the character and the storage.
    void OpenStorage(unsigned conn);
    bool OnStorageMessage(unsigned conn, const Message& msg, std::string* note);
    // Salvage (RealmSalvage.cpp): a kit used on an item with a formula proposes the salvage; going
    // on takes the item and gives its ore.
    bool OnSalvageMessage(unsigned conn, const Message& msg, std::string* note);
    // The unlocks (RealmUnlock.cpp): skills, components and heroes for points; the skill trainer.
    void OpenUnlocker(unsigned conn);
    void OpenAccountNamer(unsigned conn);
    void OpenTrainer(unsigned conn);
    bool OnUnlockMessage(unsigned conn, const Message& msg, std::string* note);
    void SendComponent(unsigned conn, uint32_t item, const char16_t* name, uint32_t fits, uint32_t cost);
    // The first empty backpack slot (the capacity when full), and an item put there.
    static uint32_t FreeSlot(const Player& p);
    static uint32_t PutCarried(Player& p, uint32_t item);
    // The vale's party (RealmParty.cpp): the members' connections, the one in it longest first.
    std::vector<unsigned> PartyMembers() const;
    void PartySendAll(uint16_t id, const std::vector<Value>& values);
    // Builds the party on conn's client; own: the party is made its own (434).
    void PartyBuild(unsigned conn, uint32_t party, const std::vector<unsigned>& members, bool own = true);
    void PartyEnter(unsigned conn);
    // The party tags of every player of the instance, the entering newcomer counted in the vale's
    // party: each member linked to its party's leader (177), each leader's link value (176).
    void PartySendTags(unsigned newcomer, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    void PartyJoinVale(unsigned conn, const std::vector<unsigned>& members);
    void PartyLeave(uint32_t playerId, bool led);
    // The party a connection belongs to (the vale's, or its own once removed), a party's members
    // and its leader's connection (0: none).
    uint32_t PartyOf(unsigned conn) const;
    std::vector<unsigned> PartyConnsOf(uint32_t party) const;
    unsigned PartyLeaderOf(uint32_t party) const;
    void PartySendTo(uint32_t party, uint16_t id, const std::vector<Value>& values);
    // A player of a party of its own taken into the vale's party, after its members.
    void PartyRejoin(unsigned conn);
    // Ends an invitation and tells both sides: the inviter by outgoingGone, the invited by incomingGone.
    void InviteEnd(uint32_t from, uint32_t to, uint16_t outgoingGone, uint16_t incomingGone);
    // Ends the invitations of parties that have no members left.
    void InvitesPrune();
    bool OnPartyMessage(unsigned conn, const Message& msg, std::string* note);
    // The party search's listings (RealmParty.cpp): one per advertising connection.
    struct Listing
    {
        unsigned conn = 0;
        uint32_t category = 0;
        std::u16string text;
    };
    std::vector<Value> SearchListingValues(uint32_t id) const;
    void SearchEnd(unsigned conn);
    uint32_t SearchOwn(unsigned conn) const;
    void SearchAsk(uint32_t from, uint32_t to, bool on);
    // The character's build (RealmBuild.cpp).
    void SendBuild(unsigned conn);
    void SetRanks(unsigned conn, const Message& msg, std::string* note);
    bool OnBuildMessage(unsigned conn, const Message& msg, std::string* note);
    // The stylist and the mercenary roster (RealmStyle.cpp): features and hero records on entry,
    // the vendor's options, restyles and mercenaries.
    struct Mercenary
    {
        uint32_t appearance = 0; // 0: the slot is empty
        std::u16string name;
        std::vector<std::pair<uint16_t, uint16_t>> outfit;
        uint32_t chatter = 0;
    };
    void SendStyleServices(unsigned conn);
    // The player's heroes and pet (RealmHeroes.cpp): their agents, made as it enters and removed
    // (for the others too when it had entered, and from the party when it was a member) as it
    // leaves; the agents to a client; the pool, activation and pet records to their owner; the
    // party's hero entries; the owner's commands.
    std::vector<uint32_t> CompanionsOf(unsigned conn) const;
    void AddCompanions(unsigned conn);
    // One hero of the hero table (its place n) made as an agent beside its owner; its agent id.
    uint32_t AddHeroAgent(unsigned conn, unsigned n);
    // A hero or pet agent of the class, at (dx, dy) from its owner where the vale allows it.
    uint32_t AddCompanionAgent(unsigned conn, uint32_t classIndex, uint32_t hero, float dx, float dy);
    void RemoveCompanions(unsigned conn, bool entered, bool member);
    // The owner adds a hero of its table that is not out (30 {hero}) or sends one back (31 {hero}):
    // everyone in the instance sees the agent come or go, the owner the activation (114) or the
    // deactivation (117), the owner's party the hero entry (450, 451).
    void HeroAdd(unsigned conn, uint32_t hero, std::string* note);
    void HeroRemove(unsigned conn, uint32_t hero, std::string* note);
    // The player's heroes and pet follow its move to the point, each to its place beside it.
    void FollowOwner(unsigned conn, float x, float y);
    void SendCompanionAgents(unsigned conn, const std::function<void(uint16_t, const std::vector<Value>&)>& send) const;
    // A pet's agent is named as its pet record is (155), a hero's by its hero's name
    // (RealmHeroNames.h), so that their bars show the names on every client.
    static void SendCompanionName(const Agent& a, const std::function<void(uint16_t, const std::vector<Value>&)>& send);
    void SendOwnCompanions(unsigned conn);
    std::vector<std::vector<Value>> PartyHeroes(unsigned conn) const;
    // The players' side is a team whose party is the vale's (429 to a newcomer), and the pets of
    // the vale party's players are that team's agents (170): the newcomer learns every member's
    // pet, the members learn the newcomer's.
    void PartyPets(unsigned conn);
    // A player removed from the vale's party takes its pet out of the others' team agents (62) and
    // shows it as the agent of a team of its own, whose party is the player's own (429 once, 170);
    // taken back, its pet is the party team's agent again for everyone, and it learns the members'.
    void PetsLeaveParty(unsigned conn);
    void PetsJoinParty(unsigned conn);
    bool OnHeroMessage(unsigned conn, const Message& msg, std::string* note);
    void OpenStyleService(unsigned conn, bool roster);
    bool OnStyleMessage(unsigned conn, const Message& msg, std::string* note);
    std::map<uint32_t, Mercenary> m_mercenaries; // by hero id
    // The vale's titles (RealmTitles.cpp): their tiers, the character's points, and the tier a
    // player shows.
    void SendTitles(unsigned conn);
    bool OnTitleMessage(unsigned conn, const Message& msg, std::string* note);
    // PvP item creation (RealmPvp.cpp): a PvP character's account unlocks, its equipment
    // equipment record and the items it makes.
    void SendPvpUnlocks(unsigned conn);
    // The store's running promotion (RealmPromotion.cpp).
    void SendPromotion(unsigned conn);
    bool OnPvpMessage(unsigned conn, const Message& msg, std::string* note);
    // Trades between two players (RealmTrade.cpp): the request (73) and the trade messages; a
    // trade ends for the partner when its player leaves.
    bool OnTradeMessage(unsigned conn, const Message& msg, std::string* note);
    void TradeEnd(unsigned conn);
    // Hands one side's offer to the other: its items leave the giver's bags for the taker's
    // backpack, its gold the giver's purse; false (nothing moves) when the offer no longer holds
    // or the taker lacks the room.
    bool TradeCheck(unsigned giver, unsigned taker) const;
    void TradeHand(unsigned giver, unsigned taker);
    // The vendor's dialogue (RealmTalk.cpp).
    void Talk(unsigned conn, const std::u16string& text, bool withOptions);
    bool OnTalkMessage(unsigned conn, const Message& msg, std::string* note);
    // The compass strokes (RealmCompass.cpp).
    bool OnCompassMessage(unsigned conn, const Message& msg, std::string* note);
    // The vale's quests (RealmQuests.cpp).
    void SendQuests(unsigned conn);
    bool OnQuestMessage(unsigned conn, const Message& msg, std::string* note);
    // The well's quest completed by the player who killed the wolf (once for each player).
    void CompleteWellQuest(unsigned conn);
    // The automated tournaments and their party lists (RealmTournaments.cpp).
    // The table goes out a second after entry (TournamentsEnter, TournamentsTick), not with the
    // entry's own messages, which a client that travels on at once never has to take.
    void TournamentsEnter(unsigned conn, uint64_t serverTime);
    void TournamentsTick();
    void SendTournaments(unsigned conn, uint64_t serverTime);
    void ShowTournaments(unsigned conn); // the tournament window, opened on behalf of the vendor
    bool OnTournamentMessage(unsigned conn, const Message& msg, std::string* note);
    // The party's battles, its lock and its joins (RealmBattles.cpp).
    void SendBattles(unsigned conn);
    bool OnBattleMessage(unsigned conn, const Message& msg, std::string* note);
    // The games offered to watch and the requests to watch one (RealmObserve.cpp).
    bool OnObserveMessage(unsigned conn, const Message& msg, std::string* note);
    bool m_partyLocked = false;
    // The notices, the opening scene and the lantern (RealmScene.cpp).
    void PlaceBundle(std::pair<float, float> at);
    void SceneEnter(unsigned conn);
    void DropBundle(unsigned conn);
    void SceneTick();
    bool OnSceneMessage(unsigned conn, const Message& msg, std::string* note);
    std::set<std::u16string> m_sceneSeen; // the characters that saw the opening scene
    // The match's score boxes and history (RealmScores.cpp).
    void SendScores(unsigned conn);
    void SendScoreWords(unsigned conn, const std::vector<uint32_t>& words);
    void ScoresTick();
    uint32_t m_scoreSlices = 0; // slices of the score history sent so far

    PlayContent m_content;
    PlaySend m_send;
    std::map<unsigned, Player> m_players; // by connection
    std::map<unsigned, Bags> m_bags;      // by connection
    // What a connection that went leaves behind, kept until the next tick: a connection can go in
    // the middle of a handler (a send to it fails, and it leaves), which may still hold its records.
    std::vector<std::map<unsigned, Player>::node_type> m_playersGone;
    std::vector<std::map<unsigned, Bags>::node_type> m_bagsGone;
    std::vector<std::map<uint32_t, Agent>::node_type> m_agentsGone;
    std::map<uint32_t, Agent> m_agents;   // by agent id
    uint32_t m_nextPlayer = 1;
    uint64_t m_nextPartyOrder = 1;
    uint32_t m_nextAgent = kPlayFirstPlayerAgent;
    uint32_t m_nextCompanion = kPlayFirstCompanionAgent; // the players' heroes and pets
    uint32_t m_clock = 1000; // the agents' clock, ms
    // An agent that walks from its first point to its second and back, at the players' speed.
    struct Pacer
    {
        uint32_t agent = 0;
        std::pair<float, float> points[2];
        unsigned leg = 0;
        uint32_t due = 0; // when it turns (0: not timed yet)
        std::pair<float, float> From() const { return points[leg % 2]; }
        std::pair<float, float> To() const { return points[(leg + 1) % 2]; }
    };
    Pacer m_walker;
    std::vector<Pacer> m_crowd;
    // At the end of its leg and a second's rest a pacer stands there and sets off back (everyone
    // is told); true when it turned.
    bool PaceTick(Pacer& pacer);
    struct TournamentsDue
    {
        uint32_t at;         // on the realm's clock
        uint64_t serverTime; // at entry
    };
    std::map<unsigned, TournamentsDue> m_tournamentsDue; // by connection
    uint32_t m_nextItem = 0x8001;
    uint32_t m_nextDropAgent = 100;
    uint32_t m_monsterBack = 0; // when the dead monster returns (0: it lives)
    uint32_t m_nextShotKey = 1;  // the key that ties a shot's landing to what shows then
    std::vector<Buff> m_buffs;
    GuildState m_guild;
    std::map<uint32_t, std::u16string> m_henchmen; // the party's henchmen by agent, with their names
    std::map<uint32_t, Listing> m_listings;          // the party search's listings by id
    std::set<std::pair<uint32_t, uint32_t>> m_requests; // {asking listing, asked listing}
    std::set<std::pair<uint32_t, uint32_t>> m_invites;  // {inviting party, invited party}
    uint32_t m_nextListing = 1;
    uint32_t m_nextBuff = 1;
    uint32_t m_kills = 0;
};

} // namespace Realm
