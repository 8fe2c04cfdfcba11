// Inter-model conductor links: conductors whose two nodes lie in different
// submodels. The submodel that holds such a conductor gives its value among its
// own conductors of the kind and its two ends as (submodel, node number) pairs
// (lists 30, 31, 32). While the submodels are read the links wait in three
// tables of five-word records in the integer dynamic core; after the last
// submodel their ends are resolved to internal node indices (SLKALL), chained
// per node (SLKPTS), and both conductor stores are rewritten once with an entry
// at each end (SLKCTR, SFLCTR).
//
// Link record (five words): submodel of end A, node of end A, submodel of end
// B, node of end B, conductor number. End A is the smaller end by (submodel,
// node number); in the fluidic table a record whose ends were swapped holds its
// conductor number negated. After resolution words 1 and 3 are 0 and words 2
// and 4 hold internal indices; the chains reuse words 1 and 3 as links to the
// next record of the same node.
//
// Entries made: end A receives (end-B index, k), end B (end-A index, k); in the
// fluidic table end A receives -k. In a thermal node's section the link
// entries come first (as end A, then as end B), then the node's own entries;
// in a fluid node's conductor section they follow its own entries.
//
// Arguments come in the order the loader passes them; words that are never
// read, leading dimensions and array lengths carried by the views are left out.
// All statuses are 0 on success.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Status of SLKCTR and SFLCTR when a store overflows.
inline constexpr std::int32_t kLinkStoreOverflow = 11;
// The stage label of SLKALL's report.
inline constexpr const char* kUpdateLinksLabel = "UPDATE INTER-MODEL LINKS";

// Converts n four-word records (a, b, c, d) stored from array(first_record) on
// into five-word records from array(1): (a + m, b, c + m, d, first_conductor +
// j - 1), the ends swapped when (c + m, d) is the smaller, and with negate set
// the number of a swapped record negated. Record j is read before anything
// overwrites it (first_record must be at least n + 1). A submodel word that
// does not fit 32 bits is stored as the smallest integer (never a submodel).
// Status 1 when 5n words exceed the capacity or the array.
void SLKMOD(std::int32_t negate, std::int64_t first_record, std::int32_t first_conductor, std::int64_t capacity,
            std::int32_t n, std::int32_t m, Vec<std::int32_t> array, std::int32_t& status);

// Reads list `list_number` (30, 31, 32) of submodel m from the unit: 4n words
// into the core at position + n (capacity: capacity words from position), then
// SLKMOD into five-word records at position. Status 1 (with a severity-3
// detail message) when the item cannot be read, is not 4n words or does not fit.
void SGTLNK(std::int32_t capacity, std::int32_t n, std::int64_t position, std::int32_t& status, std::int32_t negate,
            std::int32_t first_conductor, std::int32_t m, std::int32_t list_number, int unit, Vec<std::int32_t> core);

// Resolves the ends of every record of the three tables: for each submodel m
// the ends naming m become the internal index of the node (thermal nodes
// searched first, then fluid nodes). Refused, each with a severity-3 detail and
// then the fatal report "Error in reading model <name>(<m>)@UPDATE INTER-MODEL
// LINKS  Zerror =  1" (severity 4, number 1, routine "SLKALL"):
//   - an end naming a submodel outside 1..NumSubmodels (reported for the
//     submodel that holds the conductor);
//   - an end naming a node that its submodel does not have (reported for that
//     submodel);
//   - a conductor joining two fluid nodes (reported for the holding submodel).
void SLKALL(Vec<std::int32_t> core, std::int32_t& status);

// Builds the head lists (the last 6 (NumThermalNodes + NumFluidNodes) words of
// the core) and chains each table's records per end node in ascending record
// order. Status 1 when the head lists do not fit behind the tables or the
// node-copy list as read, or a record's end is not a resolved index (with a
// severity-3 detail message).
void SLKPTS(Vec<std::int32_t> core, std::int32_t& status);

// Rewrites the chained thermal store (thermal_length words, node blocks in node
// order in their relocated form) with the link entries; thermal_length grows
// by the words added. Status kLinkStoreOverflow when a write would reach a word
// not yet read (the store does not hold the added entries).
void SLKCTR(Vec<std::int32_t> core, std::int32_t& thermal_length, std::int32_t& status);

// The same for the fluid store: each fluid node's conductor sections receive
// the link entries after its own; section 1 is copied unchanged.
void SFLCTR(Vec<std::int32_t> core, std::int32_t& fluid_length, std::int32_t& status);

}  // namespace tna
