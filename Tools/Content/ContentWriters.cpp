// The writer table and the dependency table's writer.
#include "Tools/Content/Content.h"

#include "Tests/Support/Realm/RealmFileServer.h"

namespace
{

// By the name the table's writer column gives; the tool runs them in this order. A new kind of
// content adds its line here.
const ContentWriter s_writers[] = {
    {"strings", ContentWriteStringFile},
    {"font-range", ContentWriteFontRange},
    {"model", ContentWriteModel},
    {"composite-data", ContentWriteCompositeData},
    {"map", ContentWriteMap},
    {"ui-art", ContentWriteUiArt},
    {"ui-forms", ContentWriteUiForms},
    {"ui-sound", ContentWriteUiSound},
    {"agreement", ContentWriteAgreement},
    {"depend", ContentWriteDependTable},
};

} // namespace

const ContentWriter* ContentGetWriters(unsigned* count)
{
    *count = sizeof(s_writers) / sizeof(s_writers[0]);
    return s_writers;
}

const ContentWriter* ContentFindWriter(const std::string& name)
{
    for (const ContentWriter& writer : s_writers)
        if (name == writer.name)
            return &writer;
    return nullptr;
}

// Every stored file under its base id, needing nothing: the client fetches each one on its own.
bool ContentWriteDependTable(const ContentSources& sources, const ContentRow& row,
                             std::vector<uint8_t>* out, std::string*)
{
    std::vector<Realm::DepRecord> records;
    for (const ContentRow& other : *sources.rows)
        if (other.Stored() && other.kind != kContentKindDepend)
            records.push_back({other.file, other.base, {}});
    const std::vector<uint8_t> table = Realm::MakeDependTable(records);
    out->insert(out->end(), table.begin(), table.end());
    return true;
}
