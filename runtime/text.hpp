// Fixed-length, blank-padded texts.
//
// A text field has the length its owner declared. Storing into it copies from
// the left and cuts or pads with blanks on the right; comparing two texts
// treats the shorter as if padded with blanks. Only the space (code 32) is a
// blank. Nothing here assumes NUL termination.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tna {

inline constexpr char kBlank = ' ';

// A mutable view of a caller-owned fixed-length text field.
class TextRef {
 public:
  constexpr TextRef() = default;
  constexpr TextRef(char* data, std::size_t size) : data_(data), size_(size) {}
  TextRef(std::string& s) : data_(s.data()), size_(s.size()) {}  // NOLINT: implicit on purpose

  constexpr char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr char& operator[](std::size_t i) const { return data_[i]; }  // 0-based
  constexpr std::string_view view() const { return {data_, size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  // 1-based substring positions first..last (inclusive), clipped to the field.
  TextRef sub(std::size_t first, std::size_t last) const {
    if (first < 1) first = 1;
    if (last > size_) last = size_;
    if (first > last) return {data_, 0};
    return {data_ + first - 1, last - first + 1};
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Assignment rule: copy from the left, cut or pad with blanks on the right.
inline void text_assign(TextRef dst, std::string_view src) {
  const std::size_t n = std::min(dst.size(), src.size());
  std::copy_n(src.data(), n, dst.data());
  std::fill(dst.data() + n, dst.data() + dst.size(), kBlank);
}

inline void text_blank(TextRef dst) { std::fill(dst.data(), dst.data() + dst.size(), kBlank); }

// Position of the last non-blank character (0 when all blank).
inline std::size_t text_trim_len(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == kBlank) --n;
  return n;
}

inline std::string_view text_trimmed(std::string_view s) { return s.substr(0, text_trim_len(s)); }

// Blank-padded comparison: <0, 0, >0 by unsigned 8-bit codes.
inline int text_compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : kBlank);
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : kBlank);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

inline bool text_equal(std::string_view a, std::string_view b) { return text_compare(a, b) == 0; }

// Text of a declared length, owning its characters; starts all blank.
template <std::size_t N>
class FixedText {
 public:
  FixedText() { chars_.fill(kBlank); }
  FixedText(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  FixedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) { text_assign(ref(), s); }

  static constexpr std::size_t size() { return N; }
  char* data() { return chars_.data(); }
  const char* data() const { return chars_.data(); }
  char& operator[](std::size_t i) { return chars_[i]; }  // 0-based
  char operator[](std::size_t i) const { return chars_[i]; }
  TextRef ref() { return {chars_.data(), N}; }
  std::string_view view() const { return {chars_.data(), N}; }
  operator std::string_view() const { return view(); }  // NOLINT
  operator TextRef() { return ref(); }                  // NOLINT
  std::string_view trimmed() const { return text_trimmed(view()); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const FixedText& a, std::string_view b) { return text_equal(a.view(), b); }

 private:
  std::array<char, N> chars_{};
};

// A blank-padded text of the given length, owned by a std::string.
inline std::string text_padded(std::string_view s, std::size_t len) {
  std::string out(len, kBlank);
  text_assign(out, s);
  return out;
}

}  // namespace tna
