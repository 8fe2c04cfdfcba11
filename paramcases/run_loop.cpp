#include "paramcases/run_loop.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/print_records.hpp"
#include "output/tmd_file.hpp"
#include "paramcases/case_file.hpp"
#include "paramcases/csv.hpp"
#include "paramcases/gff.hpp"
#include "paramcases/par_tmd.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "paramcases/statements.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/run_setup.hpp"
#include "store/state_file.hpp"

namespace tna {

namespace {

constexpr std::size_t kTypeLength = 8;
constexpr std::size_t kTitleLength = 24;
constexpr std::size_t kOverlongMessageLength = 150;
constexpr std::int32_t kFormatRefused = 9;

void loop_failure(std::int32_t status, std::string_view text) { par_message(text, 3, status, "PARAMX"); }

void overlong_failure(std::int32_t status, std::string_view line, std::size_t limit = kParLineLength) {
  const ParMessageLine at(par_lines_read());
  const std::string text =
      "Parameter Case file line longer than " + std::to_string(limit) + " characters@" + std::string(line);
  loop_failure(status, std::string_view(text).substr(0, kOverlongMessageLength));
}

// The file's name as the run opened it.
std::string par_file_name(int unit) {
  const std::string name = io::unit_path(unit);
  return name.empty() ? std::string("<stem>.PAR") : name;
}

// What the file lacks when it ends where a record should stand: the
// options record (status 1) or a first case (status 3).
std::string missing_record_text(std::int32_t status, int unit) {
  if (status == 1) {
    return "Parameter Case file " + par_file_name(unit) +
           " holds no $PARAMETERS record@The file is empty or holds only blank and comment lines; its first "
           "significant line must be $PARAMETERS, with any options";
  }
  return "Parameter Case file " + par_file_name(unit) +
         " holds no case@Its $PARAMETERS record is followed by no case header: write one or more cases, each "
         "starting with !INITIAL or !FINAL";
}

void read_failure(std::int32_t status, int iostat, std::string_view line, int unit) {
  if (iostat == io::kRecordTooLong) return overlong_failure(status, line, kParMaxLineLength);
  if (iostat == io::kFileTooLarge) {
    return loop_failure(status, "Parameter Case file " + par_file_name(unit) + " is larger than " +
                                    std::to_string(kParMaxFileBytes) +
                                    " bytes@The run reads the whole file before it starts and holds it; split its "
                                    "cases over several files and runs");
  }
  if (iostat == io::kEnd) return loop_failure(status, missing_record_text(status, unit));
  loop_failure(status, "Error reading from Parameter Case file@ " + std::string(kIoRunTimeName) + " I/O error " +
                           right_int(iostat, 4));
}

// Reads lines until one squeezes to a text that is not empty; the quote state
// carries from line to line. I/O status of the last read.
int read_significant(int unit, std::int32_t& quote, ParRecord& record, std::string& raw) {
  ParLine line;
  LoopGuard guard("PARAMX");
  for (;;) {
    guard.tick();
    const std::int32_t start_quote = quote;
    const int iostat = read_par_line(unit, start_quote, line);
    raw = line.text.str();
    if (iostat != io::kOk) return iostat;
    SDBLKH(line.text.view(), quote, record.text, record.length);
    record.overlong = line.overlong;
    if (record.length > 0 || record.overlong) return iostat;
  }
}

// How many cases the file holds, counted as the case loop meets them: the
// first significant line after the options record is the first case's
// header, and every later line whose first character other than a blank is
// "!" starts another (PARRD). The count ends where a line cannot be read,
// as the loop does. `beyond`: the line of the first case beyond the most a
// run takes (0 when there is none). The file is rewound for the loop.
struct CaseCount {
  std::int64_t cases = 0;
  std::int64_t beyond = 0;
};

CaseCount count_cases(int unit) {
  CaseCount c;
  ParLine line;
  ParRecord record;
  std::int32_t quote = 0;
  bool options = false;
  LoopGuard guard("PARAMX");
  for (;;) {
    guard.tick();
    if (c.cases == 0) {
      // Up to the first header the lines are read as read_significant does.
      if (read_par_line(unit, quote, line) != io::kOk) break;
      SDBLKH(line.text.view(), quote, record.text, record.length);
      if (record.length == 0 && !line.overlong) continue;
      if (options) c.cases = 1;
      options = true;
      continue;
    }
    if (read_par_line(unit, 0, line) != io::kOk) break;
    const std::string_view raw = line.text.view();
    const std::size_t p = raw.find_first_not_of(kBlank);
    if (p == std::string_view::npos || raw[p] != '!') continue;
    if (++c.cases == kMaxParameterCases + 1) c.beyond = par_lines_read();
  }
  par_rewind();
  return c;
}

// The type of a squeezed case header: its text before the first "=", cut or
// padded to 8 characters.
std::string case_type(std::string_view header) { return text_padded(header.substr(0, header.find('=')), kTypeLength); }

// Whether the type is one of the two; reported (status 5) when it is not.
bool known_case_type(const std::string& type) {
  if (text_equal(type, "!INITIAL") || text_equal(type, "!FINAL")) return true;
  loop_failure(5, "Unrecognised Parameter Case type@" + type +
                      "@A case header is !INITIAL or !FINAL, in upper case, optionally followed by its title: "
                      "!INITIAL='HOT CASE'");
  return false;
}

// The title a case header gives the case (PARNAM): blank without "=", else
// the text in single quotes after it (par_case_title); a title without
// quotes leaves `title` as it was (error 1, reported when `report` is set).
void case_title(std::string_view header, TextRef title, std::int32_t& error, bool report) {
  error = 0;
  const std::size_t equals = header.find('=');
  if (equals == std::string_view::npos) {
    text_blank(title);
  } else {
    par_case_title(header.substr(equals + 1), title, error, report);
  }
}

// Judges the whole file before the base run, wherever no block needs to run,
// so that a mistake in its last case does not wait for the runs before it.
// Judged here, for every case: the header's type, every statement's command
// and shape, its reference (it must select or name something) and its value
// (it must be read by the reader its target takes, and be a value the target
// may hold whatever the model's present values, such as a negative C), and
// the order of the abscissae of a function of one variable it changes, on
// the array's values as the cases would leave them (an "!INITIAL" case
// changes the array as loaded, a "!FINAL" one what the cases before it left:
// par_judged_arrays). The appliers change nothing of the model meanwhile
// (ParJudging) and PARRD echoes nothing.
// Judged in the case, when its statements are applied for real: what depends
// on values that the model's blocks or the cases before may set (a "!FINAL"
// case starts from what the previous run left, an "!INITIAL" one from the
// loaded state after the initial block): a SCALE against the values it
// multiplies, undefined values, the temperature rule against TABS, status
// letters against the present ones, VQ of humid air, a character constant's
// present length, the order of an array's abscissae against the values the
// blocks left; and a title without quotes, which the case reports and
// runs on. References by label or by a character constant are resolved from
// the texts as loaded; after a statement that changes a label or a character
// constant, one of them that selects nothing is left to its case. The file is
// read from after its options record;
// status 0 when it passes, else that of the loop (3 no case, 5 a bad case type)
// or the number of statements that failed. `titles`: the title each case
// runs under, in file order: as case_title gives them, from "ORIGINAL" on,
// and a header that keeps the title keeps the one a statement of a case
// before it set (CHANGE PARNAM), as the runs do.
std::int32_t judge_cases(int par_unit, std::int32_t quote, std::vector<std::string>& titles) {
  const ParJudging judging;
  FixedText<kTitleLength> title("ORIGINAL");
  ParRecord record;
  std::string raw;
  const int iostat = read_significant(par_unit, quote, record, raw);
  if (iostat != io::kOk) {
    read_failure(3, iostat, raw, par_unit);
    return 3;
  }
  std::int32_t failed = 0;
  LoopGuard guard("PARAMX");
  for (;;) {
    guard.tick();
    if (record.overlong) {
      overlong_failure(3, record.text.view());
      return 3;
    }
    {
      const ParMessageLine at(par_lines_read());  // the header is the last line read
      const std::string_view header = record.text.view().substr(0, static_cast<std::size_t>(record.length));
      const std::string type = case_type(header);
      if (!known_case_type(type)) return 5;
      // An "!INITIAL" case changes the arrays as loaded, a "!FINAL" one
      // what the cases before it left.
      if (text_equal(type, "!INITIAL")) par_judging_restart_arrays();
      std::int32_t title_error = 0;  // the case reports it, and runs under the title before
      case_title(header, title.ref(), title_error, false);
      titles.push_back(title.str());
    }
    std::int32_t status = 0, end = 0;
    PARAMC(par_unit, PRTINF.OutputUnit, status, end, record);
    // A title the case sets (CHANGE PARNAM) is kept by the cases after it
    // whose header gives none in quotes.
    if (const std::optional<std::string> set = par_judging_take_title(); set.has_value()) {
      text_assign(title.ref(), *set);
    }
    failed += status;
    if (end != 0) return failed;
  }
}

std::string stem_of(std::string_view model_name) {
  const std::string_view first8 = model_name.substr(0, 8);
  return std::string(first8.substr(0, first8.find(kBlank)));
}

}  // namespace

void write_case_banner(int unit, std::int32_t case_number, std::string_view type, std::string_view title) {
  const std::string hashes(40, '#');
  print_detail::write_records(unit,
                              "(1X,A/1X,'#',38X,'#'/1X,'# Parameter Case No.: ',I5,12X,'#'/1X,'# Type: ',A8,23X,'#'/"
                              "1X,'# Title: ',A24,6X,'#'/1X,'#',38X,'#'/1X,A//)",
                              {std::string_view(hashes), case_number, text_padded(type, kTypeLength),
                               text_padded(title, kTitleLength), std::string_view(hashes)});
}

namespace {

// What the run loop's preparation leaves for the runs: whether it was made,
// the two options that decide which runs take place and which files they
// name, and the title each case runs under.
struct Prepared {
  bool done = false;
  std::int32_t check = 0;
  std::int32_t parmonly = 0;
  std::vector<std::string> titles;
};

Prepared& prepared() {
  static Prepared p;
  return p;
}

// Everything the run loop does before the base run, once per program run:
// the records reset, and with a parameter-case file the file read whole and
// held (every later read takes its lines from that text), its cases counted, its
// options record read, FORMAT checked for the GFF file and, without CHECK,
// the whole file judged. The held text is then rewound for the runs. Status as
// PARAMX's (0 when the runs may start).
std::int32_t prepare_cases(std::int32_t par_present, int par_unit) {
  Prepared& p = prepared();
  p = Prepared{};
  text_blank(PARCHR.csv_list());
  text_blank(PARCHR.file_base());
  text_blank(PARCHR.gff_list());
  for (int k : {1, 2, 3, 4, 6}) PARNUM(k) = 0;
  par_lines_reset();
  gcc_setparnam("ORIGINAL");
  if (par_present == 0) {
    p.done = true;
    return 0;
  }
  std::int32_t quote = 0;
  ParRecord record;
  std::string raw;
  // The file is read once, here, and the runs take their cases from the
  // text judged, whatever becomes of the file while they run.
  if (const int iostat = par_hold_file(par_unit); iostat != io::kOk) {
    read_failure(1, iostat, raw, par_unit);
    return 1;
  }
  // A file of more cases than a run takes is refused before anything runs.
  const CaseCount cases = count_cases(par_unit);
  const int iostat = read_significant(par_unit, quote, record, raw);
  if (iostat != io::kOk) {
    read_failure(1, iostat, raw, par_unit);
    return 1;
  }
  if (record.overlong) {
    overlong_failure(1, raw);
    return 1;
  }
  {
    const ParMessageLine at(par_lines_read());
    par_options_line() = par_lines_read();
    std::int32_t st = 0;
    PAROPT(record.text.view(), p.check, p.parmonly, PARNUM(6), PARNUM(3), PARNUM(1), PARNUM(4), PARNUM(7), PARNUM(5),
           PARCHR.csv_list(), PARCHR.gff_list(), PARCHR.tmd_list(), st);
    if (st != 0) return st;
    // The GFF file's numbers are written with FORMAT: a value that cannot be
    // is refused before anything runs.
    if (PARNUM(4) != 0 && !gff_value_format(cc_text(GLOC.FORMAT))) {
      loop_failure(kFormatRefused, gff_format_refusal(cc_text(GLOC.FORMAT)));
      return kFormatRefused;
    }
  }
  // The CSV file's items are resolved as its first file heads them, from the
  // model as loaded (no block has run when the first run opens it): a list
  // that cannot be headed is refused before anything runs, with PARHDC's
  // reports and status.
  if (PARNUM(3) != 0) {
    std::int32_t csv = 0;
    par_judge_csv_list(PARCHR.csv_list().view(), 1, csv);
    if (csv != 0) return csv;
  }
  if (cases.cases > kMaxParameterCases) {
    const ParMessageLine at(cases.beyond);  // the header of the first case too many
    loop_failure(4, "Too many parameter cases in a single run: the file holds " + std::to_string(cases.cases) +
                        "@Only " + std::to_string(kMaxParameterCases) +
                        " allowed; nothing has run. Split the cases over several files and runs");
    return 4;
  }
  // The whole file is judged before anything runs (CHECK judges it case by
  // case instead, reporting every case).
  if (p.check == 0) {
    if (const std::int32_t judged = judge_cases(par_unit, quote, p.titles); judged != 0) return judged;
  }
  // The runs read the held text again from its options record on.
  par_rewind();
  p.done = true;
  return 0;
}

// The per-case files the runs will open, by the writers' own names: for
// every run that takes place (the base run unless PARMONLY, then each case
// under the title its header gives) its listing, its CSV file, and the first
// of its GFF and TMD files, as the options ask, in the order of their
// opening; a TMD file with the suffix of the copy that compresses it.
void add_case_outputs(std::string_view stem, const Prepared& p, std::vector<RunOutputFile>& outputs) {
  const auto add_run = [&](std::int32_t case_number, std::string_view title) {
    const std::string base = par_file_base(stem, case_number, title);
    if (PARNUM(6) != 0) outputs.push_back({std::string(unit_file_role(kUnitPrint)), par_listing_name(base)});
    if (PARNUM(3) != 0) {
      std::string csv = par_csv_name(stem, base, PARNUM(1), case_number, p.parmonly);
      if (!csv.empty()) outputs.push_back({std::string(unit_file_role(kUnitCsv)), std::move(csv)});
    }
    if (PARNUM(4) != 0) outputs.push_back({std::string(unit_file_role(kUnitGff)), gff_file_name(base, 1)});
    if (PARNUM(7) != 0) outputs.push_back({"Results file", par_tmd_file_name(base, 1), std::string(kTmdCopySuffix)});
  };
  if (p.check != 0) return;  // CHECK runs nothing and names no file
  if (p.parmonly == 0) add_run(0, "ORIGINAL");
  for (std::size_t k = 0; k < p.titles.size(); ++k) add_run(static_cast<std::int32_t>(k + 1), p.titles[k]);
}

void run_cases(std::int32_t par_present, std::string_view model_name, std::int32_t& status, int state_unit,
               int par_unit, int csv_unit) {
  status = 0;
  if (!prepared().done) {
    status = prepare_cases(par_present, par_unit);
    if (status != 0) return;
  }
  const Prepared p = std::move(prepared());
  prepared() = Prepared{};
  const std::int32_t check = p.check;
  const std::int32_t parmonly = p.parmonly;
  std::int32_t quote = 0;
  const int out_unit = PRTINF.OutputUnit;
  const std::string stem = stem_of(model_name);
  ParRecord record;
  std::string raw;

  const auto name_files = [&](std::int32_t case_number) {
    std::int32_t st = 0;
    PARFIL(parmonly, stem, PARNUM(1), case_number, PARNUM(3), PARCHR.csv_list(), PARCHR.file_base(),
           cc_text(GLOC.PARNAM), PARNUM(6), out_unit, csv_unit, st);
    return st;
  };

  // The file as prepared, read again from its options record on.
  if (par_present != 0) {
    const int iostat = read_significant(par_unit, quote, record, raw);
    if (iostat != io::kOk) {
      status = 1;
      return read_failure(status, iostat, raw, par_unit);
    }
    par_options_line() = par_lines_read();
  }
  if (check == 0 && parmonly == 0) {
    status = name_files(0);
    if (status != 0) return;
    model_blocks().IN0001();
    model_blocks().EXECTN();
  }
  if (par_present == 0) return;

  const int iostat = read_significant(par_unit, quote, record, raw);
  if (iostat != io::kOk) {
    status = 3;
    return read_failure(status, iostat, raw, par_unit);
  }
  // Under CHECK every case is read whatever the cases before it gave: the
  // run fails when any of them did.
  std::int32_t checked_failures = 0;

  LoopGuard guard("PARAMX");
  for (;;) {
    guard.tick();
    if (record.overlong) {
      status = 3;
      return overlong_failure(status, record.text.view());
    }
    const std::int32_t case_number = PARNUM(2) + 1;
    PARNUM(2) = case_number;
    if (case_number > kMaxParameterCases) {
      status = 4;
      return loop_failure(status, "Too many parameter cases in a single run@Only 9999 allowed");
    }
    const std::string_view header = record.text.view().substr(0, static_cast<std::size_t>(record.length));
    const std::string type = case_type(header);
    std::int32_t title_error = 0;
    {
      const ParMessageLine at(par_lines_read());  // the header is the last line read
      // A title without quotes: the case goes on (under CHECK it counts as a
      // failure).
      case_title(header, cc_text(GLOC.PARNAM), title_error, true);
      if (!known_case_type(type)) {
        status = 5;
        return;
      }
    }
    const bool initial = text_equal(type, "!INITIAL");
    if (check == 0) {
      status = name_files(case_number);
      if (status != 0) return;
    }
    PRPAGE();
    write_case_banner(out_unit, case_number, type, cc_text(GLOC.PARNAM));

    // Under CHECK too an "!INITIAL" case is judged from the loaded state, as
    // it runs from it; no block runs there.
    bool restore_failed = false;
    if (initial) {
      const FixedText<kTitleLength> title = gcc_getparnam();
      RSTCOM(state_unit, status);
      gcc_setparnam(title.view());
      if (status != 0) {
        restore_failed = true;
        SETERX(state_file_failure_text(false, state_unit,
                                       "Restoring the model state for parameter case " + std::to_string(case_number)),
               3, 6, "PARAMX");
      }
      // A state restored only in part is not run on.
      if (status == 0 && check == 0) {
        paramcase_seams().reset_case_state();
        model_blocks().IN0001();
      }
    }
    std::int32_t end = 0;
    if (status == 0 || check != 0) {
      PRTINF.LinesUsed = 1;
      PARAMC(par_unit, out_unit, status, end, record);
      if (status == 0 && check == 0) model_blocks().EXECTN();
    }
    if (check != 0) {
      checked_failures += status + (title_error != 0 ? 1 : 0) + (restore_failed ? 1 : 0);
      status = checked_failures;
    }
    if (end != 0) return;
    if (status != 0 && check == 0) return;
  }
}

}  // namespace

void par_prepare_run_loop(std::string_view model_name, int par_unit, std::vector<RunOutputFile>& outputs,
                          std::int32_t& status) {
  status = prepare_cases(1, par_unit);
  if (status == 0) add_case_outputs(stem_of(model_name), prepared(), outputs);
}

bool par_run_loop_checks_only() { return prepared().done && prepared().check != 0; }

void par_run_loop_reset_for_tests() { prepared() = Prepared{}; }

void PARAMX(std::int32_t par_present, std::string_view model_name, std::int32_t& status, int state_unit, int par_unit,
            int csv_unit) {
  run_cases(par_present, model_name, status, state_unit, par_unit, csv_unit);
  par_release_file();
  par_close_case_files();
}

}  // namespace tna
