// The terminal display over a link slower than its pictures: a pseudo-terminal of our own whose
// reader takes about 20 KB a second, as an SSH session over a slow network would. Pictures must
// keep coming at the rate the link allows, whole, and a key must act at once: the program may
// not sit in a write while a picture waits for the link.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "e2e_support.h"

namespace emberglass::terminal {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int link_bytes_per_second = 20'000;
constexpr std::size_t read_size = link_bytes_per_second / 100;  // one read every 10 ms
constexpr std::string_view refresh_begin = "\x1b[?2026h", refresh_end = "\x1b[?2026l";
constexpr std::string_view screen_left = "\x1b[?1049l";

std::size_t count(std::string_view text, std::string_view what)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++found;
    }
    return found;
}

// The demo on a 160x50 pseudo-terminal in truecolour, the dialogue answered.
class DemoOnSlowLink {
public:
    DemoOnSlowLink()
    {
        for (const char* asset : {"torus.v10", "fire2.pal"}) {
            e2e::copy_asset(asset, directory_.path());
        }
        winsize size{};
        size.ws_row = 50;
        size.ws_col = 160;
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        if (child_ == 0) {
            if (chdir(directory_.path().c_str()) != 0) {
                _exit(127);
            }
            setenv("TERM", "xterm-256color", 1);
            setenv("COLORTERM", "truecolor", 1);
            const std::string program = e2e::program_path.string();
            execl(program.c_str(), program.c_str(), "--display", "terminal", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DemoOnSlowLink()
    {
        if (child_ > 0 && !status_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    DemoOnSlowLink(const DemoOnSlowLink&) = delete;
    DemoOnSlowLink& operator=(const DemoOnSlowLink&) = delete;

    bool started() const { return child_ > 0; }
    void send(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Reads at the link's rate until `done` holds for what was read, the program ends, or `limit`
    // passes; true if `done` held.
    template <typename Done>
    bool read_until(Done done, std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        auto next_read = Clock::now();
        while (!done(std::string_view(received_))) {
            if (Clock::now() >= deadline || !take(next_read)) {
                return done(std::string_view(received_));
            }
            next_read += 10ms;
        }
        return true;
    }

    const std::string& received() const { return received_; }

    // The program's exit status once it has ended (128 + N for signal N), reading at the link's
    // rate meanwhile, for up to `limit`.
    std::optional<int> wait_for_end(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        auto next_read = Clock::now();
        while (!status_ && Clock::now() < deadline) {
            int status = 0;
            if (waitpid(child_, &status, WNOHANG) == child_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (!take(next_read)) {
                std::this_thread::sleep_for(5ms);
            }
            next_read += 10ms;
        }
        return status_;
    }

private:
    // One read of at most read_size bytes at `when`; false once the terminal has closed.
    bool take(Clock::time_point when)
    {
        std::this_thread::sleep_until(when);
        pollfd readable{master_, POLLIN, 0};
        if (poll(&readable, 1, 10) <= 0) {
            return (readable.revents & (POLLHUP | POLLERR)) == 0;
        }
        char bytes[read_size];
        const ssize_t got = read(master_, bytes, sizeof bytes);
        if (got <= 0) {
            return false;
        }
        received_.append(bytes, static_cast<std::size_t>(got));
        return true;
    }

    e2e::TemporaryDirectory directory_;
    int master_ = -1;
    pid_t child_ = -1;
    std::optional<int> status_;
    std::string received_;
};

struct EndingKey {
    const char* name;
    std::string_view key;
    int status;
};
constexpr std::array<EndingKey, 2> ending_keys{{
    {"Escape", "\x1b", 0},
    {"CtrlC", "\x03", 128 + SIGINT},
}};

class SlowLink : public ::testing::TestWithParam<EndingKey> {};

TEST_P(SlowLink, PicturesKeepComingWholeAndAKeyEndsTheRunAtOnce)
{
    const EndingKey ending = GetParam();
    DemoOnSlowLink demo;
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.read_until([](std::string_view text) { return text.ends_with(e2e::prompt); }, 20'000ms))
        << demo.received();
    demo.send("torus.v10\n");

    ASSERT_TRUE(demo.read_until(
        [](std::string_view text) { return text.find("\x1b[?1049h") != std::string_view::npos; }, 20'000ms))
        << demo.received();
    demo.read_until([](std::string_view) { return false; }, 1'000ms);  // the fade
    // While the torus turns, about one picture in ten fits the link at 30 a second.
    const std::size_t begun_at = demo.received().size();
    demo.read_until([](std::string_view) { return false; }, 3'000ms);
    const std::string_view pictures = std::string_view(demo.received()).substr(begun_at);
    EXPECT_GE(count(pictures, refresh_end), 2u)
        << "fewer than 2 pictures came in 3 s over a link of " << link_bytes_per_second << " bytes a second";

    // Every picture that began has ended or is the one going out now: none was cut or left half
    // sent for the next.
    const std::size_t begun = count(pictures, refresh_begin), ended = count(pictures, refresh_end);
    EXPECT_TRUE(begun == ended || begun == ended + 1) << begun << " pictures begun, " << ended << " ended";

    // The key is taken at once: the program does not wait for a picture to go out first. What
    // the link still holds is the terminal's own buffer, under a second at this rate.
    demo.send(ending.key);
    const auto sent = Clock::now();
    const std::optional<int> status = demo.wait_for_end(3'000ms);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    ASSERT_TRUE(status) << "still running 3 s after the key, over a link of " << link_bytes_per_second
                        << " bytes a second";
    EXPECT_EQ(*status, ending.status);
    EXPECT_LT(waited, 1'500ms);
    EXPECT_TRUE(demo.read_until([](std::string_view text) { return text.find(screen_left) != std::string_view::npos; },
                                10'000ms))
        << "the normal screen never came back";
}

INSTANTIATE_TEST_SUITE_P(Terminal, SlowLink, ::testing::ValuesIn(ending_keys),
                         [](const ::testing::TestParamInfo<EndingKey>& key) { return std::string(key.param.name); });

}  // namespace
}  // namespace emberglass::terminal
