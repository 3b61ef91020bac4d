// The parts of the realm's dressed characters (Tests/Support/OutfitScene.h): a head, hair, the
// bare body in four parts and the starter outfit (tunic, gloves, trousers, boots).
// - "model.outfit.<part>.<profession>.<sex>": the part's boxes on the character's skeleton, every
//   face sampling one of the composite's two body textures in the middle of the part's component
//   rectangle there (the rectangles differ by profession and sex, hence a file for each): the
//   blits put the part's own texture, coloured by the appearance or dyed, under that point.
// - "picture.outfit.<colour>" and "picture.outfit.<colour>.half": the parts' textures, one colour
//   each, DXT5, as large as the composite texture they feed (512 x 256 for texture 0, 512 x 512
//   for texture 1), and their half-resolution companions under the base id + 1.
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/OutfitScene.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSmall.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace
{

using namespace mdlfile;
using namespace outfitscene;

// The signatures of the content character's skeleton ("model.body").
constexpr uint32_t kOutfitModelSig = 0x4E5A0001;
constexpr uint32_t kOutfitVisSig = 0x4E5A0002;

bool IParsePart(const std::string& word, Part* part)
{
    for (unsigned p = 0; p < PARTS; ++p)
        if (word == PARTS_INFO[p].name)
        {
            *part = (Part)p;
            return true;
        }
    return false;
}

// The point (u, v) of the composite texture where the component's texels of this profession and
// sex lie: the middle of a whole 4 x 4 block inside one of its rectangles when one has such a
// block (a block of one colour keeps it exactly through the block compression), else the middle
// of its largest rectangle.
std::array<float, 2> IBlitPoint(unsigned profession, unsigned sex, unsigned blit, unsigned component)
{
    ConstStartup();
    unsigned count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetRects(profession, sex, blit, component, &count);
    const ConstCompositeDims dims = ConstCompositeGetDims(blit);
    float x = 0, y = 0;
    uint32_t best = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const ConstCompositeRect& r = rects[i];
        const uint32_t bx = (r.x + 3) / 4 * 4, by = (r.y + 3) / 4 * 4;
        if (bx + 4 <= r.x + r.width && by + 4 <= r.y + r.height)
        {
            x = (float)bx + 2, y = (float)by + 2;
            break;
        }
        if (r.width * r.height > best)
        {
            best = r.width * r.height;
            x = (float)r.x + (float)r.width / 2, y = (float)r.y + (float)r.height / 2;
        }
    }
    return {x / (float)dims.width, y / (float)dims.height};
}

// The faces of a box that sample one material: the front and back (`frontBack`), the other four,
// or all six.
Geoset IBoxFaces(const Box& b, uint32_t material, std::array<float, 2> uv, bool frontBack, bool sides)
{
    return BoxGeoset(material, {b.x0, b.y0, b.z0}, {b.x1, b.y1, b.z1}, (uint8_t)b.bone, uv, frontBack, sides);
}

// A material that shows composite texture `blit` as it stands, whatever the lights.
LayeredMtl IBlitMaterial(unsigned blit)
{
    LayeredMtl m;
    Shader s;
    s.blit = (uint8_t)(blit + 1); // files count the composite textures from 1 (0: none)
    m.shaders = {s};
    return m;
}

Model IPartModel(Part part, unsigned profession, unsigned sex)
{
    const PartInfo& info = PARTS_INFO[part];
    Model m;
    Geometry g;
    g.modelSig = kOutfitModelSig;
    g.visSig = kOutfitVisSig;
    g.forceGroup = true;
    g.blitWord = 1;
    g.layered = {IBlitMaterial(0), IBlitMaterial(1)};
    const std::array<float, 2> uv0 = IBlitPoint(profession, sex, 0, info.component);
    const std::array<float, 2> uv1 = IBlitPoint(profession, sex, 1, info.component);
    for (unsigned i = 0; i < info.boxCount; ++i)
    {
        const Box& b = info.boxes[i];
        if (i >= info.detailFrom)
        {
            g.geosets.push_back(IBoxFaces(b, 1, uv1, true, true));
            continue;
        }
        switch (info.look)
        {
            case LOOK_TEXTURE0:
                g.geosets.push_back(IBoxFaces(b, 0, uv0, true, true));
                break;
            case LOOK_TEXTURE1:
                g.geosets.push_back(IBoxFaces(b, 1, uv1, true, true));
                break;
            case LOOK_SHADED:
                g.geosets.push_back(IBoxFaces(b, 0, uv0, true, false));
                g.geosets.push_back(IBoxFaces(b, 1, uv1, false, true));
                break;
        }
    }
    m.geometry = g;
    // The file's own texture stands under the composite's: the content's skin.
    static const std::u16string skin = ArchiveName(kContentTextureSkin);
    m.texturePaths = {skin.c_str()};
    return m;
}

std::vector<std::string> ISplit(const std::string& s)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t dot; (dot = s.find('.', at)) != std::string::npos; at = dot + 1)
        out.push_back(s.substr(at, dot - at));
    out.push_back(s.substr(at));
    return out;
}

} // namespace

bool ContentWriteOutfitModel(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                             std::string* error)
{
    // model.outfit.<part>.<profession>.<sex>
    const std::vector<std::string> w = ISplit(row.name);
    Part part{};
    if (w.size() != 5 || w[0] != "model" || w[1] != "outfit" || !IParsePart(w[2], &part) ||
        w[3].empty() || w[4].size() != 1 || (w[4][0] != '0' && w[4][0] != '1'))
    {
        *error = "not an outfit part's name: " + row.name;
        return false;
    }
    const unsigned profession = (unsigned)strtoul(w[3].c_str(), nullptr, 10);
    if (profession >= PROFESSIONS || std::to_string(profession) != w[3])
    {
        *error = "no such profession: " + row.name;
        return false;
    }
    const Bytes bytes = Packed(IPartModel(part, profession, (unsigned)(w[4][0] - '0')));
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

namespace
{

// The picture rows of a part's textures: its third texture (composite texture 0), its first
// (composite texture 1) and the third's mask; empty where the part has none.
struct IPartPictures
{
    std::string third, first, mask;
};

IPartPictures IPicturesOf(unsigned part)
{
    const PartInfo& info = PARTS_INFO[part];
    const std::string name = std::string("picture.outfit.") + info.name;
    if (info.look == LOOK_SHADED)
        return {name + ".front", name + ".side", ""};
    if (info.look == LOOK_TEXTURE1)
        return {"", name, ""};
    return {"picture.outfit.skin", info.side == BROW ? "picture.outfit.brow" : "", "picture.outfit.skin-mask"};
}

} // namespace

std::vector<OutfitPicture> ContentOutfitPictures()
{
    std::vector<OutfitPicture> pictures;
    const auto add = [&](const std::string& name, uint32_t argb, unsigned blit)
    {
        if (name.empty())
            return;
        for (const OutfitPicture& known : pictures)
            if (known.name == name)
                return;
        pictures.push_back({name, argb, blit});
    };
    for (unsigned p = 0; p < PARTS; ++p)
    {
        const PartInfo& info = PARTS_INFO[p];
        const IPartPictures names = IPicturesOf(p);
        add(names.third, info.front, 0);
        add(names.first, info.side, 1);
        add(names.mask, (uint32_t)SKIN_TINT << 24 | 0xFFFFFF, 0);
    }
    return pictures;
}

std::string ContentOutfitPictureName(unsigned part, unsigned slot)
{
    const IPartPictures names = IPicturesOf(part);
    return slot == 0 ? names.third : slot == 1 ? names.first : names.mask;
}

bool ContentWriteOutfitPicture(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                               std::string* error)
{
    std::string name = row.name;
    const bool half = name.size() > 5 && name.compare(name.size() - 5, 5, ".half") == 0;
    if (half)
        name.resize(name.size() - 5);
    for (const OutfitPicture& picture : ContentOutfitPictures())
        if (picture.name == name)
        {
            const unsigned width = 512 >> (half ? 1 : 0);
            const unsigned height = (picture.blit == 0 ? 256u : 512u) >> (half ? 1 : 0);
            const unsigned r = (picture.argb >> 16) & 0xFF, g = (picture.argb >> 8) & 0xFF, b = picture.argb & 0xFF;
            const uint16_t c = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            // A block of one colour: both alpha ends the alpha, both colour ends the colour.
            const uint8_t a = (uint8_t)(picture.argb >> 24);
            const uint8_t block[16] = {a, a, 0, 0, 0, 0, 0, 0, (uint8_t)c, (uint8_t)(c >> 8),
                                       (uint8_t)c, (uint8_t)(c >> 8), 0, 0, 0, 0};
            std::vector<uint8_t> blocks;
            blocks.reserve((size_t)width * height);
            for (unsigned i = 0; i < width / 4 * (height / 4); ++i)
                blocks.insert(blocks.end(), block, block + 16);
            const std::vector<uint8_t> dds = ddsfile::Dxt5(width, height, blocks);
            out->insert(out->end(), dds.begin(), dds.end());
            return true;
        }
    *error = "not an outfit picture's name: " + row.name;
    return false;
}
