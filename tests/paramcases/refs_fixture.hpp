// Fixture of the node, conductor and array reference tests: one model written
// by the model-data writer and loaded, and a snapshot of every global array
// so that a test can say exactly which elements a statement changed.
//
// The model REFS (internal node indices in brackets):
//   REFS         thermal 1 [1] "PANEL A", 2 [2] "PANEL B", 3 [3] "RADIATOR",
//                5 [4] "BOX" (status B), 7 [5] "BOX LID"; fluid 10 [11]
//                "LOOP IN", 11 [12] "LOOP OUT" (water)
//                GL 1 (1,2) 0.5, GL 2 (1,3) 0.25, GL 3 (1,2) 0.75 (parallel to
//                GL 1, not next to it in the store), GL 4 (3,10) thermal to
//                fluid, GL 5 (5,7) 2, GL 6 (5,7) 3, GL 7 from PLATE's node 1 to
//                PANEL's node 1 (held here) 0.95; GR 1 (2,3) 0.1
//                GF 1 (1,-2) 0.3 (heat both ways), GF 2 (11,3) 0.8
//                mass-flow link 1 (10 -> 11): M 0.05, GP 2
//                alias HOT = node 5; character constants GROUP "#1-3",
//                PIPES "LOOP"
//                arrays: integer ICOUNT(3), IMAT(2,2), ICUBE(2,2,2); real
//                VEC(4), MAT(3,2), CUBE(2,2,2); character NAMES(3) "ALPHA",
//                "BE", "GAMMA", CMAT(2,2), CCUBE(1,2,2); event times EVENTS
//   REFS:PLATE   thermal 1 [6], 2 [7]; GL 8 (1,2) 0.4; GL 9 from its node 1 to
//                PANEL's node 1 (parallel to GL 7) 0.9; GV 1 (1,2) 0.3 (also
//                GR 2); real array VEC(2)
//   REFS:PLATE:PANEL  thermal 1 [8], 2 [9], 3 [10]; GL 10 (1,2) 0.6; GV 2
//                (1,2), GV 3 (1,3), GV 4 (2,3) (also GR 3 to 5)
//   User node entities: real POWER, integer ZONE, character TAG.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "paramcases/statements.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing {

// Changed elements (1-based, in element units) per global array.
using ArrayChanges = std::map<std::string, std::vector<std::int64_t>>;

class RefsFixture : public ParFixture {
 protected:
  static constexpr std::int32_t kThermalNodes = 10;
  static constexpr std::int32_t kNodes = 12;

  static mdb::ModelDescription refs_model() {
    mdb::ModelDescription d;
    d.model_name = "REFS";
    d.main.name = "REFS";
    const auto thermal = [](std::int32_t number, const std::string& label, char status = 'D') {
      mdb::ThermalNode n = node(number, status, 10.0 * number, 100.0 + number);
      n.label = label;
      n.QI = 1.0 * number;
      return n;
    };
    d.main.nodes = {thermal(1, "PANEL A"), thermal(2, "PANEL B"), thermal(3, "RADIATOR"), thermal(5, "BOX", 'B'),
                    thermal(7, "BOX LID")};
    mdb::FluidNode in, out;
    in.number = 10;
    in.label = "LOOP IN";
    in.FT = "WATER";
    in.T = 15.0;
    in.P = 2.0e5;
    in.FD = 0.01;
    in.FL = 0.2;
    in.FLA = 7.85e-5;
    out = in;
    out.number = 11;
    out.label = "LOOP OUT";
    d.main.fluid_nodes = {in, out};
    d.main.linear = {conductor(1, 2, 0.5),  conductor(1, 3, 0.25), conductor(1, 2, 0.75),
                     conductor(3, 10, 1.5), conductor(5, 7, 2.0),  conductor(5, 7, 3.0)};
    d.main.radiative = {conductor(2, 3, 0.1)};
    d.main.fluidic = {conductor(1, -2, 0.3), conductor(11, 3, 0.8)};
    mdb::MassFlowLink link;
    link.first.node = 10;
    link.second.node = 11;
    link.M = 0.05;
    link.GP = 2.0;
    d.main.mass_flow_links = {link};
    d.main.aliases = {{"HOT", 5}};
    d.main.character_constants = {{"GROUP", "#1-3"}, {"PIPES", "LOOP"}};
    using mdb::ArrayType;
    const auto ints = [](const std::string& name, std::vector<std::int32_t> dims, std::vector<std::int32_t> values) {
      mdb::UserArray a;
      a.name = name;
      a.type = ArrayType::Integer;
      a.dims = std::move(dims);
      a.int_values = std::move(values);
      return a;
    };
    const auto reals = [](const std::string& name, std::vector<std::int32_t> dims, std::vector<double> values) {
      mdb::UserArray a;
      a.name = name;
      a.type = ArrayType::Real;
      a.dims = std::move(dims);
      a.real_values = std::move(values);
      return a;
    };
    const auto texts = [](const std::string& name, std::vector<std::int32_t> dims, std::vector<std::string> values) {
      mdb::UserArray a;
      a.name = name;
      a.type = ArrayType::Character;
      a.dims = std::move(dims);
      a.text_values = std::move(values);
      return a;
    };
    mdb::UserArray events = reals("EVENTS", {}, {10.0, 20.0});
    events.type = ArrayType::EventSteps;
    d.main.arrays = {ints("ICOUNT", {3}, {1, 2, 3}),
                     ints("IMAT", {2, 2}, {11, 21, 12, 22}),
                     ints("ICUBE", {2, 2, 2}, {111, 211, 121, 221, 112, 212, 122, 222}),
                     reals("VEC", {4}, {1.0, 2.0, 3.0, 4.0}),
                     reals("MAT", {3, 2}, {11.0, 21.0, 31.0, 12.0, 22.0, 32.0}),
                     reals("CUBE", {2, 2, 2}, {111.0, 211.0, 121.0, 221.0, 112.0, 212.0, 122.0, 222.0}),
                     texts("NAMES", {3}, {"ALPHA", "BE", "GAMMA"}),
                     texts("CMAT", {2, 2}, {"A1", "B1", "A2", "B2"}),
                     texts("CCUBE", {1, 2, 2}, {"P", "QQ", "RRR", "SSSS"}),
                     events};

    mdb::Submodel plate;
    plate.name = "PLATE";
    plate.nodes = {thermal(1, "PLATE 1"), thermal(2, "PLATE 2")};
    plate.linear = {conductor(1, 2, 0.4)};
    plate.view_factor = {conductor(1, 2, 0.3)};
    mdb::InterModelConductor across;
    across.kind = mdb::ConductorKind::Linear;
    across.first.node = 1;
    across.second = {std::string("PLATE:PANEL"), 1};
    across.value = 0.9;
    plate.inter_model_conductors = {across};
    mdb::InterModelConductor from_root = across;
    from_root.first = {std::string("PLATE"), 1};
    from_root.value = 0.95;
    d.main.inter_model_conductors = {from_root};
    plate.arrays = {reals("VEC", {2}, {5.0, 6.0})};
    mdb::Submodel panel;
    panel.name = "PANEL";
    panel.nodes = {thermal(1, "PANEL 1"), thermal(2, "PANEL 2"), thermal(3, "PANEL 3")};
    panel.linear = {conductor(1, 2, 0.6)};
    panel.view_factor = {conductor(1, 2, 0.2), conductor(1, 3, 0.25), conductor(2, 3, 0.35)};
    plate.children = {panel};
    d.main.children = {plate};

    d.node_entities.real = {"POWER"};
    d.node_entities.integer = {"ZONE"};
    d.node_entities.character = {"TAG"};
    d.control_constants["TABS"] = {true, 273.15};
    return d;
  }

  // REFS, or a description made from it.
  void load_refs_model(const mdb::ModelDescription& d = refs_model()) {
    ASSERT_EQ(load_model(d), 0) << printed();
    const mdb::EntrySizes e = mdb::compute_entry_sizes(d);
    SPRNOD.resize(SPRSIZ(1), SPRSIZ(2));
    for (const mdb::SprnodName& n : mdb::sprnod_names(e)) text_assign(SPRNOD(n.item, n.kind), n.name);
    ASSERT_EQ(FLAGS.NumThermalNodes, kThermalNodes);
    ASSERT_EQ(FLAGS.NumFluidNodes, kNodes - kThermalNodes);
    capture_print();
  }

  // A fresh store with REFS (or `d`) loaded and the parameter cases reset,
  // on the case banners' page of 132 columns by 60 lines.
  void fresh_refs_run(const mdb::ModelDescription& d = refs_model()) {
    store_reset_for_tests();
    capture_print();
    load_refs_model(d);
    par_reset_for_tests();
    GLOI.WIDTH = 132;
    GLOI.LENGTH = 60;
  }

  // ---- snapshots of the global arrays ----

  struct Snapshot {
    std::string name;
    std::vector<char> bytes;
    std::size_t element = 1;  // bytes per element
  };

  template <typename T>
  static Snapshot snap(const char* name, const Array<T>& a) {
    const auto* p = reinterpret_cast<const char*>(a.data());
    return {name, std::vector<char>(p, p + a.size() * static_cast<std::int64_t>(sizeof(T))), sizeof(T)};
  }
  template <typename T>
  static Snapshot snap(const char* name, const Array2<T>& a) {
    const auto* p = reinterpret_cast<const char*>(a.data());
    return {name, std::vector<char>(p, p + a.size() * static_cast<std::int64_t>(sizeof(T))), sizeof(T)};
  }
  static Snapshot snap(const char* name, const TextArray& a) {
    const char* p = a.data();
    const auto len = static_cast<std::size_t>(std::max<std::int64_t>(a.elem_len(), 1));
    return {name, std::vector<char>(p, p + a.size() * a.elem_len()), len};
  }

  // Every global array but the dynamic core (work space).
  static std::vector<Snapshot> snapshot() {
    std::vector<Snapshot> s;
#define TNA_SNAP(kind, name, len, a, b) s.push_back(snap(#name, name));
    TNA_GAR_ARRAYS(TNA_SNAP)
#undef TNA_SNAP
    std::erase_if(s, [](const Snapshot& x) { return x.name.starts_with("gar_dynamiccore"); });
    return s;
  }

  static ArrayChanges changes(const std::vector<Snapshot>& before, const std::vector<Snapshot>& after) {
    ArrayChanges out;
    for (std::size_t k = 0; k < before.size(); ++k) {
      const Snapshot& b = before[k];
      const Snapshot& a = after[k];
      for (std::size_t e = 0; e * b.element < b.bytes.size(); ++e) {
        if (std::memcmp(b.bytes.data() + e * b.element, a.bytes.data() + e * b.element, b.element) != 0) {
          out[b.name].push_back(static_cast<std::int64_t>(e) + 1);
        }
      }
    }
    return out;
  }

  // Applies one CHANGE, SCALE, ON or OFF statement (squeezed text) in the
  // submodel through the dispatcher; its error flag. `changed` receives what changed.
  // The dynamic core's free pointers must be as they were.
  std::int32_t apply(std::string_view command, std::string_view statement, ArrayChanges& changed,
                     std::int32_t submodel = 1) {
    const std::int32_t free_int = FLAGS.NextFreeIntCore;
    const std::int32_t free_real = FLAGS.NextFreeRealCore;
    const auto before = snapshot();
    std::int32_t error = -1;
    if (command == "ON" || command == "OFF") {
      // The dispatcher hands ON and OFF on as a CHANGE to "ON" or "OFF".
      par_change("CHANGE", std::string(statement) + "=" + std::string(command), submodel, error);
    } else {
      par_change(command, statement, submodel, error);
    }
    changed = changes(before, snapshot());
    EXPECT_EQ(FLAGS.NextFreeIntCore, free_int) << statement;
    EXPECT_EQ(FLAGS.NextFreeRealCore, free_real) << statement;
    return error;
  }
};

// A table row: a statement, its error flag and what it must change.
struct ChangeCase {
  std::string command;
  std::string statement;
  std::int32_t error = 0;
  ArrayChanges changed;
};

}  // namespace tna::testing
