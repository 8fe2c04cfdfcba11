#include "paramcases/values.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "frame/strings.hpp"
#include "paramcases/records.hpp"
#include "runtime/format.hpp"
#include "runtime/iostat.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::string_view kOperators = "+-)*/(";

bool is_operator(char c) { return kOperators.find(c) != std::string_view::npos; }

void report(std::string_view routine, int flag, std::string_view text) {
  std::string message;
  if (flag == 1) {
    message = "Illegal expression - ends with an operator";
  } else {
    message = "Unable to interpret expression@";
    message += text;
  }
  par_fail(message, kMessageLength, flag, routine);
}

// ---- arithmetic of the two evaluators ----

struct RealArith {
  using Value = double;
  static constexpr std::string_view kRoutine = "PARRGT";
  static constexpr bool kExponentSign = true;  // "1.5E-3" is one operand
  static void literal(std::string_view text, double& v, std::int32_t& error) { PARRVL(text, v, error); }
  static bool add(double a, double b, double& r) { return r = a + b, true; }
  static bool sub(double a, double b, double& r) { return r = a - b, true; }
  static bool mul(double a, double b, double& r) { return r = a * b, true; }
  static bool div(double a, double b, double& r) { return r = a / b, true; }
  static bool pow(double a, double b, double& r) { return r = std::pow(a, b), true; }
  static bool neg(double a, double& r) { return r = -a, true; }
  static bool final_ok(double v) { return std::isfinite(v); }
};

struct IntArith {
  using Value = std::int32_t;
  static constexpr std::string_view kRoutine = "PARIGT";
  static constexpr bool kExponentSign = false;
  static void literal(std::string_view text, std::int32_t& v, std::int32_t& error) { PARIVL(text, v, error); }
  static bool fits(std::int64_t x, std::int32_t& r) {
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) return false;
    r = static_cast<std::int32_t>(x);
    return true;
  }
  static bool add(std::int32_t a, std::int32_t b, std::int32_t& r) { return fits(std::int64_t{a} + b, r); }
  static bool sub(std::int32_t a, std::int32_t b, std::int32_t& r) { return fits(std::int64_t{a} - b, r); }
  static bool mul(std::int32_t a, std::int32_t b, std::int32_t& r) { return fits(std::int64_t{a} * b, r); }
  static bool div(std::int32_t a, std::int32_t b, std::int32_t& r) {
    if (b == 0) return false;
    return fits(std::int64_t{a} / b, r);  // truncates toward zero
  }
  static bool pow(std::int32_t a, std::int32_t b, std::int32_t& r) {
    if (b < 0) {
      if (a == 0) return false;
      r = a == 1 ? 1 : a == -1 ? ((b % 2 == 0) ? 1 : -1) : 0;
      return true;
    }
    // Powers by squaring; every partial product stays within 32 bits or the
    // whole power fails.
    std::int64_t result = 1;
    std::int64_t base = a;
    std::int32_t e = b;
    std::int32_t unused = 0;
    while (e > 0) {
      if ((e & 1) != 0) {
        result *= base;
        if (!fits(result, unused)) return false;
      }
      e >>= 1;
      if (e > 0) {
        base *= base;
        if (!fits(base, unused)) return false;
      }
    }
    return fits(result, r);
  }
  static bool neg(std::int32_t a, std::int32_t& r) { return fits(-std::int64_t{a}, r); }
  static bool final_ok(std::int32_t) { return true; }
};

// ---- the evaluator ----

enum Op : int { kAdd = 1, kSub = 2, kMul = 4, kDiv = 5, kPow = 8, kNeg = 9 };

enum class Token { None, Operand, Sign, Infix, Power, Open, Close };

template <class A>
class Evaluator {
 public:
  using T = typename A::Value;

  explicit Evaluator(std::string_view text) : s_(text) {}

  // 0 with the value, or the failure flag (reported).
  std::int32_t run(T& value) {
    if (s_.empty()) return fail(2);
    const std::size_t n = s_.size();
    std::size_t i = 0;
    while (i < n) {
      const char c = s_[i];
      if (!is_operator(c)) {
        const std::size_t end = operand_end(i);
        if (!expect_operand_) return fail(2);  // an operand right after ")"
        std::int32_t error = 0;
        A::literal(s_.substr(i, end - i), cur_, error);
        if (error != 0) return error;  // reported by the literal reader
        expect_operand_ = false;
        last_ = Token::Operand;
        i = end;
        continue;
      }
      std::int32_t flag = 0;
      if (c == '*' && i + 1 < n && s_[i + 1] == '*') {
        flag = power();
        i += 2;
      } else {
        flag = single(c, i);
        ++i;
      }
      if (flag != 0) return flag;
    }
    // The end closes the expression and one open parenthesis.
    if (expect_operand_) return missing_operand(n);
    if (!fold(false) || !reduce()) return fail(2);
    if (n_ > 0) pending_[n_ - 1].open = false;
    for (int k = 0; k < n_; ++k) {
      if (pending_[k].open) return fail(2);  // more than one left open
    }
    if (!fold(false) || !reduce() || n_ != 0) return fail(2);
    if (!A::final_ok(cur_)) return fail(2);
    value = cur_;
    return 0;
  }

 private:
  struct Entry {
    T v{};
    int op = 0;
    bool open = false;  // a parenthesised group follows the operator
  };

  // One past the operand that starts at i: it runs to the next operator
  // character; in a real expression a sign after D or E belongs to it.
  std::size_t operand_end(std::size_t i) const {
    std::size_t j = i;
    while (j < s_.size()) {
      const char c = s_[j];
      if ((c == '+' || c == '-') && A::kExponentSign && j > i) {
        const char p = s_[j - 1];
        if (p == 'D' || p == 'E' || p == 'd' || p == 'e') {
          ++j;
          continue;
        }
      }
      if (is_operator(c)) break;
      ++j;
    }
    return j;
  }

  // SDELMD: one operator of a real expression into the pending values (a
  // sign, a parenthesis, a product or a sum).
  // SDELMI: the same step of an integer expression (A = IntArith).
  std::int32_t single(char c, std::size_t i) {
    switch (c) {
      case '(':
        if (!expect_operand_) return fail(2);  // no implied multiplication
        if (n_ == 0 || last_ == Token::Open) {
          if (!push(T{}, kAdd, true)) return fail(2);
        } else {
          pending_[n_ - 1].open = true;
        }
        last_ = Token::Open;
        return 0;
      case ')':
        if (expect_operand_) return missing_operand(i);
        if (!fold(false) || !reduce()) return fail(2);
        if (n_ > 0) pending_[n_ - 1].open = false;  // the group's value is the operand
        last_ = Token::Close;
        return 0;
      case '+':
      case '-':
        if (expect_operand_) {
          if (c == '-') {
            if (last_ == Token::Power) return fail(2);  // write 2**(-1)
            if (!push(T{}, kNeg, false)) return fail(2);
            last_ = Token::Sign;
          }
          return 0;  // a "+" sign changes nothing, not even what came before it
        }
        if (!fold(false) || !reduce() || !push(cur_, c == '+' ? kAdd : kSub, false)) return fail(2);
        expect_operand_ = true;
        last_ = Token::Infix;
        return 0;
      default:  // "*" or "/"
        if (expect_operand_) return fail(2);
        if (!fold(false) || !push(cur_, c == '*' ? kMul : kDiv, false)) return fail(2);
        expect_operand_ = true;
        last_ = Token::Infix;
        return 0;
    }
  }

  // SDELMD, SDELMI: the power step of either expression.
  std::int32_t power() {
    if (expect_operand_) return fail(2);
    if (!fold(true) || !push(cur_, kPow, false)) return fail(2);
    expect_operand_ = true;
    last_ = Token::Power;
    return 0;
  }

  // An operand is due at position i but none follows: "ends with an operator"
  // when nothing but parentheses follows and the text's last operator stands
  // after its last operand; otherwise a structural fault.
  std::int32_t missing_operand(std::size_t i) {
    bool operator_last = false;
    for (std::size_t j = 0; j < s_.size();) {
      const char c = s_[j];
      if (!is_operator(c)) {
        if (j >= i) return fail(2);  // an operand follows
        operator_last = false;
        j = operand_end(j);
        continue;
      }
      if (c != '(' && c != ')') operator_last = true;
      ++j;
    }
    return fail(operator_last ? 1 : 2);
  }

  // Every entry holds a value pending until the operand that completes it is
  // read; with that operand at most kMaxPendingValues are pending.
  bool push(T v, int op, bool open) {
    if (n_ >= kMaxPendingValues - 1) return false;
    pending_[static_cast<std::size_t>(n_++)] = Entry{v, op, open};
    return true;
  }

  // Applies the pending powers to the operand just completed and, unless a
  // further power follows, the pending "-" signs.
  bool fold(bool power_follows) {
    while (n_ > 0 && !pending_[n_ - 1].open) {
      const Entry& e = pending_[n_ - 1];
      if (e.op == kPow) {
        if (!A::pow(e.v, cur_, cur_)) return false;
      } else if (e.op == kNeg && !power_follows) {
        if (!A::neg(cur_, cur_)) return false;
      } else {
        break;
      }
      --n_;
    }
    return true;
  }

  // SDLMD2: combines the operand with the pending values of a real expression
  // above the innermost open group: products and quotients left to right,
  // then sums and differences.
  // SDELM2: the same reduction of an integer expression.
  bool reduce() {
    int base = n_;
    while (base > 0 && !pending_[base - 1].open) --base;
    if (base == n_) return true;
    T term = pending_[base].v;
    T sum{};
    int add_op = kAdd;
    for (int k = base; k < n_; ++k) {
      const int op = pending_[k].op;
      const T next = k + 1 < n_ ? pending_[k + 1].v : cur_;
      if (op == kMul || op == kDiv) {
        if (!(op == kMul ? A::mul(term, next, term) : A::div(term, next, term))) return false;
      } else if (op == kAdd || op == kSub) {
        if (!(add_op == kAdd ? A::add(sum, term, sum) : A::sub(sum, term, sum))) return false;
        add_op = op;
        term = next;
      } else {
        return false;
      }
    }
    if (!(add_op == kAdd ? A::add(sum, term, sum) : A::sub(sum, term, sum))) return false;
    cur_ = sum;
    n_ = base;
    return true;
  }

  std::int32_t fail(int flag) {
    report(A::kRoutine, flag, s_);
    return flag;
  }

  std::string_view s_;
  std::array<Entry, kMaxPendingValues> pending_{};
  int n_ = 0;
  T cur_{};
  bool expect_operand_ = true;
  Token last_ = Token::None;
};

}  // namespace

void PARRVL(std::string_view text, double& value, std::int32_t& error) {
  error = 0;
  text = text_trimmed(text);
  if (text.size() > kRealLiteralLength) {
    error = 1;
    par_fail("Assigned value can be no longer than 40 characters", kMessageLength, 1, "PARRVL");
    return;
  }
  if (text.find(',') != std::string_view::npos) error = 2;
  double v = 0.0;
  if (error == 0 && (text.empty() || io::format_read_real(text, v) != io::kOk)) error = 3;
  if (error == 3 && io::format_real_beyond_range(text)) {
    // A real written right whose magnitude no double holds ("1E400").
    par_fail("Assigned value is beyond the range of a real@" + std::string(text) +
                 "@A real's magnitude is at most about 1.8E+308",
             kMessageLength, error, "PARRVL");
    return;
  }
  if (error != 0) {
    par_fail("Assigned value is not recognised as a real@" + std::string(text), kMessageLength, error, "PARRVL");
    return;
  }
  value = v;
}

void PARIVL(std::string_view text, std::int32_t& value, std::int32_t& error) {
  error = 0;
  text = text_trimmed(text);
  std::int32_t ok = 0;
  std::int32_t v = 0;
  if (text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    IINTC2(text, static_cast<std::int32_t>(text.size()), ok, v);
  }
  if (ok != 1) {
    error = 1;
    par_fail("Assigned value is not recognised as an integer@" + std::string(text), kMessageLength, 1, "PARIVL");
    return;
  }
  value = v;
}

void PARRGT(std::string_view text, double& value, std::int32_t& error) {
  std::string squeezed(text.size(), kBlank);
  std::int32_t quote = 0;
  std::int32_t length = 0;
  Sdblkx(text, quote, squeezed, length);
  squeezed.resize(static_cast<std::size_t>(length));
  double v = 0.0;
  error = Evaluator<RealArith>(squeezed).run(v);
  if (error == 0) value = v;
}

void PARIGT(std::string_view text, std::int32_t& value, std::int32_t& error) {
  std::int32_t v = 0;
  error = Evaluator<IntArith>(text_trimmed(text)).run(v);
  if (error == 0) value = v;
}

}  // namespace tna
