// BoundedText<N>: a text of at most N single-byte characters (code page 437) kept inline.
// Every assignment truncates silently to the capacity; positions are counted from 1.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldan {

template <std::size_t N>
class BoundedText {
  static_assert(N >= 1 && N <= 255, "a bounded text holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  BoundedText() = default;
  // Copies only the characters in use: the bytes past the length are never read.
  BoundedText(const BoundedText& other) { Assign(other.view()); }
  BoundedText& operator=(const BoundedText& other) {
    if (this != &other)
      Assign(other.view());
    return *this;
  }
  // Takes the first N characters of `text`.
  BoundedText(std::string_view text) { Assign(text); }    // NOLINT: implicit by design
  BoundedText(const std::string& text) { Assign(text); }  // NOLINT: implicit by design
  BoundedText(const char* text) { Assign(text); }         // NOLINT: implicit by design
  template <std::size_t M>
  BoundedText(const BoundedText<M>& other) {  // NOLINT: implicit by design
    Assign(other.view());
  }

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length_, chars_.begin());
  }

  // Adds what fits of `text` at the end.
  void Append(std::string_view text) {
    const std::size_t added = std::min(text.size(), N - length_);
    std::copy_n(text.data(), added, chars_.begin() + length_);
    length_ = static_cast<std::uint8_t>(length_ + added);
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  // The character at 1-based position `pos` (1 to size()); unlike std::string::at, no check.
  char CharAt(std::size_t pos) const { return chars_[pos - 1]; }

  // Characters p to p+n-1; only those that exist are taken. p below 1 counts as 1,
  // a negative n as 0.
  BoundedText Copy(int p, int n) const {
    if (p < 1) {
      p = 1;
    }
    if (n <= 0 || static_cast<std::size_t>(p) > length_) {
      return {};
    }
    const std::size_t start = static_cast<std::size_t>(p) - 1;
    return BoundedText(view().substr(start, static_cast<std::size_t>(n)));
  }
  // Characters from p to the end.
  BoundedText CopyFrom(int p) const { return Copy(p, 255); }

  // Puts `t` before position p, truncating the result to the capacity; p beyond the end
  // appends. p below 1 counts as 1.
  void Insert(std::string_view t, int p) {
    if (p < 1) {
      p = 1;
    }
    const std::size_t at = std::min(static_cast<std::size_t>(p) - 1, std::size_t{length_});
    // What fits of `t`, then what fits of the old tail behind it; no heap.
    const std::size_t inserted = std::min(t.size(), N - at);
    const std::size_t tail = std::min<std::size_t>(length_ - at, N - at - inserted);
    std::copy_backward(chars_.begin() + static_cast<std::ptrdiff_t>(at),
                       chars_.begin() + static_cast<std::ptrdiff_t>(at + tail),
                       chars_.begin() + static_cast<std::ptrdiff_t>(at + inserted + tail));
    std::copy_n(t.data(), inserted, chars_.begin() + static_cast<std::ptrdiff_t>(at));
    length_ = static_cast<std::uint8_t>(at + inserted + tail);
  }

  // Removes n characters from position p; nothing happens when p is beyond the length
  // or n is 0 or less.
  void Delete(int p, int n) {
    if (p < 1 || n <= 0 || static_cast<std::size_t>(p) > length_) {
      return;
    }
    const std::size_t start = static_cast<std::size_t>(p) - 1;
    const std::size_t after = std::min<std::size_t>(start + static_cast<std::size_t>(n), length_);
    std::copy(chars_.begin() + static_cast<std::ptrdiff_t>(after),
              chars_.begin() + static_cast<std::ptrdiff_t>(length_),
              chars_.begin() + static_cast<std::ptrdiff_t>(start));
    length_ = static_cast<std::uint8_t>(length_ - (after - start));
  }

  // The position of the first occurrence of `t`, 0 when there is none.
  int Find(std::string_view t) const {
    if (t.empty()) {
      return 0;
    }
    const std::size_t at = view().find(t);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  }

  // The text begins with `prefix`, letter case included.
  bool StartsWith(std::string_view prefix) const {
    return view().substr(0, prefix.size()) == prefix;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_;  // only the first length_ are set
};

template <std::size_t N, std::size_t M>
bool operator==(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a.view() == b.view();
}
template <std::size_t N>
bool operator==(const BoundedText<N>& a, std::string_view b) {
  return a.view() == b;
}
template <std::size_t N, std::size_t M>
bool operator!=(const BoundedText<N>& a, const BoundedText<M>& b) {
  return !(a == b);
}
template <std::size_t N>
bool operator!=(const BoundedText<N>& a, std::string_view b) {
  return !(a == b);
}

// The work line every part of the program uses: 255 characters, the longest line handled.
using Line = BoundedText<255>;

}  // namespace veldan
