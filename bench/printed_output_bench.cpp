// What the flush of the printed output at every output time costs a run that
// prints: an output time that prints `lines` lines of a nodal table (132
// characters each) to the printed output on a file, through the output block
// (whose return flushes the printed output) against the same lines written
// without the block (flushed only when the buffer fills). The file is started
// anew every 1,000 output times, outside the timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "frame/blocks.hpp"
#include "frame/files.hpp"
#include "runtime/units.hpp"

namespace {

const std::string& row() {
  static const std::string text =
      "   1 MAIN       101  ELECTRONICS BOX         20.0000     0.000000E+00  12.5000       3.20000      10.0000    " +
      std::string(22, ' ');
  return text;
}

std::string listing() {
  return (std::filesystem::temp_directory_path() / ("tna_bench_listing_" + std::to_string(::getpid()))).string();
}

void print_lines(std::int64_t lines) {
  for (std::int64_t k = 0; k < lines; ++k) tna::io::unit_write_line(tna::kUnitPrint, row());
}

void run(benchmark::State& state, bool through_block) {
  const std::int64_t lines = state.range(0);
  tna::ModelBlocks blocks;
  blocks.OUTPUT = [lines] { print_lines(lines); };
  tna::register_model_blocks(blocks);
  const std::string file = listing();
  tna::io::unit_reopen_stdout(file);
  std::int64_t times = 0;
  for (auto _ : state) {
    if (through_block) {
      tna::model_blocks().OUTPUT();
    } else {
      print_lines(lines);
    }
    if (++times % 1000 == 0) {
      state.PauseTiming();
      tna::io::unit_reopen_stdout(file);
      state.ResumeTiming();
    }
  }
  tna::io::unit_close(tna::kUnitPrint);
  tna::reset_model_blocks();
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * lines * static_cast<std::int64_t>(row().size() + 1));
}

void BM_OutputTimeFlushedAtTheBlocksReturn(benchmark::State& state) { run(state, true); }
void BM_OutputTimeUnflushed(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_OutputTimeFlushedAtTheBlocksReturn)->Arg(1)->Arg(30)->Arg(300);
BENCHMARK(BM_OutputTimeUnflushed)->Arg(1)->Arg(30)->Arg(300);

}  // namespace
