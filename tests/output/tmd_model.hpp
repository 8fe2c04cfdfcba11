// The example-like model of the TMD tests: two submodels, thermal and fluid
// nodes, linear, radiative and fluidic conductors, a mass-flow link, user node
// entities of all three kinds and user constants of all three kinds.
//
// Internal indices: thermal MAIN 1, 2, 3 -> 1, 2, 3 and SUB 1, 2 -> 4, 5 (SUB 1
// has status "C"); fluid MAIN 10, 11 -> 6, 7 (fluid node numbers 1, 2). With
// `extra_nodes`, MAIN has that many further thermal nodes, 1001 on (their
// internal indices follow MAIN 3, SUB's follow them), so that a slice spans
// several chunks of rows.
#pragma once

#include <cstring>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "store/model_directory.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing {

inline TestModel tmd_example_model(int extra_nodes = 0) {
  TestModel model;
  model.name = "VORNTMD";
  TestSubmodel main;
  main.name = "MAIN";
  main.level = 0;
  main.nodes = {test_node(1), test_node(2), test_node(3, 'B')};
  for (int k = 0; k < extra_nodes; ++k) main.nodes.push_back(test_node(1001 + k));
  main.nodes[0].label = "Panel";
  main.nodes[0].temperature = 21.5;
  main.nodes[1].temperature = 22.5;
  main.nodes[2].temperature = -270.0;
  main.fluid_nodes = {10, 11};
  main.linear = {test_conductor(1, 2, 0.5), test_conductor(1, 2, 0.7), test_conductor(2, 3, 0.9)};
  main.linear[2].activity = 'I';
  main.radiative = {test_conductor(1, 3, 0.04)};
  main.fluidic = {test_conductor(1, 10, 3.0)};
  TestMassFlowLink link;
  link.first = 10;
  link.second = 11;
  link.flow_rate = 0.3;
  main.mass_flow_links = {link};
  TestSubmodel sub;
  sub.name = "SUB";
  sub.level = 1;
  sub.nodes = {test_node(1, 'C'), test_node(2)};
  sub.linear = {test_conductor(1, 2, 0.25)};
  model.submodels = {main, sub};
  return model;
}

// Builds the model and adds what the builder does not make: user node
// entities (one real "HEATFLUX", one integer "COUNTER", one character
// "COLOUR"), user constants (MAIN: real RC1 RC2, integer IC1, character CC1;
// SUB: real RS1), fluid node values, job data and control constants.
inline bool build_tmd_example(int extra_nodes = 0) {
  const TestModel model = tmd_example_model(extra_nodes);
  if (!build_test_model(model).ok()) return false;
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
  SPRSIZ(1) = 2;
  SPRSIZ(2) = 3;
  SPRSIZ(3) = 1;
  SPRSIZ(4) = 1;
  SPRSIZ(5) = 1;
  SPRNOD.resize(2, 3);
  text_assign(SPRNOD(1, 1), "HEATFLUX");
  text_assign(SPRNOD(1, 2), "COUNTER");
  text_assign(SPRNOD(1, 3), "COLOUR");
  gar_thermalnodeuserentityvalsreal.allocate(nt);
  gar_thermalnodeuserentityvalsint.allocate(nt);
  gar_thermalnodeuserentityvalschar.allocate(nt, 24);
  gar_fluidnodeuserentityvalsreal.allocate(nf);
  gar_fluidnodeuserentityvalsint.allocate(nf);
  gar_fluidnodeuserentityvalschar.allocate(nf, 24);
  for (std::int64_t n = 1; n <= nt; ++n) {
    gar_thermalnodeuserentityvalsreal(n) = 100.0 + static_cast<double>(n);
    gar_thermalnodeuserentityvalsint(n) = 10 * static_cast<std::int32_t>(n);
    text_assign(gar_thermalnodeuserentityvalschar(n), "red" + std::to_string(n));
  }
  for (std::int64_t f = 1; f <= nf; ++f) {
    gar_fluidnodeuserentityvalsreal(f) = 200.0 + static_cast<double>(f);
    gar_fluidnodeuserentityvalsint(f) = -static_cast<std::int32_t>(f);
    text_assign(gar_fluidnodeuserentityvalschar(f), "green" + std::to_string(f));
    gar_fluidnodetemps(f) = 300.0 + static_cast<double>(f);
    gar_fluidnodepressures(f) = 1.0e5 * static_cast<double>(f);
    text_assign(gar_fluidnodestatuses(f), "J");
    text_assign(gar_fluidnodefluidtypes(f), "WATER");
    text_assign(gar_fluidnodeflowregimes(f), "LIQ");
  }
  gar_massflowlinkfittinglosses(1) = 0.125;

  // User constants.
  gar_userconstnames.allocate(5, 18);
  const char* names[5] = {"RC1", "RC2", "IC1", "CC1", "RS1"};
  for (int k = 0; k < 5; ++k) text_assign(gar_userconstnames(k + 1), names[k]);
  gar_userconstvaluesreal.allocate(3);
  gar_userconstvaluesreal(1) = 1.5;
  gar_userconstvaluesreal(2) = 2.5;
  gar_userconstvaluesreal(3) = 3.5;
  gar_userconstvaluesint.allocate(1);
  gar_userconstvaluesint(1) = 7;
  gar_userconstpointerschar.allocate(1);
  gar_userconstpointerschar(1) = 1;
  gar_userconstvalueschar.allocate(1, 133);
  std::memcpy(gar_userconstvalueschar(1).data(), "blue\0", 5);
  Mat<std::int32_t> dir = model_directory();
  // words 8, 9, 10, 11, 12, 13, 15 of MAIN, SUB and the totals
  const std::int32_t words[3][7] = {{0, 0, 0, 0, 2, 3, 0}, {2, 1, 1, 4, 5, 5, 0}, {3, 1, 1, 5, 5, 5, 0}};
  const std::int32_t which[7] = {8, 9, 10, 11, 12, 13, 15};
  for (int m = 0; m < 3; ++m)
    for (int w = 0; w < 7; ++w) dir(which[w], m + 1) = words[m][w];
  FLAGS.NumRealUserConstants = 3;
  FLAGS.NumIntegerUserConstants = 1;
  FLAGS.NumCharUserConstants = 1;
  FLAGS.NumCharUserElements = 1;

  SLDINA(model.name);
  SLDINC();
  gcc_setpabs(101325.0);
  gcc_settabs(273.15);
  gcc_setstefan(5.6704e-8);
  gcc_settimen(0.0);
  return true;
}

}  // namespace tna::testing
