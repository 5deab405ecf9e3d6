// The emulated keyboard buffer: key codes waiting to be read, one per read. Backends push
// what the user types; the demo asks whether a key is waiting and reads it, one code at a time.
#pragma once

#include <array>
#include <cstdint>

namespace emberglass::platform {

inline constexpr int escape_key = 27;

// The PC scan codes of the keys that reach a program as 0 followed by the code (push_extended).
// Every display maps its own names of these keys onto these constants, so a key reads the same
// to the demo whichever display it was pressed in.
namespace scan_code {
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f2 = 0x3C;
inline constexpr std::uint8_t f3 = 0x3D;
inline constexpr std::uint8_t f4 = 0x3E;
inline constexpr std::uint8_t f5 = 0x3F;
inline constexpr std::uint8_t f6 = 0x40;
inline constexpr std::uint8_t f7 = 0x41;
inline constexpr std::uint8_t f8 = 0x42;
inline constexpr std::uint8_t f9 = 0x43;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t page_up = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t delete_key = 0x53;
}  // namespace scan_code

class Keyboard {
public:
    // A code that finds the buffer full (capacity codes) is dropped, as a PC's full keyboard
    // buffer drops keys.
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
