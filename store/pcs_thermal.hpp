// The thermal conductor store: for every thermal node its linear (section 1),
// radiative with view-factor (section 2) and fluidic (section 3) conductors as
// entries of two words (neighbour, conductor).
//
// Chained store (gar_pcsthermalold, node starts gar_pcsptrsthermalold): node
// blocks in node order; every section ends with a closer (J, 0), J < 0 a jump
// word. A walker continues at -J on a negative word and ends the section on a
// 0 word; a positive word starts an entry. Unspliced, J points at the 0 word
// right behind it. The node-copy list fills the last LenNodeCopyList words.
//
// Compact store (gar_pcsthermal, gar_pcsptrsthermal): for each node whose
// status is not "C" its three sections contiguous; gar_pcsptrsthermal(2s-1, i)
// and (2s, i) are the start and the entry count of section s of node i.
//
// Neighbours are internal node indices (above NumThermalNodes: a fluid node).
// Conductors are numbers in the global arrays of their kind; in section 3 the
// entry held by the pair's second node carries +k and the one held by its first
// node -k (both +k when the second node number is stored negative).
//
// Arguments come in the order the loader passes them; words that are never
// read, leading dimensions and array lengths carried by the views are left out.
// All statuses are 0 on success.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/array.hpp"

namespace tna {

// Status of SPCSA when its builder failed (after its fatal message).
inline constexpr std::int32_t kPcsBuildFailed = 4;

// Loader work-area header words of the integer dynamic core that the builders read.
inline constexpr std::int64_t kCoreNodeCopyListStart = 8;  // c(8): raw node-copy list (work area ends before it)
inline constexpr std::int64_t kCoreBuilderWorkStart = 11;  // c(11): builders' work area

// Builds submodel m's chained block in local numbering at thermal_length + 1 of
// gar_pcsthermalold, with local node starts (counted from the block's first
// word) in gar_pcsptrsthermalold(dir(3, m) + 1 ..). Reads the submodel's pair
// lists from the start of gar_linearcondnodepairs, gar_radiativecondnodepairs
// and gar_fluidiccondnodepairs (the word counts given), its node numbers from
// gar_thermalnodenums / gar_fluidnodenums, and list 34's mark (second word of
// column 34 of the list directory, 2 x 290 words). The thermal-to-fluid counts
// choose the builder: any of them positive, the fluid-capable one. Work lists
// come from the integer dynamic core between header words c(11) and c(8).
//
// The pair lists are checked before anything is written: node numbers ascending
// and unique; every pair's nodes among the submodel's nodes; pairs in ascending
// order of their first node, with the first before the second in linear,
// radiative and view-factor pairs; even word counts within the arrays; the block
// within LenPCSThermalOld and the work lists within their area. Any failure is
// the fatal message "Failed to create PCS for model " + m (3 columns) with the
// reason, and status kPcsBuildFailed.
//
// thermal_length grows by the block length; block_flag and block_flag2 are 1
// when the block length is positive, else 0.
void SPCSA(Mat<std::int32_t> list_directory, std::int32_t linear_pair_words, std::int32_t radiative_pair_words,
           std::int32_t fluidic_pair_words, Mat<std::int32_t> directory, std::int32_t m, std::int32_t linear_to_fluid,
           std::int32_t radiative_to_fluid, std::int32_t fluidic_to_fluid, Vec<std::int32_t> core,
           std::int32_t& thermal_length, std::int32_t& block_flag, std::int32_t& block_flag2,
           std::int32_t& block_length, std::int32_t& status);

// Relocates submodel m's blocks into global numbering: the thermal block by
// SLKPCS, then the fluid block by SFLPCS or the registered relocation (below).
// The status is the first failing part's (see SLKPCS; the fluid part's own).
void SIMPCS(std::int32_t fluid_block_flag, std::int32_t thermal_block_flag, std::int32_t thermal_block_flag2,
            std::int32_t thermal_block_length, std::int32_t fluid_block_length, Mat<std::int32_t> directory,
            std::int32_t m, Vec<std::int32_t> core, std::int32_t len_pcs_fluid, std::int32_t len_pcs_thermal_old,
            std::int32_t& fluid_length, std::int32_t& thermal_length, std::int32_t& status,
            std::int32_t num_thermal_nodes);

// Thermal part of the relocation. The local block (thermal_block_length words
// ending at thermal_length) is copied into a buffer of exactly that size and
// written back from thermal_length - block length + 1 in global numbering; a
// submodel without a block gets three empty closers per node. Status 1 when the
// global form does not fit into len_pcs_thermal_old words (nothing past it is
// written), -1 for a negative block length or a block that does not end within
// the store, 3 when the block is not in the builders' form (a jump or a
// neighbour out of range); 1 and 3 also print a severity-3 detail message.
void SLKPCS(std::int32_t thermal_block_flag, std::int32_t thermal_block_length, Mat<std::int32_t> directory,
            std::int32_t m, std::int32_t len_pcs_thermal_old, std::int32_t num_thermal_nodes,
            std::int32_t& thermal_length, std::int32_t& status);

// SIMPCS's fluid part is the load seam sflpcs (load_seams.hpp; default SFLPCS):
// it receives what SIMPCS received for the fluid store and moves, relocates and
// extends the submodel's fluid block.

// Builds the compact store from the chained one: every node whose status is not
// "C" gets its sections as met by the chained walk; a "C" node gets six 0 words.
// Status 1 (with a fatal message) when the entries do not fit into the compact
// store or a start array is too short; an endless or out-of-range chain ends the
// run through ERROR("LPCSCN").
void LPCSCN(std::int32_t num_thermal_nodes, TextVec statuses, Vec<std::int32_t> chained,
            Vec<std::int32_t> chained_starts, Vec<std::int32_t> compact, Mat<std::int32_t> compact_starts,
            std::int32_t& status);

// The next entry of node's chained block. Start with cursor 0; each call returns
// the entry's section (1..3), conductor and neighbour and a nonzero cursor; after
// the last entry the cursor, neighbour and conductor come back 0 with section 4.
// With include 0 thermal neighbours of status "X" or "C" are passed over; a
// neighbour above the thermal nodes (statuses.size() of them) is a fluid node
// and is always returned. A chain that leaves the store or never ends ends the
// run through ERROR("SUNPAK").
void SUNPAK(std::int32_t include, std::int32_t node, TextVec statuses, Vec<std::int32_t> chained,
            Vec<std::int32_t> chained_starts, std::int32_t& section, std::int32_t& cursor, std::int32_t& conductor,
            std::int32_t& neighbour);

// The same walk for the fluid-thermal solutions: the status test applies only to
// neighbours up to num_thermal_nodes, and the conductor is left unchanged at a
// section end. Faults end the run through ERROR("STUNPK").
void STUNPK(std::int32_t include, std::int32_t num_thermal_nodes, std::int32_t node, TextVec statuses,
            Vec<std::int32_t> chained, Vec<std::int32_t> chained_starts, std::int32_t& section, std::int32_t& cursor,
            std::int32_t& conductor, std::int32_t& neighbour);

}  // namespace tna
