// The lists of a submodel block of the model data file that the loader reads:
// one catalogue of list number, kind of item, element length and meaning, for
// the loader (its reads and their messages) and for the model-data writer
// (the items it writes). Lists that the loader skips or never reads are not
// in it. The meaning is the word the loader's messages use for the list.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Kind of a list's items. In the table below every Integer and Real entry has an element length of
// 1; only Text entries use longer elements.
enum class ListKind : std::int8_t { Integer, Real, Text };

// Characters per element of the character values (lists 51 and 61).
inline constexpr std::int32_t kCharValueElementLength = 133;

// One catalogue entry; entries are compile-time constants, so both the table and model_data_list
// can be used in constant expressions.
struct ModelDataList {
  // List number within a submodel block. The numbers have gaps, such as 25, 29 and 33, for lists
  // not in the table. Each number appears at most once, so a lookup by number finds a single
  // entry.
  std::int16_t number;
  ListKind kind;
  // Text lengths in the table are 1, 4, 18, 24 and 133 characters.
  std::int32_t element_length;  // characters per text element; 1 for numbers
  // Several lists share a reader; LOADEF, for example, reads lists 201 through 218.
  std::string_view reader;      // the loader that reads it
  // Several lists share a meaning, as lists 18 to 21 all do with "activity letters", so only the
  // number tells them apart.
  std::string_view meaning;
};

// Entries are in ascending list number, though the lookup scans them in turn and does not rely on
// that order.
inline constexpr ModelDataList kModelDataLists[] = {
    {1, ListKind::Integer, 1, "LOADE", "thermal node numbers"},
    {2, ListKind::Real, 1, "LOADE", "temperatures"},
    {3, ListKind::Real, 1, "LOADE", "capacitances"},
    {4, ListKind::Real, 1, "LOADE", "albedo heat sources"},
    {5, ListKind::Real, 1, "LOADE", "planet heat sources"},
    {6, ListKind::Real, 1, "LOADE", "internal heat sources"},
    {7, ListKind::Real, 1, "LOADE", "solar heat sources"},
    {8, ListKind::Real, 1, "LOADE", "other heat sources"},
    {9, ListKind::Real, 1, "LOADE", "surface areas"},
    {10, ListKind::Real, 1, "LOADE", "absorptivities"},
    {11, ListKind::Real, 1, "LOADE", "emissivities"},
    {12, ListKind::Text, 24, "LOADE", "node labels"},
    {13, ListKind::Text, 1, "LOADE", "node statuses"},
    {14, ListKind::Real, 1, "LOADF", "linear conductors"},
    {15, ListKind::Real, 1, "LOADF", "radiative conductors"},
    {16, ListKind::Real, 1, "LOADF", "fluidic conductors"},
    {17, ListKind::Real, 1, "LOADF", "view-factor conductors"},
    {18, ListKind::Text, 1, "LOADF", "activity letters"},
    {19, ListKind::Text, 1, "LOADF", "activity letters"},
    {20, ListKind::Text, 1, "LOADF", "activity letters"},
    {21, ListKind::Text, 1, "LOADF", "activity letters"},
    {22, ListKind::Real, 1, "LOADG", "inter-model conductor values"},
    {23, ListKind::Real, 1, "LOADG", "inter-model conductor values"},
    {24, ListKind::Real, 1, "LOADG", "inter-model conductor values"},
    {26, ListKind::Text, 1, "LOADH", "inter-model activity letters"},
    {27, ListKind::Text, 1, "LOADH", "inter-model activity letters"},
    {28, ListKind::Text, 1, "LOADH", "inter-model activity letters"},
    {30, ListKind::Integer, 1, "LOADI", "inter-model node pairs"},
    {31, ListKind::Integer, 1, "LOADI", "inter-model node pairs"},
    {32, ListKind::Integer, 1, "LOADI", "inter-model node pairs"},
    {34, ListKind::Integer, 1, "LOADJ", "view-factor node pairs"},
    {35, ListKind::Integer, 1, "LOADC1", "node-copy list"},
    {45, ListKind::Text, 18, "LOADL", "integer constant names"},
    {46, ListKind::Integer, 1, "LOADL", "integer constant values"},
    {47, ListKind::Text, 18, "LOADL", "real constant names"},
    {48, ListKind::Real, 1, "LOADL", "real constant values"},
    {49, ListKind::Text, 18, "LOADL", "character constant names"},
    {50, ListKind::Integer, 1, "LOADL", "character constant pointers"},
    {51, ListKind::Text, kCharValueElementLength, "LOADL", "character constant values"},
    {52, ListKind::Text, 18, "LOADM", "array names"},
    {53, ListKind::Text, 18, "LOADM", "array names"},
    {54, ListKind::Text, 18, "LOADM", "array names"},
    {55, ListKind::Integer, 1, "LOADM", "array information"},
    {56, ListKind::Integer, 1, "LOADM", "array information pointers"},
    {57, ListKind::Integer, 1, "LOADM", "array information pointers"},
    {58, ListKind::Integer, 1, "LOADM", "array information pointers"},
    {59, ListKind::Integer, 1, "LOADM", "integer array values"},
    {60, ListKind::Real, 1, "LOADM", "real array values"},
    {61, ListKind::Text, kCharValueElementLength, "LOADM", "character array values"},
    {64, ListKind::Text, 18, "LOADM", "array names"},
    {65, ListKind::Integer, 1, "LOADM", "array information pointers"},
    {66, ListKind::Integer, 1, "LOADP", "identification record"},
    {68, ListKind::Real, 1, "LOADQ", "control constants"},
    {69, ListKind::Integer, 1, "LOADEM", "linear conductor node pairs"},
    {70, ListKind::Integer, 1, "LOADEM", "radiative conductor node pairs"},
    {71, ListKind::Integer, 1, "LOADEM", "fluidic conductor node pairs"},
    {72, ListKind::Real, 1, "LOADEN", "incident fluxes"},
    {73, ListKind::Real, 1, "LOADEN", "incident fluxes"},
    {74, ListKind::Real, 1, "LOADEN", "incident fluxes"},
    {96, ListKind::Real, 1, "LoadThermalNodeCoordinates", "node coordinates"},
    {97, ListKind::Real, 1, "LoadThermalNodeCoordinates", "node coordinates"},
    {98, ListKind::Real, 1, "LoadThermalNodeCoordinates", "node coordinates"},
    {107, ListKind::Text, 18, "LOADNA", "node alias names"},
    {108, ListKind::Integer, 1, "LOADNA", "node alias numbers"},
    {201, ListKind::Integer, 1, "LOADEF", "fluid node numbers"},
    {202, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {203, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {204, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {205, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {206, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {207, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {208, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {209, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {210, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {211, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {212, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {213, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {214, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {215, ListKind::Real, 1, "LOADEF", "fluid node values"},
    {216, ListKind::Text, 24, "LOADEF", "fluid node texts"},
    {217, ListKind::Text, 24, "LOADEF", "fluid node texts"},
    {218, ListKind::Text, 1, "LOADEF", "fluid node texts"},
    {219, ListKind::Integer, 1, "LOADFF", "mass-flow link node pairs"},
    {220, ListKind::Real, 1, "LOADFF", "mass-flow rates"},
    {222, ListKind::Real, 1, "LOADFF", "fitting losses"},
    {223, ListKind::Text, 1, "LOADFF", "mass-flow link statuses"},
    {224, ListKind::Integer, 1, "LOADGF", "inter-model mass-flow links"},
    {225, ListKind::Real, 1, "LOADGF", "mass-flow rates"},
    {227, ListKind::Real, 1, "LOADGF", "fitting losses"},
    {228, ListKind::Text, 1, "LOADGF", "mass-flow link statuses"},
    {231, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {232, ListKind::Text, 4, "LOADFN", "fluid node entities"},
    {233, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {234, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {235, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {236, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {237, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {238, ListKind::Real, 1, "LOADFN", "fluid node entities"},
    {239, ListKind::Text, 4, "LOADFN", "fluid node entities"},
};

// The catalogue's entry of a list, or nullptr for a list the loader skips or
// never reads.
constexpr const ModelDataList* model_data_list(int number) {
  // A linear scan of the entries; being constexpr, a call with a constant argument can be
  // evaluated at compile time. For example, 219 gives the LOADFF entry "mass-flow link node
  // pairs".
  for (const ModelDataList& l : kModelDataLists) {
    // The pointer is into the static table, so it stays valid for the whole program and needs no
    // freeing.
    if (l.number == number) return &l;
  }
  // Numbers absent from the table, including 0, negatives and gaps such as 25, give nullptr, which
  // callers must check before use.
  return nullptr;
}

}  // namespace tna
