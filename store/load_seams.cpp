#include "store/load_seams.hpp"

#include <string>

#include "frame/messages.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

void refuse(std::string_view routine, const std::string& what, std::int32_t m, std::int32_t& status) {
  SETERX(std::string(what) + " is not supported by this program@Loading submodel " + std::to_string(m) +
             " of the model data file@The model cannot be loaded",
         3, 1, routine);
  status = 1;
}

LoadSeams defaults() {
  LoadSeams s;
  s.sfpcsa = [](Mat<std::int32_t>, std::int32_t, std::int32_t, std::int32_t, Mat<std::int32_t> dir, std::int32_t m,
                std::int32_t, std::int32_t, std::int32_t, Vec<std::int32_t>, std::int32_t&, std::int32_t& flag,
                std::int32_t& length, std::int32_t& status) {
    flag = 0;
    length = 0;
    status = 0;
    if (dir(kDirFluidNodes, m + 1) != dir(kDirFluidNodes, m)) refuse("SFPCSA", "A model with fluid nodes", m, status);
  };
  s.loadup = [](Mat<std::int32_t>, std::int32_t words_read, std::int32_t m, Vec<std::int32_t>,
                Mat<std::int32_t> dir, std::int32_t& status) {
    status = 0;
    if (words_read != 0 || dir(kDirMassFlowLinks, m + 1) != dir(kDirMassFlowLinks, m)) {
      refuse("LOADUP", "A model with mass-flow links", m, status);
    }
  };
  s.sgtlnk = [](std::int32_t, std::int32_t, std::int64_t, std::int32_t& status, std::int32_t, std::int32_t,
                std::int32_t m, std::int32_t, int, Vec<std::int32_t>) {
    refuse("SGTLNK", "A conductor between submodels", m, status);
  };
  s.slkall = [](Vec<std::int32_t>, std::int32_t& status) {
    refuse("SLKALL", "A conductor between submodels", 0, status);
  };
  s.slkpts = [](Vec<std::int32_t>, std::int32_t& status) {
    refuse("SLKPTS", "A conductor between submodels", 0, status);
  };
  s.slkctr = [](Vec<std::int32_t>, std::int32_t&, std::int32_t& status) {
    refuse("SLKCTR", "A conductor between submodels", 0, status);
  };
  s.sflctr = [](Vec<std::int32_t>, std::int32_t&, std::int32_t& status) {
    refuse("SFLCTR", "A conductor between submodels", 0, status);
  };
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
