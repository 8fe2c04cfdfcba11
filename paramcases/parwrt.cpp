#include "paramcases/parwrt.hpp"

#include <string>

#include "frame/strings.hpp"

namespace tna {

void PARFIL(std::int32_t parmonly, std::string_view stem, std::int32_t csv_multiple, std::int32_t case_number,
            std::int32_t csv_on, std::string_view csv_list, TextRef base, std::string_view title,
            std::int32_t output_multiple, int print_unit, int csv_unit, std::int32_t& status) {
  (void)parmonly, (void)csv_multiple, (void)csv_on, (void)csv_list, (void)output_multiple, (void)print_unit,
      (void)csv_unit;
  status = 0;
  std::string name(text_trimmed(stem.substr(0, 8)));
  name += "_PAR";
  name += right_int(std::int64_t{case_number} + 10000, 5).substr(1);
  std::string case_title(text_trimmed(title));
  if (!case_title.empty()) {
    for (char& c : case_title) {
      if (c == kBlank) c = '-';
    }
    name += "_" + case_title;
  }
  text_assign(base, name);
}

void PARWRT(std::string_view block) { (void)block; }

}  // namespace tna
