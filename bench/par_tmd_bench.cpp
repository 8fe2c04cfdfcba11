// The per-case results file of the example model: what one parameter case
// costs when TMD_ENTITIES='NODES' asks for it, as the example's cases write it
// (a new file in slot 100 for the case, the slices of its eleven output
// times, the file closed when the next case begins), against a case that
// writes none. The model is loaded once, as its run loads it, in a folder of
// its own under the temporary folder.
//
//   tna_bench --benchmark_filter=PerCaseTmd
#ifdef TNA_EXAMPLE_DIR

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "output/tmd_file.hpp"
#include "paramcases/par_tmd.hpp"
#include "paramcases/parwrt.hpp"
#include "runtime/text.hpp"
#include "store/run_setup.hpp"
#include "vorn_sat_sizes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kOutputTimes = 11;  // the example's final transient: one orbit, OUTINT a tenth of it
constexpr double kOrbit = 6000.0;

// The example loaded in a folder of its own; the folder goes with it.
class ExampleModel {
 public:
  ExampleModel() {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tna_bench_par_tmd_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* file : {"VORN_SAT.MDB", "VORN_SAT_ACASE01.acd"})
      fs::copy_file(fs::path(TNA_EXAMPLE_DIR) / file, dir_ / file);
    fs::current_path(dir_);
    for (int k = 1; k <= tna::kFlagsWords; ++k)
      tna::FLAGS(k) = tna_model_sizes::kFlags[static_cast<std::size_t>(k - 1)];
    for (int k = 1; k <= 5; ++k) tna::SPRSIZ(k) = tna_model_sizes::kSprsiz[static_cast<std::size_t>(k - 1)];
    tna::SVMNAM(tna_model_sizes::kModelName);
    // The set-up alone: the run loop is left to the benchmark.
    tna::run_setup_hooks().run_loop = [](std::int32_t, std::string_view, std::int32_t& status) { status = 0; };
    tna::MAINA(tna_model_sizes::kModelName);
  }
  // The benchmarks close their last file themselves: at the end of the
  // process the writer's slots may be gone before this.
  ~ExampleModel() {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  ExampleModel(const ExampleModel&) = delete;
  ExampleModel& operator=(const ExampleModel&) = delete;

  // One case's files: the eleven output times of its final transient with
  // temperatures that move between them, as a solution's do.
  void run_case(std::int32_t case_number, bool with_tmd) {
    const std::string title = "CASE " + std::to_string(case_number);
    tna::gcc_setparnam(title);
    const std::string base = tna::par_file_base("VORN_SAT", case_number, title);
    for (int k = 0; k < kOutputTimes; ++k) {
      tna::gcc_settimen(kOrbit * k / (kOutputTimes - 1));
      for (std::int64_t n = 1; n <= tna::gar_thermalnodetemps.size(); ++n) tna::gar_thermalnodetemps(n) += 0.01;
      if (with_tmd) tna::ParTmd(tna::text_padded("NODES", 256), tna::text_padded(base, 50), case_number);
    }
    // The example's cases keep one file each: the folder keeps the last few.
    if (case_number > 4)
      fs::remove(tna::par_file_base("VORN_SAT", case_number - 4, "CASE " + std::to_string(case_number - 4)) + ".TMD");
  }

 private:
  fs::path old_cwd_;
  fs::path dir_;
};

ExampleModel& example() {
  static ExampleModel model;
  return model;
}

void BM_PerCaseTmdOfTheExample(benchmark::State& state) {
  ExampleModel& model = example();
  static std::int32_t case_number = 0;
  for (auto _ : state) model.run_case(++case_number, true);
  tna::tmd_close_all();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("one case: its file, 11 slices of 130 nodes x 16 real and 2 text attributes");
}
BENCHMARK(BM_PerCaseTmdOfTheExample)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PerCaseWithoutTmdOfTheExample(benchmark::State& state) {
  ExampleModel& model = example();
  static std::int32_t case_number = 100000;
  for (auto _ : state) model.run_case(++case_number, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerCaseWithoutTmdOfTheExample)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

#endif
