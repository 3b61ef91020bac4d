// ItemImageContent: the content of 200 item images built again (each control remakes its icon
// material and its icon model on every content draw, and lays out its frame, badge, digits and
// overlay models), against a plain OpenGL ES 3 program drawing 200 quads out of one atlas
// texture into a small framebuffer, each quad with its own cell, ending with glFinish. Ours runs
// on the OpenGL ES 3 back end with a graphics core that accepts every command; items per second.
#include "Bench/Support/BenchPair.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/GmItemImage.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Compares rebuilding the content of a grid of item controls with drawing a similar grid directly
// in OpenGL. The plain side keeps its GL objects in one struct, made once and reused for each
// frame. The control side needs the mission context, preferences, constants, a device on the stub
// back end and the frame system, set up in that order before any image is created. One untimed
// layout and content pass comes first, and after that each measured pass clears the images and
// updates them again. Teardown destroys the frames before the services beneath them.
constexpr unsigned IMAGES = 200;
// 200 images in 20 columns make 10 rows; at 40 units a side the grid covers 800 x 400 of the 1920
// x 1080 frame area.
constexpr unsigned COLUMNS = 20;
constexpr float SIDE = 40;
constexpr unsigned ATLAS = 256, CELLS = 8; // an 8 x 8 atlas of 32-texel cells
constexpr unsigned TARGET = 512;

unsigned IAcceptAllImages(uint32_t, uint32_t, const void*)
{
    // The records are not looked at, so the back end itself adds almost nothing to the measured
    // time.
    return 0;
}

// The first unlock with a picture file: its icon comes from the icon cache.
uint32_t IUnlockWithPicture()
{
    // The search starts at 1, which leaves 0 free to mean that no unlock has a picture.
    for (unsigned i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (ConstItemPvpGetUnlock(i)->fileId != 0)
            return i;
    return 0;
}

// The version directive must be the very first text of the shader, so it follows the opening
// bracket directly. The corner runs from 0 to 1 and is scaled by the size and moved by the origin,
// both for the position and for the texture coordinate.
const char* const s_atlasVertex = R"(#version 300 es
layout(location = 0) in vec2 corner;
uniform vec4 place; // x, y, width, height in clip space
uniform vec4 cell;  // u, v, width, height in the atlas
out vec2 uv;
void main()
{
    gl_Position = vec4(place.xy + corner * place.zw, 0.0, 1.0);
    uv = cell.xy + corner * cell.zw;
})";

// GLSL ES gives fragment shaders no default precision for float, so the precision line is
// required.
const char* const s_atlasFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D atlas;
in vec2 uv;
out vec4 color;
void main()
{
    color = texture(atlas, uv);
})";

// The plain program: one atlas, one quad, 200 draws with their cells.
struct AtlasQuads
{
    CGlesContext gles;
    // Becomes true only at the end of the constructor; a missing context or a failed link returns
    // early and leaves it false, and Frame must not be called then.
    bool ok = false;
    GLuint program = 0, texture = 0, fbo = 0, color = 0, array = 0, buffer = 0;
    GLint place = -1, cell = -1;

    AtlasQuads()
    {
        if (!gles.Ok())
            return;
        program = gles.Link(s_atlasVertex, s_atlasFragment);
        if (!program)
            return;
        glUseProgram(program);
        place = glGetUniformLocation(program, "place");
        cell = glGetUniformLocation(program, "cell");
        // Texture unit 0, which is the active unit by default, so binding the texture is enough.
        glUniform1i(glGetUniformLocation(program, "atlas"), 0);

        std::vector<uint32_t> texels((size_t)ATLAS * ATLAS);
        for (unsigned y = 0; y < ATLAS; ++y)
            for (unsigned x = 0; x < ATLAS; ++x)
                texels[(size_t)y * ATLAS + x] = 0xFF000000u | ((x * 0x010101u) ^ (y << 8));
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ATLAS, ATLAS, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter needs mip levels. This texture has level 0 alone, so
        // without this line it would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, TARGET, TARGET);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glViewport(0, 0, TARGET, TARGET);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        glGenVertexArrays(1, &array);
        // Must be bound before the attribute calls below, because it records them and Frame binds
        // nothing else for the vertices.
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Two floats a corner, 8 bytes apart; the null pointer is offset 0 in the bound buffer.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        ok = true;
    }

    void Frame()
    {
        // The context and the bindings are set again for each frame, so the drawing does not
        // depend on what ran in between.
        gles.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(array);
        const float w = 2.0f / COLUMNS, c = 1.0f / CELLS;
        for (unsigned i = 0; i < IMAGES; ++i)
        {
            // Clip space is 2 wide, so each quad is 0.1 a side. Image 25 is in column 5, row 1,
            // and goes to (-0.5, -0.9); the ten rows fill the lower half of the target.
            glUniform4f(place, -1 + (float)(i % COLUMNS) * w, -1 + (float)(i / COLUMNS) * w, w, w);
            // Image 25 uses cell column 1, row 3, at (0.125, 0.375). The cells repeat after 64
            // images.
            glUniform4f(cell, (float)(i % CELLS) * c, (float)((i / CELLS) % CELLS) * c, c, c);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Waits until the drawing is done; without it the time would cover little more than
        // issuing the calls.
        glFinish();
    }
};

void ItemImageContent(benchmark::State& state)
{
    // Tested before anything else is set up, so the early return has no services to take down.
    AtlasQuads theirs;
    if (!theirs.ok)
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    InteractivePropScope interactive;
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    PrefResetForTests();
    ConstStartup();
    // The back end has to be in place before the device is created on it.
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAllImages);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    FrameInitializeForTests(1920, 1080);
    const uint32_t unlock = IUnlockWithPicture();
    std::vector<unsigned> images;
    for (unsigned i = 0; i < IMAGES; ++i)
    {
        const GmItemImageCreate create = {GM_ITEM_IMAGE_STACK_COUNT | GM_ITEM_IMAGE_BADGE_GLYPH, 0, unlock,
                                          GM_ITEM_KIND_PVP_UNLOCK};
        // create is passed by address and ends with this loop pass, so the control must take what
        // it needs from it during FrameCreate.
        const unsigned image = FrameCreate(0, 0, i + 1, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
        FrameSetRect(image, {(float)(i % COLUMNS) * SIDE, (float)(i / COLUMNS) * SIDE}, {SIDE, SIDE});
        // Counts from 1 to 200, so the images lay out one, two or three digits.
        FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, 1 + i, 0);
        images.push_back(image);
    }
    FrameLayoutPass();
    // The first build happens here, before the measurement, so the measured passes are rebuilds.
    FrameContentUpdate(0);
    BenchInterleaved(
        state, IMAGES, BenchUnit::ITEMS,
        [&] {
            // Content that is still valid would not need drawing again; clearing it makes the
            // update below rebuild all 200 images.
            for (const unsigned image : images)
                FrameClearContent(image);
            FrameContentUpdate(0);
        },
        [&] { theirs.Frame(); });
    for (const unsigned image : images)
        FrameDestroy(image);
    FrameShutdown();
    MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
    // The device is closed while its back end is still installed, so a command sent during closing
    // has a receiver.
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(ItemImageContent)->Name("ItemImageContent")->UseManualTime()->Unit(benchmark::kMicrosecond);
