// What the player carries of each crafting element (material kind), for the crafter: the total of
// each element and its stacks, smallest first. Built from every carried bag and the equipped
// items, then kept current by its owner as items enter, leave or change. Only materials (item
// type 11) count.
//
// The item facts come through a VnItemSource so that the rules can be checked without a session.
#pragma once

#include <cstdint>
#include <vector>

struct VnItemSource
{
    uint32_t (*type)(uint32_t item);
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*element)(uint32_t item);
    bool (*inInventory)(uint32_t item);
    // The player's items: the carried bags in order, then the equipped ones.
    void (*inventoryItems)(std::vector<uint32_t>* items);
};
// The item client's answers.
const VnItemSource& VnItemCliSource();
// The player's items, carried bags first (every item of every carried bag), then equipped.
void VnPlayerItems(std::vector<uint32_t>* items);

class VnElementCache
{
public:
    static constexpr unsigned ELEMENTS = 41;
    static constexpr uint32_t ITEM_TYPE_MATERIAL = 11;

    explicit VnElementCache(const VnItemSource& source);

    uint32_t Total(uint32_t element) const;
    // True when the item is a material and was added.
    bool Add(uint32_t item);
    // True when a listed material's quantity changed and its stack moved to its new place.
    bool Update(uint32_t item);
    // True when the item was listed and is gone.
    bool Remove(uint32_t item);
    // The stacks of an element, smallest first: a cursor of 0 starts, the item of the cursor comes
    // back and the cursor moves on; past the last stack the cursor is -1 and the item 0.
    uint32_t Enumerate(uint32_t element, int32_t* cursor) const;
    // The quantity a listed stack had when last added or updated (0 when not listed).
    uint32_t Quantity(uint32_t item) const;

private:
    struct Node
    {
        uint32_t item, quantity, next;
    };
    struct Slot
    {
        uint32_t total = 0, first = 0;
    };

    void Link(uint32_t element, uint32_t index);
    // Unlinks the item's node from the element's list; 0 when not there.
    uint32_t Unlink(uint32_t element, uint32_t item);

    const VnItemSource& m_source;
    Slot m_slots[ELEMENTS];
    std::vector<Node> m_nodes; // node 0 ends every list
    std::vector<uint32_t> m_free;
};
