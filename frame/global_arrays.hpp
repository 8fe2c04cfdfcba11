// The 108 global arrays of the model, their one-time allocation (gar_allocate),
// the dynamic core with its stack-ordered borrowing, and SPRZER.
//
// Every array is 1-based and value-initialised (zeros, blanks). Two-dimensional
// arrays are column-major (first index fastest).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Owning, value-initialised, column-major 1-based rows x cols array.
template <typename T>
class Array2 {
 public:
  void allocate(std::int64_t rows, std::int64_t cols) {
    rows_ = rows > 0 ? rows : 0;
    cols_ = cols > 0 ? cols : 0;
    data_.allocate(rows_ * cols_);
  }
  void release() {
    data_.release();
    rows_ = 0;
    cols_ = 0;
  }
  T& operator()(std::int64_t i, std::int64_t j) const { return mat()(i, j); }
  Mat<T> mat() const { return Mat<T>(data_.data(), rows_, cols_); }
  operator Mat<T>() const { return mat(); }   // NOLINT
  Vec<T> vec() const { return data_.vec(); }  // all elements, column by column
  T* data() const { return data_.data(); }
  std::int64_t rows() const { return rows_; }
  std::int64_t cols() const { return cols_; }
  std::int64_t size() const { return data_.size(); }

 private:
  Array<T> data_;
  std::int64_t rows_ = 0;
  std::int64_t cols_ = 0;
};

// The 28 counts of gar_allocate, in the order of their names.
struct GarCounts {
  std::int64_t LenArrayInfoList = 0;
  std::int64_t LenDynamicCore = 0;
  std::int64_t NumDirectoryWords = 18;  // rows of the model directory
  std::int64_t LenPCSFluid = 0;
  std::int64_t LenPCSThermal = 0;
  std::int64_t LenPCSThermalOld = 0;
  std::int64_t NumAllArrays = 0;
  std::int64_t NumAllControlConstants = 0;
  std::int64_t NumAllUserConstants = 0;
  std::int64_t NumCharArrayElements = 0;
  std::int64_t NumCharUserConstants = 0;
  std::int64_t NumCharUserElements = 0;
  std::int64_t NumFluidicConds = 0;
  std::int64_t NumFluidNodes = 0;
  std::int64_t NumIntegerArrayElements = 0;
  std::int64_t NumIntegerUserConstants = 0;
  std::int64_t NumLinearConds = 0;
  std::int64_t NumMassFlowLinks = 0;
  std::int64_t NumNodeAliases = 0;
  std::int64_t NumRadiativeConds = 0;
  std::int64_t NumRealArrayElements = 0;
  std::int64_t NumRealUserConstants = 0;
  std::int64_t NumSubmodels = 0;
  std::int64_t NumThermalNodes = 0;
  std::int64_t NumCharNodeEntities = 0;  // SPRSIZ(3)
  std::int64_t NumIntNodeEntities = 0;   // SPRSIZ(4)
  std::int64_t NumRealNodeEntities = 0;  // SPRSIZ(5)
  std::int64_t NumVFacConds = 0;
};

// The counts as the run driver reads them: the FLAGS getters, 18, and SPRSIZ(3..5).
GarCounts gar_counts_from_flags();

// Element kinds of the arrays below.
using GarInt = Array<std::int32_t>;
using GarReal = Array<double>;
using GarText = TextArray;
using GarInt2 = Array2<std::int32_t>;
using GarReal2 = Array2<double>;
using GarLogical2 = Array2<std::int32_t>;  // 32-bit logicals: 0 false, 1 true

// X(kind, name, text length, extent a, extent b), in allocation order. A 1-D
// array holds a x b elements; a 2-D array is a rows by b columns. `c` is the
// GarCounts being allocated.
#define TNA_GAR_ARRAYS(X)                                                                                              \
  X(GarInt, gar_arrayinfolist, 0, c.LenArrayInfoList, 1)                                                               \
  X(GarText, gar_arraynames, 18, c.NumAllArrays, 1)                                                                    \
  X(GarInt, gar_arrayinfopointers, 0, c.NumAllArrays, 1)                                                               \
  X(GarText, gar_arrayvalueschar, 133, c.NumCharArrayElements, 1)                                                      \
  X(GarInt, gar_arrayvaluesint, 0, c.NumIntegerArrayElements, 1)                                                       \
  X(GarReal, gar_arrayvaluesreal, 0, c.NumRealArrayElements, 1)                                                        \
  X(GarInt, gar_fluidiccondnodepairs, 0, 2, c.NumFluidicConds)                                                         \
  X(GarInt, gar_linearcondnodepairs, 0, 2, c.NumLinearConds)                                                           \
  X(GarInt, gar_radiativecondnodepairs, 0, 2, c.NumRadiativeConds)                                                     \
  X(GarInt, gar_vfaccondnodepairs, 0, 2, c.NumVFacConds)                                                               \
  X(GarText, gar_controlconstnames, 18, c.NumAllControlConstants, 1)                                                   \
  X(GarInt, gar_dynamiccoreint, 0, c.LenDynamicCore, 1)                                                                \
  X(GarReal, gar_dynamiccorereal, 0, c.LenDynamicCore, 1)                                                              \
  X(GarText, gar_fluidiccondacts, 1, c.NumFluidicConds, 1)                                                             \
  X(GarReal, gar_fluidicconds, 0, c.NumFluidicConds, 1)                                                                \
  X(GarReal, gar_fluidnodecompliances, 0, c.NumFluidNodes, 1)                                                          \
  X(GarReal, gar_fluidnodecoordsx, 0, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodecoordsy, 0, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodecoordsz, 0, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodeflowareas, 0, c.NumFluidNodes, 1)                                                            \
  X(GarText, gar_fluidnodeflowregimes, 4, c.NumFluidNodes, 1)                                                          \
  X(GarReal, gar_fluidnodeheatsources, 0, c.NumFluidNodes, 1)                                                          \
  X(GarReal, gar_fluidnodeheattransferareas, 0, c.NumFluidNodes, 1)                                                    \
  X(GarReal, gar_fluidnodehydraulicdiameters, 0, c.NumFluidNodes, 1)                                                   \
  X(GarText, gar_fluidnodelabels, 24, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodelengths, 0, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodemassflowsources, 0, c.NumFluidNodes, 1)                                                      \
  X(GarReal, gar_fluidnodemasssourcespecenthalpies, 0, c.NumFluidNodes, 1)                                             \
  X(GarReal, gar_fluidnodemasssourcespechumidities, 0, c.NumFluidNodes, 1)                                             \
  X(GarReal, gar_fluidnodemasssourcetemps, 0, c.NumFluidNodes, 1)                                                      \
  X(GarInt, gar_fluidnodemodelnums, 0, c.NumFluidNodes, 1)                                                             \
  X(GarInt, gar_fluidnodenums, 0, c.NumFluidNodes, 1)                                                                  \
  X(GarReal, gar_fluidnodepressures, 0, c.NumFluidNodes, 1)                                                            \
  X(GarReal, gar_fluidnoderelhumidities, 0, c.NumFluidNodes, 1)                                                        \
  X(GarReal, gar_fluidnodespecenthalpies, 0, c.NumFluidNodes, 1)                                                       \
  X(GarReal, gar_fluidnodespechumidities, 0, c.NumFluidNodes, 1)                                                       \
  X(GarText, gar_fluidnodestatedescriptors, 4, c.NumFluidNodes, 1)                                                     \
  X(GarText, gar_fluidnodestatuses, 1, c.NumFluidNodes, 1)                                                             \
  X(GarReal, gar_fluidnodetemps, 0, c.NumFluidNodes, 1)                                                                \
  X(GarText, gar_fluidnodefluidtypes, 24, c.NumFluidNodes, 1)                                                          \
  X(GarText, gar_fluidnodeuserentityvalschar, 24, c.NumCharNodeEntities, c.NumFluidNodes)                              \
  X(GarInt, gar_fluidnodeuserentityvalsint, 0, c.NumIntNodeEntities, c.NumFluidNodes)                                  \
  X(GarReal, gar_fluidnodeuserentityvalsreal, 0, c.NumRealNodeEntities, c.NumFluidNodes)                               \
  X(GarReal, gar_fluidnodevapourqualities, 0, c.NumFluidNodes, 1)                                                      \
  X(GarReal, gar_fluidnodewatervapoursinkrates, 0, c.NumFluidNodes, 1)                                                 \
  X(GarReal, gar_fluidnodevolumes, 0, c.NumFluidNodes, 1)                                                              \
  X(GarReal, gar_fluidnodevolumechangerates, 0, c.NumFluidNodes, 1)                                                    \
  X(GarText, gar_fluidnodevolumecontrolflags, 1, c.NumFluidNodes, 1)                                                   \
  X(GarReal, gar_fluidnodewallroughnesses, 0, c.NumFluidNodes, 1)                                                      \
  X(GarText, gar_linearcondacts, 1, c.NumLinearConds, 1)                                                               \
  X(GarReal, gar_linearconds, 0, c.NumLinearConds, 1)                                                                  \
  X(GarLogical2, gar_massflowlinkphasesepflags, 0, 2, c.NumMassFlowLinks)                                              \
  X(GarReal, gar_massflowlinkenthalpies, 0, c.NumMassFlowLinks, 1)                                                     \
  X(GarReal, gar_massflowlinkevapheatfluxes, 0, c.NumMassFlowLinks, 1)                                                 \
  X(GarReal, gar_massflowlinkfittinglosses, 0, c.NumMassFlowLinks, 1)                                                  \
  X(GarReal, gar_massflowlinkflowrates, 0, c.NumMassFlowLinks, 1)                                                      \
  X(GarReal, gar_massflowlinkconds, 0, c.NumMassFlowLinks, 1)                                                          \
  X(GarInt, gar_massflowlinkcondnodepairs, 0, 2, c.NumMassFlowLinks)                                                   \
  X(GarText, gar_massflowlinkstatuses, 1, c.NumMassFlowLinks, 1)                                                       \
  X(GarReal, gar_massflowlinkpressuresources, 0, c.NumMassFlowLinks, 1)                                                \
  X(GarReal, gar_massflowlinkpsourcederivs, 0, c.NumMassFlowLinks, 1)                                                  \
  X(GarInt, gar_massflowlinktypes, 0, c.NumMassFlowLinks, 1)                                                           \
  X(GarReal, gar_massflowlinkvapquals, 0, c.NumMassFlowLinks, 1)                                                       \
  X(GarReal2, gar_massflowlinkphasesepvapquals, 0, 2, c.NumMassFlowLinks)                                              \
  X(GarInt2, gar_modeldirectory, 0, c.NumDirectoryWords, submodel_columns(c.NumSubmodels))                             \
  X(GarText, gar_modelnames, 24, c.NumSubmodels, 1)                                                                    \
  X(GarText, gar_modelstatuses, 1, c.NumSubmodels, 1)                                                                  \
  X(GarText, gar_nodealiasnames, 18, c.NumNodeAliases, 1)                                                              \
  X(GarInt, gar_nodealiasnumbers, 0, c.NumNodeAliases, 1)                                                              \
  X(GarInt, gar_pcsfluid, 0, c.LenPCSFluid, 1)                                                                         \
  X(GarInt, gar_pcsptrsfluid, 0, c.NumFluidNodes, 1)                                                                   \
  X(GarInt2, gar_pcsptrsthermal, 0, 6, c.NumThermalNodes)                                                              \
  X(GarInt, gar_pcsptrsthermalold, 0, c.NumThermalNodes, 1)                                                            \
  X(GarInt, gar_pcsthermal, 0, c.LenPCSThermal, 1)                                                                     \
  X(GarInt, gar_pcsthermalold, 0, c.LenPCSThermalOld, 1)                                                               \
  X(GarText, gar_radiativecondacts, 1, c.NumRadiativeConds, 1)                                                         \
  X(GarReal, gar_radiativeconds, 0, c.NumRadiativeConds, 1)                                                            \
  X(GarText, gar_submodelnames, 24, c.NumSubmodels, 1)                                                                 \
  X(GarReal, gar_thermalnodecapacitances, 0, c.NumThermalNodes, 1)                                                     \
  X(GarReal, gar_thermalnodecoordsx, 0, c.NumThermalNodes, 1)                                                          \
  X(GarReal, gar_thermalnodecoordsy, 0, c.NumThermalNodes, 1)                                                          \
  X(GarReal, gar_thermalnodecoordsz, 0, c.NumThermalNodes, 1)                                                          \
  X(GarReal, gar_thermalnodeemissivities, 0, c.NumThermalNodes, 1)                                                     \
  X(GarReal, gar_thermalnodeincidentfluxesalbedo, 0, c.NumThermalNodes, 1)                                             \
  X(GarReal, gar_thermalnodeincidentfluxesplanet, 0, c.NumThermalNodes, 1)                                             \
  X(GarReal, gar_thermalnodeincidentfluxessolar, 0, c.NumThermalNodes, 1)                                              \
  X(GarText, gar_thermalnodelabels, 24, c.NumThermalNodes, 1)                                                          \
  X(GarInt, gar_thermalnodenums, 0, c.NumThermalNodes, 1)                                                              \
  X(GarReal, gar_thermalnodeabsorptivities, 0, c.NumThermalNodes, 1)                                                   \
  X(GarText, gar_thermalnodestatuses, 1, c.NumThermalNodes, 1)                                                         \
  X(GarText, gar_thermalnodestatusescopy, 1, c.NumThermalNodes, 1)                                                     \
  X(GarReal, gar_thermalnodesurfaceareas, 0, c.NumThermalNodes, 1)                                                     \
  X(GarReal, gar_thermalnodetemps, 0, c.NumThermalNodes, 1)                                                            \
  X(GarReal, gar_thermalnodeheatsourcesalbedo, 0, c.NumThermalNodes, 1)                                                \
  X(GarReal, gar_thermalnodeheatsourcesplanet, 0, c.NumThermalNodes, 1)                                                \
  X(GarReal, gar_thermalnodeheatsourcesinternal, 0, c.NumThermalNodes, 1)                                              \
  X(GarReal, gar_thermalnodeheatsourcesother, 0, c.NumThermalNodes, 1)                                                 \
  X(GarReal, gar_thermalnodeheatsourcessolar, 0, c.NumThermalNodes, 1)                                                 \
  X(GarText, gar_thermalnodeuserentityvalschar, 24, c.NumCharNodeEntities, c.NumThermalNodes)                          \
  X(GarInt, gar_thermalnodeuserentityvalsint, 0, c.NumIntNodeEntities, c.NumThermalNodes)                              \
  X(GarReal, gar_thermalnodeuserentityvalsreal, 0, c.NumRealNodeEntities, c.NumThermalNodes)                           \
  X(GarText, gar_userconstnames, 18, c.NumAllUserConstants, 1)                                                         \
  X(GarInt, gar_userconstpointerschar, 0, c.NumCharUserConstants, 1)                                                   \
  X(GarText, gar_userconstvalueschar, 133, c.NumCharUserElements, 1)                                                   \
  X(GarInt, gar_userconstvaluesint, 0, c.NumIntegerUserConstants, 1)                                                   \
  X(GarReal, gar_userconstvaluesreal, 0, c.NumRealUserConstants, 1)                                                    \
  X(GarText, gar_vfaccondacts, 1, c.NumVFacConds, 1)                                                                   \
  X(GarReal, gar_vfacconds, 0, c.NumVFacConds, 1)

#define TNA_GAR_DECLARE(kind, name, len, a, b) extern kind name;
TNA_GAR_ARRAYS(TNA_GAR_DECLARE)
#undef TNA_GAR_DECLARE

inline constexpr int kNumGlobalArrays = 0
#define TNA_GAR_COUNT(kind, name, len, a, b) +1
    TNA_GAR_ARRAYS(TNA_GAR_COUNT)
#undef TNA_GAR_COUNT
    ;
static_assert(kNumGlobalArrays == 108);

// Columns of the model directory: one per submodel plus the totals column
// (none when the count is negative).
constexpr std::int64_t submodel_columns(std::int64_t num_submodels) {
  return num_submodels < 0 ? 0 : num_submodels + 1;
}

// Most elements any global array may hold: the stores index them with signed
// 32-bit integers.
inline constexpr std::int64_t kMaxGlobalArrayElements = 2147483647;

// Allocates every global array once, in order, value-initialised. An array that
// is already allocated, an element count beyond kMaxGlobalArrayElements (or a
// product that overflows) and a failed heap request are fatal errors naming the
// array; all counts are checked before anything is allocated. Also sizes the
// local control-constant records LOCI and LOCR for the submodels.
void gar_allocate(const GarCounts& counts);

// A number that changes whenever the conductor stores may have been written
// again: at every allocation of the global arrays and whenever a builder or
// the state-file restore writes a store (note_conductor_stores_written()).
// A solution that keeps a copy of a store between its calls takes it again
// when the number changed.
std::uint64_t conductor_store_generation();
void note_conductor_stores_written();

// Resets the user-defined node-entity values of thermal and fluid nodes: zeros
// for real and integer entities, blanks for character entities.
void SPRZER();

// ---- dynamic core ----
// The free pointers are FLAGS.NextFreeRealCore and FLAGS.NextFreeIntCore
// (1-based first free elements of gar_dynamiccorereal and gar_dynamiccoreint).
// A routine that borrows work space opens a scope, takes its blocks, and the
// scope restores both pointers when it ends, on every path out.
class DynamicCoreScope {
 public:
  DynamicCoreScope();
  ~DynamicCoreScope();
  DynamicCoreScope(const DynamicCoreScope&) = delete;
  DynamicCoreScope& operator=(const DynamicCoreScope&) = delete;

  // Takes n elements at the free pointer and moves the pointer past them.
  // Returns the index of the first element, or 0 when they do not fit into the
  // core (nothing moves; the caller reports the shortage). n = 0 takes nothing
  // and returns the free pointer.
  std::int64_t take_real(std::int64_t n);
  std::int64_t take_int(std::int64_t n);

  std::int32_t entry_real() const { return entry_real_; }
  std::int32_t entry_int() const { return entry_int_; }

 private:
  std::int32_t entry_real_;
  std::int32_t entry_int_;
};

// Elements from the free pointer to the end of each core array.
std::int64_t core_free_real();
std::int64_t core_free_int();
// Views of n core elements from index first; a range outside the core is an
// unrecoverable error.
Vec<double> core_real(std::int64_t first, std::int64_t n);
Vec<std::int32_t> core_int(std::int64_t first, std::int64_t n);

// Releases every array and forgets that they were allocated; for tests.
void gar_reset_for_tests();

}  // namespace tna
