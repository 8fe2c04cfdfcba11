#include "frame/blocks.hpp"

#include <utility>

#include "frame/files.hpp"
#include "frame/run_end.hpp"
#include "runtime/units.hpp"

namespace tna {

namespace {

// Every block's return is a safe point at which a run asked by a signal to
// stop ends (run_end.hpp, stop_at_signal): between two iterations, two
// steps, two output times, never inside a block's own writing.
//
// The returns of the execution block (a run of the model or of a case has
// ended) and of the output block (an output time) also hand what the run
// printed to the system (a flush of the printed output), so that a run
// killed later (SIGKILL, a second signal, a crash) leaves a listing that
// holds everything printed up to its last finished case or output time. A
// flush per output time writes no byte twice, and one with nothing pending
// makes no call.
void wrap(std::function<void()>& block, bool flushes_printed_output) {
  std::function<void()> routine = std::move(block);
  block = [routine = std::move(routine), flushes_printed_output] {
    if (routine) routine();
    if (flushes_printed_output) io::unit_flush(kUnitPrint);
    stop_at_signal();
  };
}

ModelBlocks with_empty_blocks_filled(ModelBlocks b) {
  wrap(b.IN0001, false);
  wrap(b.EXECTN, true);
  wrap(b.V10001, false);
  wrap(b.V20001, false);
  wrap(b.OUTPUT, true);
  if (!b.GM0001) b.GM0001 = [](std::int32_t&) {};
  return b;
}

ModelBlocks& table() {
  static ModelBlocks blocks = with_empty_blocks_filled(ModelBlocks{});
  return blocks;
}

std::int64_t& started() {
  static std::int64_t count = 0;
  return count;
}

}  // namespace

const ModelBlocks& model_blocks() { return table(); }

void register_model_blocks(ModelBlocks blocks) { table() = with_empty_blocks_filled(std::move(blocks)); }

void reset_model_blocks() { register_model_blocks(ModelBlocks{}); }

void note_solution_started() { ++started(); }

std::int64_t solutions_started() { return started(); }

}  // namespace tna
