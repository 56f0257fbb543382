// The file-search preferences that the Find in Files walk reads and the settings record stores.
#pragma once

#include <string>

namespace quillmark {

struct FileSearchPreferences {
    std::string excluded_folders = ".git";
    bool respect_gitignore = false;
    bool skip_binary_files = true;
    bool operator==(const FileSearchPreferences&) const = default;
};

[[nodiscard]] FileSearchPreferences default_file_search_preferences();

}  // namespace quillmark
