// Scratch probe (not committed).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <map>
#include <string>
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "runtime/text.hpp"
#include "frame/strings.hpp"

#include "fluid/hydraulics.hpp"
#include "frame/run_end.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Probe : public FluidFixture {};

// Returns the variable's text, or d only when the variable is unset; a variable set to empty text
// comes back empty.
const char* env(const char* n, const char* d) { const char* v = std::getenv(n); return v ? v : d; }

TEST_F(Probe, Run) {
  // Runs only when PROBE_ROW names a stored row network or PROBE_SEED seeds a generated one;
  // PROBE_ROW wins when both are set.
  if (std::getenv("PROBE_ROW") == nullptr && std::getenv("PROBE_SEED") == nullptr) GTEST_SKIP();
  // Starting flow defaults to 0 and DAMPM to 1, an undamped pass.
  const double start = std::atof(env("PROBE_START", "0")), dampm = std::atof(env("PROBE_DAMPM", "1"));
  reset_model();
  if (std::getenv("PROBE_ROW") != nullptr) {
    mdb::ModelDescription d = mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/rows/" + env("PROBE_ROW", "") + ".json");
    // Every link starts at the same flow; PROBE_FLOWS below can overwrite them one by one after
    // loading.
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.M = start;
    if (std::getenv("PROBE_FT") != nullptr) for (mdb::FluidNode& n : d.main.fluid_nodes) n.FT = env("PROBE_FT", "");
    if (std::getenv("PROBE_FD") != nullptr) {
      std::stringstream fd(env("PROBE_FD", ""));
      std::string it;
      while (std::getline(fd, it, ',')) {
        const auto eq = it.find('=');
        const int num = std::atoi(it.substr(0, eq).c_str());
        const double v = std::atof(it.substr(eq + 1).c_str());
        // PROBE_FD holds node=diameter pairs; the flow area is recomputed as a circle of that
        // diameter so FLA stays matched to FD, e.g. 0.01 m gives 7.854e-5 m2.
        for (mdb::FluidNode& n : d.main.fluid_nodes) if (n.number == num) { n.FD = v; n.FLA = 3.1415926535897931 * v * v / 4.0; }
      }
    }
    load_fluid(d);
    // sources "node=value,node=value"
    std::stringstream ss(env("PROBE_SOURCES", ""));
    std::string item;
    // PROBE_SOURCES pairs are matched by node number, not index, entries without '=' are skipped,
    // and each source enters at its node's own temperature.
    while (std::getline(ss, item, ',')) {
      const auto eq = item.find('=');
      if (eq == std::string::npos) continue;
      const int num = std::atoi(item.substr(0, eq).c_str());
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
        if (gar_fluidnodenums(k) == num) { gar_fluidnodemassflowsources(k) = std::atof(item.substr(eq + 1).c_str()); gar_fluidnodemasssourcetemps(k) = gar_fluidnodetemps(k); }
    }
    {
      // PROBE_FLOWS lists flows by link position (first value to link 1, and so on), overwriting
      // the starting flow of each link it reaches.
      std::stringstream fs(env("PROBE_FLOWS", ""));
      std::int32_t l = 0;
      while (std::getline(fs, item, ',')) gar_massflowlinkflowrates(++l) = std::atof(item.c_str());
    }
    // PROBE_P sets node pressures by node number, in the same node=value form.
    std::stringstream ps(env("PROBE_P", ""));
    while (std::getline(ps, item, ',')) {
      const auto eq = item.find('=');
      if (eq == std::string::npos) continue;
      const int num = std::atoi(item.substr(0, eq).c_str());
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
        if (gar_fluidnodenums(k) == num) gar_fluidnodepressures(k) = std::atof(item.substr(eq + 1).c_str());
    }
  } else {
    // Without a row, the seed builds a generated network whose heads and sources are taken from
    // the network itself.
    const Network net = row_neighbour_network(std::strtoull(env("PROBE_SEED", "1"), nullptr, 10));
    load_fluid(network_description(net, start));
    set_heads(net);
    set_sources(net);
  }
  single_phase_controls(std::atof(env("PROBE_TIMEND", "10")));
  // PROBE_HEAD_LINK puts a pressure source of PROBE_HEAD (0 by default) on that one link.
  if (std::getenv("PROBE_HEAD_LINK") != nullptr) gar_massflowlinkpressuresources(std::atoi(env("PROBE_HEAD_LINK", "1"))) = std::atof(env("PROBE_HEAD", "0"));
  GLOR.DAMPM = dampm;
  GLOI.NLOOPH = std::atoi(env("PROBE_NLOOPH", "500"));
  // With PROBE_SOLUTION set, the whole transient runs through a solution routine and a per-time
  // record is printed; otherwise FLHYSL is called once below.
  if (std::getenv("PROBE_SOLUTION") != nullptr) {
    const std::string sol = env("PROBE_SOLUTION", "");
    const int ramp_link = std::atoi(env("PROBE_RAMP_LINK", "0"));
    const double ramp_to = std::atof(env("PROBE_RAMP_TO", "0")), ramp_over = std::atof(env("PROBE_RAMP_OVER", "1"));
    std::map<double, int> passes;
    std::map<double, double> relxmc, flow1;
    ModelBlocks b;
    // Sets the ramped head before each pass: at ramp_to 1000 Pa over 2 s it is 250 Pa at t = 0.5 s
    // and 1000 Pa from 2 s on. Passes are counted per time only while the solution type is FLUID.
    b.V10001 = [&] {
      const double t = GLOR.TIMEN;
      if (ramp_link > 0) gar_massflowlinkpressuresources(ramp_link) = ramp_to * std::fmin(1.0, t / ramp_over);
      if (text_trimmed(gcc_getsoltyp().view()) == "FLUID") ++passes[t];
    };
    // Keyed by time, so a later call at the same time overwrites the earlier record.
    b.V20001 = [&] { relxmc[GLOR.TIMEN] = GLOR.RELXMC; flow1[GLOR.TIMEN] = gar_massflowlinkflowrates(1); };
    b.OUTPUT = [] {};
    register_model_blocks(b);
    // Any name other than FLTMTS or FLTNTF runs FLTNTS.
    void (*run)() = sol == "FLTMTS" ? FLTMTS : sol == "FLTNTF" ? FLTNTF : FLTNTS;
    const int status = run_end_status(run);
    std::printf("status %d line: %s\n", status, run_end_line(status == -1 ? 0 : 1, "ROW", "ROW.out").c_str());
    for (const auto& [t, n] : passes) std::printf("  t %.3f passes %d RELXMC %.3e link1 %.8g\n", t, n, relxmc[t], flow1[t]);
    if (status != -1) std::printf("%s\n", tail_of(printed()).substr(0, 3000).c_str());
    return;
  }
  TestHydraulicWork work;
  work.build();
  HydraulicOutcome outcome;
  const auto t0 = std::chrono::steady_clock::now();
  // The steady clock brackets the one call, so the printed seconds cover FLHYSL together with the
  // run-end handling.
  const int status = run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); });
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("status %d converged %d passes %d RELXMC %.4e NRLXMC %d time %.3f s\n", status, outcome.converged, outcome.passes, GLOR.RELXMC, GLOI.NRLXMC, secs);
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) std::printf("  link %d: %.10g\n", l, gar_massflowlinkflowrates(l));
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) std::printf("  node %d: %.6f\n", gar_fluidnodenums(k), gar_fluidnodepressures(k));
  if (status != -1) std::printf("%s\n", tail_of(printed()).substr(0, 3000).c_str());
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
