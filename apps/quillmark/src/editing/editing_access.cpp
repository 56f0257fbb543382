/*
 * Binds an EditingAccess to the slots of an AppState, which must therefore outlive it.
 */
#include "editing/editing_access.hpp"

namespace quillmark::app {

EditingAccess::EditingAccess(AppState& state)
    : editor(state),
      settings(state),
      main_window(state.main_window),
      edit_commands(state.edit_commands),
      clipboard(state.clipboard),
      completion(state.completion) {}

}  // namespace quillmark::app
