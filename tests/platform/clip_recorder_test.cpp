// ClipRecorder's protocol as a format sees it: which picture each show() gets, from which moment
// and for how long, under each pace, from the fade-in or from a frame, and what an abandoned
// clip still gets. The format here writes nothing; its moment k shows the refresh two after
// moment k - 1, counted from the one under way when the clip began.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/outputs/clip_recorder.h"

namespace emberglass::platform {
namespace {

struct Shown {
    int picture;  // the picture's first pixel, which the events below number
    bool changed;
    std::int64_t moment;
    int moments;
    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "{picture " << shown.picture << (shown.changed ? ", changed" : ", unchanged") << ", moment "
         << shown.moment << " x " << shown.moments << "}";
}

class LoggedFormat final : public ClipRecorder {
public:
    LoggedFormat(std::string path, ClipTiming timing, ClipPace pace) : ClipRecorder(std::move(path), timing, pace) {}
    ~LoggedFormat() override { discard(); }

    std::vector<Shown> shown;
    int begun = 0, ended = 0, dropped = 0;

private:
    void begin() override { ++begun; }
    void show(const ScreenPicture& picture, bool changed, std::int64_t moment, int moments) override
    {
        shown.push_back({picture.pixels[0], changed, moment, moments});
    }
    void end() override { ++ended; }
    void drop() override { ++dropped; }
    std::int64_t refresh_shown_at(std::int64_t moment) const override
    {
        return RefreshClock::period_at(clip_start()) + 2 * moment;
    }
};

class ClipDirectory {
public:
    ClipDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "emberglass-clip-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ClipDirectory() { std::filesystem::remove_all(path_); }
    ClipDirectory(const ClipDirectory&) = delete;
    ClipDirectory& operator=(const ClipDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

Vga screen_showing(int picture)
{
    Vga vga;
    vga.framebuffer[0] = static_cast<std::uint8_t>(picture);
    return vga;
}

Nanoseconds refresh(std::int64_t n)
{
    return RefreshClock::period_start(n);
}

// The same run for every pace: the fade's first picture, a palette load, three animated frames
// with a palette load between the second and third, then text mode.
void play_run(ClipRecorder& recorder)
{
    recorder.graphics_entered(screen_showing(0), refresh(0));
    recorder.palette_loaded(screen_showing(1), refresh(3));
    recorder.frame_presented(1, screen_showing(2), refresh(8));
    recorder.frame_presented(2, screen_showing(3), refresh(9));
    recorder.palette_loaded(screen_showing(4), refresh(10));
    recorder.frame_presented(3, screen_showing(5), refresh(15));
    recorder.graphics_left(screen_showing(5), refresh(16));
}

TEST(ClipRecorder, EachPaceShowsThePicturesOfTheRunAtTheirMoments)
{
    struct Case {
        const char* name;
        ClipTiming timing;
        ClipPace pace;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        // Every moment whose refresh began before an event shows the picture before it; picture 3
        // is replaced before a moment comes, and the last one is not held by any.
        {"by the clock", {}, {},
         {{0, true, 0, 1}, {0, false, 1, 1}, {1, true, 2, 1}, {1, false, 3, 1}, {2, true, 4, 1},
          {4, true, 5, 1}, {4, false, 6, 1}, {4, false, 7, 1}}},
        {"by the clock, keeping the last picture", {}, {.keeps_last_picture = true},
         {{0, true, 0, 1}, {0, false, 1, 1}, {1, true, 2, 1}, {1, false, 3, 1}, {2, true, 4, 1},
          {4, true, 5, 1}, {4, false, 6, 1}, {4, false, 7, 1}, {5, true, 8, 1}}},
        // The fade by the clock up to the first frame, then each frame for its moments; the palette
        // load between frames shows in none.
        {"by frames", {}, {.frame_moments = 3},
         {{0, true, 0, 1}, {0, false, 1, 1}, {1, true, 2, 1}, {1, false, 3, 1}, {2, true, 4, 3},
          {3, true, 7, 3}, {5, true, 10, 3}}},
        {"by frames, keeping the last picture", {}, {.frame_moments = 3, .keeps_last_picture = true},
         {{0, true, 0, 1}, {0, false, 1, 1}, {1, true, 2, 1}, {1, false, 3, 1}, {2, true, 4, 3},
          {3, true, 7, 3}, {5, true, 10, 3}}},
        // Unpaced, whatever the pace asks: every picture once, as it comes.
        {"every picture", {.every_picture = true}, {.frame_moments = 3},
         {{1, true, 0, 1}, {2, true, 1, 1}, {3, true, 2, 1}, {4, true, 3, 1}, {5, true, 4, 1}}},
        // From frame 2: its picture first, the clock counted from the refresh under way then.
        {"by the clock from frame 2", {.first_frame = 2}, {},
         {{3, true, 0, 1}, {4, true, 1, 1}, {4, false, 2, 1}, {5, true, 3, 1}}},
        {"by frames from frame 2", {.first_frame = 2}, {.frame_moments = 3}, {{3, true, 0, 3}, {5, true, 3, 3}}},
        {"every picture from frame 2", {.every_picture = true, .first_frame = 2}, {},
         {{3, true, 0, 1}, {4, true, 1, 1}, {5, true, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipDirectory directory;
        const std::filesystem::path path = directory.path() / "clip";
        LoggedFormat format(path.string(), c.timing, c.pace);
        ASSERT_EQ(format.prepare(), "");
        play_run(format);
        EXPECT_EQ(format.shown, c.shown);
        EXPECT_EQ(format.begun, 1);
        EXPECT_EQ(format.ended, 1);
        EXPECT_EQ(format.dropped, 0);
        EXPECT_TRUE(std::filesystem::exists(path)) << "the finished clip is not in place";
    }
}

TEST(ClipRecorder, AFrameTheRunNeverReachesBeginsNothingAndSaysSo)
{
    const ClipDirectory directory;
    const std::filesystem::path path = directory.path() / "clip";
    LoggedFormat format(path.string(), {.first_frame = 4}, {.keeps_last_picture = true});
    ASSERT_EQ(format.prepare(), "");
    testing::internal::CaptureStderr();
    play_run(format);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "emberglass: the run ended before frame 4, where the clip was to start: nothing was recorded\n");
    EXPECT_EQ(format.begun, 0);
    EXPECT_TRUE(format.shown.empty());
    EXPECT_EQ(format.ended, 0);
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

TEST(ClipRecorder, AnAbandonedClipIsDroppedOnceAndShownNothingMore)
{
    const ClipDirectory directory;
    const std::filesystem::path path = directory.path() / "clip";
    LoggedFormat format(path.string(), {}, {.keeps_last_picture = true});
    ASSERT_EQ(format.prepare(), "");
    format.graphics_entered(screen_showing(0), refresh(0));
    format.palette_loaded(screen_showing(1), refresh(3));
    ASSERT_EQ(format.shown.size(), 2u);
    format.run_abandoned();
    EXPECT_EQ(format.dropped, 1);
    format.frame_presented(1, screen_showing(2), refresh(8));
    format.graphics_left(screen_showing(2), refresh(9));
    EXPECT_EQ(format.shown.size(), 2u);
    EXPECT_EQ(format.ended, 0);
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "the temporary file or a clip was left";
}

}  // namespace
}  // namespace emberglass::platform
