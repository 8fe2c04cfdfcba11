// Edit-descriptor format interpreter: parsing, the parsed-form cache and the
// write loop (records, positions, repeat counts, groups and reversion). The
// editing of single fields lives in format_edit.cpp.
#include "runtime/format.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/format_edit.hpp"
#include "runtime/units.hpp"

namespace tna::io {

namespace {

using edit::kNone;

// Consecutive steps of the write loop that neither take an item, nor put a
// character, nor end a record. Only a degenerate format ("(99999(99999(TL1)))")
// gets near it; it is stopped instead of running for hours.
constexpr std::int64_t kMaxIdleSteps = 1000000;

// The kind of one parsed op. A group becomes an Open op, its items and a Close op in one flat
// list, so the writer needs no tree.
enum class Code : std::uint8_t {
  Int,       // Iw[.m]
  Real,      // F, E, ES, EN, G (kind in `kind`)
  Alpha,     // A[w]
  Logical,   // Lw
  Literal,   // quoted text
  Skip,      // nX
  Tab,       // Tn
  TabLeft,   // TLn
  TabRight,  // TRn
  Slash,     // [r]/
  Colon,     // :
  Scale,     // kP
  SignPlus,  // SP
  SignOff,   // S, SS
  Blank,     // BN, BZ: input only, nothing to do on output
  Dollar,    // $: the record stays open at the end of the write
  Open,      // [r](
  Close,     // )
};

// One parsed edit descriptor. Which fields matter depends on `code`. A literal's text lives in
// Impl::literals at lit_off, lit_len characters long.
struct Op {
  Code code = Code::Blank;
  char kind = 0;   // Real: 'F', 'E', 'S' (ES), 'N' (EN), 'G'
  int repeat = 1;  // data descriptors, "/" and groups
  int w = 0;       // width; the count of X, T, TL, TR; k of P
  int d = 0;
  int e = kNone;  // exponent digits (Real) or minimum digits (Int)
  std::uint32_t lit_off = 0;
  std::uint32_t lit_len = 0;
  int column = 0;  // 1-based column in the format text, for messages
};

// The four codes that take an item. The writer edits items only through these, and parse_format
// uses them to decide whether reversion can make progress.
bool is_data(Code c) { return c == Code::Int || c == Code::Real || c == Code::Alpha || c == Code::Logical; }

// A printable copy of a text for a message: other bytes become '?'.
std::string printable(std::string_view s, std::size_t max_len = 80) {
  std::string out;
  const std::size_t n = std::min(s.size(), max_len);
  out.reserve(n + 3);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  }
  if (s.size() > max_len) out += "...";
  return out;
}

// Wording for the item kind named in a mismatch message.
const char* item_kind_name(Item::Kind k) {
  switch (k) {
    case Item::Kind::Integer: return "an integer";
    case Item::Kind::Real: return "a real number";
    case Item::Kind::Text: return "a text";
    case Item::Kind::Logical: return "a logical";
  }
  return "an item";
}

}  // namespace

// The parsed form shared by every Format that has the same text, through the cache. `revert` stays
// 0 unless a top-level group exists, in which case it indexes that group's Open op.
struct Format::Impl {
  std::string text;  // the format text as given (for messages)
  std::vector<Op> ops;
  std::string literals;
  std::size_t revert = 0;        // where reversion resumes
  bool revert_has_data = false;  // the part reversion repeats holds a data edit descriptor
};

namespace {

// Copies the text into a compact form, then parses it by recursive descent into `out_`. The first
// failure records status, message and column through fail(), which returns false so every caller
// just passes it up.
class Parser {
 public:
  Parser(std::string_view text, Format::Impl& out) : text_(text), out_(out) {}

  int run(std::string& error) {
    // compact() must run first: parse_format indexes s_ and col_, which compact() builds.
    if (!compact() || !parse_format()) {
      error =
          "format error: " + message_ + " at column " + std::to_string(column_) + " of \"" + printable(text_) + "\"";
      return status_;
    }
    return kOk;
  }

 private:
  // Copies the text without its blanks (outside literals) and with letters in
  // upper case (outside literals), keeping each character's column.
  bool compact() {
    s_.reserve(text_.size());
    col_.reserve(text_.size() + 1);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == ' ' || c == '\t') continue;
      if (c == '\'' || c == '"') {
        const std::size_t start = i;
        push(c, i);
        ++i;
        // A doubled quote stays as two characters here; parse_literal later turns each pair into
        // one quote, so 'IT''S' becomes IT'S.
        for (;; ++i) {
          if (i >= text_.size()) {
            column_ = static_cast<int>(start) + 1;
            return fail(kBadFormat, "literal without its closing quote");
          }
          push(text_[i], i);
          if (text_[i] == c) {
            if (i + 1 < text_.size() && text_[i + 1] == c) {
              ++i;
              push(text_[i], i);
            } else {
              break;
            }
          }
        }
        continue;
      }
      push(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c, i);
    }
    // An extra column past the last character, so fail_here can report a position when i_ equals
    // s_.size().
    col_.push_back(static_cast<int>(text_.size()) + 1);  // column of the end
    return true;
  }

  void push(char c, std::size_t i) {
    s_.push_back(c);
    col_.push_back(static_cast<int>(i) + 1);
  }

  bool fail(int status, std::string msg) {
    status_ = status;
    message_ = std::move(msg);
    return false;
  }
  bool fail_here(int status, std::string msg) {
    column_ = col_[i_];
    return fail(status, std::move(msg));
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Reads an unsigned number. Returns kNone when there is no digit; a value
  // beyond kMaxRepeat sets over_.
  int number() {
    // Every digit is consumed even past the limit, so "999999999999" is read as a single number.
    // Accumulation stops once the value exceeds kMaxRepeat, so the int64 cannot overflow.
    if (!is_digit(peek())) return kNone;
    std::int64_t v = 0;
    while (is_digit(peek())) {
      if (v <= kMaxRepeat) v = v * 10 + (s_[i_] - '0');
      ++i_;
    }
    if (v > kMaxRepeat) {
      over_ = true;
      return static_cast<int>(kMaxRepeat);
    }
    return static_cast<int>(v);
  }

  // A required number (width, digits, count) after a descriptor's letters.
  bool required(int& v, int min, const char* what) {
    // The column is taken before the digits are read, so a message points at the start of the
    // number.
    const int col = col_[i_];
    over_ = false;
    v = number();
    column_ = col;
    if (v == kNone) return fail(kBadFormat, std::string(what) + " expected");
    if (over_) return fail(kFormatLimit, std::string(what) + " beyond " + std::to_string(kMaxRepeat));
    if (v < min) return fail(kBadFormat, std::string(what) + " must be at least " + std::to_string(min));
    return true;
  }

  bool parse_format() {
    i_ = 0;
    if (peek() != '(') return fail_here(kBadFormat, "a format must begin with '('");
    ++i_;
    if (!parse_list(1)) return false;
    if (!at_end()) return fail_here(kBadFormat, "unexpected text after the closing ')'");
    // Reversion repeats the last top-level group, or the whole format.
    for (std::size_t j = out_.revert; j < out_.ops.size(); ++j) {
      if (is_data(out_.ops[j].code)) out_.revert_has_data = true;
    }
    return true;
  }

  // Items up to and including the closing ')' of the current level.
  // Items up to and including the closing ')' of the current level. Items
  // are separated by commas, which may be left out only after kP before a
  // real data edit descriptor, before a "/" without repeat count, after a
  // "/", and before or after ":" and "$".
  bool parse_list(int depth) {
    // Tracks the comma rules: no comma first, no two in a row, no comma right before ')', and a
    // comma between items unless comma_optional allows leaving it out.
    bool after_comma = false;
    bool first = true;
    std::size_t prev = 0;  // index in ops_ of the previous item's first op
    Code prev_code = Code::Blank;
    for (;;) {
      if (at_end()) return fail_here(kBadFormat, "missing ')'");
      const char c = peek();
      if (c == ')') {
        if (after_comma) return fail_here(kBadFormat, "')' after ','");
        ++i_;
        return true;
      }
      if (c == ',') {
        if (first || after_comma) return fail_here(kBadFormat, "unexpected ','");
        after_comma = true;
        ++i_;
        continue;
      }
      if (!first && !after_comma && !comma_optional(prev_code, c)) {
        return fail_here(kBadFormat, "',' expected");
      }
      // An item can emit several ops (a group emits Open ... Close), so the index of its first op
      // is kept to read the item's code afterwards.
      prev = out_.ops.size();
      if (!parse_item(depth)) return false;
      prev_code = out_.ops[prev].code;
      after_comma = false;
      first = false;
    }
  }

  // After kP the next item has not been parsed yet. The lookahead skips its repeat digits and
  // checks for F, E or G, so "1P2F8.3" is accepted; 'E' also covers ES and EN.
  bool comma_optional(Code prev, char next) const {
    if (prev == Code::Slash || prev == Code::Colon || prev == Code::Dollar) return true;
    if (next == '/' || next == ':' || next == '$') return true;
    if (prev == Code::Scale) {
      std::size_t j = i_;
      while (j < s_.size() && is_digit(s_[j])) ++j;
      return j < s_.size() && (s_[j] == 'F' || s_[j] == 'E' || s_[j] == 'G');
    }
    return false;
  }

  // The returned reference lasts only until the next push_back on ops.
  Op& emit(Code code, int column) {
    Op op;
    op.code = code;
    op.column = column;
    out_.ops.push_back(op);
    return out_.ops.back();
  }

  // Reads an optional sign, then an optional number, then the descriptor letter. The number is a
  // scale factor before P, a count for X, and a repeat count otherwise. A sign is legal only
  // before P, and zero is refused as a count.
  bool parse_item(int depth) {
    const int col = col_[i_];
    bool has_sign = false;
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      has_sign = true;
      negative = peek() == '-';
      ++i_;
      if (!is_digit(peek())) return fail_here(kBadFormat, "digits expected after the sign");
    }
    over_ = false;
    const int num = number();
    const bool has_num = num != kNone;
    if (at_end()) return fail_here(kBadFormat, "missing ')'");
    const char c = peek();
    if (has_num && c == 'P') {
      ++i_;
      column_ = col;
      if (over_) return fail(kFormatLimit, "scale factor beyond " + std::to_string(kMaxRepeat));
      // "-2P" stores -2 in w.
      emit(Code::Scale, col).w = negative ? -num : num;
      return true;
    }
    if (has_sign) {
      column_ = col;
      return fail(kBadFormat, "a sign is allowed only before P");
    }
    if (has_num) {
      column_ = col;
      if (over_) return fail(kFormatLimit, "count beyond " + std::to_string(kMaxRepeat));
      if (num == 0) return fail(kBadFormat, "a repeat count or count must be at least 1");
    }
    const int repeat = has_num ? num : 1;
    switch (c) {
      // The repeat count goes on the group's Open op.
      case '(': return parse_group(depth, repeat, col);
      case '/':
        ++i_;
        emit(Code::Slash, col).repeat = repeat;
        return true;
      case 'X':
        ++i_;
        column_ = col;
        if (!has_num) return fail(kBadFormat, "X needs a count (nX)");
        emit(Code::Skip, col).w = num;
        return true;
      case 'I':
      case 'F':
      case 'E':
      case 'G':
      case 'A':
      case 'L': return parse_data(repeat, col);
      default: break;
    }
    if (has_num) {
      if (c == '\'' || c == '"') return fail_here(kBadFormat, "a literal takes no repeat count");
      if (c == 'H') return fail_here(kBadFormat, "the H edit descriptor is not supported");
      return fail_here(kBadFormat, std::string("unexpected '") + printable(std::string_view(&c, 1)) + "'");
    }
    // From here on no number preceded the letter, and the letter itself is consumed.
    ++i_;
    switch (c) {
      case ':': emit(Code::Colon, col); return true;
      case '$': emit(Code::Dollar, col); return true;
      case '\'':
      case '"': return parse_literal(c, col);
      case 'T': {
        Code code = Code::Tab;
        if (peek() == 'L') {
          code = Code::TabLeft;
          ++i_;
        } else if (peek() == 'R') {
          code = Code::TabRight;
          ++i_;
        }
        int n = 0;
        // T, TL and TR all require a count of at least 1, so Tn never yields a negative position.
        if (!required(n, 1, "position count")) return false;
        emit(code, col).w = n;
        return true;
      }
      // "SP" turns plus signs on, while "S" and "SS" both turn them off.
      case 'S':
        if (peek() == 'P') {
          ++i_;
          emit(Code::SignPlus, col);
        } else {
          if (peek() == 'S') ++i_;
          emit(Code::SignOff, col);
        }
        return true;
      case 'B':
        if (peek() == 'N' || peek() == 'Z') {
          ++i_;
          emit(Code::Blank, col);
          return true;
        }
        column_ = col;
        return fail(kBadFormat, "the B edit descriptor is not supported");
      case 'P': column_ = col; return fail(kBadFormat, "P needs a scale factor (kP)");
      default:
        column_ = col;
        return fail(kBadFormat, std::string("unexpected '") + printable(std::string_view(&c, 1)) + "'");
    }
  }

  // The depth check runs before '(' is consumed. parse_list consumes the matching ')', so i_ - 1
  // gives the Close op its column. Each top-level group overwrites `revert`, so the last one wins.
  bool parse_group(int depth, int repeat, int col) {
    if (depth + 1 > kMaxGroupDepth) {
      column_ = col;
      return fail(kFormatLimit, "groups nested deeper than " + std::to_string(kMaxGroupDepth));
    }
    ++i_;  // '('
    const std::size_t open = out_.ops.size();
    emit(Code::Open, col).repeat = repeat;
    if (!parse_list(depth + 1)) return false;
    emit(Code::Close, col_[i_ - 1]);
    if (depth == 1) out_.revert = open;
    return true;
  }

  // The opening quote has already been consumed by parse_item, so reading starts inside the
  // literal.
  bool parse_literal(char quote, int col) {
    const std::size_t off = out_.literals.size();
    for (;;) {
      // compact() guarantees the closing quote.
      const char c = s_[i_++];
      if (c == quote) {
        if (peek() == quote) {
          out_.literals.push_back(quote);
          ++i_;
          continue;
        }
        break;
      }
      out_.literals.push_back(c);
    }
    Op& op = emit(Code::Literal, col);
    op.lit_off = static_cast<std::uint32_t>(off);
    op.lit_len = static_cast<std::uint32_t>(out_.literals.size() - off);
    return true;
  }

  bool parse_data(int repeat, int col) {
    const char letter = s_[i_++];
    Op op;
    op.repeat = repeat;
    op.column = col;
    switch (letter) {
      case 'I':
        op.code = Code::Int;
        if (!required(op.w, 0, "width")) return false;
        if (peek() == '.') {
          ++i_;
          if (!required(op.e, 0, "minimum digit count")) return false;
          if (op.w > 0 && op.e > op.w) {
            column_ = col;
            return fail(kBadFormat, "minimum digits exceed the width");
          }
        }
        break;
      case 'A':
        op.code = Code::Alpha;
        op.w = kNone;
        if (is_digit(peek()) && !required(op.w, 1, "width")) return false;
        break;
      case 'L':
        op.code = Code::Logical;
        if (!required(op.w, 1, "width")) return false;
        break;
      default: {
        op.code = Code::Real;
        op.kind = letter;
        if (letter == 'E' && (peek() == 'S' || peek() == 'N')) op.kind = s_[i_++];
        if (!required(op.w, letter == 'F' ? 0 : 1, "width")) return false;
        if (peek() != '.') return fail_here(kBadFormat, "'.' and a digit count expected");
        ++i_;
        if (!required(op.d, 0, "digit count")) return false;
        // An E is read as an exponent count only when a digit follows it. Otherwise it is left in
        // place, and parse_list then asks for a comma.
        if (letter != 'F' && peek() == 'E' && is_digit(i_ + 1 < s_.size() ? s_[i_ + 1] : '\0')) {
          ++i_;
          if (!required(op.e, 0, "exponent digit count")) return false;
        }
        break;
      }
    }
    // The op is appended only after all its parts parse, so a failure leaves no half-filled op.
    out_.ops.push_back(op);
    return true;
  }

  std::string_view text_;
  Format::Impl& out_;
  std::string s_;
  std::vector<int> col_;
  std::size_t i_ = 0;
  bool over_ = false;
  int status_ = kOk;
  int column_ = 0;
  std::string message_;
};

// ---- the write loop ----

class Writer {
 public:
  // Each write builds one Writer. The current record is rec_, and pos_ is the 0-based position,
  // which may lie past the record's end after X or T. Scale, sign and "$" state persist until the
  // write ends.
  Writer(const Format::Impl& f, std::span<const Item> items) : f_(f), items_(items) {}

  // On success the current record is always finished, even when empty. When advance is false or
  // "$" was met, that last record is padded to pos_ and marked open. On failure no records are
  // returned.
  WriteResult run(bool advance) {
    WriteResult res;
    if (execute()) {
      if (!advance || dollar_) {
        if (rec_.size() < pos_) rec_.resize(pos_, ' ');
        res.open_last = true;
      }
      if (finish_record()) {
        res.records = std::move(records_);
        return res;
      }
    }
    res.status = status_;
    res.error = std::move(error_);
    res.open_last = false;
    return res;
  }

 private:
  bool fail(int status, const Op* op, std::string msg) {
    status_ = status;
    error_ = "format " + msg;
    if (op != nullptr) error_ += " (edit descriptor at column " + std::to_string(op->column) + ")";
    error_ += " in \"" + printable(f_.text) + "\"";
    return false;
  }

  // Writes at pos_, overwriting characters already there after a TL or T. A gap is filled with
  // blanks: rec "ABC" at pos_ 5 with "X" gives "ABC  X".
  bool put(std::string_view s, const Op& op) {
    const std::size_t end = pos_ + s.size();
    if (end > static_cast<std::size_t>(kMaxRecordLength)) {
      return fail(kFormatLimit, &op, "record longer than " + std::to_string(kMaxRecordLength) + " characters");
    }
    if (rec_.size() < end) {
      if (rec_.size() < pos_) rec_.resize(pos_, ' ');
      rec_.resize(end);
    }
    s.copy(rec_.data() + pos_, s.size());
    pos_ = end;
    // An empty field gives no progress, so it does not reset the idle count.
    if (!s.empty()) idle_ = 0;
    return true;
  }

  // Only moves the position; blanks appear when something is later written beyond the record's
  // end, or when run() pads an open record.
  bool move_to(std::size_t pos, const Op& op) {
    if (pos > static_cast<std::size_t>(kMaxRecordLength)) {
      return fail(kFormatLimit, &op, "position beyond " + std::to_string(kMaxRecordLength) + " characters");
    }
    pos_ = pos;
    return true;
  }

  bool finish_record() {
    ++nrecords_;
    // The +1 counts each record's line end against the character bound.
    nchars_ += static_cast<std::int64_t>(rec_.size()) + 1;
    if (nrecords_ > kMaxRecordsPerWrite || nchars_ > kMaxCharsPerWrite) {
      return fail(kFormatLimit, nullptr, "write produces more than the bound of records or characters");
    }
    records_.push_back(std::move(rec_));
    rec_.clear();
    pos_ = 0;
    idle_ = 0;
    return true;
  }

  // next_ was incremented when the item was taken, so it is already that item's 1-based number.
  bool mismatch(const Op& op, const Item& it, const char* descriptor) {
    return fail(kItemMismatch, &op,
                "item " + std::to_string(next_) + " is " + item_kind_name(it.kind) + ", which " + descriptor +
                    " editing cannot write");
  }

  // One data item with one data edit descriptor.
  bool edit_item(const Op& op, const Item& it) {
    field_.clear();
    switch (op.code) {
      case Code::Int:
        if (it.kind != Item::Kind::Integer) return mismatch(op, it, "I");
        edit::integer(field_, it.i, op.w, op.e, plus_);
        break;
      case Code::Alpha:
        if (it.kind != Item::Kind::Text) return mismatch(op, it, "A");
        edit::text(field_, it.t, op.w);
        break;
      case Code::Logical:
        if (it.kind != Item::Kind::Logical) return mismatch(op, it, "L");
        edit::logical(field_, it.l, op.w);
        break;
      default: {
        // G with a non-real item edits it as I (no minimum digit count), A or L with G's width.
        if (op.kind == 'G' && it.kind != Item::Kind::Real) {
          if (it.kind == Item::Kind::Integer) {
            edit::integer(field_, it.i, op.w, kNone, plus_);
          } else if (it.kind == Item::Kind::Text) {
            edit::text(field_, it.t, op.w);
          } else {
            edit::logical(field_, it.l, op.w);
          }
          break;
        }
        if (it.kind != Item::Kind::Real) {
          static const char* const names[] = {"F", "E", "ES", "EN"};
          // G never reaches here, since its non-real items were handled above, so the index covers
          // F, E, ES and EN.
          const int n = op.kind == 'F' ? 0 : op.kind == 'E' ? 1 : op.kind == 'S' ? 2 : 3;
          return mismatch(op, it, names[n]);
        }
        if (!edit::real(field_, op.kind, it.r, op.w, op.d, op.e, scale_, plus_)) {
          return fail(kBadFormat, &op,
                      "scale factor " + std::to_string(scale_) + " does not fit E editing with " +
                          std::to_string(op.d) + " digits");
        }
        break;
      }
    }
    return put(field_, op);
  }

  // Runs the format; false on failure. Ends (true) at a data edit descriptor
  // or ':' with no item left, or at the final ')' with no item left.
  bool execute() {
    // pc walks the flat op list. Each frame holds a group's Open index and the repetitions left.
    const std::vector<Op>& ops = f_.ops;
    struct Frame {
      std::size_t open;
      int left;
    };
    std::vector<Frame> frames;
    frames.reserve(static_cast<std::size_t>(kMaxGroupDepth) + 1);
    std::size_t pc = 0;
    for (;;) {
      // Every step counts as idle. The count resets only when an item is taken, when a non-empty
      // field or literal is put, or when a record ends.
      if (++idle_ > kMaxIdleSteps) {
        return fail(kFormatLimit, pc < ops.size() ? &ops[pc] : nullptr, "loops without producing output");
      }
      if (pc == ops.size()) {
        if (next_ == items_.size()) return true;
        // A format with items left but no data descriptor in its reverted part is refused, since
        // running it again would take none.
        if (!f_.revert_has_data) {
          return fail(kItemMismatch, nullptr,
                      "has no data edit descriptor left for item " + std::to_string(next_ + 1) + " of " +
                          std::to_string(items_.size()));
        }
        // Reversion: the record ends (unless "$" was met) and the last
        // top-level group, with its repeat count, starts again.
        if (!dollar_ && !finish_record()) return false;
        // Jumping to the Open op, not past it, pushes a fresh frame, so the group's repeat count
        // applies again. When the format has no top-level group, `revert` is 0 and the whole
        // format runs again.
        pc = f_.revert;
        continue;
      }
      const Op& op = ops[pc];
      switch (op.code) {
        case Code::Int:
        case Code::Real:
        case Code::Alpha:
        case Code::Logical:
          // Items can run out in the middle of a repeat. "(3I5)" with two items writes two fields
          // and ends there.
          for (int r = 0; r < op.repeat; ++r) {
            if (next_ == items_.size()) return true;
            const Item& it = items_[next_++];
            idle_ = 0;
            if (!edit_item(op, it)) return false;
          }
          break;
        case Code::Literal:
          if (!put(std::string_view(f_.literals).substr(op.lit_off, op.lit_len), op)) return false;
          break;
        case Code::Skip:
        case Code::TabRight:
          if (!move_to(pos_ + static_cast<std::size_t>(op.w), op)) return false;
          break;
        case Code::Tab:
          // Tn aims at column n, which is 0-based position n - 1.
          if (!move_to(static_cast<std::size_t>(op.w) - 1, op)) return false;
          break;
        case Code::TabLeft:
          // TL stops at the first column instead of going below it.
          pos_ = pos_ > static_cast<std::size_t>(op.w) ? pos_ - static_cast<std::size_t>(op.w) : 0;
          break;
        case Code::Slash:
          for (int r = 0; r < op.repeat; ++r) {
            if (!finish_record()) return false;
          }
          break;
        case Code::Colon:
          if (next_ == items_.size()) return true;
          break;
        case Code::Scale: scale_ = op.w; break;
        case Code::SignPlus: plus_ = true; break;
        case Code::SignOff: plus_ = false; break;
        case Code::Blank: break;
        case Code::Dollar: dollar_ = true; break;
        case Code::Open: frames.push_back({pc, op.repeat}); break;
        case Code::Close: {
          Frame& fr = frames.back();
          // For "2(I3)" the Open op sets left to 2. The first Close drops it to 1 and jumps to the
          // op after Open; the second drops it to 0 and pops the frame.
          if (--fr.left > 0) {
            pc = fr.open + 1;
            continue;
          }
          frames.pop_back();
          break;
        }
      }
      ++pc;
    }
  }

  const Format::Impl& f_;
  std::span<const Item> items_;
  std::size_t next_ = 0;  // items taken so far
  std::vector<std::string> records_;
  std::string rec_;
  std::size_t pos_ = 0;
  std::string field_;
  int scale_ = 0;
  bool plus_ = false;
  bool dollar_ = false;
  std::int64_t idle_ = 0;
  std::int64_t nrecords_ = 0;
  std::int64_t nchars_ = 0;
  int status_ = kOk;
  std::string error_;
};

// ---- the cache of parsed forms ----

struct TextHash {
  using is_transparent = void;
  // is_transparent together with std::equal_to<> lets find() take a string_view without building a
  // std::string.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// When the cache is full it is cleared whole rather than trimmed one entry at a time.
constexpr std::size_t kCacheSize = 256;

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

// The key is the raw format text, so texts that differ only in blanks or letter case get separate
// entries.
std::unordered_map<std::string, std::shared_ptr<const Format::Impl>, TextHash, std::equal_to<>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<const Format::Impl>, TextHash, std::equal_to<>> c;
  return c;
}

}  // namespace

Format::Format() = default;
Format::~Format() = default;
Format::Format(const Format&) = default;
Format& Format::operator=(const Format&) = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

// The cache is searched under the lock, while parsing runs outside it. A cache hit returns kOk
// without touching *error. A failed parse caches nothing and leaves `out` empty.
int Format::parse(std::string_view text, Format& out, std::string* error) {
  {
    const std::lock_guard<std::mutex> lock(cache_mutex());
    const auto it = cache().find(text);
    if (it != cache().end()) {
      out.impl_ = it->second;
      return kOk;
    }
  }
  auto impl = std::make_shared<Impl>();
  impl->text = std::string(text);
  std::string message;
  Parser parser(text, *impl);
  const int status = parser.run(message);
  if (status != kOk) {
    if (error != nullptr) *error = std::move(message);
    out.impl_.reset();
    return status;
  }
  std::shared_ptr<const Impl> shared = std::move(impl);
  {
    const std::lock_guard<std::mutex> lock(cache_mutex());
    if (cache().size() >= kCacheSize) cache().clear();
    // If another thread cached the same text meanwhile, emplace keeps that entry; this call still
    // hands out its own parse.
    cache().emplace(std::string(text), shared);
  }
  out.impl_ = std::move(shared);
  return kOk;
}

WriteResult format_write(const Format& fmt, std::span<const Item> items, bool advance) {
  // A Format that was never parsed, or whose parse failed, is refused here.
  if (fmt.empty()) {
    WriteResult res;
    res.status = kBadFormat;
    res.error = "format error: no format given";
    return res;
  }
  Writer writer(*fmt.impl(), items);
  return writer.run(advance);
}

WriteResult format_write(const Format& fmt, std::initializer_list<Item> items, bool advance) {
  return format_write(fmt, std::span<const Item>(items.begin(), items.size()), advance);
}

WriteResult format_write(std::string_view fmt_text, std::span<const Item> items, bool advance) {
  Format fmt;
  WriteResult res;
  // A parse error message goes straight into the result.
  res.status = Format::parse(fmt_text, fmt, &res.error);
  if (res.status != kOk) return res;
  return format_write(fmt, items, advance);
}

WriteResult format_write(std::string_view fmt_text, std::initializer_list<Item> items, bool advance) {
  return format_write(fmt_text, std::span<const Item>(items.begin(), items.size()), advance);
}

// The records are written in order, and the line end is left off the last one only when it is
// open. The first failing write returns its status, and records written before it stay written.
int unit_write_formatted(int unit, const Format& fmt, std::span<const Item> items, bool advance) {
  const WriteResult res = format_write(fmt, items, advance);
  if (res.status != kOk) return res.status;
  for (std::size_t i = 0; i < res.records.size(); ++i) {
    const bool keep_open = res.open_last && i + 1 == res.records.size();
    const int status = unit_write_line(unit, res.records[i], !keep_open);
    if (status != kOk) return status;
  }
  return kOk;
}

int unit_write_formatted(int unit, std::string_view fmt_text, std::initializer_list<Item> items, bool advance) {
  Format fmt;
  // Only the status of a failed parse reaches the caller; its message is dropped.
  const int status = Format::parse(fmt_text, fmt);
  if (status != kOk) return status;
  return unit_write_formatted(unit, fmt, std::span<const Item>(items.begin(), items.size()), advance);
}

int format_read_real(std::string_view field, double& out) {
  double v = 0.0;
  // On failure `out` keeps its old value.
  if (!edit::read_real(field, v)) return kBadInput;
  out = v;
  return kOk;
}

bool format_real_beyond_range(std::string_view field) {
  double v = 0.0;
  bool beyond = false;
  // True only when reading fails and the reader reports the value as beyond range; a field that is
  // simply not a real gives false.
  return !edit::read_real(field, v, &beyond) && beyond;
}

}  // namespace tna::io
