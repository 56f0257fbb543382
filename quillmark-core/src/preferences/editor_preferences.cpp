/*
 * Supplies the default context menu as an ordered list, where separators split the entries into
 * four groups: clipboard and selection, letter case, opening and searching, and comments.
 */
#include "quillmark/preferences/editor_preferences.hpp"

namespace quillmark {

std::vector<ContextMenuItemKind> default_context_menu_items() {
    using I = ContextMenuItemKind;
    return {I::cut,
            I::copy,
            I::paste,
            I::delete_,
            I::select_all,
            I::separator,
            I::uppercase,
            I::lowercase,
            I::separator,
            I::open_file,
            I::search_internet,
            I::separator,
            I::toggle_line_comment,
            I::block_comment,
            I::block_uncomment};
}

}  // namespace quillmark
