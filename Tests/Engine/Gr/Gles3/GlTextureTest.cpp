// Textures and render targets on a real context, through the command stream: uploads from the
// core, modifications of unaligned rectangles, render targets with their shared depth texture.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/GrId.h"

#include <GLES3/gl3.h>

namespace
{

// The texels of one level of a GL texture, as ABGR words.
std::vector<uint32_t> ReadLevel(GLuint texture, uint32_t level, uint32_t width, uint32_t height)
{
    // The current framebuffer binding is saved here and restored below, so a readback in the
    // middle of a test leaves the device's own render target bound.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // GLES has no call that reads a texture level back directly, so the level is attached as a
    // color buffer and read through the framebuffer.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, (GLint)level);
    std::vector<uint32_t> out((size_t)width * height);
    // The bytes arrive as R, G, B, A; seen as little-endian words they are ABGR, the layout of
    // FakeTexture's texels. Rows are whole words, so the default pack alignment adds no padding
    // even at width 1.
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

// Asks for the 2D binding of the active texture unit, 0 if there is none. It has to be called
// right after MarkUsed, which is expected to leave the texture bound there.
GLuint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return (GLuint)name;
}

// Queries the framebuffer bound at the moment, so SetTarget must come first. The result is 0 when
// the target has no depth attached.
GLuint AttachedDepth()
{
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return (GLuint)name;
}

} // namespace

// Textures 0..31 are named by bits of command 33's first word.
class GlTextureTest : public GlesDeviceTest
{
protected:
    void MarkUsed(uint32_t bits)
    {
        CDdiWriter writer;
        writer.Add<DdiCmdTexturesUsed>(DDI_CMD_TEXTURES_USED, 4)->count = 1;
        writer.Patch(12, bits);
        EXPECT_EQ(Run(writer), DDI_OK);
    }
    // The result is returned rather than checked, because one caller expects a refusal. No depth
    // texture is named, so any depth attachment has to be supplied by the back end.
    unsigned SetTarget(uint32_t id, uint32_t depth)
    {
        CDdiWriter writer;
        DdiCmdSetRenderTarget* target = writer.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
        target->colorTextureId = id;
        target->depthTextureId = DDI_INVALID_ID;
        target->useDepthBuffer = depth;
        return Run(writer);
    }
    void Destroy(uint32_t id)
    {
        CDdiWriter writer;
        DdiCmdDestroyObject* destroy = writer.Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT);
        destroy->idType = DDI_ID_TEXTURE;
        destroy->id = id;
        EXPECT_EQ(Run(writer), DDI_OK);
    }
};

TEST_F(GlTextureTest, ModifiedRectangleReachesEveryTexelItTouchesInEveryLevel)
{
    ASSERT_EQ(Open(), DDI_OK);
    FakeTexture& fake = GlesFakeTexture(1);
    // With four levels the sizes are 8, 4, 2 and 1.
    fake.width = fake.height = 8;
    fake.levels = 4;
    fake.candidates = {{19, 8}, {24, 32}}; // DXT5 first: GL takes the ABGR candidate
    GlesFakeTextureFill(&fake, 1);
    // A copy, not a reference: the second fill overwrites the fake, and these old texels are what
    // must remain outside the rectangle.
    const FakeTexture before = fake;
    MarkUsed(1u << 1);
    const GLuint texture = BoundTexture();
    ASSERT_NE(texture, 0u);
    for (uint32_t level = 0; level < 4; ++level)
        EXPECT_EQ(ReadLevel(texture, level, 8 >> level, 8 >> level), before.texels[level]) << level;

    // The core's copy changes everywhere; the back end is told only of (3, 3)-(5, 5).
    GlesFakeTextureFill(&fake, 2);
    // The texture is not marked used again, so this command alone has to bring the new texels into
    // GL.
    CDdiWriter writer;
    DdiCmdTextureDirtyRect* dirty = writer.Add<DdiCmdTextureDirtyRect>(DDI_CMD_TEXTURE_DIRTY_RECT);
    dirty->textureId = 1;
    dirty->x0 = dirty->y0 = 3;
    dirty->x1 = dirty->y1 = 5;
    EXPECT_EQ(Run(writer), DDI_OK);
    for (uint32_t level = 0; level < 4; ++level)
    {
        const uint32_t size = 8 >> level;
        const std::vector<uint32_t> got = ReadLevel(texture, level, size, size);
        // Level texels whose level-0 footprint [x << level, (x + 1) << level) meets [3, 5).
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
            {
                // At level 1, x = 1 covers [2, 4) and x = 2 covers [4, 6), so both are touched,
                // while 0 and 3 are not. At level 2 both columns meet [3, 5), so the whole level
                // must be new.
                const bool touched = (x << level) < 5 && ((x + 1) << level) > 3 && (y << level) < 5 &&
                                     ((y + 1) << level) > 3;
                const uint32_t want = (touched ? fake : before).texels[level][y * size + x];
                EXPECT_EQ(got[y * size + x], want) << "level " << level << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlTextureTest, RenderTargetsOfOneSizeShareTheirDepthAndReadBackAtTheirSize)
{
    ASSERT_EQ(Open(), DDI_OK);
    for (uint32_t id : {2u, 3u})
    {
        FakeTexture& fake = GlesFakeTexture(id);
        fake.width = 32;
        fake.height = 16;
        fake.flags = DDI_TEXTURE_RENDER_TARGET;
        fake.candidates = {{5, 16}, {24, 32}}; // a 16-bit target is never taken
    }
    // Texture 4 is given no render target flag, for the refusal below.
    FakeTexture& plain = GlesFakeTexture(4);
    plain.width = plain.height = 4;
    GlesFakeTextureFill(&plain, 4);

    ASSERT_EQ(SetTarget(2, 1), DDI_OK);
    const GLuint depth = AttachedDepth();
    ASSERT_NE(depth, 0u);
    ASSERT_EQ(Clear(3, 0xFF336699), DDI_OK);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    EXPECT_EQ(pixels.width, 32u);
    EXPECT_EQ(pixels.height, 16u);
    // The clear color is ARGB and the readback starts with R, hence 0x33, 0x66, 0x99.
    EXPECT_EQ(pixels.bytes[0], 0x33);
    EXPECT_EQ(pixels.bytes[1], 0x66);
    EXPECT_EQ(pixels.bytes[2], 0x99);

    // A second target of the same 32 x 16 size must get the very same GL depth texture.
    ASSERT_EQ(SetTarget(3, 1), DDI_OK);
    EXPECT_EQ(AttachedDepth(), depth);
    ASSERT_EQ(SetTarget(3, 0), DDI_OK);
    EXPECT_EQ(AttachedDepth(), 0u);
    // A texture that is not a render target is refused.
    EXPECT_EQ(SetTarget(4, 0), DDI_UNSUPPORTED);

    // The invalid id selects the device's own surface again, so neither texture is the current
    // target when it is destroyed.
    ASSERT_EQ(SetTarget(DDI_INVALID_ID, 0), DDI_OK);
    ASSERT_TRUE(ReadPixels(&pixels));
    EXPECT_EQ(pixels.width, kWidth);
    // The shared depth texture must outlive the first target, since texture 3 can still use it,
    // and go with the last one.
    Destroy(2);
    EXPECT_TRUE(glIsTexture(depth));
    Destroy(3);
    EXPECT_FALSE(glIsTexture(depth));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
