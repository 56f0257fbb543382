// The contents of a Project Panel: projects of virtual folders and file references, read from and
// written to the project-workspace XML format (root element "NotepadPlus"). Reader and writer
// share their limits (8 MiB, 100,000 entries, 64 folder levels), so a workspace that one refuses
// the other refuses too; the writer replaces the file atomically. No state between calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace quillmark {

inline constexpr std::uint64_t project_workspace_max_bytes = 8388608;
inline constexpr std::uint64_t project_workspace_max_entries = 100000;
inline constexpr std::size_t project_workspace_max_depth = 64;

class ProjectItem;

struct ProjectFolder {
    std::string name;
    std::vector<ProjectItem> children;
};

namespace project_detail {

// Path texts shared by the files that view them, never changed once written: a loaded workspace
// keeps all its paths in one block instead of one allocation each. The text follows the count.
struct PathBlock {
    std::atomic<std::size_t> references;

    [[nodiscard]] const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};

void free_path_block(PathBlock* block) noexcept;

// Drops `count` references; the last one frees the block.
inline void release_path_block(PathBlock* block, std::size_t count) noexcept {
    if (block && block->references.fetch_sub(count, std::memory_order_acq_rel) == count) free_path_block(block);
}

class PathBlockWriter;
class PathRelease;

}  // namespace project_detail

// A file reference: the path's native text. Copies share the text and may live on other threads
// or outlive the workspace they came from; setting a path gives that file storage of its own, so
// the copies sharing the old text keep it.
class ProjectFile {
public:
    ProjectFile() noexcept = default;
    explicit ProjectFile(std::string_view path);
    ProjectFile(const ProjectFile& other) noexcept : block_(other.block_), start_(other.start_), size_(other.size_) {
        if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    ProjectFile(ProjectFile&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)),
          start_(std::exchange(other.start_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    ProjectFile& operator=(const ProjectFile& other) noexcept {
        ProjectFile copy(other);
        swap(copy);
        return *this;
    }
    ProjectFile& operator=(ProjectFile&& other) noexcept {
        ProjectFile taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~ProjectFile() { project_detail::release_path_block(block_, 1); }

    [[nodiscard]] std::string_view path() const noexcept {
        return block_ ? std::string_view(block_->text() + start_, size_) : std::string_view();
    }
    void set_path(std::string_view path) { *this = ProjectFile(path); }

    void swap(ProjectFile& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(start_, other.start_);
        std::swap(size_, other.size_);
    }

private:
    friend class project_detail::PathBlockWriter;
    friend class project_detail::PathRelease;
    // Takes over one reference the caller holds on `block`.
    ProjectFile(project_detail::PathBlock* block, std::uint32_t start, std::uint32_t size) noexcept
        : block_(block), start_(start), size_(size) {}

    project_detail::PathBlock* block_ = nullptr;
    // A block holds at most 100,000 paths, each shorter than the system's path limit.
    std::uint32_t start_ = 0;
    std::uint32_t size_ = 0;
};

// An entry of a project: a virtual folder or a file reference. The folder is held apart so that
// an entry takes 24 bytes: a workspace holds up to 100,000 of them, mostly files.
class ProjectItem {
public:
    // Implicit, so that lists are written as `{ProjectFolder{...}, ProjectFile{...}}`.
    ProjectItem(ProjectFolder folder) : value_(std::make_unique<ProjectFolder>(std::move(folder))) {}
    ProjectItem(ProjectFile file) noexcept : value_(std::move(file)) {}
    // A copied folder is a copy of its whole tree.
    ProjectItem(const ProjectItem& other) : value_(copied(other.value_)) {}
    ProjectItem(ProjectItem&&) noexcept = default;
    ProjectItem& operator=(const ProjectItem& other) {
        if (this != &other) *this = ProjectItem(other);
        return *this;
    }
    ProjectItem& operator=(ProjectItem&&) noexcept = default;
    ~ProjectItem() = default;

    [[nodiscard]] bool is_file() const { return std::holds_alternative<ProjectFile>(value_); }
    [[nodiscard]] ProjectFolder* folder() {
        const auto* held = std::get_if<std::unique_ptr<ProjectFolder>>(&value_);
        return held ? held->get() : nullptr;
    }
    [[nodiscard]] const ProjectFolder* folder() const {
        const auto* held = std::get_if<std::unique_ptr<ProjectFolder>>(&value_);
        return held ? held->get() : nullptr;
    }
    [[nodiscard]] const ProjectFile* file() const { return std::get_if<ProjectFile>(&value_); }
    [[nodiscard]] ProjectFile* file() { return std::get_if<ProjectFile>(&value_); }

private:
    using Value = std::variant<std::unique_ptr<ProjectFolder>, ProjectFile>;

    static Value copied(const Value& value) {
        if (const auto* file = std::get_if<ProjectFile>(&value)) return *file;
        const auto& folder = std::get<std::unique_ptr<ProjectFolder>>(value);
        return folder ? std::make_unique<ProjectFolder>(*folder) : nullptr;
    }

    Value value_;
};

struct Project {
    Project() = default;
    // Implicit, so that projects are written as `{name, items}`.
    Project(std::string project_name, std::vector<ProjectItem> project_items = {})
        : name(std::move(project_name)), items(std::move(project_items)) {}
    Project(const Project&) = default;
    Project(Project&&) noexcept = default;
    Project& operator=(const Project&) = default;
    Project& operator=(Project&&) noexcept = default;
    // Drops its files' shares of their paths a block at a time, not one file at a time.
    ~Project();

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
