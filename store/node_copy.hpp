// Node-copy groups: a source node and destination nodes that take its
// temperature. At load the destinations get status "C", their chained sections
// are spliced behind the source's, and every entry of a neighbour (thermal or
// fluid) that names a destination names the source instead.
//
// The list as read (list 35, in the integer dynamic core from header word c(8))
// holds items of two words: item 1 (2 x item count, -), item 2 (groups G, -),
// then per group a source item (-(submodel - 1), -node number), a count item
// (n, -) and n destination items (submodel - 1, node number). Submodels are
// directory columns less 1.
//
// The node-copy list is the last LenNodeCopyList words of gar_pcsthermalold,
// from L0 = LenPCSThermalOld - LenNodeCopyList + 1: LenNodeCopyList, G, then
// the groups (source, n, n destinations; internal node indices) in the reverse
// of the file's order. LenNodeCopyList = 2 is the empty list.
//
// Arguments come in the order the loader passes them; words that are never
// read and lengths carried by the views are left out. Statuses are 0 on success.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// The node-copy stage of the loading sequence, in one call:
// 1. FLAGS LenNodeCopyList := raw_list(1) / 2, also when status is not 0 on
//    entry (then nothing else happens); an absent list (first word 0) counts as
//    the empty list, LenNodeCopyList 2.
// 2. The list must fill the words read exactly (raw_list(1) = raw_words_read,
//    both even) and fit behind the chained_in_use words of the chained store
//    within LenPCSThermalOld: otherwise status 2.
// 3. SREDSP, then, for a nonempty list, LINCSP and SUPINV (the raw list serves
//    as SUPINV's work area).
// raw_list is the list as read (its view may extend beyond the words read).
// Failures print a severity-3 detail message; the loader reports the status.
void load_node_copy_groups(Vec<std::int32_t> raw_list, std::int32_t raw_words_read, std::int32_t chained_in_use,
                           std::int32_t& status);

// Converts the items into the tail and gives every destination status "C"
// (gar_thermalnodestatuses). The groups are checked first: G >= 0, every group a
// source item, a count n >= 1 and n destination items, the groups filling the
// list exactly, submodel columns within the directory, every node among its
// submodel's thermal nodes and no node named twice in the whole list. Status 1
// (with a severity-3 message) on any failure; then no status letter is changed.
void SREDSP(Mat<std::int32_t> directory, std::int32_t len_node_copy_list, Vec<std::int32_t> raw_list,
            Vec<std::int32_t> tail, std::int32_t& status, Vec<std::int32_t> thermal_node_nums);

// Linear search of number among count entries of list from place first;
// position is its place in the whole list. Status 1 (position 0) when the count
// is below 1, the range leaves the list or the number is not there.
void PNDPOS(Vec<std::int32_t> list, std::int32_t first, std::int32_t count, std::int32_t number, std::int32_t& position,
            std::int32_t& status);

// Merges every group of the converted list (groups_length words) into its
// source's chained sections and renames the destinations in the neighbours'
// entries (SCNPCS for thermal, SCFPCS for fluid neighbours). Status 3 (with a
// severity-3 message) when a group is malformed or a member's block is not in
// its built form (closer words (J, 0) with J pointing at the 0 word).
void LINCSP(std::int32_t num_fluid_nodes, std::int32_t num_thermal_nodes, Vec<std::int32_t> thermal_starts,
            Vec<std::int32_t> groups, std::int32_t groups_length, Vec<std::int32_t> chained, std::int32_t& status,
            Vec<std::int32_t> fluid_store, Vec<std::int32_t> fluid_starts);

// In thermal node x's chained block, section s (1 linear, 2 radiative, 3
// fluidic): the first entry whose neighbour is old_node names new_node instead.
void SCNPCS(std::int32_t x, std::int32_t old_node, std::int32_t new_node, Vec<std::int32_t> thermal_starts,
            std::int32_t section, Vec<std::int32_t> chained);

// The same in fluid node f's block of the fluid store (its conductor sections
// counted 1 linear, 2 radiative, 3 fluidic; the mass-flow section is skipped).
void SCFPCS(std::int32_t f, std::int32_t old_node, std::int32_t new_node, Vec<std::int32_t> fluid_starts,
            std::int32_t section, Vec<std::int32_t> fluid_store);

// Reverses the order of the groups of the list (from L0, len_node_copy_list
// words) through the work area (at least len_node_copy_list words). Status 1
// when the groups do not fill the list exactly or the work area is too short;
// nothing moves then.
void SUPINV(std::int32_t len_node_copy_list, Vec<std::int32_t> list, Vec<std::int32_t> work, std::int32_t& status);

}  // namespace tna
