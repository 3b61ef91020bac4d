// The writer table and the dependency table's writer.
#include "Tools/Content/Content.h"

#include "Base/Rtl/Crc.h"
#include "Tests/Support/Realm/RealmFileServer.h"

#include <algorithm>

namespace
{

// By the name the table's writer column gives; the tool runs them in this order. A new kind of
// content adds its line here.
const ContentWriter s_writers[] = {
    {"strings", ContentWriteStringFile},
    {"font-range", ContentWriteFontRange},
    {"score-label-font", ContentWriteScoreLabelFont},
    {"model", ContentWriteModel},
    {"composite-data", ContentWriteCompositeData},
    {"map", ContentWriteMap},
    {"ui-art", ContentWriteUiArt},
    {"ui-forms", ContentWriteUiForms},
    {"ui-sound", ContentWriteUiSound},
    {"agreement", ContentWriteAgreement},
    {"picture", ContentWritePicture},
    {"map-art", ContentWriteMapArt},
    {"world-map", ContentWriteWorldMap},
    {"cape", ContentWriteCape},
    {"outfit-model", ContentWriteOutfitModel},
    {"outfit-picture", ContentWriteOutfitPicture},
    {"skill-icon", ContentWriteSkillIcon},
    {"effects", ContentWriteEffects},
    {"item-model", ContentWriteItemModel},
    {"depend", ContentWriteDependTable},
};

} // namespace

// The table has static storage, so the returned pointer stays valid and the caller must not free
// it.
const ContentWriter* ContentGetWriters(unsigned* count)
{
    *count = sizeof(s_writers) / sizeof(s_writers[0]);
    return s_writers;
}

// Matches the whole name, case included; an unknown name gives null, which the caller has to
// check.
const ContentWriter* ContentFindWriter(const std::string& name)
{
    for (const ContentWriter& writer : s_writers)
        if (name == writer.name)
            return &writer;
    return nullptr;
}

namespace
{

// Every stored file under its base id, needing nothing: the client fetches each one on its own.
std::vector<uint8_t> IDependTable(const std::vector<ContentRow>& rows)
{
    std::vector<Realm::DepRecord> records;
    // The table leaves out its own row: its file id is a checksum of these bytes, so listing
    // itself would make the id depend on itself.
    for (const ContentRow& other : rows)
        if (other.Stored() && other.kind != kContentKindDepend)
            records.push_back({other.file, other.base, {}});
    return Realm::MakeDependTable(records);
}

} // namespace

uint32_t ContentDependFileId(const std::vector<ContentRow>& rows)
{
    const std::vector<uint8_t> table = IDependTable(rows);
    // The top four bits are fixed at 1 and the checksum fills the other 28, so a CRC of 0xABCDEF12
    // gives 0x1BCDEF12.
    return 0x10000000u | (CrcCompute(0, table.data(), (unsigned)table.size()) & 0x0FFFFFFFu);
}

// Replaces the third tab-separated field on each line whose first field is the name: with file 9,
// "a\t5\t7\tx" becomes "a\t5\t9\tx". A matching line with fewer than three tabs stays as it is.
std::string ContentIdsWithFile(const std::string& text, const std::string& name, uint32_t file)
{
    std::string out;
    for (size_t at = 0; at < text.size();)
    {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text.
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        // The tab in the prefix keeps "map" from matching "map-art".
        if (line.rfind(name + "\t", 0) == 0)
        {
            const size_t base = line.find('\t'), id = line.find('\t', base + 1);
            // Without the npos test, id + 1 would wrap to 0 and find the first tab again.
            const size_t after = id == std::string::npos ? std::string::npos : line.find('\t', id + 1);
            if (after != std::string::npos)
                line = line.substr(0, id + 1) + std::to_string(file) + line.substr(after);
        }
        out += line;
        // A newline is put back only where one was read, so the text's ending is unchanged.
        if (end < text.size())
            out += '\n';
        at = end + 1;
    }
    return out;
}

bool ContentWriteDependTable(const ContentSources& sources, const ContentRow&, std::vector<uint8_t>* out,
                             std::string*)
{
    // Built by the same function as ContentDependFileId, so id and bytes agree only while the rows
    // stay unchanged between the two calls.
    const std::vector<uint8_t> table = IDependTable(*sources.rows);
    out->insert(out->end(), table.begin(), table.end());
    return true;
}
