// Model-data writer: checks a model description and writes the model data
// file `<stem>.MDB` record by record, together with the FLAGS and SPRSIZ
// values the model's entry program must set.
//
// File layout (all records framed by their 4-byte little-endian length before
// and after): header; submodel directory; submodel names; definition names;
// two spare records; then per submodel its block (list directory item, the
// present lists 1..244 in ascending order, a marker record) and, between two
// blocks, the submodel's text records closed by a marker. Items are an item
// header (id, type, length, spare) and one data record, or a split item
// (type 7, a count record, then sub-items with ids 1..k).
//
// For tests the writer can also produce deliberately broken files (Faults).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/mdb_lists.hpp"
#include "tools/mdb_writer/model_description.hpp"

namespace tna::mdb {

inline constexpr std::int32_t kFormatVersion = 20;
inline constexpr int kNumLists = 290;
inline constexpr int kFirstUnknownList = 245;  // lists 245..290 are never read
inline constexpr std::int32_t kLenCharValue = kCharValueElementLength;
inline constexpr std::size_t kModelNameLength = 24;
inline constexpr std::size_t kLabelLength = 24;
inline constexpr std::size_t kShortNameLength = 18;  // constants, arrays, aliases, entities
inline constexpr std::size_t kFluidCodeLength = 4;   // flow regime and state descriptor of fluid nodes
inline constexpr int kBlockColumns = 43;
inline constexpr int kTextLineLength = 80;
inline constexpr int kTextLinesPerRecord = 25;
inline constexpr int kIdRecordWords = 205;   // 2 x 38 + 3 x 43
inline constexpr int kMaxNestingLevel = 99;  // submodel paths hold up to 100 names
inline constexpr std::int32_t kUndefinedInt = 2147483647;
// An undefined real: both 32-bit words hold the undefined integer (the loader
// looks at the low-order word only).
inline constexpr std::uint64_t kUndefinedRealBits = 0x7FFFFFFF7FFFFFFFull;
// The undefined real, for the fluid-node values a description leaves
// undefined (JSON null); the writer writes its bits as they are.
inline double undefined_real() { return std::bit_cast<double>(kUndefinedRealBits); }
inline bool is_undefined_real(double v) { return std::bit_cast<std::uint64_t>(v) == kUndefinedRealBits; }
inline constexpr std::int32_t kDefaultLenDynamicCore = 100000;

// Item types written in item headers.
inline constexpr std::int32_t kTypeInteger = 1;
inline constexpr std::int32_t kTypeReal = 2;
inline constexpr std::int32_t kTypeText = -1;
inline constexpr std::int32_t kTypeSplit = 7;

using Flags = std::array<std::int32_t, 41>;  // FLAGS word k is flags[k - 1]

// What the entry program writes before anything else runs.
struct EntrySizes {
  Flags flags{};
  std::array<std::int32_t, 5> sprsiz{};
  std::vector<std::string> sprnod;  // character, integer, real entity names, 18 characters each
};

// One name of SPRNOD(item, kind) as the entry program sets it. SPRNOD numbers
// its kinds 1 real, 2 integer, 3 character (SPRSIZ counts them the other way
// round: words 3, 4, 5 are the character, integer and real counts).
inline constexpr int kSprnodReal = 1;
inline constexpr int kSprnodInteger = 2;
inline constexpr int kSprnodCharacter = 3;
struct SprnodName {
  int item = 0;
  int kind = 0;
  std::string name;  // 18 characters
};
// The names of `entry` in SPRNOD's kind order: real, integer, character, each
// over the SPRSIZ(1) slots.
std::vector<SprnodName> sprnod_names(const EntrySizes& entry);

// Store sizes the loader will build from the description.
struct StoreSizes {
  std::int64_t chained_words = 0;     // chained thermal store without the node-copy list
  std::int64_t fluid_words = 0;       // fluid store
  std::int64_t compact_words = 0;     // compact thermal store
  std::int64_t node_copy_items = 0;   // LenNodeCopyList
  std::int64_t min_dynamic_core = 0;  // smallest LenDynamicCore the loader's layout fits in
};

// ---- deliberately broken files (tests) ----

// Changes to one item of one submodel block, applied while encoding.
struct ItemEdit {
  int submodel = 1;                    // directory index, 1-based
  int list = 1;                        // list number, or 0 for the list directory
  std::int32_t drop_values = 0;        // remove this many values (elements) from the end
  std::optional<std::int32_t> id;      // write this id in the item header instead
  std::optional<std::int32_t> type;    // write this type in the item header instead
  std::optional<std::int32_t> length;  // write this length in the item header instead (the data stay)
};

struct Faults {
  std::optional<std::int32_t> version;           // header format version
  std::optional<std::string> stored_name;        // header model name (cut or padded to 24)
  std::optional<std::int32_t> header_submodels;  // header submodel count
  // Lists marked present in a submodel's list directory and written as a
  // one-value integer item, typically an unknown list (245..290): {submodel, list}.
  std::vector<std::pair<int, int>> extra_lists;
  std::vector<ItemEdit> item_edits;
  std::optional<std::int64_t> bad_trailer_record;  // record index whose trailing length is wrong
  std::optional<std::int64_t> short_record;        // record index whose payload loses bytes
  std::int32_t short_record_bytes = 4;             // how many (frame stays consistent)
  std::optional<std::int64_t> truncate_at;         // cut the file after this many bytes
};

struct WriteOptions {
  // Integer and real items with more values than this are written as split
  // items (0: never split).
  std::int32_t max_values_per_record = 0;
  Faults faults;
  int unit = 0;  // numbered unit to write on; 0 picks a free one
};

enum class RecordKind {
  Header,
  SubmodelDirectory,
  SubmodelNames,
  DefinitionNames,
  Spare,
  ItemHeader,
  ItemData,
  SplitCount,
  Marker,
  Text,
};

struct RecordInfo {
  RecordKind kind = RecordKind::Header;
  int submodel = 0;         // directory index, 0 outside submodel blocks
  int list = -1;            // list number; 0 for the list directory; -1 when not an item
  int subitem = 0;          // sub-item number of a split item, else 0
  std::int64_t offset = 0;  // byte offset of the record's leading length word in the file
  std::int64_t length = 0;  // payload bytes
};

struct Record {
  RecordInfo info;
  std::vector<std::byte> payload;
};

// A description that cannot be written; what() joins the messages by newlines.
class DescriptionError : public std::runtime_error {
 public:
  explicit DescriptionError(std::vector<std::string> messages);
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// Every problem of the description, each naming where it is; empty when valid.
std::vector<std::string> validate(const ModelDescription& desc);

// The following require a valid description and throw DescriptionError otherwise.
EntrySizes compute_entry_sizes(const ModelDescription& desc);
StoreSizes compute_store_sizes(const ModelDescription& desc);
// All records of the file in order, faults applied (except the frame faults
// bad_trailer_record and truncate_at, which only write_model_file applies).
std::vector<Record> encode(const ModelDescription& desc, const WriteOptions& options = {});

struct WriteResult {
  EntrySizes entry;
  std::vector<RecordInfo> records;
  std::int64_t file_bytes = 0;
};

// Validates, encodes and writes the file through a numbered unit. Throws
// DescriptionError for an invalid description and std::runtime_error when the
// file cannot be written.
WriteResult write_model_file(const ModelDescription& desc, const std::string& path, const WriteOptions& options = {});

// A C++ header with the entry program's values (namespace given).
std::string flags_header(const ModelDescription& desc, const EntrySizes& entry, const std::string& ns);
// The same values as a plain table: "FLAGS <word> <value>", "SPRSIZ <i> <value>",
// "SPRNOD <item> <kind> <name>" (kinds as SPRNOD numbers them), "MODEL_NAME <24 characters>".
std::string flags_table(const ModelDescription& desc, const EntrySizes& entry);

// One line describing a record, e.g. "12 @ 1040: submodel 1 list 3 data (1040 bytes)".
std::string describe_record(std::size_t index, const RecordInfo& info);

}  // namespace tna::mdb
