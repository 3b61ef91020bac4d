// A test-side writer of the composite data file, from its layout: a row-count byte, for every
// row, profession (11) and list type (20) a u16 count and its u16 item ids, then the item records
// (a u32 header and one u32 file id per set header bit 0-10, in bit order). Record 0 is written
// first as an empty record, since id 0 names no item. Header-only, for the fuzz seeds as well.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

struct CompositeDataWriter
{
    static constexpr unsigned kProfessions = 11;
    static constexpr unsigned kTypes = 20;

    struct Item
    {
        uint32_t header = 0;
        std::array<uint32_t, 11> files{};
    };

    unsigned rows = 1;
    std::map<std::tuple<unsigned, unsigned, unsigned>, std::vector<uint16_t>> lists; // row, prof, type
    std::vector<Item> items{Item{}};

    static uint32_t Header(unsigned cls, unsigned profession, uint32_t flags = 0)
    {
        return cls << 22 | profession << 18 | flags;
    }
    // Adds an item; a file id of 0 leaves its slot out. Answers the item's id.
    uint16_t AddItem(uint32_t header, const std::array<uint32_t, 11>& files)
    {
        Item item{header & ~0x7FFu, files};
        for (unsigned slot = 0; slot < 11; ++slot)
            if (files[slot])
                item.header |= 1u << slot;
        items.push_back(item);
        return (uint16_t)(items.size() - 1);
    }
    void SetList(unsigned row, unsigned profession, unsigned type, std::vector<uint16_t> ids)
    {
        lists[{row, profession, type}] = std::move(ids);
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> b;
        auto u16 = [&](uint32_t v) {
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v);
            u16(v >> 16);
        };
        b.push_back((uint8_t)rows);
        for (unsigned row = 0; row < rows; ++row)
            for (unsigned p = 0; p < kProfessions; ++p)
                for (unsigned t = 0; t < kTypes; ++t)
                {
                    auto it = lists.find({row, p, t});
                    if (it == lists.end())
                    {
                        u16(0);
                        continue;
                    }
                    u16((uint32_t)it->second.size());
                    for (uint16_t id : it->second)
                        u16(id);
                }
        for (const Item& item : items)
        {
            u32(item.header);
            for (unsigned slot = 0; slot < 11; ++slot)
                if (item.header & (1u << slot))
                    u32(item.files[slot]);
        }
        return b;
    }
};
