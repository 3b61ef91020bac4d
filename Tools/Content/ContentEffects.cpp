// The model effects file (row "model.effects", the id the client loads it by at start): the layers
// a model's materials gain while texture ids are active on it. The client forms an effect key from
// up to four active ids, largest first, one byte each (3 and 5 together are 0x0503), and finds it
// among the file's keys; a key the file lacks draws the model in the error material. So the file
// holds one effect for every combination of the ids the client sets: each id's layers in the key's
// order, their flags together.
//
// Layout as the loader reads it: the tag "AMET", version 1, then a 68-byte header of counts and
// self-relative offsets (a u32 holding the distance from its own position to its target): 8
// constant values, 12 flags (bit 0: textures and binary keys by archive id), 16 effect count, 20
// keys, 24 constant count, 28 the layer entry table, 32 binary key count, 36 binary keys, 40 the
// binary entry table (0: none), 44 constant names, 52 texture count, 56 textures, 60 colour count,
// 64 colours (ARGB). A layer entry is 28 bytes: flags (bit 0: the model's colour parameter colours
// its parts), layer count n, and the offsets of n blend operations (file numbering), n texture
// kinds (0: a colour of the table), n texture indices, n texture flag words and n texture
// coordinate sets.
#include "Tools/Content/Content.h"

#include "Tests/Support/ModelFileWriter.h"

#include <algorithm>

namespace
{

using mdlfile::Out;

// File blend operations (the loader turns them into the graphics core's).
constexpr uint32_t kFileOpAdd = 1;      // layer + below
constexpr uint32_t kFileOpModulate = 6; // layer x below

struct IEffectLayer
{
    uint32_t op;
    uint32_t color; // ARGB
};

struct IEffectOfId
{
    uint8_t id;
    uint32_t flags;
    std::vector<IEffectLayer> layers;
};

// What each id does, by the id the client sets.
const std::vector<IEffectOfId>& IEffectsOfIds()
{
    static const std::vector<IEffectOfId> s_ids = {
        // A character's status (3): a cold veil.
        {3, 0, {{kFileOpModulate, kContentEffectStatusVeil}}},
        // A pregame character (4): a faint warm light.
        {4, 0, {{kFileOpAdd, kContentEffectPregameLight}}},
        // Under the cursor (5): lighter.
        {kContentEffectHoverId, 0, {{kFileOpAdd, kContentEffectHoverAdd}}},
        // A hit (8): a red flash.
        {8, 0, {{kFileOpAdd, kContentEffectHitFlash}}},
        // A team colour or glow (10): the parts take the model's colour parameter.
        {10, 0x1, {}},
    };
    return s_ids;
}

// Where the self-relative offset at `field` is to point: `target`.
void ILink(Out* o, size_t field, size_t target)
{
    o->put32(field, (uint32_t)(target - field));
}

} // namespace

std::vector<uint32_t> ContentEffectKeys()
{
    const std::vector<IEffectOfId>& ids = IEffectsOfIds();
    std::vector<uint32_t> keys;
    // Every non-empty combination of at most four ids, largest id in the lowest byte.
    for (uint32_t mask = 1; mask < (1u << ids.size()); ++mask)
    {
        std::vector<uint8_t> chosen;
        for (size_t i = 0; i < ids.size(); ++i)
            if (mask & (1u << i))
                chosen.push_back(ids[i].id);
        if (chosen.size() > 4)
            continue;
        std::sort(chosen.rbegin(), chosen.rend());
        uint32_t key = 0;
        for (size_t i = 0; i < chosen.size(); ++i)
            key |= (uint32_t)chosen[i] << (8 * i);
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool ContentWriteEffects(const ContentSources&, const ContentRow&, std::vector<uint8_t>* out, std::string*)
{
    const std::vector<uint32_t> keys = ContentEffectKeys();
    // The colours, each once, in the order the ids use them.
    std::vector<uint32_t> colors;
    for (const IEffectOfId& e : IEffectsOfIds())
        for (const IEffectLayer& l : e.layers)
            if (std::find(colors.begin(), colors.end(), l.color) == colors.end())
                colors.push_back(l.color);

    Out o;
    o.bytes({'A', 'M', 'E', 'T'});
    o.u32(1);
    while (o.size() < 68)
        o.u32(0);
    o.put32(12, 0x1); // archive ids: no texture names or binary keys by path
    o.put32(16, (uint32_t)keys.size());
    o.put32(60, (uint32_t)colors.size());
    // No constants, binary keys or textures: their offsets point at the data after the header,
    // where a count of 0 reads nothing.
    const size_t data = o.size();
    for (size_t field : {8u, 36u, 44u, 56u})
        ILink(&o, field, data);
    ILink(&o, 20, o.size());
    for (uint32_t key : keys)
        o.u32(key);
    ILink(&o, 64, o.size());
    for (uint32_t color : colors)
        o.u32(color);
    // The binary entry table: none for every effect.
    ILink(&o, 40, o.size());
    for (size_t i = 0; i < keys.size(); ++i)
        o.u32(0);
    ILink(&o, 28, o.size());
    const size_t table = o.size();
    for (size_t i = 0; i < keys.size(); ++i)
        o.u32(0);
    for (size_t k = 0; k < keys.size(); ++k)
    {
        // The key's ids, largest first, and their layers in that order.
        uint32_t flags = 0;
        std::vector<IEffectLayer> layers;
        for (uint32_t rest = keys[k]; rest; rest >>= 8)
            for (const IEffectOfId& e : IEffectsOfIds())
                if (e.id == (rest & 0xFF))
                {
                    flags |= e.flags;
                    layers.insert(layers.end(), e.layers.begin(), e.layers.end());
                }
        const size_t entry = o.size();
        ILink(&o, table + 4 * k, entry);
        for (int i = 0; i < 7; ++i)
            o.u32(0);
        o.put32(entry, flags);
        o.put32(entry + 4, (uint32_t)layers.size());
        ILink(&o, entry + 8, o.size());
        for (const IEffectLayer& l : layers)
            o.u32(l.op);
        ILink(&o, entry + 12, o.size());
        for (size_t i = 0; i < layers.size(); ++i)
            o.u32(0); // a colour of the table
        ILink(&o, entry + 16, o.size());
        for (const IEffectLayer& l : layers)
            o.u32((uint32_t)(std::find(colors.begin(), colors.end(), l.color) - colors.begin()));
        ILink(&o, entry + 20, o.size());
        for (size_t i = 0; i < layers.size(); ++i)
            o.u32(0); // no texture flags
        ILink(&o, entry + 24, o.size());
        for (size_t i = 0; i < layers.size(); ++i)
            o.u32(0); // the first coordinate set
    }
    out->insert(out->end(), o.b.begin(), o.b.end());
    return true;
}
