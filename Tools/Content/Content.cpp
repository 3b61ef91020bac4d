// The content tool: writes the local realm's store from the content ids.
//
//   Content --root <project root> --out <store folder>
//   Content --snapshot <file>
//
// Reads <root>/Tools/Content/ids.tsv, checks it against the client's tables and the ids the
// client's design fixes (Tools/Content/fixed-ids.txt), runs every stored row's writer (in the
// order of the writer table) and writes each file as <out>/<file id> and its compressed form, as
// the file server sends it, as <out>/<file id>.packed (compressed here once, so that the realm
// starts at once), each map's walkable area as <out>/<row name>.walk (ContentMapWalkable), the
// message-of-the-day file the authentication server sends as <out>/news,
// then the table as <out>/ids.tsv, which the realm program reads and the build takes as the
// store's stamp; its dependency table row holds the id made from the table's records
// (ContentDependFileId). Any problem is printed and ends the tool with status 1 before the stamp
// is written.
//
// With --snapshot it writes an empty archive instead, for beside a client that plays against the
// realm: a client with a snapshot archive runs where it is and patches in its patch window,
// where one without would run as the installer.
#include "Tools/Content/Content.h"
#include "Tools/Content/ContentMapPath.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmFileServer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

int IWriteSnapshot(const std::string& path)
{
    std::error_code gone;
    std::filesystem::remove(path, gone);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(path).c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (archive)
        HandleClose(archive);
    ExeIoShutdown();
    if (!archive)
        fprintf(stderr, "Content: cannot write the archive %s (error %u)\n", path.c_str(), error);
    return archive ? 0 : 1;
}

// The model files as the client's archive holds them, by their base ids, for the map compiler's
// step of the path data (ContentMapPath.cpp): a scratch archive, the default one while the tool
// runs, removed at the end.
class IModelArchive
{
public:
    IModelArchive()
    {
        m_path = (std::filesystem::temp_directory_path() / ("Content-" + std::to_string(getpid()) + ".dat")).string();
        m_archive = FileOpenArchive(ProgramPathOf(m_path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (m_archive)
            FileSetDefaultArchive(m_archive);
    }
    ~IModelArchive()
    {
        if (m_archive)
        {
            FileSetDefaultArchive(HArchive());
            HandleClose(m_archive);
        }
        std::error_code gone;
        std::filesystem::remove(m_path, gone);
    }
    bool Put(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        HFile file = m_archive ? FileOpenArchiveId(m_archive, id, 0, FILE_OPEN_WRITE, nullptr) : HFile();
        if (!file)
            return false;
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        return true;
    }

private:
    std::string m_path;
    HArchive m_archive;
};

} // namespace

int main(int argc, char** argv)
{
    std::string root, out;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!strcmp(argv[i], "--root"))
            root = argv[i + 1];
        else if (!strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!strcmp(argv[i], "--snapshot"))
            return IWriteSnapshot(argv[i + 1]);
    }
    if (root.empty() || out.empty())
    {
        fprintf(stderr,
                "usage: Content --root <project root> --out <store folder> | --snapshot <file>\n");
        return 2;
    }
    const std::string table = root + "/Tools/Content/ids.tsv";
    std::vector<ContentRow> rows;
    std::set<uint32_t> fixed;
    std::string error;
    if (!ContentReadIds(table, &rows, &error) ||
        !ContentReadIdList(root + "/Tools/Content/fixed-ids.txt", &fixed, &error))
    {
        fprintf(stderr, "Content: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> problems =
        ContentCheck(rows, fixed, ContentClientNames(rows), ContentClientManifest());
    for (const std::string& problem : problems)
        fprintf(stderr, "Content: %s\n", problem.c_str());
    if (!problems.empty())
        return 1;

    // The dependency table goes out under an id made from its records (see ContentDependFileId).
    ContentRow* depend = nullptr;
    for (ContentRow& row : rows)
        if (row.kind == kContentKindDepend)
            depend = &row;
    const uint32_t dependFile = ContentDependFileId(rows);
    for (const ContentRow& row : rows)
        if (row.file == dependFile || row.base == dependFile)
        {
            fprintf(stderr, "Content: the dependency table's id %u is %s's\n", dependFile, row.name.c_str());
            return 1;
        }
    if (depend)
        depend->file = dependFile;

    std::error_code made;
    std::filesystem::create_directories(out, made);
    std::filesystem::remove(out + "/ids.tsv", made);
    const ContentSources sources{root, &rows};
    unsigned writers = 0, files = 0;
    size_t bytes = 0;
    const ContentWriter* writer = ContentGetWriters(&writers);
    IModelArchive models;
    for (unsigned w = 0; w < writers; ++w)
        for (const ContentRow& row : rows)
        {
            if (row.writer != writer[w].name)
                continue;
            std::vector<uint8_t> file;
            if (!writer[w].write(sources, row, &file, &error))
            {
                fprintf(stderr, "Content: %s: %s\n", row.name.c_str(), error.c_str());
                return 1;
            }
            if (!SaveFileBytes(out + "/" + std::to_string(row.file), file.data(), file.size()))
            {
                fprintf(stderr, "Content: cannot write %s/%u\n", out.c_str(), row.file);
                return 1;
            }
            const std::vector<uint8_t> packed = Realm::FileServer::Pack(file);
            if (!SaveFileBytes(out + "/" + std::to_string(row.file) + ".packed", packed.data(),
                               packed.size()))
            {
                fprintf(stderr, "Content: cannot write %s/%u.packed\n", out.c_str(), row.file);
                return 1;
            }
            // A map's walkable area, which the realm's game server checks movement against.
            if (row.writer == "map")
            {
                std::string walk;
                if (!ContentMapWalkable(file, &walk, &error))
                {
                    fprintf(stderr, "Content: %s: %s\n", row.name.c_str(), error.c_str());
                    return 1;
                }
                if (!walk.empty() && !SaveFileBytes(out + "/" + row.name + ".walk", walk.data(), walk.size()))
                {
                    fprintf(stderr, "Content: cannot write %s/%s.walk\n", out.c_str(), row.name.c_str());
                    return 1;
                }
            }
            if (row.writer == "model" && !models.Put(row.base, file))
            {
                fprintf(stderr, "Content: cannot put %s into the scratch archive\n", row.name.c_str());
                return 1;
            }
            ++files;
            bytes += file.size();
        }
    const std::vector<uint8_t> news = ContentNewsFile();
    if (!SaveFileBytes(out + "/news", news.data(), news.size()))
    {
        fprintf(stderr, "Content: cannot write %s/news\n", out.c_str());
        return 1;
    }
    const std::string copy =
        depend ? ContentIdsWithFile(ReadFileBytes(table), depend->name, depend->file) : ReadFileBytes(table);
    if (!SaveFileBytes(out + "/ids.tsv", copy.data(), copy.size()))
    {
        fprintf(stderr, "Content: cannot write %s/ids.tsv\n", out.c_str());
        return 1;
    }
    printf("Content: %u files, %zu bytes in %s\n", files, bytes, out.c_str());
    return 0;
}
