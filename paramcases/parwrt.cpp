#include "paramcases/parwrt.hpp"

#include <string>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "paramcases/csv.hpp"
#include "paramcases/gff.hpp"
#include "paramcases/par_tmd.hpp"
#include "paramcases/records.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;

// A character of the title as it goes into a file name.
char file_name_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == kBlank || c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return '-';
  return c;
}

// A failed write of the CSV file ends the run.
[[noreturn]] void csv_failure(int iostat, std::string_view routine, std::string_view file = {}) {
  par_fail(csv_write_error_text(iostat, false, file), kMessageLength, 2, routine);
  FAILUR();
}

[[noreturn]] void gff_failure(int iostat, int number, std::string_view file = {}) {
  fatal_message(gff_write_error_text(iostat, "data", file), number, "PARGFF");
}

// The run and output time of the last record written: the standard blocks
// already call PARWRT, so a model's own further call at the same output
// time of the same run writes nothing.
struct LastRecord {
  bool written = false;
  std::int32_t case_number = 0;
  double time = 0.0;
};

LastRecord& last_record() {
  static LastRecord r;
  return r;
}

}  // namespace

std::string par_file_base(std::string_view stem, std::int32_t case_number, std::string_view title) {
  std::string base(text_trimmed(stem.substr(0, 8)));
  base += "_PAR";
  base += right_int(std::int64_t{case_number} + 10000, 5).substr(1);
  std::string t(text_trimmed(title));
  if (!t.empty()) {
    for (char& c : t) c = file_name_character(c);
    base += "_" + t;
  }
  return base;
}

std::string par_listing_name(std::string_view base) { return std::string(text_trimmed(base)) + ".out"; }

std::string par_csv_name(std::string_view stem, std::string_view base, std::int32_t csv_multiple,
                         std::int32_t case_number, std::int32_t parmonly) {
  if (csv_multiple != 0) return std::string(text_trimmed(base)) + ".csv";
  if (case_number == 0 || (case_number == 1 && parmonly != 0)) {
    return std::string(text_trimmed(stem.substr(0, 8))) + "_PAR.csv";
  }
  return {};
}

void PARFIL(std::int32_t parmonly, std::string_view stem, std::int32_t csv_multiple, std::int32_t case_number,
            std::int32_t csv_on, std::string_view csv_list, TextRef base, std::string_view title,
            std::int32_t output_multiple, int print_unit, int csv_unit, std::int32_t& status) {
  status = 0;
  last_record() = LastRecord{};
  const std::string name = par_file_base(stem, case_number, title);
  text_assign(base, name);
  int iostat = 0;
  if (output_multiple != 0) {
    // The previous run's listing is finished before this run's is opened: a
    // listing that cannot be opened leaves it as that run wrote it, and its
    // refusal goes to standard output.
    if (!io::unit_path(print_unit).empty()) SCLFIL("KEEP", print_unit, iostat);
    if (iostat == 0) SOPSQ(par_listing_name(name), "FORMATTED", "REPLACE", print_unit, iostat);
    status = iostat;
  }
  if (csv_on == 0 || status != 0) return;
  const std::string csv = par_csv_name(stem, name, csv_multiple, case_number, parmonly);
  if (csv.empty()) return;
  SOPSQ(csv, "FORMATTED", "REPLACE", csv_unit, iostat);
  status = iostat;
  if (status != 0) return;  // the unit still holds the previous run's file, which stays as it is
  PARHDC(csv_list, 1, csv_unit, status);
  // Heads that failed end the run before any row: the file is no result.
  if (status != 0) io::unit_close(csv_unit, "DELETE");
}

void PARWRT(std::string_view block) {
  const bool from_variables2 = PARNUM(5) != 0;
  if (!(text_equal(block, "VARIABLES2") && from_variables2) && !(text_equal(block, "OUTPUTS") && !from_variables2)) {
    return;
  }
  const std::int32_t case_number = PARNUM(2);
  LastRecord& last = last_record();
  if (last.written && last.case_number == case_number && last.time == GLOR.TIMEN) return;
  last = {true, case_number, GLOR.TIMEN};
  if (PARNUM(4) != 0) {
    PARGFF(PARCHR.gff_list().view(), PARCHR.file_base().view(), case_number, kUnitGff);
    if (const int iostat = io::unit_flush(kUnitGff); iostat != io::kOk) gff_failure(iostat, 4);
  }
  if (PARNUM(7) != 0) ParTmd(PARCHR.tmd_list().view(), PARCHR.file_base().view(), case_number);
  if (PARNUM(3) != 0) {
    std::int32_t status = 0;
    PARCSV(PARCHR.csv_list().view(), case_number, 1, kUnitCsv, status);
    if (status != 0) FAILUR();
    if (const int iostat = io::unit_flush(kUnitCsv); iostat != io::kOk) csv_failure(iostat, "PARCSV");
  }
}

void par_close_case_files() {
  if (io::unit_is_open(kUnitGff)) {
    const std::string file = io::unit_path(kUnitGff);
    if (const int iostat = io::unit_close(kUnitGff, "KEEP"); iostat != io::kOk) gff_failure(iostat, 5, file);
  }
  if (io::unit_is_open(kUnitCsv)) {
    const std::string file = io::unit_path(kUnitCsv);
    if (const int iostat = io::unit_close(kUnitCsv, "KEEP"); iostat != io::kOk) csv_failure(iostat, "PARCSV", file);
  }
}

void parwrt_reset_for_tests() {
  last_record() = LastRecord{};
  gff_reset_for_tests();
  par_tmd_reset_for_tests();
  csv_reset_for_tests();
}

}  // namespace tna
