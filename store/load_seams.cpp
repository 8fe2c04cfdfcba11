#include "store/load_seams.hpp"

#include "store/intermodel_links.hpp"
#include "store/massflow_links.hpp"
#include "store/pcs_fluid.hpp"

namespace tna {

namespace {

LoadSeams defaults() {
  LoadSeams s;
  s.sfpcsa = SFPCSA;
  s.loadup = LOADUP;
  s.sgtlnk = SGTLNK;
  s.slkall = SLKALL;
  s.slkpts = SLKPTS;
  s.slkctr = SLKCTR;
  s.sflctr = SFLCTR;
  s.acda_open = [](std::string_view) {};
  s.acda_movenextsubmodel = [](std::string_view, std::int32_t) {};
  s.acda_close = [] {};
  s.acda_getarraydata = [](AcdArrayData& data) { data = AcdArrayData{}; };
  s.acda_updatearraypointers = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t) {};
  return s;
}

}  // namespace

LoadSeams& load_seams() {
  static LoadSeams seams = defaults();
  return seams;
}

void reset_load_seams() { load_seams() = defaults(); }

}  // namespace tna
