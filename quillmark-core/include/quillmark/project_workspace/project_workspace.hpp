// The contents of a Project Panel: projects of virtual folders and file references, read from and
// written to the project-workspace XML format (root element "NotepadPlus"). Reader and writer
// share their limits (8 MiB, 100,000 entries, 64 folder levels), so a workspace that one refuses
// the other refuses too; the writer replaces the file atomically. No state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quillmark {

inline constexpr std::uint64_t project_workspace_max_bytes = 8388608;
inline constexpr std::uint64_t project_workspace_max_entries = 100000;
inline constexpr std::size_t project_workspace_max_depth = 64;

struct ProjectItem;

struct ProjectFolder {
    std::string name;
    std::vector<ProjectItem> children;
};

struct ProjectFile {
    // The path's native text: a workspace holds up to 100,000 of them, and a path object would
    // split each into its components when built.
    std::string path;
};

struct ProjectItem {
    std::variant<ProjectFolder, ProjectFile> value;

    [[nodiscard]] bool is_file() const { return std::holds_alternative<ProjectFile>(value); }
    [[nodiscard]] ProjectFolder* folder() { return std::get_if<ProjectFolder>(&value); }
    [[nodiscard]] const ProjectFolder* folder() const { return std::get_if<ProjectFolder>(&value); }
    [[nodiscard]] const ProjectFile* file() const { return std::get_if<ProjectFile>(&value); }
    [[nodiscard]] ProjectFile* file() { return std::get_if<ProjectFile>(&value); }
};

struct Project {
    std::string name;
    std::vector<ProjectItem> items;
};

struct ProjectWorkspace {
    std::vector<Project> projects;
    std::optional<std::filesystem::path> path;
    bool dirty = false;
};

struct ProjectWorkspaceError {
    enum class Kind : std::uint8_t {
        io,
        xml,
        invalid,
        missing_path,
        invalid_name,
        item_missing,
        invalid_target,
        file_label,
        not_a_file,
        at_edge,
        not_a_folder,
        import_too_large,
        too_large,
        too_many_entries,
        too_deep,
    };
    Kind kind = Kind::io;
    std::string detail;  // the system text, the XML fault, the invalid detail or the path
};

[[nodiscard]] std::string project_error_text(const ProjectWorkspaceError& error);

[[nodiscard]] std::expected<ProjectWorkspace, ProjectWorkspaceError> load_project_workspace(
    const std::filesystem::path& path);
[[nodiscard]] std::expected<void, ProjectWorkspaceError> write_project_workspace(const std::vector<Project>& projects,
                                                                                 const std::filesystem::path& target);
// The generated file text for `target`, or the error that stops the write.
[[nodiscard]] std::expected<std::string, ProjectWorkspaceError> project_workspace_text(
    const std::vector<Project>& projects, const std::filesystem::path& target);

// The name trimmed of Unicode white space; empty or holding a control character: InvalidName.
[[nodiscard]] std::expected<std::string, ProjectWorkspaceError> validate_project_name(std::string_view text);
[[nodiscard]] std::string escape_xml_text(std::string_view text);

}  // namespace quillmark
