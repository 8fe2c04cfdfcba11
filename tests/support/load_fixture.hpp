// Loading models in process for the tests of the subsystems: a fixture that
// prepares a run like the model's entry program does (FLAGS, model name,
// global arrays), writes model data files with the model-data writer and
// loads them (a fatal end of the run is turned into an exception so that the
// test can look at what was printed), and the helpers that compare the framed
// messages the load printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/model_load.hpp"
#include "store/run_setup.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tools/acd_writer/acd_writer.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing {

// A real run needs the model's analysis-case file: one without loads or arrays
// (case type 0) named after the model, in the run's folder.
inline void write_empty_acd(const std::filesystem::path& folder, std::string_view model_name) {
  acd::Description d;
  d.modelName = std::string(text_trimmed(model_name));
  write_acd(d, folder / acd::default_file_name(d));
}

// The file stem of a model name (up to its first blank, at most 8 characters).
inline std::string stem_of(const std::string& model_name) {
  std::string s = model_name.substr(0, std::min<std::size_t>(8, model_name.size()));
  return s.substr(0, s.find(' '));
}

// ---- the frame's end-of-run output ----

// The printed lines of every framed message in the output whose title line is
// `title` (e.g. "@@@@  FATAL ERROR"), each with its counter line blanked.
inline std::vector<std::vector<std::string>> frames(const std::string& output) { return printed_frames(output); }

// The frame SETERX prints for the text, counter line blanked.
inline std::vector<std::string> expected_frame(FrameKind kind, std::string_view text, int severity, int number,
                                               std::string_view routine) {
  return frame_of(kind, text, severity, number, routine);
}

inline bool has_frame(const std::string& output, const std::vector<std::string>& expected) {
  for (const auto& f : frames(output)) {
    if (f == expected) return true;
  }
  return false;
}

// ---- fixture ----

class LoadFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
  }
  void TearDown() override {
    store_reset_for_tests();
    FrameFixture::TearDown();
  }

  // What the entry program does before MAINA: FLAGS, SPRSIZ, the model name;
  // then what MAINA and LSETUP do before the load: the global arrays, JOBINF.
  void prepare(const mdb::ModelDescription& d) { prepare(mdb::compute_entry_sizes(d), d.model_name); }
  void prepare(const mdb::EntrySizes& e, const std::string& model_name) {
    for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = e.flags[static_cast<std::size_t>(k - 1)];
    for (int k = 1; k <= 5; ++k) SPRSIZ(k) = e.sprsiz[static_cast<std::size_t>(k - 1)];
    SVMNAM(model_name);
    SLDINA(gfl_getmodelname());
    SLDINB();
    gar_allocate(gar_counts_from_flags());
  }

  // Writes the model's data file into the test directory under its stem.
  std::string write(const mdb::ModelDescription& d, const mdb::WriteOptions& options = {}) {
    const std::string path = (dir() / (stem_of(d.model_name) + ".MDB")).string();
    mdb::write_model_file(d, path, options);
    return path;
  }

  // SCOMLD on unit 10: its status, or kEnded when the run would have ended.
  static constexpr std::int32_t kEnded = -999;
  std::int32_t load() {
    std::int32_t status = -1;
    ended = false;
    try {
      SCOMLD(kUnitModelData, status);
    } catch (const RunEnded&) {
      ended = true;
      status = kEnded;
    }
    return status;
  }

  // Prepare, write and load.
  std::int32_t load_model(const mdb::ModelDescription& d, const mdb::WriteOptions& options = {}) {
    prepare(d);
    write(d, options);
    return load();
  }

  bool ended = false;
};

}  // namespace tna::testing
