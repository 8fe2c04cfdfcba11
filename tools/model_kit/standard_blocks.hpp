// The block routines of a model built with the model kit. They call the
// library in the order generated code does, and run the model's own
// statements at the place generated code runs them:
//
//   initial block      OPBLOK "INITIAL", MODEL 1, hook(1), FINITS(" ", -1),
//                      initial statements
//   first variables    OPBLOK "VARIABLES1", MODEL 1, PRMUPD, CHKTRM, ACDDYU,
//                      HEATER_UPDATE, MODEL 1, first variables statements,
//                      hook(1 for a thermal or humid-air solution, else 0)
//   second variables   OPBLOK "VARIABLES2", MODEL 1, SSNCNT, STEPCT + 1,
//                      PRMUPD, HEATER_UPDATE, MODEL 1, second variables
//                      statements, OPBLOK blank, PARWRT("VARIABLES2")
//   output block       nothing unless OUTIME is "ALL"; then OPBLOK "OUTPUTS",
//                      output statements, OPBLOK blank, PARWRT("OUTPUTS")
//   execution block    the execution statements; when they started no
//                      solution, the warning "The execution block ran no
//                      solution" (EXECTN, number 1)
//
// Every block but the execution block leaves OPBLOK blank. Leaving out one of
// these calls loses what it does (ACDDYU: every time-dependent analysis-case
// load and conductor; HEATER_UPDATE: the heaters; SSNCNT: the node copies),
// which is why a model gives its statements, not whole blocks.
#pragma once

#include <cstdint>
#include <functional>

#include "frame/blocks.hpp"

namespace tna::kit {

// A model's own statements per block; any may be left empty.
struct ModelStatements {
  std::function<void()> initial;     // once per run, before the execution block
  std::function<void()> variables1;  // at every iteration of every solution
  std::function<void()> variables2;  // after every accepted step
  std::function<void()> output;      // at the start time and every output time
  std::function<void()> execution;   // control constants and solution calls
  // The per-model hook (GM0001): 1 from the initial block; from the first
  // variables block 1 when SOLTYP is "THERMAL" or "HUMID", else 0.
  std::function<void(std::int32_t& flag)> hook;
};

// The five blocks and the hook, for the entry program to register.
ModelBlocks standard_blocks(ModelStatements statements);

}  // namespace tna::kit
