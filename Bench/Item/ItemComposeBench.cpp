// Composing item names and descriptions: 10,000 items of mixed code words (damage with a
// requirement, prefix and suffix modifiers, attribute and percentage lines, skill lines, colours,
// quantities and prices) composed into their three coded strings, against formatting texts of the
// same shape with snprintf from parts decoded beforehand (the base name, the affix names, each
// line's label and numbers).
#include "Base/Rtl/Prop.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Const/Const.h"
#include "Vy/Item/ItemName.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr unsigned kItems = 10000;

// The code sits from bit 20, a1 from bit 8 and a2 in the low byte. Nothing is masked, so a2 must
// stay below 256, and a1 below 2048 to leave bit 19 free for callers that OR in 0x80000.
uint32_t IWord(unsigned code, unsigned a1, unsigned a2)
{
    return (code << 20) | (a1 << 8) | a2;
}

struct IItem
{
    unsigned type, quantity;
    uint32_t flags, price;
    std::vector<uint32_t> codes;
};

// The decoded parts of one item's texts, for the snprintf side.
struct IParts
{
    std::string base, prefix, suffix;
    struct Line
    {
        std::string label, text;
        // A zero b marks a line with a single value, printed with a plus sign instead of as a
        // range.
        unsigned a, b;
    };
    std::vector<Line> lines;
    unsigned quantity;
    uint32_t price;
};

// Each random choice goes into the item and its parts together, so both sides compose matching
// work. The fixed seed repeats the same items every run; adding or moving a draw changes all that
// follow.
std::vector<IItem> IMakeItems(std::vector<IParts>* parts)
{
    TestRng rng(0x17E5);
    std::vector<IItem> items;
    for (unsigned at = 0; at < kItems; ++at)
    {
        IItem item = {2 + (unsigned)(rng.Next() % 3) * 10, 1 + (unsigned)(rng.Next() % 3), 0, 0, {}};
        IParts p = {"Sword", "", "", {}, item.quantity, 0};
        item.codes.push_back(IWord(633, 20 + (unsigned)(rng.Next() % 5), 9));
        item.codes.push_back(IWord(634, 20, 10) | 0x80000);
        p.lines.push_back({"Requires 9 Axe Mastery", "Dmg", 10, 20});
        if (rng.Next() & 1)
        {
            item.codes.push_back((7u << 20) | (5u << 1));
            item.codes.push_back(IWord(528, 0, 3) | 0x80000);
            p.prefix = "Fiery";
            p.lines.push_back({"", "Damage", 3, 0});
        }
        if (rng.Next() & 1)
        {
            item.codes.push_back((7u << 20) | (6u << 1) | 1);
            item.codes.push_back(IWord(542, 21, 0) | 0x80000);
            p.suffix = "of Strength";
            p.lines.push_back({"while enchanted", "Strength", 0, 0});
        }
        // The limit is drawn afresh at every test. The first line always passes, the second needs
        // a remainder of at least 1, the third 2 and the fourth 3; a fifth would need 4 < 4, so an
        // item gets one to four lines.
        for (unsigned line = 0; line < 1 + rng.Next() % 4; ++line)
        {
            item.codes.push_back(IWord(548 + (unsigned)(rng.Next() % 2) * 6, 10, 15));
            p.lines.push_back({"while hexed", "Armor", 15, 0});
        }
        if (rng.Next() % 4 == 0)
        {
            item.price = 1000 + (uint32_t)(rng.Next() % 5000);
            p.price = item.price;
        }
        items.push_back(std::move(item));
        parts->push_back(std::move(p));
    }
    return items;
}

void BM_ItemCompose(benchmark::State& state)
{
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    ConstStartup();
    std::vector<IParts> parts;
    const std::vector<IItem> items = IMakeItems(&parts);
    const uint16_t base[2] = {0x100 + 500, 0};
    ItemNameComposer composer;
    TArray<uint16_t> name, single, description;
    size_t words = 0, chars = 0;
    auto ours = [&]
    {
        for (const IItem& item : items)
        {
            // Price zero means no price, so only priced items ask for that part. The input points
            // into the item's own codes, which stay put because items is const.
            const ItemNameInput in = {base, item.quantity, item.type, 0, ITEM_NAME_ALL | (item.price ? (uint32_t)ITEM_NAME_PRICE : 0u),
                                      item.flags, 10, item.price, (unsigned)item.codes.size(), item.codes.data()};
            composer.Compose(in, &name, &single, &description);
            words += name.Count() + single.Count() + description.Count();
            // This runs inside the measured pass, so its cost counts towards our side.
            TextRecycleBuffers();
        }
    };
    auto theirs = [&]
    {
        char nameText[512], singleText[256], desc[2048], line[256];
        for (const IParts& p : parts)
        {
            snprintf(singleText, sizeof(singleText), "%s%s%s%s%s", p.prefix.c_str(), p.prefix.empty() ? "" : " ",
                     p.base.c_str(), p.suffix.empty() ? "" : " ", p.suffix.c_str());
            if (p.quantity > 1)
                snprintf(nameText, sizeof(nameText), "%u %s", p.quantity, singleText);
            else
                snprintf(nameText, sizeof(nameText), "%s", singleText);
            size_t used = 0;
            desc[0] = 0;
            for (const IParts::Line& l : p.lines)
            {
                // Damage of 10 and 20 gives "Dmg: 10-20", while armor of 15 with b zero gives
                // "Armor +15".
                int n = l.b ? snprintf(line, sizeof(line), "%s: %u-%u", l.text.c_str(), l.a, l.b)
                            : snprintf(line, sizeof(line), "%s +%u", l.text.c_str(), l.a);
                // snprintf returns the length it wanted to write, so n is a valid offset only
                // while the text fits in line; the short fixed parts ensure that.
                if (!l.label.empty())
                    n += snprintf(line + n, sizeof(line) - (size_t)n, "(%s)", l.label.c_str());
                used += (size_t)snprintf(desc + used, sizeof(desc) - used, "%s%s", used ? " | " : "", line);
            }
            // The leading separator needs no test, since every item has at least its damage line.
            // A price of 3250 reads "3 Platinum 250 Gold".
            if (p.price)
                used += (size_t)snprintf(desc + used, sizeof(desc) - used, " | Price: %u Platinum %u Gold",
                                         p.price / 1000, p.price % 1000);
            chars += strlen(nameText) + strlen(singleText) + used;
        }
    };
    BenchInterleaved(state, kItems, BenchUnit::ITEMS, ours, theirs);
    // Using both sums keeps the compiler from discarding the composed lengths as unused.
    benchmark::DoNotOptimize(words);
    benchmark::DoNotOptimize(chars);
    // Clear the current context before destroying it, so it never refers to a destroyed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
} // namespace

BENCHMARK(BM_ItemCompose)->Name("ItemCompose")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
