// Constant changes: user constants of a submodel and control constants, and
// the one table of the 90 control-constant names that parameter cases change
// and that the per-case CSV output writes.
//
// The table holds, in this order, the 47 reals of GLOR (its storage order,
// without ENBNDM and INBNDM), the 25 integers of GLOI, the 16 texts of GLOC
// with their widths (storage order) and NODES and NODESM of LOCI (per
// submodel). Names are compared as whole 18-character texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/control_constants.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::size_t kConstantNameLength = 18;
inline constexpr std::size_t kNumParControlConstants = 90;

enum class ParCcKind : std::uint8_t { Real, Integer, Text, LocalInteger };

struct ParControlConstant {
  std::string_view name;
  ParCcKind kind = ParCcKind::Real;
  std::int32_t width = 0;                       // characters of a text constant, 0 otherwise
  double GlorRecord::*real = nullptr;           // ParCcKind::Real
  std::int32_t GloiRecord::*integer = nullptr;  // ParCcKind::Integer
  std::size_t text_offset = 0;                  // ParCcKind::Text: first character in GLOC
  std::int32_t local_word = 0;                  // ParCcKind::LocalInteger: 1 NODES, 2 NODESM
};

// The 90 names in table order.
const std::array<ParControlConstant, kNumParControlConstants>& par_control_constants();

// The entry whose name equals the (18-character) name; nullptr when none.
const ParControlConstant* find_par_control_constant(std::string_view name);

// The storage of an entry of the matching kind; a LocalInteger entry's word
// of the submodel, nullptr when LOCI holds no such word.
double& par_cc_real(const ParControlConstant& c);
std::int32_t& par_cc_int(const ParControlConstant& c);
TextRef par_cc_text(const ParControlConstant& c);
std::int32_t* par_cc_local(const ParControlConstant& c, std::int32_t submodel);

// User constants of submodel m by kind. Each kind's names are sorted; the
// position (from 1) of the name among them, 0 when it is not there.
enum class UserConstantKind : std::uint8_t { Real, Integer, Character };
std::int32_t user_constant_position(std::int32_t m, UserConstantKind kind, std::string_view name);
// Number of character user constants of submodel m.
std::int64_t character_constant_count(std::int32_t m);
// Where the value of submodel m's k-th character user constant starts in the
// pool (character from 1); 0 when the store does not hold its pointer.
std::int64_t character_constant_start(std::int32_t m, std::int32_t k);

// A CHANGE or SCALE of a constant: "[path:]NAME". With a submodel path (read
// relative to the current submodel) the name is looked up in that submodel.
// User constants of the submodel (real, integer, then character) come before
// control constants of the same name. Error 1 "Unrecognised submodel name",
// 2 the value of a character user constant could not be fetched; the changes
// report their own failures.
void PARCST(std::string_view command, std::string_view reference, std::string_view value, std::int32_t submodel,
            std::int32_t& error);

// Whose constant a change sets: the undefined-target warning says where the
// model description defines it ("control_constants", or the submodel's
// "user_constants").
enum class ConstantOwner : std::uint8_t { Control, User };

// CHANGE takes a real expression, SCALE multiplies by a real literal. An
// undefined target: CHANGE warns (severity 2) and sets it, SCALE fails (2).
void PARCCR(std::string_view command, std::string_view name, std::string_view value, double& target,
            std::int32_t& error, ConstantOwner owner = ConstantOwner::Control);
// CHANGE takes an integer expression (an undefined target warns); SCALE
// fails (2).
void PARCCI(std::string_view command, std::string_view name, std::string_view value, std::int32_t& target,
            std::int32_t& error, ConstantOwner owner = ConstantOwner::Control);
// CHANGE takes a quoted text, cut or blank-padded to the target's width;
// SCALE fails (1).
void PARCCZ(std::string_view command, std::string_view name, std::string_view value, TextRef target,
            std::int32_t& error);
// A control constant by name (NODES and NODESM of the submodel). Error 1
// "Unrecognised entity reference" when the name is not in the table. A real
// one goes through PARCCR's reading, and a value the model-data writer
// refuses (paramcases/value_rules_support.hpp: STEFAN not above 0, DAMPM
// below 2^-26, a TABS that puts a node below absolute zero) fails with
// kValueRefusedStatus and changes nothing.
void PARCCT(std::string_view command, std::string_view name, std::string_view value, std::int32_t submodel,
            std::int32_t& error);

}  // namespace tna
