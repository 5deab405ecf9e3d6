/*
 * Keeps waiting codes in a ring, oldest at head_ and the next free slot at (head_ + count_) %
 * capacity, with a requested Escape held apart as a flag, so a full ring cannot drop it.
 */
#include "platform/pc/keyboard.h"

namespace emberglass::platform {

void Keyboard::push(int code)
{
    if (count_ == capacity) {
        return;
    }
    codes_[static_cast<std::size_t>((head_ + count_) % capacity)] = code;
    ++count_;
}

void Keyboard::push_extended(std::uint8_t scan_code)
{
    // With 31 of 32 slots taken, the 0 would fit and its scan code would not; a reader would then
    // take the next key for the scan code.
    if (count_ > capacity - 2) {
        return;  // never half a key
    }
    push(0);
    push(scan_code);
}

bool Keyboard::escape_waiting() const
{
    if (escape_requested_) {
        return true;
    }
    for (int i = 0; i < count_; ++i) {
        const int code = codes_[static_cast<std::size_t>((head_ + i) % capacity)];
        if (code == 0) {
            ++i;  // the scan code that follows is not a key of its own
        } else if (code == escape_key) {
            return true;
        }
    }
    return false;
}

int Keyboard::read()
{
    // One request gives one Escape; the codes in the ring stay for later reads.
    if (escape_requested_) {
        escape_requested_ = false;
        return escape_key;
    }
    if (count_ == 0) {
        return 0;
    }
    const int code = codes_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % capacity;
    --count_;
    return code;
}

}  // namespace emberglass::platform
