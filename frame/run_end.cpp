#include "frame/run_end.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "frame/seams.hpp"
#include "runtime/clock.hpp"
#include "runtime/iostat.hpp"
#include "runtime/process.hpp"
#include "runtime/run_lock.hpp"
#include "runtime/stop_signals.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

constexpr JobinfRecord blank_jobinf() {
  JobinfRecord r{};
  for (char& c : r.RunDate) c = ' ';
  for (char& c : r.RunTime) c = ' ';
  for (char& c : r.ModelName) c = ' ';
  return r;
}

// Set on the first entry into the close-down.
bool& close_down_entered() {
  static bool entered = false;
  return entered;
}

// Set when a step of the close-down could not complete an output file.
bool& close_down_failed() {
  static bool failed = false;
  return failed;
}

struct FailureAccount {
  std::int64_t failures = 0;  // failure frames printed (severity 3, file errors)
  std::string first_failure;  // the problem of the first of them
  std::string fatal;          // the problem of the fatal message
  // Where those two frames were printed: with a listing per case, the
  // listing that holds them, not the one open at the end.
  std::string first_failure_output;
  std::string fatal_output;
  std::string warning;  // the problem of the first warning the line names
  std::string warning_output;
  std::string stopped;  // "stopped by signal SIGTERM at time 1200": a run stopped by a signal
  std::string stopped_output;
  bool fatal_seen = false;
  bool stop_line = false;
};

FailureAccount& failure_account() {
  static FailureAccount a;
  return a;
}

RunFailureCause*& active_cause() {
  static RunFailureCause* cause = nullptr;
  return cause;
}

// A message's text on one line: its parts joined by "; ", each trimmed,
// empty ones left out, its line breaks made blanks.
std::string one_line(std::string_view text) {
  std::string line;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find('@', from);
    std::string part(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    for (std::size_t nl = part.find("<NL>"); nl != std::string::npos; nl = part.find("<NL>", nl))
      part.replace(nl, 4, " ");
    const std::size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) {
      if (!line.empty()) line += "; ";
      line += part.substr(first, part.find_last_not_of(' ') - first + 1);
    }
    if (at == std::string_view::npos) return line;
    from = at + 1;
  }
}

// The first part of a message text ("problem@action@..."), its line breaks
// ("<NL>") made blanks and its blanks trimmed.
std::string problem_of(std::string_view text) {
  std::string p(text.substr(0, text.find('@')));
  for (std::size_t at = p.find("<NL>"); at != std::string::npos; at = p.find("<NL>", at)) p.replace(at, 4, " ");
  const std::size_t first = p.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return p.substr(first, p.find_last_not_of(' ') - first + 1);
}

std::string trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The file standard output is redirected to (its name alone when it lies in
// the current folder), else "standard output" (a terminal, a pipe, a
// device).
std::string standard_output_name() {
  const std::string path = stdout_file_path();
  return path.empty() ? "standard output" : path;
}

// Where the printed output went: the file unit 6 is connected to, else where
// standard output goes.
std::string output_name(int unit) {
  const std::string path = io::unit_path(unit);
  if (!path.empty()) return path;
  return unit == kUnitPrint ? standard_output_name() : "standard output";
}

std::string printed_output_name() { return output_name(kUnitPrint); }

// Where the problem that the line at the end names was printed; the printed
// output when the line names none.
std::string problem_output_name(int status) {
  const FailureAccount& a = failure_account();
  if (!a.stopped.empty() && status != 0) return a.stopped_output;
  if (a.fatal_seen && status != 0) return a.fatal_output;
  if (a.failures > 0) return a.first_failure_output;
  if (!a.warning.empty()) return a.warning_output;
  return printed_output_name();
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

JobinfRecord JOBINF = blank_jobinf();
PrtinfRecord PRTINF{};

std::int32_t& PrtinfRecord::operator()(int k) {
  switch (k) {
    case 1: return LinesPerPage;
    case 2: return LinesUsed;
    case 3: return OutputUnit;
    case 4: return NextPage;
    case 5: return Reserved5;
    case 6: return Reserved6;
    default: ERROR("PRTINF");
  }
}

std::int32_t PrtinfRecord::operator()(int k) const { return const_cast<PrtinfRecord&>(*this)(k); }

FixedText<17> ZDAYDT() {
  static constexpr std::string_view kMonths[12] = {"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
  const LocalDateTime now = local_now();
  const int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  const int y = now.year < 0 ? 0 : now.year % 10000;
  char year[16];
  std::snprintf(year, sizeof year, "%04d", y);
  std::string text = two_digits(now.day % 100);
  text += ' ';
  text += text_padded(kMonths[month - 1], 9);
  text += ' ';
  text += year;
  return FixedText<17>(text);
}

FixedText<8> ZDAYTM() {
  const LocalDateTime now = local_now();
  return FixedText<8>(two_digits(now.hour % 100) + ":" + two_digits(now.minute % 100) + ":" +
                      two_digits(now.second % 100));
}

void SLDINA(std::string_view model_name) {
  text_assign(cc_text(JOBINF.RunDate), ZDAYDT());
  text_assign(cc_text(JOBINF.RunTime), ZDAYTM());
  text_assign(cc_text(JOBINF.ModelName), model_name);
}

void SLDINB() {
  PRTINF = PrtinfRecord{};
  PRTINF.LinesPerPage = 60;
  PRTINF.LinesUsed = 1;
  PRTINF.OutputUnit = kUnitPrint;
  PRTINF.NextPage = 1;
}

void LFIN(int dump_unit, int state_unit, int parameter_unit) {
  int status = 0;
  SCLFIL("DELETE", dump_unit, status);
  SCLFIL("KEEP", parameter_unit, status);
  SCLFIL("DELETE", state_unit, status);
}

void PROGCL() {
  if (close_down_entered()) end_run(1);
  close_down_entered() = true;
  print_held_back_messages();  // a run that ends inside a solution still counts them
  LFIN(kUnitDump, kUnitState, kUnitParameters);
  prm_close();
  const FrameSeams& seams = frame_seams();
  if (seams.acd_close) seams.acd_close();
  if (seams.hdf5_close) seams.hdf5_close();
  // Every file of the run is complete: another run may have the folder. A
  // run that ended before it wrote its monitor (a set-up that failed after
  // the lock was taken) leaves no monitor file of its own making; one that
  // an earlier run left, or that another run holds, stays as it is.
  io::run_lock_release_unused();
}

void SUCCES() {
  // A signal noted during the run's last steps stops it all the same.
  stop_at_signal();
  PROGCL();
  EEXIT(close_down_failed() ? 1 : 0);
}

void note_close_down_failure() { close_down_failed() = true; }

void FAILUR() {
  PROGCL();
  EEXIT(1);
}

void EEXIT(int code) { end_run(code); }

RunFailureCause::RunFailureCause() : previous_(active_cause()) { active_cause() = this; }
RunFailureCause::~RunFailureCause() { active_cause() = previous_; }

void note_run_failure(RunFailure kind, std::string_view text, int unit) {
  FailureAccount& a = failure_account();
  switch (kind) {
    case RunFailure::Failure:
      if (RunFailureCause* cause = active_cause(); cause != nullptr && cause->text_.empty()) {
        cause->text_ = one_line(text);
      }
      if (a.failures++ == 0) {
        a.first_failure = problem_of(text);
        a.first_failure_output = output_name(unit);
      }
      break;
    case RunFailure::Fatal:
      if (!a.fatal_seen) {
        a.fatal = problem_of(text);
        a.fatal_output = output_name(unit);
      }
      a.fatal_seen = true;
      break;
    case RunFailure::Stop: a.stop_line = true; break;
    case RunFailure::Warning:
      if (a.warning.empty()) {
        a.warning = problem_of(text);
        a.warning_output = output_name(unit);
      }
      break;
  }
}

std::string run_end_line(int status, std::string_view model_name, std::string_view printed_output) {
  const FailureAccount& a = failure_account();
  if (a.stop_line || (status == 0 && a.failures == 0 && a.warning.empty())) return {};
  std::string line = trimmed(model_name);
  if (line.empty()) line = "model";
  line += ": exit status " + std::to_string(status);
  if (status == 0) {
    if (a.failures > 0)
      line += " with " + std::to_string(a.failures) + (a.failures == 1 ? " failure message" : " failure messages");
    if (!a.warning.empty()) line += "; warning: " + a.warning;
  } else if (!a.stopped.empty()) {
    line += ": " + a.stopped + (close_down_failed() ? "; not every output could be completed" : "; outputs closed");
  } else {
    const std::string& problem = a.fatal_seen ? a.fatal : a.first_failure;
    if (!problem.empty()) line += ": " + problem;
  }
  line += " (printed output: " + std::string(printed_output) + ")";
  return line;
}

void stop_at_signal() {
  const int signal = stop_signal();
  if (signal == 0 || close_down_entered()) return;
  FailureAccount& a = failure_account();
  std::string when;
  if (std::isfinite(GLOR.TIMEN)) {
    char time[32];
    std::snprintf(time, sizeof time, "%.10G", GLOR.TIMEN);
    when = std::string(" at time ") + time;
  }
  const std::string name = stop_signal_name(signal);
  a.stopped = "stopped by signal " + name + when;
  a.stopped_output = printed_output_name();
  SETERX("Run stopped by signal " + name + "@Stopping the run" + when +
             "@Every output is closed; a results file holds the time slices written before the stop",
         3, 1, "stop_at_signal");
  FAILUR();
}

void end_run(int status) {
  // A copy: the handler may replace the seams (a test resetting the frame).
  const std::function<void(int)> handler = frame_seams().run_end;
  if (handler) handler(status);
  io::units_flush_all();
  // Printed output that could not be written in full (a full disk) is lost
  // output: the run does not end with exit status 0, and the line says so.
  std::string output = problem_output_name(status);
  std::string lost;
  if (const int printed = io::printed_output_failure(&lost); printed != io::kOk) {
    if (status == 0) status = 1;
    // The file that lost it: unit 6's, else the one standard output went to.
    output += "; " + (lost.empty() ? standard_output_name() : lost) + " not written in full";
    if (const std::string reason = io::status_reason(printed); !reason.empty()) output += ": " + reason;
  }
  const std::string_view job = cc_text(JOBINF.ModelName);
  const std::string line = run_end_line(status, trimmed(job).empty() ? gfl_getmodelname() : job, output);
  if (!line.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  process_exit(status);
}

void frame_reset_for_tests() {
  io::units_reset();
  io::printed_output_failure_reset();
  io::run_lock_release();
  close_down_entered() = false;
  close_down_failed() = false;
  reset_frame_seams();
  reset_model_blocks();
  JOBINF = blank_jobinf();
  PRTINF = PrtinfRecord{};
  flags_reset_for_tests();
  cc_reset_for_tests();
  gar_reset_for_tests();
  messages_reset_for_tests();
  monitor_reset_for_tests();
  failure_account() = FailureAccount{};
  stop_signals_reset();
}

}  // namespace tna
