/*
 * Provides the frame shared by the transient solutions and the services their step loops call. A
 * SolutionFrame is used in a fixed order: construction sets the module and solver names;
 * check_times, check_outint and check_required gather problems; check_clock or a refuse_* call
 * reports every missing constant together; then come collect_events, test_work_space and
 * take_int/take_real, a return when skipped(), and interval_first_start. Inside a loop,
 * propose_step_end, output_if_due, restart_step and S9TIME move TIMEO, TIMEN, TIMEM and DTIMEU and
 * keep StepTimes' next output time in step with OUTINT and the event arrays. LEVTIM and SGTEVT
 * supply the event times, report_limit_warnings reports the counted limits, and finish_times
 * leaves all three times at TIMEND.
 */
#include "thermal/solution_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "store/value_rules.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_seams.hpp"

namespace tna {

namespace {

constexpr std::size_t kEventTextLength = 255;
// Marker before the blanks that test_work_space replaces with the shortfall.
constexpr std::string_view kExtraWords = "@An extra ";
constexpr std::size_t kShortfallWidth = 9;

// SOLCYC sets solver names beginning with "CY"; a solution run under one keeps that name instead
// of its own.
bool solver_is_cyclic() {
  const std::string_view s = cc_text(GLOC.SOLVER);
  return s.substr(0, 2) == "CY";
}

// min(a, b) where a NaN `a` gives b.
double smaller_or(double a, double b) { return a < b ? a : b; }

// Printed as the largest count an interval may give.
std::string count_text() { return std::to_string(static_cast<std::int64_t>(kMostClockCounts)); }

}  // namespace

// Fatal only while from is before TIMEND and the step end does not pass it. For example, from =
// 1.0E10 with step 1.0E-7 gives to == from in double precision. A from of NaN, or one at or past
// TIMEND, returns.
void refuse_stalled_step(double from, double to, double step, std::string_view time) {
  if (!(from < GLOR.TIMEND) || to > from) return;
  const std::string routine(text_trimmed(cc_text(GLOC.MODULE)));
  fatal_message(
      text_padded(routine + ": Time step does not advance the time@" + std::string(time) + " = " + shown_value(from) +
                      ", step = " + shown_value(step) + "@DTIMEI = " + shown_value(GLOR.DTIMEI) +
                      ", DTMIN = " + shown_value(GLOR.DTMIN) + ", DTMAX = " + shown_value(GLOR.DTMAX),
                  170),
      kClockMessage, routine);
}

// For a power-of-two k this reads that bit of METHOD. For example, METHOD = 5 gives 5 % 8 = 5 >=
// 4, true for k = 4, and 5 % 4 = 1 < 2, false for k = 2. A k of zero or below, or a negative
// METHOD, gives false.
bool MTDTST(std::int32_t k) {
  if (k <= 0) return false;
  const std::int64_t m = static_cast<std::int64_t>(GLOI.METHOD) % (2 * static_cast<std::int64_t>(k));
  return m >= k;
}

// Collects the 1-based indices of the arrays whose info type is 5 or 6. Pointers outside the info
// list are passed over, and one array too many for the free words or the list is fatal.
void SGTEVT(std::int64_t free_words, std::string_view caller, std::int32_t& count, Vec<std::int32_t> list,
            std::int32_t& status) {
  count = 0;
  status = 0;
  // Bounded by both the array count and the pointer table, so neither is read past its end.
  const std::int64_t arrays = std::min<std::int64_t>(FLAGS.NumAllArrays, gar_arrayinfopointers.size());
  LoopGuard guard("SGTEVT");
  for (std::int64_t i = 1; i <= arrays && status == 0; ++i) {
    guard.tick();
    const std::int32_t at = gar_arrayinfopointers(i);
    if (at < 1 || at > gar_arrayinfolist.size()) continue;
    const std::int32_t type = gar_arrayinfolist(at);
    if (type != 5 && type != 6) continue;
    ++count;
    if (count <= free_words && count <= list.size()) {
      list(count) = static_cast<std::int32_t>(i);
    } else {
      fatal_message(text_padded(text_padded(caller, 6) + ": Insufficient dynamic core@" +
                                    "Increase DYSTOR setting on $EXECUTION statement",
                                kEventTextLength),
                    1, "SGTEVT");
    }
  }
}

// Lowers limit to the earliest event time strictly after lower and strictly below limit. A
// one-value array holds a single time; a longer array holds a start and an interval for times s +
// j * interval. In "OUTPUT" mode, type 5 arrays are skipped.
void LEVTIM(Vec<std::int32_t> list, std::string_view mode, std::int32_t count, double lower, double& limit) {
  if (count < 1) return;
  const bool output_mode = text_equal(mode, "OUTPUT");
  const Vec<double> values = gar_arrayvaluesreal.vec();
  for (std::int32_t k = 1; k <= count; ++k) {
    const ArrayDescriptor d = solution_seams().APARS(list(k));
    if (d.error_code != 0) continue;
    if (output_mode && d.type_code == 5) continue;
    if (d.product < 1 || d.first_value < 1) continue;  // no values
    if (d.product == 1) {
      if (d.first_value > values.size()) continue;
      const double e = values(d.first_value);
      if (lower < e && e < limit) limit = e;
      continue;
    }
    if (static_cast<std::int64_t>(d.first_value) + 1 > values.size()) continue;
    const double s = values(d.first_value);
    const double interval = values(d.first_value + 1);
    // A zero, negative or NaN interval would never advance j.
    if (!(interval > 0.0)) ERROR("LEVTIM");
    // Start a little before the first time past `lower`: the times skipped are
    // all at or below it and could not change the limit.
    double k0 = 0.0;
    // For example, s = 0, interval = 2 and lower = 9 give floor(4.5) - 1 = 3. The scan then tries
    // 6, 8 and 10, and 10 becomes the limit if it is below the old one.
    if (lower > s) k0 = std::max(0.0, std::floor((lower - s) / interval) - 1.0);
    LoopGuard guard("LEVTIM");
    for (double j = k0;; j += 1.0) {
      guard.tick();
      const double t = s + j * interval;
      // Times at or past the limit cannot lower it, which ends the scan.
      if (!(t < limit)) break;
      if (t > lower) {
        limit = t;
        break;
      }
    }
  }
}

// ---- the frame ----

SolutionFrame::SolutionFrame(const SolutionTexts& texts) : texts_(texts), routine_(texts.routine) {
  // The solver name is set only outside a cyclic run, so SOLCYC's name survives.
  note_solution_started();
  gcc_setmodule(texts_.routine);
  if (!solver_is_cyclic()) gcc_setsolver(texts_.solver);
}

SolutionFrame::~SolutionFrame() {
  if (!solver_is_cyclic()) gcc_setsolver("");
  // scope_ restores both free pointers when it goes.
}

// A literal text registered for the number replaces the built one; both are padded to the
// solution's width.
std::string SolutionFrame::message(std::int32_t number, std::string_view built) const {
  for (const NumberedText& t : texts_.literal)
    if (t.number == number) return text_padded(t.text, texts_.text_length);
  return text_padded(built, texts_.text_length);
}

// Undefined times are only recorded for the joint report. Equal times, or a NaN time that fails
// both comparisons, are reported at timend_severity and mark the solution skipped.
void SolutionFrame::check_times(std::int32_t number) {
  if (cc_undefined(CcId::TIMEO) || cc_undefined(CcId::TIMEND)) {
    check_required({{CcId::TIMEO, number}, {CcId::TIMEND, number}});
    return;
  }
  if (GLOR.TIMEO < GLOR.TIMEND) return;
  if (GLOR.TIMEND < GLOR.TIMEO) {
    // An end before the start cannot be run toward: no solution skips it.
    fatal_message(text_padded(routine_ + ": Control constant TIMEND is below TIMEO@TIMEND = " +
                                  shown_value(GLOR.TIMEND) + ", TIMEO = " + shown_value(GLOR.TIMEO),
                              texts_.text_length),
                  number, routine_);
  }
  SETERX(message(number, routine_ + ": TIMEND is not greater than TIMEO@See Engineering Manual for control constant "
                                    "definitions"),
         texts_.timend_severity, number, routine_);
  skipped_ = true;
}

// A defaulted OUTINT keeps the value it was given, so refuse_not_positive can put it back when the
// solution is skipped.
void SolutionFrame::check_outint(std::int32_t number) {
  // The default needs both times: their absence is reported with the rest.
  if (cc_undefined(CcId::TIMEO) || cc_undefined(CcId::TIMEND)) return;
  if (SDUNDF(GLOR.OUTINT)) {
    outint_given_ = GLOR.OUTINT;
    outint_defaulted_ = true;
    GLOR.OUTINT = GLOR.TIMEND - GLOR.TIMEO;
    SETERX(message(number, routine_ + ": Control constant OUTINT not specified@Default is TIMEND - TIMEO" +
                               std::string(texts_.outint_see) + " User Manual description of " + routine_ +
                               " for a list of control constants"),
           2, number, routine_);
  }
  // Infinity and NaN fail the isfinite test, and zero or a negative value fails the sign test.
  if (skipped_ || (GLOR.OUTINT > 0.0 && std::isfinite(GLOR.OUTINT))) return;
  // 0 gives no output time past the start, a negative interval runs
  // backwards: neither has a meaning.
  refuse_value("OUTINT", GLOR.OUTINT, number);
}

// Constants under the NotBelowLeastDampm rule must reach kLeastDampm; any other constant must be
// above zero. Both must be finite.
bool finite_positive_value(std::string_view name, double value) {
  const double least = control_constant_value_rule(name) == ValueRule::NotBelowLeastDampm ? kLeastDampm : 0.0;
  return std::isfinite(value) && (least > 0.0 ? value >= least : value > 0.0);
}

std::string finite_positive_refusal(std::string_view routine, std::string_view name, double value) {
  const std::string n(name);
  const std::string bound = control_constant_value_rule(name) == ValueRule::NotBelowLeastDampm
                                ? "of at least " + shown_value(kLeastDampm)
                                : "greater than zero";
  return std::string(routine) + ": Control constant " + n + " must be a finite number " + bound + "@" + n + " = " +
         shown_value(value);
}

void SolutionFrame::refuse_value(std::string_view name, double value, std::int32_t number) const {
  fatal_message(text_padded(finite_positive_refusal(routine_, name, value), texts_.text_length), number, routine_);
}

// Only undefined constants are noted, each id once, with the number from its first request.
void SolutionFrame::check_required(std::initializer_list<Required> constants) {
  for (const Required& c : constants) {
    if (!cc_undefined(c.id)) continue;
    const auto same = [&c](const Required& noted) { return noted.id == c.id; };
    if (std::none_of(unspecified_.begin(), unspecified_.end(), same)) unspecified_.push_back(c);
  }
}

// A single missing constant other than a time gets its own numbered message. Otherwise, for
// example with TIMEO and NLOOP missing, one message names "TIMEO, NLOOP" under the first number.
void SolutionFrame::report_unspecified() {
  if (unspecified_.empty()) return;
  const Required& first = unspecified_.front();
  const bool a_time = std::any_of(unspecified_.begin(), unspecified_.end(),
                                  [](const Required& c) { return c.id == CcId::TIMEO || c.id == CcId::TIMEND; });
  if (unspecified_.size() == 1 && !a_time) {
    fatal_message(message(first.number, routine_ + ": Control constant " + std::string(cc_id_name(first.id)) +
                                            " not specified@See User Manual description of " + routine_ +
                                            " for a list of required control constants"),
                  first.number, routine_);
  }
  // Every constant the solution misses in one message, so that one run
  // names them all; the text may pass the row's length, never cut.
  const bool one = unspecified_.size() == 1;
  std::string names;
  for (const Required& c : unspecified_) names += (names.empty() ? "" : ", ") + std::string(cc_id_name(c.id));
  const std::string text = routine_ + (one ? ": Control constant " : ": Control constants ") + names +
                           " not specified@Give " + (one ? "it" : "them") +
                           " in the model description (\"control_constants\") or set " + (one ? "it" : "them") +
                           " in the execution statements before " + routine_ +
                           " is called; docs/model-kit.md lists what each solution needs";
  fatal_message(text_padded(text, std::max(texts_.text_length, text.size())), first.number, routine_);
}

// A skipped solution checks nothing and undoes the OUTINT default.
void SolutionFrame::refuse_not_positive(std::initializer_list<Required> constants) {
  report_unspecified();
  if (skipped_) {
    if (outint_defaulted_) GLOR.OUTINT = outint_given_;
    return;
  }
  for (const Required& c : constants) {
    const double v = cc_value(c.id);
    // For these two constants a NaN passes, as does any value above zero.
    const bool nan_has_meaning = c.id == CcId::OUTINT || c.id == CcId::DTIMEI;
    if (v > 0.0 || (nan_has_meaning && v != v)) continue;
    fatal_message(message(c.number, routine_ + ": Control constant " + std::string(cc_id_name(c.id)) +
                                        " must be greater than zero"),
                  c.number, routine_);
  }
}

void SolutionFrame::refuse_not_finite_positive(std::initializer_list<Required> constants) {
  report_unspecified();
  if (skipped_) return;
  for (const Required& c : constants) {
    const double v = cc_value(c.id);
    if (!finite_positive_value(cc_id_name(c.id), v)) refuse_value(cc_id_name(c.id), v, c.number);
  }
}

// Reports the missing constants first, then requires each interval to move TIMEO and TIMEND in
// floating point and to give no more than kMostClockCounts passes. A NaN or negative interval
// fails the first test; a NaN DTMAX is not checked.
void SolutionFrame::check_clock() {
  report_unspecified();
  if (skipped_) return;
  const double timeo = GLOR.TIMEO, timend = GLOR.TIMEND;
  const auto refuse = [&](std::string_view name, std::string_view problem) {
    fatal_message(text_padded(routine_ + ": Control constant " + std::string(name) + " " + std::string(problem),
                              texts_.text_length),
                  kClockMessage, routine_);
  };
  // An interval must advance the time at both ends of the solution and fit
  // the number of passes a loop may make.
  const auto check = [&](std::string_view name, double interval, std::string_view counted) {
    const std::string n(name);
    const std::string value = n + " = " + shown_value(interval);
    if (!(timeo + interval > timeo))
      refuse(name, "does not advance the time@TIMEO + " + n + " is not after TIMEO: TIMEO = " + shown_value(timeo) +
                       ", " + value);
    if (!(timend - interval < timend))
      refuse(name, "does not advance the time@TIMEND - " + n +
                       " is not before TIMEND: TIMEND = " + shown_value(timend) + ", " + value);
    if (!((timend - timeo) / interval <= kMostClockCounts))
      refuse(name, "gives more than " + count_text() + " " + std::string(counted) + "@TIMEO = " + shown_value(timeo) +
                       ", TIMEND = " + shown_value(timend) + ", " + value);
  };
  if (!std::isnan(GLOR.DTMAX)) check("DTMAX", GLOR.DTMAX, "time steps");
  check("OUTINT", GLOR.OUTINT, "output times");
}

// The event list is written in integer dynamic core from the next free word, and the free pointer
// moves past the words it uses.
void SolutionFrame::collect_events() {
  const std::int64_t first = FLAGS.NextFreeIntCore;
  const std::int64_t free_words = static_cast<std::int64_t>(FLAGS.LenDynamicCore) - first;
  // Bounded by the array's size, so the list never runs past the end of core.
  const std::int64_t room = std::max<std::int64_t>(0, gar_dynamiccoreint.size() - first + 1);
  const Vec<std::int32_t> list = room > 0 ? gar_dynamiccoreint.vec().tail(first, room) : Vec<std::int32_t>();
  std::int32_t count = 0, status = 0;
  SGTEVT(free_words, routine_, count, list, status);
  times_.events = list.tail(1, count);
  times_.event_count = count;
  FLAGS.NextFreeIntCore = static_cast<std::int32_t>(first + count);
}

// Positive when the words do not fit. For example, NextFreeIntCore 500, 100 words and
// LenDynamicCore 550 give 50.
std::int64_t SolutionFrame::int_shortfall(std::int64_t words) {
  return static_cast<std::int64_t>(FLAGS.NextFreeIntCore) + words - FLAGS.LenDynamicCore;
}

std::int64_t SolutionFrame::real_shortfall(std::int64_t words) {
  return static_cast<std::int64_t>(FLAGS.NextFreeRealCore) + words - FLAGS.LenDynamicCore;
}

void SolutionFrame::test_work_space(std::int64_t shortfall, std::int32_t number) {
  if (shortfall <= 0) return;
  std::string text = message(number, routine_ + ": Insufficient work space" + std::string(kExtraWords) +
                                         std::string(kShortfallWidth, ' ') + std::string(texts_.work_space_needed) +
                                         " User Manual description of $EXECUTION block");
  // The shortfall, right-justified, over the nine blanks after "@An extra ".
  const std::size_t at = text.find(kExtraWords);
  // A literal text without the marker is reported unchanged.
  if (at != std::string::npos && at + kExtraWords.size() + kShortfallWidth <= text.size())
    text.replace(at + kExtraWords.size(), kShortfallWidth, right_int(shortfall, kShortfallWidth));
  fatal_message(text, number, routine_);
}

Vec<std::int32_t> SolutionFrame::take_int(std::int64_t n) {
  const std::int64_t first = scope_.take_int(n);
  // A first word of zero means the scope could not take the block; a request for zero words gives
  // an empty vector.
  if (first == 0) stop_run(routine_ + " work space");
  return n > 0 ? core_int(first, n) : Vec<std::int32_t>();
}

Vec<double> SolutionFrame::take_real(std::int64_t n) {
  const std::int64_t first = scope_.take_real(n);
  if (first == 0) stop_run(routine_ + " work space");
  return n > 0 ? core_real(first, n) : Vec<double>();
}

// The first output is at TIMEO + OUTINT, capped at TIMEND and lowered to any earlier output event;
// then the first step end is proposed from nominal_step.
void SolutionFrame::interval_first_start(bool timem_midpoint) {
  times_.nominal_output = GLOR.TIMEO + GLOR.OUTINT;
  times_.next_output = smaller_or(times_.nominal_output, GLOR.TIMEND);
  LEVTIM(times_.events, "OUTPUT", times_.event_count, GLOR.TIMEO, times_.next_output);
  GLOR.DTIMEU = nominal_step();
  propose_step_end(times_);
  GLOR.TIMEM = timem_midpoint ? (GLOR.TIMEO + GLOR.TIMEN) / 2.0 : GLOR.TIMEO;
}

void SolutionFrame::start_services() {
  model_blocks().V10001();
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max<std::int32_t>(FLAGS.NumThermalNodes, 1),
         gar_pcsthermalold.vec(), gar_thermalnodetemps.vec());
  S5CSGM();
}

// The output block sees TIMEN, and optionally TIMEM, at TIMEO; both are restored afterwards for
// the first step.
void SolutionFrame::output_at_start(bool also_timem) {
  const double timen = GLOR.TIMEN;
  const double timem = GLOR.TIMEM;
  GLOR.TIMEN = GLOR.TIMEO;
  if (also_timem) GLOR.TIMEM = GLOR.TIMEO;
  model_blocks().OUTPUT();
  GLOR.TIMEN = timen;
  if (also_timem) GLOR.TIMEM = timem;
}

void SolutionFrame::finish_times() {
  GLOR.TIMEM = GLOR.TIMEND;
  GLOR.TIMEN = GLOR.TIMEND;
  GLOR.TIMEO = GLOR.TIMEND;
}

// ---- step services ----

void next_output_after(StepTimes& times, double served) {
  // The nominal grid advances only when the served time reaches it. For example, with OUTINT = 10
  // and nominal 20, an event output served at 15 leaves the next output at 20 unless another event
  // comes before it.
  if (served >= times.nominal_output) times.nominal_output += GLOR.OUTINT;
  times.next_output = smaller_or(times.nominal_output, GLOR.TIMEND);
  LEVTIM(times.events, "OUTPUT", times.event_count, served, times.next_output);
}

void output_if_due(StepTimes& times) {
  // A NaN TIMEN or next output gives no output.
  if (!(GLOR.TIMEN >= times.next_output)) return;
  model_blocks().OUTPUT();
  next_output_after(times, GLOR.TIMEN);
}

// Rewinds the temperatures to the step's start for a shorter step, copying only as many as both
// vectors hold.
void restart_step(double dt, Vec<double> temps, Vec<double> t0) {
  GLOR.DTIMEU = dt;
  GLOR.TIMEN = GLOR.TIMEO + dt;
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, dt);
  GLOR.TIMEM = GLOR.TIMEO + dt / 2.0;
  const std::int64_t n = std::min(temps.size(), t0.size());
  if (n > 0) std::memcpy(temps.data(), t0.data(), sizeof(double) * static_cast<std::size_t>(n));
}

// For example, DTIMEI = 5, DTMAX = 2 and DTMIN = 3 give max(3, 2) = 3; a NaN DTIMEI takes DTMAX.
double nominal_step() {
  // DTMIN wins over DTMAX here.
  return std::max(GLOR.DTMIN, smaller_or(GLOR.DTIMEI, GLOR.DTMAX));
}

// The end is the nearer of the next output and two steps ahead, lowered by any step event; a
// target past one step is halved. For example, with TIMEO = 0 and step 1, an output at 1.5 gives
// 0.75, an output at 3 gives 2 then 1, and an output at 0.8 stays at 0.8.
void propose_step_end(StepTimes& times) {
  const double step = GLOR.DTIMEU;
  GLOR.TIMEN = smaller_or(times.next_output, GLOR.TIMEO + 2.0 * step);
  LEVTIM(times.events, "TIMESTEP", times.event_count, GLOR.TIMEO, GLOR.TIMEN);
  if (GLOR.TIMEN > GLOR.TIMEO + step) GLOR.TIMEN = (GLOR.TIMEN + GLOR.TIMEO) / 2.0;
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, step);
  // DTIMEU becomes the step actually proposed.
  GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
}

namespace {

// The step candidates of the DTPMAX and DTROCA limits; absent ones are 1.0E10.
struct StepCandidates {
  double h_p = kNoLimit;
  double h_r = kNoLimit;
  bool p_present = false;
  bool r_present = false;
};

// For example, DTIMEU = 2, DTPMAX = 1 and a largest change of 4 give h_p = 0.95 x 2 x 1 / 4 =
// 0.475. DTIMEU = 1, DTROCA = 1 and DTROCC = 4 give h_r = 0.9 x 0.5 = 0.45.
StepCandidates step_candidates(double max_dt) {
  StepCandidates c;
  if (GLOR.DTPMAX < kNoLimit && !SMINDL(max_dt)) {
    c.h_p = 0.95 * GLOR.DTIMEU * GLOR.DTPMAX / max_dt;
    c.p_present = true;
  }
  if (GLOR.DTROCA < kNoLimit && !SMINDL(GLOR.DTROCC)) {
    c.h_r = 0.9 * GLOR.DTIMEU * std::sqrt(GLOR.DTROCA / GLOR.DTROCC);
    c.r_present = true;
  }
  return c;
}

}  // namespace

bool S9TIME(double max_dt, StepTimes& times, std::span<LimitRow, 3> limits, Vec<double> temps, Vec<double> t0) {
  // A step already within 0.01% of DTMIN is never rejected; its excess is counted instead.
  const bool above_smallest = GLOR.DTIMEU > 1.0001 * GLOR.DTMIN;
  bool reject = false;
  // A NaN largest change counts as exceeding DTPMAX.
  if (!(max_dt <= GLOR.DTPMAX)) {
    if (above_smallest)
      reject = true;
    else
      ++limits[kDtpmaxRow].count;
  }
  // DTROCA is tested only when DTPMAX has not already rejected the step.
  if (!reject && !(GLOR.DTROCC <= GLOR.DTROCA)) {
    if (above_smallest)
      reject = true;
    else
      ++limits[kDtrocaRow].count;
  }
  const StepCandidates c = step_candidates(max_dt);
  if (reject) {
    // DTMAX wins over DTMIN here; a NaN candidate loses.
    const double dt = std::fmin(std::fmax(std::fmin(c.h_p, c.h_r), GLOR.DTMIN), GLOR.DTMAX);
    const double r = dt / GLOR.DTIMEU;
    GLOR.TIMEN = GLOR.TIMEO + dt;
    refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, dt);
    const std::int64_t n = temps.size();
    double* t = temps.data();
    const double* s = t0.data();
    // Each temperature moves to t0 + r (t - t0). For example, r = 0.5, t0 = 300 and t = 310 give
    // 305.
    for (std::int64_t i = 0; i < n; ++i) t[i] = r * t[i] + (1.0 - r) * s[i];
    GLOR.DTIMEU = dt;
    return false;
  }
  model_blocks().V20001();
  output_if_due(times);
  double h = kNoLimit;
  if (c.p_present && c.r_present)
    h = std::fmin(c.h_p, c.h_r);
  else if (c.p_present)
    h = c.h_p;
  else if (c.r_present)
    h = c.h_r;
  // With no candidate, or one still at 1.0E10, the next step returns to DTIMEI before clamping.
  if ((!c.p_present && !c.r_present) || h >= kNoLimit) h = GLOR.DTIMEI;
  GLOR.DTIMEU = std::fmin(std::fmax(h, GLOR.DTMIN), GLOR.DTMAX);
  GLOR.TIMEO = GLOR.TIMEN;
  propose_step_end(times);
  // Counted on accepted steps only.
  if (!(GLOR.RELXCC <= GLOR.RELXCA)) ++limits[kRelxcaRow].count;
  return true;
}

void report_limit_warnings(const LimitReport& report, std::int64_t steps, std::span<const LimitRow> rows,
                           std::string_view second_line) {
  for (const LimitRow& row : rows) {
    if (row.count <= 0) continue;
    // Below the threshold share, the row reports "up to 10%" under first_number; otherwise it
    // reports "more than 10%" under first_number + 1.
    const bool few = static_cast<double>(row.count) / static_cast<double>(steps) < report.threshold;
    // Composed in place: a later call of a solution on an unchanged model
    // takes nothing from the heap, also when it warns.
    std::array<char, 320> text;
    std::size_t used = 0;
    for (const std::string_view part :
         {report.method, std::string_view(": "), row.name, std::string_view(" exceeded "),
          std::string_view(few ? "in up to 10% of time steps" : "in more than 10% of time steps"),
          std::string_view(second_line.empty() ? "" : "@"), second_line}) {
      // Parts are cut once the 320-character buffer is full.
      const std::size_t n = std::min(part.size(), text.size() - used);
      if (n == 0) continue;  // an empty part may have no storage at all
      std::memcpy(text.data() + used, part.data(), n);
      used += n;
    }
    // Blank-padded to the report's width; a second line may run past it.
    const std::size_t width = std::min(report.width, text.size());
    if (used < width) std::memset(text.data() + used, ' ', width - used);
    // The text is at least the report's width long and keeps a longer second line whole.
    SETERX(std::string_view(text.data(), std::max(width, used)), 2, row.first_number + (few ? 0 : 1), report.reporter);
  }
}

}  // namespace tna
