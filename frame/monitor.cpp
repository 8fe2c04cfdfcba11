#include "frame/monitor.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr int kModelThermal = 1;
constexpr int kModelFluid = 2;
constexpr std::size_t kRealWidth = 22;
constexpr std::size_t kIntWidth = 10;

struct MonitorState {
  int file_unit = kUnitMonitor;  // -1 after a failed open
  bool opened = false;
  int model_type = kModelThermal;
  std::string file_name;
  std::uint64_t whole_bytes = 0;  // of the lines written whole so far
};

MonitorState& monitor() {
  static MonitorState s;
  return s;
}

std::string right_aligned(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

// True when value is a positive multiple of interval (interval >= 1).
bool positive_multiple(std::int32_t value, std::int32_t interval) { return value > 0 && value % interval == 0; }

// Writes one line and flushes it: the I/O status of the first step that failed.
int write_line(std::string_view line) {
  MonitorState& m = monitor();
  const std::string_view text = text_trimmed(line);
  const int written = io::unit_write_line(m.file_unit, text);
  const int flushed = io::unit_flush(m.file_unit);
  if (written != io::kOk) return written;
  if (flushed == io::kOk) m.whole_bytes += text.size() + 1;
  return flushed;
}

// Closes the file after a line that could not be written, and takes back
// what part of it reached the file (a full disk takes part of a line): the
// file ends with its last whole line.
void give_up_file(MonitorState& m) {
  io::unit_close(m.file_unit, "KEEP");
  std::error_code ignored;
  if (std::filesystem::file_size(m.file_name, ignored) > m.whole_bytes)
    std::filesystem::resize_file(m.file_name, m.whole_bytes, ignored);
}

// The message of a failed write: the file and the system's reason, what was
// being written and the I/O status.
std::string write_failure_text(int iostat, std::string_view action) {
  std::string text = "Cannot write the progress-monitor file " + monitor().file_name;
  if (const std::string reason = io::status_reason(iostat); !reason.empty()) text += ": " + reason;
  return text + "@" + std::string(action) + "@" + std::string(kIoRunTimeName) + " I/O error =" + right_int(iostat, 5);
}

// A line that could not be written: the file is given up (no further line,
// no last line glued to a row cut short; the part of the row that reached
// the file taken back) and the run ends with exit status 1.
[[noreturn]] void write_failure(int iostat, std::string_view action, std::string_view routine) {
  MonitorState& m = monitor();
  m.opened = false;
  give_up_file(m);  // what it still holds cannot be written either
  fatal_message(write_failure_text(iostat, action), 1, routine);
}

void write_checked(std::string_view line, std::string_view action, std::string_view routine) {
  if (const int iostat = write_line(line); iostat != io::kOk) write_failure(iostat, action, routine);
}

void write_row(std::string_view status) {
  const bool fluid = monitor().model_type == kModelFluid;
  std::string row;
  addstrtolist(row, ZDAYTM());
  addstrtolist(row, status);
  addstrtolist(row, cc_text(GLOC.MODULE));
  addstrtolist(row, right_aligned(text_trimmed(cc_text(GLOC.SOLVER)), 6));
  addrealdptolist(row, GLOR.TIMEN);
  addrealdptolist(row, GLOR.TIMEND);
  addrealdptolist(row, GLOR.DTIMEU);
  addinttolist(row, GLOI.STEPCT);
  addinttolist(row, GLOI.LOOPCT);
  addinttolist(row, GLOI.NLOOP);
  if (fluid) {
    addinttolist(row, GLOI.SUMTHL);
    addinttolist(row, GLOI.NLOOPT);
    addinttolist(row, GLOI.SUMFLL);
    addinttolist(row, GLOI.NLOOPH);
  }
  addrealdptolist(row, GLOR.RELXCC);
  addrealdptolist(row, GLOR.RELXCA);
  if (fluid) {
    addrealdptolist(row, GLOR.FRLXCC);
    addrealdptolist(row, GLOR.FRLXCA);
    addrealdptolist(row, GLOR.RELXMC);
    addrealdptolist(row, GLOR.RELXMA);
  }
  addrealdptolist(row, GLOR.ENBNDM);
  addrealdptolist(row, GLOR.INBNDM);
  addrealdptolist(row, GLOR.ENBALA);
  addrealdptolist(row, GLOR.INBALA);
  addrealdptolist(row, GLOR.ENBALR);
  addrealdptolist(row, GLOR.INBALR);
  write_checked(row, "Writing a row of the progress monitor", "prm_Update");
}

bool solver_is_steady() { return text_trimmed(cc_text(GLOC.SOLVER)).starts_with("SS"); }

}  // namespace

void addstrtolist(std::string& row, std::string_view field) {
  if (row.empty()) {
    row.assign(field);
    return;
  }
  row.resize(text_trim_len(row));
  row += ',';
  row += field;
}

void addinttolist(std::string& row, std::int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  std::string text(buf);
  if (text.size() > kIntWidth) text.assign(kIntWidth, '*');
  addstrtolist(row, right_aligned(text, kIntWidth));
}

void addrealdptolist(std::string& row, double value) {
  std::string text;
  if (value == 0.0 || SDUNDF(value)) {
    text = "0.000000000000000E+00";
  } else if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value > 0 ? "Infinity" : "-Infinity";
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.15E", value);
    text = buf;
  }
  addstrtolist(row, right_aligned(text, kRealWidth));
}

std::string prm_header(bool fluid) {
  std::string row;
  for (std::string_view name : {"RealTime", "Status", "MODULE", "SOLVER"}) addstrtolist(row, name);
  const auto real = [&row](std::string_view name) { addstrtolist(row, right_aligned(name, kRealWidth)); };
  const auto integer = [&row](std::string_view name) { addstrtolist(row, right_aligned(name, kIntWidth)); };
  real("TIMEN");
  real("TIMEND");
  real("DTIMEU");
  integer("STEPCT");
  integer("LOOPCT");
  integer("NLOOP");
  if (fluid) {
    integer("SUMTHL");
    integer("NLOOPT");
    integer("SUMFLL");
    integer("NLOOPH");
  }
  real("RELXCC");
  real("RELXCA");
  if (fluid) {
    real("FRLXCC");
    real("FRLXCA");
    real("RELXMC");
    real("RELXMA");
  }
  for (std::string_view name : {"ENBNDM", "INBNDM", "ENBALA", "INBALA", "ENBALR", "INBALR"}) real(name);
  return row;
}

void prm_open(std::string_view file_name) {
  MonitorState& m = monitor();
  m.model_type = FLAGS.NumFluidNodes != 0 ? kModelFluid : kModelThermal;
  m.file_name = std::string(text_trimmed(file_name));
  m.whole_bytes = 0;
  int status = 0;
  SOPSQ(file_name, "FORMATTED", "REPLACE", kUnitMonitor, status);
  if (status != 0) {
    m.file_unit = -1;
    m.opened = false;
    FAILUR();
  }
  m.file_unit = kUnitMonitor;
  m.opened = true;
  write_checked(prm_header(m.model_type == kModelFluid), "Writing the header of the progress monitor", "prm_open");
}

void prm_Update() {
  const MonitorState& m = monitor();
  if (!m.opened) return;
  const std::int32_t interval = GLOI.PRGFBK;
  if (interval < 1) return;
  const std::string_view block = text_trimmed(cc_text(GLOC.OPBLOK));
  if (block == "VARIABLES1") {
    if (!solver_is_steady()) return;
    bool due = positive_multiple(GLOI.LOOPCT, interval);
    if (m.model_type == kModelFluid) {
      due = due || positive_multiple(GLOI.SUMFLL, interval) || positive_multiple(GLOI.SUMTHL, interval);
    }
    if (due) write_row("   SOL");
  } else if (block == "VARIABLES2") {
    if (solver_is_steady() || !(GLOR.TIMEN < GLOR.TIMEND)) {
      write_row("   END");
    } else if (positive_multiple(GLOI.STEPCT, interval)) {
      write_row("   SOL");
    }
  } else {
    ERROR("prm_Update");
  }
}

void PRMUPD() { prm_Update(); }

void prm_close() {
  MonitorState& m = monitor();
  if (!m.opened) return;
  m.opened = false;  // before writing: a failure in here must not come back
  // The run is closing: a last line that cannot be written is reported and
  // ends the run with exit status 1, after the rest of the close-down.
  const int iostat = write_line(std::string(ZDAYTM().view()) + ",  EXIT");
  if (iostat != io::kOk) {
    give_up_file(m);
    SETERX(write_failure_text(iostat, "Writing the last line of the progress monitor"), 3, 2, "prm_close");
    note_close_down_failure();
    return;
  }
  int status = 0;
  SCLFIL("KEEP", m.file_unit, status);
  if (status != 0) note_close_down_failure();
}

bool prm_is_open() { return monitor().opened; }

void monitor_reset_for_tests() {
  if (monitor().opened) io::unit_close(monitor().file_unit, "KEEP");
  monitor() = MonitorState{};
}

}  // namespace tna
