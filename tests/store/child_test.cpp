// The child process of the store's end-of-run tests: run by run_child
// (load_support.hpp) in a directory that holds the model data file and
// entry.txt, the values the model's entry program writes. It runs like a model
// executable: FLAGS, SPRSIZ and the model name, then MAINA and SUCCES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/flags.hpp"
#include "frame/run_end.hpp"
#include "store/run_setup.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

TEST(StoreChild, DISABLED_Run) {
  const char* scenario = std::getenv("TNA_STORE_CHILD");
  if (scenario == nullptr) GTEST_SKIP() << "run by the end-of-run tests only";
  std::ifstream in("entry.txt");
  ASSERT_TRUE(in.good());
  std::string line, model_name;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "MODEL_NAME") {
      model_name = line.substr(std::string("MODEL_NAME ").size());
    } else if (key == "FLAGS" || key == "SPRSIZ") {
      int k = 0;
      std::int32_t v = 0;
      ls >> k >> v;
      if (key == "FLAGS")
        FLAGS(k) = v;
      else
        SPRSIZ(k) = v;
    }
  }
  SVMNAM(model_name);
  MAINA(gfl_getmodelname());
  SUCCES();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
