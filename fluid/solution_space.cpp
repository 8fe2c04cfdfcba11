#include "fluid/solution_space.hpp"

#include <algorithm>
#include <cstring>

#include "fluid/link_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluid/volume_update.hpp"
#include "frame/blocks.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "thermal/node_services.hpp"

namespace tna {

void check_step_constants(SolutionFrame& frame, const FluidSolutionShape& shape, std::int32_t first,
                          std::initializer_list<CcId> own) {
  static constexpr CcId kFluid[] = {CcId::DAMPM, CcId::MINFLO, CcId::MINDP, CcId::GRAVX,
                                    CcId::GRAVY, CcId::GRAVZ,  CcId::PABS};
  static constexpr CcId kAll[] = {CcId::TABS, CcId::STEFAN, CcId::DTMIN, CcId::DTMAX, CcId::DTPMAX};
  std::int32_t number = first;
  for (const CcId id : kFluid) {
    if (shape.fluid_nodes) frame.check_required({{id, number}});
    ++number;
  }
  for (const CcId id : kAll) frame.check_required({{id, number++}});
  for (const CcId id : own) frame.check_required({{id, number++}});
}

void single_phase_start_services(const FluidSolutionShape& shape) {
  STSOLT(" ");
  model_blocks().V10001();
  STSOLT("THERMAL");
  model_blocks().V10001();
  if (shape.nl >= 1) SGMCAL();
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max<std::int32_t>(shape.nt, 1), gar_pcsthermalold.vec(),
         gar_thermalnodetemps.vec());
}

HydraulicOutcome step_hydraulics(const HydraulicWork& work, bool humid, const HumidTerms& terms, Vec<double> rates) {
  if (humid) {
    HUMRSP(1);
    SFMCON(2, terms);
  }
  CVOLST(FLAGS.NumFluidNodes, GLOR.DTIMEU, gar_fluidnodevolumechangerates.vec(), gar_fluidnodevolumecontrolflags.vec(),
         gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
         gar_fluidnodevolumes.vec(), rates);
  const HydraulicOutcome h = FLHYSL(work, 1, GLOR.DTIMEU);
  if (humid) SFMCON(3, terms);
  return h;
}

void fluid_enthalpies(Vec<double> quality) {
  const std::int32_t nf = FLAGS.NumFluidNodes;
  if (nf >= 1)
    SNFE(gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(), nf, gar_fluidnodetemps.vec(),
         gar_fluidnodespecenthalpies.vec(), quality);
}

std::int64_t profile_int_words(const FluidSolutionShape& shape) {
  return 5 * static_cast<std::int64_t>(shape.nf) + shape.nl;
}

FluidProfileSpace take_profile_space(SolutionFrame& frame, const FluidSolutionShape& shape) {
  FluidProfileSpace s;
  const Vec<std::int32_t> table = frame.take_int(5 * static_cast<std::int64_t>(shape.nf));
  s.table = Mat<std::int32_t>(table.data(), shape.nf, kProfileTableColumns);
  s.link_states = frame.take_int(shape.nl);
  if (shape.nf >= 1)
    FPNTRS(shape.nf, s.table.column(kDiagonal), s.table.column(kNodeToRow), s.table.column(kRowToNode),
           s.table.column(kFirstColumn), s.table.column(kLastColumn), s.length, gar_pcsfluid.vec(),
           gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
  return s;
}

std::int64_t hydraulic_real_words(const FluidSolutionShape& shape, std::int32_t length) {
  if (shape.nf < 1 || shape.nl < 1) return 0;
  return static_cast<std::int64_t>(length) + 2 * static_cast<std::int64_t>(shape.nf) + 2 * shape.nl;
}

HydraulicWork take_hydraulic_work(SolutionFrame& frame, const FluidSolutionShape& shape,
                                  const FluidProfileSpace& profile, Vec<double> densities, Vec<double> viscosities,
                                  Vec<double> volume_rates) {
  HydraulicWork w;
  w.matrix = frame.take_real(profile.length);
  w.new_pressures = frame.take_real(shape.nf);
  w.offsets = frame.take_real(shape.nl);
  w.conductances = frame.take_real(shape.nl);
  w.rhs = frame.take_real(shape.nf);
  std::fill(w.matrix.begin(), w.matrix.end(), 0.0);
  w.states = profile.link_states;
  w.densities = densities;
  w.viscosities = viscosities;
  w.volume_rates = volume_rates;
  w.table = profile.table;
  return w;
}

namespace {

Vec<double> node_array(int k) {
  switch (k) {
    case 0: return gar_fluidnodevolumes.vec();
    case 1: return gar_fluidnodehydraulicdiameters.vec();
    case 2: return gar_fluidnodelengths.vec();
    case 3: return gar_fluidnodeflowareas.vec();
    case 4: return gar_fluidnodespechumidities.vec();
    case 5: return gar_fluidnoderelhumidities.vec();
    default: return gar_fluidnodevapourqualities.vec();
  }
}

void copy(Vec<double> to, Vec<double> from, std::int32_t n) {
  if (n > 0) std::memcpy(to.data(), from.data(), sizeof(double) * static_cast<std::size_t>(n));
}

}  // namespace

void StepKeep::take(SolutionFrame& frame, const FluidSolutionShape& shape) {
  nf_ = shape.nf;
  for (Vec<double>& v : v_) v = frame.take_real(shape.nf1);
}

void StepKeep::keep(const HumidTerms& humid, const LagClock& clock) {
  for (int k = 0; k < 7; ++k) copy(v_[k], node_array(k), nf_);
  if (humid.rate.size() >= nf_) copy(v_[7], humid.rate, nf_);
  clock_ = clock;
}

void StepKeep::restore(const HumidTerms& humid, LagClock& clock) const {
  for (int k = 0; k < 7; ++k) copy(node_array(k), v_[k], nf_);
  if (humid.rate.size() >= nf_) copy(humid.rate, v_[7], nf_);
  clock = clock_;
}

}  // namespace tna
