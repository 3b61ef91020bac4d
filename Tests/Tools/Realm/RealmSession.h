// Runs a command against the realm program the way scripts/run does (scripts/realm-session with
// this build's realm and store, the demo account, a private loopback network), in a test's
// folder: the realm's state, its log and the client's home and data folders all below it.
#pragma once

#include "Tests/Support/TestSupport.h"
#include "Tools/Content/ContentIds.h"

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

// The realm's account as scripts/run makes it: an e-mail address, which the login dialog asks for.
constexpr const char* kRealmAccount = "demo@orrendel.test";
constexpr const char* kRealmPassword = "orrendel";
// The account scripts/run adds that has not chosen its territory (same password).
constexpr const char* kRealmNewcomerAccount = "newcomer@orrendel.test";

struct RealmSessionRun
{
    int status = -1; // the wait status
    std::string output;
    std::string realmLog; // what the realm logged in this run
};

// The environment of a client run in `root`: its home, data, configuration, cache and runtime
// folders there, and no display unless `display` names one.
inline std::vector<std::string> RealmClientEnv(const std::string& root, const std::string& display)
{
    return {"HOME=" + root + "/home",
            "XDG_DATA_HOME=" + root + "/data",
            "XDG_CONFIG_HOME=" + root + "/config",
            "XDG_CACHE_HOME=" + root + "/cache",
            "XDG_RUNTIME_DIR=" + root,
            display.empty() ? "DISPLAY" : "DISPLAY=" + display};
}

// The command line that runs `command` under scripts/realm-session, the realm's state in
// <root>/state and its log in <root>/realm.log; `moreAccounts` (with the same password) join the
// demo account and the newcomer, as scripts/run --clients makes them.
inline std::vector<std::string> RealmSessionArgv(const std::string& root,
                                                 const std::vector<std::string>& command,
                                                 const std::vector<std::string>& moreAccounts = {})
{
    std::vector<std::string> argv = {
        VY_REALM_SESSION, "--realm", VY_REALM, "--store", VY_REALM_STORE, "--state", root + "/state",
        "--account", std::string(kRealmAccount) + ":" + kRealmPassword, "--log", root + "/realm.log"};
    for (const std::string& account : moreAccounts)
        argv.insert(argv.end(), {"--account", account + ":" + kRealmPassword});
    argv.insert(argv.end(), {"--account-no-territory", std::string(kRealmNewcomerAccount) + ":" + kRealmPassword});
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// `command` under scripts/realm-session (RealmSessionArgv); a run that does not end within
// limitMs is killed.
inline RealmSessionRun RunRealmSession(const std::string& root,
                                       const std::vector<std::string>& command,
                                       const std::vector<std::string>& env, unsigned limitMs,
                                       const std::vector<std::string>& moreAccounts = {})
{
    const std::vector<std::string> argv = RealmSessionArgv(root, command, moreAccounts);
    RealmSessionRun run;
    const size_t before = ReadFileBytes(root + "/realm.log").size();
    run.status = RunProgram(argv, env, root, &run.output, limitMs);
    run.realmLog = ReadFileBytes(root + "/realm.log").substr(before);
    return run;
}

// The store's table.
inline std::vector<ContentRow> RealmStoreRows()
{
    std::vector<ContentRow> rows;
    std::string error;
    EXPECT_TRUE(ContentReadIds(std::string(VY_REALM_STORE) + "/ids.tsv", &rows, &error)) << error;
    return rows;
}
