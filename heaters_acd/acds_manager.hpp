// The analysis-case solution manager: orbital heat loads and radiative
// conductors of the analysis-case data file (<model name>.acd, HDF5) for every
// model of the submodel tree.
//
//   acds_open(name);      // set-up: open the file, build and check the tree
//   acds_staticload();    // set-up: static loads into QA, QE, QR, QS
//   ACDDYU();             // every VARIABLES1 call: time-dependent loads and GR values
//   acds_close();         // close-down: release the tree, close the file
//
// One tree node per model group of the file (the root is the main model, the
// members of "Submodels" its children, taken in increasing name order). Case
// types: 0 nothing, 1 static loads, 2 periodic mission (time folded into one
// period from the first time of the axis), 3 orbit arcs (TIMIN1), 4 waveband
// radiative conductors (computed from node temperatures, also in steady-state
// solutions).
//
// The file is outside input: acds_open checks everything the run will use
// before any of it is used (attributes, classes, ranks and extents, counts,
// times, arcs, node numbers, conductor pairs) and refuses a bad file with a
// fatal message naming the file, the object and the value. Node numbers are
// resolved to internal indices once; the update only indexes arrays. Only two
// time rows of each time-dependent dataset are held; rows are read when the
// bracket of the solution time changes (one row per dataset for a step to the
// next interval, two for a jump).
//
// HDF5 identifiers are held in scoped handles, so a tree built halfway (a
// refused file) is released whatever way the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "heaters_acd/timin1.hpp"
#include "runtime/hdf5_handles.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kAcdsFileNameLength = 500;
inline constexpr std::size_t kAcdsModelNameLength = 24;
inline constexpr std::size_t kAcdsPathLength = 2475;

// The four heat-load quantities, in file order.
enum AcdsLoad : int { kAcdsAlbedo = 0, kAcdsPlanet = 1, kAcdsRemainder = 2, kAcdsSolar = 3 };

struct AcdsModelNode {
  FixedText<kAcdsModelNameLength> name;
  std::int32_t modelNumber = 0;
  std::string where;  // the model group's path in the file, for messages

  std::int32_t nodeListCount = 0;
  std::array<std::int32_t, 4> loadCount{};  // albedo, planet, remainder, solar
  std::int32_t radCondCount = 0;
  std::int32_t analysisCaseType = -1;
  std::int32_t numberOfTimes = 0;
  std::int32_t numberOfArcs = 0;
  std::int32_t numberOfWavebands = 0;
  std::vector<double> times;
  std::vector<OrbitArc> orbitalArcTimes;
  std::vector<double> wavebands;
  double period = 0.0;
  std::int32_t loadedTimeIndex = -1;

  // Kept open for the run: the four static datasets, then the Values
  // datasets of the four loads and of the radiative conductors.
  std::array<h5::Handle, 4> staticData;
  std::array<h5::Handle, 4> loadValues;
  h5::Handle radCondValues;
  std::array<std::string, 4> staticPath;
  std::array<std::string, 4> loadValuesPath;
  std::string radCondValuesPath;

  std::vector<std::int32_t> nodeListMap;  // internal thermal node indices
  std::array<std::vector<std::int32_t>, 4> loadNodeMap;
  std::vector<std::int32_t> radCondIndexMap;  // GR conductor numbers
  std::vector<std::int32_t> radCondNodeIMap, radCondNodeJMap;

  std::array<std::vector<double>, 4> lower, upper;         // load rows at the bracket's two times
  std::vector<double> radCondLower, radCondUpper;          // case types 2 and 3
  std::vector<double> radCondBandLower, radCondBandUpper;  // case type 4, band index fastest
  std::vector<double> bandWork;                            // case type 4, one conductor's bands

  std::vector<std::unique_ptr<AcdsModelNode>> children;  // in "Submodels" member order
};

// Opens <model name>.acd and builds the tree (fatal on failure).
void acds_open(std::string_view model_name);
// Releases the tree and closes the file; nothing when nothing is open. Called
// by the close-down (idempotent).
void acds_close();
// Static loads of every model, depth-first, parents before children.
void acds_staticload();
// Time-dependent loads and radiative conductors for the current TIMEM.
void acds_dynamicupdate();

// The bracket (time index from 1, fraction) of a node for a solution time.
void acds_time_interp_params(const AcdsModelNode& node, double timem, std::int32_t& index, double& fraction);

// Installs the manager where the set-up and the close-down reach it: the
// set-up hook opens the file and loads the static loads; the frame's close
// step closes it.
void acds_register_seams();

// For tests: the tree's root (null when closed), the file name, the number of
// Values rows read since the last reset, and a reset of the whole module.
const AcdsModelNode* acds_main_model();
std::string_view acds_file_name();
bool acds_file_is_open();
std::int64_t acds_row_reads();
void acds_reset_for_tests();

}  // namespace tna
