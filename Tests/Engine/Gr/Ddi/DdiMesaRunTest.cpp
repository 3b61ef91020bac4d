// Generated and translated vertex programs run on Mesa: the skinned program's bone address for
// bytes 0, 42, 43 and 66, read back through transform feedback of the world position it writes.
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"

#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Builds a skinned vertex program, turns it into GLSL, links it in a Mesa context and draws four
// points whose world positions are captured instead of rasterized. The constant map from the
// generator feeds the translator, which names the uniforms that the palette and matrix are then
// loaded into. Each bone shifts x by its own number, so the captured x tells which palette rows
// the shader read.
TEST(DdiMesaRun, SkinnedProgramAddressesBoneThreeTimesB)
{
    ASSERT_TRUE(MesaContext().Ok());
    // Position, group and one texture set; the only entry writes the world position to oT0.
    const GrFvf fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
    const uint32_t entry = 0x13C;
    const unsigned bones = 67;
    TArray<uint32_t> tokens, map;
    ASSERT_EQ(GlShaderGenVertexShader(&tokens, &map, 0x80, fvf, 1, &entry, bones), 1);
    std::vector<const char*> names;
    std::vector<uint32_t> regs;
    // The map is a flat list of pairs, constant id then register word, so the two halves are split
    // into parallel arrays.
    for (unsigned i = 0; i + 1 < map.Count(); i += 2)
    {
        names.push_back(IDdiShaderConstGetName(map[i]));
        regs.push_back(map[i + 1]);
    }
    // The request holds raw pointers into these containers, so none may be resized before the
    // translation below has run.
    const DdiGlslRequest request = {tokens.Ptr(), tokens.Count(), (unsigned)names.size(), names.data(), regs.data(),
                                    fvf, 0, 0};
    CDdiText vertex;
    ASSERT_TRUE(GlShaderGlslText(request, &vertex));
    // Rasterization is discarded during the draw, so this stage only has to link against the
    // vertex outputs.
    const std::string fragment = "#version 300 es\nprecision highp float;\nin vec4 v_texcoord0;\nin vec4 v_fog;\n"
                                 "out vec4 fragColor;\nvoid main() { fragColor = v_texcoord0 + v_fog; }\n";
    std::string log;
    const GLuint program = MesaContext().Link(vertex.Str(), fragment, &log, "v_texcoord0");
    ASSERT_NE(program, 0u) << log << vertex.Str();
    glUseProgram(program);

    // Bone b moves x by b: rows (1, 0, 0, b), (0, 1, 0, 0), (0, 0, 1, 0). Any other row read
    // instead gives another x.
    char uniform[64];
    std::vector<float> palette(3 * bones * 4, 0.0f);
    for (unsigned b = 0; b < bones; ++b)
    {
        float* rows = &palette[b * 12];
        rows[0] = 1;
        rows[3] = (float)b;
        rows[5] = 1;
        rows[10] = 1;
    }
    DdiGlslUniformName("grBones", uniform, sizeof(uniform));
    const GLint bonesAt = glGetUniformLocation(program, uniform);
    ASSERT_GE(bonesAt, 0);
    // The count is in vec4 rows, not floats: 3 * 67 = 201.
    glUniform4fv(bonesAt, (GLsizei)(3 * bones), palette.data());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DdiGlslUniformName("grViewProj", uniform, sizeof(uniform));
    glUniform4fv(glGetUniformLocation(program, uniform), 4, identity);

    // A normalized byte is scaled back to a row: 42 / 255 * 765 = 126 = 3 * 42, rounded because
    // the float product may fall slightly off. Byte 66 gives row 198, so its three rows end at
    // 200, the palette's last.
    const uint8_t boneBytes[] = {0, 42, 43, 66};
    DdiGlAttrib attribs[DDI_MAX_GL_ATTRIBS];
    unsigned stride = 0;
    const unsigned attribCount = IGlFvfAttribs(fvf, attribs, &stride);
    std::vector<uint8_t> vertices(stride * 4, 0);
    for (unsigned v = 0; v < 4; ++v)
    {
        const float position[3] = {0.25f, 2.0f, 3.0f};
        memcpy(&vertices[v * stride], position, 12);
        vertices[v * stride + 12] = boneBytes[v]; // the group's first byte
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vertices.size(), vertices.data(), GL_STATIC_DRAW);
    for (unsigned i = 0; i < attribCount; ++i)
    {
        glEnableVertexAttribArray(attribs[i].index);
        // The offset is relative to the buffer bound to GL_ARRAY_BUFFER at this call, so the bind
        // has to come first.
        glVertexAttribPointer(attribs[i].index, (GLint)attribs[i].size, attribs[i].type,
                              attribs[i].normalized ? GL_TRUE : GL_FALSE, (GLsizei)stride,
                              (const void*)(uintptr_t)attribs[i].offset);
    }
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 4 * 16, nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
    glEnable(GL_RASTERIZER_DISCARD);
    // With points each vertex is its own primitive, so four vertices give four captured vec4s in
    // draw order.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, 4);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    const float* captured = (const float*)glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 4 * 16, GL_MAP_READ_BIT);
    ASSERT_NE(captured, nullptr);
    for (unsigned v = 0; v < 4; ++v)
    {
        // Bone 42 should give 42.25. One row too far would read (0, 1, 0, 0) and return y, 2; one
        // row short would return z, 3.
        EXPECT_FLOAT_EQ(captured[v * 4 + 0], 0.25f + boneBytes[v]) << "bone " << (int)boneBytes[v];
        EXPECT_FLOAT_EQ(captured[v * 4 + 1], 2.0f);
        EXPECT_FLOAT_EQ(captured[v * 4 + 2], 3.0f);
        EXPECT_FLOAT_EQ(captured[v * 4 + 3], 1.0f);
    }
    glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
