// The model's block routines. The library calls the generated code back by the
// blocks' names through this one table: the generated entry program registers
// its routines before the set-up, tests register their own callbacks. A block
// that is not registered does nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace tna {

struct ModelBlocks {
  std::function<void()> IN0001;  // initial block
  std::function<void()> EXECTN;  // execution block
  std::function<void()> V10001;  // first variables block, every iteration
  std::function<void()> V20001;  // second variables block, after every accepted step
  std::function<void()> OUTPUT;  // output block, at the start time and every output time
  // Per-model hook: flag 1 from the initial block; from the first variables
  // block 1 when SOLTYP is "THERMAL" or "HUMID", else 0.
  std::function<void(std::int32_t& flag)> GM0001;
};

// The registered blocks; every member is callable (unregistered ones do nothing).
const ModelBlocks& model_blocks();
// Registers the blocks; members left empty do nothing. Each block's return
// is a safe point of a run asked to stop by a signal (run_end.hpp,
// stop_at_signal). The execution and output blocks' returns flush the
// printed output (unit 6): a killed run's listing holds what was printed up
// to its last finished case or output time.
void register_model_blocks(ModelBlocks blocks);
// Every block does nothing again.
void reset_model_blocks();

// Every solution notes its start (its frame does); the count of starts in the
// process, so that an execution block can tell whether it ran a solution.
void note_solution_started();
std::int64_t solutions_started();

}  // namespace tna
