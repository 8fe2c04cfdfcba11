/*
 * Builds the message that ends a run when a link's drop reached MINDP but its law gave no flow:
 * module, link, its nodes' numbers, drop, reason and time, sent as message 3 of the calling
 * routine.
 */
#include "fluid/law_flow.hpp"

#include <string>

#include "fluid/fluid_step_frame.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"

namespace tna {

void refuse_unstarted_link(std::int32_t l, double drop, LawFlowOutcome outcome, std::string_view routine) {
  // Link l's node pair sits at entries 2l-1 and 2l of the pair array; link 3 reads entries 5 and
  // 6.
  const std::int32_t f = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1);
  const std::int32_t s = gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l));
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Mass flow link not started by its pressure drop@Link " + std::to_string(l) + ", from node " +
          std::to_string(gar_fluidnodenums(f)) + " to node " + std::to_string(gar_fluidnodenums(s)) + ": drop " +
          scientific(drop) + " Pa, ";
  text += outcome == LawFlowOutcome::no_flow ? "which no flow of its law asks (its resistance is not positive)"
                                             : "for which its law gives no flow that is a number";
  text += ", at time " + scientific(GLOR.TIMEN);
  fatal_message(text, 3, routine);
}

}  // namespace tna
