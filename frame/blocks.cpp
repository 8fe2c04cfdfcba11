#include "frame/blocks.hpp"

#include <utility>

#include "frame/run_end.hpp"

namespace tna {

namespace {

// Every block's return is a safe point at which a run asked by a signal to
// stop ends (run_end.hpp, stop_at_signal): between two iterations, two
// steps, two output times, never inside a block's own writing.
ModelBlocks with_empty_blocks_filled(ModelBlocks b) {
  for (std::function<void()>* block : {&b.IN0001, &b.EXECTN, &b.V10001, &b.V20001, &b.OUTPUT}) {
    if (!*block) {
      *block = [] { stop_at_signal(); };
    } else {
      *block = [routine = std::move(*block)] {
        routine();
        stop_at_signal();
      };
    }
  }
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
