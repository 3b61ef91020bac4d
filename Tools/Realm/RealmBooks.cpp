// The vale's readable books. The satchel's "Worn Journal" is book 7 of the book table (12 pages)
// holding its first two pages; pages 3 and 4 lie loose in the pouch. The satchel's free slots hold
// a book of each other kind with a loose page of its own: "Clasped Tome" (book 4, an opening book
// of 8 pages whose fifth has no picture; page 2 loose), "Pinboard" (book 10, a page board of 6
// holding its first; page 3 loose) and "Folded Letter" (book 5, a single sheet). The realm
// - sends each book with its book index (code 647) and the pages in it (code 648), the loose pages
//   with the value of their page (0x0B000000 + book * 256 + page number), and every page's texts
//   (0x138: title, the title of a missing page, body; the journal's texts serve every book);
// - opens a book when the player uses it (0x70 -> 0x137);
// - puts a loose page in (0x66 {book, page item, page}: the page item goes, 0x14d, and the book's
//   pages change, 0x161) and takes one out (0x67 {book, page, ...}: a new page item in the
//   backpack's first free slot).
#include "Tools/Content/ContentBookText.h"
#include "Tools/Realm/RealmPlay.h"

#include <iterator>
#include <vector>

namespace Realm
{

namespace
{

enum : uint16_t
{
    kMsgBookAction = 0x65,   // client: {book}
    kMsgBookInsert = 0x66,   // client: {book, page item, page}
    kMsgBookTakeOut = 0x67,  // client: {book, page, bag, slot}
    kBookMsgUse = 0x70,      // client: {item}
    kBookOpenMsg = 0x137,    // {book item, sound file}
    kBookPageMsg = 0x138,    // {book, page, 4 coded texts}
    kBookItemPlace = 0x13e,  // {inventory, item, bag, slot}
    kBookItemRemove = 0x14d, // {inventory, item}
    kBookItemDetailed = 0x161,
};

constexpr uint32_t kBookType = 43, kBookTypePage = 11;
constexpr uint32_t kBookUsable = 0x1000000; // item flag: a double click uses the item
constexpr uint32_t kBookPouch = 4;              // bag id
constexpr uint32_t kBookSatchel = 3;            // bag id; the journey's drop fills slots 0 to 3
constexpr uint32_t kBookSatchelFirst = 4, kBookSatchelEnd = 10;
constexpr uint32_t kBookPageItemBase = 0x60000; // the journal's: + player id * 16 + page number
constexpr uint32_t kBookItemBase = 0x61000;     // the other books: + player id * 16 + row
constexpr uint32_t kBookLooseBase = 0x62000;    // their pages: + player id * 64 + row * 16 + page
constexpr uint32_t kBookUndyed = 57400;

struct IBookRow
{
    uint32_t index, pages, startMask;
    const char16_t* name;
    const char16_t* pageName;
    std::vector<uint32_t> loose; // page numbers (from 0)
};
const IBookRow kBookRows[] = {
    {7, kRealmBookPages, 0x3, u"Worn Journal", u"Journal Page", {2, 3}},
    {4, 8, 0, u"Clasped Tome", u"Tome Leaf", {1}},
    {10, 6, 0x1, u"Pinboard", u"Pinned Note", {2}},
    {5, 1, 0, u"Folded Letter", u"Letter", {}},
};

uint32_t ILooseItem(uint32_t playerId, unsigned row, uint32_t page)
{
    return row == 0 ? kBookPageItemBase + playerId * 16 + page
                    : kBookLooseBase + playerId * 64 + row * 16 + page;
}

uint32_t IBookCode(uint32_t code, uint32_t value)
{
    return code << 20 | value;
}

uint32_t IBookPageValue(uint32_t index, uint32_t page)
{
    return 0x0B000000 | index << 8 | page;
}

// A string id as a coded text of its own (base-0x7F00 digits from 0x100, bit 15 on all but the
// last).
std::u16string IBookCoded(uint32_t id)
{
    std::u16string digits;
    do
    {
        digits.insert(digits.begin(), (char16_t)(0x100 + id % 0x7F00));
        id /= 0x7F00;
    } while (id);
    for (size_t at = 0; at + 1 < digits.size(); ++at)
        digits[at] = (char16_t)(digits[at] | 0x8000);
    return digits;
}

std::vector<Value> IBookDetails(uint32_t item, uint32_t file, uint32_t type, uint32_t aux,
                                const char16_t* name, const std::vector<uint32_t>& codes)
{
    const std::vector<uint16_t> coded = PlayCodedLiteral(name);
    std::vector<Value> values = {W(item),
                                 W(file),
                                 W(type),
                                 W(0),
                                 W(kBookUndyed),
                                 W(0),
                                 W(0),
                                 W(type == kBookTypePage ? 0u : kBookUsable),
                                 W(0),
                                 W(aux),
                                 W(1),
                                 T(std::u16string(coded.begin(), coded.end())),
                                 W((uint32_t)codes.size())};
    for (uint32_t code : codes)
        values.push_back(W(code));
    return values;
}

} // namespace

void PlayInstance::SendBooks(unsigned conn, uint32_t journal)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    const uint32_t playerId = player->second.playerId;
    Bags& bags = m_bags[conn];
    const uint32_t file = m_content.itemModels[2] ? m_content.itemModels[2] : m_content.dropModel;
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    uint32_t pouchSlot = 1; // after the pouch's ore
    uint32_t satchelSlot = kBookSatchelFirst;
    for (unsigned row = 0; row < std::size(kBookRows); ++row)
    {
        const IBookRow& b = kBookRows[row];
        uint32_t book = journal, slot = 0;
        if (row != 0)
        {
            if (satchelSlot >= kBookSatchelEnd)
                continue;
            book = kBookItemBase + playerId * 16 + row;
            slot = satchelSlot++;
            bags.items[book] = {kBookType, kBookSatchel, slot, 1, file, 0};
        }
        bags.books[book] = {row, b.startMask};
        for (uint32_t page = 0; page < b.pages; ++page)
            send(kBookPageMsg,
                 {W(b.index), W(page), T(IBookCoded(kRealmTextBookTitleFirst + page % kRealmBookPages)),
                  T(IBookCoded(kRealmTextBookMissing)),
                  T(IBookCoded(kRealmTextBookBodyFirst + page % kRealmBookPages)), T(u"")});
        send(kBookItemDetailed, IBookDetails(book, file, kBookType, 0, b.name,
                                             {IBookCode(647, b.index), IBookCode(648, b.startMask)}));
        if (row != 0)
            send(kBookItemPlace, {W(kPlayInventory), W(book), W(kBookSatchel), W(slot)});
        for (uint32_t page : b.loose)
        {
            const uint32_t item = ILooseItem(playerId, row, page);
            uint32_t bag = kBookPouch, slot = pouchSlot;
            if (row == 0)
                ++pouchSlot;
            else if (satchelSlot < kBookSatchelEnd)
            {
                bag = kBookSatchel;
                slot = satchelSlot++;
            }
            else
                continue;
            bags.items[item] = {kBookTypePage, bag, slot, 1, file, 0};
            send(kBookItemDetailed, IBookDetails(item, file, kBookTypePage, IBookPageValue(b.index, page),
                                                 b.pageName, {}));
            send(kBookItemPlace, {W(kPlayInventory), W(item), W(bag), W(slot)});
        }
    }
}

bool PlayInstance::OnBookMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kBookMsgUse && msg.id != kMsgBookInsert && msg.id != kMsgBookTakeOut &&
        msg.id != kMsgBookAction)
        return false;
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return false;
    Bags& bags = m_bags[conn];
    const auto word = [&](unsigned at) {
        return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0]
                                                                       : 0u;
    };
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    { m_send(conn, id, values); };
    const uint32_t book = word(0);
    const auto found = bags.books.find(book);
    if (found == bags.books.end())
    {
        *note = "a book request for item " + std::to_string(book) + ", which is no book; ignored";
        return msg.id != kBookMsgUse; // other uses are not the book's
    }
    const unsigned row = found->second.kind;
    const IBookRow& b = kBookRows[row];
    uint32_t& mask = found->second.mask;
    const uint32_t file = bags.items[book].file;
    const std::string what = row == 0 ? "the journal" : "book " + std::to_string(b.index);
    const auto sendBook = [&]
    {
        send(kBookItemDetailed, IBookDetails(book, file, bags.items[book].type, 0, b.name,
                                             {IBookCode(647, b.index), IBookCode(648, mask)}));
    };
    switch (msg.id)
    {
        case kBookMsgUse:
            send(kBookOpenMsg, {W(book), W(0)});
            *note = what + " opens";
            return true;
        case kMsgBookAction:
            *note = what + " has no action; ignored";
            return true;
        case kMsgBookInsert:
        {
            const uint32_t pageItem = word(1), page = word(2);
            const auto it = bags.items.find(pageItem);
            const bool loose = it != bags.items.end() && it->second.type == kBookTypePage && page < 16 &&
                               pageItem == ILooseItem(player->second.playerId, row, page);
            if (!loose || page >= b.pages || (mask >> page & 1))
            {
                *note = "page item " + std::to_string(pageItem) + " is not page " +
                        std::to_string(page + 1) + " of " + what + "; ignored";
                return true;
            }
            bags.items.erase(it);
            mask |= 1u << page;
            send(kBookItemRemove, {W(kPlayInventory), W(pageItem)});
            sendBook();
            *note = "page " + std::to_string(page + 1) + " goes into " + what;
            return true;
        }
        case kMsgBookTakeOut:
        {
            const uint32_t page = word(1);
            if (page >= b.pages || !(mask >> page & 1))
            {
                *note = "page " + std::to_string(page + 1) + " is not in " + what + "; ignored";
                return true;
            }
            const uint32_t item = ILooseItem(player->second.playerId, row, page);
            const uint32_t slot = PlaceInBackpack(conn, item);
            if (slot >= kPlayBackpackCapacity)
            {
                bags.items.erase(item);
                *note = "no room in the backpack for page " + std::to_string(page + 1);
                return true;
            }
            bags.items[item] = {kBookTypePage, kPlayBackpack, slot, 1, file, 0};
            mask &= ~(1u << page);
            send(kBookItemDetailed, IBookDetails(item, file, kBookTypePage, IBookPageValue(b.index, page),
                                                 b.pageName, {}));
            send(kBookItemPlace, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
            sendBook();
            *note = "page " + std::to_string(page + 1) + " comes out of " + what;
            return true;
        }
        default:
            return false;
    }
}

} // namespace Realm
