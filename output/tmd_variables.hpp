// The TMD writer input record: everything the results-file writer reads
// (job data, selection, model sizes, slot, time), filled by its callers through
// tmvvariablesupdate before each creation of datasets and each time slice.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kTmvUserNameLength = 32;

struct TmvThermalModelVariables {
  FixedText<24> thejobname;
  FixedText<17> thejobdate;
  FixedText<8> thejobtime;
  FixedText<100> description;
  FixedText<6> mainroutine;
  std::int32_t fileindex = 0;
  double currenttime = 0.0;
  std::int32_t submodelreference = 0;
  FixedText<255> nodegroupspec;
  std::int32_t wantnodesflag = 0;
  std::int32_t wantconductorsflag = 0;
  std::int32_t wantconstantsflag = 0;
  std::vector<std::int32_t> nodeattributeflags;                                    // 41 + NR + NI + NS
  std::vector<std::int32_t> conductortypeflags = std::vector<std::int32_t>(6, 0);  // GL GR GF GV M GP
  TextArray userattributenames;  // names_per_kind x kinds texts of 32, column by column
  std::int64_t userattributenamesperkind = 0;
  std::int64_t userattributekinds = 0;
  std::int32_t numuserreal = 0;  // NR
  std::int32_t numuserint = 0;   // NI
  std::int32_t numuserchar = 0;  // NS
  std::int32_t numberofthermalnodes = 0;
  std::int32_t numberoffluidnodes = 0;
  std::int32_t numberofsubmodels = 0;
  std::int32_t numberofgls = 0;
  std::int32_t numberofgrs = 0;
  std::int32_t numberofgfs = 0;
  std::int32_t numberofgvs = 0;
  std::int32_t numberofm_gps = 0;
  std::vector<std::int32_t> selectednodes;  // NT + NF: ascending internal indices, then zeros
  std::int32_t numselectednodes = 0;
  std::int32_t tmv_selectedsubmodelfirstid = 0;
  std::int32_t tmv_selectedsubmodellastid = 0;
  std::int32_t tmv_numselecteduserconstantsreal = 0;
  std::int32_t tmv_numselecteduserconstantsint = 0;
  std::int32_t tmv_numselecteduserconstantschar = 0;

  // Name of user entity k of a kind (1 real, 2 integer, 3 character); blanks
  // outside the table.
  std::string_view user_name(std::int64_t k, std::int64_t kind) const;
};

TmvThermalModelVariables& tmv_record();

// Fills the record (arguments in the documented order). Texts are cut or
// blank-padded to their fields; the flag lists and the name table are copied
// (a flag list shorter than its length is completed with zeros). When nodes or
// conductors are wanted, the selected-node list comes from the group node-list
// service; when constants are wanted, the submodel range and the numbers of
// user constants come from the model directory (an invalid submodel reference
// gives an empty range and a failure message).
void tmvvariablesupdate(std::int32_t submodel_reference, std::span<const std::int32_t> conductor_type_flags,
                        std::string_view description, std::int32_t file_index, std::string_view main_routine,
                        std::string_view job_date, std::string_view job_name, std::string_view job_time,
                        std::int32_t num_mass_flow_links, std::int32_t num_fluidic, std::int32_t num_linear,
                        std::int32_t num_radiative, std::int32_t num_vfac, std::int32_t num_submodels,
                        std::int32_t num_fluid_nodes, std::int32_t num_thermal_nodes,
                        std::span<const std::int32_t> node_attribute_flags, TextVec user_names,
                        std::int64_t names_per_kind, std::int64_t kinds, double current_time, std::int32_t ns,
                        std::int32_t ni, std::int32_t nr, std::int32_t want_conductors, std::int32_t want_constants,
                        std::int32_t want_nodes, std::string_view node_group_spec);

// Back to the initial record, for tests.
void tmv_reset_for_tests();

}  // namespace tna
