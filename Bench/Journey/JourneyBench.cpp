// The journey's load time: from Play on character selection to the first picture of the vale
// (grass under the player's feet), in milliseconds, for the client as scripts/run starts it
// against the local realm, on an X server of its own (Xvfb, drawn by llvmpipe). A first run,
// not timed, patches a fresh archive and accepts the agreement; each timed run starts the
// client again, logs in from the keyboard, presses Enter on selection and watches the window.
// Five repetitions of one run each: the figures are their median and spread.
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Tests/Tools/Realm/RealmJourneyLook.h"
#include "Tests/Tools/Realm/RealmSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>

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

// One run of the client in `root` on `display`: the milliseconds from Enter on selection to
// grass under the feet, or -1 (with `why`) when a step did not come. `agree` presses Enter on
// the agreement, which a fresh realm state shows once.
double IJourneyLoadRun(const std::string& root, const std::string& display, bool agree, std::string* why)
{
    std::filesystem::remove(root + "/realm.log");
    ChildProcess session;
    if (!session.StartProgram(RealmSessionArgv(root, {IJourneyClient(root), "-log"}), RealmClientEnv(root, display),
                              root))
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
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - play).count();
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

} // namespace

BENCHMARK(BM_JourneyLoad)
    ->Name("JourneyLoad")
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
