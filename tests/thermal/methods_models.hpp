// Small models shared by the tests of the forward-backward, explicit forward,
// Gear and modal solutions.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/thermal/thermal_fixture.hpp"

namespace tna::testing {

inline TestNode method_node(std::int32_t number, double t, double c, char status = 'D', double q = 0.0) {
  TestNode n = test_node(number, status);
  n.temperature = t;
  n.capacitance = c;
  n.internal_source = q;
  return n;
}

// One node of capacitance C cooling through G to a boundary at Tb.
inline TestModel one_node_cooling(double c, double g, double t0, double tb) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, t0, c), method_node(2, tb, 0.0, 'B')};
  s.linear = {test_conductor(1, 2, g)};
  m.submodels = {s};
  return m;
}

// Three nodes joined among themselves only (linear conductors; radiative too
// when `radiative`).
inline TestModel three_closed(double q, bool radiative) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 100.0, 10.0, 'D', q), method_node(2, 0.0, 20.0), method_node(3, -50.0, 5.0)};
  s.linear = {test_conductor(1, 2, 0.5), test_conductor(2, 3, 0.2)};
  if (radiative) s.radiative = {test_conductor(1, 3, 0.3)};
  m.submodels = {s};
  return m;
}

// Seven nodes: two boundaries, an arithmetic node, linear, radiative and one
// fluidic conductor.
inline TestModel seven_node_network() {
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 20.0, 40.0, 'D', 15.0), method_node(2, 0.0, 30.0),
             method_node(3, 10.0, 0.0, 'D', 4.0),   method_node(4, 50.0, 25.0),
             method_node(5, 5.0, 60.0, 'D', -3.0),  method_node(6, -40.0, 0.0, 'B'),
             method_node(7, 35.0, 0.0, 'B')};
  s.linear = {test_conductor(1, 2, 1.5), test_conductor(1, 5, 0.7), test_conductor(2, 3, 0.8),
              test_conductor(3, 4, 0.6), test_conductor(4, 7, 0.4), test_conductor(5, 6, 0.3)};
  s.radiative = {test_conductor(1, 6, 0.5), test_conductor(2, 4, 0.4), test_conductor(3, 6, 0.2)};
  s.fluidic = {test_conductor(2, 5, 0.9)};
  m.submodels = {s};
  return m;
}

inline std::vector<double> start_temps(const TestModel& m) {
  std::vector<double> t;
  for (const TestNode& n : m.submodels[0].nodes) t.push_back(n.temperature);
  return t;
}

// Sum of C T over the thermal nodes.
inline double stored_heat() {
  double h = 0.0;
  for (std::int64_t i = 1; i <= FLAGS.NumThermalNodes; ++i)
    h += gar_thermalnodecapacitances(i) * gar_thermalnodetemps(i);
  return h;
}

}  // namespace tna::testing
