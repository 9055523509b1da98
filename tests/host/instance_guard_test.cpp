// The single-instance guard: the private run-time folder, its lock files and the raise socket.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/process_entry.h"
#include "host/headless/headless_host.h"
#include "host/posix/private_folder.h"
#include "host/posix/raise_socket.h"
#include "support/test_engine.h"

namespace nv::host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t another_user = 12345;
const std::string key = "/games/one/nerivo";

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::unique_ptr<HeadlessHost> make_host() {
    return std::make_unique<HeadlessHost>(HeadlessOptions{.real_clock = true});
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

// A socket client that connects to `path` and leaves its descriptor open.
int connect_to(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string only_file_ending(const std::string& folder, const std::string& ending) {
    for (const std::string& name : folder_entries(folder)) {
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            return folder + "/" + name;
        }
    }
    return {};
}

// Sends a request from another thread, as a later start would, while this one polls like the
// running game's main loop. True when the request was delivered and became a raise event.
bool raise_gets_through(HeadlessHost& game, const std::string& socket);

// One frame of a main loop: every waiting event, then the end of the frame. True when a raise
// request was among the events.
bool run_frame(HeadlessHost& host) {
    static std::uint64_t frame = 0;
    bool raised = false;
    Event event;
    while (host.poll_event(event)) raised = raised || event.kind == EventKind::raise_requested;
    host.end_frame(++frame);
    return raised;
}

bool raise_event_within(HeadlessHost& host, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (run_frame(host)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool raise_gets_through(HeadlessHost& game, const std::string& socket) {
    posix::RaiseAnswer answer = posix::RaiseAnswer::nobody;
    std::thread later_start([&] { answer = posix::send_raise_request(socket); });
    const bool raised = raise_event_within(game, std::chrono::milliseconds(3000));
    later_start.join();
    return raised && answer == posix::RaiseAnswer::delivered;
}

class InstanceGuard : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = test::make_temp_folder("runtime");
        runtime_env_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
        folder_ = runtime_ + "nerivo";
    }

    std::string runtime_;
    std::string folder_;
    std::optional<ScopedEnv> runtime_env_;
};

TEST_F(InstanceGuard, TheFolderComesFromTheSessionElseAPrivateOneInTheTemporaryFolder) {
    EXPECT_EQ(posix::runtime_folder_path(), folder_);
    const std::string tmp = test::make_temp_folder("tmpdir");
    const ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    const ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    const std::string own = tmp + "nerivo-" + std::to_string(::geteuid());  // tmp ends in "/"
    EXPECT_EQ(posix::runtime_folder_path(), own);

    auto host = make_host();
    std::string error;
    ASSERT_EQ(host->claim_instance(key, error), InstanceClaim::acquired) << error;
    struct stat st{};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Anything in the folder, or the folder itself, may have been put there by someone else: it is
// refused with a message that names it, and nothing is created through it.
TEST_F(InstanceGuard, AFolderOrFileThatIsNotPrivatelyOursIsRefused) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& folder, const std::string& elsewhere);
        const char* says;
        bool folder_refused;  // else only the start-up lock is
    };
    const Case cases[] = {
        {"folder of another user",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0700);
             ASSERT_EQ(::chown(f.c_str(), another_user, another_user), 0);
         },
         "belongs to user 12345", true},
        {"folder open to others",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0777);
         },
         "mode 0777", true},
        {"folder is a link",
         [](const std::string& f, const std::string& elsewhere) { fs::create_directory_symlink(elsewhere, f); },
         "is a link", true},
        {"folder is a file",
         [](const std::string& f, const std::string&) { std::ofstream(f) << "x"; },
         "is a link or not a folder", true},
        {"start-up lock is a link",
         [](const std::string& f, const std::string& elsewhere) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0700);
             fs::create_symlink(elsewhere + "planted", f + "/nerivo1.lock");
         },
         "nerivo1.lock is a link", false},
        {"start-up lock of another user",
         [](const std::string& f, const std::string&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0700);
             std::ofstream(f + "/nerivo1.lock") << "";
             ASSERT_EQ(::chown((f + "/nerivo1.lock").c_str(), another_user, another_user), 0);
         },
         "belongs to user 12345", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = test::make_temp_folder("planted");
        const std::string elsewhere = test::make_temp_folder("elsewhere");
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        const std::string folder = runtime + "nerivo";
        c.plant(folder, elsewhere);
        auto host = make_host();
        std::string error;
        EXPECT_FALSE(host->claim_startup_guard(error));
        EXPECT_NE(error.find(folder), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        if (c.folder_refused) {
            error.clear();
            EXPECT_EQ(host->claim_instance(key, error), InstanceClaim::failed);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        host.reset();
        EXPECT_TRUE(folder_entries(elsewhere).empty()) << "a file was made through the link";
    }
}

TEST_F(InstanceGuard, GameFilesThatAreNotOursAreRefused) {
    auto probe = make_host();
    std::string error;
    ASSERT_EQ(probe->claim_instance(key, error), InstanceClaim::acquired);
    const std::string lock = only_file_ending(folder_, ".lock");
    const std::string socket = only_file_ending(folder_, ".sock");
    ASSERT_FALSE(lock.empty());
    probe.reset();

    const std::string elsewhere = test::make_temp_folder("elsewhere");
    struct Case {
        const char* name;
        std::string path;
        bool link;  // a link to a file elsewhere, else a plain file
        const char* says;
    } cases[] = {
        {"lock is a link", lock, true, "is a link"},
        {"socket is a link", socket, true, "is not a socket of yours"},
        {"socket is a file", socket, false, "is not a socket of yours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link) {
            fs::create_symlink(elsewhere + "planted", c.path);
        } else {
            std::ofstream(c.path) << "";
        }
        auto host = make_host();
        error.clear();
        EXPECT_EQ(host->claim_instance(key, error), InstanceClaim::failed);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        host.reset();
        EXPECT_TRUE(folder_entries(elsewhere).empty()) << "a file was made through the link";
        fs::remove(c.path);
    }
}

TEST_F(InstanceGuard, LockFilesAndTheSocketGoAwayWithTheirHolder) {
    auto host = make_host();
    std::string error;
    ASSERT_TRUE(host->claim_startup_guard(error)) << error;
    ASSERT_EQ(host->claim_instance(key, error), InstanceClaim::acquired) << error;
    EXPECT_EQ(folder_entries(folder_).size(), 3u);
    host->release_startup_guard();
    EXPECT_EQ(folder_entries(folder_).size(), 2u) << "the start-up lock is removed when released";
    host.reset();
    EXPECT_TRUE(folder_entries(folder_).empty());
}

TEST_F(InstanceGuard, ASecondClaimRaisesTheHolder) {
    auto first = make_host();
    std::string error;
    ASSERT_EQ(first->claim_instance(key, error), InstanceClaim::acquired) << error;
    auto second = make_host();
    EXPECT_EQ(second->claim_instance(key, error), InstanceClaim::already_running);
    EXPECT_TRUE(raise_event_within(*first, std::chrono::milliseconds(2000)));
    auto other_game = make_host();
    EXPECT_EQ(other_game->claim_instance("/games/two/nerivo", error), InstanceClaim::acquired) << error;
}

// A socket left by a process that died is replaced; one that a running game still answers on
// is not, even when that game's lock file was removed.
TEST_F(InstanceGuard, OnlyASocketNobodyAnswersOnIsReplaced) {
    auto probe = make_host();
    std::string error;
    ASSERT_EQ(probe->claim_instance(key, error), InstanceClaim::acquired) << error;
    const std::string socket = only_file_ending(folder_, ".sock");
    probe.reset();
    // What a crash leaves: a bound socket file whose listener is gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    auto first = make_host();
    ASSERT_EQ(first->claim_instance(key, error), InstanceClaim::acquired) << error;

    fs::remove(only_file_ending(folder_, ".lock"));
    auto second = make_host();
    EXPECT_EQ(second->claim_instance(key, error), InstanceClaim::already_running) << error;
    second.reset();
    EXPECT_TRUE(posix::is_own_socket(socket)) << "the running game keeps its socket";
    EXPECT_TRUE(raise_event_within(*first, std::chrono::milliseconds(2000)));
}

// Folders whose names differ only in letter case are different games on this file system; a
// link to a folder is the folder it leads to.
TEST_F(InstanceGuard, TheGameIsKeyedOnItsRealPath) {
    const std::string parent = test::make_temp_folder("case");
    fs::create_directory(parent + "Game");
    fs::create_directory(parent + "game");
    fs::create_directory_symlink(parent + "Game", parent + "link");
    const std::string exe = "/usr/bin/nerivo";
    EXPECT_NE(instance_key_for(parent + "Game/", exe), instance_key_for(parent + "game/", exe));
    EXPECT_EQ(instance_key_for(parent + "link/", exe), instance_key_for(parent + "Game/", exe));

    auto upper = make_host();
    auto lower = make_host();
    std::string error;
    EXPECT_EQ(upper->claim_instance(instance_key_for(parent + "Game/", exe), error), InstanceClaim::acquired);
    EXPECT_EQ(lower->claim_instance(instance_key_for(parent + "game/", exe), error), InstanceClaim::acquired);
}

// Connections that send nothing, or something other than the request, never hold the main
// loop and never count as a request; a real request still gets through afterwards.
TEST_F(InstanceGuard, SilentAndGarbageConnectionsNeitherHoldTheFrameNorRaise) {
    auto game = make_host();
    std::string error;
    ASSERT_EQ(game->claim_instance(key, error), InstanceClaim::acquired) << error;
    const std::string socket = only_file_ending(folder_, ".sock");

    for (const std::string garbage : {std::string("raisexxxxxx\n"), std::string("RAISE\n"), std::string("raise!"),
                                      std::string("rai"), std::string(1000, 'r')}) {
        const int fd = connect_to(socket);
        ASSERT_GE(fd, 0);
        (void)::send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(connect_to(socket));  // silent, kept open
    // Frames polled while the connections are served: each poll stays far below a frame.
    Clock::duration longest{};
    for (int frame = 0; frame < 40; ++frame) {
        const auto start = Clock::now();
        EXPECT_FALSE(run_frame(*game));
        longest = std::max(longest, Clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_LT(longest, std::chrono::milliseconds(20))
        << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << " us";
    for (int fd : clients) {
        if (fd >= 0) ::close(fd);
    }

    EXPECT_TRUE(raise_gets_through(*game, socket));
}

// A flood of connections: every poll keeps to its budget, and a request sent during it is
// still taken once the flood has been worked off.
TEST_F(InstanceGuard, AFloodOfConnectionsKeepsEachFrameShort) {
    auto game = make_host();
    std::string error;
    ASSERT_EQ(game->claim_instance(key, error), InstanceClaim::acquired) << error;
    const std::string socket = only_file_ending(folder_, ".sock");
    std::vector<int> flood;
    Clock::duration longest{};
    for (int frame = 0; frame < 30; ++frame) {
        for (int i = 0; i < 20; ++i) {
            const int fd = connect_to(socket);
            if (fd >= 0) flood.push_back(fd);
        }
        const auto start = Clock::now();
        EXPECT_FALSE(run_frame(*game));
        longest = std::max(longest, Clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(longest, std::chrono::milliseconds(20))
        << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << " us";
    for (int fd : flood) ::close(fd);
    EXPECT_TRUE(raise_gets_through(*game, socket));
}

}  // namespace
}  // namespace nv::host
