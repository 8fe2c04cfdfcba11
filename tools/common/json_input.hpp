// Reading the JSON descriptions of the writers strictly: a key given twice in
// one object and a number beyond the range of a double are refused like a
// syntax error, and every refusal names the file, the line and the column
// ("model.json: line 12, column 9: the key \"T\" is given twice in its object").
#pragma once

#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tna::tools {

class JsonInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_input_detail {

// Where the lexer has read to: the line and the start of that line.
struct Position {
  const char* begin = nullptr;
  const char* furthest = nullptr;
  std::size_t line = 1;
  const char* line_start = nullptr;
  std::size_t column() const { return static_cast<std::size_t>(furthest - line_start) + 1; }
};

// An input iterator over the text that keeps Position up to date; the lexer
// reads each character once, front to back.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, Position* pos) : p_(p), pos_(pos) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    if (pos_ != nullptr && p_ >= pos_->furthest) {
      if (*p_ == '\n') {
        ++pos_->line;
        pos_->line_start = p_ + 1;
      }
      pos_->furthest = p_ + 1;
    }
    ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return p_ == other.p_; }
  bool operator!=(const CountingIterator& other) const { return p_ != other.p_; }

 private:
  const char* p_ = nullptr;
  Position* pos_ = nullptr;
};

// The DOM builder's events, with duplicate keys refused and the first
// failure kept with its place.
class StrictSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;
  StrictSax(json& result, const Position& position) : dom_(result, false), position_(position) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool v) override { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
  bool string(string_t& v) override { return dom_.string(v); }
  bool binary(binary_t& v) override { return dom_.binary(v); }
  bool start_object(std::size_t n) override {
    keys_.emplace_back();
    return dom_.start_object(n);
  }
  bool key(string_t& k) override {
    if (!keys_.empty() && !keys_.back().insert(k).second) {
      // The lexer stands right behind the key's closing quote.
      const std::size_t behind = position_.column();
      fail(position_.line, behind > k.size() + 2 ? behind - k.size() - 2 : 1,
           "the key \"" + k + "\" is given twice in its object");
      return false;
    }
    return dom_.key(k);
  }
  bool end_object() override {
    if (!keys_.empty()) keys_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) override { return dom_.start_array(n); }
  bool end_array() override { return dom_.end_array(); }
  bool parse_error(std::size_t read, const std::string& token, const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    if (const auto bracket = what.find("] "); what.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) {
      what = what.substr(bracket + 2);
    }
    if (what.rfind("parse error at line ", 0) == 0) {
      if (const auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
    }
    // The place where the offending token starts.
    const std::size_t start = read > token.size() ? read - token.size() : 0;
    std::size_t line = 1;
    const char* line_start = position_.begin;
    for (const char* p = position_.begin; p < position_.begin + start && p < position_.furthest; ++p) {
      if (*p == '\n') {
        ++line;
        line_start = p + 1;
      }
    }
    fail(line, static_cast<std::size_t>(position_.begin + start - line_start) + 1, what);
    return false;
  }

  const std::string& failure() const { return failure_; }

 private:
  void fail(std::size_t line, std::size_t column, const std::string& what) {
    if (failure_.empty())
      failure_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  const Position& position_;
  std::vector<std::set<std::string>> keys_;
  std::string failure_;
};

}  // namespace json_input_detail

// Parses a whole JSON text; `source` names it in the message of a refusal
// ("<source>: line L, column C: <what>").
inline nlohmann::json parse_json_strictly(std::string_view text, std::string_view source) {
  using namespace json_input_detail;
  Position pos;
  pos.begin = text.data();
  pos.furthest = text.data();
  pos.line_start = text.data();
  nlohmann::json result;
  StrictSax sax(result, pos);
  const CountingIterator first(text.data(), &pos);
  const CountingIterator last(text.data() + text.size(), &pos);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(first, last, &sax);
  } catch (const std::exception& e) {
    throw JsonInputError(std::string(source) + ": line " + std::to_string(pos.line) + ": " + e.what());
  }
  if (!ok) {
    throw JsonInputError(std::string(source) + ": " +
                         (sax.failure().empty() ? std::string("not a complete JSON text") : sax.failure()));
  }
  return result;
}

}  // namespace tna::tools
