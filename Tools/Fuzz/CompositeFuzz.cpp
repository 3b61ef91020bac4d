// Fuzz target of the composite models. Byte 0 of an input picks what the rest is:
// - even: a composite data file, parsed and, when it parses, asked every lookup: each list of
//   every row, profession and type (and the rows beyond), each listed item's record, class and
//   profession match, the manifests of the listed items and of all items;
// - odd: operations on player composites dressed from a valid data file (the test-side writer's,
//   with body parts, armour with textures and half-size companions, an overlay, an item of
//   another profession and one marked DEV): creation from an appearance word with creation flags
//   and resolution, slot items (composite, linked and unknown ones) with dyes, appearance
//   changes, items and dyes straight into components, visibility, cape records with every field
//   free (team colours too), summaries and pumps.
// Nothing may read out of bounds, assert, leak or hang; content problems are only logged. Run with
// FUZZ_COMPOSITE_SEEDS=<dir> it writes seed inputs there instead.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/ProgramPath.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Item/ItemCli.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr unsigned kProfession = 1;
constexpr unsigned kComposites = 2;
constexpr unsigned kItems = 10;
constexpr unsigned kOps = 64; // operations of one input at most

std::vector<uint8_t> s_validFile;
HArchive s_archive;
ItemCliData s_items[kItems + 1];

const ItemCliData* IItemData(uint32_t id)
{
    return id && id <= kItems ? &s_items[id] : nullptr;
}

void IPut(uint32_t id, unsigned stream, const std::vector<uint8_t>& bytes)
{
    HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        abort();
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

void IPutModel(uint32_t id, const mdlfile::Model& m)
{
    IPut(id, 0, mdlfile::Packed(m));
    IPut(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
}

void IPutPart(uint32_t id)
{
    mdlfile::Model m;
    mdlfile::Geometry g;
    g.modelSig = g.visSig = 1;
    g.forceGroup = true;
    g.flags = id;
    g.layered = {mdlfile::OneTextureMtl()};
    g.geosets.push_back(mdlfile::QuadGeoset(0, 0, 0, 1, 1));
    m.geometry = g;
    IPutModel(id, m);
}

void IPutTexture(uint32_t id, unsigned side, uint32_t argb)
{
    IPut(id, 0, ddsfile::Argb(side, side, [argb](unsigned x, unsigned y) { return argb ^ (x * 0x10203 + y); }));
}

// The valid file and its archive content: geometry of sex 0 at base, of sex 1 at base + 5;
// textures of the armour at base + 0x10.. (two of them only as their half-size companion).
std::vector<uint8_t> IWriteValid()
{
    using W = CompositeDataWriter;
    W w;
    w.rows = 3;
    auto files = [](uint32_t base, bool textures)
    {
        std::array<uint32_t, 11> f{};
        f[0] = base;
        f[5] = base + 5;
        if (textures)
            for (unsigned i = 0; i < 4; ++i)
            {
                f[1 + i] = base + 0x10 * (i + 1);
                f[6 + i] = base + 0x10 * (i + 5);
            }
        return f;
    };
    const uint16_t skeleton = w.AddItem(W::Header(0, kProfession), files(0x1000, false));
    const uint16_t face = w.AddItem(W::Header(10, kProfession), files(0x1100, true));
    const uint16_t hair = w.AddItem(W::Header(12, kProfession), files(0x1200, true));
    uint16_t body[4];
    for (unsigned i = 0; i < 4; ++i)
        body[i] = w.AddItem(W::Header(3 + i, kProfession), files(0x1300 + 0x100 * i, i == 0));
    const uint16_t emblem = w.AddItem(W::Header(7, kProfession), files(0x1700, true));
    w.AddItem(W::Header(15, kProfession), files(0x2000, true));                         // id 9
    w.AddItem(W::Header(17, kProfession, COMPOSITE_ITEM_OVERLAY), files(0x2100, true)); // 10
    w.AddItem(W::Header(19, kProfession, COMPOSITE_ITEM_SECOND_ADJUST), files(0x2200, false));
    w.AddItem(W::Header(15, 2), files(0x2300, false));                          // another profession
    w.AddItem(W::Header(16, kProfession, COMPOSITE_ITEM_DEV), files(0x2400, false)); // DEV
    std::array<uint32_t, 11> neutral{};
    neutral[10] = 0x2500;
    w.AddItem(W::Header(18, kProfession), neutral); // 14: a sex-neutral geometry
    for (unsigned row = 0; row < 3; ++row)
    {
        w.SetList(row, kProfession, COMPOSITE_LIST_FACES_SEX0, {face});
        w.SetList(row, kProfession, COMPOSITE_LIST_FACES_SEX1, {face});
        w.SetList(row, kProfession, COMPOSITE_LIST_HAIR_SEX0, {hair});
        w.SetList(row, kProfession, COMPOSITE_LIST_HAIR_SEX1, {hair});
    }
    w.SetList(0, kProfession, COMPOSITE_LIST_SKELETON, {skeleton});
    w.SetList(0, kProfession, COMPOSITE_LIST_SKELETON_ALT, {skeleton});
    w.SetList(0, kProfession, 3, {body[0]});
    w.SetList(0, kProfession, 5, {body[2]});
    w.SetList(0, kProfession, 6, {body[3]});
    w.SetList(0, kProfession, 4, {body[1]});
    w.SetList(0, kProfession, COMPOSITE_LIST_EMBLEMS, {emblem});
    return w.Bytes();
}

void IWriteContent()
{
    for (uint32_t base : {0x1000u})
    {
        mdlfile::Model m;
        m.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
        IPutModel(base, m);
        IPutModel(base + 5, m);
    }
    for (uint32_t base = 0x1100; base <= 0x2500; base += 0x100)
    {
        IPutPart(base);
        IPutPart(base + 5);
        for (unsigned i = 1; i <= 8; ++i)
        {
            // Every texture's companion; the full file of all but the hair's third.
            const uint32_t id = base + 0x10 * i;
            IPutTexture(id + 1, 8, 0xFF000000 | base << 8 | i);
            if (!(base == 0x1200 && i == 3))
                IPutTexture(id, 16, 0xFF000000 | base << 4 | i);
        }
    }
    IPutModel(0x3000, [] {
        mdlfile::Model m;
        m.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
        return m;
    }());
    for (unsigned shape = 0; shape < 3; ++shape)
        for (uint32_t id : ConstGuildGetShape(shape)->fileId)
            if (id)
                IPutTexture(id, 32, 0xFF808080 + shape);
    IPutTexture(ConstGuildGetPattern(1), 32, 0x80FFFFFF);
    IPutTexture(ConstGuildGetEmblem(1), 16, 0xFF00FF00);
}

void ISetUp()
{
    static PropContext* s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    static const std::string s_folder = "/tmp/CompositeFuzz." + std::to_string(getpid());
    std::string command = "mkdir -p '" + s_folder + "'";
    if (system(command.c_str()) != 0)
        abort();
    s_archive = FileOpenArchive(ProgramPathOf(s_folder + "/Vy.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
    if (!s_archive)
        abort();
    PropContextSet(nullptr);
    FileSetDefaultArchive(s_archive);
    PropContextSet(s_context);
    atexit([] {
        // The archive is closed before the I/O layer's exit check finds it open.
        PropContextSet(nullptr);
        FileSetDefaultArchive(HArchive());
        HandleClose(s_archive);
        PropContextSet(s_context);
        ExeIoShutdown();
        (void)system(("rm -rf '" + s_folder + "'").c_str());
        PropContextSet(nullptr); // the process ends on the default context
    });
    ConstStartup();
    s_validFile = IWriteValid();
    IWriteContent();
    // Client items 1-6: composite items (the chest, helm, gloves, another profession's, the DEV
    // one, the neutral one); 7 and 8: linked models of two types; 9: a composite item id past the
    // records; 10: a custom colour with tint.
    const uint32_t composites[] = {9, 10, 11, 12, 13, 14};
    for (unsigned i = 0; i < 6; ++i)
        s_items[1 + i] = ItemCliData{composites[i], 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    s_items[7] = ItemCliData{0x3000, 5, 0, 0, 0, 0};
    s_items[8] = ItemCliData{0x3000, 32, 0, 0, 0, 0};
    s_items[9] = ItemCliData{999, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    s_items[10] = ItemCliData{9, 0, 7, 0x1234, 0, ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_CUSTOM_COLOR};
    CompositeSetItemDataProcForTests(IItemData);
}

// Every lookup of a parsed file.
void ILookups()
{
    unsigned itemCount = 0;
    CompositeDataGetItems(&itemCount);
    TArray<uint32_t> files;
    CompositeGetAllFileIds(&files);
    for (unsigned row = 0; row < 257; ++row)
        for (unsigned profession = 0; profession < CompositeDataWriter::kProfessions; ++profession)
            for (unsigned type = 0; type < COMPOSITE_LIST_TYPES; ++type)
            {
                unsigned count = 0;
                const uint16_t* ids = CompositeGetList(type, row, profession, &count);
                if (!ids)
                    continue;
                std::vector<uint32_t> wide(ids, ids + count);
                for (uint32_t id : wide)
                {
                    const CompositeItemRecord& r = CompositeDataGetItem(id);
                    const unsigned cls = CompositeItemGetClass(id);
                    if (cls != CompositeItemClass(r))
                        abort();
                    CompositeIsItem(id);
                    CompositeItemMatches(id, profession, cls);
                    if (CompositeIsItem(id))
                        CompositeGetItemGeometry(id);
                }
                files.Clear();
                CompositeGetItemFileIds(count, wide.data(), &files);
                std::vector<uint32_t> manifest;
                CompositeAddManifestFiles(count, wide.data(), false, &manifest);
            }
    for (uint32_t id = itemCount; id < itemCount + 3; ++id)
    {
        if (CompositeIsItem(id) || CompositeItemGetClass(id) != 20)
            abort();
        CompositeDataFindItem(id);
    }
}

void IOperations(FuzzBytes in)
{
    HComposite composites[kComposites] = {};
    unsigned ops = 0;
    while (in.More() && ops++ < kOps)
    {
        const unsigned op = in.Byte();
        HComposite& c = composites[(op >> 4) % kComposites];
        switch (op % 9)
        {
        case 0:
        {
            const uint32_t appearance = in.Word();
            const uint32_t flags = in.Byte();
            HandleCloseSafe(c);
            HModel model;
            float scale = 0;
            c = CompositeCreatePlayer(flags & 7, (flags >> 3) & 1, appearance, {0, 0, 0}, &model, &scale);
            HandleCloseSafe(model);
            break;
        }
        case 1:
            if (c)
            {
                const unsigned slot = in.Byte() % COMPOSITE_SLOTS;
                const uint32_t item = in.Byte() % (kItems + 2);
                CompositeSetSlotItem(c, slot, item, in.Half());
            }
            break;
        case 2:
            if (c)
            {
                float scale = 0;
                CompositeSetAppearance(c, in.Word(), &scale);
            }
            break;
        case 3:
            if (c)
            {
                CompositeTabard t;
                t.backgroundColor = in.Half();
                t.patternColor = in.Half();
                t.emblemColor = in.Half();
                t.shape = in.Byte();
                t.pattern = in.Byte();
                t.emblem = in.Half();
                t.finish = in.Byte();
                // Odd: a team colour alone (never 0 then); even: the record with any team colour.
                const uint32_t team = in.Byte();
                if (team & 1)
                    CompositeSetTabard(c, nullptr, team >> 1 ? team >> 1 : 1);
                else
                    CompositeSetTabard(c, &t, team >> 1);
            }
            break;
        case 4:
            if (c)
            {
                const uint32_t id = in.Byte() % 18;
                if (id)
                    CompositeSetItem(c, id, in.Half(), in.Byte());
            }
            break;
        case 5:
            if (c)
                CompositeSetVisibility(c, in.Byte(), in.Byte(), in.Byte(), in.Byte());
            break;
        case 6:
            if (c)
            {
                CompositeSummary summary;
                memset(&summary, 0, sizeof(summary));
                CompositeGetSummary(c, &summary);
                for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot)
                {
                    CompositeGetSlotFlags(c, slot);
                    HandleCloseSafe(CompositeGetSlotLinkModel(c, slot, slot & 1));
                }
            }
            break;
        case 7:
            if (c)
            {
                if (in.Byte() & 1)
                    CompositeClearItems(c);
                else
                    CompositeClearEmblem(c);
            }
            break;
        default:
            if (const uint32_t item = 1 + in.Byte() % kItems; in.Byte() & 1)
                CompositeRefreshItem(item);
            CompositePump();
            break;
        }
    }
    for (unsigned frame = 0; frame < 3; ++frame)
        CompositePump();
    for (HComposite& c : composites)
        HandleCloseSafe(c);
    CompositeReleaseAll();
}

void IWriteSeed(const char* folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

void IWriteSeeds(const char* folder)
{
    std::vector<uint8_t> file = {0};
    const std::vector<uint8_t> valid = IWriteValid();
    file.insert(file.end(), valid.begin(), valid.end());
    IWriteSeed(folder, "file.bin", file);
    std::vector<uint8_t> empty = {0, 1};
    empty.resize(2 + 11 * 20 * 2, 0);
    IWriteSeed(folder, "one-row.bin", empty);
    // Create (profession 1, race 0, sex 0), dress the slots, a cape, pump; again as sex 1, half
    // resolution.
    const uint32_t appearance = CharDataAppearanceMake(3, kProfession);
    auto u32 = [](std::vector<uint8_t>* b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b->push_back((uint8_t)(v >> (8 * i)));
    };
    std::vector<uint8_t> ops = {1, 0};
    u32(&ops, appearance);
    ops.push_back(0);
    for (uint8_t slot = 0; slot < 9; ++slot)
        ops.insert(ops.end(), {1, slot, (uint8_t)(1 + slot), 0x34, 0x12});
    ops.insert(ops.end(), {3, 2, 0, 3, 0, 4, 0, 1, 1, 1, 0, 5, 0, 8, 0, 0, 6, 7, 0});
    ops.push_back(0x10);
    u32(&ops, appearance | CharDataAppearanceMake(6, 1));
    ops.push_back(8);
    ops.insert(ops.end(), {0x11, 2, 1, 0, 0, 0x18, 0, 0});
    IWriteSeed(folder, "dress.bin", ops);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ISetUp();
    if (const char* folder = getenv("FUZZ_COMPOSITE_SEEDS"))
    {
        IWriteSeeds(folder);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    if (!(data[0] & 1))
    {
        // A block of exactly the file's size, so reads past the end are caught.
        const size_t bytes = size - 1;
        uint8_t* copy = (uint8_t*)MemAlloc(bytes ? bytes : 1, 0, __FILE__, __LINE__);
        memcpy(copy, data + 1, bytes);
        if (CompositeDataParse(copy, (unsigned)bytes))
            ILookups();
        MemFree(copy);
        CompositeDataFree();
        return 0;
    }
    if (!CompositeDataParse(s_validFile.data(), (unsigned)s_validFile.size()))
        abort();
    IOperations({data + 1, size - 1});
    CompositeDataFree();
    return 0;
}
