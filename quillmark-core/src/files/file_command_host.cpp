/*
 * Builds the text of a file error box so that the path shows, adding it only when the message
 * lacks it.
 */
#include "quillmark/files/file_command_host.hpp"

#include "quillmark/base/paths.hpp"

namespace quillmark {

std::string file_error_box_text(const std::filesystem::path& path, const std::string& text) {
    const std::string shown = display_path(path);
    if (text.find(shown) != std::string::npos) return text;
    return shown + "\n\n" + text;
}

}  // namespace quillmark
