// InventoryFrame: one frame of the inventory's bag windows in a window of the X display the
// program runs under (DISPLAY; without one the benchmark is skipped), through the frame system and
// the OpenGL ES 3 back end: five bag windows of 25 slots each (the carried bags 0 to 4 of the
// player's inventory, filled through the game connection as the server sends them; every slot
// empty, its item image drawing the frame and overlay cells of the item image scene's art) and the
// aggregate view of bags 0 to 3 above them. Each frame lays them out again (their widths change
// by a unit, so every bag window and the aggregate view's list measure and place their slots),
// throws all their content away (the windows, the slots and their item images paint again) and
// draws it: one event-context frame (input, layout, content, draw and present).
//
// Theirs: a plain OpenGL ES 3 program on the same window surface drawing the same quads at the same
// rects from the same art, one draw call each (as many as the inventory's frame sends the back
// end), binding a texture when it changes, then the swap. The two alternate (Bench/Support/BenchPair.h); frames per second. The counters draws,
// quads and materials are what one inventory frame sent the back end.
#include "Bench/Support/BenchEventContext.h"
#include "Bench/Support/BenchKitArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Bench/Support/BenchWindowDraws.h"
#include "Tests/Support/GameClients.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tests/Support/Ui/ItemImageScene.h"
#include "Tools/Fuzz/GameFuzzSession.h"

#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{

constexpr uint32_t INV_WIDTH = 1600, INV_HEIGHT = 1000;
constexpr uint32_t INVENTORY = 7;
constexpr unsigned BAGS = 5, SLOTS = 25;
constexpr float BAG_WIDTH = 5 * 41 + 6, BAG_HEIGHT = 5 * 50 + 6, AGGREGATE_WIDTH = 700, AGGREGATE_HEIGHT = 600;
const uint8_t s_contribution[20] = {7, 4, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};

struct IInvScene
{
    BenchKitArchive content; // the kit's art
    HGrDevice device;
    ISession session;
    unsigned ground = 0, aggregate = 0;
    unsigned bags[BAGS] = {};
    bool wider = false;
    bool built = false;
};
IInvScene* s_scene;

void IInvBuild()
{
    IInvScene& scene = *s_scene;
    ConstStartup();
    PrefResetForTests();
    CtlStartup();
    IOpenConnection(&scene.session, s_contribution);
    IGatherRows();
    std::vector<uint8_t> plain;
    IFixed(&plain, 0x144, {INVENTORY, 0});
    for (uint32_t bag = 0; bag < BAGS; ++bag)
        IFixed(&plain, 0x13f, {INVENTORY, 1, bag, bag + 1, SLOTS, 0});
    IReceive(&scene.session, &plain);

    scene.ground = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Ground");
    FrameSetRect(scene.ground, {0, 0}, {(float)INV_WIDTH, (float)INV_HEIGHT});
    for (unsigned b = 0; b < BAGS; ++b)
    {
        scene.bags[b] = FrameCreate(scene.ground, 0x300, 1 + b, InvBagProc, b, nullptr);
        FrameSetRect(scene.bags[b], {(BAG_WIDTH + 8) * (float)b, 0}, {BAG_WIDTH, BAG_HEIGHT});
    }
    scene.aggregate = FrameCreate(scene.ground, 0x300, 1 + BAGS, InvAggregateProc, 0, nullptr);
    FrameSetDefaultSize(scene.aggregate, {(uint16_t)AGGREGATE_WIDTH, (uint16_t)AGGREGATE_HEIGHT});
    FrameSetRect(scene.aggregate, {0, BAG_HEIGHT + 8}, {AGGREGATE_WIDTH, AGGREGATE_HEIGHT});
    scene.built = true;
}

// Every frame of a bag window's content: the window, its slots and their item images.
void IClearBag(unsigned bag)
{
    FrameClearContent(bag);
    for (unsigned s = 0; s < SLOTS; ++s)
        if (const unsigned slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + s))
        {
            FrameClearContent(slot);
            if (const unsigned image = FrameGetChild(slot, 0))
                FrameClearContent(image);
        }
}

// The next frame's work: a unit wider or narrower, and no content kept.
void IInvAgain()
{
    IInvScene& scene = *s_scene;
    scene.wider = !scene.wider;
    const float grow = scene.wider ? 1.0f : 0.0f;
    for (unsigned b = 0; b < BAGS; ++b)
    {
        FrameSetRect(scene.bags[b], {(BAG_WIDTH + 8) * (float)b, 0}, {BAG_WIDTH + grow, BAG_HEIGHT});
        IClearBag(scene.bags[b]);
    }
    FrameSetRect(scene.aggregate, {0, BAG_HEIGHT + 8}, {AGGREGATE_WIDTH + grow, AGGREGATE_HEIGHT});
    const unsigned view = FrameGetChild(scene.aggregate, INV_AGGREGATE_CHILD_VIEW);
    for (uint32_t b = 0; b < INV_AGGREGATE_BAGS; ++b)
        if (const unsigned bag = CtlFrameListGetItemFrameId(view, b))
            IClearBag(bag);
}

void IInvOnCreate(const EventHandlerHdr*, const void*)
{
    IInvScene& scene = *s_scene;
    scene.device = BenchWindowDevice(INV_WIDTH, INV_HEIGHT);
    if (scene.device)
        IInvBuild();
}

void IInvShutdown()
{
    FrameShutdown();
    if (s_scene)
        ICloseConnection(&s_scene->session);
    BenchEventContextEnd();
    BenchWindowEnd(s_scene ? s_scene->device : HGrDevice());
    delete s_scene;
    s_scene = nullptr;
    OsX11CloseDisplay();
}

// The inventory's window, started at the first call and shown for a few frames; null when it
// could not start.
IInvScene* IInvWindow()
{
    static const bool s_started = []
    {
        if (!OsX11GetDisplay())
            return false;
        GameClientsRegisterOnce();
        s_scene = new IInvScene;
        if (!s_scene->content.archive.IsOpen())
            return false;
        // Every empty slot's item image: the frame and overlay cells of the item image scene's art.
        for (const itemimagescene::Art& art : {itemimagescene::FRAME_ART, itemimagescene::OVERLAY_ART})
            s_scene->content.archive.Put(art.file, uicontent::Tga32(art.width, art.height, itemimagescene::ArtTexels(art)));
        return BenchWindowStart(IInvOnCreate, 30, IInvShutdown) && s_scene->built;
    }();
    return s_started ? s_scene : nullptr;
}

// ---- Theirs: the same quads in plain OpenGL ES 3 ----------------------------------------------

const char* const PLAIN_VS = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main()
{
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

const char* const PLAIN_FS = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main()
{
    o_color = texture(u_tex, v_uv) * v_color;
}
)";

// The quads the inventory's frame draws, at the rects its frames hold: per bag window the panel
// and its four edges (solid colours), per slot the item image's frame and overlay cells (the
// quad 10/9 of the slot's height tall and 0.734375 of that wide). Each quad is one draw call,
// blended over what is below; they go by texture (the solid ones, then the frames, then the
// overlays, which keeps every slot's overlay over its frame), so a texture is bound three times.
struct IPlainInventory
{
    enum : unsigned
    {
        SOLID,
        FRAME,
        OVERLAY,
        TEXTURES
    };
    GLuint program = 0, vao = 0, vbo = 0, textures[TEXTURES] = {};
    std::vector<unsigned> quadTexture;

    static void Add(std::vector<float>* v, const Rect& r, const Rect& uv, uint32_t argb)
    {
        const float c[4] = {(float)((argb >> 16) & 0xFF) / 255, (float)((argb >> 8) & 0xFF) / 255,
                            (float)(argb & 0xFF) / 255, (float)(argb >> 24) / 255};
        const auto x = [](float px) { return px / (float)INV_WIDTH * 2 - 1; };
        const auto y = [](float py) { return py / (float)INV_HEIGHT * 2 - 1; };
        const float corners[6][4] = {{r.x0, r.y0, uv.x0, uv.y1}, {r.x1, r.y0, uv.x1, uv.y1}, {r.x0, r.y1, uv.x0, uv.y0},
                                     {r.x1, r.y0, uv.x1, uv.y1}, {r.x0, r.y1, uv.x0, uv.y0}, {r.x1, r.y1, uv.x1, uv.y0}};
        for (const auto& k : corners)
            v->insert(v->end(), {x(k[0]), y(k[1]), k[2], k[3], c[0], c[1], c[2], c[3]});
    }

    // The bag window's quads into the vertices of each texture (the texture's own order).
    static void AddBag(std::vector<float> (&v)[TEXTURES], unsigned bag)
    {
        const Rect r = FrameGetClientRect(bag);
        const Rect all = {0, 0, 1, 1};
        Add(&v[SOLID], r, all, 0xC0181410);
        for (const Rect& side : {Rect{r.x0, r.y0, r.x1, r.y0 + 1}, Rect{r.x0, r.y1 - 1, r.x1, r.y1},
                                 Rect{r.x0, r.y0 + 1, r.x0 + 1, r.y1 - 1}, Rect{r.x1 - 1, r.y0 + 1, r.x1, r.y1 - 1}})
            Add(&v[SOLID], side, all, 0xFF6B5D42);
        for (unsigned s = 0; s < SLOTS; ++s)
        {
            const unsigned slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + s);
            if (!slot)
                continue;
            const Rect c = FrameGetClientRect(slot);
            const float unit = (c.y1 - c.y0) * 10 / 9;
            const Rect quad = {c.x0, c.y0, c.x0 + 0.734375f * unit, c.y0 + unit};
            const Rect cell = {0.5f / 128, 0.5f / 128, 51.5f / 128, 63.5f / 128};
            Add(&v[FRAME], quad, cell, 0xFFFFFFFF);
            Add(&v[OVERLAY], quad, cell, 0xFFFFFFFF);
        }
    }

    explicit IPlainInventory(const IInvScene& scene)
    {
        program = glCreateProgram();
        for (const auto& [kind, source] : {std::pair{GL_VERTEX_SHADER, PLAIN_VS}, {GL_FRAGMENT_SHADER, PLAIN_FS}})
        {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        std::vector<float> byTexture[TEXTURES];
        for (const unsigned bag : scene.bags)
            AddBag(byTexture, bag);
        const unsigned view = FrameGetChild(scene.aggregate, INV_AGGREGATE_CHILD_VIEW);
        for (uint32_t b = 0; b < INV_AGGREGATE_BAGS; ++b)
            if (const unsigned bag = CtlFrameListGetItemFrameId(view, b))
                AddBag(byTexture, bag);
        std::vector<float> v;
        for (unsigned t = 0; t < TEXTURES; ++t)
        {
            v.insert(v.end(), byTexture[t].begin(), byTexture[t].end());
            quadTexture.insert(quadTexture.end(), byTexture[t].size() / 48, t);
        }
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        for (GLuint a = 0; a < 3; ++a)
            glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, (const void*)8);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, (const void*)16);
        glBindVertexArray(0);
        glGenTextures(TEXTURES, textures);
        const std::vector<uint32_t> white(4, 0xFFFFFFFF);
        const std::vector<uint32_t> arts[TEXTURES] = {white, itemimagescene::ArtTexels(itemimagescene::FRAME_ART),
                                                      itemimagescene::ArtTexels(itemimagescene::OVERLAY_ART)};
        for (unsigned t = 0; t < TEXTURES; ++t)
        {
            const GLsizei side = t == SOLID ? 2 : 128;
            std::vector<uint32_t> rgba(arts[t].size());
            for (size_t i = 0; i < rgba.size(); ++i) // ARGB to the bytes R, G, B, A
            {
                const uint32_t p = arts[t][i];
                rgba[i] = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16 | (p & 0xFF000000);
            }
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }

    ~IPlainInventory()
    {
        glDeleteTextures(TEXTURES, textures);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }

    void Draw() const
    {
        glViewport(0, 0, INV_WIDTH, INV_HEIGHT);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao);
        unsigned bound = TEXTURES;
        for (unsigned q = 0; q < quadTexture.size(); ++q)
        {
            if (quadTexture[q] != bound)
                glBindTexture(GL_TEXTURE_2D, textures[bound = quadTexture[q]]);
            glDrawArrays(GL_TRIANGLES, (GLint)(6 * q), 6);
        }
    }
};

void InventoryFrame(benchmark::State& state)
{
    if (!IInvWindow())
    {
        state.SkipWithError(OsX11GetDisplay() ? "the inventory did not start" : "no X display (DISPLAY)");
        return;
    }
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    // What one frame of laying out, painting and drawing again sends the back end.
    IInvAgain();
    bool ok = BenchWindowFrame();
    const unsigned draws = s_benchDraws.lastDraws, quads = s_benchDraws.lastTriangles / 2,
                   materials = s_benchDraws.lastMaterials;
    BenchGlState saved;
    {
        BenchGlState outside;
        outside.Save();
        const IPlainInventory plain(*s_scene); // its set-up binds objects of its own
        outside.Restore();
        BenchInterleaved(
            state, 1, BenchUnit::ITEMS,
            [&]
            {
                IInvAgain();
                ok = BenchWindowFrame() && ok;
            },
            [&]
            {
                saved.Save();
                plain.Draw();
                eglSwapBuffers(display, surface);
                saved.Restore();
            });
    }
    if (!ok)
        state.SkipWithError("a frame of the inventory was not presented in time");
    state.counters["draws"] = draws;
    state.counters["quads"] = quads;
    state.counters["materials"] = materials;
}

} // namespace

BENCHMARK(InventoryFrame)->Name("InventoryFrame")->UseManualTime()->Unit(benchmark::kMillisecond);
