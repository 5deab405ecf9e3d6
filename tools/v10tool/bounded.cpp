#include "bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "errors.h"

#if defined(__SANITIZE_ADDRESS__)
#define EMBERGLASS_BOUNDED_HEAP_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EMBERGLASS_BOUNDED_HEAP_WATCH 1
#endif
#endif

#ifdef EMBERGLASS_BOUNDED_HEAP_WATCH
// The sanitizer runtime's allocator calls (gcc ships no header of them).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace emberglass::tools {
namespace {

// The child's exit statuses, besides 0 for work done.
constexpr int out_of_memory_status = 86;
constexpr int work_threw_status = 87;

// What the child writes into the pipe: any number of stage marks, each its tag and the stage's
// byte, then the result's tag and the result to the end.
constexpr std::uint8_t stage_tag = 'S';
constexpr std::uint8_t result_tag = 'R';

[[noreturn]] void out_of_memory()
{
    ::_exit(out_of_memory_status);
}

#ifdef EMBERGLASS_BOUNDED_HEAP_WATCH
// Blocks in use are counted, not the heap the sanitizer maps: that includes its quarantine of
// freed blocks, which would make work that only allocates and frees seem to run out of memory.
// The quarantine (up to 256 MiB), the shadow memory and the red zones come on top, so blocks in
// use get a quarter of the bound to keep the whole child within it.
std::size_t heap_budget = 0;

void watch_heap(const volatile void*, std::size_t)
{
    if (__sanitizer_get_current_allocated_bytes() > heap_budget) {
        out_of_memory();
    }
}

void no_free_watch(const volatile void*) {}
#endif

void limit(int resource, rlim_t most)
{
    struct rlimit current {};
    if (::getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < most) {
        most = current.rlim_max;  // a lower bound set from outside stays
    }
    const struct rlimit wanted {most, most};
    ::setrlimit(resource, &wanted);
}

bool write_all(int out, const std::uint8_t* bytes, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t written = ::write(out, bytes + sent, size - sent);
        if (written < 0 && errno != EINTR) {
            return false;
        }
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

[[noreturn]] void run_child(const Bounds& bounds,
                            const std::function<std::vector<std::uint8_t>(const MarkStage&)>& work, int out)
{
    limit(RLIMIT_CORE, 0);  // a crash of the work leaves no core file behind
    struct rlimit processor {
        static_cast<rlim_t>(bounds.processor_seconds), static_cast<rlim_t>(bounds.processor_seconds + 1)
    };
    ::setrlimit(RLIMIT_CPU, &processor);
    // Crashes end the child by their signal for the parent to see, whatever handlers were set.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) {
        ::signal(signal, SIG_DFL);
    }
    std::set_new_handler(out_of_memory);
#ifdef EMBERGLASS_BOUNDED_HEAP_WATCH
    heap_budget = bounds.memory_bytes / 4;
    __sanitizer_install_malloc_and_free_hooks(watch_heap, no_free_watch);
#else
    limit(RLIMIT_AS, static_cast<rlim_t>(bounds.memory_bytes));
#endif
    const MarkStage mark = [out](int stage) {
        const std::uint8_t bytes[2]{stage_tag, static_cast<std::uint8_t>(stage)};
        if (!write_all(out, bytes, sizeof bytes)) {
            ::_exit(work_threw_status);
        }
    };
    std::vector<std::uint8_t> bytes;
    try {
        bytes = work(mark);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (...) {
        ::_exit(work_threw_status);
    }
    if (!write_all(out, &result_tag, 1) || !write_all(out, bytes.data(), bytes.size())) {
        ::_exit(work_threw_status);
    }
    ::_exit(0);
}

}  // namespace

BoundedResult run_bounded(const Bounds& bounds, const std::function<std::vector<std::uint8_t>(const MarkStage&)>& work)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw Failure(std::string("cannot start the import: ") + std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw Failure(std::string("cannot start the import: ") + std::strerror(error));
    }
    if (child == 0) {
        ::close(ends[0]);
        run_child(bounds, work, ends[1]);
    }
    ::close(ends[1]);

    BoundedResult result;
    const auto deadline = std::chrono::steady_clock::now() + bounds.wall;
    bool late = false;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            ::kill(child, SIGKILL);
            break;
        }
        struct pollfd watched {ends[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            ::kill(child, SIGKILL);
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the child has closed its end: it has ended or is ending
        }
        result.bytes.insert(result.bytes.end(), buffer, buffer + got);
    }
    ::close(ends[0]);
    std::size_t at = 0;
    while (at + 1 < result.bytes.size() && result.bytes[at] == stage_tag) {
        result.stage = result.bytes[at + 1];
        at += 2;
    }
    const bool whole = at < result.bytes.size() && result.bytes[at] == result_tag;
    result.bytes.erase(result.bytes.begin(), result.bytes.begin() + static_cast<std::ptrdiff_t>(whole ? at + 1 : at));

    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double processor = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (late) {
        result.ending = BoundedResult::Ending::out_of_wall_time;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole) {
        result.ending = BoundedResult::Ending::finished;
        return result;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status) {
        result.ending = BoundedResult::Ending::out_of_memory;
    } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                                       (WTERMSIG(status) == SIGKILL && processor >= bounds.processor_seconds))) {
        result.ending = BoundedResult::Ending::out_of_processor_time;
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        result.ending = BoundedResult::Ending::out_of_memory;  // the system's last resort when memory runs out
    } else if (WIFSIGNALED(status)) {
        result.crash = strsignal(WTERMSIG(status));
    } else {
        result.crash = "status " + std::to_string(WEXITSTATUS(status));
    }
    result.bytes.clear();
    return result;
}

}  // namespace emberglass::tools
