// The fluid conductor store: for every fluid node its mass-flow links and the
// linear, radiative and fluidic conductors that join it to thermal nodes.
//
// Layout (gar_pcsfluid, node starts gar_pcsptrsfluid), node blocks in fluid
// node order, contiguous from word 1; entries are (neighbour, number):
//   section 1  mass-flow links: neighbour = fluid node index (1..NumFluidNodes)
//              of the link's other node, number = link number (positive);
//              ended by a closer (J, 0) whose jump word J < 0 points at the 0
//   section 2  linear conductors: neighbour = internal index of the thermal node
//   section 3  radiative conductors
//   section 4  fluidic conductors, with the direction sign of the thermal store:
//              for a pair (a, b) the entry held by b carries +k, the one held by
//              a carries -k (both +k when b is stored negative)
// Sections 2-4 each end with one 0 word. Within section 1 the node's own links
// come first, then its links to other submodels; within sections 2-4 the own
// conductors come first, then the inter-model ones.
//
// Building runs per submodel during loading: SFPCSA builds the submodel's block
// in local numbering, LOADUP resolves its mass-flow links, and the relocation
// SFLPCS (called by SIMPCS) writes the block in global numbering and places the
// inter-model mass-flow links that are due at each node (SADFLN). The
// inter-model conductor transfer (intermodel_links.hpp) completes the store.
//
// Arguments come in the order the loader passes them; words that are never
// read, leading dimensions and array lengths carried by the views are left out.
// All statuses are 0 on success.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Builds submodel m's fluid block in local numbering at fluid_length + 1 of
// gar_pcsfluid: section 1 neighbours are the submodel's fluid nodes 1..nf,
// sections 2-4 its thermal nodes 1..n; numbers count from 1 within the
// submodel and kind; local node starts (counted from the block's first word)
// go to gar_pcsptrsfluid(dir(16, m) + 1 ..). Reads the own mass-flow link pairs
// (user node numbers) from gar_massflowlinkcondnodepairs(2 dir(17, m) + 1 ..)
// and the conductor pair lists from the start of their arrays (word counts
// given). No block is built when the submodel has neither own links nor
// conductors to fluid nodes.
//
// The input is checked before anything is written: fluid node numbers ascending
// and unique; every link's nodes two different nodes among the submodel's fluid
// nodes and the links in ascending order of their first node (the builder meets every link at its
// first node); the conductors joining a thermal to a fluid node as many as the
// thermal-to-fluid counts say; the block within the store. A failure is the
// fatal message "Failed to create FPCS for model " + m (3 columns) with the
// reason, and a nonzero status.
//
// fluid_length grows by the block length; block_flag is 1 when it is positive.
void SFPCSA(Mat<std::int32_t> list_directory, std::int32_t linear_pair_words, std::int32_t radiative_pair_words,
            std::int32_t fluidic_pair_words, Mat<std::int32_t> directory, std::int32_t m, std::int32_t linear_to_fluid,
            std::int32_t radiative_to_fluid, std::int32_t fluidic_to_fluid, Vec<std::int32_t> core,
            std::int32_t& fluid_length, std::int32_t& block_flag, std::int32_t& block_length, std::int32_t& status);

// Fluid part of the relocation of submodel m (the registered relocation of
// SIMPCS). The local block (fluid_block_length words ending at fluid_length)
// is taken into a buffer and written back from fluid_length - block length + 1
// in global numbering: fluid neighbours + dir(16, m), link numbers + dir(17, m),
// thermal neighbours + dir(3, m), conductor numbers + dir(4, m), dir(6, m),
// dir(5, m). At the end of each node's section 1 the inter-model mass-flow
// links that the queue holds ready for the node are added (SADFLN); a submodel
// without a block gets the five-word empty block per node.
//
// Links of this submodel whose other end lies in a submodel loaded before it
// are due at a node that has been relocated already: their entries are
// inserted at the end of that node's section 1 before the submodel's own nodes
// are written (the words behind move up by two; starts, jumps and the queue's
// placeholder positions move with them).
//
// Status 1 when the store is too small (nothing past len_pcs_fluid is
// written), -1 for a block that does not lie within the store, 3 when the block
// is not in the builder's form or the queue is inconsistent; 1 and 3 also print
// a severity-3 detail message.
void SFLPCS(std::int32_t fluid_block_flag, std::int32_t fluid_block_length, Mat<std::int32_t> directory, std::int32_t m,
            Vec<std::int32_t> core, std::int32_t len_pcs_fluid, std::int32_t& fluid_length, std::int32_t& status);

// Appends fluid node g's inter-model mass-flow link entries at fluid_length + 1
// while the first record of the queue (integer dynamic core, header words 9 and
// 10) is ready at g (word 1 = 0, word 2 = g). A record whose other end has been
// placed already (word 3 < 0) completes that end's placeholder and leaves the
// queue; otherwise its placeholder (-1, link) is appended and the record waits
// for its other end. next_ready becomes word 2 of the new first record when it
// is ready, else 0. Status 1 when the store is full, 3 for an inconsistent
// record (both with a severity-3 detail message).
void SADFLN(std::int32_t len_pcs_fluid, std::int32_t g, Vec<std::int32_t> core, std::int32_t& next_ready,
            std::int32_t& fluid_length, std::int32_t& status);

// The next entry of fluid node f's block. Start with cursor 0; each call returns
// the entry's section (1..4), number and neighbour and a nonzero cursor; after
// the last entry the cursor and the neighbour come back 0 with section 5 (the
// number is left as it was). Section 1 entries are always returned; in sections
// 2-4 a thermal neighbour (up to statuses.size()) of status "X" is passed over
// unless include is set. A neighbour above the thermal nodes is never looked up
// in the statuses. A walk that leaves the store or never ends ends the run
// through ERROR("SFUNPK").
void SFUNPK(std::int32_t include, std::int32_t f, TextVec statuses, Vec<std::int32_t> store, Vec<std::int32_t> starts,
            std::int32_t& section, std::int32_t& cursor, std::int32_t& number, std::int32_t& neighbour);

}  // namespace tna
