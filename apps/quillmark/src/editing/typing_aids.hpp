// The typing aids of the editor: Enter starts the new line with the current line's indentation (one
// level more after an opening bracket in the advanced mode), and a typed bracket or quote brings
// its closing partner, a typed closing character steps over the same one after the caret, and a
// ">" that ends an HTML or XML start tag brings its end tag, as the Indentation and Auto-Insert
// preferences say. Each aid is one undo step through the edit applier, tried in the key path
// before the editor would insert the key itself. Window thread only.
#pragma once

#include <string_view>

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"
#include "window_core/window_events.hpp"

class QKeyEvent;

namespace quillmark::app {

// Enter with the caret(s) of the active editor: true when the indentation was applied.
bool indent_on_enter(EditorAccess editor);
// Text typed into the active editor: true when a pair, a step over or an end tag was applied.
bool insert_typed_pair(DocumentAccess documents, const Settings& settings, std::string_view typed);

// Puts both aids into the key path, at its typing-aids step; they stay there while the returned
// subscription lives.
[[nodiscard]] EventSubscription install_typing_aids(AppState& state);

}  // namespace quillmark::app
