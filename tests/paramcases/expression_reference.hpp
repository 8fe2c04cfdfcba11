// An independent evaluator of parameter-case value expressions, written from
// the user's rules by recursive descent (the library's evaluators work on a
// stack of pending values): the seeded random tests and the fuzz target
// compare the two on short texts. Literals are read as the library reads
// them (io::format_read_real, digits only for integers); what is compared is
// the structure: precedence, signs, powers, groups, the end of the text and
// stray ")".
//
//   expr    := term {("+" | "-") term}
//   term    := signed {("*" | "/") signed}
//   signed  := "+" signed | "-" signed | power
//   power   := primary {"**" {"+"} primary}
//   primary := operand | "(" expr (")" | end of text, once)
//
// A ")" with no group open ends what stands before it, which then goes on as
// the first operand of what follows. Texts of fewer than 20 characters never
// hold 20 pending values, so the library's limit does not matter there.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/format.hpp"
#include "runtime/iostat.hpp"

namespace tna::testing {

template <bool Real>
class ReferenceExpression {
 public:
  using T = std::conditional_t<Real, double, std::int64_t>;

  // The value, or nothing when the text is refused.
  static std::optional<T> evaluate(std::string_view text) {
    ReferenceExpression e(text);
    if (text.empty()) return std::nullopt;
    std::optional<T> v = e.expr(std::nullopt);
    while (v && e.peek() == ")") {
      e.take(1);
      v = e.expr(v);  // a stray ")": what stood before is the next first operand
    }
    if (!v || e.pos_ != text.size()) return std::nullopt;
    if constexpr (Real) {
      if (!std::isfinite(*v)) return std::nullopt;
    }
    return v;
  }

 private:
  explicit ReferenceExpression(std::string_view s) : s_(s) {}

  static bool is_op(char c) { return std::string_view("+-*/()").find(c) != std::string_view::npos; }

  std::string_view peek() const {
    if (pos_ >= s_.size()) return {};
    if (s_.compare(pos_, 2, "**") == 0) return s_.substr(pos_, 2);
    return s_.substr(pos_, 1);
  }
  void take(std::size_t n) { pos_ += n; }

  static bool fits(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
  }
  std::optional<T> checked(T v) const {
    if constexpr (!Real) {
      if (!fits(v)) return std::nullopt;
    }
    return v;
  }

  std::optional<T> binary(char op, T a, T b) const {
    switch (op) {
      case '+': return checked(a + b);
      case '-': return checked(a - b);
      case '*': return checked(a * b);
      case '/':
        if constexpr (!Real) {
          if (b == 0) return std::nullopt;
        }
        return checked(a / b);
      default: return power(a, b);
    }
  }

  std::optional<T> power(T a, T b) const {
    if constexpr (Real) {
      return std::pow(a, b);
    } else {
      if (b < 0) {
        if (a == 0) return std::nullopt;
        if (a == 1) return 1;
        if (a == -1) return b % 2 == 0 ? 1 : -1;
        return 0;
      }
      std::int64_t r = 1;
      for (std::int64_t k = 0; k < b; ++k) {
        r *= a;
        if (!fits(r)) return std::nullopt;
        if (r == 0 || r == 1) break;  // stays so
        if (r == -1) return (b - k - 1) % 2 == 0 ? -1 : 1;
      }
      return r;
    }
  }

  std::optional<T> expr(std::optional<T> seed) {
    std::optional<T> v = term(seed);
    while (v && (peek() == "+" || peek() == "-")) {
      const char op = peek()[0];
      take(1);
      const std::optional<T> r = term(std::nullopt);
      if (!r) return std::nullopt;
      v = binary(op, *v, *r);
    }
    return v;
  }

  std::optional<T> term(std::optional<T> seed) {
    std::optional<T> v = seed ? power(seed) : signed_value();
    while (v && (peek() == "*" || peek() == "/")) {
      const char op = peek()[0];
      take(1);
      const std::optional<T> r = signed_value();
      if (!r) return std::nullopt;
      v = binary(op, *v, *r);
    }
    return v;
  }

  std::optional<T> signed_value() {
    if (peek() == "+") {
      take(1);
      return signed_value();
    }
    if (peek() == "-") {
      take(1);
      const std::optional<T> v = signed_value();
      if (!v) return std::nullopt;
      return checked(-*v);
    }
    return power(std::nullopt);
  }

  std::optional<T> power(std::optional<T> seed) {
    std::optional<T> v = seed ? seed : primary();
    while (v && peek() == "**") {
      take(2);
      while (peek() == "+") take(1);
      const std::optional<T> r = primary();
      if (!r) return std::nullopt;
      v = binary('^', *v, *r);
    }
    return v;
  }

  std::optional<T> primary() {
    if (pos_ >= s_.size()) return std::nullopt;
    if (peek() == "(") {
      take(1);
      const std::optional<T> v = expr(std::nullopt);
      if (!v) return std::nullopt;
      if (peek() == ")") {
        take(1);
      } else if (pos_ == s_.size() && !end_closed_) {
        end_closed_ = true;
      } else {
        return std::nullopt;
      }
      return v;
    }
    if (is_op(s_[pos_])) return std::nullopt;
    std::size_t j = pos_;
    while (j < s_.size()) {
      const char c = s_[j];
      if (Real && (c == '+' || c == '-') && j > pos_ &&
          std::string_view("DEde").find(s_[j - 1]) != std::string_view::npos) {
        ++j;
        continue;
      }
      if (is_op(c)) break;
      ++j;
    }
    const std::string_view operand = s_.substr(pos_, j - pos_);
    pos_ = j;
    if constexpr (Real) {
      double v = 0.0;
      if (operand.size() > 40 || operand.find(',') != std::string_view::npos ||
          io::format_read_real(operand, v) != io::kOk) {
        return std::nullopt;
      }
      return v;
    } else {
      std::int64_t v = 0;
      for (char c : operand) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
      }
      return v;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool end_closed_ = false;
};

}  // namespace tna::testing
