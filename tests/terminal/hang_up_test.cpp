// A terminal that goes away without a SIGHUP reaching the program (the signal blocked, as under
// some session managers): the terminal display sees end of input and failing writes on the dead
// line, and must end the run as a hang-up would instead of running on with nobody watching. The
// program runs on a pseudo-terminal of the test's own, whose master side the test closes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace emberglass::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what the program writes until `wanted` has appeared or `limit` has passed.
bool read_until(int master, std::string& seen, std::string_view wanted, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (seen.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd readable{master, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char bytes[4096];
        const ssize_t count = read(master, bytes, sizeof bytes);
        if (count <= 0) {
            return false;
        }
        seen.append(bytes, static_cast<std::size_t>(count));
    }
    return true;
}

TEST(HangUp, ATerminalClosedUnderTheBlockedHangUpSignalEndsTheRunWithStatus129)
{
    e2e::TemporaryDirectory directory;
    e2e::copy_asset("torus.v10", directory.path());
    e2e::copy_asset("fire2.pal", directory.path());
    const std::string program = e2e::program_path.string();

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0) << "no pseudo-terminal";
    if (child == 0) {
        sigset_t hang_up{};
        sigemptyset(&hang_up);
        sigaddset(&hang_up, SIGHUP);
        sigprocmask(SIG_BLOCK, &hang_up, nullptr);  // kept across exec
        setenv("TERM", "xterm-256color", 1);  // a terminal the display takes, whatever the tests were given
        if (chdir(directory.path().c_str()) == 0) {
            execl(program.c_str(), program.c_str(), "--display", "terminal", static_cast<char*>(nullptr));
        }
        _exit(127);
    }

    std::string seen;
    const bool prompted = read_until(master, seen, "(filename.v10): ", std::chrono::seconds(10));
    ASSERT_TRUE(prompted) << seen;
    ASSERT_EQ(write(master, "torus.v10\r", 10), 10);
    const bool in_picture = read_until(master, seen, "\x1b[?1049h", std::chrono::seconds(10));
    EXPECT_TRUE(in_picture) << "the picture did not start";
    close(master);

    int status = 0;
    pid_t ended = 0;
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program ran on after its terminal had gone";
    }
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

}  // namespace
}  // namespace emberglass::terminal
