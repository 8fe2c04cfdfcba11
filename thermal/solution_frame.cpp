#include "thermal/solution_frame.hpp"

#include <algorithm>
#include <cmath>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_seams.hpp"

namespace tna {

namespace {

constexpr std::size_t kFrameTextLength = 170;
constexpr std::size_t kEventTextLength = 255;
constexpr std::size_t kWarningTextLength = 55;

bool solver_is_cyclic() {
  const std::string_view s = cc_text(GLOC.SOLVER);
  return s.substr(0, 2) == "CY";
}

// min(a, b) where a NaN `a` gives b.
double smaller_or(double a, double b) { return a < b ? a : b; }

}  // namespace

bool undefined_NLOOP() { return SDUNDF(GLOI.NLOOP); }
bool undefined_DTIMEI() { return SDUNDF(GLOR.DTIMEI); }
bool undefined_RELXCA() { return SDUNDF(GLOR.RELXCA); }
bool undefined_ARITH() { return SDUNDF(GLOR.ARITH); }
bool undefined_DAMPT() { return SDUNDF(GLOR.DAMPT); }
bool undefined_DTMIN() { return SDUNDF(GLOR.DTMIN); }
bool undefined_DTMAX() { return SDUNDF(GLOR.DTMAX); }
bool undefined_DTPMAX() { return SDUNDF(GLOR.DTPMAX); }
bool undefined_DTROCA() { return SDUNDF(GLOR.DTROCA); }
bool undefined_STEFAN() { return SDUNDF(GLOR.STEFAN); }
bool undefined_TABS() { return SDUNDF(GLOR.TABS); }
bool undefined_METHOD() { return SDUNDF(GLOI.METHOD); }

bool MTDTST(std::int32_t k) {
  if (k <= 0) return false;
  const std::int64_t m = static_cast<std::int64_t>(GLOI.METHOD) % (2 * static_cast<std::int64_t>(k));
  return m >= k;
}

void SGTEVT(std::int64_t free_words, std::string_view caller, std::int32_t& count, Vec<std::int32_t> list,
            std::int32_t& status) {
  count = 0;
  status = 0;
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
      SETERX(text_padded(text_padded(caller, 6) + ": Insufficient dynamic core@" +
                             "Increase DYSTOR setting on $EXECUTION statement",
                         kEventTextLength),
             4, 1, "SGTEVT");
      status = 1;
      count = 0;
    }
  }
}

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
    if (!(interval > 0.0)) ERROR("LEVTIM");
    // Start a little before the first time past `lower`: the times skipped are
    // all at or below it and could not change the limit.
    double k0 = 0.0;
    if (lower > s) k0 = std::max(0.0, std::floor((lower - s) / interval) - 1.0);
    LoopGuard guard("LEVTIM");
    for (double j = k0;; j += 1.0) {
      guard.tick();
      const double t = s + j * interval;
      if (!(t < limit)) break;
      if (t > lower) {
        limit = t;
        break;
      }
    }
  }
}

// ---- the frame ----

SolutionFrame::SolutionFrame(std::string_view routine, FrameWording wording) : routine_(routine), wording_(wording) {
  gcc_setmodule(routine);
  if (!solver_is_cyclic()) gcc_setsolver("TRTH");
}

SolutionFrame::~SolutionFrame() {
  if (!solver_is_cyclic()) gcc_setsolver("");
  // scope_ restores both free pointers when it goes.
}

std::string SolutionFrame::padded(std::string_view text) { return text_padded(text, kFrameTextLength); }

void SolutionFrame::check_times(std::int32_t number) {
  if (GLOR.TIMEO < GLOR.TIMEND) return;
  SETERX(
      padded(routine_ + ": TIMEND is not greater than TIMEO@See Engineering Manual for control constant definitions"),
      3, number, routine_);
  skipped_ = true;
}

void SolutionFrame::check_outint(std::int32_t number) {
  if (!SDUNDF(GLOR.OUTINT)) return;
  GLOR.OUTINT = GLOR.TIMEND - GLOR.TIMEO;
  const char* see = wording_ == FrameWording::kCrankNicolson ? ". See" : ", see";
  SETERX(padded(routine_ + ": Control constant OUTINT not specified@Default is TIMEND - TIMEO" + see + " User Manual " +
                "description of " + routine_ + " for a list of control constants"),
         2, number, routine_);
}

void SolutionFrame::check_required(std::initializer_list<ConstantCheck> constants) {
  for (const ConstantCheck& c : constants) {
    if (!c.undefined()) continue;
    SETERX(padded(routine_ + ": Control constant " + std::string(c.name) + " not specified@See User Manual " +
                  "description of " + routine_ + " for a list of required control constants"),
           4, c.number, routine_);
    return;
  }
}

void SolutionFrame::collect_events() {
  const std::int64_t first = FLAGS.NextFreeIntCore;
  const std::int64_t free_words = static_cast<std::int64_t>(FLAGS.LenDynamicCore) - first;
  const std::int64_t room = std::max<std::int64_t>(0, gar_dynamiccoreint.size() - first + 1);
  const Vec<std::int32_t> list = room > 0 ? gar_dynamiccoreint.vec().tail(first, room) : Vec<std::int32_t>();
  std::int32_t count = 0, status = 0;
  SGTEVT(free_words, routine_, count, list, status);
  times_.events = list.tail(1, count);
  times_.event_count = count;
  FLAGS.NextFreeIntCore = static_cast<std::int32_t>(first + count);
}

void SolutionFrame::test_work_space(std::int64_t int_words, std::int64_t real_words, std::int32_t number) {
  const std::int64_t len = FLAGS.LenDynamicCore;
  const std::int64_t int_excess = static_cast<std::int64_t>(FLAGS.NextFreeIntCore) + int_words - len;
  const std::int64_t real_excess = static_cast<std::int64_t>(FLAGS.NextFreeRealCore) + real_words - len;
  const std::int64_t shortfall = std::max(int_excess, real_excess);
  if (shortfall <= 0) return;
  const char* increase = wording_ == FrameWording::kCrankNicolson
                             ? " words needed; increase DYSTOR on $EXECUTION line. See User Manual description of "
                             : " words needed, increase DYSTOR on $EXECUTION record, see User Manual description of ";
  SETERX(padded(routine_ + ": Insufficient work space@An extra " + right_int(shortfall, 9) + increase +
                "$EXECUTION block"),
         4, number, routine_);
}

Vec<std::int32_t> SolutionFrame::take_int(std::int64_t n) {
  const std::int64_t first = scope_.take_int(n);
  if (first == 0) stop_run(routine_ + " work space");
  return n > 0 ? core_int(first, n) : Vec<std::int32_t>();
}

Vec<double> SolutionFrame::take_real(std::int64_t n) {
  const std::int64_t first = scope_.take_real(n);
  if (first == 0) stop_run(routine_ + " work space");
  return n > 0 ? core_real(first, n) : Vec<double>();
}

void SolutionFrame::interval_first_start(bool timem_midpoint) {
  times_.nominal_output = GLOR.TIMEO + GLOR.OUTINT;
  times_.next_output = smaller_or(times_.nominal_output, GLOR.TIMEND);
  LEVTIM(times_.events, "OUTPUT", times_.event_count, GLOR.TIMEO, times_.next_output);
  // DTMIN wins over DTMAX here.
  GLOR.DTIMEU = std::max(GLOR.DTMIN, smaller_or(GLOR.DTIMEI, GLOR.DTMAX));
  propose_step_end(times_);
  GLOR.TIMEM = timem_midpoint ? (GLOR.TIMEO + GLOR.TIMEN) / 2.0 : GLOR.TIMEO;
}

void SolutionFrame::start_services() {
  model_blocks().V10001();
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max<std::int32_t>(FLAGS.NumThermalNodes, 1),
         gar_pcsthermalold.vec(), gar_thermalnodetemps.vec());
  S5CSGM();
}

void SolutionFrame::output_at_start() {
  const double timen = GLOR.TIMEN;
  GLOR.TIMEN = GLOR.TIMEO;
  model_blocks().OUTPUT();
  GLOR.TIMEN = timen;
}

void SolutionFrame::finish_times() {
  GLOR.TIMEM = GLOR.TIMEND;
  GLOR.TIMEN = GLOR.TIMEND;
  GLOR.TIMEO = GLOR.TIMEND;
}

// ---- step services ----

void propose_step_end(StepTimes& times) {
  GLOR.TIMEN = smaller_or(times.next_output, GLOR.TIMEO + 2.0 * GLOR.DTIMEU);
  LEVTIM(times.events, "TIMESTEP", times.event_count, GLOR.TIMEO, GLOR.TIMEN);
  if (GLOR.TIMEN > GLOR.TIMEO + GLOR.DTIMEU) GLOR.TIMEN = (GLOR.TIMEN + GLOR.TIMEO) / 2.0;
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

bool S9TIME(double max_dt, StepTimes& times, StepCounters& counters, Vec<double> temps, Vec<double> t0) {
  const bool above_smallest = GLOR.DTIMEU > 1.0001 * GLOR.DTMIN;
  bool reject = false;
  if (!(max_dt <= GLOR.DTPMAX)) {
    if (above_smallest)
      reject = true;
    else
      ++counters.dtpmax;
  }
  if (!reject && !(GLOR.DTROCC <= GLOR.DTROCA)) {
    if (above_smallest)
      reject = true;
    else
      ++counters.dtroca;
  }
  const StepCandidates c = step_candidates(max_dt);
  if (reject) {
    // DTMAX wins over DTMIN here; a NaN candidate loses.
    const double dt = std::fmin(std::fmax(std::fmin(c.h_p, c.h_r), GLOR.DTMIN), GLOR.DTMAX);
    const double r = dt / GLOR.DTIMEU;
    GLOR.TIMEN = GLOR.TIMEO + dt;
    const std::int64_t n = temps.size();
    double* t = temps.data();
    const double* s = t0.data();
    for (std::int64_t i = 0; i < n; ++i) t[i] = r * t[i] + (1.0 - r) * s[i];
    GLOR.DTIMEU = dt;
    return false;
  }
  model_blocks().V20001();
  if (GLOR.TIMEN >= times.next_output) {
    model_blocks().OUTPUT();
    if (GLOR.TIMEN >= times.nominal_output) times.nominal_output += GLOR.OUTINT;
    times.next_output = smaller_or(times.nominal_output, GLOR.TIMEND);
    LEVTIM(times.events, "OUTPUT", times.event_count, GLOR.TIMEN, times.next_output);
  }
  double h = kNoLimit;
  if (c.p_present && c.r_present)
    h = std::fmin(c.h_p, c.h_r);
  else if (c.p_present)
    h = c.h_p;
  else if (c.r_present)
    h = c.h_r;
  if ((!c.p_present && !c.r_present) || h >= kNoLimit) h = GLOR.DTIMEI;
  GLOR.DTIMEU = std::fmin(std::fmax(h, GLOR.DTMIN), GLOR.DTMAX);
  GLOR.TIMEO = GLOR.TIMEN;
  propose_step_end(times);
  if (!(GLOR.RELXCC <= GLOR.RELXCA)) ++counters.relxca;
  return true;
}

void report_limit_warnings(std::string_view method, std::string_view reporter, const StepCounters& counters,
                           std::int32_t first_number) {
  const struct {
    std::string_view name;
    std::int64_t count;
  } limits[3] = {{"RELXCA", counters.relxca}, {"DTPMAX", counters.dtpmax}, {"DTROCA", counters.dtroca}};
  for (int k = 0; k < 3; ++k) {
    if (limits[k].count <= 0) continue;
    const bool few = static_cast<double>(limits[k].count) / static_cast<double>(counters.steps) < 0.1;
    const std::string text = std::string(method) + ": " + std::string(limits[k].name) + " exceeded " +
                             (few ? "in up to 10% of time steps" : "in more than 10% of time steps");
    SETERX(text_padded(text, kWarningTextLength), 2, first_number + 2 * k + (few ? 0 : 1), reporter);
  }
}

}  // namespace tna
