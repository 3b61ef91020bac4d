/*
 * Turns command buffers into text and plays the back end that answers them. An execute call enters
 * through a plain function that finds its recorder in a process-wide table by interface id. Run
 * then steps through the buffer by the records' size words; each top-level record is dumped, shown
 * to the hook and answered, in that order. The dump decodes raw bytes through a layout table and
 * not through the command structs, so a struct whose size changes shows up in the text. Answers
 * are written through pointers carried in the records, which must be valid during the call.
 */
#include "Tests/Support/Gr/GrRecorder.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrPerf.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

// Indexed by interface id. The back-end entry is a plain function pointer and cannot carry a
// recorder, so it looks the recorder up here.
CGrRecorder* s_recorders[4];

// Record layouts as the stream defines them, field by field: "name:kind" with kind u (u32), i
// (i32), x (hex u32), f (float) or p (a 64-bit pointer). "+planes" and "+words" mark the
// variable tails of clip planes and used textures.
struct Layout
{
    const char* name;
    uint32_t size; // fixed size, or the size without the tail
    // Separated by spaces, in record order and without padding: a field's offset follows from the
    // kinds before it, starting at 8.
    const char* fields;
};

// Keyed by the record's type word. A size is 8 bytes of header, 4 for each u, i, x or f and 8 for
// each p: READ_PIXELS has 8 + 8 + 3 * 4 + 8 = 36.
const std::map<uint32_t, Layout>& ILayouts()
{
    static const std::map<uint32_t, Layout> s_layouts = {
        {0, {"CLEAR", 16, "flags:x color:x"}},
        {1, {"SET_CLIP_PLANES", 16, "applyNow:u count:u +planes"}},
        {2, {"DESTROY_WINDOW", 8, ""}},
        {3, {"COPY_TO_TEXTURE", 12, "texture:i"}},
        {4, {"SET_CURSOR", 20, "texture:i hotX:i hotY:i"}},
        {5, {"CLOSE", 8, ""}},
        {6, {"DISABLE_CAPS", 12, "mask:x"}},
        {7, {"GET_INFO", 28, "answer:p chars:u text:p"}},
        {8, {"GET_WINDOW", 16, "window:p"}},
        {9, {"SET_FOG", 24, "color:x near:f far:f applyNow:u"}},
        {10, {"SET_DEPTH_RANGE", 20, "near:f far:f applyNow:u"}},
        {11, {"WINDOW_COMMAND", 20, "command:u value0:u value1:u"}},
        {12, {"OPEN", 20, "adapter:u callbacks:p"}},
        {13, {"RESET", 8, ""}},
        {14, {"DEBUG", 12, "on:u"}},
        {15, {"PRESENT", 12, "reset:u"}},
        {16, {"READ_PIXELS", 36, "copy:p format:u width:u height:u bits:p"}},
        {17, {"APPLY_CHANGES", 12, "dirty:x"}},
        {18, {"SET_RENDER_TARGET", 20, "color:i depth:i useDepthBuffer:u"}},
        {20, {"SET_VIEWPORT", 28, "x0:f y0:f x1:f y1:f applyNow:u"}},
        {21, {"DRAW_BATCH", 16, "ambient:x batchBytes:u"}},
        {22, {"SET_MATERIAL", 16, "textureSet:u depth:f"}},
        {23, {"DRAW_DYNAMIC", 52, "model:u part:u geometry:u frustum:u materialFlags:x color:x order:u lights:x constants:p constantCount:u"}},
        {24, {"DRAW_GEOSET", 52, "model:u part:u geometry:u frustum:u materialFlags:x color:x order:u lights:x constants:p constantCount:u"}},
        {25, {"SET_SHADER", 16, "shader:u flags:x"}},
        {26, {"ADAPTER_IDENTIFIER", 40, "adapter:u nameChars:u name:p flags:p value:p"}},
        {27, {"DISPLAY_MODE", 48, "adapter:u index:u width:p height:p colorBits:p refreshRate:p"}},
        {28, {"DESTROY_OBJECT", 16, "type:u id:u"}},
        {29, {"SET_LIGHT", 60, "slot:u type:u r:f g:f b:f r2:f g2:f b2:f x:f y:f z:f near:f far:f"}},
        {30, {"PERF_GRAPH", 20, "graph:u samples:p"}},
        {32, {"CREATE_SHADER", 12, "shader:u"}},
        {33, {"TEXTURES_USED", 12, "count:u +words"}},
        {34, {"TEXTURE_DIRTY_RECT", 28, "texture:u x0:u y0:u x1:u y1:u"}},
    };
    return s_layouts;
}

// Copied with memcpy because a record is a plain byte pointer here, with no promise of alignment.
uint32_t IU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Pointer fields can start at offsets that are no multiple of 8, such as 12 in OPEN, so a direct
// load would not do.
uint64_t IU64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Reinterprets the bits without converting them: 0x3F800000 gives 1.
float IF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

// %g keeps six significant digits and drops trailing zeros, so 1.0f prints as "1" and floats that
// differ only further down look alike in a dump.
std::string IFloat(float f)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", f);
    return text;
}

} // namespace

// One recorder at a time may serve an interface. It enters itself in the table before the entry is
// installed, so a call through the entry finds it.
CGrRecorder::CGrRecorder(int interfaceId) : m_interfaceId(interfaceId)
{
    EXPECT_TRUE(interfaceId == GR_INTERFACE_DX9 || interfaceId == GR_INTERFACE_GLES3);
    EXPECT_EQ(s_recorders[interfaceId], nullptr);
    s_recorders[interfaceId] = this;
    // Only a lambda without captures converts to a function pointer, so each one names its slot as
    // a constant. Slots 0 and 3 have no entry.
    static DdiExecuteProc const s_entries[4] = {
        nullptr,
        [](uint32_t d, uint32_t b, const void* r) { return s_recorders[1]->Run(d, b, (const uint8_t*)r); },
        [](uint32_t d, uint32_t b, const void* r) { return s_recorders[2]->Run(d, b, (const uint8_t*)r); },
        nullptr,
    };
    GrDeviceSetBackEnd(interfaceId, s_entries[interfaceId]);
}

// The entry is withdrawn before the slot is cleared, because a call through it dereferences the
// slot.
CGrRecorder::~CGrRecorder()
{
    GrDeviceSetBackEnd(m_interfaceId, nullptr);
    s_recorders[m_interfaceId] = nullptr;
}

std::string CGrRecorder::TakeDump()
{
    std::string dump;
    dump.swap(m_dump);
    return dump;
}

// Keeps the pointer and makes no copy: the pixels must live until the last READ_PIXELS that is
// answered with them.
void CGrRecorder::SetPixels(const void* bits, uint32_t format, uint32_t width, uint32_t height,
                            uint32_t pitch)
{
    m_pixels = bits;
    m_pixelFormat = format;
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_pixelPitch = pitch;
}

// EXPECT does not end the test, so a device that is not open still needs something to refer to and
// gets an empty table. A reference to a real table holds until that device's CLOSE is answered;
// opening other devices does not move map entries.
const DdiCallbacks& CGrRecorder::Callbacks(uint32_t device) const
{
    auto it = m_callbacks.find(device);
    EXPECT_NE(it, m_callbacks.end()) << "device " << device << " was not opened";
    static const DdiCallbacks s_none = {};
    return it == m_callbacks.end() ? s_none : it->second;
}

// The hook may re-enter this through the core: the inner call's lines then follow the record that
// caused them, and it counts as an execute call of its own.
unsigned CGrRecorder::Run(uint32_t device, uint32_t bytes, const uint8_t* records)
{
    ++m_executeCount;
    m_dump += "exec device " + std::to_string(device) + ", " + std::to_string(bytes) + " bytes\n";
    unsigned result = DDI_RESULT_OK;
    const uint8_t* end = records + bytes;
    for (const uint8_t* record = records; record < end;)
    {
        const uint32_t size = IU32(record), type = IU32(record + 4);
        uint32_t advance = size;
        if (type == DDI_CMD_DRAW_BATCH)
        {
            // batchBytes covers the batch record and its nested records: with a size of 16 and
            // batchBytes of 68, one 52-byte draw follows and the walk resumes 68 bytes on.
            advance = IU32(record + 12);
            DumpRecord(record, 1);
            // Nested records are only dumped. The hook and Answer see the batch record alone, so a
            // result set for a draw command's type has no effect inside a batch.
            for (const uint8_t* nested = record + size; nested < record + advance;)
            {
                DumpRecord(nested, 2);
                nested += IU32(nested);
            }
        }
        else
        {
            // The range test relies on the material and draw types having consecutive numbers.
            if (type >= DDI_CMD_SET_MATERIAL && type <= DDI_CMD_DRAW_GEOSET)
                m_dump += "  (draw command outside a batch)\n";
            DumpRecord(record, 1);
        }
        // At an OPEN the device's callbacks are not stored yet when the hook runs; at a CLOSE they
        // are still there.
        if (onRecord)
            onRecord(device, (const DdiCmd*)record);
        result = Answer(device, record);
        // A record has at least its size and type words. A smaller step could stall the walk, so
        // the rest of the buffer is given up.
        if (size < 8 || advance < 8)
        {
            ADD_FAILURE() << "record of " << size << " bytes";
            break;
        }
        record += advance;
    }
    return result;
}

// Builds the whole line before adding it to the dump, so that a record of the wrong size can still
// have its line replaced.
void CGrRecorder::DumpRecord(const uint8_t* record, int depth)
{
    const uint32_t size = IU32(record), type = IU32(record + 4);
    std::string line(2 * depth, ' ');
    auto it = ILayouts().find(type);
    if (it == ILayouts().end())
    {
        line += "UNKNOWN " + std::to_string(type) + " " + std::to_string(size);
        m_dump += line + "\n";
        return;
    }
    const Layout& layout = it->second;
    line += layout.name;
    line += " " + std::to_string(size);

    std::istringstream fields(layout.fields);
    std::string field;
    uint32_t offset = 8;
    std::string tail;
    while (fields >> field)
    {
        if (field[0] == '+')
        {
            tail = field.substr(1);
            continue;
        }
        const size_t colon = field.find(':');
        const std::string name = field.substr(0, colon);
        const char kind = field[colon + 1];
        // A SET_FOG cut to 12 bytes stops after its color, and the size check below reports it
        // against 24.
        if (offset + (kind == 'p' ? 8 : 4) > size)
            break;
        line += " " + name + "=";
        const uint8_t* p = record + offset;
        switch (kind)
        {
            case 'u':
                line += std::to_string(IU32(p));
                break;
            case 'i':
                // An id word of 0xFFFFFFFF prints as -1.
                line += std::to_string((int32_t)IU32(p));
                break;
            case 'x':
            {
                char text[16];
                snprintf(text, sizeof(text), "0x%x", IU32(p));
                line += text;
                break;
            }
            case 'f':
                line += IFloat(IF32(p));
                break;
            case 'p':
            {
                // Addresses change from run to run; printing only their kind lets a test compare
                // dumps as exact text.
                const uint64_t value = IU64(p);
                if (!value)
                    line += "null";
                else if (value == (uint64_t)(uintptr_t)DdiGetCallbacks())
                    line += "table";
                else
                    line += "ptr";
                break;
            }
        }
        offset += kind == 'p' ? 8 : 4;
    }

    // Variable tails.
    uint32_t expected = layout.size;
    if (tail == "planes" || tail == "words")
    {
        // The count is the last fixed word: at 12 for clip planes, after applyNow, and at 8 for
        // used textures.
        const uint32_t count = IU32(record + 12 - (tail == "words" ? 4 : 0));
        const uint32_t each = tail == "planes" ? 16 : 4;
        // Two planes make 16 + 2 * 16 = 48 bytes, three texture words 12 + 3 * 4 = 24.
        expected = layout.size + count * each;
        if (size == expected)
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint8_t* p = record + layout.size + i * each;
                if (tail == "planes")
                    line += " (" + IFloat(IF32(p)) + " " + IFloat(IF32(p + 4)) + " " +
                            IFloat(IF32(p + 8)) + " " + IFloat(IF32(p + 12)) + ")";
                else
                {
                    char text[16];
                    snprintf(text, sizeof(text), " 0x%x", IU32(p));
                    line += text;
                }
            }
    }
    // The samples a graph command points at, read through the callbacks as a back end would.
    if (type == DDI_CMD_PERF_GRAPH && size == expected)
    {
        const char16_t* title;
        uint32_t series = 0, toggles = 0, bits;
        const char16_t* const* names;
        const char16_t* const* toggleNames;
        const uint32_t* colors;
        float range[2];
        // Of the outputs only the series count is used: it says how many floats to read at the
        // record's samples pointer.
        DdiPerfGraphGetInfo(IU32(record + 8), &title, &series, &names, &colors, range, &toggles,
                            &toggleNames, &bits);
        const float* samples = (const float*)(uintptr_t)IU64(record + 12);
        line += " [";
        for (uint32_t i = 0; i < series; ++i)
            line += (i ? " " : "") + IFloat(samples[i]);
        line += "]";
    }
    if (size != expected)
    {
        line = std::string(2 * depth, ' ') + "BAD SIZE " + layout.name + " " + std::to_string(size) +
               " (layout " + std::to_string(expected) + "):";
        // A trailing part of a word is left out: a size of 18 prints the words at 8 and 12.
        for (uint32_t o = 8; o + 4 <= size; o += 4)
        {
            char text[16];
            snprintf(text, sizeof(text), " %08x", IU32(record + o));
            line += text;
        }
    }
    m_dump += line + "\n";
}

// A configured failure does not stop a case's work: OPEN still stores the table and the adapter
// query still writes. Only GET_WINDOW then leaves its output alone.
unsigned CGrRecorder::Answer(uint32_t device, const uint8_t* record)
{
    const uint32_t type = IU32(record + 4);
    auto configured = m_results.find(type);
    const unsigned result = configured == m_results.end() ? DDI_RESULT_OK : configured->second;
    switch (type)
    {
        case DDI_CMD_OPEN:
        {
            DdiCallbacks table;
            memcpy(&table, (const void*)(uintptr_t)IU64(record + 12), sizeof(table));
            // Opening the same device again replaces its table.
            m_callbacks[device] = table;
            break;
        }
        case DDI_CMD_CLOSE:
            m_callbacks.erase(device);
            break;
        case DDI_CMD_GET_WINDOW:
            if (result == DDI_RESULT_OK)
                *(uintptr_t*)(uintptr_t)IU64(record + 8) = m_window;
            break;
        case DDI_CMD_ADAPTER_IDENTIFIER:
        {
            const uint32_t chars = IU32(record + 12);
            char16_t* name = (char16_t*)(uintptr_t)IU64(record + 16);
            uint32_t* flags = (uint32_t*)(uintptr_t)IU64(record + 24);
            if (name && chars)
            {
                const char16_t text[] = u"Recorder";
                // chars includes the terminator: 4 gives "Rec" and a 0, 9 or more the full name
                // and a 0.
                for (uint32_t i = 0; i < chars; ++i)
                {
                    name[i] = i + 1 < chars && i < 8 ? text[i] : 0;
                    if (!name[i])
                        break;
                }
            }
            if (flags)
                *flags = m_adapterFlags;
            break;
        }
        case DDI_CMD_DISPLAY_MODE:
        {
            const uint32_t index = IU32(record + 12);
            // With two modes in the list, index 2 gets this result whatever SetResult says, and
            // the outputs stay untouched.
            if (index >= m_modes.size())
                return DDI_RESULT_BAD_MODE;
            const DisplayMode& mode = m_modes[index];
            *(uint32_t*)(uintptr_t)IU64(record + 16) = mode.width;
            *(uint32_t*)(uintptr_t)IU64(record + 24) = mode.height;
            *(uint32_t*)(uintptr_t)IU64(record + 32) = mode.colorBits;
            *(uint32_t*)(uintptr_t)IU64(record + 40) = mode.refreshRate;
            break;
        }
        case DDI_CMD_READ_PIXELS:
        {
            auto copy = (DdiReadPixelsCopyProc)(uintptr_t)IU64(record + 8);
            // The first four arguments come from the record, the other five from SetPixels.
            copy((void*)(uintptr_t)IU64(record + 28), IU32(record + 16), IU32(record + 20),
                 IU32(record + 24), m_pixels, m_pixelFormat, m_pixelWidth, m_pixelHeight,
                 m_pixelPitch);
            break;
        }
    }
    return result;
}
