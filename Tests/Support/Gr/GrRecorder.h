// A recording render back end for tests of everything that draws.
//
// Installed for an interface id, it receives the command stream exactly as a real back end does
// (the same entry, the same callback table copied at open) and writes a readable dump of every
// buffer handed over: one line per execute call ("exec device 1, 36 bytes"), then one line per
// record with its type name, its size and its fields by name, read from the raw bytes by a
// layout table of its own (u32 in decimal, masks and colours in hex, floats by %g, pointers as
// "ptr" or "null", the callback table as "table"). A record whose size differs from its layout
// is dumped as "BAD SIZE" with its words. Nested records of a draw batch are indented.
//
// Every record is answered with 0 unless SetResult says otherwise; the result of an execute call
// is that of its last record. It answers the queries as a back end would: the window word, the
// adapter flags, display modes from a list (6 past its end) and read-back through the copy
// routine (with no pixels unless given). A hook runs after each record is dumped, so a test can
// re-enter the core from inside a flush as a real back end's callbacks do.
#pragma once

#include "Engine/Gr/GrCmd.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CGrRecorder
{
public:
    struct DisplayMode
    {
        uint32_t width, height, colorBits, refreshRate;
    };

    explicit CGrRecorder(int interfaceId = GR_INTERFACE_GLES3);
    ~CGrRecorder();
    CGrRecorder(const CGrRecorder&) = delete;
    CGrRecorder& operator=(const CGrRecorder&) = delete;

    // The dump since the last take.
    std::string TakeDump();

    void SetResult(uint32_t type, unsigned result) { m_results[type] = result; }
    void SetAdapterFlags(uint32_t flags) { m_adapterFlags = flags; }
    void SetWindow(uintptr_t window) { m_window = window; }
    void SetDisplayModes(std::vector<DisplayMode> modes) { m_modes = std::move(modes); }
    // Pixels handed to the read-back copy routine (null: none).
    void SetPixels(const void* bits, uint32_t format, uint32_t width, uint32_t height, uint32_t pitch);

    // The callback table a device received at open (asserts that it was opened).
    const DdiCallbacks& Callbacks(uint32_t device) const;
    unsigned ExecuteCount() const { return m_executeCount; }

    // Runs after each record is dumped, before it is answered.
    std::function<void(uint32_t device, const DdiCmd* cmd)> onRecord;

private:
    unsigned Run(uint32_t device, uint32_t bytes, const uint8_t* records);
    unsigned Answer(uint32_t device, const uint8_t* record);
    void DumpRecord(const uint8_t* record, int depth);

    int m_interfaceId;
    std::string m_dump;
    std::map<uint32_t, unsigned> m_results;
    uint32_t m_adapterFlags = 0;
    uintptr_t m_window = 0;
    std::vector<DisplayMode> m_modes;
    std::map<uint32_t, DdiCallbacks> m_callbacks;
    unsigned m_executeCount = 0;
    const void* m_pixels = nullptr;
    uint32_t m_pixelFormat = 0, m_pixelWidth = 0, m_pixelHeight = 0, m_pixelPitch = 0;
};
