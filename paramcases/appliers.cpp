// Node, conductor and array changes are not part of this build: each such
// statement fails with one message, so that a case that holds one does not run.
#include "paramcases/appliers.hpp"

#include <string>

#include "paramcases/records.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;

void not_supported(std::string_view what, std::string_view reference, std::string_view routine, std::int32_t& error) {
  error = 1;
  par_fail(std::string(what) + " changes are not supported yet@" + std::string(reference), kMessageLength, 1, routine);
}

}  // namespace

void PARNOD(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error) {
  (void)command, (void)code, (void)value, (void)submodel;
  not_supported("Node", reference, "PARNOD", error);
}

void PARCND(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error) {
  (void)command, (void)code, (void)value, (void)submodel;
  not_supported("Conductor", reference, "PARCND", error);
}

void PARARR(std::string_view command, std::string_view reference, std::string_view value, std::int32_t submodel,
            std::int32_t& error) {
  (void)command, (void)value, (void)submodel;
  not_supported("Array", reference, "PARARR", error);
}

}  // namespace tna
