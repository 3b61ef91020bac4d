// What party members draw on the compass: strokes, pings and the command flags, kept in world
// units and projected anew every frame, so that they follow the compass's rotation and the
// player's movement.
//
// A stroke drawn on the disc is shown at once and its knots are sent to the game server every
// 250 ms (message 43 holds 16 knots: more waiting knots go out in several messages); strokes of
// other players arrive as knots and are revealed one knot each 25 ms. Every point fades out and
// goes 5 s after it was made. A click without movement is a ping (a one-knot drawing reaches the
// others as a ping too). At most 8 pings live at once, each 3 s; a ninth is dropped.
//
// The canvas owns no frame: the compass window feeds it the mouse, the clock (milliseconds) and
// the received messages, and reads back what to draw. Interface thread only.
#pragma once

#include "Vy/Ui/Compass/CompassGeom.h"

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

constexpr unsigned COMPASS_MAX_PINGS = 8;
constexpr unsigned COMPASS_KNOTS_PER_MESSAGE = 16;
constexpr unsigned COMPASS_FLAGS = 8; // the party flag, then heroes 1-7
constexpr uint32_t COMPASS_PING_COLOUR = 0xFFFF0000;
constexpr uint32_t COMPASS_STROKE_COLOUR = 0xFFFFFFFF;
constexpr uint32_t COMPASS_GUIDE_COLOUR = 0xFFFFFF20;

struct CompassCanvasIo
{
    // Sends one drawing message: the stroke id and at most 16 knots.
    void (*send)(uint32_t strokeId, unsigned count, const CompassKnot* knots);
    // Whether an agent still exists, and where it stands (agent pings follow it).
    bool (*agentValid)(uint32_t agent);
    Vec2 (*agentPosition)(uint32_t agent);
};

struct CompassPing
{
    float age;
    uint32_t agent; // 0 for a point ping
    uint32_t colour;
    Vec2 world;
    unsigned kind; // 0 a point, 1 follows the agent
};

// One drawn stroke of this frame: frame points of the square and their opacities (0..1).
struct CompassStrokeDraw
{
    uint32_t colour;
    std::vector<Vec2> points;
    std::vector<float> intensity;
};

struct CompassPingDraw
{
    Vec2 centre; // frame point, within the drawing circle
    Vec2 ringAt; // frame point of the ping itself, wherever it lies
    float ringSpan; // the ring art's width in diameters of the disc (the wave grows each second)
    uint8_t ringAlpha, centreAlpha;
    uint32_t colour;
};

struct CompassFlag
{
    bool placed;
    bool highlighted;
    Vec2 world;
};

class CCompassCanvas
{
public:
    explicit CCompassCanvas(const CompassCanvasIo& io, uint32_t nowMs);

    // Local drawing, world points under the mouse. Down returns false when no stroke started
    // (knots of the previous stroke still wait).
    bool MouseDown(Vec2 world, uint32_t nowMs);
    void MouseMove(Vec2 world, uint32_t nowMs);
    void MouseUp(Vec2 world, uint32_t nowMs);
    bool Drawing() const { return m_drawing; }

    // Received: a drawing message of a player (at most 16 knots), a ping message, a call on an
    // agent.
    void AddKnots(int32_t owner, int32_t strokeId, unsigned count, const CompassKnot* knots, uint32_t nowMs);
    void AddPing(Vec2 world, uint32_t colour, uint32_t agent, unsigned kind);
    void SetGuidePath(unsigned count, const Vec2* points, uint32_t nowMs);

    void FlagMoved(unsigned flag, Vec2 world, bool highlighted);
    void FlagRemoved(unsigned flag);
    const CompassFlag& Flag(unsigned flag) const { return m_flags[flag]; }

    // Ages everything, sends waiting knots when due and projects what is drawn. Returns true when
    // a ping came or went (the compass redraws).
    bool Update(uint32_t nowMs, float seconds, const Rect& square, const CompassView& view);

    const std::vector<CompassStrokeDraw>& Strokes() const { return m_strokeDraws; }
    std::vector<CompassPingDraw> Pings(const Rect& square, const CompassView& view) const;
    const std::vector<CompassPing>& PingList() const { return m_pings; }
    // How many pings were taken in so far (those dropped beyond eight not counted).
    unsigned PingsAdded() const { return m_pingsAdded; }
    unsigned WaitingKnots() const { return (unsigned)m_outgoing.size(); }
    unsigned StrokeCount() const { return (unsigned)m_strokes.size(); }

private:
    struct Point
    {
        uint32_t due; // 0 for local points
        float age;
        Vec2 world;
    };
    struct Stroke
    {
        uint32_t colour;
        std::vector<Point> points;
    };
    using Key = std::pair<int32_t, int32_t>; // owner (0 own, -1 guide), id

    void Queue(Vec2 world);
    void ReleaseOwn(int32_t id);
    void Send();

    CompassCanvasIo m_io;
    std::map<Key, Stroke> m_strokes;
    std::deque<int32_t> m_freeIds;
    int32_t m_nextId = 8;
    int32_t m_strokeId = -1;
    bool m_drawing = false;
    uint32_t m_lastKnotMs = 0;
    uint32_t m_lastUpdateMs;
    std::vector<CompassKnot> m_outgoing;
    uint32_t m_sendCountdown = 250;
    std::vector<CompassPing> m_pings;
    unsigned m_pingsAdded = 0;
    CompassFlag m_flags[COMPASS_FLAGS] = {};
    std::vector<CompassStrokeDraw> m_strokeDraws;
};
