// Loading a model description in process, as the fluid tests' fixture does
// (tests/support/load_fixture.hpp, FluidFixture::load_fluid), for the
// hydraulic benchmark programs: every state reset, the printed output into
// `print`, the model-data and analysis-case files written into the working
// folder, SCOMLD, FINITS. False where the load or FINITS failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fluid/finits.hpp"
#include "frame/blocks.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "runtime/units.hpp"
#include "store/model_load.hpp"
#include "store/store_reset.hpp"
#include "thermal/solution_seams.hpp"
#include "tools/acd_writer/acd_writer.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::bench {

// The run's end, as a throw the caller catches.
inline void throw_run_ended(int status) { throw RunEnded{status}; }

inline bool load_in_process(const mdb::ModelDescription& d, const std::filesystem::path& print) {
  store_reset_for_tests();
  thermal_reset_for_tests();
  reset_model_blocks();
  frame_seams().run_end = throw_run_ended;
  if (io::unit_reopen_stdout(print.string()) != 0) return false;
  const mdb::EntrySizes e = mdb::compute_entry_sizes(d);
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = e.flags[static_cast<std::size_t>(k - 1)];
  for (int k = 1; k <= 5; ++k) SPRSIZ(k) = e.sprsiz[static_cast<std::size_t>(k - 1)];
  SVMNAM(d.model_name);
  SLDINA(gfl_getmodelname());
  SLDINB();
  gar_allocate(gar_counts_from_flags());
  acd::Description a;
  a.modelName = d.model_name;
  acd::write_acd(a, acd::default_file_name(a));
  mdb::write_model_file(d, d.model_name + ".MDB");
  try {
    std::int32_t status = -1;
    SCOMLD(kUnitModelData, status);
    if (status != 0) return false;
    FINITS(" ", 1);
  } catch (const RunEnded&) {
    return false;
  }
  return true;
}

}  // namespace tna::bench
