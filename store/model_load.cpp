#include "store/model_load.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "runtime/file_names.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/node_copy.hpp"
#include "store/node_numbers.hpp"
#include "store/pcs_thermal.hpp"

namespace tna {

namespace {

constexpr std::int32_t kFileNameLength = 256;
constexpr std::size_t kReportLength = 255;

struct HeaderRecord {
  char name[24];
  std::int32_t ints[5];
  char text17[17];
  char text8[8];
  std::int32_t version;
};

int read_header(int unit, HeaderRecord& h) {
  return io::unit_read_items(
      unit, {io::writable_bytes_of(h.name, 24), io::writable_bytes_of(h.ints, 5), io::writable_bytes_of(h.text17, 17),
             io::writable_bytes_of(h.text8, 8), io::writable_bytes_of(h.version)});
}

std::string read_error_text() { return std::string(kIoRunTimeName) + " read error - unable to read from MDB file"; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view job_model_name() { return {JOBINF.ModelName, sizeof JOBINF.ModelName}; }

std::string file_name_of(int unit) {
  std::string path = io::unit_path(unit);
  return path.empty() ? std::string("(not open)") : path;
}

void refuse(const std::string& text, std::int32_t number) { SETERX(text, 4, number, "LOADB "); }

// The loader's layout of the integer dynamic core: header words 1-11.
struct CoreLayout {
  std::int64_t w[kCoreHeaderWords + 1] = {};
  std::int64_t x = 0;  // end of the link-table region
};

CoreLayout core_layout() {
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int64_t nf = std::max(FLAGS.NumFluidNodes, 0);
  const std::int64_t nl = std::max(FLAGS.NumLinearConds, 0);
  const std::int64_t nr = std::max(FLAGS.NumRadiativeConds, 0);
  const std::int64_t ng = std::max(FLAGS.NumFluidicConds, 0);
  const std::int64_t nm = std::max(FLAGS.NumMassFlowLinks, 0);
  const std::int64_t lc = std::max(FLAGS.LenNodeCopyList, 0);
  const std::int64_t ncc = std::max(FLAGS.NumAllControlConstants, 0);
  const std::int64_t d = FLAGS.LenDynamicCore;
  CoreLayout l;
  l.w[8] = d - 6 * (nt + nf) - 2 * lc + 1;
  l.w[11] = l.w[8] - (3 * nt + nl + nr + ng + 6);
  l.w[9] = l.w[11] - 5 * nm;
  l.x = l.w[9] - std::max<std::int64_t>(kIdRecordWords, ncc);
  l.w[1] = 12;
  l.w[3] = (l.x - 12) / 3 + 12;
  l.w[5] = l.x;
  l.w[7] = l.x;
  return l;
}

// Checks that the loader's work layout fits the dynamic core before anything
// is read into it; a shortage ends the run.
bool core_fits(const CoreLayout& l) {
  const std::int64_t d = FLAGS.LenDynamicCore;
  if (l.x >= 12 && d <= gar_dynamiccoreint.size()) return true;
  const std::int64_t need = d + std::max<std::int64_t>(12 - l.x, 0);
  const std::int64_t suggest = (need / 10000 + 1) * 10000;
  std::string text =
      "Insufficient dynamic storage@Setting up the work space for loading the model@Need at least " +
      std::to_string(need) + " storage locations.<NL>" +
      "Set DYSTOR on the $EXECUTION line of the main model:<NL>   $EXECUTION, DYSTOR = " + std::to_string(suggest) +
      "@Initialising model before solution";
  if (d > gar_dynamiccoreint.size()) {
    text = "Dynamic core smaller than LenDynamicCore@Setting up the work space for loading the model@" +
           std::to_string(gar_dynamiccoreint.size()) + " words allocated, " + std::to_string(d) + " expected";
  }
  refuse(text, 6);
  return false;
}

// Reads one of the directory records whose length must be exactly `bytes`.
bool read_exact_record(int unit, std::span<std::byte> buffer, const char* what, std::int32_t& status) {
  std::int64_t length = 0;
  const int iostat = io::unit_read_record(unit, buffer, &length);
  if (iostat != io::kOk) record_input_error("DBQRII", unit, iostat);
  if (length != static_cast<std::int64_t>(buffer.size())) {
    refuse("The " + std::string(what) +
               " record of the model data file has the wrong length@Reading the submodel "
               "directory of " +
               file_name_of(unit) + "@It holds " + std::to_string(length) + " bytes; " +
               std::to_string(FLAGS.NumSubmodels) + " submodels need " + std::to_string(buffer.size()),
           7);
    status = 1;
    return false;
  }
  return true;
}

// Levels and subtree sizes must describe a tree in depth-first order.
bool directory_consistent(Mat<std::int32_t> d, std::int32_t ns, int unit) {
  std::string problem;
  for (std::int32_t m = 1; m <= ns && problem.empty(); ++m) {
    const std::int32_t level = d(kDirLevel, m);
    if (m == 1 && level != 0) problem = "the main model has level " + std::to_string(level);
    if (m > 1 && (level < 1 || level > d(kDirLevel, m - 1) + 1)) {
      problem = "submodel " + std::to_string(m) + " has level " + std::to_string(level) + " after level " +
                std::to_string(d(kDirLevel, m - 1));
    }
    if (problem.empty() && level >= kMaxChainLevels) {
      problem = "submodel " + std::to_string(m) + " is nested " + std::to_string(level) + " levels deep; at most " +
                std::to_string(kMaxChainLevels - 1) + " are supported";
    }
    if (!problem.empty()) break;
    std::int32_t size = 1;
    while (m + size <= ns && d(kDirLevel, m + size) > level) ++size;
    if (d(kDirSubtree, m) != size) {
      problem = "submodel " + std::to_string(m) + " has a subtree of " + std::to_string(d(kDirSubtree, m)) +
                " submodels where its levels give " + std::to_string(size);
    }
  }
  if (problem.empty()) return true;
  refuse("The submodel directory of the model data file is inconsistent@Reading the submodel directory of " +
             file_name_of(unit) + "@In the directory record " + problem,
         7);
  return false;
}

// The totals of the file must be the sizes the program was built with. The
// run driver added the analysis-case file's array values to FLAGS before the
// load; what of them the model did not take (groups of submodels it does not
// have) is left out of the program's counts.
bool totals_match(const LoadState& s, Mat<std::int32_t> d, std::int32_t ns, int unit, std::int32_t acd_words_not_loaded,
                  std::int32_t acd_values_not_loaded) {
  struct Total {
    const char* what;
    std::int64_t file;
    std::int64_t program;
  };
  const std::int32_t t = ns + 1;
  const Total totals[] = {
      {"thermal nodes", d(kDirThermalNodes, t), FLAGS.NumThermalNodes},
      {"linear conductors", d(kDirLinear, t), FLAGS.NumLinearConds},
      {"fluidic conductors", d(kDirFluidic, t), FLAGS.NumFluidicConds},
      {"radiative conductors", d(kDirRadiative, t), FLAGS.NumRadiativeConds},
      {"view-factor conductors", d(kDirVFac, t), FLAGS.NumVFacConds},
      {"real user constants", d(kDirRealConsts, t), FLAGS.NumRealUserConstants},
      {"integer user constants", d(kDirIntConsts, t), FLAGS.NumIntegerUserConstants},
      {"character user constants", d(kDirCharConsts, t), FLAGS.NumCharUserConstants},
      {"user constant names", d(kDirConstNames, t), FLAGS.NumAllUserConstants},
      {"character constant elements", d(kDirCharElements, t), FLAGS.NumCharUserElements},
      {"arrays", d(kDirArrayNames, t), FLAGS.NumAllArrays},
      {"array information words", s.array_offsets[0], FLAGS.LenArrayInfoList},
      {"integer array values", s.array_offsets[1],
       static_cast<std::int64_t>(FLAGS.NumIntegerArrayElements) - acd_words_not_loaded},
      {"real array values", s.array_offsets[2],
       static_cast<std::int64_t>(FLAGS.NumRealArrayElements) - acd_values_not_loaded},
      {"character array elements", s.array_offsets[3], FLAGS.NumCharArrayElements},
      {"fluid nodes", d(kDirFluidNodes, t), FLAGS.NumFluidNodes},
      {"mass-flow links", d(kDirMassFlowLinks, t), FLAGS.NumMassFlowLinks},
      {"node aliases", d(kDirAliases, t), FLAGS.NumNodeAliases},
  };
  std::string wrong;
  for (const Total& x : totals) {
    if (x.file == x.program) continue;
    if (!wrong.empty()) wrong += "<NL>";
    wrong += std::string(x.what) + ": " + std::to_string(x.file) + " in the file, " + std::to_string(x.program) +
             " in the model program";
  }
  if (wrong.empty()) return true;
  refuse("The model data file does not match the model program@Checking the totals of " + file_name_of(unit) +
             " against the model's sizes@" + wrong,
         8);
  return false;
}

}  // namespace

std::string loading_error_text(std::string_view name, std::int32_t m, std::string_view label, std::int32_t status) {
  std::string t = "Error in reading model " + text_padded(name, 24) + "(" + right_int(m, 3) + ")@" +
                  std::string(text_trimmed(label)) + "  Zerror = " + right_int(status, 2);
  if (t.size() > kReportLength) t.resize(kReportLength);
  return t;
}

// ---------------------------------------------------------------- SCOMLD

void SMODCH(std::string_view model_name, std::int32_t& exists, std::int32_t& status) {
  exists = 0;
  status = 0;
  TextArray names(1, kFileNameLength);
  int st = 0;
  SFLNAM(model_name, 1, names.vec(), st);
  if (st != 0) {
    status = 1;
    return;
  }
  int ex = 0;
  int iostat = 0;
  SFLXST(names.vec(), 1, ex, iostat);
  exists = ex;
}

void SOPEXT(std::string_view model_name, int unit, std::int32_t& status) {
  TextArray names(1, kFileNameLength);
  int st = 0;
  SFLNAM(model_name, 1, names.vec(), st);
  if (st != 0) {
    status = -1;
    return;
  }
  int iostat = 0;
  SOPSQ(names(1).view(), "UNFORMATTED", "OLD", unit, iostat);
  status = iostat;
}

namespace {

// The name of the model data file that the set-up looked for, before its
// banner: the banner alone does not say which file is missing. A name that
// is there but leads to no file (a symbolic link to a missing file, or to
// itself) is named with the system's reason.
void report_missing_model_data_file(std::string_view model_name) {
  TextArray names(1, kFileNameLength);
  int st = 0;
  SFLNAM(model_name, 1, names.vec(), st);
  const std::string name(text_trimmed(names(1).view()));
  int lookup = 0;
  if (io::path_kind(name, &lookup) == io::PathKind::Unreachable) {
    const std::string reason = io::status_reason(lookup);
    ERRNEW("Model data file cannot be opened@Loading the model@File name = \"" + name + "\": " + reason +
               "@A symbolic link that leads to no file",
           1, 1, "SCOMLD", "Model data file " + name + " cannot be opened: " + reason);
    return;
  }
  ERRNEW(
      "Model data file not found@Loading the model@File name = \"" + name + "\"@It is looked for in the current folder",
      1, 1, "SCOMLD", "Model data file " + name + " not found in the current folder");
}

// A model name that names no files: the run says why before its banner.
void report_model_name_without_files(std::string_view model_name) {
  const std::string_view why = out_of_folder_reason(model_name);
  const std::string rule =
      why.empty() ? "The run names its files by the name's first 8 characters up to the first blank, and no other "
                    "character may follow that blank within them"
                  : "It " + std::string(why) + ": the run names its files by the model name, in the folder it runs in";
  ERRNEW("Model name gives no file names@Loading the model@Model name = \"" + std::string(text_trimmed(model_name)) +
             "\"@" + rule,
         1, 1, "SCOMLD");
}

}  // namespace

void SCOMLD(int unit, std::int32_t& status) {
  status = 0;
  std::int32_t exists = 0;
  std::int32_t st = 0;
  SMODCH(job_model_name(), exists, st);
  if (st != 0 || exists == 0) {
    status = 1;
    if (st == 0) {
      report_missing_model_data_file(job_model_name());
    } else {
      report_model_name_without_files(job_model_name());
    }
  } else {
    SOPEXT(job_model_name(), unit, st);
    if (st != 0) status = 1;
  }
  if (status == 0) {
    HeaderRecord h{};
    if (read_header(unit, h) != io::kOk) {
      SETERX(read_error_text(), 4, 2, "SCOMLD");
      status = 1;
    } else if (h.version <= 19) {
      SETERX(
          "Different TELKAR version for MDB file and solution@Repreprocess input file to produce consistent  MDB "
          "file",
          4, 3, "SCOMLD");
      status = 1;
    }
  }
  if (status == 0) {
    io::unit_rewind(unit);
    std::int32_t cc_status = 0;
    SCNTRL(FLAGS.NumCCGlobalChar, FLAGS.NumCCGlobalInt, FLAGS.NumCCGlobalReal, FLAGS.NumCCLocalChar,
           FLAGS.NumCCLocalInt, FLAGS.NumCCLocalReal, gar_controlconstnames.vec(), cc_status);
    if (cc_status != 0) {
      SETERX(
          "Different Telkar version for MDB file and solution@Repreprocess input file to produce consistent  MDB "
          "file",
          4, 4, "SCOMLD");
      status = 2;
    }
  }
  if (status == 0) {
    SLDINC();
    std::int32_t zs = 0;
    SETZZZ("A",
           static_cast<std::int32_t>(std::min<std::int64_t>(std::max(FLAGS.NumSubmodels, 0), gar_modelstatuses.size())),
           gar_modelstatuses.vec(), zs);
    SPRZER();
    std::int32_t load_status = 0;
    LOADB(unit, load_status);
    if (load_status != 0) {
      status = 3;
    } else if (FLAGS.NumThermalNodes > 0) {
      SZCOPY(gar_thermalnodestatuses.vec(), FLAGS.NumThermalNodes, zs, gar_thermalnodestatusescopy.vec());
    }
    int iostat = 0;
    SCLFIL("KEEP", unit, iostat);
  }
  PRTINF.LinesPerPage = GLOI.LENGTH;
}

// ---------------------------------------------------------------- LOADB

namespace {

// What the steps of LOADB share.
struct ModelLoad {
  explicit ModelLoad(int unit_number) : unit(unit_number) { s.unit = unit_number; }
  int unit;
  LoadState s;
  CoreLayout layout{};
  Vec<std::int32_t> core;
  Mat<std::int32_t> d;
  std::int32_t ns = 0;
  std::int32_t m = 1;  // the submodel being loaded, for the loading-error report
  std::int32_t status = 0;
  std::int32_t acd_words_not_loaded = 0;
  std::int32_t acd_values_not_loaded = 0;
  // The failure message of the stage that fails (restarted as each submodel
  // and the steps after the submodels begin): the line on standard error
  // names it after the report, which says only where the load stopped.
  RunFailureCause cause;

  void report() const {
    const std::string text = loading_error_text(s.name.view(), m, s.label.view(), status);
    if (cause.text().empty()) {
      SETERX(text, 4, 5, "LOADB ");
    } else {
      fatal_message(
          text, 5, "LOADB ",
          "Error in reading model " + std::string(s.name.trimmed()) + " (" + std::to_string(m) + "): " + cause.text());
    }
  }
};

// The loader's work layout of the integer dynamic core: its header words.
bool lay_out_core(ModelLoad& l) {
  l.layout = core_layout();
  if (!core_fits(l.layout)) {
    l.status = 6;
    return false;
  }
  l.core = loader_core();
  Vec<std::int32_t> core = l.core;
  std::fill(core.begin(), core.end(), 0);
  core(kCoreTable1Start) = 12;
  core(kCoreTable2Start) = static_cast<std::int32_t>(l.layout.w[3]);
  core(kCoreTable3Start) = static_cast<std::int32_t>(l.layout.x);
  core(kCoreIdArea) = static_cast<std::int32_t>(l.layout.x);
  core(kCoreNodeCopy) = static_cast<std::int32_t>(l.layout.w[8]);
  core(kCoreQueueStart) = static_cast<std::int32_t>(l.layout.w[9]);
  core(kCoreWorkArea) = static_cast<std::int32_t>(l.layout.w[11]);
  return true;
}

// The header, again: the model name, the number of submodels, the version and
// the length of character values must be the program's.
bool check_header(ModelLoad& l) {
  HeaderRecord h{};
  l.status = 1;
  if (read_header(l.unit, h) != io::kOk) {
    refuse(read_error_text(), 1);
    return false;
  }
  const std::string_view stored(h.name, 24);
  if (!text_equal(stored.substr(0, 8), job_model_name().substr(0, 8))) {
    std::string t = "Model name stored in MDB file is incorrect@Generated " + lower(kGeneratedCodeWord) +
                    " has model name " + std::string(job_model_name()) + ", whereas MDB file model name is " +
                    std::string(stored);
    if (t.size() > kReportLength) t.resize(kReportLength);
    refuse(t, 2);
    return false;
  }
  // The first 8 characters name the model's files, so two models whose names
  // share them write one <stem>.MDB, the later over the earlier: the whole
  // name tells whose data the file holds.
  if (!text_equal(stored, job_model_name())) {
    const std::string file = file_name_of(l.unit);
    refuse("The model data file " + file + " holds another model@Checking the model name stored in " + file +
               "@Generated " + lower(kGeneratedCodeWord) + " has model name " +
               std::string(text_trimmed(job_model_name())) + ", whereas the file holds model " +
               std::string(text_trimmed(stored)) + "@Both names begin with " +
               std::string(text_trimmed(stored.substr(0, 8))) +
               ", and a model's files are named by the first 8 characters of its name: models run in one folder "
               "need names that differ within them",
           10);
    return false;
  }
  if (h.ints[1] != FLAGS.NumSubmodels || FLAGS.NumSubmodels < 1) {
    refuse("Different number of submodels in MDB file and " + std::string(kGeneratedCodeWord), 3);
    return false;
  }
  if (h.version != kModelDataVersion) {
    refuse("Different Telkar version for MDB file and solution@Repreprocess input file to produce consistent MDB file",
           4);
    return false;
  }
  // Character values are stored in elements of the arrays' own length.
  const std::int64_t element = gar_userconstvalueschar.elem_len();
  if ((FLAGS.NumCharUserElements > 0 || FLAGS.NumCharArrayElements > 0) && FLAGS.LenCharValue != element) {
    refuse(
        "The model program's character values have another length@Checking the sizes of the model program@"
        "LenCharValue is " +
            std::to_string(FLAGS.LenCharValue) + "; character values are stored in elements of " +
            std::to_string(element) + " characters",
        9);
    return false;
  }
  text_assign(TextRef(JOBINF.ModelName, sizeof JOBINF.ModelName), stored);
  l.status = 0;
  return true;
}

// The submodel directory and the names of the submodels and their definitions.
bool read_submodel_directory(ModelLoad& l) {
  l.ns = FLAGS.NumSubmodels;
  const std::int32_t ns = l.ns;
  if (gar_modeldirectory.cols() < ns + 1 || gar_modelnames.size() < ns || gar_submodelnames.size() < ns)
    ERROR("LOADB ");
  l.d = model_directory();
  Mat<std::int32_t> d = l.d;
  std::fill(d.data(), d.data() + d.size(), 0);
  std::vector<std::int32_t> words(3 * static_cast<std::size_t>(ns));
  if (!read_exact_record(l.unit, io::writable_bytes_of(words.data(), 3 * static_cast<std::int64_t>(ns)),
                         "submodel directory", l.status)) {
    return false;
  }
  for (std::int32_t m = 1; m <= ns; ++m) {
    d(kDirLevel, m) = words[3 * static_cast<std::size_t>(m - 1)];
    d(kDirSubtree, m) = words[3 * static_cast<std::size_t>(m - 1) + 1];
  }
  if (!directory_consistent(d, ns, l.unit)) {
    l.status = 1;
    return false;
  }
  if (!read_exact_record(l.unit, io::writable_bytes_of(gar_modelnames.data(), 24 * static_cast<std::int64_t>(ns)),
                         "submodel names", l.status) ||
      !read_exact_record(l.unit, io::writable_bytes_of(gar_submodelnames.data(), 24 * static_cast<std::int64_t>(ns)),
                         "submodel definition names", l.status)) {
    return false;
  }
  std::int32_t st = 0;
  DBQRSK(2, l.unit, st);
  return true;
}

// The submodel blocks, in step with the analysis-case file's model groups,
// and the text records between them.
bool load_submodel_blocks(ModelLoad& l) {
  LoadSeams& seams = load_seams();
  LoadState& s = l.s;
  seams.acda_open(gar_modelnames(1).view());
  for (l.m = 1; l.m <= l.ns; ++l.m) {
    const std::int32_t m = l.m;
    l.cause.restart();
    s.m = m;
    s.name = gar_modelnames(m).view();
    seams.acda_movenextsubmodel(gar_submodelnames(m).view(), l.d(kDirLevel, m));
    l.status = LOADC(s);
    if (l.status != 0) break;
    if (m == l.ns) {
      if (l.core(kCoreQueueLength) != 0) {
        SETERX("Inter-model mass-flow links are left unresolved@Loading the model data file " + file_name_of(l.unit) +
                   "@" + std::to_string(l.core(kCoreQueueLength) / 5) + " links name a node that no submodel has",
               3, 1, "LOADB ");
        l.status = 5;
        break;
      }
    } else {
      LOADD(s.block_table_mat(), l.unit, l.status);
      if (l.status != 0) {
        SETERX("The text records after submodel " + std::to_string(m) +
                   " do not end with a marker@Loading the model "
                   "data file " +
                   file_name_of(l.unit) + "@The block table of list 66 gives their numbers",
               3, 1, "LOADB ");
        break;
      }
    }
  }
  if (seams.acda_undelivered) seams.acda_undelivered(l.acd_words_not_loaded, l.acd_values_not_loaded);
  seams.acda_close();
  if (l.status != 0) {
    l.report();
    return false;
  }
  return true;
}

// Nothing is indexed by the model's sizes before they are known to hold.
bool check_totals(ModelLoad& l) {
  if (totals_match(l.s, l.d, l.ns, l.unit, l.acd_words_not_loaded, l.acd_values_not_loaded)) return true;
  l.status = 1;
  return false;
}

// The conductors between submodels: resolved, chained per node and added to
// both stores. From here on every step runs; a failure is reported at the end.
bool add_links(ModelLoad& l) {
  l.cause.restart();
  LoadSeams& seams = load_seams();
  Vec<std::int32_t> core = l.core;
  if (core(kCoreTable1Length) == 0 && core(kCoreTable2Length) == 0 && core(kCoreTable3Length) == 0) return true;
  seams.slkall(core, l.status);
  if (l.status == 0) seams.slkpts(core, l.status);
  if (l.status == 0 && FLAGS.NumThermalNodes > 0) {
    seams.slkctr(core, l.s.thermal_store_length, l.status);
    if (l.status == 11) l.s.fail("PCS STORAGE ERROR", l.status);
  }
  if (l.status == 0 && FLAGS.NumFluidNodes > 0) {
    seams.sflctr(core, l.s.fluid_store_length, l.status);
    if (l.status == 11) l.s.fail("PCS STORAGE ERROR", l.status);
  }
  return true;
}

// Node-copy groups: LenNodeCopyList is taken from the list whatever the link
// stage did; the groups are merged only after a good link stage.
bool add_node_copies(ModelLoad& l) {
  const std::int64_t node_copy_region = l.core.size() - l.layout.w[8] + 1;
  load_node_copy_groups(l.core.tail(l.layout.w[8], node_copy_region), l.s.node_copy_words, l.s.thermal_store_length,
                        l.status);
  return true;
}

// The compact store is built from a complete chained store only: after a
// failure the run ends with the report anyway.
bool build_compact_store(ModelLoad& l) {
  const std::int32_t nt = std::max(FLAGS.NumThermalNodes, 0);
  if (l.status == 0 && nt > 0) {
    LPCSCN(nt, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(),
           gar_pcsthermal.vec(), gar_pcsptrsthermal.mat(), l.status);
  }
  return true;
}

// Defaults of the fluid network.
bool set_fluid_defaults(ModelLoad&) {
  const std::int32_t nf = std::max(FLAGS.NumFluidNodes, 0);
  for (std::int64_t j = 1; j <= std::min<std::int64_t>(nf, gar_fluidnodewatervapoursinkrates.size()); ++j) {
    gar_fluidnodewatervapoursinkrates(j) = 0.0;
  }
  for (std::int64_t j = 1; j <= std::min<std::int64_t>(nf, gar_fluidnodevolumecontrolflags.size()); ++j) {
    text_assign(gar_fluidnodevolumecontrolflags(j), "A");
  }
  const std::int64_t nm = std::min<std::int64_t>(std::max(FLAGS.NumMassFlowLinks, 0), gar_massflowlinktypes.size());
  for (std::int64_t j = 1; j <= nm; ++j) {
    gar_massflowlinkpressuresources(j) = 0.0;
    gar_massflowlinkpsourcederivs(j) = 0.0;
    gar_massflowlinkevapheatfluxes(j) = 0.0;
    gar_massflowlinktypes(j) = 1;
    gar_massflowlinkphasesepflags(1, j) = 0;
    gar_massflowlinkphasesepflags(2, j) = 0;
    gar_massflowlinkphasesepvapquals(1, j) = 0.0;
    gar_massflowlinkphasesepvapquals(2, j) = 0.0;
  }
  if (nf > 0) SETFNM();
  return true;
}

// The end: a failure of the steps since the totals is reported; a good load
// registers the store's services.
bool finish_load(ModelLoad& l) {
  if (l.status != 0) {
    l.report();
    return false;
  }
  register_store_services();
  return true;
}

struct ModelLoadStep {
  const char* name;
  bool (*run)(ModelLoad&);
};

// The steps in order; a step that returns false ends the load with the status
// it left.
constexpr ModelLoadStep kModelLoadSteps[] = {
    {"dynamic core layout", lay_out_core},
    {"header", check_header},
    {"submodel directory", read_submodel_directory},
    {"submodel blocks", load_submodel_blocks},
    {"totals", check_totals},
    {"inter-model links", add_links},
    {"node copies", add_node_copies},
    {"compact store", build_compact_store},
    {"fluid defaults", set_fluid_defaults},
    {"services", finish_load},
};

}  // namespace

void LOADB(int unit, std::int32_t& status) {
  ndssmd_reset();
  ModelLoad l(unit);
  for (const ModelLoadStep& step : kModelLoadSteps) {
    if (!step.run(l)) break;
  }
  status = l.status;
}

// ---------------------------------------------------------------- LOADC / LOADD / SETFNM

std::int32_t LOADC(LoadState& s) {
  s.lists.clear();
  s.has_nodes = false;
  s.n = 0;
  s.own = {};
  s.nGL = s.nGR = s.nGF = 0;
  s.pair_words = {};
  s.mass_flow_link_words = 0;
  s.fluid_link_counts = {};
  std::int32_t count = 0;
  std::int32_t status = 0;
  std::int32_t header[4] = {0, 0, 0, 0};
  SCOMII(0, kListDirectoryWords, s.m, s.unit, s.lists.vec(), count, status, header);
  if (status != 0) {
    SETERX("The list directory of submodel " + std::to_string(s.m) +
               " is not where it belongs@Loading the model "
               "data file " +
               file_name_of(s.unit) + "@Found the item header (" + std::to_string(header[0]) + ", " +
               std::to_string(header[1]) + ", " + std::to_string(header[2]) + ")",
           3, 1, "LOADC ");
    return s.fail("MODEL DIRECTORY", 1);
  }
  status = LOADC1(s);
  if (status != 0) return status;
  status = LOADC2(s);
  if (status != 0) return status;
  status = LOADC3(s);
  if (status != 0) return status;

  Mat<std::int32_t> d = model_directory();
  Vec<std::int32_t> core = loader_core();
  std::int32_t flag = 0, flag2 = 0, length = 0;
  SPCSA(s.lists.mat(), s.pair_words[0], s.pair_words[1], s.pair_words[2], d, s.m, s.fluid_link_counts[0],
        s.fluid_link_counts[1], s.fluid_link_counts[2], core, s.thermal_store_length, flag, flag2, length, status);
  if (status != 0) return s.fail("Failed to create PCS", status);
  std::int32_t fluid_flag = 0, fluid_length = 0;
  load_seams().sfpcsa(s.lists.mat(), s.pair_words[0], s.pair_words[1], s.pair_words[2], d, s.m, s.fluid_link_counts[0],
                      s.fluid_link_counts[1], s.fluid_link_counts[2], core, s.fluid_store_length, fluid_flag,
                      fluid_length, status);
  if (status != 0) return s.fail("Failed to create FPCS", status);
  load_seams().loadup(s.lists.mat(), s.mass_flow_link_words, s.m, core, d, status);
  if (status != 0) return s.fail("Failed updating F nodes", status);
  SIMPCS(fluid_flag, flag, flag2, length, fluid_length, d, s.m, core, FLAGS.LenPCSFluid, FLAGS.LenPCSThermalOld,
         s.fluid_store_length, s.thermal_store_length, status, FLAGS.NumThermalNodes);
  if (status != 0) return s.fail("UPDATE PCS", status);
  std::int32_t found = 0;
  DBQRMK(s.unit, found, status);
  if (found != 1) return s.fail("MARKER BLOCK", status == 0 ? 5 : status);
  return 0;
}

void LOADD(Mat<std::int32_t> block_table, int unit, std::int32_t& status) {
  status = 0;
  std::int64_t records = 0;
  for (std::int32_t i = 1; i <= kBlockTableColumns; ++i) {
    const std::int64_t n = block_table(3, i);
    if (n < 0) {
      status = 5;
      return;
    }
    if (n != 0) records += (n + 24) / 25 * 2 + 1;
  }
  // More records than a file can hold in text blocks: the skip would run into
  // the end of the file, which is an I/O error.
  std::int32_t st = 0;
  DBQRSK(static_cast<std::int32_t>(std::min<std::int64_t>(records, 2147483647)), unit, st);
  std::int32_t found = 0;
  DBQRMK(unit, found, st);
  if (found != 1) status = 5;
}

void SETFNM() {
  const Mat<std::int32_t> d = model_directory();
  const std::int32_t ns = std::max(FLAGS.NumSubmodels, 0);
  const std::int64_t nf = std::min<std::int64_t>(std::max(FLAGS.NumFluidNodes, 0), gar_fluidnodemodelnums.size());
  std::int32_t m = 1;
  for (std::int64_t j = 1; j <= nf; ++j) {
    while (m < ns && d(kDirFluidNodes, m + 1) < j) ++m;
    gar_fluidnodemodelnums(j) = m;
  }
}

}  // namespace tna
