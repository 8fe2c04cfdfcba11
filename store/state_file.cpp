// The state file: dump and restore of the loaded model state.
#include "store/state_file.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna {
namespace {

using Parts = std::vector<std::span<std::byte>>;

// Views an array's whole storage, every element, as writable bytes, so one span serves both the
// dump and the restore of that array.
template <typename T>
std::span<std::byte> whole(const Array<T>& a) {
  return io::writable_bytes_of(a.data(), a.size());
}
template <typename T>
std::span<std::byte> whole(const Array2<T>& a) {
  return io::writable_bytes_of(a.data(), a.size());
}
// A text array's bytes are its element count times its element length: 10 names of 24 characters
// give 240 bytes.
std::span<std::byte> whole(const TextArray& a) { return io::writable_bytes_of(a.data(), a.size() * a.elem_len()); }

// Builds record k's byte ranges from the globals as they stand at the call, so the sizes follow
// the loaded model. A k outside 1..85 gives no parts. Record 1 is three JOBINF fields that travel
// as one record; every other record is a single range.
Parts parts_of(int k) {
  switch (k) {
    case 1:
      return {io::writable_bytes_of(JOBINF.ModelName, sizeof JOBINF.ModelName),
              io::writable_bytes_of(JOBINF.RunDate, sizeof JOBINF.RunDate),
              io::writable_bytes_of(JOBINF.RunTime, sizeof JOBINF.RunTime)};
    case 2: return {io::writable_bytes_of(GLOC)};
    case 3: return {whole(gar_modeldirectory)};
    case 4: return {whole(gar_modelstatuses)};
    case 5: return {whole(gar_modelnames)};
    case 6: return {whole(gar_thermalnodenums)};
    case 7: return {whole(gar_thermalnodetemps)};
    case 8: return {whole(gar_thermalnodecapacitances)};
    case 9: return {whole(gar_thermalnodeheatsourcesalbedo)};
    case 10: return {whole(gar_thermalnodeheatsourcesplanet)};
    case 11: return {whole(gar_thermalnodeheatsourcesinternal)};
    case 12: return {whole(gar_thermalnodeheatsourcesother)};
    case 13: return {whole(gar_thermalnodeheatsourcessolar)};
    case 14: return {whole(gar_thermalnodesurfaceareas)};
    case 15: return {whole(gar_thermalnodeabsorptivities)};
    case 16: return {whole(gar_thermalnodeemissivities)};
    case 17: return {whole(gar_thermalnodeincidentfluxesalbedo)};
    case 18: return {whole(gar_thermalnodeincidentfluxesplanet)};
    case 19: return {whole(gar_thermalnodeincidentfluxessolar)};
    case 20: return {whole(gar_thermalnodecoordsx)};
    case 21: return {whole(gar_thermalnodecoordsy)};
    case 22: return {whole(gar_thermalnodecoordsz)};
    case 23: return {whole(gar_thermalnodestatuses)};
    case 24: return {whole(gar_thermalnodestatusescopy)};
    case 25: return {whole(gar_thermalnodelabels)};
    case 26: return {whole(gar_linearconds)};
    case 27: return {whole(gar_linearcondacts)};
    case 28: return {whole(gar_radiativeconds)};
    case 29: return {whole(gar_radiativecondacts)};
    case 30: return {whole(gar_fluidicconds)};
    case 31: return {whole(gar_fluidiccondacts)};
    case 32: return {whole(gar_vfacconds)};
    case 33: return {whole(gar_vfaccondacts)};
    case 34: return {whole(gar_vfaccondnodepairs)};
    case 35: return {whole(gar_userconstnames)};
    case 36: return {whole(gar_userconstvaluesreal)};
    case 37: return {whole(gar_userconstvaluesint)};
    case 38: return {whole(gar_userconstpointerschar)};
    case 39: return {whole(gar_userconstvalueschar)};
    case 40: return {whole(gar_arraynames)};
    case 41: return {whole(gar_arrayinfopointers)};
    case 42: return {whole(gar_arrayinfolist)};
    case 43: return {whole(gar_arrayvaluesint)};
    case 44: return {whole(gar_arrayvaluesreal)};
    case 45: return {whole(gar_arrayvalueschar)};
    case 46: return {whole(gar_controlconstnames)};
    // Only the first NumCCGlobalInt words of GLOI are taken, with the count held to
    // 0..kNumGlobalInt. A negative count gives an empty record, and too large a count never
    // reaches past GLOI.
    case 47:
      return {std::span<std::byte>(
          reinterpret_cast<std::byte*>(&GLOI),
          static_cast<std::size_t>(std::clamp(FLAGS.NumCCGlobalInt, 0, kNumGlobalInt)) * sizeof(std::int32_t))};
    // GLOR likewise: NumCCGlobalReal doubles, with the count held to 0..kNumGlobalReal.
    case 48:
      return {std::span<std::byte>(
          reinterpret_cast<std::byte*>(&GLOR),
          static_cast<std::size_t>(std::clamp(FLAGS.NumCCGlobalReal, 0, kNumGlobalReal)) * sizeof(double))};
    case 49: return {whole(LOCI)};
    case 50: return {whole(LOCR)};
    case 51: return {whole(gar_pcsptrsthermalold)};
    case 52: return {whole(gar_pcsthermalold)};
    case 53: return {whole(gar_fluidnodenums)};
    case 54: return {whole(gar_fluidnodeheattransferareas)};
    case 55: return {whole(gar_fluidnodehydraulicdiameters)};
    case 56: return {whole(gar_fluidnodelengths)};
    case 57: return {whole(gar_fluidnodepressures)};
    case 58: return {whole(gar_fluidnodespecenthalpies)};
    case 59: return {whole(gar_fluidnodetemps)};
    case 60: return {whole(gar_fluidnodewallroughnesses)};
    case 61: return {whole(gar_fluidnodeheatsources)};
    case 62: return {whole(gar_fluidnodemassflowsources)};
    case 63: return {whole(gar_fluidnodemasssourcespecenthalpies)};
    case 64: return {whole(gar_fluidnodemasssourcetemps)};
    case 65: return {whole(gar_fluidnodefluidtypes)};
    case 66: return {whole(gar_fluidnodecoordsx)};
    case 67: return {whole(gar_fluidnodecoordsy)};
    case 68: return {whole(gar_fluidnodecoordsz)};
    case 69: return {whole(gar_fluidnodelabels)};
    case 70: return {whole(gar_fluidnodestatuses)};
    case 71: return {whole(gar_fluidnodecompliances)};
    case 72: return {whole(gar_fluidnodeflowareas)};
    case 73: return {whole(gar_fluidnodeflowregimes)};
    case 74: return {whole(gar_fluidnodestatedescriptors)};
    case 75: return {whole(gar_fluidnodemasssourcespechumidities)};
    case 76: return {whole(gar_fluidnoderelhumidities)};
    case 77: return {whole(gar_fluidnodevapourqualities)};
    case 78: return {whole(gar_fluidnodevolumechangerates)};
    case 79: return {whole(gar_fluidnodevolumes)};
    case 80: return {whole(gar_massflowlinkcondnodepairs)};
    case 81: return {whole(gar_massflowlinkflowrates)};
    case 82: return {whole(gar_massflowlinkfittinglosses)};
    case 83: return {whole(gar_massflowlinkstatuses)};
    case 84: return {whole(gar_pcsptrsfluid)};
    case 85: return {whole(gar_pcsfluid)};
    default: return {};
  }
}

// Sums in 64 bits, so the total compares directly with the record limit and with the lengths that
// reads report.
std::int64_t bytes_of(const Parts& parts) {
  std::int64_t n = 0;
  for (const auto& p : parts) n += static_cast<std::int64_t>(p.size());
  return n;
}

// Statuses are added by magnitude, so a negative and a positive status cannot cancel: -1 and 1
// give 2, not 0.
int magnitude(int status) { return status < 0 ? -status : status; }

// An over-long record is refused with io::kRecordTooLong before anything reaches the unit. Record
// 1 is the only record of several parts; its three parts go out together as one record, so a read
// sees one record of the total length.
int write_record(int unit, const Parts& parts) {
  if (bytes_of(parts) > io::kMaxRecordBytes) return io::kRecordTooLong;
  if (parts.size() == 1) return io::unit_write_record(unit, std::span<const std::byte>(parts[0]));
  return io::unit_write_record(unit, {parts[0], parts[1], parts[2]});
}

// Reads one record into scratch space and takes it only when its length is
// exactly that of its target.
int read_record(int unit, const Parts& parts, std::vector<std::byte>& scratch) {
  const std::int64_t want = bytes_of(parts);
  // Sized one byte beyond the target's length, so that a record longer than its target can still
  // show itself as longer.
  scratch.resize(static_cast<std::size_t>(want) + 1);
  std::int64_t length = 0;
  const int iostat = io::unit_read_record(unit, scratch, &length);
  if (iostat != io::kOk) return iostat;
  // Both length checks come before any copy, so a record of the wrong length leaves every target
  // as it was.
  if (length < want) return io::kShortRecord;
  if (length > want) return io::kRecordTooLong;
  std::size_t at = 0;
  for (const auto& p : parts) {
    // An empty part is skipped, because its data pointer may be null, and memcpy must not be given
    // a null pointer even for zero bytes.
    if (!p.empty()) std::memcpy(p.data(), scratch.data() + at, p.size());
    at += p.size();
  }
  return io::kOk;
}

}  // namespace

// Hands out the very spans that DMPCOM and RSTCOM use, so a caller sees exactly the bytes of
// record k.
std::vector<std::span<std::byte>> state_record_parts(int k) { return parts_of(k); }

namespace {

// The first failure of the last DMPCOM or RSTCOM: the step (0 the rewind,
// 1..85 a record, 86 the flush after the last record) and its I/O status;
// an I/O status of 0 when every step succeeded.
struct StateFileFailure {
  int step = 0;
  int iostat = 0;
};

// One record is shared by DMPCOM, RSTCOM and state_file_failure_text. DMPCOM and RSTCOM each clear
// it on entry, so the text always describes the latest of the two calls.
StateFileFailure& first_failure() {
  static StateFileFailure f;
  return f;
}

// The magnitude of a step's status, the first failure kept.
int counted(int step, int iostat) {
  // Only the first failing step is kept, while later failures still add to the status. Example:
  // record 7 fails with -1 and record 9 with 5; the kept failure is step 7 with status -1, and the
  // call's status is 6.
  if (iostat != io::kOk && first_failure().iostat == io::kOk) first_failure() = {step, iostat};
  return magnitude(iostat);
}

}  // namespace

void DMPCOM(int unit, std::int32_t& status) {
  first_failure() = {};
  // Records 1 and 2 are both attempted before the check, so both can add to the status. A failure
  // in either ends the dump there.
  status = counted(1, write_record(unit, parts_of(1)));
  status += counted(2, write_record(unit, parts_of(2)));
  if (status != 0) return;
  // From record 3 on, a failing record does not stop the rest; each one adds its magnitude.
  for (int k = 3; k <= kStateRecords; ++k) status += counted(k, write_record(unit, parts_of(k)));
  // Written records that cannot reach the file fail here, not at the restore.
  status += counted(kStateRecords + 1, io::unit_flush(unit));
}

void RSTCOM(int unit, std::int32_t& status) {
  first_failure() = {};
  note_conductor_stores_written();  // the chained and the fluid store come back from the file
  // Reading starts from the file's beginning whatever was done on the unit before. A failed rewind
  // reads nothing.
  status = counted(0, io::unit_rewind(unit));
  if (status != 0) return;
  // One scratch buffer serves all the reads; read_record resizes it for each record.
  std::vector<std::byte> scratch;
  status = counted(1, read_record(unit, parts_of(1), scratch));
  status += counted(2, read_record(unit, parts_of(2), scratch));
  if (status != 0) return;
  // A failure here does not stop the reads, so the records after a bad one are still restored.
  for (int k = 3; k <= kStateRecords; ++k) status += counted(k, read_record(unit, parts_of(k), scratch));
}

std::string state_file_failure_text(bool writing, int unit, std::string_view action) {
  const StateFileFailure f = first_failure();
  std::string text =
      std::string(writing ? "Cannot write the state file " : "Cannot read back the state file ") + io::unit_path(unit);
  // When the last call kept no failure, the text is only the file name and the action.
  if (f.iostat == io::kOk) return text + "@" + std::string(action);
  if (const std::string reason = io::status_reason(f.iostat); !reason.empty()) text += ": " + reason;
  text += "@" + std::string(action) + "@";
  // Step 0 is the rewind, a step above 85 is the flush, and any other step is a record. For
  // example, record 12 failing with status 5 ends the text with "Record 12 of 85, I/O status 5".
  if (f.step == 0) {
    text += "Rewinding the file";
  } else if (f.step > kStateRecords) {
    text += "Flushing the file after its last record";
  } else {
    text += "Record " + std::to_string(f.step) + " of " + std::to_string(kStateRecords);
  }
  return text + ", I/O status " + std::to_string(f.iostat);
}

}  // namespace tna
