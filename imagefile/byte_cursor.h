// A bounded, forward-only view of a file's bytes. Every read checks what is left first; a
// read past the end fails and moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Steps through a buffer it does not own, which must outlive it. All reads share one offset, so
// callers take fields in file order, and a failed read leaves its output untouched.
class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Cannot wrap below zero, since position_ never passes size_.
  std::size_t remaining() const { return size_ - position_; }
  std::size_t position() const { return position_; }
  const std::uint8_t* here() const { return data_ + position_; }

  bool readU8(std::uint8_t& value) {
    if (remaining() < 1) return false;
    value = data_[position_++];
    return true;
  }
  // Little-endian.
  bool readU16(std::uint16_t& value) {
    if (remaining() < 2) return false;
    // Bytes 0x34 0x12 give 0x1234.
    value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool readU32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    // Widened before shifting, because a byte promotes to int and 0x80 shifted by 24 would reach
    // its sign bit.
    value = static_cast<std::uint32_t>(data_[position_]) | (static_cast<std::uint32_t>(data_[position_ + 1]) << 8) |
            (static_cast<std::uint32_t>(data_[position_ + 2]) << 16) |
            (static_cast<std::uint32_t>(data_[position_ + 3]) << 24);
    position_ += 4;
    return true;
  }
  bool readI32(std::int32_t& value) {
    std::uint32_t u;
    if (!readU32(u)) return false;
    // Bytes FE FF FF FF give 0xFFFFFFFE, which becomes -2.
    value = static_cast<std::int32_t>(u);
    return true;
  }
  bool readBytes(void* out, std::size_t n) {
    // Comparing n with what is left avoids position_ + n, which could overflow for a huge n.
    if (remaining() < n) return false;
    std::memcpy(out, data_ + position_, n);
    position_ += n;
    return true;
  }
  bool skip(std::size_t n) {
    if (remaining() < n) return false;
    position_ += n;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};
