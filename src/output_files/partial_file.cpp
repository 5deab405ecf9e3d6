#include "output_files/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace emberglass::output_files {
namespace {

// The handler may only make async-signal-safe calls, so the names are fixed in slots before the
// files are made, and a lock-free state says whether each file exists.
enum FileState : int { absent, being_created, present };

struct Slot {
    bool claimed = false;
    int directory = AT_FDCWD;
    std::array<char, 4096> name{};
    std::atomic<int> state{absent};
};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, 4> slots{};  // a clip, a frame, a still and a screenshot at most
// Claiming and releasing a slot, and the handlers, from any thread; the handler never takes it.
std::mutex claims;
// Set by the handler before it removes the files: from then on none is created. A thread that
// creates one (its signals blocked, so it runs on meanwhile) says so first and looks at this
// after, and the handler waits for a creation under way: either the handler sees the file or
// the thread sees the end.
std::atomic<int> ending{0};

constexpr std::array<int, 4> ending_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, ending_signals.size()> previous_actions{};
std::array<bool, ending_signals.size()> handler_installed{};

void on_ending_signal(int signal_number)
{
    ending = 1;
    for (Slot& slot : slots) {
        while (slot.state == being_created) {
        }
        if (slot.state.exchange(absent) == present) {
            unlinkat(slot.directory, slot.name.data(), 0);
        }
    }
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        const struct sigaction& before = previous_actions[i];
        if (ending_signals[i] == signal_number && (before.sa_flags & SA_SIGINFO) == 0 &&
            before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            // The display's own ending (the terminal put back); it raises the signal again.
            before.sa_handler(signal_number);
            return;
        }
    }
    // SA_RESETHAND made the default action current: it ends the process once this returns.
    std::raise(signal_number);
}

void install_handlers()
{
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (handler_installed[i] || sigaction(ending_signals[i], nullptr, &previous_actions[i]) != 0) {
            continue;
        }
        if ((previous_actions[i].sa_flags & SA_SIGINFO) == 0 && previous_actions[i].sa_handler == SIG_IGN) {
            continue;  // the signal does not end this process (nohup)
        }
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        handler_installed[i] = sigaction(ending_signals[i], &action, nullptr) == 0;
    }
}

void remove_handlers()
{
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (handler_installed[i]) {
            sigaction(ending_signals[i], &previous_actions[i], nullptr);
            handler_installed[i] = false;
        }
    }
}

}  // namespace

bool PartialFile::name(int directory, std::string_view name)
{
    if (slot_ < 0) {
        const std::lock_guard lock(claims);
        const auto free = std::find_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.claimed; });
        if (free == slots.end()) {
            return false;
        }
        free->claimed = true;
        slot_ = static_cast<int>(free - slots.begin());
        install_handlers();
    }
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    if (name.size() >= slot.name.size()) {
        return false;
    }
    slot.directory = directory;
    std::copy(name.begin(), name.end(), slot.name.begin());
    slot.name[name.size()] = '\0';
    return true;
}

bool PartialFile::creating()
{
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot.state = being_created;
    if (ending != 0) {
        slot.state = absent;
        return false;
    }
    return true;
}

void PartialFile::created()
{
    slots[static_cast<std::size_t>(slot_)].state = present;
}

void PartialFile::gone()
{
    slots[static_cast<std::size_t>(slot_)].state = absent;
}

void PartialFile::release()
{
    if (slot_ < 0) {
        return;
    }
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    const std::lock_guard lock(claims);
    {
        const EndingSignalsHeld held;
        if (slot.state.exchange(absent) == present) {
            unlinkat(slot.directory, slot.name.data(), 0);
        }
        slot.claimed = false;
    }
    slot_ = -1;
    if (std::none_of(slots.begin(), slots.end(), [](const Slot& other) { return other.claimed; })) {
        remove_handlers();
    }
}

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t held{};
    sigemptyset(&held);
    for (const int signal_number : ending_signals) {
        sigaddset(&held, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace emberglass::output_files
