/*
 * Defines every array in the TNA_GAR_ARRAYS list, allocates them once from counts taken out of
 * FLAGS and SPRSIZ, and lends out the dynamic core. gar_allocate works in three passes: it checks
 * and records every array's extent, then allocates the arrays in list order and marks each one
 * allocated, then sizes the local control-constant records. allocated_flags is the state that
 * gar_allocate and gar_reset_for_tests share. DynamicCoreScope moves the free pointers in FLAGS
 * through core_fit and puts them back when it ends, so scopes must end innermost first.
 */
#include "frame/global_arrays.hpp"

#include <array>
#include <cstdlib>
#include <new>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"

namespace tna {

#define TNA_GAR_DEFINE(kind, name, len, a, b) kind name;
TNA_GAR_ARRAYS(TNA_GAR_DEFINE)
#undef TNA_GAR_DEFINE

namespace {

// Each array's position in the list; it indexes both allocated_flags and the extents table.
enum GarIndex : int {
#define TNA_GAR_INDEX(kind, name, len, a, b) kIndex_##name,
  TNA_GAR_ARRAYS(TNA_GAR_INDEX)
#undef TNA_GAR_INDEX
};

// A function-local static, so it starts all false on first use whatever the order of static
// initialisation.
std::array<bool, kNumGlobalArrays>& allocated_flags() {
  static std::array<bool, kNumGlobalArrays> flags{};
  return flags;
}

struct Extent {
  std::int64_t a = 0;  // rows, or first factor of a 1-D count
  std::int64_t b = 0;
};

// Every allocation error goes through fatal_message under this routine's name and does not return.
[[noreturn]] void fatal(const std::string& text) { fatal_message(text, 1, "gar_allocate"); }

// Checks one array's state and size; ends the run when it cannot be allocated.
Extent checked_extent(const char* name, bool already, std::int64_t a, std::int64_t b) {
  if (already)
    fatal(std::string("Global array already allocated@Allocating the global arrays@Array ") + name +
          " is allocated a second time");
  // Negative counts become zero, so a = -3, b = 5 gives an empty array, not an error. The message
  // below still prints the raw counts.
  Extent e{a > 0 ? a : 0, b > 0 ? b : 0};
  std::int64_t n = 0;
  // Example: a = 2, b = 2^31 gives 2^32 elements, over the limit, so the run ends. An overflowing
  // product is caught before the comparison.
  if (__builtin_mul_overflow(e.a, e.b, &n) || n > kMaxGlobalArrayElements) {
    fatal(std::string("Global array too large@Allocating the global arrays@Array ") + name + " needs " +
          std::to_string(a) + " x " + std::to_string(b) + " elements; at most " +
          std::to_string(kMaxGlobalArrayElements) + " can be indexed");
  }
  return e;
}

// One-dimensional kinds take a x b elements, and text arrays also take their length. The product
// is already known to fit.
void allocate_one(GarInt& array, const Extent& e, std::int64_t) { array.allocate(e.a * e.b); }
void allocate_one(GarReal& array, const Extent& e, std::int64_t) { array.allocate(e.a * e.b); }
void allocate_one(GarText& array, const Extent& e, std::int64_t len) { array.allocate(e.a * e.b, len); }
template <typename T>
void allocate_one(Array2<T>& array, const Extent& e, std::int64_t) {
  array.allocate(e.a, e.b);
}

void release_one(GarInt& array) { array.release(); }
void release_one(GarReal& array) { array.release(); }
void release_one(GarText& array) { array.release(); }
template <typename T>
void release_one(Array2<T>& array) {
  array.release();
}

// Returns the new free pointer, or 0 when the block does not fit. Example: pointer 10, n 5, size
// 14 gives next 15; next - 1 = 14 <= 14, so elements 10..14 are taken. With n 0 it returns the
// pointer itself, which is never 0 because pointer >= 1.
std::int64_t core_fit(std::int32_t pointer, std::int64_t n, std::int64_t size) {
  if (n < 0 || pointer < 1) return 0;
  const std::int64_t next = static_cast<std::int64_t>(pointer) + n;  // new free pointer
  if (next - 1 > size || next > kMaxGlobalArrayElements) return 0;
  return next;
}

}  // namespace

// SPRSIZ must already hold the entity counts, since they set the user-entity array extents. The
// thermal store length is 4 x the conductor total, computed in 64 bits.
GarCounts gar_counts_from_flags() {
  GarCounts c;
  c.LenArrayInfoList = gfl_getlenarrayinfolist();
  c.LenDynamicCore = gfl_getlendynamiccore();
  c.NumDirectoryWords = 18;
  c.LenPCSFluid = gfl_getlenpcsfluid();
  c.LenPCSThermal = gfl_getlenpcsthermal();
  c.LenPCSThermalOld = gfl_getlenpcsthermalold();
  c.NumAllArrays = gfl_getnumallarrays();
  c.NumAllControlConstants = gfl_getnumallcontrolconstants();
  c.NumAllUserConstants = gfl_getnumalluserconstants();
  c.NumCharArrayElements = gfl_getnumchararrayelements();
  c.NumCharUserConstants = gfl_getnumcharuserconstants();
  c.NumCharUserElements = gfl_getnumcharuserelements();
  c.NumFluidicConds = gfl_getnumfluidicconds();
  c.NumFluidNodes = gfl_getnumfluidnodes();
  c.NumIntegerArrayElements = gfl_getnumintegerarrayelements();
  c.NumIntegerUserConstants = gfl_getnumintegeruserconstants();
  c.NumLinearConds = gfl_getnumlinearconds();
  c.NumMassFlowLinks = gfl_getnummassflowlinks();
  c.NumNodeAliases = gfl_getnumnodealiases();
  c.NumRadiativeConds = gfl_getnumradiativeconds();
  c.NumRealArrayElements = gfl_getnumrealarrayelements();
  c.NumRealUserConstants = gfl_getnumrealuserconstants();
  c.NumSubmodels = gfl_getnumsubmodels();
  c.NumThermalNodes = gfl_getnumthermalnodes();
  c.NumCharNodeEntities = SPRSIZ(3);
  c.NumIntNodeEntities = SPRSIZ(4);
  c.NumRealNodeEntities = SPRSIZ(5);
  c.NumVFacConds = gfl_getnumvfacconds();
  return c;
}

namespace {
// Stays at zero until the first allocation, reset or store write.
std::uint64_t store_generation = 0;
}  // namespace

std::uint64_t conductor_store_generation() { return store_generation; }
void note_conductor_stores_written() { ++store_generation; }

void gar_allocate(const GarCounts& c) {
  // The count goes up even when a check below later ends the run.
  note_conductor_stores_written();
  auto& flags = allocated_flags();
  // Every check first, so that a bad count ends the run before anything is taken.
  std::array<Extent, kNumGlobalArrays> extents{};
#define TNA_GAR_CHECK(kind, name, len, extent_a, extent_b)                                                             \
  extents[kIndex_##name] = checked_extent(#name, flags[kIndex_##name], (extent_a), (extent_b));
  TNA_GAR_ARRAYS(TNA_GAR_CHECK)
#undef TNA_GAR_CHECK
  if (c.NumSubmodels > kMaxGlobalArrayElements / kNumLocalInt) {
    fatal("Global array too large@Allocating the global arrays@Local control constants LOCI need " +
          std::to_string(c.NumSubmodels) + " x " + std::to_string(kNumLocalInt) + " elements");
  }

#define TNA_GAR_ALLOCATE(kind, name, len, extent_a, extent_b)                                                          \
  try {                                                                                                                \
    allocate_one(name, extents[kIndex_##name], (len));                                                                 \
  } catch (const std::bad_alloc&) {                                                                                    \
    fatal(std::string("Global array allocation failed@Allocating the global arrays@Array ") + #name + " of " +         \
          std::to_string(extents[kIndex_##name].a * extents[kIndex_##name].b) +                                        \
          " elements would exceed the memory limit");                                                                  \
  }                                                                                                                    \
  flags[kIndex_##name] = true;
  TNA_GAR_ARRAYS(TNA_GAR_ALLOCATE)
#undef TNA_GAR_ALLOCATE

  try {
    // Called only after every listed array exists.
    cc_allocate_local_records(c.NumSubmodels);
  } catch (const std::bad_alloc&) {
    fatal(
        "Global array allocation failed@Allocating the global arrays@Local control constants LOCI would exceed "
        "the memory limit");
  }
}

// Releasing the arrays and clearing the flags lets gar_allocate run again.
void gar_reset_for_tests() {
  note_conductor_stores_written();
#define TNA_GAR_RELEASE(kind, name, len, a, b) release_one(name);
  TNA_GAR_ARRAYS(TNA_GAR_RELEASE)
#undef TNA_GAR_RELEASE
  allocated_flags().fill(false);
}

// ---- dynamic core ----

DynamicCoreScope::DynamicCoreScope() : entry_real_(FLAGS.NextFreeRealCore), entry_int_(FLAGS.NextFreeIntCore) {}

// Restoring the entry values gives back every block taken in the scope, including blocks taken by
// scopes opened inside it.
DynamicCoreScope::~DynamicCoreScope() {
  FLAGS.NextFreeRealCore = entry_real_;
  FLAGS.NextFreeIntCore = entry_int_;
}

std::int64_t DynamicCoreScope::take_real(std::int64_t n) {
  const std::int64_t next = core_fit(FLAGS.NextFreeRealCore, n, gar_dynamiccorereal.size());
  if (next == 0) return 0;
  const std::int64_t first = FLAGS.NextFreeRealCore;
  // The cast cannot lose bits, because core_fit keeps next at or below kMaxGlobalArrayElements.
  FLAGS.NextFreeRealCore = static_cast<std::int32_t>(next);
  return first;
}

std::int64_t DynamicCoreScope::take_int(std::int64_t n) {
  const std::int64_t next = core_fit(FLAGS.NextFreeIntCore, n, gar_dynamiccoreint.size());
  if (next == 0) return 0;
  const std::int64_t first = FLAGS.NextFreeIntCore;
  FLAGS.NextFreeIntCore = static_cast<std::int32_t>(next);
  return first;
}

std::int64_t core_free_real() {
  // Example: size 100 with pointer 101 leaves 0. A pointer beyond that also gives 0, not a
  // negative count.
  const std::int64_t left = gar_dynamiccorereal.size() - FLAGS.NextFreeRealCore + 1;
  return left > 0 ? left : 0;
}

std::int64_t core_free_int() {
  const std::int64_t left = gar_dynamiccoreint.size() - FLAGS.NextFreeIntCore + 1;
  return left > 0 ? left : 0;
}

Vec<double> core_real(std::int64_t first, std::int64_t n) {
  // Written as first - 1 > size - n rather than first + n - 1 > size, so the test cannot overflow.
  // Example: first 1, n = size passes.
  if (n < 0 || first < 1 || first - 1 > gar_dynamiccorereal.size() - n) ERROR("core_real");
  return Vec<double>(gar_dynamiccorereal.data() + (first - 1), n);
}

Vec<std::int32_t> core_int(std::int64_t first, std::int64_t n) {
  if (n < 0 || first < 1 || first - 1 > gar_dynamiccoreint.size() - n) ERROR("core_int");
  return Vec<std::int32_t>(gar_dynamiccoreint.data() + (first - 1), n);
}

}  // namespace tna
