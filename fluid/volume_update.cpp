/*
 * Applies volume changes to fluid nodes and lets each node's geometry follow its flag. CVOLST
 * takes each change from the node's rate over the step. CVOLSP and compliant_changes take it from
 * a pressure change times compliance times volume. All three go through change_volume, which
 * writes the volume and geometry and raises the warnings.
 */
#include "fluid/volume_update.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "fluid/fluid_node_rules.hpp"
#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

// Length to which a warning's head is padded before it is passed on with the node's index.
constexpr std::size_t kWarningLength = 255;

void geometry_warning(std::string_view head, std::int32_t k, int number, std::string_view reporter) {
  std::string text = text_padded(head, kWarningLength);
  MESBLD(fluid_node_index(k), text);
  SETERX(text, 2, number, reporter);
}

// Volume change dv of fluid node k and the geometry that follows its flag. An
// "A" node takes the new area and diameter when |length| >= short_length.
void change_volume(std::int32_t k, double dv, char flag, double short_length, Vec<double> diameters,
                   Vec<double> lengths, Vec<double> areas, Vec<double> volumes, std::string_view reporter) {
  // The volume always changes; the branches below only decide whether area, diameter or length
  // follow it.
  const double v = volumes(k) + dv;
  volumes(k) = v;
  if (flag == 'A' && std::fabs(lengths(k)) >= short_length) {
    // The volume before the change. With the length kept, area goes as volume and diameter as its
    // square root: a volume going from 2 to 8 makes the area 4 times and the diameter 2 times
    // larger.
    const double old = v - dv;
    if (old > 0.0 && v >= 0.0) {
      areas(k) = v / lengths(k);
      diameters(k) = diameters(k) * std::sqrt(v / old);
    } else if (dv != 0.0) {
      geometry_warning("Fluid node volume not positive@Volume changed, flow area and hydraulic diameter kept@", k, 1,
                       reporter);
    }
  } else if (flag == 'L') {
    // When SMINRL does not flag the area, the length takes up the whole change (length = volume /
    // area).
    if (!SMINRL(areas(k))) {
      lengths(k) = v / areas(k);
    } else if (dv != 0.0) {
      geometry_warning("Fluid node flow area is zero@Volume changed, length kept@", k, 2, reporter);
    }
  }
}

// Fluid node k's volume and geometry after its pressure changes by dp.
void compliant_change(std::int32_t k, double dp, Vec<double> compliances, std::int32_t couple, double dt, TextVec flags,
                      Vec<double> rates, Vec<double> diameters, Vec<double> lengths, Vec<double> areas,
                      Vec<double> volumes) {
  // The change is relative to the present volume: compliance 1.0E-6, dp 1000 and volume 2 give dv
  // = 0.002.
  const double dv = dp * compliances(k) * volumes(k);
  // Uses kRealZero as the short-length limit of "A" nodes, where CVOLST uses kRealZeroSingle.
  change_volume(k, dv, flags(k)[0], kRealZero, diameters, lengths, areas, volumes, "CVOLSP");
  // With coupling, the compliant change also enters the node's volume change rate; dt must then be
  // nonzero.
  if (couple != 0) rates(k) = rates(k) + dv / dt;
}

}  // namespace

void CVOLST(std::int32_t nf, double step, Vec<double> rates, TextVec flags, Vec<double> diameters, Vec<double> lengths,
            Vec<double> areas, Vec<double> volumes, Vec<double> rates_copy) {
  LoopGuard guard("CVOLST");
  for (std::int32_t k = 1; k <= nf; ++k) {
    guard.tick();
    change_volume(k, rates(k) * step, flags(k)[0], kRealZeroSingle, diameters, lengths, areas, volumes, "CVOLST");
    // The copy is taken only after the node's volume has been changed at that rate.
    rates_copy(k) = rates(k);
  }
}

void CVOLSP(Vec<double> compliances, std::int32_t nf, Vec<double> p_new, Vec<double> p_old, std::int32_t couple,
            double dt, TextVec flags, Vec<double> rates, Vec<double> diameters, Vec<double> lengths, Vec<double> areas,
            Vec<double> volumes) {
  LoopGuard guard("CVOLSP");
  for (std::int32_t k = 1; k <= nf; ++k) {
    guard.tick();
    // The node's pressure change is its new pressure minus its old one.
    compliant_change(k, p_new(k) - p_old(k), compliances, couple, dt, flags, rates, diameters, lengths, areas, volumes);
  }
}

void compliant_changes(std::int32_t nf, double factor, Vec<double> changes, Vec<double> compliances,
                       std::int32_t couple, double dt, TextVec flags, Vec<double> rates, Vec<double> diameters,
                       Vec<double> lengths, Vec<double> areas, Vec<double> volumes) {
  // factor scales each node's pressure change, e.g. 0.5 applies half of a node's change.
  for (std::int32_t k = 1; k <= nf; ++k)
    compliant_change(k, factor * changes(k), compliances, couple, dt, flags, rates, diameters, lengths, areas, volumes);
}

}  // namespace tna
