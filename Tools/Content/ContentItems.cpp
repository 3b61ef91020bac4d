// The pictures of the items the vale's players carry in their bags: rows
// "model.item.<satchel|pouch|book|ore|blade>", each an item model of container type 5 (a small
// standing card with the sword's steel texture) whose interface picture is a 32 x 32 drawing of
// the item: a brown satchel with its flap, a tan pouch tied at the neck, a red book with gilt
// bands, grey ore lumps with copper specks, a blade with its hilt. The mask beside each picture
// is the drawing's outline in white.
#include "Tools/Content/Content.h"

#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"

#include <cmath>
#include <functional>

namespace contentitems
{

using namespace mdlfile;

constexpr unsigned kSide = 32;
using Pixels = std::vector<uint32_t>;

void IFill(Pixels* p, const std::function<bool(float x, float y)>& inside, uint32_t argb)
{
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x)
            if (inside((float)x + 0.5f, (float)y + 0.5f))
                (*p)[y * kSide + x] = argb;
}

bool IEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

bool IRect(float x, float y, float x0, float y0, float x1, float y1)
{
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// y runs down the picture (the first row is the top).
Pixels ISatchel()
{
    Pixels p(kSide * kSide, 0);
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 16, 20, 12, 9) || IRect(x, y, 4, 12, 28, 22); }, 0xFF7A4A22);
    IFill(&p, [](float x, float y) { return IRect(x, y, 6, 10, 26, 17); }, 0xFF5C3416);       // flap
    IFill(&p, [](float x, float y) { return IRect(x, y, 14, 15, 18, 19); }, 0xFFC8A040);      // buckle
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 16, 10, 9, 7) && !IEllipse(x, y, 16, 10, 7, 5) && y < 10; },
          0xFF3A2410); // strap
    return p;
}

Pixels IPouch()
{
    Pixels p(kSide * kSide, 0);
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 16, 21, 10, 9); }, 0xFFB08850);
    IFill(&p, [](float x, float y) { return IRect(x, y, 12, 8, 20, 13); }, 0xFFB08850);       // neck
    IFill(&p, [](float x, float y) { return IRect(x, y, 11, 12, 21, 14); }, 0xFF6A3A18);      // tie
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 16, 7, 6, 3); }, 0xFF9A7440);      // mouth
    return p;
}

Pixels IBook()
{
    Pixels p(kSide * kSide, 0);
    IFill(&p, [](float x, float y) { return IRect(x, y, 7, 4, 26, 28); }, 0xFF8A1E1E);        // cover
    IFill(&p, [](float x, float y) { return IRect(x, y, 24, 6, 27, 27); }, 0xFFEDE3C8);       // pages
    IFill(&p, [](float x, float y) { return IRect(x, y, 7, 4, 10, 28); }, 0xFF5E1212);        // spine
    IFill(&p, [](float x, float y) { return IRect(x, y, 7, 9, 24, 11) || IRect(x, y, 7, 21, 24, 23); },
          0xFFD4AF37); // gilt bands
    return p;
}

Pixels IOre()
{
    Pixels p(kSide * kSide, 0);
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 12, 20, 8, 7) || IEllipse(x, y, 21, 19, 7, 6); },
          0xFF6E6E72);
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 16, 12, 7, 6); }, 0xFF8A8A90);
    IFill(&p, [](float x, float y) { return IEllipse(x, y, 11, 19, 1.5f, 1.5f) || IEllipse(x, y, 20, 17, 1.5f, 1.5f) ||
                                            IEllipse(x, y, 16, 11, 1.5f, 1.5f); },
          0xFFC87533); // copper
    return p;
}

Pixels IBlade()
{
    Pixels p(kSide * kSide, 0);
    // Along the diagonal from the lower left (hilt) to the upper right (point).
    IFill(&p, [](float x, float y) { const float a = x + y - 32, b = x - y; return std::fabs(a) < 2.5f && b > -8 && b < 26; },
          0xFFC0C8D0);
    IFill(&p, [](float x, float y) { const float a = x - y, b = x + y - 32; return std::fabs(a + 10) < 1.5f && std::fabs(b) < 6; },
          0xFF8A7A40); // guard
    IFill(&p, [](float x, float y) { const float a = x + y - 32, b = x - y; return std::fabs(a) < 1.8f && b <= -10 && b > -20; },
          0xFF5A3A1A); // grip
    return p;
}

Bytes IPicture(const Pixels& argb, bool header, bool mask)
{
    Pixels pixels = argb;
    if (mask)
        for (uint32_t& px : pixels)
            px = px ? 0xFFFFFFFF : 0;
    Out o;
    if (header)
    {
        o.u32(1);
        o.u32(0);
        o.u32(1);
        o.u32(16);
    }
    const std::vector<uint8_t> tga = uicontent::Tga32(kSide, kSide, pixels);
    o.bytes(tga);
    return o.b;
}

Model IItemModel(const Pixels& picture)
{
    Model m;
    m.type = 5;
    Geometry g;
    g.modelSig = g.visSig = 0x4E5A0210;
    LayeredMtl mtl;
    mtl.shaders = {Shader{0, 0, 0, 0, 0, 0}};
    g.layered = {mtl};
    g.geosets = {QuadGeoset(0, -8, -8, 16, 0)};
    m.geometry = g;
    m.texturePaths = {ArchiveName(kContentTextureSword)};
    m.ui1 = IPicture(picture, true, false);
    m.ui2 = IPicture(picture, false, true);
    return m;
}

struct IItemRow
{
    const char* name;
    Pixels (*draw)();
};
const IItemRow s_items[] = {
    {"model.item.satchel", ISatchel}, {"model.item.pouch", IPouch}, {"model.item.book", IBook},
    {"model.item.ore", IOre},         {"model.item.blade", IBlade},
};

} // namespace contentitems

bool ContentWriteItemModel(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                           std::string* error)
{
    for (const contentitems::IItemRow& item : contentitems::s_items)
        if (row.name == item.name)
        {
            const mdlfile::Bytes bytes = mdlfile::Packed(contentitems::IItemModel(item.draw()));
            out->insert(out->end(), bytes.begin(), bytes.end());
            return true;
        }
    *error = "not an item picture's name: " + row.name;
    return false;
}
