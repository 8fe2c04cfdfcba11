#include "paramcases/records.hpp"

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "paramcases/parwrt.hpp"
#include "store/model_directory.hpp"
#include "store/submodel_prefix.hpp"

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
  parwrt_reset_for_tests();
}

std::int32_t read_submodel_prefix(std::string_view text, std::int32_t current, std::int32_t report, std::int32_t& m,
                                  std::size_t& rest) {
  m = current;
  rest = 0;
  std::int32_t colon = 0;
  SQNDEX(text, ":", colon);
  if (colon == 0) return 0;
  if (FLAGS.NumSubmodels < 1) return -1;
  std::int32_t position = 1, status = -1;
  LSMINT(model_directory(), FLAGS.NumSubmodels, report, current, gar_modelnames.vec(), text,
         static_cast<std::int32_t>(text.size()), position, m, status);
  if (status == 0 && m < 1) status = 2;
  rest = static_cast<std::size_t>(position) - 1;
  return status;
}

void par_fail(std::string_view text, std::size_t length, int number, std::string_view routine) {
  SETERX(text.substr(0, length), 3, number, routine);
}

}  // namespace tna
