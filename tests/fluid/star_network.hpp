// The star of 30 water pipes the fluid tests share: water at 2 bar and 20
// degrees from a source "J" (fluid node 1) through a 50 Pa pump (link 1)
// into a hub (2), from there through 30 spokes (nodes 3 to 32, 0.5 m long,
// bores from 4 to 10 mm) into a sink "J" (33) at the source's pressure;
// source, hub and sink 40 mm across and 0.5 m long; a drawn tube's
// roughness (1.5 um) everywhere; all at rest at the start. Links 2 to 31 run
// from the hub into the spokes, 32 to 61 from the spokes into the sink.
//
//   load_fluid(star_description());   // a FluidFixture loads it
//   set_star_controls();              // controls and pump head after loading
#pragma once

#include <cstdint>

#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing {

inline constexpr std::int32_t kSpokes = 30;

inline mdb::ModelDescription star_description() {
  constexpr double pi = 3.1415926535897931;
  mdb::ModelDescription d = fluid_model("STAR");
  for (std::int32_t k = 1; k <= kSpokes + 3; ++k) {
    const bool spoke = k >= 3 && k <= kSpokes + 2;
    mdb::FluidNode n = pipe_node(k, k == 1 || k == kSpokes + 3 ? 'J' : 'F');
    n.FD = spoke ? 4.0e-3 + 6.0e-3 * (k - 3) / (kSpokes - 1) : 0.04;
    n.FLA = pi * n.FD * n.FD / 4.0;
    n.FF = 1.5e-6;
    d.main.fluid_nodes.push_back(n);
  }
  d.main.mass_flow_links.push_back(flow(here(1), here(2), 0.0));
  for (std::int32_t k = 3; k <= kSpokes + 2; ++k) d.main.mass_flow_links.push_back(flow(here(2), here(k), 0.0));
  for (std::int32_t k = 3; k <= kSpokes + 2; ++k)
    d.main.mass_flow_links.push_back(flow(here(k), here(kSpokes + 3), 0.0));
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  return d;
}

// A run of 4 s in steps of 1 s at RELXMA 1E-9, the pump's 50 Pa on link 1.
inline void set_star_controls() {
  single_phase_controls(4.0);
  GLOR.RELXMA = 1.0e-9;
  gar_massflowlinkpressuresources(1) = 50.0;
}

}  // namespace tna::testing
