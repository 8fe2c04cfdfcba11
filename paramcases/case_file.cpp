#include "paramcases/case_file.hpp"

#include <array>
#include <string>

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

int read_par_line(int unit, std::int32_t quote, ParLine& line) {
  line.text = "";
  line.overlong = false;
  BeyondColumn beyond(quote, kParLineLength);
  std::array<char, kPieceLength> piece;
  std::size_t length = 0;
  for (bool ended = false; !ended;) {
    std::size_t count = 0;
    const int status = io::unit_read_line_part(unit, piece, count, ended);
    if (status == io::kEnd && length > 0) break;  // the last line, without a newline
    if (status != io::kOk) {
      line.text = "";
      return status;
    }
    std::size_t first = 0;
    if (length == 0 && lines_read() == 0 && std::string_view(piece.data(), count).starts_with(kByteOrderMark))
      first = kByteOrderMark.size();
    for (std::size_t k = first; k < count; ++k) {
      const std::size_t at = length + k - first;
      if (at < kParLineLength) line.text[at] = piece[k];
      beyond.see(at, piece[k]);
    }
    count -= first;
    length += count;
    // The bound holds for the line's last piece too: a line is refused as
    // soon as it is longer, whether or not its end has been read.
    if (length > kParMaxLineLength) {
      ++lines_read();
      line.overlong = true;
      return io::kRecordTooLong;
    }
  }
  ++lines_read();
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
