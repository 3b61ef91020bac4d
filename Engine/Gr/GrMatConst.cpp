/*
 * Gives each constant name a small id through one registry shared by the functions below. An id is
 * the entry's index in the vector and the name map stores that same index, so entries are appended
 * and never removed singly, and both containers must be cleared together. Lookups by id check it
 * against the vector's size, which is how an unknown id gets its empty result.
 */
#include "Engine/Gr/GrMatConst.h"

#include "Base/Rtl/Log.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace
{

struct GrMatConstEntry
{
    std::string name;
    uint32_t id;
    uint32_t registers;
};

struct Registry
{
    std::unordered_map<std::string, uint32_t> byName;
    std::vector<GrMatConstEntry> entries; // by id
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registers)
{
    Registry& registry = TheRegistry();
    auto found = registry.byName.find(name);
    if (found != registry.byName.end())
    {
        GrMatConstEntry& entry = registry.entries[found->second];
        if (entry.registers != registers)
        {
            LogMsg(LOG_ERROR, "Constant %s already specified as %u registers not %u.", name,
                   entry.registers, registers);
            // The smaller count wins in either order: 4 then 2 leaves 2, and so does 2 then 4. The
            // id stays the same.
            if (registers < entry.registers)
                entry.registers = registers;
        }
        return entry.id;
    }
    const uint32_t id = (uint32_t)registry.entries.size();
    registry.entries.push_back({name, id, registers});
    registry.byName[name] = id;
    return id;
}

uint32_t GrMatConstGetId(const char* name)
{
    return GrMatConstRegister(name, 1);
}

const char* GrMatConstGetName(uint32_t id)
{
    const Registry& registry = TheRegistry();
    return id < registry.entries.size() ? registry.entries[id].name.c_str() : "";
}

uint32_t GrMatConstGetRegisters(uint32_t id)
{
    const Registry& registry = TheRegistry();
    return id < registry.entries.size() ? registry.entries[id].registers : 0;
}

void GrMatConstResetForTests()
{
    TheRegistry().byName.clear();
    TheRegistry().entries.clear();
}
