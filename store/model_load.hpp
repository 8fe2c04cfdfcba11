// The model loading sequence: SCOMLD loads the whole model from <stem>.MDB
// into the global records and arrays, once, during set-up.
//
// SCOMLD checks that the file belongs to this program (header, version,
// control-constant sets), resets what loading fills and hands the reading to
// LOADB, which reads the submodel directory and names, walks the submodel
// blocks (LOADC for each, LOADD between them), checks the totals against
// FLAGS, and builds the inter-model links, the node-copy groups and the
// compact conductor store.
//
// Failures: a missing or unopenable file makes SCOMLD return 1 without a
// message of its own (SOPSQ reports a failed open). Every other failure is a
// fatal message (severity 4) that ends the run with exit status 1: a bad
// header or version, a refused directory, and the loading-error report
//   "Error in reading model <name>(<m>)@<stage label>  Zerror = <status>"
// after a failing stage.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"
#include "store/list_loaders.hpp"

namespace tna {

// The format version the loader accepts.
inline constexpr std::int32_t kModelDataVersion = 20;
// The header record: 24-character name, five integers, texts of 17 and 8
// characters, the version; 73 bytes.
inline constexpr std::int32_t kHeaderBytes = 73;
// The word that names the generated model code in the loader's messages.
inline constexpr std::string_view kGeneratedCodeWord = "C++";

// Status: 0 loaded; 1 file missing or unopenable, header unreadable, version
// 19 or lower; 2 the control-constant check failed; 3 LOADB failed.
void SCOMLD(int unit, std::int32_t& status);

// exists := 1 when the model data file of the model name exists; status 1
// when its name cannot be built.
void SMODCH(std::string_view model_name, std::int32_t& exists, std::int32_t& status);
// Opens the model data file of the model name on the unit (unformatted, OLD);
// status -1 when its name cannot be built, else SOPSQ's status.
void SOPEXT(std::string_view model_name, int unit, std::int32_t& status);

// The body of the load (the file is open on the unit and positioned at its
// start). The stored model name replaces the JOBINF model name.
void LOADB(int unit, std::int32_t& status);

// One submodel block (the list directory, the three stages, the store
// builders, the closing marker).
std::int32_t LOADC(LoadState& s);
// Skips the text-record blocks that the block table says follow a submodel
// block, and the marker that closes them; status 5 when no marker follows.
void LOADD(Mat<std::int32_t> block_table, int unit, std::int32_t& status);
// The submodel number of every fluid node.
void SETFNM();

// The loading-error report text (exposed for tests).
std::string loading_error_text(std::string_view name, std::int32_t m, std::string_view label, std::int32_t status);

}  // namespace tna
