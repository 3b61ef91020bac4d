// The journey's load time: from Play on character selection to the first picture of the vale
// (grass under the player's feet), in milliseconds, for the client as scripts/run starts it
// against the local realm, on an X server of its own (Xvfb, drawn by llvmpipe). A first run,
// not timed, patches a fresh archive and accepts the agreement; each timed run starts the
// client again, logs in from the keyboard, presses Enter on selection and watches the window.
// Five repetitions of one run each: the figures are their median and spread.
//
// JourneyFrame: the frames per second of the game view in the vale with 50 folk walking (the
// realm's walker and a crowd of 49), as the client draws them on that X server, against the same
// frame drawn by a plain OpenGL ES 3 program: the GL calls of one of the client's frames in the
// vale, recorded by a call tracer (apitrace) and replayed on their own by its replayer (eglretrace),
// with no game behind them: the same triangles, textures and shaders, and nothing else. The
// client's frames are counted as presents to its window (damage reports) for ten seconds once the
// crowd walks; the replay's are timed by the replayer, over the last frames in the vale.
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Tests/Tools/Realm/RealmJourneyLook.h"
#include "Tests/Tools/Realm/RealmSession.h"

#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace
{

constexpr unsigned kPatchLimitMs = 600000, kRunLimitMs = 300000;

// The client's folder in `root` (its program beside the snapshot archive, as scripts/run keeps
// it), made once: the program's path.
std::string IJourneyClient(const std::string& root)
{
    const std::string program = root + "/client/Vy";
    if (std::filesystem::exists(program))
        return program;
    std::filesystem::create_directories(root + "/client");
    std::filesystem::copy_file(VY_CLIENT, program);
    std::filesystem::copy_file(VY_REALM_SNAPSHOT, root + "/client/Vy.snapshot");
    return program;
}

// How a run goes beyond logging in and playing: the realm's crowd, the command that starts the
// client (its program's path goes in place of an empty word) and what is done once the vale
// shows, before the exit button.
struct JourneyRunWay
{
    unsigned crowd = 0;
    std::vector<std::string> command = {"", "-log"};
    std::function<void(const XvfbUser::Shown&)> inTheVale;
};

// One run of the client in `root` on `display`: the milliseconds from Enter on selection to
// grass under the feet, or -1 (with `why`) when a step did not come. `agree` presses Enter on
// the agreement, which a fresh realm state shows once.
double IJourneyLoadRun(const std::string& root, const std::string& display, bool agree, std::string* why,
                       const JourneyRunWay& way = {})
{
    std::filesystem::remove(root + "/realm.log");
    std::vector<std::string> command = way.command;
    for (std::string& word : command)
        if (word.empty())
            word = IJourneyClient(root);
    std::vector<std::string> argv = RealmSessionArgv(root, command);
    if (way.crowd)
    {
        const auto end = std::find(argv.begin(), argv.end(), "--");
        argv.insert(end, {"--crowd", std::to_string(way.crowd)});
    }
    ChildProcess session;
    if (!session.StartProgram(argv, RealmClientEnv(root, display), root))
    {
        *why = "the session did not start";
        return -1;
    }
    const std::atomic<bool> ended{false};
    XvfbUser screen(display);
    Display* x = XOpenDisplay(display.c_str());
    const int height = x ? DisplayHeight(x, DefaultScreen(x)) : 0;
    if (x)
        XCloseDisplay(x);
    XvfbUser::Shown window;
    RgbImage shot;
    double ms = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatchLimitMs);
    const auto shows = [&](const std::function<bool(const RgbImage&)>& what)
    {
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (screen.Find("Orrendel Quenmar", height, &window) && screen.Shot(window, &shot) && what(shot))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    const auto buttons = [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); };
    const std::string account = std::string("auth: ") + kRealmAccount;
    if (!screen.Ok() || !shows(buttons))
        *why = "the game window did not show";
    else
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // After the first run the login screen remembers the account and waits for the
        // password.
        if (agree)
            JourneyTypeLogin(screen, window, kRealmAccount, kRealmPassword);
        else
        {
            screen.Point(window, window.width / 2, window.height / 2);
            screen.Type(kRealmPassword);
            screen.Key(XK_Return);
        }
        bool in = AwaitRealmLogLine(root, account + " logged in with a portal token", ended);
        for (int tries = 0; in && agree && tries < 30 &&
                            !AwaitRealmLogLine(root, account + " accepted agreement", ended, std::chrono::seconds(1));
             ++tries)
            screen.Key(XK_Return);
        in = in && (!agree || AwaitRealmLogLine(root, account + " accepted agreement", ended, std::chrono::seconds(1)));
        // Selection: its scene shows after a moment; Enter plays the first character.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        if (!in || !shows(buttons))
            *why = "selection did not show";
        else
        {
            const auto play = std::chrono::steady_clock::now();
            screen.Key(XK_Return);
            if (shows([](const RgbImage& s) { return (bool)JourneyGrassUnderFoot(s); }))
            {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - play).count();
                if (way.inTheVale)
                {
                    way.inTheVale(window);
                    screen.Shot(window, &shot);
                }
            }
            else
                *why = "the vale did not show";
        }
    }
    // The exit button ends the client.
    const std::vector<JourneyBox> corner = JourneyWindowButtons(shot);
    if (!corner.empty())
        screen.ClickSlowly(window, (corner[2].x0 + corner[2].x1) / 2, (corner[2].y0 + corner[2].y1) / 2);
    int status = 0;
    if (!session.Wait(kRunLimitMs, &status))
        *why += " (the client did not end)";
    return ms;
}

void BM_JourneyLoad(benchmark::State& state)
{
    static TempDir root;
    static bool patched = false;
    std::string why;
    if (!XvfbStart(&why))
    {
        state.SkipWithError(("no X server: " + why).c_str());
        return;
    }
    if (!patched)
    {
        patched = IJourneyLoadRun(root.Path(), XvfbDisplayName(), true, &why) >= 0;
        if (!patched)
        {
            state.SkipWithError(("the first run: " + why).c_str());
            return;
        }
    }
    for (auto _ : state)
    {
        const double ms = IJourneyLoadRun(root.Path(), XvfbDisplayName(), false, &why);
        if (ms < 0)
        {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

constexpr unsigned kCrowd = 49;              // with the realm's walker, 50 folk walk
constexpr double kSettleSeconds = 20, kCountSeconds = 10; // the crowd's bodies and clothes load first
constexpr unsigned kReplayFrames = 10;        // the traced frames in the vale whose replay is timed
constexpr unsigned kReplayLimitMs = 900000;
const char* const kTracer = "/usr/lib/x86_64-linux-gnu/apitrace/wrappers/egltrace.so";
const char* const kReplayer = "/usr/bin/eglretrace";

// The frames `window` on `display` presents per second over `seconds`: every report that its
// contents changed, taken back at once so that the next present reports again.
double IPresentsPerSecond(const std::string& display, Window window, double seconds)
{
    Display* x = XOpenDisplay(display.c_str());
    int event = 0, error = 0;
    if (!x || !XDamageQueryExtension(x, &event, &error))
    {
        if (x)
            XCloseDisplay(x);
        return -1;
    }
    const Damage damage = XDamageCreate(x, window, XDamageReportNonEmpty);
    XSync(x, False);
    unsigned frames = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        while (XPending(x))
        {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == event + XDamageNotify)
            {
                ++frames;
                XDamageSubtract(x, damage, None, None);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    XDamageDestroy(x, damage);
    XCloseDisplay(x);
    return frames / elapsed;
}

// The frames per second of the replayer drawing the trace's frames in the vale: the median time
// between the ends of the last kReplayFrames frames before the final one (whose end is the exit
// button's click), from the replay's own frame times. -1 (with `why`) when the replay fails.
double IReplayFramesPerSecond(const std::string& root, const std::string& display, const std::string& trace,
                              std::string* why)
{
    std::string output;
    const int status = RunProgram({kReplayer, "--pframe-times", trace}, {"DISPLAY=" + display, "HOME=" + root + "/home"},
                                  root, &output, kReplayLimitMs);
    if (status != 0)
    {
        *why = "the replay failed: " + output.substr(0, 400);
        return -1;
    }
    std::vector<double> ends; // ns
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rendering_finished ", 0) == 0)
            ends.push_back(std::stod(line.substr(19)));
    if (ends.size() < kReplayFrames + 2)
    {
        *why = "the replay has " + std::to_string(ends.size()) + " frames";
        return -1;
    }
    std::vector<double> times;
    for (size_t i = ends.size() - 1 - kReplayFrames; i < ends.size() - 1; ++i)
        times.push_back(ends[i] - ends[i - 1]);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    return median > 0 ? 1e9 / median : -1;
}

void BM_JourneyFrame(benchmark::State& state)
{
    static TempDir root;
    static bool patched = false;
    std::string why;
    if (!std::filesystem::exists(kTracer) || !std::filesystem::exists(kReplayer))
    {
        state.SkipWithError("the call tracer and its replayer are missing (scripts/deps installs apitrace)");
        return;
    }
    if (!XvfbStart(&why))
    {
        state.SkipWithError(("no X server: " + why).c_str());
        return;
    }
    const std::string display = XvfbDisplayName();
    if (!patched)
    {
        patched = IJourneyLoadRun(root.Path(), display, true, &why) >= 0;
        if (!patched)
        {
            state.SkipWithError(("the first run: " + why).c_str());
            return;
        }
    }
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds)); };
    double oursSum = 0, theirsSum = 0;
    for (auto _ : state)
    {
        // Ours: the client's presents while the crowd walks.
        double ours = -1;
        JourneyRunWay counted;
        counted.crowd = kCrowd;
        counted.inTheVale = [&](const XvfbUser::Shown& window)
        {
            settle();
            ours = IPresentsPerSecond(display, window.window, kCountSeconds);
        };
        if (IJourneyLoadRun(root.Path(), display, false, &why, counted) < 0 || ours <= 0)
        {
            state.SkipWithError(("the counted run: " + why).c_str());
            return;
        }
        // Theirs: the same session under the tracer, its last frame replayed on its own.
        const std::string trace = root.Path() + "/vale.trace";
        std::filesystem::remove(trace);
        JourneyRunWay traced;
        traced.crowd = kCrowd;
        traced.command = {"/bin/sh", "-c",
                          std::string("LD_PRELOAD=\"$LD_PRELOAD ") + kTracer + "\" TRACE_FILE=\"" + trace +
                              "\" exec \"$0\" \"$@\"",
                          "", "-log"};
        traced.inTheVale = [&](const XvfbUser::Shown&) { settle(); };
        if (IJourneyLoadRun(root.Path(), display, false, &why, traced) < 0)
        {
            state.SkipWithError(("the traced run: " + why).c_str());
            return;
        }
        const double theirs = IReplayFramesPerSecond(root.Path(), display, trace, &why);
        std::filesystem::remove(trace);
        if (theirs <= 0)
        {
            state.SkipWithError(why.c_str());
            return;
        }
        printf("JourneyFrame run: ours %.1f fps, theirs %.1f fps, ratio %.2f\n", ours, theirs, ours / theirs);
        fflush(stdout);
        oursSum += ours;
        theirsSum += theirs;
        state.SetIterationTime(1.0 / ours);
    }
    state.counters["ours_items_per_second"] = oursSum / (double)state.iterations();
    state.counters["theirs_items_per_second"] = theirsSum / (double)state.iterations();
}

} // namespace

BENCHMARK(BM_JourneyFrame)
    ->Name("JourneyFrame")
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_JourneyLoad)
    ->Name("JourneyLoad")
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
