#include "paramcases/case_file.hpp"

#include <string>

#include "frame/fatal.hpp"
#include "frame/strings.hpp"
#include "paramcases/records.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr std::size_t kOptionMessageLength = 350;

// Whether the line holds text beyond the column outside a comment: a
// character other than a blank, or other than a blank or tab outside quotes.
bool text_beyond(std::string_view line, std::int32_t quote, std::size_t column) {
  bool inside = quote != 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'') {
      if (i >= column) return true;
      inside = !inside;
      continue;
    }
    if (!inside && c == '#') return false;
    if (i >= column && c != ' ' && (inside || c != '\t')) return true;
  }
  return false;
}

}  // namespace

int read_par_line(int unit, std::int32_t quote, ParLine& line) {
  std::string whole;
  const int status = io::unit_read_line(unit, whole);
  if (status != io::kOk) {
    line.text = "";
    line.overlong = false;
    return status;
  }
  line.text = whole;
  line.overlong = text_beyond(whole, quote, kParLineLength);
  return status;
}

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

void PAROPT(std::string_view record, std::int32_t& check, std::int32_t& parmonly, std::int32_t& output_multiple,
            std::int32_t& csv_on, std::int32_t& csv_multiple, std::int32_t& gff_on, std::int32_t& tmd_on,
            std::int32_t& output_from, TextRef csv_list, TextRef gff_list, TextRef tmd_list, std::int32_t& status) {
  check = 0;
  parmonly = 0;
  status = 0;
  record = text_trimmed(record);
  if (text_equal(record, "$PARAMETERS")) return;

  const auto error = [&status](int number, std::string_view text) {
    status = number;
    par_fail(text, kOptionMessageLength, number, "PAROPT");
  };
  if (record.substr(0, 12) != "$PARAMETERS,") {
    error(8, "$PARAMETERS record: Unrecognised statement@" + std::string(record));
    return;
  }
  const auto quoted_list = [](std::string_view option) {
    const std::size_t last = text_trim_len(option);
    return last >= 16 && option.substr(12, 2) == "='" && option[last - 1] == '\'' &&
           text_trim_len(option.substr(14, last - 15)) > 0;
  };
  const auto list_between_quotes = [](std::string_view option) {
    const std::size_t last = text_trim_len(option);
    return option.substr(14, last - 15);
  };
  const std::string_view values_single_multiple = "@Should be either SINGLE or MULTIPLE (without quotes)";

  std::size_t position = 12;
  LoopGuard guard("PAROPT");
  for (;;) {
    guard.tick();
    const std::string_view rest = record.substr(position);
    std::int32_t comma = 0;
    SBQNDX(rest, ",", comma);
    const std::string_view option = comma > 0 ? rest.substr(0, static_cast<std::size_t>(comma) - 1) : rest;
    const std::string_view after_name = option.size() > 6 ? option.substr(6) : std::string_view{};

    if (text_equal(option, "PARMONLY")) {
      parmonly = 1;
    } else if (text_equal(option, "CHECK")) {
      check = 1;
    } else if (option.starts_with("OUTPUT_FROM")) {
      const std::string_view value = option.substr(11);
      if (text_equal(value, "=OUTPUTS")) {
        output_from = 0;
      } else if (text_equal(value, "=VARIABLES2")) {
        output_from = 1;
      } else {
        error(1,
              "$PARAMETERS record: Unrecognised OUTPUT_FROM option value@Should be either OUTPUTS or VARIABLES2 "
              "(without quotes)");
      }
    } else if (option.starts_with("OUTPUT")) {
      if (text_equal(after_name, "=SINGLE")) {
        output_multiple = 0;
      } else if (text_equal(after_name, "=MULTIPLE")) {
        output_multiple = 1;
      } else {
        error(2, "$PARAMETERS record: Unrecognised OUTPUT option value" + std::string(values_single_multiple));
      }
    } else if (option.starts_with("GFF_ENTITIES")) {
      if (quoted_list(option)) {
        gff_on = 1;
        text_assign(gff_list, list_between_quotes(option));
      } else {
        error(3, "$PARAMETERS record: Unrecognised GFF_ENTITIES option format@" + std::string(option));
      }
    } else if (option.starts_with("CSV_OUTPUT")) {
      const std::string_view value = option.substr(10);
      if (text_equal(value, "=SINGLE")) {
        csv_multiple = 0;
      } else if (text_equal(value, "=MULTIPLE")) {
        csv_multiple = 1;
      } else {
        error(4, "$PARAMETERS record: Unrecognised CSV_OUTPUT option value" + std::string(values_single_multiple));
      }
    } else if (option.starts_with("CSV_ENTITIES")) {
      const std::size_t last = text_trim_len(option);
      if (last >= 14 && option.substr(12, 2) == "=(" && option[last - 1] == ')') {
        csv_on = 1;
        text_assign(csv_list, option.substr(13, last - 13));
      } else {
        error(5, "$PARAMETERS record: Unrecognised CSV_ENTITIES option format@" + std::string(option));
      }
    } else if (option.starts_with("TMD_ENTITIES")) {
      if (quoted_list(option)) {
        tmd_on = 1;
        text_assign(tmd_list, list_between_quotes(option));
      } else {
        error(6, "Invalid TMD_ENTITIES format@Parsing parameter-case options@Input is:<NL>  " +
                     std::string(text_trimmed(option)) +
                     "<NL>Correct format is:<NL>  TMD_ENTITIES = '...'@$PARAMETERS line in parameter-case file");
      }
    } else {
      error(7, "$PARAMETERS record: Unrecognised option@" + std::string(option));
    }
    if (comma == 0) break;
    position += static_cast<std::size_t>(comma);
  }
}

}  // namespace tna
