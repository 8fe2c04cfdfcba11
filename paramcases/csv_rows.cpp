// The rows of the CSV file: the case, its title and the time, then the
// values of the columns the heads resolved.
#include <algorithm>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/strings.hpp"
#include "paramcases/csv.hpp"
#include "paramcases/csv_columns.hpp"
#include "paramcases/pool.hpp"
#include "paramcases/records.hpp"
#include "runtime/format.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kListMessageLength = 300;
constexpr int kIntegerWidth = 10;

std::string edited(std::string_view format_text, double value) {
  const io::WriteResult r = io::format_write(format_text, {io::Item(value)});
  return r.status == io::kOk && r.records.size() == 1 ? r.records[0] : std::string();
}

// A text as a CSV field: in double quotes with its double quotes doubled.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The case title as the second field: quoted only when it holds a comma, a
// double quote or a line break.
std::string title_field(std::string_view title) {
  const std::string_view t = text_trimmed(title);
  return t.find_first_of(",\"\n\r") == std::string_view::npos ? std::string(t) : quoted(t);
}

// PRCCCR: one real field.
std::string real_field(double v) { return SLUNDF(v) ? ",U" : "," + edited("(1PE13.6)", v); }
// PRCCCI: one integer field, I10 as files have always had it; a value that
// needs 11 characters (-2147483648) gets them rather than asterisks.
std::string integer_field(std::int32_t v) {
  if (v == kUndefined) return ",U";
  const std::string digits = std::to_string(v);
  return "," + right_int(v, std::max(kIntegerWidth, static_cast<int>(digits.size())));
}
// PRCCCZ: one text field.
std::string text_field(std::string_view v) { return "," + quoted(text_trimmed(v)); }

// The field of one column; false (after the report) when its value cannot be
// fetched.
bool field_of(const CsvColumn& c, std::string& field) {
  switch (c.source) {
    case CsvColumn::Source::Real:
      // PRCWNR: a thermal node's real value.
      // PRCWFR: a fluid node's real value.
      // PRCRAR: a real array element.
      // PRCWTR: a conductor's or a link's value.
      field = c.index >= 1 && c.index <= c.reals->size() ? real_field((*c.reals)(c.index)) : ",U";
      return true;
    case CsvColumn::Source::Integer:
      // PRCWNI: a thermal node's integer value (a user-defined entity).
      // PRCWFI: a fluid node's integer value.
      // PRCIAR: an integer array element.
      field = c.index >= 1 && c.index <= c.integers->size() ? integer_field((*c.integers)(c.index)) : ",U";
      return true;
    case CsvColumn::Source::Text: {
      // PRCWNZ: a thermal node's text, at most its element's length.
      // PRCWFZ: a fluid node's text.
      const std::string_view t = c.index >= 1 && c.index <= c.texts->size() ? (*c.texts)(c.index).view() : "";
      field = text_field(t.substr(0, c.width));
      return true;
    }
    case CsvColumn::Source::ControlConstant: {
      const ParControlConstant& k = *c.constant;
      switch (k.kind) {
        case ParCcKind::Real: field = real_field(par_cc_real(k)); break;
        case ParCcKind::Integer: field = integer_field(par_cc_int(k)); break;
        case ParCcKind::Text: field = text_field(par_cc_text(k).view()); break;
        case ParCcKind::LocalInteger: {
          const std::int32_t* v = par_cc_local(k, c.submodel);
          field = v != nullptr ? integer_field(*v) : ",U";
          break;
        }
      }
      return true;
    }
    case CsvColumn::Source::PoolText: {
      std::string text;
      if (c.index >= 1 && pool_text(c.texts->vec(), c.index, text)) {
        field = text_field(text);
        return true;
      }
      if (c.routine == "PRCZA1") {
        par_fail("Unable to unpack character array from data base@Contact Central Support", kMessageLength, 2,
                 "PRCZA1");
      } else {
        par_fail("Error retrieving user constant from store@Contact Central Support", kMessageLength, 2, "PRCCST");
      }
      return false;
    }
  }
  return false;
}

// Writes the item's fields; false when one could not be fetched or written
// (reported).
bool write_item(const CsvItem& item, int unit) {
  if (item.refused_in_rows) {
    par_fail("Invalid or unrecognised entity type@" + item.text, kMessageLength, 2, "PRCNOD");
    return false;
  }
  std::string field;
  for (const CsvColumn& c : item.columns) {
    if (!field_of(c, field)) return false;
    const int iostat = io::unit_write_line(unit, field, false);
    if (iostat != io::kOk) {
      par_fail(csv_write_error_text(iostat, true), kMessageLength, 1, c.routine);
      return false;
    }
  }
  return true;
}

}  // namespace

void PARCSV(std::string_view list, std::int32_t case_number, std::int32_t submodel, int unit, std::int32_t& status) {
  (void)submodel;  // the items were resolved from it when the heads were written
  status = 0;
  if (!csv_list_in_brackets(list)) {
    status = 1;
    par_fail("Entity list must be enclosed in brackets@" + std::string(text_trimmed(list)), kListMessageLength, 1,
             "PARCSV");
    return;
  }
  const std::string start =
      std::to_string(case_number) + "," + title_field(cc_text(GLOC.PARNAM)) + "," + edited("(1PE11.4)", GLOR.TIMEN);
  int iostat = io::unit_write_line(unit, text_trimmed(start), false);
  if (iostat != io::kOk) {
    status = 2;
    par_fail(csv_write_error_text(iostat), kMessageLength, 2, "PARCSV");
    return;
  }
  for (const CsvItem& item : csv_columns().items) {
    if (!write_item(item, unit)) break;
  }
  iostat = io::unit_write_line(unit, "");
  if (iostat != io::kOk) {
    status = 2;
    par_fail(csv_write_error_text(iostat), kMessageLength, 2, "PARCSV");
  }
}

}  // namespace tna
