// libFuzzer target of the game view's camera and movement on a fake world: the input is a script
// of operations that set the terrain profile, move agents (NaN and infinities among the floats),
// give the cinematic's camera, switch mode flags, add and remove effects, feed camera input and
// movement keys, and run frames. After every frame the camera's eye and target must be finite
// and not one above the other; a NaN eye aborts.
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Vy/Ui/Camera/GmCamController.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Bytes are decoded into operations that change a local fake world or call the camera and movement
// code directly. That code sees the game only through the fake world and a table of callbacks,
// which share a clock and a heading kept at file scope. Each call installs the world and the table
// first, then resets the camera, picks its agent and enables movement before the script starts.
// Operations pile up state until a frame operation advances the clock, updates movement, then
// updates and checks the camera.
struct IFuzzReader : FuzzBytes
{
    // A float from a small set of troublesome values or the raw bits.
    float Value()
    {
        static const float specials[] = {0,   -0.0f, 1,      -1,       55,        65,
                                         500, 1e30f, -1e30f, INFINITY, -INFINITY, NAN};
        // Picks 0 to 11 index the table, so 11 gives NaN; from 12 up the float comes from further
        // input.
        const uint8_t pick = Byte();
        return pick < 12 ? specials[pick] : Float();
    }
    // Braces evaluate left to right, so the input always supplies x, then y, then z.
    Vec3 Vec() { return {Value(), Value(), Value()}; }
};

uint32_t s_now = 1000;
Vec2 s_heading = {1, 0};

// The entries are matched to the table's fields by position, so their order must follow
// GmWalkWorld. They capture nothing and reach the world through s_self.
const GmWalkWorld s_walkWorld = {
    []() { return s_now; },
    [](uint32_t player) { return player == 7 ? 1u : 0u; },
    [](uint32_t agent) { return CamWorldFake::s_self->agents.count(agent) != 0; },
    [](uint32_t agent)
    {
        // Unlike operator[], at() adds no agent for an unknown id, so the id must already exist.
        const Vec3 p = CamWorldFake::s_self->agents.at(agent).position;
        return Vec2{p.x, p.y};
    },
    [](uint32_t) { return true; },
    []() { return s_heading; },
    []()
    {
        Vec3 v;
        return *GmCamGetViewVector(&v, false);
    },
    [](const Vec2& screen, Vec3* hit, uint32_t* plane)
    {
        *hit = {screen.x, screen.y, 0};
        *plane = 0;
        return true;
    },
    [](uint32_t) { return false; },
    []() { return 45.0f; },
    [](const Vec2&, float, int, int, bool) {},
    [](const GmWalkPoint&) {},
    [](float turn)
    {
        // The negated range test also catches NaN, which fails both comparisons; turn < -1 || turn
        // > 1 would let it through.
        if (!(turn >= -1 && turn <= 1))
            abort();
    },
    []() {},
    [](const Vec2& h) { s_heading = h; },
    [](const GmWalkPoint&) {},
    [](unsigned, Vec2*) { return false; },
    [](const Vec3&) {},
    [](const Vec2&) {},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IFuzzReader in{{data, size}};
    CamWorldFake world;
    world.AddAgent(1, {0, 0, -10});
    world.AddAgent(2, {300, 0, -10}).team = 0x6E6F6E63;
    world.agents[2].kindMask = 0x88;
    world.controlled = 1;
    world.mission = 687;
    world.markers[5] = {100, 100};
    world.Install();
    GmWalkWorldSetForTests(&s_walkWorld);
    GmCamReset();
    GmCamResetFirstPerson();
    GmCamResetDebugKeys();
    GmCamSetAgent(1);
    GmWalkEnable(7);
    // The movement code can overwrite this static through the table, so every input starts it
    // afresh.
    s_heading = {1, 0};
    int handled = 0;
    for (unsigned op = 0; op < 256 && in.More(); ++op)
    {
        // Cases 0 to 14 are spelled out, so only a remainder of 15 reaches the default and runs a
        // frame.
        switch (in.Byte() % 16)
        {
            case 0: // a terrain profile of up to 12 points, or the hills again
            {
                const unsigned count = in.Byte() % 13;
                world.useProfile = count != 0;
                world.profile.clear();
                for (unsigned i = 0; i < count; ++i)
                    world.profile.push_back(in.Vec());
                break;
            }
            case 1:
            {
                // Gives 1 or 2, the agents added above, so operator[] finds an existing entry.
                const uint32_t agent = 1 + in.Byte() % 2;
                world.agents[agent].position = in.Vec();
                world.agents[agent].direction = {in.Value(), in.Value()};
                world.agents[agent].height = in.Value();
                break;
            }
            case 2:
                world.cineEye = in.Vec();
                world.cineTarget = in.Vec();
                world.cineFov = in.Value();
                world.cineFlags = in.Byte() & 3;
                break;
            case 3:
                GmCamSetModeFlag(in.Byte() % 11, in.Byte() & 1);
                break;
            case 4:
            {
                const uint32_t codes[] = {2504, 3401, 2310, 2410, 99};
                GmCamAddEffect({codes[in.Byte() % 5], 0, in.Byte() % 4u});
                break;
            }
            case 5:
                GmCamRemoveEffect(in.Byte() % 4u);
                break;
            case 6:
                GmCamInput(in.Byte() & 6, {in.Value(), in.Value()});
                break;
            case 7:
                GmCamZoom(in.Value());
                break;
            case 8:
                GmCamSetRotateRates({in.Value(), in.Value()});
                break;
            case 9:
                GmCamShakeSmooth(in.Value(), in.Value(), in.Value());
                break;
            case 10:
            {
                const uint32_t commands[] = {145, 146, 162, 163, 172, 173, 177, 183};
                const uint32_t command = commands[in.Byte() % 8];
                // Presses and releases are independent: a release may come without its press, and
                // a press may repeat.
                if (in.Byte() & 1)
                    GmWalkKeyDown(command, &handled);
                else
                    GmWalkKeyUp(command, &handled);
                break;
            }
            case 11:
                GmWalkSetStick({in.Value(), in.Value()});
                break;
            case 12:
                // Ids run from 0 to 3, while the setup adds only 1 and 2, so unknown agents are
                // tried too.
                GmCamSetAgent(in.Byte() % 4);
                break;
            case 13:
                GmCamSetLookAtAgent(in.Byte() % 3);
                break;
            case 14:
                GmCamSetMarker(in.Byte() % 7);
                break;
            default:
            {
                // Steps run from 0 to 0.495 seconds: a byte of 250 leaves 50, giving 0.25 seconds
                // and 250 clock ticks. A zero step is possible.
                const float dt = (in.Byte() % 100) / 200.0f;
                s_now += (uint32_t)(dt * 1000);
                GmWalkUpdate(dt);
                // These starting values pass the check below, so an update that writes nothing
                // does not abort.
                Vec3 eye = {1, 1, 1}, target = {0, 0, 0};
                float fov = 1;
                GmCamUpdate(dt, &eye, &target, &fov);
                // One NaN or infinity makes the whole sum non-finite, even when opposite
                // infinities meet, so one test covers three coordinates.
                if (!std::isfinite(eye.x + eye.y + eye.z) ||
                    !std::isfinite(target.x + target.y + target.z) ||
                    (eye.x == target.x && eye.y == target.y) || fov == 0)
                    abort();
                break;
            }
        }
    }
    // The table is removed last, so it is still in place while movement is disabled and the camera
    // reset.
    GmWalkDisable();
    GmCamReset();
    GmWalkWorldSetForTests(nullptr);
    return 0;
}
