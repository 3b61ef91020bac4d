// The local realm: the file, portal, authentication and game servers of the realm library in one
// event loop with one account store, serving the store that Tools/Content writes.
//
//   realm --state <folder> [--store <folder>] [--address <a.b.c.d>] [--account
//   <name>:<password>]... [--account-no-territory <name>:<password>]... [--crowd <0-999>]
//
// An account of --account-no-territory has not chosen its territory: its login tells none, and the
// client asks the player for one in account editing.
// It listens on four consecutive addresses from --address (default 127.0.0.2), which must lie in
// 127.0.0.0/8: any other is refused. It never connects anywhere and writes only below --state
// (the accounts and the host names for the name wrapper). Once it listens it prints one line,
// "ready" followed by the arguments the client needs to reach it, on standard output; its log
// goes to standard error. It ends when its standard input closes, on SIGTERM or on SIGINT, so it
// never outlives the one who started it. Everything it writes is its user's alone (the accounts
// hold password digests). Run it under the socket and name wrappers
// (scripts/realm-session does) to give it a private loopback network and the client's host names.
// --crowd adds that many folk walking to and fro in the vale, a load for the client's frame rate.
#include "Tools/Realm/RealmWorld.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef VY_REALM_STORE_DEFAULT
#define VY_REALM_STORE_DEFAULT ""
#endif

namespace
{

int IUsage()
{
    fprintf(stderr, "usage: realm --state <folder> [--store <folder>] [--address <a.b.c.d>] "
                    "[--account <name>:<password>]... [--account-no-territory <name>:<password>]... "
                    "[--crowd <0-999>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string state, store = VY_REALM_STORE_DEFAULT, addressText = "127.0.0.2";
    struct IAccountArg
    {
        std::string name, password;
        bool noTerritory;
    };
    std::vector<IAccountArg> accounts;
    unsigned crowd = 0;
    for (int i = 1; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return IUsage();
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--state")
            state = value;
        else if (option == "--store")
            store = value;
        else if (option == "--address")
            addressText = value;
        else if (option == "--crowd" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                 value.size() <= 3)
            crowd = (unsigned)std::stoul(value);
        else if ((option == "--account" || option == "--account-no-territory") &&
                 value.find(':') != std::string::npos && value.find(':') > 0)
            accounts.push_back({value.substr(0, value.find(':')), value.substr(value.find(':') + 1),
                                option == "--account-no-territory"});
        else
            return IUsage();
    }
    in_addr parsed{};
    if (state.empty() || store.empty() || inet_pton(AF_INET, addressText.c_str(), &parsed) != 1)
        return IUsage();
    const uint32_t address = ntohl(parsed.s_addr);
    if (address >> 24 != 127 || (address + 3) >> 24 != 127)
    {
        fprintf(
            stderr,
            "realm: %s is not a loopback address (127.0.0.0/8); the realm serves loopback only\n",
            addressText.c_str());
        return 2;
    }

    umask(077);
    // SIGTERM and SIGINT end the loop like a closed input.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

    std::error_code made;
    std::filesystem::create_directories(state, made);
    Realm::AccountStore store_;
    std::string error;
    if (!store_.Load(state, &error))
    {
        Realm::Log("accounts: %s", error.c_str());
        return 1;
    }
    for (size_t order = 0; order < accounts.size(); ++order)
    {
        const IAccountArg& arg = accounts[order];
        const bool made = !store_.Find(arg.name);
        Realm::Account& account = store_.Ensure(arg.name, arg.password);
        if (made)
            Realm::AddDemoCharacters(account, (unsigned)order);
        account.noTerritory = arg.noTerritory;
    }
    if (!store_.Save(&error))
    {
        Realm::Log("accounts: %s", error.c_str());
        return 1;
    }
    Realm::Log("accounts: %zu in %s", store_.Count(), state.c_str());

    Realm::Reactor reactor;
    Realm::World world(reactor, store_);
    world.SetCrowd(crowd);
    if (!world.Start(address, store, state, &error))
    {
        Realm::Log("%s", error.c_str());
        return 1;
    }
    reactor.Watch(STDIN_FILENO,
                  [&]
                  {
                      char buffer[256];
                      const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
                      if (got <= 0 && !(got < 0 && errno == EINTR))
                      {
                          Realm::Log("standard input closed");
                          reactor.Quit();
                      }
                  });
    reactor.Watch(signals,
                  [&]
                  {
                      signalfd_siginfo info{};
                      if (read(signals, &info, sizeof(info)) == sizeof(info))
                          Realm::Log("signal %u", info.ssi_signo);
                      reactor.Quit();
                  });
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    const itimerspec quarter = {{0, 250000000}, {0, 250000000}};
    timerfd_settime(timer, 0, &quarter, nullptr);
    reactor.Watch(timer,
                  [&]
                  {
                      uint64_t ticks;
                      (void)!read(timer, &ticks, sizeof(ticks));
                      world.Tick();
                      world.Report();
                  });

    printf("ready %s\n", world.ClientArguments().c_str());
    fflush(stdout);
    reactor.Run();
    world.Report();
    world.Stop();
    Realm::Log("stopped");
    return 0;
}
