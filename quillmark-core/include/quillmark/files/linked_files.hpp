// Which road a followed link takes (a linked file under the caret, the documentation file): text
// opens in the editor, a shortcut goes to the shortcut inspector, and anything else goes to the
// default application, after a question when it could run code. Reads file metadata only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmark {

enum class LinkedFileRoad : std::uint8_t {
    missing,                // "Could not open " + label + ": the file does not exist"
    shortcut,               // the shortcut inspector decides
    editor,                 // opened as a document
    opener,                 // handed to the default application
    opener_after_question,  // handed over only after `linked_file_question` is answered Yes
};

[[nodiscard]] LinkedFileRoad linked_file_road(const std::filesystem::path& path);

// Whether an existing file is text the editor opens itself: a known language, one of the six
// well-known names, or a text extension. Names that are not valid Unicode never match.
[[nodiscard]] bool opens_in_editor(const std::filesystem::path& path);

// "Open <display path> with its default application?" (Yes/No, No by default).
[[nodiscard]] std::string linked_file_question(const std::filesystem::path& path);

}  // namespace quillmark
