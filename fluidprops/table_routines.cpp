// The saturation, transport and specific-heat table routines.
#include "fluidprops/data/tables.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/report.hpp"
#include "fluidprops/table.hpp"

namespace tna {
namespace {

using fluidprops::lookup;
using fluidprops::Side;

// The variable of the temperature form and of the pressure forms, as the
// range warnings name it.
struct Variable {
  // Variable expression as printed in the warning, for example "T + TABS".
  const char* name;
  // Unit printed after the variable's value and range.
  const char* unit;
};
constexpr Variable kAbsoluteTemperature{"T + TABS", "K"};
constexpr Variable kAbsolutePressure{"P + PABS", "Pa"};

// The table's value at x; outside the table its end value, with the range
// warning.
template <std::size_t K>
double table_value(const fluidprops::PropertyTable<K>& table, node_t node, double x, Variable variable,
                   const char* words, const char* name) {
  // Lookup is clamped: outside the table, r.value is already the nearer end value.
  const fluidprops::Lookup r = lookup(table, x);
  if (r.side == Side::Inside) return r.value;
  // The end value passes through outside_table, which issues the warning with the table's range.
  return fluidprops::outside_table(r.value, node, words, name, variable.name, x, table.low(), table.high(),
                                   variable.unit);
}

}  // namespace

// Temperature routines take (node, T, TABS) and look up the absolute temperature T + TABS.
#define TNA_FP_DEFINE_TEMPERATURE(name, words)                                                                         \
  double name(node_t node, double T, double TABS) {                                                                    \
    return table_value(fluidprops::data::name, node, T + TABS, kAbsoluteTemperature, words, #name);                    \
  }
// Pressure routines take PABS before P and look up the absolute pressure P + PABS.
#define TNA_FP_DEFINE_PRESSURE(name, words)                                                                            \
  double name(node_t node, double PABS, double P) {                                                                    \
    return table_value(fluidprops::data::name, node, P + PABS, kAbsolutePressure, words, #name);                       \
  }
// The table holds the saturation temperature in degrees Celsius. Adding 273.15 gives kelvin and
// subtracting TABS gives the model scale. For example, a table value of 100 gives 100 when TABS =
// 273.15 and 373.15 when TABS = 0.
#define TNA_FP_DEFINE_SATURATION(name, words)                                                                          \
  double name(node_t node, double PABS, double P, double TABS) {                                                       \
    return table_value(fluidprops::data::name, node, P + PABS, kAbsolutePressure, words, #name) + 273.15 - TABS;       \
  }
// The form argument (TEMPERATURE, PRESSURE or SATURATION) is pasted onto the macro name to pick
// one of the three definitions for each entry of the .def file.
#define TNA_FP_TABLE(form, name, words) TNA_FP_DEFINE_##form(name, words)
#include "fluidprops/table_routines.def"

// Out-of-range temperatures are reported here directly, not through outside_table: message 1 below
// the table, message 2 above it, with the model temperature T printed.
double PRHO16(node_t node, double T, double TABS) {
  const fluidprops::Lookup r = lookup(fluidprops::data::PRHO16, T + TABS);
  if (r.side == Side::Below) {
    fluidprops::report("Temperature too low for saturated vapour density of ammonia@Temperature = " +
                           fluidprops::formatted("(F10.2)", T),
                       500, node, 2, 1, "PRHO16");
  } else if (r.side == Side::Above) {
    fluidprops::report("Temperature too high for saturated vapour density of ammonia@Temperature = " +
                           fluidprops::formatted("(F10.2)", T),
                       500, node, 2, 2, "PRHO16");
  }
  // Inside or outside the table, the clamped lookup value is returned.
  return r.value;
}

}  // namespace tna
