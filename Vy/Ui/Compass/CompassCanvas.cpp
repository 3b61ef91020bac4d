/*
 * Holds what is drawn on the compass disc, namely strokes, pings and command flags, in world
 * coordinates. Mouse calls build the player's own stroke and queue its knots, which Update sends
 * in batches; AddKnots files received strokes in the same map under their owner and stroke id.
 * Update is meant to run each frame: it ages everything, removes what has expired and rebuilds the
 * stroke draw list, while Pings works out ring sizes and opacities on request. The caller supplies
 * the clock, in milliseconds for pacing and in seconds for ageing.
 */
#include "Vy/Ui/Compass/CompassCanvas.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t KNOT_MS = 25;     // a new local point at most this often; received knots at this pace
constexpr uint32_t SEND_MS = 250;
constexpr float POINT_LIFE = 5.0f;
constexpr float PING_LIFE = 3.0f;
constexpr int32_t OWN = 0;
constexpr int32_t GUIDE = -1;

bool IFinite(Vec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

CCompassCanvas::CCompassCanvas(const CompassCanvasIo& io, uint32_t nowMs) : m_io(io), m_lastUpdateMs(nowMs)
{
    // Ids are taken from the front, so 7 goes first and 0 last. Released ids join the back, which
    // puts off their reuse as long as possible.
    for (int32_t id = 7; id >= 0; --id)
        m_freeIds.push_back(id);
}

bool CCompassCanvas::MouseDown(Vec2 world, uint32_t nowMs)
{
    // Send labels the whole queue with the current m_strokeId, so a new stroke must wait until the
    // previous one's knots have gone out.
    if (!m_outgoing.empty() || m_drawing || !IFinite(world))
        return false;
    if (!m_freeIds.empty())
    {
        m_strokeId = m_freeIds.front();
        m_freeIds.pop_front();
    }
    else
        m_strokeId = m_nextId++;
    Stroke& stroke = m_strokes[{OWN, m_strokeId}];
    stroke.colour = COMPASS_STROKE_COLOUR;
    // Two points from the start: the first stays fixed, the second follows the cursor until the
    // next knot is due.
    stroke.points = {{0, 0.0f, world}, {0, 0.0f, world}};
    m_lastKnotMs = nowMs;
    m_drawing = true;
    return true;
}

void CCompassCanvas::MouseMove(Vec2 world, uint32_t nowMs)
{
    if (!m_drawing || !IFinite(world))
        return;
    const auto it = m_strokes.find({OWN, m_strokeId});
    if (it == m_strokes.end() || it->second.points.empty())
        return;
    std::vector<Point>& points = it->second.points;
    // The unsigned difference stays right when the millisecond clock wraps.
    if (nowMs - m_lastKnotMs > KNOT_MS)
    {
        m_lastKnotMs = nowMs;
        // The starting point is queued only once the stroke really grows. A plain click therefore
        // queues just its release point, which MouseUp relies on.
        if (m_outgoing.empty() && points.size() == 2)
            Queue(points.front().world);
        points.push_back({0, 0.0f, world});
        Queue(world);
    }
    else
        points.back().world = world;
}

void CCompassCanvas::MouseUp(Vec2 world, uint32_t nowMs)
{
    (void)nowMs;
    if (!m_drawing)
        return;
    m_drawing = false;
    const auto it = m_strokes.find({OWN, m_strokeId});
    if (it == m_strokes.end() || it->second.points.empty())
        return;
    if (!IFinite(world))
        world = it->second.points.back().world;
    it->second.points.back().world = world;
    Queue(world);
    // No knot was added while the button was down, so this was a click. The ping shows locally at
    // once, and the single queued knot still goes out, which a receiver's AddKnots turns into a
    // ping. Releasing the id is harmless because MouseDown refuses until the queue is empty.
    if (it->second.points.size() <= 2 && m_outgoing.size() == 1)
    {
        AddPing(world, COMPASS_PING_COLOUR, 0, 0);
        m_strokes.erase(it);
        ReleaseOwn(m_strokeId);
    }
}

void CCompassCanvas::Queue(Vec2 world)
{
    m_outgoing.push_back(CompassQuantizeKnot(world));
}

void CCompassCanvas::ReleaseOwn(int32_t id)
{
    m_freeIds.push_back(id);
}

void CCompassCanvas::Send()
{
    // One message holds 16 knots: a longer queue (frames far apart) goes out in several.
    for (size_t at = 0; at < m_outgoing.size(); at += COMPASS_KNOTS_PER_MESSAGE)
    {
        // 20 queued knots go out as 16 and then 4.
        const unsigned count = (unsigned)std::min<size_t>(COMPASS_KNOTS_PER_MESSAGE, m_outgoing.size() - at);
        if (m_io.send)
            m_io.send((uint32_t)m_strokeId, count, m_outgoing.data() + at);
    }
    // Emptied even without a send callback; otherwise MouseDown would refuse every further stroke.
    m_outgoing.clear();
}

void CCompassCanvas::AddKnots(int32_t owner, int32_t strokeId, unsigned count, const CompassKnot* knots,
                              uint32_t nowMs)
{
    if (count > COMPASS_KNOTS_PER_MESSAGE || (count && !knots))
    {
        LogMsg(LOG_ERROR, "Compass drawing of %u knots ignored.\n", count);
        return;
    }
    if (!count)
        return;
    const Key key = {owner, strokeId};
    auto it = m_strokes.find(key);
    if (it == m_strokes.end())
    {
        // A lone knot means a ping only when the stroke is unknown; for a known stroke it is one
        // more point.
        if (count == 1)
        {
            AddPing(CompassKnotWorld(knots[0]), COMPASS_PING_COLOUR, 0, 0);
            return;
        }
        it = m_strokes.emplace(key, Stroke{COMPASS_STROKE_COLOUR, {}}).first;
    }
    uint32_t due = nowMs;
    for (unsigned i = 0; i < count; ++i)
    {
        // Knots arrive in bunches but appear one by one: three received at 1000 are due at 1025,
        // 1050 and 1075.
        due += KNOT_MS;
        it->second.points.push_back({due, 0.0f, CompassKnotWorld(knots[i])});
    }
}

void CCompassCanvas::AddPing(Vec2 world, uint32_t colour, uint32_t agent, unsigned kind)
{
    // An agent's ping may come without a usable position. Once the list is full, new pings are
    // dropped and the old ones stay.
    if (m_pings.size() >= COMPASS_MAX_PINGS || (!agent && !IFinite(world)))
        return;
    m_pings.push_back({0.0f, agent, colour, world, kind});
    ++m_pingsAdded;
}

void CCompassCanvas::SetGuidePath(unsigned count, const Vec2* points, uint32_t nowMs)
{
    m_strokes.erase({GUIDE, GUIDE});
    if (!count || !points)
        return;
    Stroke& guide = m_strokes[{GUIDE, GUIDE}];
    guide.colour = COMPASS_GUIDE_COLOUR;
    for (unsigned i = 0; i < count; ++i)
        if (IFinite(points[i]))
            guide.points.push_back({nowMs, 0.0f, points[i]});
}

void CCompassCanvas::FlagMoved(unsigned flag, Vec2 world, bool highlighted)
{
    if (flag >= COMPASS_FLAGS)
        return;
    CompassFlag& f = m_flags[flag];
    if (!f.placed)
        f.highlighted = highlighted; // a placed flag keeps its look
    f.placed = true;
    f.world = world;
}

void CCompassCanvas::FlagRemoved(unsigned flag)
{
    if (flag < COMPASS_FLAGS)
        m_flags[flag] = {};
}

bool CCompassCanvas::Update(uint32_t nowMs, float t, const Rect& square, const CompassView& view)
{
    if (!(t >= 0) || !std::isfinite(t))
        t = 0;
    // Sending.
    const uint32_t d = nowMs - m_lastUpdateMs;
    m_lastUpdateMs = nowMs;
    if (m_sendCountdown > d)
        m_sendCountdown -= d;
    else
    {
        m_sendCountdown = SEND_MS - m_sendCountdown;
        if (!m_outgoing.empty())
            Send();
    }

    // Pings.
    bool changed = false;
    // Removal moves the last ping into the gap, so i does not advance and the moved ping is
    // checked next. The order of the list is not kept.
    for (size_t i = 0; i < m_pings.size();)
    {
        CompassPing& ping = m_pings[i];
        ping.age += t;
        if (ping.age > PING_LIFE || (ping.agent && !(m_io.agentValid && m_io.agentValid(ping.agent))))
        {
            ping = m_pings.back();
            m_pings.pop_back();
            changed = true;
            continue;
        }
        // Only kind 1 follows its agent; other pings stay where they were made.
        if (ping.kind == 1 && m_io.agentPosition)
            ping.world = m_io.agentPosition(ping.agent);
        ++i;
    }

    // Strokes.
    m_strokeDraws.clear();
    for (auto it = m_strokes.begin(); it != m_strokes.end();)
    {
        std::vector<Point>& points = it->second.points;
        for (Point& p : points)
            p.age += t;
        points.erase(std::remove_if(points.begin(), points.end(), [](const Point& p) { return p.age > POINT_LIFE; }),
                     points.end());
        // The stroke being drawn is kept even when all its points have faded, because its id is
        // still in use and must not be released before MouseUp.
        if (points.empty() && !(it->first.first == OWN && m_drawing && it->first.second == m_strokeId))
        {
            if (it->first.first == OWN)
                ReleaseOwn(it->first.second);
            it = m_strokes.erase(it);
            continue;
        }
        CompassStrokeDraw draw = {it->second.colour, {}, {}};
        const bool own = it->first.first == OWN;
        for (const Point& p : points)
        {
            Vec2 at;
            CompassWorldToFrame(square, view, p.world, COMPASS_DRAW_RADIUS, true, &at);
            float intensity;
            // A received point fades in over the 25 ms before it is due: 10 ms early gives 0.6,
            // and anything earlier than 25 ms goes negative and is cut to 0. After that, and for
            // own points throughout, the fade is quadratic: 2.5 s old gives 0.75.
            if (!own && p.due > nowMs)
                intensity = 1.0f - (float)(p.due - nowMs) / (float)KNOT_MS;
            else
                intensity = 1.0f - (p.age / POINT_LIFE) * (p.age / POINT_LIFE);
            draw.points.push_back(at);
            draw.intensity.push_back(std::max(0.0f, intensity));
        }
        if (draw.points.size() >= 2)
            m_strokeDraws.push_back(std::move(draw));
        ++it;
    }
    // True only if a ping was removed; strokes that expire do not count.
    return changed;
}

std::vector<CompassPingDraw> CCompassCanvas::Pings(const Rect& square, const CompassView& view) const
{
    std::vector<CompassPingDraw> out;
    for (const CompassPing& ping : m_pings)
    {
        // The ring starts anew each second. At age 1.5 with full opacity, m is 0.5, the span 0.2
        // (0.1 for kind 1) and the ring's alpha 191.
        const float m = std::fmod(ping.age, 1.0f);
        const float factor = ping.kind == 1 ? 2.0f : 1.0f;
        float c = m;
        if (ping.age > 1.0f)
            c *= 0.4f;
        // CCompassPingRing::Place refuses a span of 0, which a brand-new ping would otherwise
        // give.
        c = std::max(c, 0.001f);
        const unsigned a = ping.colour >> 24;
        CompassPingDraw draw;
        CompassWorldToFrame(square, view, ping.world, COMPASS_DRAW_RADIUS, true, &draw.centre);
        CompassWorldToFrame(square, view, ping.world, INFINITY, false, &draw.ringAt);
        draw.ringSpan = c / factor;
        draw.ringAlpha = (uint8_t)((float)a * (1.0f - m * m));
        // The centre spot keeps full opacity for two seconds, then fades out with the last ring.
        draw.centreAlpha = ping.age > 2.0f ? draw.ringAlpha : (uint8_t)a;
        draw.colour = ping.colour;
        out.push_back(draw);
    }
    return out;
}
