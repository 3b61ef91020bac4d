// The plain side of the pregame frame benchmark: what one frame of the graphics core asked of
// the OpenGL ES 3 back end (its render targets and their sizes, clears, viewports, back-buffer
// copies and every draw's triangles with its world and camera matrices and the size of its first
// texture), taken from the command stream once, then drawn again by a small program of its own
// straight on OpenGL ES 3: its own context on the same display, one program (a texture, one
// directional light, linear fog), the triangles in its own buffers, a framebuffer of the same
// size per render target. It does no sorting, state caching or material work; blending and face
// culling follow the draw's shader flags as the back end takes them.
//
// Capture runs on the thread that flushes the device, inside the back end's entry (the core's
// callbacks answer there). Geometry the core hands over already transformed (interface quads)
// is counted and left out.
#pragma once

#include <cstdint>
#include <memory>

class PregameReplay
{
public:
    PregameReplay();
    ~PregameReplay();
    PregameReplay(const PregameReplay&) = delete;
    PregameReplay& operator=(const PregameReplay&) = delete;

    // Starts taking what the next frame draws, up to its present.
    void Arm();
    bool Captured() const;
    // The back end's entry with the capture in front of it.
    static unsigned Execute(uint32_t deviceIndex, uint32_t bytes, const void* records);

    // Builds the plain program's context, buffers, textures and framebuffers (width x height
    // back buffer); false when OpenGL ES 3 is not to be had.
    bool Prepare(uint32_t width, uint32_t height);
    // Draws the captured frame once and waits for it; the caller's context is current again after.
    // rgba: when not null, receives the back buffer (width x height, bottom row first).
    void Draw(uint8_t* rgba = nullptr);

    unsigned Draws() const;
    unsigned Triangles() const;
    unsigned Targets() const;
    unsigned SkippedTransformed() const;

    struct State; // defined in PregameReplay.cpp

private:
    std::unique_ptr<State> m_state;
};
