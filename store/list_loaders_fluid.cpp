// The fluid lists of a submodel: fluid nodes (LOADEF), mass-flow links
// (LOADFF), inter-model mass-flow links (LOADGF) and fluid node entities
// (LOADFN).
#include <cstdint>
#include <string>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/search_sort.hpp"
#include "store/list_loader_support.hpp"
#include "store/list_loaders.hpp"
#include "store/model_directory.hpp"

namespace tna {

using namespace loader_detail;  // NOLINT(google-build-using-namespace)

// Reads submodel m's fluid nodes. List 201 gives their numbers, lists 202 to 215 give one real per
// node and lists 216 to 218 give one text per node. Each list is stored from position off + 1 of
// its global array, where off is the count of fluid nodes in earlier submodels. The directory's
// next column gets off + f only once every list passes. Returns 0, returns 1 for a failed check,
// or returns a failing read_list status.
std::int32_t LOADEF(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t off = d(kDirFluidNodes, s.m);
  // Without list 201 the submodel spans no fluid nodes, and lists 202 to 218 are not read.
  if (!s.lists.present(201)) {
    d(kDirFluidNodes, s.m + 1) = off;
    return 0;
  }
  const std::int32_t nf = FLAGS.NumFluidNodes;
  std::int32_t f = 0;
  std::int32_t status = read_list(s, "LOADEF", 201, off, cap(nf, gar_fluidnodenums.size()), gar_fluidnodenums, f);
  if (status != 0) return status;
  // These are the f numbers just read; for example, off = 12 and f = 3 give entries 13 to 15.
  const Vec<std::int32_t> numbers = gar_fluidnodenums.vec().tail(off + 1, f);
  if (!ascending_unique(s, "LOADEF", 201, "fluid node numbers", numbers)) return 1;
  const Vec<std::int32_t> thermal = submodel_thermal_numbers(s.m);
  for (std::int64_t i = 1; i <= numbers.size(); ++i) {
    std::int32_t search = 0, found = 0, place = 0;
    // A submodel without thermal nodes skips the search and keeps found at 0.
    if (thermal.size() >= 1)
      SOFNDI(thermal, static_cast<std::int32_t>(thermal.size()), numbers(i), search, found, place);
    if (found == 1) {
      detail(s, "LOADEF", "Fluid node " + std::to_string(numbers(i)) + " has the number of a thermal node",
             "Node numbers are unique within a submodel");
      return 1;
    }
  }
  // Every list is read at the same offset as the node numbers, so value k of each list belongs to
  // node numbers(k).
  struct RealList {
    std::int32_t list;
    GarReal* target;
    std::string_view quantity;
  };
  const RealList reals[] = {{202, &gar_fluidnodeheattransferareas, "heat-transfer area A"},
                            {203, &gar_fluidnodehydraulicdiameters, "hydraulic diameter FD"},
                            {204, &gar_fluidnodelengths, "length FL"},
                            {205, &gar_fluidnodepressures, "pressure P"},
                            {206, &gar_fluidnodespecenthalpies, "specific enthalpy FE"},
                            {207, &gar_fluidnodetemps, "temperature T"},
                            {208, &gar_fluidnodewallroughnesses, "wall roughness FF"},
                            {209, &gar_fluidnodeheatsources, "heat source FQ"},
                            {210, &gar_fluidnodemassflowsources, "mass-flow source FM"},
                            {211, &gar_fluidnodemasssourcespecenthalpies, "mass-source enthalpy FH"},
                            {212, &gar_fluidnodemasssourcetemps, "mass-source temperature FR"},
                            {213, &gar_fluidnodecoordsx, "coordinate FX"},
                            {214, &gar_fluidnodecoordsy, "coordinate FY"},
                            {215, &gar_fluidnodecoordsz, "coordinate FZ"}};
  std::int32_t count = 0;
  for (const RealList& r : reals) {
    status = read_list(s, "LOADEF", r.list, off, cap(nf, r.target->size()), *r.target, count);
    if (status != 0) return status;
    // A count other than f fails with 1; for example, 2 values for 3 nodes fail.
    if (count_wrong(s, "LOADEF", r.list, "fluid node values", count, f, "One value per fluid node of list 201"))
      return 1;
    // Only the f values just read are checked, each paired with its node number, and undefined
    // values pass.
    if (!finite_node_values(s, "LOADEF", "fluid", r.quantity, numbers, r.target->vec().tail(off + 1, f),
                            NonFinite::UndefinedPasses))
      return 1;
  }
  struct TextList {
    std::int32_t list;
    GarText* target;
  };
  const TextList texts[] = {
      {216, &gar_fluidnodefluidtypes}, {217, &gar_fluidnodelabels}, {218, &gar_fluidnodestatuses}};
  for (const TextList& t : texts) {
    status = read_list(s, "LOADEF", t.list, off, cap(nf, t.target->size()), *t.target, count);
    if (status != 0) return status;
    if (count_wrong(s, "LOADEF", t.list, "fluid node texts", count, f, "One value per fluid node of list 201"))
      return 1;
  }
  d(kDirFluidNodes, s.m + 1) = off + f;
  return 0;
}

// Reads submodel m's mass-flow links. List 219 gives two user node numbers per link, stored from
// word 2 * l0 + 1 of the pair array, where l0 is the count of links in earlier submodels. List 220
// gives one flow rate per link, the optional lists 222 and 223 give one value per link, and list
// 221 is skipped. LOADUP converts the node numbers later.
std::int32_t LOADFF(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t l0 = d(kDirMassFlowLinks, s.m);
  if (!s.lists.present(219)) {
    d(kDirMassFlowLinks, s.m + 1) = l0;
    return 0;
  }
  const std::int32_t nm = FLAGS.NumMassFlowLinks;
  std::int32_t words = 0;
  std::int32_t status = read_list(s, "LOADFF", 219, 2 * static_cast<std::int64_t>(l0),
                                  cap(2 * static_cast<std::int64_t>(nm), gar_massflowlinkcondnodepairs.size()),
                                  gar_massflowlinkcondnodepairs, words);
  // This is set before the status check, so even a failed read advances the directory. For
  // example, l0 = 4 and words = 6 give (8 + 6) / 2 = 7, which is three links; an odd count rounds
  // down.
  d(kDirMassFlowLinks, s.m + 1) = (2 * l0 + words) / 2;
  if (status != 0) return 1;
  if (words % 2 != 0) {
    report_count(s, "LOADFF", 219, "mass-flow link node pairs", words, words + 1, "Two node numbers per link");
    return 1;
  }
  std::int32_t k = 0;
  status = read_list(s, "LOADFF", 220, l0, cap(nm, gar_massflowlinkflowrates.size()), gar_massflowlinkflowrates, k);
  if (status != 0) return status;
  // List 221 is skipped before the rate count is compared, so a failed skip is reported first.
  if (skip_lists(s, 221, 221) != 0) return 1;
  // The rate count must equal the link count; for example, 6 words need 3 flow rates.
  if (words / 2 != k) {
    report_count(s, "LOADFF", 220, "mass-flow rates", k, words / 2, "One flow rate per link of list 219");
    return 1;
  }
  std::int32_t count = 0;
  if (s.lists.present(222)) {
    status = read_list(s, "LOADFF", 222, l0, cap(nm, gar_massflowlinkfittinglosses.size()),
                       gar_massflowlinkfittinglosses, count);
    if (status != 0) return status;
    if (count_wrong(s, "LOADFF", 222, "fitting losses", count, k, "One value per link of list 219")) return 1;
  }
  if (s.lists.present(223)) {
    status = read_list(s, "LOADFF", 223, l0, cap(nm, gar_massflowlinkstatuses.size()), gar_massflowlinkstatuses, count);
    if (status != 0) return status;
    if (count_wrong(s, "LOADFF", 223, "mass-flow link statuses", count, k, "One value per link of list 219")) return 1;
  }
  return 0;
}

// Reads list 224, four words per link to another submodel, straight into the loader core after the
// queue's current end, and leaves the queue length unchanged. Lists 225, 227 and 228 go into the
// link arrays after m's own links, and list 226 is skipped. Only a count that passes the fit check
// is kept in s.mass_flow_link_words.
std::int32_t LOADGF(LoadState& s) {
  // This is cleared first, so an absent list or a failed check leaves 0.
  s.mass_flow_link_words = 0;
  if (!s.lists.present(224)) return 0;
  Vec<std::int32_t> core = loader_core();
  const std::int64_t at = static_cast<std::int64_t>(core(kCoreQueueStart)) + core(kCoreQueueLength);
  const std::int64_t end = core(kCoreWorkArea) - 1;  // the queue never runs into the work area
  std::int32_t c = 0;
  // Offset at - 1 puts the first word at core(at), the first free word after the queue. The last
  // argument is the room left before the work area.
  std::int32_t status = read_list(s, "LOADGF", 224, at - 1, static_cast<std::int32_t>(end), core, c, end - at + 1);
  if (status != 0) return 1;
  // Room is checked at five words per link, the record size in the queue. For example, with at =
  // 100 and the work area at 121, 16 words fit (100 + 20 = 120) but 20 words do not (100 + 25 =
  // 125).
  if (c % 4 != 0 || at + 5 * (c / 4) > core(kCoreWorkArea)) {
    detail(s, "LOADGF", "List 224 (inter-model mass-flow links) does not fit its queue",
           std::to_string(c) + " words: four per link, five per link in the queue");
    return 1;
  }
  s.mass_flow_link_words = c;
  const Mat<std::int32_t> d = dir();
  const std::int32_t nm = FLAGS.NumMassFlowLinks;
  // This is the link index after m's own links, as LOADFF left it. These values therefore follow
  // the own links' values, matching the link numbers from l1 + 1 that LOADUP gives list 224's
  // links.
  const std::int32_t behind = d(kDirMassFlowLinks, s.m + 1);
  const std::int32_t links = c / 4;
  std::int32_t count = 0;
  // count is captured by reference, so check sees the count from the read just made.
  const auto check = [&](std::int32_t list, const char* what) {
    if (count == links) return 0;
    report_count(s, "LOADGF", list, what, count, links, "One value per link of list 224");
    return 1;
  };
  if (s.lists.present(225)) {
    if (read_list(s, "LOADGF", 225, behind, cap(nm, gar_massflowlinkflowrates.size()), gar_massflowlinkflowrates,
                  count) != 0 ||
        check(225, "mass-flow rates") != 0) {
      return 1;
    }
  }
  if (skip_lists(s, 226, 226) != 0) return 1;
  if (s.lists.present(227)) {
    if (read_list(s, "LOADGF", 227, behind, cap(nm, gar_massflowlinkfittinglosses.size()),
                  gar_massflowlinkfittinglosses, count) != 0 ||
        check(227, "fitting losses") != 0) {
      return 1;
    }
  }
  if (s.lists.present(228)) {
    if (read_list(s, "LOADGF", 228, behind, cap(nm, gar_massflowlinkstatuses.size()), gar_massflowlinkstatuses,
                  count) != 0 ||
        check(228, "mass-flow link statuses") != 0) {
      return 1;
    }
  }
  return 0;
}

// Reads the fluid node entity lists 231 to 239, one value per fluid node that LOADEF recorded in
// m's directory span, then skips lists 240 to 244. Real entries also get the finite-value check,
// while entries 232 and 239 are text and get only the count check. Every failure returns 1.
std::int32_t LOADFN(LoadState& s) {
  const Mat<std::int32_t> d = dir();
  const std::int32_t off = d(kDirFluidNodes, s.m);
  const std::int32_t f = d(kDirFluidNodes, s.m + 1) - off;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  // With no fluid nodes, lists 231 to 239 are not read.
  if (f != 0) {
    struct Entry {
      std::int32_t list;
      GarReal* reals;
      GarText* texts;
      std::string_view quantity;
    };
    // Each entry sets exactly one of reals and texts. The quantity is used only by the real check,
    // so text entries leave it empty.
    const Entry entries[] = {{231, &gar_fluidnodevapourqualities, nullptr, "vapour quality VQ"},
                             {232, nullptr, &gar_fluidnodeflowregimes, ""},
                             {233, &gar_fluidnodeflowareas, nullptr, "flow area FLA"},
                             {234, &gar_fluidnodevolumes, nullptr, "volume VOL"},
                             {235, &gar_fluidnoderelhumidities, nullptr, "relative humidity PHI"},
                             {236, &gar_fluidnodemasssourcespechumidities, nullptr, "mass-source humidity FW"},
                             {237, &gar_fluidnodecompliances, nullptr, "compliance CMP"},
                             {238, &gar_fluidnodevolumechangerates, nullptr, "volume change rate VDT"},
                             {239, nullptr, &gar_fluidnodestatedescriptors, ""}};
    const Vec<std::int32_t> numbers = gar_fluidnodenums.vec().tail(off + 1, f);
    for (const Entry& e : entries) {
      std::int32_t count = 0;
      const std::int32_t status = e.reals != nullptr
                                      ? read_list(s, "LOADFN", e.list, off, cap(nf, e.reals->size()), *e.reals, count)
                                      : read_list(s, "LOADFN", e.list, off, cap(nf, e.texts->size()), *e.texts, count);
      if (status != 0) return 1;
      if (count_wrong(s, "LOADFN", e.list, "fluid node entities", count, f, "One value per fluid node of list 201"))
        return 1;
      if (e.reals != nullptr && !finite_node_values(s, "LOADFN", "fluid", e.quantity, numbers,
                                                    e.reals->vec().tail(off + 1, f), NonFinite::UndefinedPasses))
        return 1;
    }
  }
  return skip_lists(s, 240, 244) == 0 ? 0 : 1;
}

}  // namespace tna
