// The frame shared by the transient solutions and their step services.
//
// A solution routine (no arguments) runs, in order:
//   SolutionFrame frame(kSlcrncTexts);            // MODULE, SOLVER, pointers noted
//   frame.check_times(1); frame.check_outint(2);  // TIMEO = TIMEND skips; OUTINT default and check
//   frame.check_required({{CcId::NLOOP, 3}, ...}); // first undefined constant: severity 4
//   frame.refuse_not_positive({{CcId::OUTINT, n}, ...}); // (fluid solutions) 0 or less: severity 4
//   frame.check_clock();                          // DTMAX and OUTINT must advance the time
//   frame.collect_events();                       // SGTEVT at the integer free pointer
//   frame.test_work_space(shortfall, 6);          // shortfall above 0: severity 4
//   ... carve blocks with frame.take_int / take_real ...
//   if (!frame.skipped()) { start, core, frame.finish_times(); }
// and the frame's destructor puts both free pointers back and blanks SOLVER
// unless it begins with "CY". The frame is the span over which repeated
// messages are counted (SolutionMessageScope, frame/messages.hpp): their count
// lines follow everything the solution printed.
//
// What the frame says is data: one SolutionTexts row per solution (its name,
// its SOLVER text, the severity of its TIMEND message, the wording of its
// messages and the texts it words literally). What differs per method in
// what it does stays with the method: its required and read constants and
// their message numbers, its work-space words, its start form (interval-first:
// SLCRNC, SLFWBK; stability-first: SLFRWD, SLGEAR, SLGRDJ, SLMODE) and its
// TIMEM rule, its callbacks per pass, the meaning of NLOOP, its rejection test
// and its counted limits. The services below take those as arguments rather
// than assuming the Crank-Nicolson choices.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/array.hpp"

namespace tna {

// MTDTST: bit value k is set in METHOD (MOD(METHOD, 2k) >= k).
bool MTDTST(std::int32_t k);

// SGTEVT: the numbers of the user arrays of type 5 or 6, ascending, into
// list(1 .. count) while count <= free_words; on overflow the message
// "<caller>: Insufficient dynamic core@Increase DYSTOR ..." (severity 4).
void SGTEVT(std::int64_t free_words, std::string_view caller, std::int32_t& count, Vec<std::int32_t> list,
            std::int32_t& status);

// LEVTIM: pulls `limit` back to the earliest event time strictly between lower
// and limit of the listed arrays (mode "OUTPUT": type 6 only; "TIMESTEP": 5 and
// 6). An array of two or more values whose interval is 0 or less, or not a
// number, is an unrecoverable error at once (ERROR("LEVTIM")); an array without
// values is skipped.
void LEVTIM(Vec<std::int32_t> list, std::string_view mode, std::int32_t count, double lower, double& limit);

// The clock of a solution. Times are 8-byte reals: far from 0 a short step
// added to a time gives the time back (TIMEO + DTMAX = TIMEO at TIMEO 1E20
// and DTMAX 60), and a solution whose steps or output times stop advancing
// never reaches TIMEND. Every loop of the library ends after kLoopGuardLimit
// passes, so a solution that needs more steps of DTMAX, or more output times
// of OUTINT, than that from TIMEO to TIMEND cannot end either. Both are
// refused (severity 4, message number kClockMessage in every solution), at
// the start by SolutionFrame::check_clock, during the run by
// refuse_stalled_step.
inline constexpr double kMostClockCounts = static_cast<double>(kLoopGuardLimit);
inline constexpr std::int32_t kClockMessage = 90;

// A step from `from` that was meant to be `step` long and ends at `to`: while
// `from` lies below TIMEND, an end that is not after `from` (a step the clock
// cannot resolve, or one that is not a number) ends the run with "<MODULE>:
// Time step does not advance the time@<time>, step = <step>@DTIMEI = ...,
// DTMIN = ..., DTMAX = ...". `time` names the time in the message ("TIMEO").
void refuse_stalled_step(double from, double to, double step, std::string_view time = "TIMEO");

// A control constant a solution requires, with the number of its message.
struct Required {
  CcId id;
  std::int32_t number;
};

// A message a solution words literally (misspellings and all): its number and
// its whole text. A work-space text holds nine blanks after "@An extra ",
// where the shortfall goes.
struct NumberedText {
  std::int32_t number;
  std::string_view text;
};

// The texts of one solution's frame. The messages are built from the routine's
// name and the wording below ("<routine>: TIMEND is not greater than TIMEO@...",
// "<routine>: Control constant <name> not specified@...", "<routine>:
// Insufficient work space@An extra <n> words needed..."), except those the
// solution words literally, which `literal` holds by message number.
struct SolutionTexts {
  std::string_view routine;            // MODULE, and the head of every message
  std::string_view solver;             // SOLVER while the solution runs, unless it begins with "CY"
  std::int32_t timend_severity;        // of "TIMEND is not greater than TIMEO"
  std::string_view outint_see;         // after "Default is TIMEND - TIMEO": ". See" or ", see"
  std::string_view work_space_needed;  // after the extra words, up to " User Manual description of $EXECUTION block"
  std::span<const NumberedText> literal = {};
  std::size_t text_length = 170;  // every frame message is blank-padded to it
};

// The wording most solutions share.
inline constexpr std::string_view kOutintCommaSee = ", see";
inline constexpr std::string_view kWorkSpaceCommaRecord = " words needed, increase DYSTOR on $EXECUTION record, see";

// The row of a thermal solution worded as most are: SOLVER "TRTH", a skipped
// solution when TIMEND is not greater than TIMEO (severity 3), and the
// shared wording above.
constexpr SolutionTexts thermal_solution_texts(std::string_view routine) {
  return {.routine = routine,
          .solver = "TRTH",
          .timend_severity = 3,
          .outint_see = kOutintCommaSee,
          .work_space_needed = kWorkSpaceCommaRecord};
}

// The values of a constant that a solution divides or damps by
// (refuse_not_finite_positive): finite numbers greater than 0; for DAMPM at
// least kLeastDampm (store/value_rules.hpp), below which its damping acts as
// 0. The refusal of another value: "<routine>: Control constant <name> must
// be a finite number greater than zero@<name> = <value>" (DAMPM: "... must
// be a finite number of at least 1.4901161193847656e-08@DAMPM = <value>"),
// the value as shown_value writes it.
bool finite_positive_value(std::string_view name, double value);
std::string finite_positive_refusal(std::string_view routine, std::string_view name, double value);

// The output and event times of a running solution.
struct StepTimes {
  double nominal_output = 0.0;
  double next_output = 0.0;
  Vec<std::int32_t> events;
  std::int32_t event_count = 0;
};

// One counted limit of a solution: its control constant, the steps that
// exceeded it, and the number of its "up to 10%" warning (the "more than 10%"
// warning has the next number). A solution that measures the limited
// quantity notes here the largest value met in a counted step, the item it
// was met at (a node or link number; 0 where none is noted) and the time.
struct LimitRow {
  std::string_view name;
  std::int64_t count = 0;
  std::int32_t first_number = 0;
  double largest = 0.0;
  std::int32_t largest_at = 0;
  double largest_time = 0.0;
};

// How a solution reports its limit warnings: "<method>: <name> exceeded in up
// to 10% of time steps" when count / steps < threshold, else "... in more than
// 10% of time steps", blank-padded to `width`, severity 2, under `reporter`.
struct LimitReport {
  std::string_view method;
  std::string_view reporter;
  std::size_t width;
  double threshold = 0.1;
};

class SolutionFrame {
 public:
  // MODULE := the routine; SOLVER := the row's SOLVER text unless it begins
  // with "CY". The frame keeps a copy of the row; the texts it names must
  // outlive the frame (rows are constants).
  explicit SolutionFrame(const SolutionTexts& texts);
  // Both free pointers back at their entry values; SOLVER blank unless "CY".
  ~SolutionFrame();
  SolutionFrame(const SolutionFrame&) = delete;
  SolutionFrame& operator=(const SolutionFrame&) = delete;

  // TIMEO or TIMEND undefined: noted as a required constant not specified
  // (below). Otherwise TIMEND below TIMEO ends the run (severity 4), the
  // message naming both values; TIMEO = TIMEND (or either not a number): the
  // row's severity, and the solution is to be skipped.
  void check_times(std::int32_t number);
  // OUTINT undefined: OUTINT := TIMEND - TIMEO with a severity-2 message
  // (nothing when TIMEO or TIMEND is undefined). Then, unless the solution is
  // skipped, an OUTINT that is not a finite number greater than zero ends the
  // run (severity 4), the message naming its value. Called after check_times.
  void check_outint(std::int32_t number);
  // Notes the undefined constants of the list. The notes of every check of
  // the solution end the run together (severity 4) at the first of
  // refuse_not_positive, check_clock or a skipped solution's skipped() test:
  // one undefined constant with "<routine>: Control constant <name> not
  // specified@See User Manual ..." and its number; more, or TIMEO or TIMEND,
  // with one message that names them all and says where they are given, the
  // number of the first.
  void check_required(std::initializer_list<Required> constants);
  // The first constant of the list whose value is not above 0 ends the run
  // with "<routine>: Control constant <name> must be greater than zero"
  // (severity 4). A DTIMEI that is not a number passes: the step clamps give
  // it a meaning (check_outint has refused an OUTINT that is not a finite
  // number greater than zero already). A skipped solution
  // refuses nothing and takes back an OUTINT that check_outint defaulted
  // (TIMEND - TIMEO, never above 0 then), so that none of 0 or less outlives
  // it.
  void refuse_not_positive(std::initializer_list<Required> constants);
  // Unless the solution is skipped, the first constant of the list that is
  // not a finite number greater than 0 (0, negative, infinite or not a
  // number; DAMPM below kLeastDampm too: finite_positive_value) ends the run
  // with "<routine>: Control constant <name> must be a finite number greater
  // than zero@<name> = <value>" (severity 4; finite_positive_refusal), as
  // check_outint words it. For the constants a solution divides or damps by
  // (DAMPM), which no value of 0 or less, and no value that is not a number,
  // gives a meaning. Called after check_required has noted them (an undefined
  // one is reported as not specified first).
  void refuse_not_finite_positive(std::initializer_list<Required> constants);
  // Unless the solution is skipped, a clock that cannot run from TIMEO to
  // TIMEND ends the run (severity 4, kClockMessage), the message naming the
  // constant and the times: a DTMAX that does not advance TIMEO or that
  // TIMEND gives back (TIMEO + DTMAX not after TIMEO, TIMEND - DTMAX not
  // before TIMEND; a DTMAX of 0 or less too) or that needs more than
  // kMostClockCounts steps; the same for OUTINT and the output times. A DTMAX
  // that is not a number (undefined) bounds no step and is not checked here.
  // Called after the checks of the constants themselves.
  void check_clock();
  // SGTEVT at the integer free pointer; the pointer moves past the list.
  void collect_events();
  // Words missing for `words` more at the integer or the real free pointer:
  // free pointer + words - LenDynamicCore (0 or less: they fit). 64 bits.
  static std::int64_t int_shortfall(std::int64_t words);
  static std::int64_t real_shortfall(std::int64_t words);
  // A shortfall above 0 ends the run with the work-space message.
  void test_work_space(std::int64_t shortfall, std::int32_t number);
  // Blocks carved at the free pointers (after the test above).
  Vec<std::int32_t> take_int(std::int64_t n);
  Vec<double> take_real(std::int64_t n);

  bool skipped() {
    if (skipped_) report_unspecified();
    return skipped_;
  }
  std::string_view routine() const { return texts_.routine; }
  StepTimes& times() { return times_; }

  // Interval-first start (steps 1-6): output times, DTIMEU, TIMEN split into
  // two equal steps when the doubled step passes one; TIMEM := TIMEO, or the
  // step's midpoint when timem_midpoint.
  void interval_first_start(bool timem_midpoint);
  // V10001, SSNCNT, S5CSGM.
  static void start_services();
  // OUTPUT with TIMEN := TIMEO (and TIMEM := TIMEO when also_timem) for the
  // duration of the call.
  static void output_at_start(bool also_timem = false);
  // TIMEM := TIMEN := TIMEO := TIMEND.
  static void finish_times();

 private:
  // The message of `number`: the row's literal text when it has one, else
  // `built`; blank-padded to the row's length.
  std::string message(std::int32_t number, std::string_view built) const;
  // Ends the run when check_times or check_required noted a constant.
  void report_unspecified();
  // Ends the run: the constant is not a finite number greater than zero.
  [[noreturn]] void refuse_value(std::string_view name, double value, std::int32_t number) const;

  // First, so that the counts of repeated messages are printed last.
  SolutionMessageScope messages_;
  SolutionTexts texts_;
  std::string routine_;
  DynamicCoreScope scope_;
  bool skipped_ = false;
  bool outint_defaulted_ = false;
  double outint_given_ = 0.0;          // the undefined value check_outint replaced
  std::vector<Required> unspecified_;  // in the order of the checks, each constant once
  StepTimes times_;
};

// ---- the accepted step ----
// Output times after OUTPUT at time `served`: the nominal output time grows by
// OUTINT once when reached; the next output time is the smaller of it and
// TIMEND, pulled back to the output events after `served`. A nominal output
// time that is not a number loses: the next output is then TIMEND (or an
// event), so that a solution never stops giving outputs.
void next_output_after(StepTimes& times, double served);

// OUTPUT when TIMEN has reached the next output time, then the next output
// time after TIMEN. Called by every stepping core once per accepted step,
// after V20001.
void output_if_due(StepTimes& times);

// A rejected step starts again from its start with the step dt: DTIMEU := dt,
// TIMEN := TIMEO + dt, TIMEM := TIMEO + dt / 2, temps := t0. A step that does
// not advance the time ends the run (refuse_stalled_step).
void restart_step(double dt, Vec<double> temps, Vec<double> t0);

// The rows of the limits the shared step rule counts, in the order of their
// warnings.
enum StepRuleLimit : std::size_t { kRelxcaRow = 0, kDtpmaxRow = 1, kDtrocaRow = 2 };

// Shared step rule, called once after the iterations of every attempt.
// maxdT: the largest |T - T0| over the nodes integrated in time (0 when none
// qualifies: the step then passes the DTPMAX test and maxdT proposes nothing).
// Reads DTROCC and RELXCC. A rejected attempt rescales temps along the step
// from t0 and shortens DTIMEU/TIMEN (a step shortened below what TIMEO can
// resolve ends the run: refuse_stalled_step); an accepted one calls V20001,
// OUTPUT at output times, proposes the next step and counts RELXCA. Returns
// true when the attempt was accepted. Non-finite changes count as exceeded.
bool S9TIME(double max_dt, StepTimes& times, std::span<LimitRow, 3> limits, Vec<double> temps, Vec<double> t0);

// The nominal step max(DTMIN, min(DTIMEI, DTMAX)); a DTIMEI that is not a
// number gives DTMAX.
double nominal_step();

// Next step from TIMEO: TIMEN := min(next output, TIMEO + 2 DTIMEU), pulled
// back to events, split into two equal steps when it passes one step;
// DTIMEU := TIMEN - TIMEO. A step that does not advance the time ends the run
// (refuse_stalled_step).
void propose_step_end(StepTimes& times);

// End-of-solution warnings: for each row with a count above 0, in the order
// of the rows, the warning of LimitReport (number: the row's first number,
// or the next for "more than 10%"). A `second_line` that is not empty follows
// the warning of every row reported, after "@" (give it with one row); the
// text is composed in place, at most 320 characters.
void report_limit_warnings(const LimitReport& report, std::int64_t steps, std::span<const LimitRow> rows,
                           std::string_view second_line = {});

}  // namespace tna
