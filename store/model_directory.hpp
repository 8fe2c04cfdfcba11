// The model directory and submodel naming.
//
// gar_modeldirectory holds 18 words per submodel in depth-first pre-order
// plus a last column of totals; dir(k, m) below is word k of column m. Word 1
// is the nesting level, word 2 the size of the subtree, words 3-18 the numbers
// of entities of each kind that precede the submodel (thermal nodes, GL, GF,
// GR, GV, real/integer/character user constants, user-constant name positions,
// array names, character value elements, fluid nodes, mass-flow links,
// node aliases). gar_modelnames holds the 24-character submodel names.
//
// Everything here only reads the directory; the loader fills it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

inline constexpr std::int32_t kDirectoryWords = 18;
inline constexpr std::int32_t kSubmodelNameLength = 24;
// A name chain holds the names of up to this many levels.
inline constexpr std::int32_t kMaxChainLevels = 100;
// Work text of SUBMDN.
inline constexpr std::int32_t kSubmdnWorkLength = 2500;

// Directory words by meaning.
enum DirectoryWord : std::int32_t {
  kDirLevel = 1,
  kDirSubtree = 2,
  kDirThermalNodes = 3,
  kDirLinear = 4,
  kDirFluidic = 5,
  kDirRadiative = 6,
  kDirVFac = 7,
  kDirRealConsts = 8,
  kDirIntConsts = 9,
  kDirCharConsts = 10,
  kDirConstNames = 11,
  kDirIntConstNames = 12,
  kDirCharConstNames = 13,
  kDirArrayNames = 14,
  kDirCharElements = 15,
  kDirFluidNodes = 16,
  kDirMassFlowLinks = 17,
  kDirAliases = 18,
};

// The global directory as a matrix view (18 x (NumSubmodels + 1)).
Mat<std::int32_t> model_directory();

// Parent submodel of m: 0 for the main model, 1 for a level-1 submodel, else
// the nearest earlier column one level up (0 when there is none). A submodel
// number outside the directory gives 0.
std::int32_t GetParentModelNumber(std::int32_t m);

// Name chain of m: the names of the main model, of each ancestor and of m, in
// that order, each cut or blank-padded to the chain's element length; count =
// level + 1. Status 2 (message "Invalid model number") for m outside
// 1..dir(2, 1); status 3 (message on the directory) when the columns do not
// form a chain or the chain does not fit.
void SCCNAM(Mat<std::int32_t> directory, TextVec names, std::int32_t m, TextVec chain, std::int32_t& count,
            std::int32_t& status);

// Submodel path of m into path (levels joined by ":"): attribute blank or
// "ALL" all levels, "SUBMODEL" m's own name, "ROOT" all but the last (the main
// model's name for the main model). Status 1 any other attribute, 2 a
// directory error (path blank, length 1), 3 the path did not fit (length = the
// path's length).
void LSUBMD(std::string_view attribute, std::int32_t m, std::int32_t& length, TextRef path, std::int32_t& status);

// The path (per LSUBMD) of the submodel that owns the internal node index, or
// one of the texts "SUBMDN: Invalid node number", "SUBMDN: Invalid argument
// ATTRIB", "SUBMDN: Unexpected error". The caller assigns it into its field.
std::string SUBMDN(std::int64_t index, std::string_view attribute);

// The submodel m with dir(k, m) < position <= dir(k, m + 1) for a cumulative
// word k; 0 when none (or k is not a cumulative word).
void SUBMDE(std::int64_t position, std::int32_t k, std::int32_t& m);

// The submodel that owns the internal node index (0 for an index outside
// 1..NumThermalNodes + NumFluidNodes). The node-to-submodel list is built on
// the first call after a load and kept.
std::int32_t NDSSMD(std::int64_t index);
// Forgets the node-to-submodel list (the loader calls it when a load starts).
void ndssmd_reset();

// Conductor kinds of CDSSMD.
enum ConductorKind : std::int32_t { kKindGL = 1, kKindGR = 2, kKindGF = 3, kKindGV = 4, kKindM = 5 };
// The submodel that owns the conductor of the given kind; any other kind is a
// fatal message.
std::int32_t CDSSMD(std::int64_t index, std::int32_t kind);

}  // namespace tna
