// A writer of "DX9S" shader data blocks for tests and fuzz seeds, laid out from the block's
// format: header, tables and records appended one after another, every offset relative to the
// field that holds it. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Turns a nested description of state lists, shaders and techniques with their passes into one
// byte block. A caller fills the Desc structs and hands them to Write, which reserves each table
// or record at the end of a growing buffer, fills in its fields and links it to what is appended
// after it. Buffer positions are passed around as indices, since growth can move the bytes. Write
// also records where shaders, token streams, techniques and passes begin, so that a test can alter
// those places in the returned copy with the static Put and Get.
struct Dx9sShaderDesc
{
    std::vector<uint32_t> tokens;
    // Register 4 with a count of 2 is 0x00020004.
    std::vector<uint32_t> constants; // first register | count << 16
    std::vector<std::string> names;
};

struct Dx9sPassDesc
{
    std::vector<uint32_t> renderStates = {0, 0}; // two masks and values
    std::vector<uint32_t> samplerLists;          // state-list indices
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFF;
    std::vector<std::vector<uint32_t>> stages; // packed stage-state lists
    // Written without a count of its own; the pass chunk stores only the number of stages, so keep
    // one entry per stage.
    std::vector<uint32_t> stageTextures;       // per stage
    uint32_t flags = 0;
    uint32_t cull = 0;
};

struct Dx9sTechniqueDesc
{
    std::string name;
    uint16_t minLevels[2] = {0, 0};
    std::vector<Dx9sPassDesc> passes;
};

struct Dx9sDesc
{
    std::vector<std::vector<uint32_t>> stateLists; // packed sampler lists (mask and values)
    std::vector<Dx9sShaderDesc> shaders;
    std::vector<Dx9sTechniqueDesc> techniques;
};

class CDx9sWriter
{
public:
    // The block's bytes; `fields` receives the byte position of named fields for tests that break
    // them (see Field).
    std::vector<uint8_t> Write(const Dx9sDesc& desc)
    {
        // The zeroed header comes first, so the first table starts at byte 32.
        m_bytes.assign(32, 0);
        Put(0, 0x53395844);
        Put(8, (uint32_t)desc.stateLists.size());
        Put(16, (uint32_t)desc.shaders.size());
        Put(24, (uint32_t)desc.techniques.size());

        const size_t listTable = Table(12, desc.stateLists.size());
        for (size_t i = 0; i < desc.stateLists.size(); ++i)
        {
            const size_t record = Reserve(12);
            Link(listTable + 4 * i, record);
            Put(record + 4, (uint32_t)desc.stateLists[i].size());
            Link(record + 8, Words(desc.stateLists[i]));
        }
        const size_t shaderTable = Table(20, desc.shaders.size());
        for (size_t i = 0; i < desc.shaders.size(); ++i)
        {
            const Dx9sShaderDesc& shader = desc.shaders[i];
            const size_t record = Reserve(28);
            Link(shaderTable + 4 * i, record);
            shaderRecords.push_back(record);
            Put(record + 4, 20);
            Put(record + 8, (uint32_t)shader.tokens.size());
            // This count is the only one stored for both constants and names, so the two lists
            // need equal lengths to be read together.
            Put(record + 16, (uint32_t)shader.constants.size());
            Link(record + 20, Words(shader.constants));
            const size_t names = Reserve(4 * shader.names.size());
            Link(record + 24, names);
            for (size_t n = 0; n < shader.names.size(); ++n)
                Link(names + 4 * n, Text(shader.names[n]));
            // The start is kept before linking, so tokenStarts has the same index order as
            // shaderRecords.
            tokenStarts.push_back(Words(shader.tokens));
            Link(record + 12, tokenStarts.back());
        }
        const size_t techniqueTable = Table(28, desc.techniques.size());
        for (size_t t = 0; t < desc.techniques.size(); ++t)
        {
            const Dx9sTechniqueDesc& technique = desc.techniques[t];
            const size_t chunk = Reserve(28);
            techniqueChunks.push_back(chunk);
            Link(techniqueTable + 4 * t, chunk);
            Put(chunk, 0x48434554);
            Link(chunk + 8, Text(technique.name));
            Put(chunk + 16, (uint32_t)technique.passes.size());
            Put16(chunk + 24, technique.minLevels[0]);
            Put16(chunk + 26, technique.minLevels[1]);
            const size_t passTable = Reserve(4 * technique.passes.size());
            Link(chunk + 20, passTable);
            for (size_t p = 0; p < technique.passes.size(); ++p)
            {
                const Dx9sPassDesc& pass = technique.passes[p];
                const size_t passChunk = Reserve(52);
                // Positions run on across techniques: if the first technique has two passes, the
                // first pass of the second is entry 2.
                passChunks.push_back(passChunk);
                Link(passTable + 4 * p, passChunk);
                Put(passChunk, 0x53534150);
                Put(passChunk + 8, (uint32_t)pass.renderStates.size());
                Link(passChunk + 12, Words(pass.renderStates));
                Put(passChunk + 16, (uint32_t)pass.samplerLists.size());
                Link(passChunk + 20, Words(pass.samplerLists));
                Put(passChunk + 24, pass.pixelShader);
                Put(passChunk + 28, pass.vertexShader);
                Put(passChunk + 32, (uint32_t)pass.stages.size());
                // Stages are joined end to end with no length for each; only their number is
                // stored, so the boundaries must follow from the words themselves.
                std::vector<uint32_t> stageWords;
                for (const std::vector<uint32_t>& stage : pass.stages)
                    stageWords.insert(stageWords.end(), stage.begin(), stage.end());
                Link(passChunk + 36, Words(stageWords));
                Link(passChunk + 40, Words(pass.stageTextures));
                Put(passChunk + 44, pass.flags);
                Put(passChunk + 48, pass.cull);
            }
        }
        // Must come last, when the total is known. The first 8 bytes are not counted: an empty
        // description gives 32 bytes and stores 24.
        Put(4, (uint32_t)(m_bytes.size() - 8));
        return m_bytes;
    }

    // Byte positions of records, for tests that break them.
    std::vector<size_t> shaderRecords, tokenStarts, techniqueChunks, passChunks;

    static void Put(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
    }
    // The top byte is widened before its shift, because a value of 0x80 or more would not fit a
    // signed int.
    static uint32_t Get(const std::vector<uint8_t>& bytes, size_t at)
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
    }

private:
    void Put(size_t at, uint32_t value) { Put(&m_bytes, at, value); }
    void Put16(size_t at, uint16_t value)
    {
        m_bytes[at] = (uint8_t)value;
        m_bytes[at + 1] = (uint8_t)(value >> 8);
    }
    size_t Reserve(size_t bytes)
    {
        // The new bytes are zero, so fields that Write never sets read as 0.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    // Targets are appended after their fields, so offsets come out positive: the first table at
    // 32, linked from field 12, stores 20.
    void Link(size_t field, size_t target) { Put(field, (uint32_t)(int32_t)(target - field)); }
    // With no entries the field still gets an offset, to wherever the next data lands; the count
    // of 0 tells that nothing is there.
    size_t Table(size_t field, size_t entries)
    {
        const size_t at = Reserve(4 * entries);
        Link(field, at);
        return at;
    }
    size_t Words(const std::vector<uint32_t>& words)
    {
        const size_t at = Reserve(4 * words.size());
        for (size_t i = 0; i < words.size(); ++i)
            Put(at + 4 * i, words[i]);
        return at;
    }
    size_t Text(const std::string& text)
    {
        // Rounds up to a multiple of 4 with room for a terminating zero: 3 characters take 4
        // bytes, 4 take 8 and an empty text takes 4. This keeps later records on 4-byte positions.
        const size_t at = Reserve((text.size() + 4) & ~size_t(3));
        memcpy(m_bytes.data() + at, text.c_str(), text.size());
        return at;
    }

    std::vector<uint8_t> m_bytes;
};
