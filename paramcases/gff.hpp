// The GFF file of parameter cases (the "neutral file"): a self-describing
// text file with a header that describes its record types and one data line
// per entity per output time.
//
//   Description: GFF output from TELKAR v2020
//   Description: <model name> / <run date> / <run time> / Parameter case    1 HOT
//   Format: ASCII
//   Record: Thermal_Node                       one block per record type held
//     Comment: This is record type    1 in this file
//     Attribute: Time  FLOAT
//     Attribute: Model_Name  INTEGER
//           Map:  1  "SAT"                     one map line per submodel
//   ...
//   End_Header
//   1 0.00000 1 10 1 "TOP PLATE" 20.0000 ...   record type, then its fields
//
// PARGFF is called at every output time of every run with GFF output on. It
// starts a new file at the first output time of each case and whenever the
// case's solution goes back in time (CaseFileSequence), and appends the data
// lines of the time. Strings are written as they are held (only trimmed):
// a double quote inside a label is not escaped.
//
// Every failure is fatal (severity 4): a shortage of dynamic core, a file
// that cannot be opened or written, more than 100 submodels or a submodel path
// of more than 200 characters, a FORMAT that is not one accepted real edit
// (gff_value_format; checked before anything runs when the options switch
// the GFF file on, and when a case changes FORMAT). A value the edit writes
// as asterisks (F5.1 for 123456.7) is written so, with one warning per file
// (GffAsterisks).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/array.hpp"
#include "runtime/format.hpp"

namespace tna {

inline constexpr std::int32_t kGffMaxSubmodels = 100;
inline constexpr std::size_t kGffMaxPathLength = 200;
inline constexpr std::size_t kGffFieldLength = 26;
inline constexpr std::int32_t kGffMaxFields = 326;

// The FLOAT attributes of the node records after their fixed fields, in the
// order of their data lines' fields.
inline constexpr std::array<std::string_view, 16> kGffThermalNodeFloats = {"Temperature",
                                                                           "Capacitance",
                                                                           "Total_Albedo_Heat_Source",
                                                                           "Total_Earth_Heat_Source",
                                                                           "Total_Internal_Heat_Source",
                                                                           "Total_Solar_Heat_Source",
                                                                           "Total_Rest_Heat_Source",
                                                                           "Area",
                                                                           "Solar_Absorptivity",
                                                                           "Infra-Red_Emissivity",
                                                                           "Incident_Albedo_Heat_Source",
                                                                           "Incident_Earth_Heat_Source",
                                                                           "Incident_Solar_Heat_Source",
                                                                           "X_Coordinate",
                                                                           "Y_Coordinate",
                                                                           "Z_Coordinate"};
inline constexpr std::array<std::string_view, 21> kGffFluidNodeFloats = {"Temperature",
                                                                         "Heat_Transfer_Area",
                                                                         "Equivalent_Diameter",
                                                                         "Length",
                                                                         "Static_Pressure",
                                                                         "Specific_Enthalpy",
                                                                         "Wall_Surface_Roughness",
                                                                         "Internal_Heat_Source",
                                                                         "Mass_Source",
                                                                         "Specific_Enthalpy_Of_Mass_Source",
                                                                         "Temperature_Of_Mass_Source",
                                                                         "X_Coordinate",
                                                                         "Y_Coordinate",
                                                                         "Z_Coordinate",
                                                                         "Vapour_Quality",
                                                                         "Cross-sectional_Flow_Area",
                                                                         "Nodal_Volume",
                                                                         "Relative_Humidity",
                                                                         "Mass_Source_Specific_Humidity",
                                                                         "Node_Compliance",
                                                                         "Partial_Derivative_@V/@t"};

// LBLKS: the block switches of the current file: all blocks, NODES,
// CONDUCTORS, CONSTANTS (1 = on).
using GffSwitches = std::array<std::int32_t, 4>;

// The entity text's switches: a blank text switches every block on; otherwise
// a block is on exactly when its name occurs in the text.
GffSwitches GZBLKS(std::string_view entity_text);

// The path names of submodels 1..NumSubmodels ("SAT", "SAT:PANEL").
std::vector<std::string> MODNAM();

// The value edit of the data lines: "(G12.6)" when the control constant
// FORMAT is "*", else FORMAT as one real edit of the format interpreter
// (Fw.d, Ew.d[Ee], ESw.d[Ee], ENw.d[Ee], Gw.d[Ee], each with or without a
// scale factor kP before it) whose every number fits 26 characters; nullopt
// for anything else (a D edit, a scale factor E editing cannot use, a field
// that can grow wider, a width below gff_narrowest_width).
std::optional<io::Format> gff_value_format(std::string_view format_constant);

// The narrowest width of a real edit that holds any value: its digits d and
// its fixed characters, the decimal point (F: d + 1) and the exponent of four
// characters, or e + 2 with Ee (E and G: d + 5, or d + 6 with a scale factor
// above 0, which puts a digit before the point; ES and EN, a digit always
// before it: d + 6). 0 when the text is not one real edit.
std::int64_t gff_narrowest_width(std::string_view edit);

// The message that refuses a FORMAT value, naming FORMAT and its text (and,
// for an edit too narrow to hold any value, the width it needs).
std::string gff_format_refusal(std::string_view format_constant);

// One number in the value edit, without leading and trailing blanks; nullopt
// when the edit does not give one field of at most 26 characters without
// inner blanks.
std::optional<std::string> gff_number(const io::Format& format, double value);

// A FLOAT field (SETVU): "0.0" for exactly zero, "NULL" for the undefined
// value, else the number; nullopt as gff_number.
std::optional<std::string> SETVU(const io::Format& format, double value);

// The header of a new file (the description is the run's: "Parameter case",
// the case number in 4 columns and the 24-character title).
void GHEADB(int unit, std::string_view description, const GffSwitches& switches);

// The first value of a file that the edit writes as asterisks is reported
// (severity 2, number 1, "GRECDB"), naming the case, the entity, its value
// and FORMAT; the others of that file are written without a message.
struct GffAsterisks {
  std::int32_t case_number = 0;
  bool reported = false;
};

// The data lines of the current output time (TIMEN). work: one counter per
// node (max(NumFluidNodes, 1) + max(NumThermalNodes, 1) words). Without
// `asterisks` nothing is reported.
void GRECDB(int unit, const GffSwitches& switches, Vec<std::int32_t> work, GffAsterisks* asterisks = nullptr);

// The text of a failed write of the file: "Error writing data for TELKAR
// neutral file ", the file's name (`file`, else the file on the GFF unit),
// ": " and the system's reason, then "@C++ IO status = " and the status in 6
// columns.
std::string gff_write_error_text(int iostat, std::string_view what = "data", std::string_view file = {});

// The name of GFF file `count` of a case (1 its first): <base>.GFF, then
// <base>.GFF2, ... (CaseFileSequence).
std::string gff_file_name(std::string_view base, std::int32_t count);

// The GFF output of one output time.
void PARGFF(std::string_view entity_text, std::string_view base, std::int32_t case_number, int unit);

// Forgets the files written so far, for tests.
void gff_reset_for_tests();

}  // namespace tna
