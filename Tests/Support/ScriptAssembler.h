// A test-side assembler of sound scripts: byte code with labels, a string table, and the chunk
// container file the sound layer reads.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"

#include <map>
#include <string>
#include <vector>

// Calls append to `code` and return the object, so a script can be written as one chain. Jump
// targets stay open until Code() fills them in, so a label may come before or after its jumps.
class ScriptAssembler
{
public:
    ScriptAssembler& Op(uint8_t op)
    {
        code.push_back(op);
        return *this;
    }
    // Opcode 2 and the value's four bytes, lowest first: Push(-1) gives 02 FF FF FF FF.
    ScriptAssembler& Push(int32_t v)
    {
        code.push_back(2);
        for (int i = 0; i < 4; ++i)
            code.push_back((uint8_t)((uint32_t)v >> (8 * i)));
        return *this;
    }
    ScriptAssembler& Load(uint8_t var) { return Op(0), Byte(var); }
    ScriptAssembler& Store(uint8_t var) { return Op(1), Byte(var); }
    ScriptAssembler& Byte(uint8_t b)
    {
        code.push_back(b);
        return *this;
    }
    // Marks the offset of the next byte appended. Reusing a name moves the label for all its
    // jumps, earlier ones included.
    ScriptAssembler& Label(const std::string& name)
    {
        labels[name] = code.size();
        return *this;
    }
    // 7 jump when zero, 8 when not zero, 9 always.
    ScriptAssembler& Jump(uint8_t op, const std::string& label)
    {
        Op(op);
        fixups.push_back({code.size(), label});
        code.push_back(0);
        code.push_back(0);
        return *this;
    }
    // Sets global key `key` to the top of the stack (popped).
    ScriptAssembler& Export(uint32_t key) { return Push((int32_t)key).Op(46); }
    ScriptAssembler& String(const std::u16string& s)
    {
        strings.push_back(s);
        return *this;
    }

    // Patches a copy, so it can be called repeatedly. Targets are 16-bit offsets from the start of
    // the code: Jump(9, "end"), Push(1), Label("end") puts the label at 3 + 5 = 8, and the jump
    // becomes 09 08 00. An undefined label throws std::out_of_range.
    std::vector<uint8_t> Code() const
    {
        std::vector<uint8_t> out = code;
        for (auto& f : fixups)
        {
            size_t target = labels.at(f.second);
            out[f.first] = (uint8_t)target;
            out[f.first + 1] = (uint8_t)(target >> 8);
        }
        return out;
    }
    // Chunk 1 holds the strings in the order added, each as UTF-16LE with a zero unit after it;
    // chunk 2 holds the patched code.
    std::string File() const
    {
        HRiff riff = RiffCreate(8);
        TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, 1);
        for (const std::u16string& s : strings)
        {
            for (char16_t ch : s)
                chunk->Add((uint8_t)ch), chunk->Add((uint8_t)(ch >> 8));
            chunk->Add(0), chunk->Add(0);
        }
        RiffChunkEndWrite(riff, 1);
        chunk = RiffChunkBeginWrite(riff, 2);
        for (uint8_t b : Code())
            chunk->Add(b);
        RiffChunkEndWrite(riff, 2);
        TArray<uint8_t> out;
        RiffSave(riff, &out);
        HandleClose(riff);
        // The length is passed explicitly because the file contains zero bytes.
        return std::string((const char*)out.Ptr(), out.Count());
    }

    std::vector<uint8_t> code;
    std::map<std::string, size_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;
    std::vector<std::u16string> strings;
};
