// The emulated keyboard buffer: key codes waiting to be read, one per read. Backends push
// what the user types; the demo tests and reads it as it did through the old runtime.
#pragma once

#include <array>
#include <cstdint>

namespace emberglass::platform {

inline constexpr int escape_key = 27;

class Keyboard {
public:
    // Keys beyond the buffer's room are dropped, as the PC's buffer did when full.
    void push(int code);
    // An extended key: 0, then its scan code, as two reads.
    void push_extended(std::uint8_t scan_code);
    // Ends the run as an Escape would, ahead of anything already waiting (a closed window,
    // the end of --frames).
    void request_escape() { escape_requested_ = true; }

    bool key_waiting() const { return escape_requested_ || count_ > 0; }
    // An Escape is among the waiting keys (not the scan code of an extended key), or asked for.
    bool escape_waiting() const;
    // The next code; 0 when nothing is waiting (callers test key_waiting first).
    int read();

private:
    static constexpr int capacity = 32;
    std::array<int, capacity> codes_{};
    int head_ = 0;
    int count_ = 0;
    bool escape_requested_ = false;
};

}  // namespace emberglass::platform
