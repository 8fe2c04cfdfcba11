// The frame's seams: the places where the run frame calls up into layers that
// sit above it, or where a test replaces a step. One table, one reset:
//
//   frame_seams().hdf5_close = ...;   // a layer above registers its step
//   reset_frame_seams();              // back to the frame's own defaults
//
// Layers above the frame install their routines through one registration
// function each (the store's is register_store_services(), node_numbers.hpp);
// the run driver calls them in layer order before the set-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tna {

// Where MESBLD finds a node's submodel and user number. Until the store
// registers its own services, nodes are taken as nodes of the main model with
// their number from the global node-number arrays.
struct NodeLocationService {
  // The path of the node's submodel for the attribute "SUBMODEL" (its own name)
  // or "ALL" (all levels joined by ":").
  std::function<std::string(std::int64_t index, std::string_view attribute)> submodel_path;
  // The user's node number of the node.
  std::function<std::int64_t(std::int64_t index)> node_number;
};

struct FrameSeams {
  // Ends the process with the status, after the close-down has run (or at once
  // on a second entry into the close-down). Default: process_exit. A
  // replacement must not return; if it does, the process exits anyway. Tests
  // install one that throws RunEnded (run_end.hpp).
  std::function<void(int status)> run_end;
  // Close steps of subsystems above the frame; the close-down calls them, in
  // this order, after LFIN and the progress monitor's close. Default: nothing.
  std::function<void()> acd_close;
  std::function<void()> hdf5_close;
  // MESBLD's node locations. Default: empty (main model, global node numbers).
  NodeLocationService node_location;
};

FrameSeams& frame_seams();
void reset_frame_seams();

}  // namespace tna
