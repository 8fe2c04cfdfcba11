#include "thermal/kept_state.hpp"

namespace tna {

namespace {
// The kept states, newest first. Kept states are static objects: they enter
// when first used and leave when the program ends.
constinit KeptBase* kept_head = nullptr;
}  // namespace

KeptBase::KeptBase() : next_(kept_head) { kept_head = this; }

KeptBase::~KeptBase() {
  for (KeptBase** p = &kept_head; *p != nullptr; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      return;
    }
  }
}

void release_kept_state() {
  for (KeptBase* k = kept_head; k != nullptr; k = k->next_)
    if (!k->lent) k->let_go();
}

}  // namespace tna
