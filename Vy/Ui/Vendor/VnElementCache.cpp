// The crafter's element totals and stacks.
#include "Vy/Ui/Vendor/VnElementCache.h"

#include "Vy/Item/ItemCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Keeps a running total and a linked list of material stacks, sorted by quantity, for each
// element. The lists share one node vector and link by index, with index 0 as the end mark, so the
// vector can grow without breaking them. The constructor fills the cache from the source's item
// list; after that Add, Update and Remove must follow the items' changes, since Total, Enumerate
// and Quantity answer from stored values and do not ask the source.
constexpr unsigned CARRIED_BAGS = 5, EQUIP_SLOTS = 9, BAG_ITEMS_MAX = 256;

uint32_t ISourceType(uint32_t item)
{
    return ItemCliGetType(item);
}

uint32_t ISourceQuantity(uint32_t item)
{
    return ItemCliGetQuantity(item);
}

uint32_t ISourceElement(uint32_t item)
{
    return ItemCliGetElement(item);
}

bool ISourceInInventory(uint32_t item)
{
    return ItemCliIsInInventory(item);
}

const VnItemSource s_itemCliSource = {ISourceType, ISourceQuantity, ISourceElement, ISourceInInventory, VnPlayerItems};

} // namespace

const VnItemSource& VnItemCliSource()
{
    return s_itemCliSource;
}

void VnPlayerItems(std::vector<uint32_t>* items)
{
    items->clear();
    for (unsigned bag = 0; bag < CARRIED_BAGS; ++bag)
    {
        uint32_t ids[BAG_ITEMS_MAX];
        unsigned count = 0;
        if (ItemCliGetBagItems(bag, ids, BAG_ITEMS_MAX, &count))
            for (unsigned n = 0; n < std::min(count, BAG_ITEMS_MAX); ++n)
                if (ids[n])
                    items->push_back(ids[n]);
    }
    if (const uint32_t inventory = ItemCliGetPlayerInventoryId())
        for (unsigned slot = 0; slot < EQUIP_SLOTS; ++slot)
            if (const uint32_t item = ItemCliGetEquippedItem(inventory, slot, nullptr))
                items->push_back(item);
}

// The source is held by reference and must outlive the cache. Add refuses whatever in the list is
// not a material.
VnElementCache::VnElementCache(const VnItemSource& source) : m_source(source)
{
    m_nodes.reserve(21);
    // This node must exist before the first Add: it keeps index 0 free to mean "none" in the links
    // and in Unlink's result.
    m_nodes.push_back({0, 0, 0});
    std::vector<uint32_t> items;
    m_source.inventoryItems(&items);
    for (uint32_t item : items)
        Add(item);
}

uint32_t VnElementCache::Total(uint32_t element) const
{
    ASSERT_TEXT(element < ELEMENTS, "element < arrsize(m_elementCache)");
    return element < ELEMENTS ? m_slots[element].total : 0;
}

// An item already listed would get a second node and count twice, so a changed quantity goes
// through Update.
bool VnElementCache::Add(uint32_t item)
{
    if (!item || m_source.type(item) != ITEM_TYPE_MATERIAL)
        return false;
    const uint32_t element = m_source.element(item);
    if (element >= ELEMENTS)
    {
        LogMsg(2, "Element cache: material %u has element %u", item, element);
        return false;
    }
    uint32_t index;
    if (!m_free.empty())
    {
        index = m_free.back();
        m_free.pop_back();
    }
    else
    {
        index = (uint32_t)m_nodes.size();
        m_nodes.push_back({});
    }
    m_nodes[index] = {item, m_source.quantity(item), 0};
    Link(element, index);
    return true;
}

bool VnElementCache::Update(uint32_t item)
{
    if (!item || !m_source.inInventory(item) || m_source.type(item) != ITEM_TYPE_MATERIAL)
        return false;
    const uint32_t element = m_source.element(item);
    if (element >= ELEMENTS)
        return false;
    const uint32_t quantity = m_source.quantity(item);
    for (uint32_t at = m_slots[element].first; at; at = m_nodes[at].next)
        if (m_nodes[at].item == item)
        {
            if (m_nodes[at].quantity == quantity)
                return false;
            // Unlink subtracts the stored quantity, so it must run before the node is overwritten.
            // With stacks of 20 and 50, a change from 20 to 60 takes the total from 70 to 50 and
            // then to 110, and the order becomes 50, 60.
            Unlink(element, item);
            m_nodes[at] = {item, quantity, 0};
            Link(element, at);
            return true;
        }
    return false;
}

bool VnElementCache::Remove(uint32_t item)
{
    if (!item)
        return false;
    // The item may already have lost its details: every list is looked at, its own first.
    uint32_t element = m_source.element(item);
    uint32_t index = element < ELEMENTS ? Unlink(element, item) : 0;
    for (element = 0; !index && element < ELEMENTS; ++element)
        index = Unlink(element, item);
    if (!index)
        return false;
    // Quantity scans free nodes too; clearing the item keeps it from being found there.
    m_nodes[index] = {0, 0, 0};
    m_free.push_back(index);
    return true;
}

uint32_t VnElementCache::Enumerate(uint32_t element, int32_t* cursor) const
{
    ASSERT_TEXT(element < ELEMENTS, "element < arrsize(m_elementCache)");
    uint32_t index = 0;
    if (*cursor == 0)
        index = element < ELEMENTS ? m_slots[element].first : 0;
    else if (*cursor > 0 && (uint32_t)*cursor < m_nodes.size())
        index = (uint32_t)*cursor;
    // The cursor is the index of the next node, so a walk must not span changes to the cache. An
    // empty list lands on node 0, which gives item 0 and cursor -1.
    const Node& node = m_nodes[index];
    *cursor = node.next ? (int32_t)node.next : -1;
    return node.item;
}

uint32_t VnElementCache::Quantity(uint32_t item) const
{
    for (size_t at = 1; item && at < m_nodes.size(); ++at)
        if (m_nodes[at].item == item)
            return m_nodes[at].quantity;
    return 0;
}

void VnElementCache::Link(uint32_t element, uint32_t index)
{
    Node& node = m_nodes[index];
    // link points at the index to change, be it the head or a next, so inserting in front needs no
    // special case. A 30 goes between 20 and 50; a second 50 goes after the first.
    uint32_t* link = &m_slots[element].first;
    while (*link && m_nodes[*link].quantity <= node.quantity)
        link = &m_nodes[*link].next;
    node.next = *link;
    *link = index;
    m_slots[element].total += node.quantity;
}

uint32_t VnElementCache::Unlink(uint32_t element, uint32_t item)
{
    for (uint32_t* link = &m_slots[element].first; *link; link = &m_nodes[*link].next)
        if (m_nodes[*link].item == item)
        {
            const uint32_t index = *link;
            *link = m_nodes[index].next;
            m_slots[element].total -= m_nodes[index].quantity;
            m_nodes[index].next = 0;
            return index;
        }
    return 0;
}
