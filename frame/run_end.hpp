// Job and print-state records, date and time texts, and the end of the run:
// SUCCES (exit 0) and FAILUR (exit 1) through the close-down PROGCL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/text.hpp"

namespace tna {

// JOBINF, 49 characters: run date (17), time of day (8), model name (24).
struct JobinfRecord {
  char RunDate[17];
  char RunTime[8];
  char ModelName[24];
};
static_assert(std::is_standard_layout_v<JobinfRecord> && sizeof(JobinfRecord) == 49);
extern JobinfRecord JOBINF;

// PRTINF, 6 integers: lines per page, lines used on the current page, unit of
// the printed output, number of the next page, two reserved words.
struct PrtinfRecord {
  std::int32_t LinesPerPage = 0;
  std::int32_t LinesUsed = 0;
  std::int32_t OutputUnit = 0;
  std::int32_t NextPage = 0;
  std::int32_t Reserved5 = 0;
  std::int32_t Reserved6 = 0;
  std::int32_t& operator()(int k);  // 1..6
  std::int32_t operator()(int k) const;
};
static_assert(std::is_standard_layout_v<PrtinfRecord> && sizeof(PrtinfRecord) == 6 * sizeof(std::int32_t));
extern PrtinfRecord PRTINF;

// "05 May       2026": two-digit day, month name padded to 9, four-digit year.
FixedText<17> ZDAYDT();
// "hh:mm:ss" of the current local time.
FixedText<8> ZDAYTM();
// JOBINF := date, time, model name (cut or blank-padded to 24).
void SLDINA(std::string_view model_name);
// PRTINF := (60, 1, 6, 1, 0, 0).
void SLDINB();

// ---- end of run ----
// Every end of the process passes through end_run: it calls the run-end seam
// (frame_seams().run_end, default process_exit) and exits with the status
// should a replacement return. A test's replacement throws RunEnded so that a
// fatal path can be asserted in-process.
struct RunEnded {
  int status = 1;
};
[[noreturn]] void end_run(int status);

// Closes the run once: the counts of the messages held back so far
// (print_held_back_messages), LFIN(4, 2, 3), prm_close, the ACD close, the HDF5 close
// (the close steps of frame_seams()).
// A second entry (a fatal report from inside the close-down) ends the process
// at once with exit status 1.
void PROGCL();
// Closes the dump unit (DELETE), the parameter-case unit (KEEP) and the state
// unit (DELETE); units that are not open are left alone.
void LFIN(int dump_unit, int state_unit, int parameter_unit);
[[noreturn]] void SUCCES();  // PROGCL, exit status 0 (1 after a failed close step)
[[noreturn]] void FAILUR();  // PROGCL, exit status 1
// A step of the close-down that failed after printing its message (an output
// file that could not be completed): the run goes on closing and then ends
// with exit status 1, also through SUCCES.
void note_close_down_failure();
[[noreturn]] void EEXIT(int code);

// ---- a run stopped by a signal (runtime/stop_signals.hpp) ----
// A safe point of the run: every block routine's return, and the run's end
// (SUCCES). When SIGTERM, SIGINT or SIGHUP was noted, the run ends there: a
// failure message in the printed output ("Run stopped by signal SIGTERM"), the
// close-down (every output closed, the results files whole up to their last
// slice), exit status 1, and the line on standard error says so:
//   "<model>: exit status 1: stopped by signal SIGTERM at time <TIMEN>; outputs
//   closed (printed output: <file>)".
// Nothing when no signal was noted or the close-down has begun.
void stop_at_signal();

// ---- the line on standard error at the end of the run ----
// The printed output is where messages go; a user who reads only the
// terminal learns from one line on standard error that a run failed or
// printed failures. The messages report their failures here as they print
// them; an internal stop reports that it has written its own line. A
// warning that a normal end would otherwise hide (nothing was computed) is
// named by the line too.
enum class RunFailure { Failure, Fatal, Stop, Warning };
// `unit`: where the message is printed (the line names that file).
void note_run_failure(RunFailure kind, std::string_view text, int unit = 6);
// The line for a run ending with `status` (no line break): empty when the
// status is 0 and no failure was printed, or when an internal stop wrote its
// own line. Otherwise "<model>: exit status <s>: <problem> (printed output:
// <file>)", the problem being the first part of the fatal message, or of the
// first failure when there was no fatal one, or for a run stopped by a
// signal "stopped by signal <name> at time <t>; outputs closed" (when a step
// of the close-down failed, "...; not every output could be completed");
// or, for a status 0, "<model>: exit status 0 with <n> failure message(s)
// (printed output: <file>)",
// where a noted warning adds "; warning: <its problem>" after the count (or
// after the status, without failures).
// At the end of the run <file> is where the problem the line names was
// printed (with a listing per case, the listing that holds it), else where
// the printed output goes. Printed output that could not be written in full
// (runtime/units.hpp, printed_output_failure) turns an exit status 0 into 1,
// and <file> is followed by "; <the file> not written in full: <the
// system's reason>".
std::string run_end_line(int status, std::string_view model_name, std::string_view printed_output);

// A piece of work that ends with a fatal report of its own after a failure
// message has said what went wrong (the model load: "Error in reading model
// ..." after the frame that names the list, the array and its fault) keeps
// one of these while it works, so that the line names that fault too: the
// first failure message printed since it was made or last restarted is the
// cause, and text() gives that message's text, its parts ("@") joined by
// "; " and its line breaks ("<NL>") made blanks; empty when none was
// printed. One lives at a time: the latest made counts.
class RunFailureCause {
 public:
  RunFailureCause();
  ~RunFailureCause();
  RunFailureCause(const RunFailureCause&) = delete;
  RunFailureCause& operator=(const RunFailureCause&) = delete;
  void restart() { text_.clear(); }
  const std::string& text() const { return text_; }

 private:
  friend void note_run_failure(RunFailure kind, std::string_view text, int unit);
  std::string text_;
  RunFailureCause* previous_;
};

// Resets all state the frame owns (records, control constants, global arrays,
// message counters, monitor, the frame's seams, the model's blocks, the
// close-down guard, units), for tests.
void frame_reset_for_tests();

}  // namespace tna
