#include "paramcases/records.hpp"

#include "frame/fatal.hpp"
#include "frame/messages.hpp"

namespace tna {

ParnumRecord PARNUM;
ParchrRecord PARCHR;

std::int32_t& ParnumRecord::operator()(int k) {
  if (k < 1 || k > static_cast<int>(words.size())) ERROR("PARNUM");
  return words[static_cast<std::size_t>(k - 1)];
}

namespace {

ParamcaseSeams default_seams() {
  ParamcaseSeams s;
  s.reset_case_state = [] {};
  return s;
}

}  // namespace

ParamcaseSeams& paramcase_seams() {
  static ParamcaseSeams seams = default_seams();
  return seams;
}

void par_reset_for_tests() {
  PARNUM = ParnumRecord{};
  PARCHR = ParchrRecord{};
  paramcase_seams() = default_seams();
}

void par_fail(std::string_view text, std::size_t length, int number, std::string_view routine) {
  SETERX(text.substr(0, length), 3, number, routine);
}

}  // namespace tna
