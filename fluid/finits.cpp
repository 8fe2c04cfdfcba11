#include "fluid/finits.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

// The flow-area constant of undefined flow areas, exactly as given.
constexpr double kPi = 3.1415927;
constexpr std::size_t kDescriptorWork = 24;
constexpr std::size_t kMessageLength = 255;

enum class Descriptor { kPT, kPFE, kPVQ, kTVQ, kUnknown };

Descriptor descriptor_kind(std::string_view canonical) {
  if (text_equal(canonical, "P&T")) return Descriptor::kPT;
  if (text_equal(canonical, "P&FE")) return Descriptor::kPFE;
  if (text_equal(canonical, "P&VQ")) return Descriptor::kPVQ;
  if (text_equal(canonical, "T&VQ")) return Descriptor::kTVQ;
  return Descriptor::kUnknown;
}

// FGEIND's messages: the literal, the descriptor as stored, a closing quote.
void report(std::string_view literal, std::string_view stored, int severity, int number) {
  SETERX(std::string(literal) + std::string(stored) + "'", severity, number, "FGEIND");
}

// The descriptor a node's state cannot be derived from: its message names
// the node (internal index) after the descriptor.
void report_unrecognised(std::string_view stored, std::int32_t inode) {
  std::string text = text_padded(
      "Fluid state descriptor not recognised@String given: FST = '" + std::string(stored) + "'@", kMessageLength);
  MESBLD(inode, text);
  seterx_at_node(text, 3, 5, "FGEIND", inode);
}

// Six significant digits, or as many more as it takes to give the value
// back (1.000001 is not 1): the digits that show why a value is refused.
std::string number_text(double v) {
  if (SDUNDF(v)) return "undefined";
  char buf[32];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*G", digits, v);
    if (!std::isfinite(v) || std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// A state is derived only at a positive absolute pressure: P + PABS of 0 or
// less (or not a number) ends the run naming the node.
void refuse_absolute_pressure(double p, std::int32_t inode) {
  const double pabs = GLOR.PABS;
  if (p + pabs > 0.0) return;
  node_fatal_message("Absolute pressure P + PABS not above zero@P = " + number_text(p) +
                         ", PABS = " + number_text(pabs) + "; a fluid state needs a positive absolute pressure@",
                     inode, 6, "FGEIND", kMessageLength);
}

// Humid air is given by its relative humidity: one outside 0 to 1 (or not a
// number) describes no air, and ends the run naming the node.
void refuse_relative_humidity(double phi, std::int32_t inode) {
  if (phi >= 0.0 && phi <= 1.0) return;
  node_fatal_message("Relative humidity PHI outside 0 to 1@PHI = " + number_text(phi) +
                         "; humid air holds at most the vapour of saturation@",
                     inode, 7, "FGEIND", kMessageLength);
}

// Humid air is given by its pressure and temperature and its relative
// humidity PHI: the other descriptors ask the humid-air property routines for
// a saturation state, which humid air does not have (the quality slot holds
// its humidity). Ends the run naming the node.
[[noreturn]] void refuse_humid_air_descriptor(std::string_view stored, std::int32_t inode) {
  node_fatal_message("Humid air is given by its pressure and temperature@FST = '" + std::string(stored) +
                         "' asks for a saturation state, which humid air does not have@PHI sets an \"AIRW\" node's "
                         "humidity: give P and T (FST \"P&T\") and the relative humidity PHI@",
                     inode, 8, "FGEIND", kMessageLength);
}

std::string six_digits(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6G", v);
  return buf;
}

// A humidity given in the quality slot of humid air, which FGEIND replaces by
// the specific humidity of PHI: a warning naming the node. A quality that is
// the node's own specific humidity (what an earlier FINITS or a solution left
// there) or that PHI gives again is no given value.
void warn_replaced_humidity(double given, double kept, double x, double phi, std::int32_t inode) {
  if (SDUNDF(given) || given == 0.0 || given == kept || given == x) return;
  std::string text = text_padded("Humidity given in VQ replaced@VQ = " + number_text(given) +
                                     " replaced by the specific humidity " + six_digits(x) +
                                     " of the relative humidity PHI = " + number_text(phi) +
                                     "@PHI sets an \"AIRW\" node's humidity: give it as PHI and leave VQ 0@",
                                 kMessageLength);
  MESBLD(inode, text);
  seterx_at_node(text, 2, 9, "FGEIND", inode);
}

// The flow area from the hydraulic diameter where it is undefined, and the
// volume.
void take_flow_area_and_volume(std::int32_t k) {
  double& FLA = gar_fluidnodeflowareas(k);
  if (SDUNDF(FLA)) {
    const double fd = gar_fluidnodehydraulicdiameters(k);
    FLA = kPi * fd * fd / 4.0;
  }
  gar_fluidnodevolumes(k) = FLA * gar_fluidnodelengths(k);
}

// The state the descriptor leaves out, from the two values it names (at a
// positive absolute pressure).
void derive_node_state(std::int32_t k, Descriptor kind, std::int32_t t, std::int32_t inode) {
  double& P = gar_fluidnodepressures(k);
  double& T = gar_fluidnodetemps(k);
  double& FE = gar_fluidnodespecenthalpies(k);
  double& VQ = gar_fluidnodevapourqualities(k);
  if (kind != Descriptor::kTVQ) refuse_absolute_pressure(P, inode);
  switch (kind) {
    case Descriptor::kPT:
      VQ = XGXPT(P, T, t, inode);
      FE = XENTH(P, T, VQ, t, inode);
      break;
    case Descriptor::kPFE:
      VQ = XGXPH(P, FE, t, inode);
      T = XTEMP(P, FE, VQ, t, inode);
      break;
    case Descriptor::kPVQ:
      T = XTEMPS(P, t, inode);
      FE = XENTH(P, T, VQ, t, inode);
      break;
    case Descriptor::kTVQ:
      P = XPRESS(T, t, inode);
      refuse_absolute_pressure(P, inode);
      FE = XENTH(P, T, VQ, t, inode);
      break;
    case Descriptor::kUnknown: break;
  }
}

// Humid air: the specific humidity of its relative humidity PHI at its
// pressure and temperature, which also takes the quality slot.
void take_relative_humidity(std::int32_t k, double given_quality, std::int32_t inode) {
  const double P = gar_fluidnodepressures(k), T = gar_fluidnodetemps(k);
  const double phi = gar_fluidnoderelhumidities(k);
  refuse_relative_humidity(phi, inode);
  const double pabs = GLOR.PABS;
  const double pv = phi * (XPRESS(T, kFluidWater, inode) + pabs);
  const double x = 0.6221 * pv / (pabs + P - pv);
  warn_replaced_humidity(given_quality, gar_fluidnodespechumidities(k), x, phi, inode);
  gar_fluidnodespechumidities(k) = x;
  gar_fluidnodevapourqualities(k) = x;
}

// A node with an inflowing mass source: the source's state from the values
// the node's descriptor gives it (FR, FH or FW), a warning where one is
// undefined.
void derive_mass_source_state(std::int32_t k, Descriptor kind, std::string_view stored, bool humid, std::int32_t t,
                              std::int32_t inode) {
  const double P = gar_fluidnodepressures(k), T = gar_fluidnodetemps(k);
  double& FH = gar_fluidnodemasssourcespecenthalpies(k);
  double& FR = gar_fluidnodemasssourcetemps(k);
  double& FW = gar_fluidnodemasssourcespechumidities(k);
  switch (kind) {
    case Descriptor::kPT:
      if (SDUNDF(FR)) {
        report("Initialisation of FH and FW failed@Mass-source temperature FR not defined. FST = '", stored, 2, 1);
      } else {
        const double q = XGXPT(P, FR, t, inode);
        FH = XENTH(P, FR, q, t, inode);
        if (!humid) FW = q;
      }
      break;
    case Descriptor::kPFE:
      if (SDUNDF(FH)) {
        report("Initialisation of FR and FW failed@Mass-source enthalpy FH not defined. FST = '", stored, 2, 2);
      } else {
        const double q = XGXPH(P, FH, t, inode);
        FR = XTEMP(P, FH, q, t, inode);
        if (!humid) FW = q;
      }
      break;
    case Descriptor::kPVQ:
      FR = T;
      if (SDUNDF(FW)) {
        report("Initialisation of FH failed@Mass-source quality FW not defined. FST = '", stored, 2, 3);
      } else {
        FH = XENTH(P, FR, FW, t, inode);
      }
      break;
    case Descriptor::kTVQ:
      if (SDUNDF(FR) || SDUNDF(FW)) {
        report("Initialisation of FH failed@Mass-source temperature FR or quality FW not defined. FST = '", stored, 2,
               4);
      } else {
        const double ps = XPRESS(FR, t, inode);
        FH = XENTH(ps, FR, FW, t, inode);
      }
      break;
    case Descriptor::kUnknown: break;
  }
}

}  // namespace

void STCHEK(TextRef descriptor, std::int32_t& valid) {
  static constexpr std::string_view kForms[][2] = {{"P&FE", "P&FE"}, {"FE&P", "P&FE"}, {"P&T", "P&T"},
                                                   {"T&P", "P&T"},   {"P&VQ", "P&VQ"}, {"VQ&P", "P&VQ"},
                                                   {"T&VQ", "T&VQ"}, {"VQ&T", "T&VQ"}};
  valid = 1;
  // A text that cannot shrink into the work text, or that holds a quote
  // (whose blanks the blank removal keeps), matches no form.
  std::size_t kept = 0;
  bool quoted = false;
  for (const char c : descriptor.view()) {
    if (c != ' ' && c != '\t') ++kept;
    quoted = quoted || c == '\'';
  }
  FixedText<kDescriptorWork> work;
  if (kept <= kDescriptorWork && !quoted) {
    std::int32_t quote = 0;
    Sdblnk(descriptor.view(), quote, work.ref());
    for (const auto& form : kForms) {
      if (text_equal(work.view(), form[0])) {
        text_assign(descriptor, form[1]);
        return;
      }
    }
  }
  valid = 0;
}

void FGEIND(std::int32_t k) {
  const std::int32_t inode = fluid_node_index(k);
  const double FM = gar_fluidnodemassflowsources(k);
  const std::string_view stored = gar_fluidnodestatedescriptors(k).view();
  const std::int32_t t = fluid_type_of(k);
  const double given_quality = gar_fluidnodevapourqualities(k);

  take_flow_area_and_volume(k);

  FixedText<4> canonical(stored);
  std::int32_t valid = 0;
  STCHEK(canonical.ref(), valid);
  if (valid == 0) {
    report_unrecognised(stored, inode);
  } else {
    const Descriptor kind = descriptor_kind(canonical.view());
    const bool humid = t == kFluidHumidAir;
    if (humid && kind != Descriptor::kPT) refuse_humid_air_descriptor(stored, inode);
    derive_node_state(k, kind, t, inode);
    if (humid) take_relative_humidity(k, given_quality, inode);
    if (!SDUNDF(FM) && FM > 0.0) derive_mass_source_state(k, kind, stored, humid, t, inode);
  }

  text_assign(gar_fluidnodeflowregimes(k), flow_regime(t, gar_fluidnodevapourqualities(k)));
}

void FINITS(std::string_view zlabel, std::int32_t spec) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  if (nf <= 0) return;

  DynamicCoreScope scope;
  if (static_cast<std::int64_t>(FLAGS.NextFreeIntCore) + nf > FLAGS.LenDynamicCore)
    fatal_message("Insufficient dynamic core", 1, "FINITS");
  const std::int64_t first = scope.take_int(nf);
  if (first == 0) fatal_message("Insufficient dynamic core", 1, "FINITS");
  const Vec<std::int32_t> list = core_int(first, nf);

  // The range's fluid nodes from the directory; a submodel argument that names
  // no submodel is left to the node-list service, which refuses it.
  const std::int64_t n = spec < 0 ? -static_cast<std::int64_t>(spec) : spec;
  if (n >= 1 && n <= FLAGS.NumSubmodels) {
    const Mat<std::int32_t> dir = model_directory();
    const std::int64_t last = spec > 0 ? n + dir(kDirSubtree, n) : n + 1;
    if (last <= dir.cols() && dir(kDirFluidNodes, last) - dir(kDirFluidNodes, n) <= 0) return;
  }

  std::int32_t status = 0, count = 0;
  Lschnd(spec, nf, "FLUID", 1, "FINITS", spec, zlabel, status, list, count);
  if (status != 0) fatal_message("Failed to initialise fluid state", 2, "FINITS");

  const std::int32_t nt = FLAGS.NumThermalNodes;
  LoopGuard guard("FINITS");
  for (std::int32_t e = 1; e <= count; ++e) {
    guard.tick();
    const std::int32_t k = list(e) - nt;
    if (k < 1 || k > nf) ERROR("FINITS");
    FGEIND(k);
  }
}

}  // namespace tna
