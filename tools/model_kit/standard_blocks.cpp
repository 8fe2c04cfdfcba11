/*
 * Builds the five block routines and the per-model hook from one model's statements. The
 * statements are moved into a single shared, read-only object that every block lambda captures, so
 * the blocks stay valid after the caller's object is gone. Each block wraps the model's statements
 * in the library calls and OPBLOK settings, and skips any empty statements or hook.
 */
#include "tools/model_kit/standard_blocks.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "fluid/finits.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "heaters_acd/acddyu.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "paramcases/parwrt.hpp"
#include "thermal/node_services.hpp"

namespace tna::kit {

namespace {

void run(const std::function<void()>& statements) {
  if (statements) statements();
}

}  // namespace

ModelBlocks standard_blocks(ModelStatements statements) {
  const auto m = std::make_shared<const ModelStatements>(std::move(statements));
  // Passes the hook a copy of the flag, so a value it writes back is dropped; GM0001 passes the
  // caller's flag by reference instead.
  const auto hook = [m](std::int32_t flag) {
    if (m->hook) m->hook(flag);
  };
  ModelBlocks b;
  b.GM0001 = [m](std::int32_t& flag) {
    if (m->hook) m->hook(flag);
  };
  b.IN0001 = [m, hook] {
    gcc_setopblok("INITIAL");
    gcc_setmodel(1);
    hook(1);
    FINITS(" ", -1);
    run(m->initial);
    gcc_setopblok(" ");
  };
  b.V10001 = [m, hook] {
    const auto soltyp = gcc_getsoltyp();
    // Read before the statements run, so the hook's flag follows the SOLTYP in force when the
    // block started.
    const std::int32_t flag = (soltyp == "THERMAL" || soltyp == "HUMID") ? 1 : 0;
    gcc_setopblok("VARIABLES1");
    gcc_setmodel(1);
    PRMUPD();
    CHKTRM();
    ACDDYU();
    HEATER_UPDATE();
    gcc_setmodel(1);
    run(m->variables1);
    hook(flag);
    gcc_setopblok(" ");
  };
  b.V20001 = [m] {
    gcc_setopblok("VARIABLES2");
    gcc_setmodel(1);
    SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max(FLAGS.NumThermalNodes, 1), gar_pcsthermalold.vec(),
           gar_thermalnodetemps.vec());
    gcc_setstepct(gcc_getstepct() + 1);
    PRMUPD();
    HEATER_UPDATE();
    gcc_setmodel(1);
    run(m->variables2);
    gcc_setopblok(" ");
    PARWRT("VARIABLES2");
  };
  b.OUTPUT = [m] {
    if (!(gcc_getoutime() == "ALL")) return;
    gcc_setopblok("OUTPUTS");
    run(m->output);
    gcc_setopblok(" ");
    PARWRT("OUTPUTS");
  };
  // Execution statements that start no solution (or none given) leave every
  // temperature as the initial statements set it: the run says so.
  b.EXECTN = [m] {
    // Comparing the count before and after tells whether the execution statements started at least
    // one solution.
    const std::int64_t before = solutions_started();
    run(m->execution);
    if (solutions_started() != before) return;
    seterx_run_warning(
        "The execution block ran no solution@No solution routine was called: no temperature of the model was "
        "computed",
        1, "EXECTN");
  };
  return b;
}

}  // namespace tna::kit
