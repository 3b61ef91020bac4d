// Golden dumps of the effects' buffers (streaks, clouds and lightning all write position,
// colour and one texture set, 24 bytes a vertex): the buffers are drawn, written as text and
// compared with a file in Tests/Engine/Gr/Data, floats within a relative 1e-5, colours and
// indices exactly. The tests work the first vertices and indices of each dump out by hand
// before comparing; the dump guards the rest. VY_UPDATE_GOLDENS=1 rewrites the files instead.
#pragma once

#include "Engine/Gr/GrDynaset.h"

#include "Tests/Support/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

struct EffectVertex
{
    Vec3 pos;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);

struct EffectBuffers
{
    std::vector<EffectVertex> vertices;
    std::vector<uint16_t> indices;
    int transformed = -1;
};

inline EffectBuffers EffectDraw(HandleRec* handle, const GrMatrix& model, const GrMatrix& view,
                                unsigned flags = 0)
{
    CGrDynamic* d = IGrDynamicFromHandle(handle);
    EffectBuffers out;
    EXPECT_EQ(d->GetVertexFvf(), 0x109u);
    out.vertices.resize(d->GetVertexCount());
    out.indices.resize(d->GetIndexCount());
    d->OutputVertices((unsigned)out.vertices.size(), out.vertices.data(), d->GetVertexFvf(),
                      (unsigned)out.indices.size(), out.indices.data(), &model, &view,
                      &out.transformed, flags);
    return out;
}

class EffectDump
{
public:
    void Add(const char* name, const EffectBuffers& b)
    {
        char line[160];
        m_text << "# " << name << " vertices " << b.vertices.size() << " indices " << b.indices.size()
               << " transformed " << b.transformed << "\n";
        for (const EffectVertex& v : b.vertices)
        {
            snprintf(line, sizeof line, "v %.9g %.9g %.9g 0x%08x %.9g %.9g\n", v.pos.x, v.pos.y, v.pos.z,
                     v.color, v.u, v.v);
            m_text << line;
        }
        for (size_t i = 0; i < b.indices.size(); i += 6)
        {
            m_text << "i";
            for (size_t k = i; k < i + 6 && k < b.indices.size(); ++k)
                m_text << " " << b.indices[k];
            m_text << "\n";
        }
    }

    // Compares with (or, under VY_UPDATE_GOLDENS, writes) Data/<file>.
    void Check(const char* file) const
    {
        const std::string path = std::string(VY_GR_TEST_DATA_DIR) + "/" + file;
        const std::string text = m_text.str();
        if (getenv("VY_UPDATE_GOLDENS"))
        {
            std::ofstream(path, std::ios::binary) << text;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        std::stringstream golden;
        golden << in.rdbuf();
        std::istringstream got(text), want(golden.str());
        std::string a, b;
        unsigned line = 0;
        while (std::getline(want, b))
        {
            ++line;
            ASSERT_TRUE((bool)std::getline(got, a)) << file << ": ends before line " << line;
            ASSERT_TRUE(SameLine(a, b)) << file << " line " << line << ":\n  got  " << a << "\n  want " << b;
        }
        EXPECT_FALSE((bool)std::getline(got, a)) << file << ": more lines than the dump, from " << a;
    }

private:
    static bool SameLine(const std::string& a, const std::string& b)
    {
        std::istringstream sa(a), sb(b);
        std::string ta, tb;
        while (sb >> tb)
        {
            if (!(sa >> ta))
                return false;
            if (ta == tb)
                continue;
            // Floats may differ in their last bits between builds.
            char* ea;
            char* eb;
            const double x = strtod(ta.c_str(), &ea), y = strtod(tb.c_str(), &eb);
            if (*ea || *eb || tb.rfind("0x", 0) == 0 || std::fabs(x - y) > 1e-5 * std::max(1.0, std::fabs(y)))
                return false;
        }
        return !(sa >> ta);
    }

    std::ostringstream m_text;
};
