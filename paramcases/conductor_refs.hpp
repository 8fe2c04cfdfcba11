// Conductor references of parameter cases and per-case CSV columns: a kind
// keyword and a node-pair reference name conductors and mass-flow links.
//
//   [PATH:](nodes1,nodes2[,n])   the conductors of the kind between a node of
//                                the first and a node of the second list,
//                                defined in the submodel (PATH, else the
//                                current one); n: only the n-th of the
//                                parallel conductors of each pair
//   [PATH:](*)  [PATH:](*-ONLY)  every conductor of the kind defined in the
//                                submodel and its subtree / in the submodel
//
// The node lists are node references (node_refs.hpp) read relative to the
// submodel. Which conductors a reference names, in which order, and which of
// the parallel conductors of a pair is the n-th, is decided here once, for
// the statements and for the CSV heads and rows alike, so that GL(5,7,2)
// names the same conductor everywhere:
//   - GL, GR: found at either end, once: between two nodes that are both in
//     both lists, from the end of lower index; GF: found from its second node
//     (the end that receives its heat), so GF(a,b) and GF(b,a) differ; a GF
//     that carries heat both ways is found once, like a GL; GV: only with its
//     nodes in the order of the view-factor table; M and GP: a link only from
//     its first node.
//   - Order: for each node of the first list (for GF: of the second list) in
//     list order, its thermal-store entries of the kind in store order; then
//     the same over the fluid store; GV by pairs in list order.
//   - The n-th parallel conductor: among the conductors of the kind between
//     the same two nodes held by the same submodel, in that order.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"

namespace tna {

// Entity codes of the conductor kinds.
inline constexpr std::int32_t kCodeGL = 42;
inline constexpr std::int32_t kCodeGR = 43;
inline constexpr std::int32_t kCodeGF = 44;
inline constexpr std::int32_t kCodeGV = 45;
inline constexpr std::int32_t kCodeM = 46;
inline constexpr std::int32_t kCodeGP = 47;

inline bool is_conductor_code(std::int32_t code) { return code >= kCodeGL && code <= kCodeGP; }

// A parsed node-pair reference (PARCNP). The lists are views into the integer
// dynamic core taken by the caller's scope.
struct ConductorReference {
  Vec<std::int32_t> list1, list2;  // internal node indices, ascending
  std::int32_t sequence = 0;       // 0 every parallel conductor, n > 0 the n-th
  std::int32_t first_submodel = 0;
  std::int32_t last_submodel = 0;  // the submodels whose conductors qualify
};

// Parses the reference (the part after "<kind>:" or from "(") relative to the
// current submodel and takes its two node lists from the core through the
// caller's scope, which gives them back. Status 0 done; 2 bad prefix or no
// "(...)"; 3 no comma and not "*" or "*-ONLY"; 4, 5 the core cannot hold the
// first, the second list; 6 a sequence that is not a number; 7 sequence 0;
// otherwise the node reader's status. Every failure is reported ("PARCNP"
// for its own).
void PARCNP(std::string_view reference, std::int32_t submodel, DynamicCoreScope& core, ConductorReference& ref,
            std::int32_t& status);

// One conductor or link a reference names.
struct ConductorMatch {
  std::int32_t number = 0;    // index into the kind's value arrays
  std::int32_t first = 0;     // its end in the first node list (internal index)
  std::int32_t second = 0;    // its end in the second node list
  std::int32_t owner = 0;     // submodel that holds it
  std::int32_t sequence = 0;  // its place among the parallel conductors (1, 2, ...)
};

// Receives the matches in order.
class ConductorVisitor {
 public:
  template <typename F>
  requires(!std::is_same_v<std::remove_cv_t<F>, ConductorVisitor>)
      ConductorVisitor(F& f)  // NOLINT: implicit on purpose
      : context_(&f), call_([](void* c, const ConductorMatch& m) { (*static_cast<F*>(c))(m); }) {}
  void operator()(const ConductorMatch& m) const { call_(context_, m); }

 private:
  void* context_;
  void (*call_)(void*, const ConductorMatch&);
};

// Visits every conductor of the kind (code 42 to 47) that the reference
// names, once each, in the order above. Owner and sequence are filled when
// `with_sequence` is set or the reference asks for the n-th conductor; they
// need 3 x (NumThermalNodes + NumFluidNodes) words of the integer core, taken
// through the scope. Status 0 done; 1 GV only: the submodels hold no
// view-factor conductor ("Error searching node pair list@Contact Central
// Support", routine "PARGGV", reported once); 8 the core cannot hold the work
// space ("Insufficient dynamic core@Increase DYSTOR", reported under
// `routine` with number 8).
void visit_conductors(std::int32_t code, const ConductorReference& ref, bool with_sequence, DynamicCoreScope& core,
                      std::string_view routine, ConductorVisitor visit, std::int32_t& status);

// Room for the conductor numbers of one reference: twice the conductors of
// the kind (each is visited once; the room stays that of the stores' ends),
// the view-factor conductors once.
std::int64_t conductor_result_size(std::int32_t code);

}  // namespace tna
