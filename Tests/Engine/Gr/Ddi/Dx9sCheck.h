// Checks of built-in shaders for the tests of the modules that carry them: every program of a
// material file's "DX9S" block, or a lone program with its register-ordered constant names,
// translates to GLSL that the reference compiler and Mesa accept. Header-only; the test links
// EngineGrDdi, EGL and GLESv2.
#pragma once

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// tokens: a whole program; names and registers: its constant table (register | count << 16).
inline void ExpectProgramCompiles(const std::vector<uint32_t>& tokens, const std::vector<const char*>& names,
                                  const std::vector<uint32_t>& registers, uint32_t fvf = 0x1)
{
    const DdiGlslRequest request = {tokens.data(), (unsigned)tokens.size(), (unsigned)names.size(), names.data(),
                                    registers.data(), fvf, 0, 0, false};
    CDdiText text;
    ASSERT_TRUE(GlShaderGlslText(request, &text));
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text.Str(), (tokens[0] >> 16) == 0xFFFF, &messages)) << text.Str() << messages;
}

// A material file ("AMAT", "GRMT" of 24 bytes, then the "DX9S" block).
inline void ExpectMaterialFileCompiles(const uint8_t* file, size_t size, uint32_t fvf = 0x1)
{
    const uint8_t* chunk = file + 8 + 8 + 24;
    ASSERT_EQ(memcmp(chunk, "DX9S", 4), 0);
    DdiDx9sBlock block;
    ASSERT_TRUE(DdiDx9sValidate(chunk, file + size - chunk, 1, &block));
    for (uint32_t s = 0; s < block.shaderCount; ++s)
    {
        SCOPED_TRACE(s);
        const DdiDx9sShaderRecord record = DdiDx9sShaderRecordGet(block, s);
        std::vector<uint32_t> tokens(record.tokenCount);
        for (uint32_t i = 0; i < record.tokenCount; ++i)
            tokens[i] = DdiDx9sToken(record, i);
        std::vector<const char*> names;
        std::vector<uint32_t> registers;
        for (uint32_t c = 0; c < record.constCount; ++c)
        {
            names.push_back(DdiDx9sConstName(record, c));
            registers.push_back(DdiDx9sConstRegisters(record, c));
        }
        ExpectProgramCompiles(tokens, names, registers, fvf);
    }
}
