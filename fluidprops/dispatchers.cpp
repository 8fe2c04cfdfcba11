// Fluid identification and the twenty property dispatchers: one table of
// (property, kind of request) and one routine that selects the generated
// property routine or makes the fatal report.
#include "fluidprops/dispatchers.hpp"

#include <array>
#include <string>

#include "fluidprops/fluid_names.hpp"
#include "fluidprops/report.hpp"

namespace tna {
namespace {

using fluidprops::kFluidNames;
// Fluid type number of AIRW. phase_state checks it first, so its X, which carries the specific
// humidity, never selects a liquid or two-phase state.
constexpr std::int32_t kHumidAir = 4;

// How a dispatcher chooses the state.
enum class Selection : std::uint8_t {
  Phase,                  // quality: liquid / two-phase / vapour; AIRW vapour
  PhaseLiquid,            // no quality: always the liquid (AIRW vapour)
  Saturation,             // quality: saturated liquid / vapour, else invalid
  SaturationLiquid,       // no quality: the saturated liquid, state word "liquid"
  SaturationLiquidBlank,  // no quality: the saturated liquid, blank state word
};

// One row of the dispatch table. `routine` names the dispatcher in its reports, `property` picks a
// block of five generated-routine codes, and `selection` picks the state within that block.
struct Dispatcher {
  std::string_view routine;  // blank-padded to six characters
  // Indexes kPropertyWords at property - 1 and sets the code base 5 x (property - 1). For example,
  // XJT has property 9, so its codes are 41 to 45.
  int property;              // 1 .. 10
  Selection selection;
};

// Each word ends in a blank because the report text appends the state word or the fluid name
// straight after it.
constexpr std::array<std::string_view, 10> kPropertyWords = {"density of ",
                                                             "specific heat of ",
                                                             "conductivity of ",
                                                             "viscosity of ",
                                                             "surface tension of ",
                                                             "enthalpy of ",
                                                             "temperature of ",
                                                             "pressure of ",
                                                             "Joule-Thompson coefficient of ",
                                                             "isothermal compressibility of "};

// The twenty dispatchers.
constexpr Dispatcher kXRHO{"XRHO  ", 1, Selection::Phase};
constexpr Dispatcher kXCP{"XCP   ", 2, Selection::Phase};
constexpr Dispatcher kXCOND{"XCOND ", 3, Selection::Phase};
constexpr Dispatcher kXVISC{"XVISC ", 4, Selection::Phase};
constexpr Dispatcher kXSIG{"XSIG  ", 5, Selection::PhaseLiquid};
constexpr Dispatcher kXENTH{"XENTH ", 6, Selection::Phase};
constexpr Dispatcher kXTEMP{"XTEMP ", 7, Selection::Phase};
constexpr Dispatcher kXPRES{"XPRES ", 8, Selection::Phase};
constexpr Dispatcher kXJT{"XJT   ", 9, Selection::Phase};
constexpr Dispatcher kXKT{"XKT   ", 10, Selection::Phase};
// The saturation rows reuse the phase rows' property numbers. Only the state differs: 2 for the
// saturated liquid and 4 for the saturated vapour.
constexpr Dispatcher kXRHOS{"XRHOS ", 1, Selection::Saturation};
constexpr Dispatcher kXCPS{"XCPS  ", 2, Selection::Saturation};
constexpr Dispatcher kXCONDS{"XCONDS", 3, Selection::Saturation};
constexpr Dispatcher kXVISCS{"XVISCS", 4, Selection::Saturation};
constexpr Dispatcher kXSIGS{"XSIGS ", 5, Selection::SaturationLiquid};
constexpr Dispatcher kXENTHS{"XENTHS", 6, Selection::Saturation};
constexpr Dispatcher kXTEMPS{"XTEMPS", 7, Selection::SaturationLiquid};
// Same code as XTEMPS's state 2, but the undefined report shows an empty state word instead of
// "liquid".
constexpr Dispatcher kXPRESS{"XPRESS", 8, Selection::SaturationLiquidBlank};
constexpr Dispatcher kXJTS{"XJTS  ", 9, Selection::Saturation};
constexpr Dispatcher kXKTS{"XKTS  ", 10, Selection::Saturation};

// Separates the phase from the saturation dispatchers for the reports. It chooses report numbers
// 1/2 versus 11/12, the width given to padded (9 or 6), and whether "saturation " is added.
constexpr bool is_phase(Selection s) { return s == Selection::Phase || s == Selection::PhaseLiquid; }

// Every report goes through here with message number 3000, severity 4, and the dispatcher's
// six-character name. The 0.0 is what the dispatcher returns if the report comes back.
[[gnu::noinline]] double fatal_report(const Dispatcher& d, const std::string& text, int number, std::int32_t node) {
  fluidprops::report(text, 3000, node, 4, number, d.routine);
  return 0.0;
}

[[gnu::noinline]] double unrecognised(const Dispatcher& d, std::int32_t ftype, std::int32_t node) {
  // FTYPEC gives 24 blanks for a number outside 1 to 10, so for an unrecognised type the message
  // ends in blanks rather than a name.
  const FixedText<24> name = FTYPEC(ftype);
  return fatal_report(d, "Unrecognised fluid type.@Fluid specified: " + name.str(), is_phase(d.selection) ? 1 : 11,
                      node);
}

// Builds "Fluid property undefined.@Property required: " followed by an optional "saturation ",
// the property word, the padded state word, a blank and the 24-character fluid name.
[[gnu::noinline]] double undefined(const Dispatcher& d, std::string_view state_word, std::int32_t ftype,
                                   std::int32_t node) {
  const FixedText<24> name = FTYPEC(ftype);
  const bool phase = is_phase(d.selection);
  std::string text = "Fluid property undefined.@Property required: ";
  if (!phase) text += "saturation ";
  text += kPropertyWords[static_cast<std::size_t>(d.property - 1)];
  text += fluidprops::padded(state_word, phase ? 9 : 6);
  text += ' ';
  text += name.view();
  return fatal_report(d, text, phase ? 2 : 12, node);
}

// Unlike the other reports, this one passes the fluid type number itself as the report number.
[[gnu::noinline]] double invalid_quality(const Dispatcher& d, std::int32_t ftype, std::int32_t node) {
  const FixedText<24> name = FTYPEC(ftype);
  std::string text =
      "Invalid input for fluid property.@Vapour quality between 0.0D0 and 1.0D0 specified for saturation ";
  text += kPropertyWords[static_cast<std::size_t>(d.property - 1)];
  text += name.view();
  return fatal_report(d, text, ftype, node);
}

// The state of a phase request: AIRW the vapour (5); else the liquid (1)
// when the dispatcher asks for it or X <= 0, the vapour when X >= 1, and
// two-phase (3) for anything else, NaN included.
inline int phase_state(const Dispatcher& d, double X, std::int32_t ftype) {
  if (ftype == kHumidAir) return 5;
  // A NaN quality fails both this test and the next one, so it falls through to the two-phase
  // state 3.
  if (d.selection == Selection::PhaseLiquid || X <= 0.0) return 1;
  if (X >= 1.0) return 5;
  return 3;
}

// The one dispatch routine: selects the state, then the generated routine of
// (fluid, 5 x (property - 1) + state), and calls it with the six arguments.
inline double dispatch(const Dispatcher& d, double P, double T, double H, double X, std::int32_t ftype,
                       std::int32_t node) {
  // Checked before FTYPEC or qp_routine sees the number; FTYPEI's 0 for an unknown name ends here.
  if (ftype < 1 || ftype > 10) return unrecognised(d, ftype, node);
  int state = 0;
  std::string_view word;
  switch (d.selection) {
    case Selection::Phase:
    case Selection::PhaseLiquid:
      state = phase_state(d, X, ftype);
      // State 5 reads "vapour" for every fluid but AIRW, whose vapour gets an empty word. State 1
      // reads "liquid", whether it came from X <= 0 or from PhaseLiquid.
      word = state == 3 ? "two-phase" : state == 1 ? "liquid" : ftype == kHumidAir ? "" : "vapour";
      break;
    case Selection::Saturation:
      // A quality strictly between 0 and 1, or NaN, fails both tests and gets the invalid-quality
      // report.
      if (X <= 0.0) {
        state = 2;
        word = "liquid";
      } else if (X >= 1.0) {
        state = 4;
        word = "vapour";
      } else {
        return invalid_quality(d, ftype, node);
      }
      break;
    case Selection::SaturationLiquid:
      state = 2;
      word = "liquid";
      break;
    case Selection::SaturationLiquidBlank:
      state = 2;
      word = "";
      break;
  }
  // Example: XENTHS with X = 1 has property 6 and state 4, giving code 5 x 5 + 4 = 29. XRHO with X
  // = 0.3 has property 1 and state 3, giving code 3.
  const QpRoutine routine = qp_routine(ftype, 5 * (d.property - 1) + state);
  // A fluid with no routine for the code gets the undefined-property report, which uses the state
  // word chosen above.
  if (routine == nullptr) return undefined(d, word, ftype, node);
  return routine(P, T, H, X, ftype, node);
}

}  // namespace

std::int32_t FTYPEI(std::string_view name) {
  // Returns the 1-based position of the first equal name, so the numbers follow kFluidNames'
  // order.
  for (std::size_t i = 0; i < kFluidNames.size(); ++i) {
    if (text_equal(name, kFluidNames[i])) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

FixedText<24> FTYPEC(std::int32_t ftype) {
  // An out-of-range number gets the default FixedText rather than indexing the list.
  if (ftype < 1 || ftype > 10) return FixedText<24>();
  return FixedText<24>(kFluidNames[static_cast<std::size_t>(ftype - 1)]);
}

double XRHO(double P, double T, double X, std::int32_t f, std::int32_t n) {
  // The temperature-input dispatchers pass H as 0. Only XTEMP passes H, with T as 0.
  return dispatch(kXRHO, P, T, 0.0, X, f, n);
}
double XCP(double P, double T, double X, std::int32_t f, std::int32_t n) { return dispatch(kXCP, P, T, 0.0, X, f, n); }
// Applies the same range test and state choice as dispatch, but returns nullptr instead of
// reporting. A caller that gets nullptr calls XCP, which then makes the report.
QpRoutine XCP_routine(double X, std::int32_t ftype) {
  if (ftype < 1 || ftype > 10) return nullptr;
  return qp_routine(ftype, 5 * (kXCP.property - 1) + phase_state(kXCP, X, ftype));
}
SpecificHeatTable XCP_table(double X, std::int32_t ftype) {
  // An out-of-range number gets a default table, with clamped false.
  if (ftype < 1 || ftype > 10) return {};
  return qp_specific_heat_table(ftype, 5 * (kXCP.property - 1) + phase_state(kXCP, X, ftype));
}

double XCOND(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXCOND, P, T, 0.0, X, f, n);
}
double XVISC(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXVISC, P, T, 0.0, X, f, n);
}
double XENTH(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXENTH, P, T, 0.0, X, f, n);
}
double XTEMP(double P, double H, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXTEMP, P, 0.0, H, X, f, n);
}
double XJT(double P, double T, double X, std::int32_t f, std::int32_t n) { return dispatch(kXJT, P, T, 0.0, X, f, n); }
double XKT(double P, double T, double X, std::int32_t f, std::int32_t n) { return dispatch(kXKT, P, T, 0.0, X, f, n); }
double XPRES(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXPRES, P, T, 0.0, X, f, n);
}
// X is passed as 0, but PhaseLiquid selects state 1 whatever X is, so the code is always 21.
double XSIG(double P, double T, std::int32_t f, std::int32_t n) { return dispatch(kXSIG, P, T, 0.0, 0.0, f, n); }

double XRHOS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXRHOS, P, T, 0.0, X, f, n);
}
double XCPS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXCPS, P, T, 0.0, X, f, n);
}
double XCONDS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXCONDS, P, T, 0.0, X, f, n);
}
double XVISCS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXVISCS, P, T, 0.0, X, f, n);
}
double XENTHS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXENTHS, P, T, 0.0, X, f, n);
}
double XJTS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXJTS, P, T, 0.0, X, f, n);
}
double XKTS(double P, double T, double X, std::int32_t f, std::int32_t n) {
  return dispatch(kXKTS, P, T, 0.0, X, f, n);
}
// Every argument but the one input is passed as 0. The fixed state 2 gives XTEMPS code 32 and
// XPRESS code 37 with P passed as 0.
double XTEMPS(double P, std::int32_t f, std::int32_t n) { return dispatch(kXTEMPS, P, 0.0, 0.0, 0.0, f, n); }
double XPRESS(double T, std::int32_t f, std::int32_t n) { return dispatch(kXPRESS, 0.0, T, 0.0, 0.0, f, n); }
double XSIGS(double P, double T, std::int32_t f, std::int32_t n) { return dispatch(kXSIGS, P, T, 0.0, 0.0, f, n); }

}  // namespace tna
