// The array part of the analysis-case data file (<model name>.acd, HDF5):
// real arrays and interpolation tables that an outside analysis supplies for
// the model's user arrays.
//
// Each model group (the file's root group for the main model, then
// "Submodels/<name>" recursively) may hold "ModelData/Arrays" with the integer
// attributes "numberOfArrayValues", "numberOfArrayIndexValues" and
// "numberOfArrays", the real dataset "ArrayData" (the values of all arrays,
// array after array) and the compound dataset "ArrayInformation" (one record
// per array: "arrayName", "arrayType" 2 real or 4 table, "size",
// "numberOfDimensions", "dimension1" .. "dimension3").
//
// Two passes use the file. The sizing pass (run driver, before the global
// arrays are allocated) opens it, asks for the numbers of real values and
// table descriptor words of the whole file and closes it. The loading pass
// opens it again, follows the model's submodel tree in directory order
// (acda_movenextsubmodel), reads each submodel's arrays (acda_getarraydata),
// enters their positions into the model's array information entries
// (acda_updatearraypointers) and closes it.
//
// The file is outside input. The array part of a model group is checked
// before anything of it is used: the attributes exist, are integers and not
// negative; the datasets have the expected classes, rank 1 and at least the
// counted extents; every record has a known type, a table has 2 or 3
// variables of at least one point and exactly the values its points need, the
// names fit 18 characters and are unique per group; the sizes add up to
// "numberOfArrayValues" and the descriptor lengths to
// "numberOfArrayIndexValues". An inconsistent group counts for nothing in the
// sizing pass; the loading pass ends the run with a fatal message naming the
// file, the group and the value when the model has that submodel (its arrays
// would be missing), and a group the model lacks is never read. A file that
// cannot be opened, or whose tree is too deep or too large, is reported once
// and counts as having no arrays. The loading pass also never delivers more
// values than the sizing pass counted. Names read from the file are compared,
// never used as paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tna {

inline constexpr std::size_t kAcdFileNameLength = 500;
inline constexpr std::size_t kAcdArrayNameLength = 19;
inline constexpr std::int32_t kAcdRealArray = 2;
inline constexpr std::int32_t kAcdTableArray = 4;
// Words of one array record of the current submodel.
inline constexpr int kAcdArrayInfoWords = 12;

// The file name of a model: the name without trailing blanks followed by
// ".acd", cut to 500 characters.
std::string acda_file_name(std::string_view model_name);

// Opens <model name>.acd read-only and checks its array part; a file that
// cannot be opened or is inconsistent is reported through ERRNEW and leaves
// the module without a file (every later call finds no arrays). A file still
// open is closed first.
void acda_open(std::string_view model_name);

// The numbers of table descriptor words and real values over every model
// group of the open file (0 and 0 without a file). They also become the
// limit of what the loading pass delivers.
void acda_getnumberofarrayvalues(std::int32_t& descriptor_words, std::int32_t& real_values);

// What the sizing pass counted but the loading pass has not delivered: the
// arrays of model groups that the model has no submodel for (a child group
// the model lacks or names otherwise), or of a file that changed or could not
// be read again. 0 and 0 when the arrays were not sized.
void acda_undelivered(std::int32_t& descriptor_words, std::int32_t& real_values);

// Closes the groups of the walk and the file.
void acda_close();

// Moves the walk to the next submodel in depth-first order: level 0 is the
// main model (the file's root group), a deeper level a child of the current
// submodel, the same level its next sibling, a shallower one a sibling of an
// ancestor. The submodel's group is the member of its parent's "Submodels"
// whose name equals the name without trailing blanks; without one the
// submodel and its descendants have no arrays.
void acda_movenextsubmodel(std::string_view submodel_name, std::int32_t level);

// The arrays of the current submodel: their number, the real values of all of
// them and the generated table descriptors. A group that is inconsistent (or a
// member of that name that is no model group) ends the run with a fatal
// message; a table array whose number of variables is neither 2 nor 3 stops
// the run ("(acda)GenerateIntegerArrayData").
void acda_getarraydata(std::int32_t& num_arrays, std::int32_t& num_real_values, std::int32_t& num_descriptor_words,
                       std::vector<double>& real_values, std::vector<std::int32_t>& descriptor_words);

// Enters the sizes and first-value positions of the current submodel's arrays
// (those read by acda_getarraydata) into the information entries of the
// model's arrays of the same names: names_before + 1 .. names_end of
// gar_arraynames, entry of pointer p at word info_offset + p of
// gar_arrayinfolist. Positions count from int_values_loaded + 1 and
// real_values_loaded + 1 (the submodel's own values read before). An array
// without a model array of its name still takes its positions. An entry that
// lies outside gar_arrayinfolist or whose type does not take the array is
// reported and left alone.
void acda_updatearraypointers(std::int32_t num_arrays, std::int32_t int_values_loaded, std::int32_t real_values_loaded,
                              std::int32_t info_offset, std::int32_t names_before, std::int32_t names_end);

// The descriptor of a table array of n_variables (2 or 3) variables with
// d1, d2 (and d3) points; empty for any other number of variables.
std::vector<std::int32_t> acda_table_descriptor(std::int32_t n_variables, std::int32_t d1, std::int32_t d2,
                                                std::int32_t d3);

// The run driver's sizing pass: opens the model's file, takes its numbers of
// descriptor words and real values, closes it. When adding them to the
// counts already in FLAGS would pass 2^31 - 1 the file's arrays are refused
// (reported; 0 and 0, and the loading pass ends the run at the first model
// group that has arrays).
void acda_size_arrays(std::string_view model_name, std::int32_t& descriptor_words, std::int32_t& real_values);

// Fills the loader's seams (load_seams.hpp) with this module: acda_open (on the
// program's model name, gfl_getmodelname(), so that the loading pass opens the
// file the sizing pass counted), the walk, the reads and the position update.
// These are the seams' defaults.
struct LoadSeams;
void acda_fill_load_seams(LoadSeams& seams);

// Installs the module again where the driver and the loader reach it (the
// sizing pass as the driver's hook, run_setup.hpp, and the loader's seams),
// after a test replaced them.
void acda_register_seams();

// Forgets the open file, the walk and the sizing limit; for tests.
void acda_reset_for_tests();

}  // namespace tna
