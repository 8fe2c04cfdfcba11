// Reading a model description from JSON (format: docs/model-description.md).
#pragma once

#include <string>
#include <string_view>

#include "tools/mdb_writer/model_description.hpp"

namespace tna::mdb {

// Parses the JSON text of a description. Throws DescriptionError (mdb_writer.hpp)
// listing every problem found, each with its place ("main.thermal_nodes[3].T:
// expected a number"); `source` prefixes the messages.
ModelDescription parse_description(std::string_view json_text, std::string_view source = "description");

// Reads and parses a description file.
ModelDescription load_description(const std::string& path);

}  // namespace tna::mdb
