// Node-list texts (ZLABEL) and their evaluators.
//
// A ZLABEL has three forms:
//  - blank: every node of the selected submodels (NDOFZL);
//  - label form: a node belongs when its 24-character label contains the
//    text, taken with its full length, as a substring;
//  - numbered form: "#" followed by groups separated by ";". A group may begin
//    with a submodel prefix (submodel_prefix.hpp) resolved relative to the
//    default submodel; its items, separated by ",", are user node numbers or
//    node aliases of the group's submodel, and two items joined by "-" form an
//    inclusive range. A group selects nodes of its own submodel only. Blanks
//    and tabs are removed first, except between single quotes.
//
// Submodel argument (spec): 1 the whole model, m in 2 .. NumSubmodels m and
// its descendants, -m submodel m only.
//
// Statuses of the numbered form: 1 an item that is neither a number nor an
// alias of the group's submodel (also an empty item or one longer than 40
// characters), or a prefix syntax error; 2 a range whose second value is less
// than its first, or a prefix that does not resolve; 3 consecutive dashes;
// 4 a range without upper limit. With a non-zero report flag failures are
// also reported (severity 3, the status as message number). No failure stops
// the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Longest numbered ZLABEL (after blanks are removed) that is evaluated.
inline constexpr std::int32_t kMaxZlabelLength = 512;
// Longest item of a numbered ZLABEL.
inline constexpr std::int32_t kMaxZlabelItem = 40;
// Statuses of LKFNUM and LNDSZL beyond those above.
inline constexpr std::int32_t kZlabelTooLongStatus = 5;  // more than 512 characters without blanks
inline constexpr std::int32_t kZlabelListTooShort = 6;   // LNDSZL: the list cannot hold every node

// The ZLABEL with blanks and tabs removed outside single quotes (a quote
// toggles quoting and is kept); trailing blanks are never kept. false when
// the result would exceed max_length characters (out is then unspecified).
bool squeeze_zlabel(std::string_view zlabel, std::string& out, std::size_t max_length = kMaxZlabelLength);

// 1 when the node (internal index) belongs to the ZLABEL within the spec,
// else 0. Status 0 done; 1 invalid spec or a node index outside the nodes;
// 2 a numbered ZLABEL longer than 512 significant characters; otherwise the
// status of LKFNUM. The caller's name appears in messages only.
std::int32_t NDOFZL(std::int32_t spec, std::int32_t submodels, std::int32_t thermal_nodes, std::int64_t node,
                    std::int32_t report, std::string_view caller, std::string_view zlabel, std::int32_t& status);

// Numbered form for one node: result 1 when a group of the node's own
// submodel selects its user number. Groups of other submodels are skipped
// unread; the scan stops at the first match. Status 5 for a ZLABEL that is
// longer than 512 characters without its blanks.
void LKFNUM(std::int32_t default_submodel, Mat<std::int32_t> directory, std::int32_t submodels, std::int64_t node,
            std::int32_t report, std::string_view caller, TextVec names, std::string_view zlabel, std::int32_t& result,
            std::int32_t& status);

// Every node of the ZLABEL, as ascending internal indices in list(1 .. count).
// Status 1 when the capacity (at most the list's size) is below
// NumThermalNodes + NumFluidNodes; 2 an invalid spec, or a numbered ZLABEL of
// more than 512 characters without its blanks; otherwise the status of LNDSZL. The
// numbered form is recognised by a "#" as the very first character and uses
// the magnitude of the spec as its default submodel. With `problem` given,
// a failure's text (the problem, "@", its detail, without the caller's name)
// is put there, reported or not, for a caller that reports it in its own
// terms; it is emptied otherwise. There an empty item (status 1, reported as
// an alias of no characters) is said by where it stands: a range without its
// first number ("#-2": "No lower limit on range"), a doubled dash ("#1--2"),
// a range without its second number ("#1-,2": "No upper limit on range"),
// an empty item between separators ("#1,,2").
void NDSOZL(std::string_view zlabel, std::int32_t spec, Vec<std::int32_t> list, std::int32_t capacity,
            std::int32_t report, std::int32_t& count, std::int32_t& status, std::string* problem = nullptr);

// Expands the numbered form: every group selects nodes of its submodel. On
// success list(1 .. count) holds the ascending internal indices; entries after
// the count are stale. Status 5 for a ZLABEL longer than 512 characters
// without its blanks, 6 when the capacity (at most the list's size) is below
// the number of nodes or the default submodel is invalid. `problem` as for
// NDSOZL (empty for a failure of a submodel prefix, which the prefix reader
// reports).
void LNDSZL(Vec<std::int32_t> fluid_numbers, std::int32_t capacity, std::int32_t default_submodel,
            Mat<std::int32_t> directory, std::int32_t submodels, std::int32_t thermal_nodes,
            Vec<std::int32_t> thermal_numbers, std::int32_t report, std::string_view caller, TextVec names,
            std::string_view zlabel, std::int32_t& status, Vec<std::int32_t> list, std::int32_t& count,
            std::string* problem = nullptr);

}  // namespace tna
