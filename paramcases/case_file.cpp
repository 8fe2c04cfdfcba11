#include "paramcases/case_file.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "frame/fatal.hpp"
#include "frame/strings.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr std::size_t kOptionMessageLength = 350;
constexpr std::size_t kPieceLength = 4096;
// The UTF-8 byte order mark some editors put at the start of a text file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::int64_t& lines_read() {
  static std::int64_t count = 0;
  return count;
}

// Whether a line holds text beyond the column outside a comment (a character
// other than a blank, or other than a blank or tab outside quotes), judged
// one character at a time as the line is read.
class BeyondColumn {
 public:
  BeyondColumn(std::int32_t quote, std::size_t column) : inside_(quote != 0), column_(column) {}
  void see(std::size_t i, char c) {
    if (comment_ || beyond_) return;
    if (c == '\'') {
      if (i >= column_) beyond_ = true;
      inside_ = !inside_;
      return;
    }
    if (!inside_ && c == '#') {
      comment_ = true;
      return;
    }
    if (i >= column_ && c != ' ' && (inside_ || c != '\t')) beyond_ = true;
  }
  bool beyond() const { return beyond_; }

 private:
  bool inside_;
  bool comment_ = false;
  bool beyond_ = false;
  std::size_t column_;
};

}  // namespace

namespace {

// The file as held: its lines in the order read, each ended by "\n" (a
// carriage return before the end of a line already dropped); a line cut at
// its bound ends the text without one. A failed hold keeps its status.
struct HeldFile {
  int unit = -1;
  std::uint64_t connection = 0;
  int status = io::kOk;
  std::string text;
  std::size_t next = 0;  // where the next line starts
};

HeldFile& held() {
  static HeldFile h;
  return h;
}

// The rest of the file on the unit, as HeldFile's text; status as
// par_hold_file's.
int read_whole(int unit, std::string& text) {
  // A file whose size already passes the bound is refused before it is
  // read; one that grows while it is read, when it passes it.
  std::error_code ec;
  const std::string path = io::unit_path(unit);
  const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, ec);
  if (!ec && size > static_cast<std::uintmax_t>(kParMaxFileBytes)) return io::kFileTooLarge;
  if (!ec) text.reserve(static_cast<std::size_t>(size) + 1);
  std::array<char, kPieceLength> piece;
  std::size_t line_length = 0;
  for (;;) {
    std::size_t count = 0;
    bool ended = false;
    const int status = io::unit_read_line_part(unit, piece, count, ended);
    if (status == io::kEnd) {
      if (line_length > 0) text += '\n';  // the last line, without a newline
      return io::kOk;
    }
    if (status != io::kOk) return status;
    text.append(piece.data(), count);
    line_length += count;
    if (text.size() > static_cast<std::size_t>(kParMaxFileBytes)) return io::kFileTooLarge;
    // A line past its bound is refused and ends the file: what is held of
    // it is enough to tell (a byte order mark before it aside).
    if (line_length > kParMaxLineLength + kByteOrderMark.size()) return io::kOk;
    if (ended) {
      text += '\n';
      line_length = 0;
    }
  }
}

}  // namespace

int par_hold_file(int unit) {
  HeldFile& h = held();
  h = HeldFile{};
  h.unit = unit;
  h.connection = io::unit_connection(unit);
  h.status = read_whole(unit, h.text);
  if (h.status != io::kOk) std::string().swap(h.text);
  return h.status;
}

void par_release_file() { held() = HeldFile{}; }

void par_rewind() {
  held().next = 0;
  par_lines_reset();
}

int read_par_line(int unit, std::int32_t quote, ParLine& line) {
  line.text = "";
  line.overlong = false;
  HeldFile& h = held();
  if (h.unit != unit || h.connection != io::unit_connection(unit)) par_hold_file(unit);
  if (h.status != io::kOk) return h.status;
  if (h.next >= h.text.size()) return io::kEnd;
  const std::size_t start = h.next;
  const std::size_t newline = h.text.find('\n', start);
  const std::size_t end = newline == std::string::npos ? h.text.size() : newline;
  h.next = newline == std::string::npos ? end : end + 1;
  std::string_view raw(h.text.data() + start, end - start);
  if (start == 0 && raw.starts_with(kByteOrderMark)) raw.remove_prefix(kByteOrderMark.size());
  ++lines_read();
  if (raw.size() > kParMaxLineLength) {
    // The file is read no further.
    for (std::size_t k = 0; k < kParLineLength; ++k) line.text[k] = raw[k];
    h.next = h.text.size();
    line.overlong = true;
    return io::kRecordTooLong;
  }
  BeyondColumn beyond(quote, kParLineLength);
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (k < kParLineLength) line.text[k] = raw[k];
    beyond.see(k, raw[k]);
  }
  line.overlong = beyond.beyond();
  return io::kOk;
}

std::int64_t par_lines_read() { return lines_read(); }

void par_lines_reset() { lines_read() = 0; }

void SDBLKH(std::string_view text, std::int32_t& quote, TextRef squeezed, std::int32_t& length) {
  bool inside = quote != 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') inside = !inside;
    if (!inside && text[i] == '#') {
      cut = i;
      break;
    }
  }
  Sdblkx(text.substr(0, cut), quote, squeezed, length);
  if (quote != 0) length = static_cast<std::int32_t>(text.size());
}

namespace {

// What the options set: PAROPT's arguments.
struct OptionTargets {
  std::int32_t *check, *parmonly, *output_multiple, *csv_on, *csv_multiple, *gff_on, *tmd_on, *output_from;
  TextRef csv_list, gff_list, tmd_list;
};

enum class OptionKind : std::uint8_t {
  Flag,       // the name alone sets its switch to 1
  Choice,     // "=<first>" sets its switch to 0, "=<second>" to 1
  Quoted,     // "='...'" switches its list on and stores the text between the quotes
  Bracketed,  // "=(...)" switches its list on and stores the text with its brackets
};

struct OptionRow {
  std::string_view name;
  OptionKind kind;
  std::int32_t number;  // the status of a refused value
  std::int32_t* OptionTargets::*flag;
  TextRef OptionTargets::*list = nullptr;
  std::array<std::string_view, 2> choices = {};
};

// The options. An option is known by the longest name it begins with: the
// order of the rows does not matter.
constexpr OptionRow kOptions[] = {
    {"PARMONLY", OptionKind::Flag, 7, &OptionTargets::parmonly},
    {"CHECK", OptionKind::Flag, 7, &OptionTargets::check},
    {"OUTPUT_FROM", OptionKind::Choice, 1, &OptionTargets::output_from, nullptr, {"OUTPUTS", "VARIABLES2"}},
    {"OUTPUT", OptionKind::Choice, 2, &OptionTargets::output_multiple, nullptr, {"SINGLE", "MULTIPLE"}},
    {"GFF_ENTITIES", OptionKind::Quoted, 3, &OptionTargets::gff_on, &OptionTargets::gff_list},
    {"CSV_OUTPUT", OptionKind::Choice, 4, &OptionTargets::csv_multiple, nullptr, {"SINGLE", "MULTIPLE"}},
    {"CSV_ENTITIES", OptionKind::Bracketed, 5, &OptionTargets::csv_on, &OptionTargets::csv_list},
    {"TMD_ENTITIES", OptionKind::Quoted, 6, &OptionTargets::tmd_on, &OptionTargets::tmd_list},
};
constexpr std::int32_t kUnknownOption = 7;
constexpr std::int32_t kNotAnOptionsRecord = 8;
constexpr std::string_view kRecordHead = "$PARAMETERS record: ";

const OptionRow* option_row(std::string_view option) {
  const OptionRow* found = nullptr;
  for (const OptionRow& row : kOptions) {
    if (option.starts_with(row.name) && (found == nullptr || row.name.size() > found->name.size())) found = &row;
  }
  return found;
}

// The message of a value the row refuses.
std::string refusal(const OptionRow& row, std::string_view option) {
  const std::string name(row.name);
  switch (row.kind) {
    case OptionKind::Choice:
      return std::string(kRecordHead) + "Unrecognised " + name + " option value@Should be either " +
             std::string(row.choices[0]) + " or " + std::string(row.choices[1]) + " (without quotes)";
    case OptionKind::Quoted:
      if (row.name == "TMD_ENTITIES") {
        return "Invalid TMD_ENTITIES format@Parsing parameter-case options@Input is:<NL>  " +
               std::string(text_trimmed(option)) +
               "<NL>Correct format is:<NL>  TMD_ENTITIES = '...'@$PARAMETERS line in parameter-case file";
      }
      [[fallthrough]];
    default: return std::string(kRecordHead) + "Unrecognised " + name + " option format@" + std::string(option);
  }
}

// Applies the option's value to the row's targets; the status of a refusal
// (reported), 0 when it was taken.
std::int32_t apply_option(const OptionRow& row, std::string_view option, OptionTargets& targets) {
  const std::string_view value = text_trimmed(option.substr(row.name.size()));
  const auto refuse = [&](std::string_view text) {
    par_fail(text, kOptionMessageLength, row.number, "PAROPT");
    return row.number;
  };
  switch (row.kind) {
    case OptionKind::Flag:
      if (!value.empty()) {
        par_fail(std::string(kRecordHead) + "Unrecognised option@" + std::string(option), kOptionMessageLength,
                 kUnknownOption, "PAROPT");
        return kUnknownOption;
      }
      *(targets.*row.flag) = 1;
      return 0;
    case OptionKind::Choice:
      for (std::int32_t k = 0; k < 2; ++k) {
        if (value.size() == row.choices[k].size() + 1 && value.front() == '=' && value.ends_with(row.choices[k])) {
          *(targets.*row.flag) = k;
          return 0;
        }
      }
      return refuse(refusal(row, option));
    case OptionKind::Quoted: {
      if (!value.starts_with("='")) return refuse(refusal(row, option));
      const std::size_t close = value.find('\'', 2);
      if (close == std::string_view::npos) return refuse(refusal(row, option));
      if (close + 1 != value.size()) {
        // A missing comma must not make one option swallow the next.
        return refuse(std::string(kRecordHead) + "Text after the closing quote of " + std::string(row.name) + "@" +
                      std::string(option));
      }
      *(targets.*row.flag) = 1;
      text_assign(targets.*row.list, value.substr(2, close - 2));
      return 0;
    }
    case OptionKind::Bracketed:
      if (value.size() < 3 || !value.starts_with("=(") || value.back() != ')') return refuse(refusal(row, option));
      *(targets.*row.flag) = 1;
      text_assign(targets.*row.list, value.substr(1));
      return 0;
  }
  return 0;
}

}  // namespace

void PAROPT(std::string_view record, std::int32_t& check, std::int32_t& parmonly, std::int32_t& output_multiple,
            std::int32_t& csv_on, std::int32_t& csv_multiple, std::int32_t& gff_on, std::int32_t& tmd_on,
            std::int32_t& output_from, TextRef csv_list, TextRef gff_list, TextRef tmd_list, std::int32_t& status) {
  check = 0;
  parmonly = 0;
  status = 0;
  record = text_trimmed(record);
  if (text_equal(record, "$PARAMETERS")) return;
  if (record.substr(0, 12) != "$PARAMETERS,") {
    status = kNotAnOptionsRecord;
    // The record is cut so that what to write instead is never cut off.
    par_message(std::string(kRecordHead) + "Unrecognised statement@" + std::string(record.substr(0, kParLineLength)) +
                    "@The first line of the file other than comments must be $PARAMETERS, in upper case, "
                    "optionally followed by options after commas: $PARAMETERS, CHECK",
                3, status, "PAROPT");
    return;
  }
  OptionTargets targets{&check,  &parmonly,    &output_multiple, &csv_on,  &csv_multiple, &gff_on,
                        &tmd_on, &output_from, csv_list,         gff_list, tmd_list};
  std::size_t position = 12;
  LoopGuard guard("PAROPT");
  for (;;) {
    guard.tick();
    const std::string_view rest = record.substr(position);
    std::int32_t comma = 0;
    SBQNDX(rest, ",", comma);
    const std::string_view option = comma > 0 ? rest.substr(0, static_cast<std::size_t>(comma) - 1) : rest;
    std::int32_t refused = 0;
    if (const OptionRow* row = option_row(option); row != nullptr) {
      refused = apply_option(*row, option, targets);
    } else {
      refused = kUnknownOption;
      par_fail(std::string(kRecordHead) + "Unrecognised option@" + std::string(option), kOptionMessageLength, refused,
               "PAROPT");
    }
    if (refused != 0) status = refused;
    if (comma == 0) break;
    position += static_cast<std::size_t>(comma);
  }
}

}  // namespace tna
