// The frame shared by the thermal transient solutions and their step services.
//
// A solution routine (no arguments) runs, in order:
//   SolutionFrame frame("SLCRNC");               // MODULE, SOLVER, pointers noted
//   frame.check_times(1); frame.check_outint(2); // TIMEO >= TIMEND skips; OUTINT default
//   frame.check_required({...});                 // first undefined constant: severity 4
//   frame.collect_events();                      // SGTEVT at the integer free pointer
//   frame.test_work_space(ints, reals, 6);       // shortfall: severity 4
//   ... carve blocks with frame.take_int / take_real ...
//   if (!frame.skipped()) { start, core, frame.finish_times(); }
// and the frame's destructor puts both free pointers back and blanks SOLVER
// unless it begins with "CY".
//
// What differs per method stays with the method: its required and read
// constants and their message numbers, its work-space words, its start form
// (interval-first: SLCRNC, SLFWBK; stability-first: SLFRWD, SLGEAR, SLGRDJ,
// SLMODE) and its TIMEM rule, its callbacks per pass, the meaning of NLOOP, its
// rejection test and its counted limits. The services below take those as
// arguments rather than assuming the Crank-Nicolson choices.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "frame/global_arrays.hpp"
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

// A control constant a solution checks for the undefined value.
struct ConstantCheck {
  std::string_view name;
  bool (*undefined)();
  std::int32_t number;  // message number
};

// The output and event times of a running solution.
struct StepTimes {
  double nominal_output = 0.0;
  double next_output = 0.0;
  Vec<std::int32_t> events;
  std::int32_t event_count = 0;
};

// Counts of one solution's core: accepted steps and the steps in which each
// limit was exceeded.
struct StepCounters {
  std::int64_t steps = 0;
  std::int64_t relxca = 0;
  std::int64_t dtpmax = 0;
  std::int64_t dtroca = 0;
};

// The wording of the OUTINT and work-space messages: Crank-Nicolson's texts
// read "... TIMEO. See ..." and "...; increase DYSTOR on $EXECUTION line. See
// ...", the other methods' "... TIMEO, see ..." and ", increase DYSTOR on
// $EXECUTION record, see ...".
enum class FrameWording { kCommaRecord, kCrankNicolson };

class SolutionFrame {
 public:
  // MODULE := routine; SOLVER := "TRTH" unless it begins with "CY".
  explicit SolutionFrame(std::string_view routine, FrameWording wording = FrameWording::kCommaRecord);
  // Both free pointers back at their entry values; SOLVER blank unless "CY".
  ~SolutionFrame();
  SolutionFrame(const SolutionFrame&) = delete;
  SolutionFrame& operator=(const SolutionFrame&) = delete;

  // TIMEO >= TIMEND (or either not a number): severity 3; the solution is to be skipped.
  void check_times(std::int32_t number);
  // OUTINT undefined: OUTINT := TIMEND - TIMEO with a severity-2 message.
  void check_outint(std::int32_t number);
  // The first undefined constant of the list ends the run (severity 4).
  void check_required(std::initializer_list<ConstantCheck> constants);
  // SGTEVT at the integer free pointer; the pointer moves past the list.
  void collect_events();
  // Shortfall = the larger of (NextFreeIntCore + int_words - LenDynamicCore)
  // and (NextFreeRealCore + real_words - LenDynamicCore); above 0 ends the run
  // with the work-space message. Sizes in 64 bits.
  void test_work_space(std::int64_t int_words, std::int64_t real_words, std::int32_t number);
  // Blocks carved at the free pointers (after the test above).
  Vec<std::int32_t> take_int(std::int64_t n);
  Vec<double> take_real(std::int64_t n);

  bool skipped() const { return skipped_; }
  std::string_view routine() const { return routine_; }
  StepTimes& times() { return times_; }

  // Interval-first start (steps 1-6): output times, DTIMEU, TIMEN split into
  // two equal steps when the doubled step passes one; TIMEM := TIMEO, or the
  // step's midpoint when timem_midpoint.
  void interval_first_start(bool timem_midpoint);
  // V10001, SSNCNT, S5CSGM.
  static void start_services();
  // OUTPUT with TIMEN := TIMEO for the duration of the call.
  static void output_at_start();
  // TIMEM := TIMEN := TIMEO := TIMEND.
  static void finish_times();

  // Messages padded to the frame's text length.
  static std::string padded(std::string_view text);

 private:
  std::string routine_;
  FrameWording wording_;
  DynamicCoreScope scope_;
  bool skipped_ = false;
  StepTimes times_;
};

// Shared step rule, called once after the iterations of every attempt.
// maxdT: the largest |T - T0| over the nodes integrated in time (0 when none
// qualifies: the step then passes the DTPMAX test and maxdT proposes nothing).
// Reads DTROCC and RELXCC. A rejected attempt rescales temps along the step
// from t0 and shortens DTIMEU/TIMEN; an accepted one calls V20001, OUTPUT at
// output times, proposes the next step and counts RELXCA. Returns true when
// the attempt was accepted. Non-finite changes count as exceeded.
bool S9TIME(double max_dt, StepTimes& times, StepCounters& counters, Vec<double> temps, Vec<double> t0);

// Next step from TIMEO: TIMEN := min(next output, TIMEO + 2 DTIMEU), pulled
// back to events, split into two equal steps when it passes one step;
// DTIMEU := TIMEN - TIMEO.
void propose_step_end(StepTimes& times);

// End-of-solution warnings: for RELXCA, DTPMAX and DTROCA in this order, when
// counted, "<method>: <name> exceeded in up to 10% of time steps" (numbers
// first, first + 2, first + 4) or "... in more than 10% of time steps" (the
// next number), padded to 55 characters, severity 2, reported by `reporter`.
void report_limit_warnings(std::string_view method, std::string_view reporter, const StepCounters& counters,
                           std::int32_t first_number);

// The undefined tests of the control constants the solutions check.
bool undefined_NLOOP();
bool undefined_DTIMEI();
bool undefined_RELXCA();
bool undefined_ARITH();
bool undefined_DAMPT();
bool undefined_DTMIN();
bool undefined_DTMAX();
bool undefined_DTPMAX();
bool undefined_DTROCA();
bool undefined_STEFAN();
bool undefined_TABS();
bool undefined_METHOD();

}  // namespace tna
