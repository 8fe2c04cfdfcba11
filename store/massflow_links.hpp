// Mass-flow links of a submodel: the node numbers of its own links become fluid
// node indices, and its links to other submodels (list 224) wait in a queue of
// five-word records in the integer dynamic core (header words 9 and 10) until
// both ends are known and placed in the fluid store.
//
// Queue record through its life:
//   converted            (submodel A, node A, submodel B, node B, link number);
//                        end A is the smaller by (submodel, node number)
//   end resolved         its submodel word 0, its node word the fluid index
//   node pair written    word 5 negated
//   first end placed     (old word 3, old word 4, -placeholder position in
//                        gar_pcsfluid, old word 2, word 5)  (fluid store)
//   second end placed    removed from the queue                (fluid store)
// The queue is kept sorted so that resolved records come first, by word 2.
//
// While a link's pair is incomplete, word 1 of its pair in
// gar_massflowlinkcondnodepairs holds +1 when the record's end A is the file's
// first node and -1 when the ends were swapped; at the end of loading every
// pair holds the fluid indices of the file's first and second node.
//
// Arguments come in the order the loader passes them; words that are never
// read, leading dimensions and array lengths carried by the views are left out.
// All statuses are 0 on success.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Submodel m's mass-flow links, once per submodel after its fluid store block
// is built: its own links' node numbers become fluid indices; the words_read
// words that list 224 left at the queue's end become link records numbered
// after the submodel's own links (dir(17, m + 1) grows by their count); the
// ends that lie in m, or in a submodel loaded before it, are resolved; node
// pairs whose two ends are known are written.
//
// Status 1, with a severity-3 detail message, for: a node number of an own link
// that is not one of m's fluid nodes; a record count that is not whole or more
// links than NumMassFlowLinks; an end naming a submodel outside
// 1..NumSubmodels; a link whose two ends name the same node; an end naming a
// node that its submodel does not have as a fluid node. The loader reports it
// as "Failed updating F nodes".
void LOADUP(Mat<std::int32_t> list_directory, std::int32_t words_read, std::int32_t m, Vec<std::int32_t> core,
            Mat<std::int32_t> directory, std::int32_t& status);

// Replaces each of the first `words` values by offset + its position among the
// n ascending node numbers; status 1 at the first value that is not among
// them, which ends the conversion.
void SGVNOD(std::int32_t words, std::int32_t n, Vec<std::int32_t> numbers, std::int32_t offset,
            Vec<std::int32_t> values, std::int32_t& status);

// Turns the e four-word records of list 224 at queue position `position` into
// five-word records there (numbered from first_link) and sets the direction
// flags of their node pairs. Status 1 when they do not fit the capacity or
// the links go beyond the link arrays.
void SGTFLN(std::int32_t words_read, std::int64_t capacity, std::int32_t e, std::int64_t position, std::int32_t& status,
            std::int32_t first_link, std::int32_t m, Vec<std::int32_t> core);

// Resolves the record ends that name submodel m against m's fluid node
// numbers (fluid indices offset + position), then sorts the records when any
// was resolved. Status 1 at an end naming m whose node is not found.
void SLKNOD(std::int32_t records, std::int32_t m, Vec<std::int32_t> numbers, std::int32_t offset,
            Vec<std::int32_t> queue, std::int32_t& status);

// Writes the node pairs of the queue's leading resolved records whose other end
// is resolved or placed, and marks them (word 5 negated).
void SFCUPD(Vec<std::int32_t> core, std::int64_t start, std::int32_t length);

}  // namespace tna
