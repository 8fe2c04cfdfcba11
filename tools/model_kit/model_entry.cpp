// The entry program of a model built with the model kit: the sizes, name and
// node-entity names the model-data writer derived from the model description
// (the header named by TNA_MODEL_SIZES_HEADER), the model's block routines
// (tna_model_blocks(), defined by the model's own source), then the run.
#include <cstdint>
#include <utility>

#include "driver/command_line.hpp"
#include "driver/run_services.hpp"
#include "frame/blocks.hpp"
#include "frame/flags.hpp"
#include "frame/run_end.hpp"
#include "store/run_setup.hpp"
#include TNA_MODEL_SIZES_HEADER

// Defined by the model's block source.
tna::ModelBlocks tna_model_blocks();

void MAIN__() {
  namespace sizes = tna_model_sizes;
  for (int k = 1; k <= tna::kFlagsWords; ++k) tna::FLAGS(k) = sizes::kFlags[static_cast<std::size_t>(k - 1)];
  tna::SVMNAM(sizes::kModelName);
  for (int k = 1; k <= 5; ++k) tna::SPRSIZ(k) = sizes::kSprsiz[static_cast<std::size_t>(k - 1)];
  tna::SPRNOD.resize(sizes::kSprsiz[0], sizes::kSprsiz[1]);
  for (const auto& entity : sizes::kSprnod) tna::text_assign(tna::SPRNOD(entity.item, entity.kind), entity.name);
  tna::register_model_blocks(tna_model_blocks());
  tna::register_run_services();
  tna::MAINA(sizes::kModelName);
  tna::SUCCES();
}

int main(int argc, char** argv) {
  tna::refuse_arguments(argc, argv);
  MAIN__();
}
