// Seams of the loading sequence: the parts of the model load that other parts
// of the store provide (fluid conductor store, inter-model conductor links,
// inter-model mass-flow links, the array part of the analysis-case data file).
//
// Each seam is a function object in one table. The defaults are the store's
// own routines (pcs_fluid.hpp, massflow_links.hpp, intermodel_links.hpp,
// acd_arrays.hpp). Tests may replace any seam
// (load_seams().sfpcsa = ...) and put the defaults back with
// reset_load_seams(). Arguments come in the order the loader passes them;
// leading dimensions, words that are never read and lengths that the views
// carry are left out.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "runtime/array.hpp"
#include "store/mdb_records.hpp"

namespace tna {

// Arrays that the analysis-case data file adds to the current submodel.
struct AcdArrayData {
  std::int32_t num_arrays = 0;
  std::vector<double> real_values;
  std::vector<std::int32_t> descriptor_words;
};

struct LoadSeams {
  // ---- fluid conductor store (per submodel) ----
  // Builds submodel m's fluid store block at fluid_length + 1 of gar_pcsfluid in
  // local numbering; fluid_length grows by the block length; block_flag is 1
  // when the block length is positive.
  std::function<void(Mat<std::int32_t> list_directory, std::int32_t linear_pair_words,
                     std::int32_t radiative_pair_words, std::int32_t fluidic_pair_words, Mat<std::int32_t> directory,
                     std::int32_t m, std::int32_t linear_to_fluid, std::int32_t radiative_to_fluid,
                     std::int32_t fluidic_to_fluid, Vec<std::int32_t> core, std::int32_t& fluid_length,
                     std::int32_t& block_flag, std::int32_t& block_length, std::int32_t& status)>
      sfpcsa;

  // Moves, relocates and extends submodel m's fluid block (SIMPCS's fluid part;
  // default SFLPCS).
  std::function<void(std::int32_t fluid_block_flag, std::int32_t fluid_block_length, Mat<std::int32_t> directory,
                     std::int32_t m, Vec<std::int32_t> core, std::int32_t len_pcs_fluid, std::int32_t& fluid_length,
                     std::int32_t& status)>
      sflpcs;

  // ---- inter-model mass-flow links (per submodel) ----
  // Resolves submodel m's mass-flow link nodes and its inter-model mass-flow
  // links (list 224 gave words_read words at the queue's end).
  std::function<void(Mat<std::int32_t> list_directory, std::int32_t words_read, std::int32_t m, Vec<std::int32_t> core,
                     Mat<std::int32_t> directory, std::int32_t& status)>
      loadup;

  // ---- inter-model conductor links ----
  // Reads list `list_number` (30, 31, 32) of submodel m: n links as four-word
  // records into the table at core position `position` (capacity 5n + 1 words
  // from there) and converts them to five-word records numbered from
  // first_conductor; negate is 1 for the fluidic table.
  std::function<void(std::int32_t capacity, std::int32_t n, std::int64_t position, std::int32_t& status,
                     std::int32_t negate, std::int32_t first_conductor, std::int32_t m, std::int32_t list_number,
                     int unit, Vec<std::int32_t> core)>
      sgtlnk;
  // Resolves the ends of every link record (after the last submodel).
  std::function<void(Vec<std::int32_t> core, std::int32_t& status)> slkall;
  // Chains the link records per node.
  std::function<void(Vec<std::int32_t> core, std::int32_t& status)> slkpts;
  // Adds the link entries to the chained thermal store; thermal_length grows by
  // the words added. Status 11 is a store overflow.
  std::function<void(Vec<std::int32_t> core, std::int32_t& thermal_length, std::int32_t& status)> slkctr;
  // The same for the fluid store.
  std::function<void(Vec<std::int32_t> core, std::int32_t& fluid_length, std::int32_t& status)> sflctr;

  // ---- array part of the analysis-case data file ----
  std::function<void(std::string_view model_name)> acda_open;
  std::function<void(std::string_view submodel_name, std::int32_t level)> acda_movenextsubmodel;
  std::function<void()> acda_close;
  // What the sizing pass added to the array value counts of FLAGS that the
  // walk did not deliver (asked after the last submodel, before the close).
  std::function<void(std::int32_t& descriptor_words, std::int32_t& real_values)> acda_undelivered;
  // The current submodel's arrays.
  std::function<void(AcdArrayData& data)> acda_getarraydata;
  // Enters the value positions of the current submodel's arrays into their
  // information entries (positions relative to the submodel's own values).
  std::function<void(std::int32_t num_arrays, std::int32_t int_values_loaded, std::int32_t real_values_loaded,
                     std::int32_t info_offset, std::int32_t names_before, std::int32_t names_end)>
      acda_updatearraypointers;
};

// The table the loader calls through; starts with the defaults.
LoadSeams& load_seams();
// Puts every seam back to its default.
void reset_load_seams();

}  // namespace tna
