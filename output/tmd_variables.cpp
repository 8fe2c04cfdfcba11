/*
 * Keeps the single writer input record and fills it from the values its callers pass in.
 * tmvvariablesupdate overwrites the whole record each time, cutting or padding texts and flag
 * lists to fixed sizes. It then asks the group node-list service for the selected nodes and reads
 * the model directory for the submodel range and the user-constant counts. The writer reads the
 * same record afterwards through tmv_record.
 */
#include "output/tmd_variables.hpp"

#include <algorithm>
#include <string>

#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {
// A function-local static, built on first use, so every caller reaches the same one record.
TmvThermalModelVariables& record_storage() {
  static TmvThermalModelVariables record;
  return record;
}
}  // namespace

TmvThermalModelVariables& tmv_record() { return record_storage(); }

// Names are stored kind by kind, so at = (kind-1)*per_kind + k; with 4 names per kind, kind 2 and
// k 3 give entry 7. Any index outside the table gives an empty view.
std::string_view TmvThermalModelVariables::user_name(std::int64_t k, std::int64_t kind) const {
  const std::int64_t at = (kind - 1) * userattributenamesperkind + k;
  if (k < 1 || k > userattributenamesperkind || at < 1 || at > userattributenames.size()) return {};
  return userattributenames(at).view();
}

void tmvvariablesupdate(std::int32_t submodel_reference, std::span<const std::int32_t> conductor_type_flags,
                        std::string_view description, std::int32_t file_index, std::string_view main_routine,
                        std::string_view job_date, std::string_view job_name, std::string_view job_time,
                        std::int32_t num_mass_flow_links, std::int32_t num_fluidic, std::int32_t num_linear,
                        std::int32_t num_radiative, std::int32_t num_vfac, std::int32_t num_submodels,
                        std::int32_t num_fluid_nodes, std::int32_t num_thermal_nodes,
                        std::span<const std::int32_t> node_attribute_flags, TextVec user_names,
                        std::int64_t names_per_kind, std::int64_t kinds, double current_time, std::int32_t ns,
                        std::int32_t ni, std::int32_t nr, std::int32_t want_conductors, std::int32_t want_constants,
                        std::int32_t want_nodes, std::string_view node_group_spec) {
  TmvThermalModelVariables& r = tmv_record();
  // 1. plain values
  r.submodelreference = submodel_reference;
  // The list is reset to six zeros first, so a shorter input leaves its missing flags at zero and
  // a longer one is cut at six.
  r.conductortypeflags.assign(6, 0);
  std::copy_n(conductor_type_flags.begin(), std::min<std::size_t>(6, conductor_type_flags.size()),
              r.conductortypeflags.begin());
  r.description = description;
  r.fileindex = file_index;
  r.mainroutine = main_routine;
  r.thejobdate = job_date;
  r.thejobname = job_name;
  r.thejobtime = job_time;
  r.numberofm_gps = num_mass_flow_links;
  r.numberofgfs = num_fluidic;
  r.numberofgls = num_linear;
  r.numberofgrs = num_radiative;
  r.numberofgvs = num_vfac;
  r.numberofsubmodels = num_submodels;
  r.numberoffluidnodes = num_fluid_nodes;
  r.numberofthermalnodes = num_thermal_nodes;
  r.currenttime = current_time;
  // Negative user counts become 0, so the flag-list length and the user-index arithmetic never go
  // below zero.
  r.numuserchar = std::max(ns, 0);
  r.numuserint = std::max(ni, 0);
  r.numuserreal = std::max(nr, 0);
  r.wantconductorsflag = want_conductors;
  r.wantconstantsflag = want_constants;
  r.wantnodesflag = want_nodes;
  r.nodegroupspec = node_group_spec;

  // 2. node entity selection
  const std::size_t nflags = 41 + static_cast<std::size_t>(r.numuserreal) + static_cast<std::size_t>(r.numuserint) +
                             static_cast<std::size_t>(r.numuserchar);
  // There are 41 built-in flags, then the NR real, NI integer and NS character user flags; NR=2,
  // NI=1, NS=0 gives 44 flags.
  r.nodeattributeflags.assign(nflags, 0);
  std::copy_n(node_attribute_flags.begin(), std::min(nflags, node_attribute_flags.size()),
              r.nodeattributeflags.begin());

  // 3. user entity names, 32 characters each
  const std::int64_t per_kind = std::max<std::int64_t>(names_per_kind, 0);
  const std::int64_t nkinds = std::max<std::int64_t>(kinds, 0);
  r.userattributenames.allocate(per_kind * nkinds, static_cast<std::int64_t>(kTmvUserNameLength));
  r.userattributenamesperkind = per_kind;
  r.userattributekinds = nkinds;
  // Copying stops at whichever is shorter, the table or the names given, so any remaining entries
  // keep the contents allocate gave them.
  for (std::int64_t i = 1; i <= per_kind * nkinds && i <= user_names.size(); ++i)
    text_assign(r.userattributenames(i), user_names(i).view());

  // 4. selected nodes
  const std::int64_t capacity = std::max<std::int64_t>(
      0, static_cast<std::int64_t>(std::max(num_thermal_nodes, 0)) + std::max(num_fluid_nodes, 0));
  // The list is cleared to NT+NF zeros on every call, but numselectednodes is set only when nodes
  // or conductors are wanted.
  r.selectednodes.assign(static_cast<std::size_t>(capacity), 0);
  if (want_nodes != 0 || want_conductors != 0) {
    std::int32_t status = 0;
    std::int32_t count = 0;
    Lschnd(submodel_reference, static_cast<std::int32_t>(capacity), "BOTH", 1, r.mainroutine.view(), submodel_reference,
           r.nodegroupspec.view(), status, Vec<std::int32_t>(r.selectednodes.data(), capacity), count);
    // A count beyond the list's capacity is cut to the capacity, so readers never run past the
    // filled entries.
    r.numselectednodes = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(capacity));
  }

  // 5. submodel range and counts of the user constants
  if (want_constants != 0) {
    // A positive reference selects the submodel with its whole subtree, and a negative one selects
    // that submodel alone.
    const std::int32_t s = submodel_reference < 0 ? -submodel_reference : submodel_reference;
    const Mat<std::int32_t> dir = model_directory();
    // Column last+1 is read below, so the clamp keeps last at or below cols-1.
    if (s >= 1 && s <= num_submodels && s + 1 <= dir.cols()) {
      std::int32_t last = s;
      // With s=3 and a subtree size of 4, last=6, and each count is dir(row, 7) - dir(row, 3).
      if (submodel_reference > 0) last = s + dir(kDirSubtree, s) - 1;
      last = std::clamp(last, s, static_cast<std::int32_t>(dir.cols() - 1));
      r.tmv_selectedsubmodelfirstid = s;
      r.tmv_selectedsubmodellastid = last;
      r.tmv_numselecteduserconstantsreal = std::max(0, dir(kDirRealConsts, last + 1) - dir(kDirRealConsts, s));
      r.tmv_numselecteduserconstantsint = std::max(0, dir(kDirIntConsts, last + 1) - dir(kDirIntConsts, s));
      r.tmv_numselecteduserconstantschar = std::max(0, dir(kDirCharConsts, last + 1) - dir(kDirCharConsts, s));
    } else {
      // First 1 and last 0 form an empty range, so the writer reads no constants.
      r.tmv_selectedsubmodelfirstid = 1;
      r.tmv_selectedsubmodellastid = 0;
      r.tmv_numselecteduserconstantsreal = 0;
      r.tmv_numselecteduserconstantsint = 0;
      r.tmv_numselecteduserconstantschar = 0;
      SETERX("Invalid submodel reference@Selecting user constants for TMD output@Submodel reference " +
                 IToC(submodel_reference) + "; no user constants are written@" +
                 std::string(text_trimmed(r.mainroutine.view())) + " called",
             3, 1, "tmvvariablesupdate");
    }
  }
}

// The record is value-initialised again, which empties the vectors and sets every count and flag
// back to zero.
void tmv_reset_for_tests() { tmv_record() = TmvThermalModelVariables{}; }

}  // namespace tna
