/*
 * Caches each fluid node's resolved fluid type number and density in storage that grows on demand,
 * and exposes it through the shared kept_fluid_nodes view. keep_fluid_nodes must make room before
 * the lookups. resolve_fluid_type resolves a name with FTYPEI, records it and ends the run on an
 * unknown name.
 */
#include "fluid/fluid_node_rules.hpp"

#include <string>
#include <vector>

#include "fluidprops/fluid_names.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"

namespace tna {

KeptFluidNodes kept_fluid_nodes;

namespace {

struct KeptStorage {
  std::vector<KeptFluidType> types;
  std::vector<KeptDensity> densities;
};

KeptStorage& kept_storage() {
  static KeptStorage kept;
  return kept;
}

}  // namespace

void keep_fluid_nodes(std::int32_t nf) {
  KeptStorage& kept = kept_storage();
  if (nf > static_cast<std::int32_t>(kept.types.size())) {
    kept.types.resize(static_cast<std::size_t>(nf));
    kept.densities.resize(static_cast<std::size_t>(nf));
  }
  // Resizing may move the vectors, so the view is refreshed on every call. The storage never
  // shrinks: a smaller nf leaves count unchanged.
  kept_fluid_nodes = {kept.types.data(), kept.densities.data(), static_cast<std::int32_t>(kept.types.size())};
}

std::int32_t resolve_fluid_type(std::string_view name, std::int32_t k) {
  const std::int32_t t = FTYPEI(name);
  // The refusal does not return, so a zero type is never kept.
  if (t == 0) refuse_unknown_fluid(name, k);
  if (k >= 1 && k <= kept_fluid_nodes.count && name.size() == kFluidTypeNameLength) {
    KeptFluidType& kept = kept_fluid_nodes.types[k - 1];
    std::memcpy(kept.name, name.data(), kFluidTypeNameLength);
    kept.type = t;
  }
  return t;
}

void refuse_unknown_fluid(std::string_view name, std::int32_t k) {
  std::string given(text_trimmed(name));
  // Characters outside printable ASCII become '?', so the message stays readable.
  for (char& c : given) {
    if (c < ' ' || c > '~') c = '?';
  }
  node_fatal_message("Unrecognised fluid type.@Fluid specified: '" + given + "'@The fluid types are " +
                         fluidprops::quoted_fluid_names() + ", in upper case@",
                     fluid_node_index(k), 1, "FTYPEI");
}

}  // namespace tna
