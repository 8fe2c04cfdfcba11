// What the fluid solutions share at their start, beside the solution frame
// (thermal/solution_frame.hpp): the humid-air test FTAIRW, the values every
// single-phase driver derives from the model's sizes and switches, the
// iteration counters and pass limits it sets, and the refusals of a fluid
// network that no solution can step:
//
//   node geometry     a fluid node with mass-flow links whose hydraulic
//                     diameter FD or flow area FLA is not above 0 (friction,
//                     momentum flux and volume divide by them), or (in the
//                     single-phase solutions) a link whose two nodes both
//                     have length FL 0 (the interface point of the link lies
//                     at 0 / 0; the two-phase link law takes the first
//                     node's height and density there)
//   pressure level    a group of fluid nodes joined by links that carry flow
//                     (activity "A", fitting loss not 0) without a node of
//                     fixed pressure ("J" or "R"): its pressure matrix is
//                     singular, yet round-off lets its pivots pass the zero
//                     test, so the pressures would come out arbitrary
//   mass source       a fluid node that does not keep its pressure, with a
//                     mass source FM beyond MINFLO (or not a number), that no
//                     link of activity "A" joins: the solution keeps the
//                     node's pressure and state, so the source would vanish
//                     (single-phase solutions, once their start services have
//                     run the model's variables block; a source or a letter
//                     the blocks change later meets the mass check after the
//                     step)
//
//   values            a value of a fluid node or a mass-flow link that
//                     breaks a rule of the model data
//                     (store/fluid_value_rules.hpp: a real of a node not a
//                     finite number nor the undefined value, a T below
//                     -TABS, a negative FL, FLA or FF; an M or GP of a link
//                     not a finite number, a negative GP): the model's code
//                     may set any value after loading, where neither the
//                     model-data writer nor a parameter case sees it
//
// Each refusal is a fatal message of the calling solution, with the number
// the caller gives, naming the node through its location ("Node 5 in main
// model"). A solution whose own pressure row closes such a group (the
// two-phase loop-mass row) does not call the second refusal.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// True as soon as one of the first `count` fluid types is "AIRW" (trailing
// blanks ignored, case kept); false for a count below 1.
bool FTAIRW(TextVec fluid_types, std::int32_t count);

// The values a single-phase driver derives before it checks its constants;
// room for what its fluid nodes keep (keep_fluid_nodes).
struct FluidSolutionShape {
  std::int32_t nt = 0, nf = 0, nl = 0;  // thermal nodes, fluid nodes, mass-flow links
  bool thermal_nodes = false;           // presence flag, first character "Y"
  bool fluid_nodes = false;             // presence flag, second character "Y"
  bool humid = false;                   // fluid nodes, one of them "AIRW"
  std::int32_t history = 1;             // 100 with TIMELA "YES": time-lag entries per fluid node
  // Array lengths handed to the kernels: each count, at least 1.
  std::int32_t nt1 = 1, nf1 = 1, nl1 = 1;
};
FluidSolutionShape fluid_solution_shape();

// SUMFLL := SUMTHL := 0; NLOOPH and NLOOPT take NLOOP where they are 0 or
// undefined (before NLOOP itself is tested: an undefined NLOOP is copied
// too).
void start_fluid_counters();

// The value refusal above, for the solution `routine` (message `number`):
// the first value in the order of the nodes, then of the links, and of
// their reals (kFluidNodeReals, kMassFlowLinkReals), that breaks its rule:
//   "<routine>: Fluid node value refused@FF = -1 may not be negative; a model
//    description may not give it either:" and the node's location;
//   "<routine>: Mass-flow link value refused@Link 3, from node 3 to node 4:
//    GP = inf is not a finite number; a model description may not give it
//    either".
void refuse_fluid_values_breaking_rules(std::string_view routine, std::int32_t number);

// The geometry refusal above, for the solution `routine` (message `number`);
// links with FL 0 at both nodes as `links` says.
enum class ZeroLengthLinks { kRefused, kAllowed };
void refuse_fluid_node_geometry(std::string_view routine, std::int32_t number,
                                ZeroLengthLinks links = ZeroLengthLinks::kRefused);

// The pressure-level refusal above, naming the group's lowest fluid node.
void refuse_groups_without_fixed_pressure(std::string_view routine, std::int32_t number);

// A stepped fluid node (status "F", "J", "Q" or "S") of zero volume (FLA x
// FL = 0): "<routine>: Fluid node volume is zero@FLA x FL must not be zero at
// a node of status F, J, Q or S:" and the node, severity 4. The steps divide
// by its mass: without this refusal they sit at DTMIN on property warnings.
void refuse_massless_nodes(std::string_view routine, std::int32_t number);

// The mass-source refusal above, naming the first such node.
void refuse_stranded_mass_sources(std::string_view routine, std::int32_t number);

}  // namespace tna
