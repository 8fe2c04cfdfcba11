#include "paramcases/statements.hpp"

#include <algorithm>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/strings.hpp"
#include "output/print_records.hpp"
#include "paramcases/appliers.hpp"
#include "paramcases/constants.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "store/entity_codes.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

constexpr std::size_t kReadMessageLength = 150;
constexpr std::size_t kCaseMessageLength = 256;
constexpr std::size_t kTextMessageLength = 300;

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The submodel of a path below the top model; 0 when it names none.
std::int32_t submodel_of_path(std::string_view text) {
  const std::string path = std::string(text) + ":";
  std::int32_t submodel = 0;
  std::size_t rest = 0;
  // The whole text must be the path.
  if (read_submodel_prefix(path, 1, 0, submodel, rest) != 0 || rest != path.size()) return 0;
  return submodel;
}

void statement_get(std::string_view, std::string_view text, std::int32_t& submodel, std::int32_t& error) {
  submodel = 1;
  if (text_equal(text, "0")) return;
  const std::int32_t m = submodel_of_path(text);
  if (m < 1) {
    error = 1;
    par_fail("Unrecognised submodel name@" + std::string(text), kCaseMessageLength, 1, "PARAMC");
    return;
  }
  submodel = m;
}

void statement_on_off(std::string_view command, std::string_view text, std::int32_t& submodel, std::int32_t& error) {
  const std::size_t paren = text.find('(');
  if (paren == std::string_view::npos) {
    error = 2;
    par_fail("Invalid conductor reference@" + std::string(text), kCaseMessageLength, 2, "PARAMC");
    return;
  }
  const std::size_t colon = text.find(':');
  const bool prefixed = colon < paren;
  const std::string_view keyword = prefixed ? text.substr(0, colon + 1) : text.substr(0, paren);
  const std::string_view conductor = prefixed ? text.substr(colon + 1) : text.substr(paren);
  FixedText<kConstantNameLength> name;
  std::int32_t code = 0, matched = 0;
  ENTFND(keyword, name, code, matched);
  PARCND("CHANGE", code, conductor, text_trimmed(command), submodel, error);
}

// The statements: the keyword, the shortest leading part of it that is
// accepted (followed by a blank), and what applies the statement.
struct StatementKeyword {
  std::string_view word;
  std::size_t shortest;
  void (*apply)(std::string_view command, std::string_view statement, std::int32_t& submodel, std::int32_t& error);
};

void statement_change(std::string_view command, std::string_view text, std::int32_t& submodel, std::int32_t& error) {
  par_change(command, text, submodel, error);
}

constexpr StatementKeyword kStatementKeywords[] = {
    {"GET", 1, statement_get},        // G, GE, GET
    {"CHANGE", 1, statement_change},  // C ... CHANGE
    {"SCALE", 1, statement_change},   // S ... SCALE
    {"ON", 2, statement_on_off},      // ON
    {"OFF", 2, statement_on_off},     // OF, OFF
};

// The statement keyword at position p of the raw line (blank-padded beyond
// its end): the first row of which a leading part at least as long as its
// shortest, followed by a blank, stands there; its length in `length`.
const StatementKeyword* keyword_at(std::string_view raw, std::size_t p, std::size_t& length) {
  const auto at = [raw](std::size_t i) { return i < raw.size() ? raw[i] : kBlank; };
  for (const StatementKeyword& k : kStatementKeywords) {
    std::size_t n = 0;
    while (n < k.word.size() && at(p + n) == k.word[n]) ++n;
    if (n >= k.shortest && at(p + n) == kBlank) {
      length = n;
      return &k;
    }
  }
  return nullptr;
}

constexpr std::string_view kStatementKeywordsHelp =
    "A statement starts with GET, CHANGE, SCALE, ON or OFF (or a leading part of GET, CHANGE or SCALE), in upper "
    "case and followed by a blank";

const StatementKeyword* statement_keyword(std::string_view command) {
  for (const StatementKeyword& k : kStatementKeywords) {
    if (text_equal(command, k.word)) return &k;
  }
  return nullptr;
}

}  // namespace

void par_change(std::string_view command, std::string_view statement, std::int32_t submodel, std::int32_t& error) {
  command = text_trimmed(command);
  const std::size_t split = statement.rfind(command == "CHANGE" ? '=' : '*');
  if (split == std::string_view::npos) {
    error = 3;
    par_fail("Invalid statement@" + std::string(statement), kCaseMessageLength, 3, "PARAMC");
    return;
  }
  const std::string_view reference = statement.substr(0, split);
  const std::string_view value = text_trimmed(statement.substr(split + 1));
  FixedText<kConstantNameLength> name;
  std::int32_t code = 0, matched = 0;
  std::int32_t paren = 0;
  SQNDEX(reference, "(", paren);
  if (paren == 0) {
    ENTFND(reference, name, code, matched);
    const std::string_view rest = reference.substr(static_cast<std::size_t>(matched));
    if (code != 0 && !rest.empty() && rest[0] == ':')
      return PARNOD(command, code, rest.substr(1), value, submodel, error);
    if (code != 0 && all_digits(rest)) return PARNOD(command, code, rest, value, submodel, error);
    return PARCST(command, reference, value, submodel, error);
  }
  const std::size_t open = static_cast<std::size_t>(paren) - 1;
  ENTFND(reference.substr(0, std::min(open, kConstantNameLength)), name, code, matched);
  const char after = reference[static_cast<std::size_t>(matched)];
  if (code >= 1 && code <= kNumEntityCodes && (after == ':' || after == '(')) {
    const std::size_t colon = reference.find(':');
    const std::string_view conductor = colon < open ? reference.substr(colon + 1) : reference.substr(open);
    return PARCND(command, code, conductor, value, submodel, error);
  }
  PARARR(command, reference, value, submodel, error);
}

void PARRD(int par_unit, int out_unit, TextRef command, std::int32_t& iostat, ParRecord& record, std::int32_t& error) {
  text_blank(command);
  LoopGuard guard("PARRD");
  ParLine line;
  for (;;) {
    guard.tick();
    iostat = read_par_line(par_unit, 0, line);
    if (iostat == io::kRecordTooLong) {
      // The rest of the line is not read: nothing after it can be.
      const ParMessageLine at(par_lines_read());
      error = 3;
      par_fail("Parameter Case file line longer than " + std::to_string(kParMaxLineLength) + " characters@" +
                   line.text.str(),
               kReadMessageLength, 3, "PARRD");
      return;
    }
    if (iostat > 0) {
      error = 1;
      par_fail("Error reading from Parameter case file", kReadMessageLength, 1, "PARRD");
      return;
    }
    const ParMessageLine at(par_lines_read());
    const std::string_view raw = line.text.view();
    const std::size_t p = raw.find_first_not_of(kBlank);
    // A line blank in its first 256 characters is blank only if nothing
    // follows beyond them.
    const bool blank = p == std::string_view::npos;
    if ((blank && !line.overlong) || (!blank && raw[p] == '#')) {
      if (iostat < 0) return;
      continue;
    }
    if (!blank && raw[p] == '!') {
      std::int32_t quote = 0;
      SDBLKH(raw, quote, record.text, record.length);
      record.overlong = line.overlong;
      text_assign(command, "NewCase");
      return;
    }
    std::size_t length = 0;
    const StatementKeyword* keyword = blank ? nullptr : keyword_at(raw, p, length);
    if (!blank && keyword == nullptr) {
      // The line is cut so that what to write instead is never cut off.
      error = 2;
      const std::string head = "Unrecognised Parameter Case command@";
      par_message(head + std::string(text_trimmed(raw)).substr(0, kReadMessageLength - head.size()) + "@" +
                      std::string(kStatementKeywordsHelp),
                  3, 2, "PARRD");
      return;
    }
    if (line.overlong) {
      error = 3;
      par_fail("Parameter Case file line longer than 256 characters@" + std::string(raw), kReadMessageLength, 3,
               "PARRD");
      return;
    }
    const std::size_t rest = p + length + 1;
    std::int32_t quote = 0;
    SDBLKH(rest < raw.size() ? raw.substr(rest) : std::string_view{}, quote, record.text, record.length);
    record.overlong = false;
    text_assign(command, keyword->word);
    // The echo shows the statement's control characters as "?".
    std::string echoed(record.text.view().substr(0, static_cast<std::size_t>(record.length)));
    par_replace_controls(echoed, '?');
    if (!par_judging())
      print_detail::write_records(out_unit, "(1X,A,1X,A)", {command.view(), std::string_view(echoed)});
    return;
  }
}

void PARAMC(int par_unit, int out_unit, std::int32_t& status, std::int32_t& end, ParRecord& record) {
  status = 0;
  std::int32_t submodel = 1;
  LoopGuard guard("PARAMC");
  for (;;) {
    guard.tick();
    FixedText<kCommandLength> command;
    std::int32_t error = 0;
    PARRD(par_unit, out_unit, command, end, record, error);
    if (command == "NewCase") return;
    if (const StatementKeyword* keyword = statement_keyword(command.view()); keyword != nullptr) {
      // The statement's messages name its line.
      const std::string_view statement = record.text.view().substr(0, static_cast<std::size_t>(record.length));
      const ParMessageLine at(par_lines_read(), statement);
      keyword->apply(command.view(), statement, submodel, error);
    }
    if (error != 0) ++status;
    if (end != 0) return;
  }
}

namespace {

// The inside of a text in single quotes; false (reported, unless `report`
// is false) when the text is not enclosed in them.
bool quoted_inside(std::string_view text, std::string_view& inside, bool report = true) {
  const std::string_view significant = text_trimmed(text);
  const std::size_t n = significant.size();
  if (n < 2 || significant.front() != '\'' || significant.back() != '\'') {
    if (report) {
      par_fail("String is not delimited with single quotes@>>" + std::string(significant) + "<<", kTextMessageLength, 1,
               "PARZVL");
    }
    return false;
  }
  inside = significant.substr(1, n - 2);
  return true;
}

}  // namespace

void PARZVL(std::string_view text, TextRef value, std::int32_t& error) {
  error = 0;
  std::string_view inside;
  if (!quoted_inside(text, inside)) {
    error = 1;
    return;
  }
  // The pools end their values with NUL: no control character may go in.
  std::string shown(inside);
  if (par_replace_controls(shown, '?')) {
    error = 2;
    par_fail("String holds a control character@>>'" + shown + "'<<", kTextMessageLength, 2, "PARZVL");
    return;
  }
  text_assign(value, inside);
}

void par_case_title(std::string_view text, TextRef title, std::int32_t& error, bool report) {
  error = 0;
  std::string_view inside;
  if (!quoted_inside(text, inside, report)) {
    error = 1;
    return;
  }
  std::string shown(inside);
  par_replace_controls(shown, '-');
  // Cut at the start of the character that does not fit whole: a UTF-8
  // sequence's continuation bytes are 10xxxxxx.
  std::size_t n = std::min(shown.size(), title.size());
  if (n < shown.size()) {
    while (n > 0 && (static_cast<unsigned char>(shown[n]) & 0xC0u) == 0x80u) --n;
  }
  text_assign(title, std::string_view(shown).substr(0, n));
}

}  // namespace tna
