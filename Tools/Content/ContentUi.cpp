// The interface kit's content, written with the test-side kit content writer: row
// "ui.art.<file id>" holds that art file (its base id is the id the kit draws it by), row
// "ui.forms" the kit's form file, row "ui.sound.<file id>" a sound the interface plays.
#include "Tools/Content/Content.h"

#include "Tests/Support/Ui/UiContent.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

bool ContentWriteUiArt(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                       std::string* error)
{
    unsigned id = 0;
    char end = 0;
    const uicontent::ArtSpec* art = nullptr;
    if (sscanf(row.name.c_str(), "ui.art.%u%c", &id, &end) == 1)
        art = uicontent::FindArt(id);
    if (!art)
    {
        *error = "not an art file of the kit: " + row.name;
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::ArtFile(*art);
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

bool ContentWriteUiForms(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                         std::string* error)
{
    if (row.name != "ui.forms")
    {
        *error = "not the kit's form file: " + row.name;
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::FormFile();
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

std::vector<ContentNamed> ContentKitNames()
{
    std::vector<ContentNamed> named;
    for (const std::vector<uicontent::ArtSpec>* list : {&uicontent::Arts(), &uicontent::StoreArts()})
        for (const uicontent::ArtSpec& art : *list)
            named.push_back({"ui.art." + std::to_string(art.id), art.id});
    named.push_back({"ui.forms", uicontent::FORM_FILE_ID});
    return named;
}

bool ContentWriteUiSound(const ContentSources& sources, const ContentRow& row,
                         std::vector<uint8_t>* out, std::string* error)
{
    // The card selector's hover, appear and select sounds, the sound of a paid look change
    // (stylist, dye), the notice blurb's, the agent dialogue's and the inventory's: short MP3
    // files of the sound tests.
    static const std::map<std::string, const char*> s_sounds = {
        {"ui.sound.144759", "m1-48k-mono-cbr.mp3"},
        {"ui.sound.175324", "m25-8k-mono-cbr.mp3"},
        {"ui.sound.175326", "m2-24k-mono-vbr.mp3"},
        {"ui.sound.175330", "m25-12k-mono-cbr.mp3"},
        {"ui.sound.898003", "m25-11k-joint-cbr.mp3"},
        {"ui.sound.898004", "m2-22k-joint-cbr.mp3"},
        // The inventory's: picking up a dye and a tool, mixing dyes, using a tool on an item, and
        // the seven kinds of upgrade.
        {"ui.sound.919787", "m25-8k-mono-cbr.mp3"},
        {"ui.sound.919788", "m25-12k-mono-cbr.mp3"},
        {"ui.sound.919789", "m2-24k-mono-vbr.mp3"},
        {"ui.sound.919790", "m25-11k-joint-cbr.mp3"},
        {"ui.sound.919791", "m2-16k-stereo-cbr.mp3"},
        {"ui.sound.919792", "m1-48k-mono-cbr.mp3"},
        {"ui.sound.919793", "m2-22k-joint-cbr.mp3"},
        {"ui.sound.919794", "m2-22k-transient-cbr.mp3"},
        {"ui.sound.919795", "m1-44k-joint-cbr.mp3"},
        {"ui.sound.919796", "m1-32k-stereo-cbr.mp3"},
        {"ui.sound.919797", "m1-44k-transient-cbr.mp3"},
    };
    const auto it = s_sounds.find(row.name);
    if (it == s_sounds.end())
    {
        *error = "not a sound of the interface: " + row.name;
        return false;
    }
    const std::string path = sources.root + "/Tests/Data/Sound/" + it->second;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        *error = "cannot read " + path;
        return false;
    }
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
