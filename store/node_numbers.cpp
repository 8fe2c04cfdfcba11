/*
 * Converts between internal node indices and (submodel, user number) pairs, builds a node's
 * submodel path and resolves node aliases. Every lookup bounds node and submodel counts by both
 * the FLAGS counts and the global array sizes through thermal_count, fluid_count and submodels.
 * The model directory gives each submodel its slice of thermal nodes, fluid nodes and aliases,
 * with column m + 1 bounding submodel m. register_store_services exposes the path and number
 * lookups to the message builder through frame_seams.
 */
#include "store/node_numbers.hpp"

#include <algorithm>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/seams.hpp"
#include "frame/search_sort.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

constexpr std::size_t kIntnodTextLength = 100;

std::int64_t thermal_count() {
  return std::min<std::int64_t>(std::max(FLAGS.NumThermalNodes, 0), gar_thermalnodenums.size());
}
std::int64_t fluid_count() {
  return std::min<std::int64_t>(std::max(FLAGS.NumFluidNodes, 0), gar_fluidnodenums.size());
}

std::int32_t submodels() {
  // Column m + 1 is read as submodel m's upper bound, so only cols - 1 submodels can be addressed.
  const std::int64_t ns = std::min<std::int64_t>(FLAGS.NumSubmodels, gar_modeldirectory.cols() - 1);
  return ns > 0 ? static_cast<std::int32_t>(ns) : 0;
}

// User number of the index, or nothing (0, false) outside the nodes.
bool user_number(std::int64_t index, std::int32_t& number) {
  number = 0;
  const std::int64_t nt = thermal_count();
  if (index >= 1 && index <= nt) {
    number = gar_thermalnodenums(index);
    return true;
  }
  // For example, with nt = 10, index 13 is fluid node 3.
  if (index > nt && index - nt <= fluid_count()) {
    number = gar_fluidnodenums(index - nt);
    return true;
  }
  return false;
}

}  // namespace

std::int32_t NODNUM(std::int64_t index) {
  std::int32_t number = 0;
  if (!user_number(index, number)) {
    SETERX("Invalid node number - out of range", 2, 1, "NODNUM");
    return 0;
  }
  return number;
}

std::int64_t INTNOD(std::int32_t m, std::int32_t number) {
  if (m < 1 || m > submodels()) {
    SETERX(text_padded("Invalid submodel", kIntnodTextLength), 2, 2, "INTNOD");
    return 0;
  }
  const Mat<std::int32_t> dir = model_directory();
  const std::int64_t nt = thermal_count();
  // Searches submodel m's thermal slice and then its fluid slice in order, returning the first
  // index whose number matches.
  const std::int64_t t_last = std::min<std::int64_t>(dir(kDirThermalNodes, m + 1), nt);
  for (std::int64_t i = std::max<std::int64_t>(dir(kDirThermalNodes, m), 0) + 1; i <= t_last; ++i) {
    if (gar_thermalnodenums(i) == number) return i;
  }
  const std::int64_t f_last = std::min<std::int64_t>(dir(kDirFluidNodes, m + 1), fluid_count());
  for (std::int64_t f = std::max<std::int64_t>(dir(kDirFluidNodes, m), 0) + 1; f <= f_last; ++f) {
    if (gar_fluidnodenums(f) == number) return std::max<std::int64_t>(FLAGS.NumThermalNodes, 0) + f;
  }
  // The node is named as a node reference is written: the submodel's path and
  // the number.
  std::string path(kNodeRefPathLength, ' ');
  std::int32_t length = 0, status = 0;
  LSUBMD("ALL", m, length, path, status);
  // The path is cut to LSUBMD's length. If LSUBMD fails, the path is emptied and the ':' is left
  // out, giving "Node 7 is not a node of its sub-model".
  path.resize(status == 0 ? static_cast<std::size_t>(std::clamp(length, 0, kNodeRefPathLength)) : 0);
  SETERX(text_padded("Node not found@Node " + path + (path.empty() ? "" : ":") + std::to_string(number) +
                         " is not a node of its sub-model",
                     kIntnodTextLength),
         2, 1, "INTNOD");
  return 0;
}

void LNDREF(std::int64_t index, std::int32_t& length, std::int32_t& number, TextRef path, std::int32_t& status) {
  status = 0;
  length = 0;
  if (!user_number(index, number)) {
    status = 10;
    fatal_message("LNDREF: Fatal internal routine error@Invalid internal node number - contact Central Support", 10,
                  "LNDREF");
  }
  std::string work(kNodeRefPathLength, ' ');
  LSUBMD("ALL", NDSSMD(index), length, work, status);
  // The length is clamped to the work text before copying, and a negative length copies nothing.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), work.size());
  text_assign(path, std::string_view(work).substr(0, take));
}

void LGTALI(std::int32_t m, std::string_view alias, std::int32_t& number, std::int32_t& status) {
  number = 0;
  status = 0;
  if (m < 1 || m > submodels()) {
    status = 2;
    return;
  }
  const Mat<std::int32_t> dir = model_directory();
  const std::int64_t all = std::min<std::int64_t>(gar_nodealiasnames.size(), gar_nodealiasnumbers.size());
  const std::int64_t first = std::max<std::int64_t>(dir(kDirAliases, m), 0) + 1;
  const std::int64_t last = std::min<std::int64_t>(dir(kDirAliases, m + 1), all);
  const std::int64_t n = last - first + 1;
  // A submodel with no aliases leaves number 0 and status 0.
  if (n < 1) return;
  const TextVec block(gar_nodealiasnames.data() + (first - 1) * kAliasNameLength, n, kAliasNameLength);
  std::int32_t search_status = 0;
  std::int32_t found = 0;
  std::int32_t place = 0;
  SOFNDZ(block, static_cast<std::int32_t>(n), alias, search_status, found, place);
  // place is a position within this submodel's block, so first - 1 + place is the global alias
  // entry. A failed search leaves number 0 with status 0.
  if (search_status == 0 && found == 1) number = gar_nodealiasnumbers(first - 1 + place);
}

void register_store_services() {
  NodeLocationService service;
  service.submodel_path = [](std::int64_t index, std::string_view attribute) { return SUBMDN(index, attribute); };
  // Gives 0 for an index outside the nodes, without the warning that NODNUM issues.
  service.node_number = [](std::int64_t index) -> std::int64_t {
    std::int32_t number = 0;
    user_number(index, number);
    return number;
  };
  frame_seams().node_location = std::move(service);
}

}  // namespace tna
