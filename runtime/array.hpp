// 1-based array views and owning arrays.
//
// `a(i)` addresses element i of a vector from 1; `m(i, j)` addresses a
// column-major matrix. Indices are checked when TNA_BOUNDS_CHECK is defined
// (debug and sanitizer builds) and cost nothing otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

[[noreturn]] inline void array_index_fault(const char* what, std::int64_t index, std::int64_t extent) {
  std::fprintf(stderr, "array index out of range: %s index %lld, extent %lld\n", what, static_cast<long long>(index),
               static_cast<long long>(extent));
  std::abort();
}

#ifdef TNA_BOUNDS_CHECK
#define TNA_CHECK_INDEX(what, i, n)                                                                                    \
  do {                                                                                                                 \
    if ((i) < 1 || static_cast<std::int64_t>(i) > static_cast<std::int64_t>(n))                                        \
      ::tna::array_index_fault(what, static_cast<std::int64_t>(i), static_cast<std::int64_t>(n));                      \
  } while (0)
#else
#define TNA_CHECK_INDEX(what, i, n) ((void)0)
#endif

// Non-owning 1-based view of n elements.
template <typename T>
class Vec {
 public:
  constexpr Vec() = default;
  constexpr Vec(T* data, std::int64_t n) : data_(data), n_(n) {}
  template <typename U>
  constexpr Vec(const Vec<U>& o) : data_(o.data()), n_(o.size()) {}  // NOLINT: T* from U*

  constexpr T& operator()(std::int64_t i) const {
    TNA_CHECK_INDEX("vector", i, n_);
    return data_[i - 1];
  }
  constexpr T* data() const { return data_; }
  constexpr std::int64_t size() const { return n_; }
  constexpr bool empty() const { return n_ == 0; }
  constexpr T* begin() const { return data_; }
  constexpr T* end() const { return data_ + n_; }
  // Elements first..first+count-1 as a view starting at 1.
  Vec tail(std::int64_t first, std::int64_t count) const {
    if (count > 0) {
      TNA_CHECK_INDEX("vector slice start", first, n_);
      TNA_CHECK_INDEX("vector slice end", first + count - 1, n_);
    }
    return Vec(data_ + (first - 1), count < 0 ? 0 : count);
  }

 private:
  T* data_ = nullptr;
  std::int64_t n_ = 0;
};

// Non-owning column-major 1-based view of rows x cols elements.
template <typename T>
class Mat {
 public:
  constexpr Mat() = default;
  constexpr Mat(T* data, std::int64_t rows, std::int64_t cols) : data_(data), rows_(rows), cols_(cols) {}

  constexpr T& operator()(std::int64_t i, std::int64_t j) const {
    TNA_CHECK_INDEX("matrix row", i, rows_);
    TNA_CHECK_INDEX("matrix column", j, cols_);
    return data_[(j - 1) * rows_ + (i - 1)];
  }
  constexpr T* data() const { return data_; }
  constexpr std::int64_t rows() const { return rows_; }
  constexpr std::int64_t cols() const { return cols_; }
  constexpr std::int64_t size() const { return rows_ * cols_; }
  Vec<T> column(std::int64_t j) const {
    TNA_CHECK_INDEX("matrix column", j, cols_);
    return Vec<T>(data_ + (j - 1) * rows_, rows_);
  }

 private:
  T* data_ = nullptr;
  std::int64_t rows_ = 0;
  std::int64_t cols_ = 0;
};

// Non-owning view of n text elements of one declared length, stored one after
// another (a packed text pool is the same storage seen as one long text).
class TextVec {
 public:
  constexpr TextVec() = default;
  constexpr TextVec(char* data, std::int64_t n, std::int64_t len) : data_(data), n_(n), len_(len) {}

  TextRef operator()(std::int64_t i) const {
    TNA_CHECK_INDEX("text vector", i, n_);
    return {data_ + (i - 1) * len_, static_cast<std::size_t>(len_)};
  }
  constexpr char* data() const { return data_; }
  constexpr std::int64_t size() const { return n_; }
  constexpr std::int64_t elem_len() const { return len_; }
  TextRef pool() const { return {data_, static_cast<std::size_t>(n_ * len_)}; }

 private:
  char* data_ = nullptr;
  std::int64_t n_ = 0;
  std::int64_t len_ = 0;
};

// Owning, value-initialised 1-based array: one allocation, zeros.
template <typename T>
class Array {
 public:
  Array() = default;
  explicit Array(std::int64_t n) { allocate(n); }
  void allocate(std::int64_t n) {
    data_.reset(n > 0 ? new T[static_cast<std::size_t>(n)]() : nullptr);
    n_ = n > 0 ? n : 0;
  }
  void release() {
    data_.reset();
    n_ = 0;
  }
  bool allocated() const { return static_cast<bool>(data_) || n_ == 0; }
  T& operator()(std::int64_t i) const {
    TNA_CHECK_INDEX("array", i, n_);
    return data_[i - 1];
  }
  T* data() const { return data_.get(); }
  std::int64_t size() const { return n_; }
  Vec<T> vec() const { return Vec<T>(data_.get(), n_); }
  operator Vec<T>() const { return vec(); }  // NOLINT
  T* begin() const { return data_.get(); }
  T* end() const { return data_.get() + n_; }

 private:
  std::unique_ptr<T[]> data_;
  std::int64_t n_ = 0;
};

// Owning array of n blank text elements of one length.
class TextArray {
 public:
  TextArray() = default;
  TextArray(std::int64_t n, std::int64_t len) { allocate(n, len); }
  void allocate(std::int64_t n, std::int64_t len) {
    n_ = n > 0 ? n : 0;
    len_ = len > 0 ? len : 0;
    const auto total = static_cast<std::size_t>(n_ * len_);
    data_.reset(total > 0 ? new char[total] : nullptr);
    if (total > 0) std::fill(data_.get(), data_.get() + total, kBlank);
  }
  void release() {
    data_.reset();
    n_ = 0;
  }
  TextRef operator()(std::int64_t i) const { return vec()(i); }
  TextVec vec() const { return TextVec(data_.get(), n_, len_); }
  operator TextVec() const { return vec(); }  // NOLINT
  std::int64_t size() const { return n_; }
  std::int64_t elem_len() const { return len_; }
  char* data() const { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
  std::int64_t n_ = 0;
  std::int64_t len_ = 0;
};

}  // namespace tna
