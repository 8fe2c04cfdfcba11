// Names of the control constants in the order the model data file holds their
// values: the local integers, then the global integers in GLOI storage order,
// then the global reals in GLOR storage order. Character constants are not in
// the file (they take their defaults when the model is loaded).
#pragma once

#include <array>
#include <string_view>

namespace tna::mdb {

inline constexpr std::array<std::string_view, 2> kLocalIntegerControlConstants = {"NODES", "NODESM"};

inline constexpr std::array<std::string_view, 25> kGlobalIntegerControlConstants = {
    "LOOPCT", "MODEL",  "NCSGMN", "NLOOP",  "NRLXCC", "LENGTH", "FLLPCT", "NRLXMC", "SUMFLL",
    "SUMTHL", "THLPCT", "NFRLXC", "NLOOPH", "NLOOPT", "WIDTH",  "FSTEPS", "FNCSGM", "PYRO",
    "MSHORT", "TRACE",  "MLEVEL", "METHOD", "NDTROC", "PRGFBK", "STEPCT"};

inline constexpr std::array<std::string_view, 49> kGlobalRealControlConstants = {
    "CSGMIN", "DAMPT",  "DTIMEI", "DTIMEU", "DTMAX",  "DTMIN",  "DTPMAX", "ENBALA", "ENBALR", "INBALA",
    "INBALR", "OUTINT", "RELXCA", "RELXCC", "STEFAN", "TIMEM",  "TIMEN",  "TIMEND", "TIMEO",  "TABS",
    "PABS",   "DAMPM",  "GRAVZ",  "PPOWER", "RELXMA", "RELXMB", "RELXMC", "DTCOUR", "RLCOUR", "FRLXCA",
    "FRLXCC", "MINFLO", "DTIMIF", "DTIMUT", "FCSGMN", "TIMENT", "TIMEOT", "DTIST",  "DTPIST", "DTINP",
    "DTPINP", "GRAVX",  "GRAVY",  "MINDP",  "ARITH",  "DTROCA", "DTROCC", "ENBNDM", "INBNDM"};

inline constexpr std::array<std::string_view, 16> kGlobalCharacterControlConstants = {
    "OPBLOK", "FORMAT", "LINTYP", "MODULE", "TFORM",  "THEAD",  "PARNAM", "HEADER",
    "TFORMF", "SOLTYP", "RESULT", "MFFB",   "TIMELA", "OUTIME", "SOLVER", "QTRSOL"};

// Counts of the control-constant sets (FLAGS words 10 to 15 and 17).
inline constexpr int kNumCCLocalReal = 0;
inline constexpr int kNumCCLocalInt = 2;
inline constexpr int kNumCCLocalChar = 0;
inline constexpr int kNumCCGlobalReal = 49;
inline constexpr int kNumCCGlobalInt = 25;
inline constexpr int kNumCCGlobalChar = 16;
inline constexpr int kNumAllControlConstants = 92;

}  // namespace tna::mdb
