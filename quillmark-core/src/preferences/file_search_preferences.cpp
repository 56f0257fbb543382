/*
 * Supplies the file search defaults, taken from the type's own initialization.
 */
#include "quillmark/preferences/file_search_preferences.hpp"

namespace quillmark {

FileSearchPreferences default_file_search_preferences() { return FileSearchPreferences{}; }

}  // namespace quillmark
