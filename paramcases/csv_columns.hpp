// The columns of the open CSV file, as the heads resolved them: per item of
// the list, where each of its fields comes from. Internal to the CSV writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/global_arrays.hpp"
#include "paramcases/constants.hpp"

namespace tna {

struct CsvColumn {
  enum class Source : std::uint8_t {
    Real,             // reals(index)
    Integer,          // integers(index)
    Text,             // texts(index), at most `width` characters
    ControlConstant,  // constant, of `submodel` for NODES and NODESM
    PoolText,         // the value that starts at character `index` of the pool
  };
  Source source = Source::Real;
  const Array<double>* reals = nullptr;
  const Array<std::int32_t>* integers = nullptr;
  const TextArray* texts = nullptr;  // also the pool
  std::int64_t index = 0;            // 0 for a pool value that could not be found
  std::size_t width = 0;
  const ParControlConstant* constant = nullptr;
  std::int32_t submodel = 0;
  std::string_view routine;  // reports a value that cannot be fetched
};

struct CsvItem {
  std::string text;  // as written
  std::vector<CsvColumn> columns;
  // A node item whose entity has no node values (a status letter or a
  // conductor keyword): it has heads but every row refuses it.
  bool refused_in_rows = false;
};

struct CsvColumns {
  std::vector<CsvItem> items;
};

// The columns of the open file.
CsvColumns& csv_columns();

// Whether the list starts with "(" and its last non-blank character is ")".
bool csv_list_in_brackets(std::string_view list);

// The items of a list in brackets in order, blank ones left out: split at
// the commas outside quotes and parentheses. Stops when `each` returns false.
void csv_items(std::string_view list, const std::function<bool(std::string_view)>& each);

}  // namespace tna
