#include "quillmark/project_workspace/project_workspace.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "project_workspace/project_fail.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace project_detail {

namespace {

char* block_text(PathBlock* block) { return reinterpret_cast<char*>(block) + sizeof(PathBlock); }

// Past the size a file can address in its block; see ProjectFile.
constexpr std::size_t block_limit = UINT32_MAX;

// Room for a block's count and `size` bytes of text; grown and shrunk in place where it can be.
PathBlock* resize_block_memory(PathBlock* memory, std::size_t size) {
    void* const resized = std::realloc(memory, sizeof(PathBlock) + size);
    if (resized == nullptr) throw std::bad_alloc();
    return static_cast<PathBlock*>(resized);
}

}  // namespace

void free_path_block(PathBlock* block) noexcept {
    block->~PathBlock();
    std::free(block);
}

// Gathers the paths of one load into one block while the document is walked, then hands each out
// as a file holding one of the references the block is made with when gathering ends; the
// references of files never handed out (the load stopped) are dropped with the writer's own.
class PathBlockWriter {
public:
    PathBlockWriter() = default;
    PathBlockWriter(const PathBlockWriter&) = delete;
    PathBlockWriter& operator=(const PathBlockWriter&) = delete;
    ~PathBlockWriter() {
        if (finished_) {
            release_path_block(block_, files_ - handed_ + 1);
        } else {
            std::free(block_);
        }
    }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) {
            block_ = resize_block_memory(block_, capacity);
            capacity_ = capacity;
        }
    }

    // Appends `prefix` then `text`, with the backslashes of `text` turned into separators when
    // `backslashes` says it may hold any.
    void append(std::string_view prefix, std::string_view text, bool backslashes) {
        const std::size_t start = size_;
        const std::size_t end = start + prefix.size() + text.size();
        if (end > capacity_) {
            if (end > block_limit) throw std::length_error("project workspace paths exceed a block");
            reserve(std::clamp(2 * capacity_, end, block_limit));
        }
        char* const own = std::copy_n(prefix.data(), prefix.size(), block_text(block_) + start);
        std::memcpy(own, text.data(), text.size());
        if (backslashes) std::replace(own, own + text.size(), '\\', '/');
        size_ = end;
    }

    // Ends the gathering: the block keeps only its text and a reference for each of `files`.
    void finish(std::size_t files) {
        if (files == 0) {
            std::free(std::exchange(block_, nullptr));
        } else {
            block_ = new (resize_block_memory(block_, size_)) PathBlock{files + 1};
        }
        files_ = files;
        finished_ = true;
    }

    ProjectFile file(std::size_t start, std::size_t size) noexcept {
        ++handed_;
        return ProjectFile(block_, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size));
    }

private:
    PathBlock* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t files_ = 0;
    std::size_t handed_ = 0;
    bool finished_ = false;
};

// Drops the references of many files: one count change for each run of files sharing a block.
class PathRelease {
public:
    PathRelease() = default;
    PathRelease(const PathRelease&) = delete;
    PathRelease& operator=(const PathRelease&) = delete;
    ~PathRelease() { release_path_block(block_, count_); }

    void take(ProjectFile& file) noexcept {
        PathBlock* const block = std::exchange(file.block_, nullptr);
        if (block != block_) {
            release_path_block(block_, count_);
            block_ = block;
            count_ = 0;
        }
        ++count_;
    }

    void take_all(std::vector<ProjectItem>& items) noexcept {
        for (ProjectItem& item : items) {
            if (ProjectFile* file = item.file()) {
                take(*file);
            } else if (ProjectFolder* folder = item.folder()) {
                take_all(folder->children);
            }
        }
    }

private:
    PathBlock* block_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace project_detail

ProjectFile::ProjectFile(std::string_view path) {
    if (path.empty()) return;
    if (path.size() > project_detail::block_limit) throw std::length_error("project file path too long");
    block_ = new (project_detail::resize_block_memory(nullptr, path.size())) project_detail::PathBlock{1};
    size_ = static_cast<std::uint32_t>(path.size());
    std::memcpy(project_detail::block_text(block_), path.data(), path.size());
}

Project::~Project() { project_detail::PathRelease().take_all(items); }

// Up to 100,000 entries are built and freed with every load of a workspace.
static_assert(sizeof(ProjectItem) <= 24);

namespace {

using Kind = ProjectWorkspaceError::Kind;

using project_detail::fail;

std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

// Whether the C string `text` is `word`, compared in place: the reader asks this of every element
// and attribute name, and most are short.
bool is_word(const char* text, std::string_view word) {
    for (const char c : word) {
        if (*text++ != c) return false;
    }
    return *text == '\0';
}

// The first attribute called "name", as `attribute("name")` finds it; usually the first one.
pugi::xml_attribute name_attribute(const pugi::xml_node& node) {
    const pugi::xml_attribute first = node.first_attribute();
    if (is_word(first.name(), "name")) return first;  // a missing attribute's name is ""
    return node.attribute("name");
}

// What the first walk keeps of an element, in document order: the size of a file's path (the
// paths follow one another in the block), or a folder's number of entries with the top bit set
// (its name is kept aside). Four bytes each: they are made while the whole document is held.
constexpr std::uint32_t folder_mark = 0x80000000U;

// Reads the tree in two walks. The first checks every element in document order, so the first
// fault found is the one reported, and gathers the paths into one block; the second builds the
// items from what the first kept, every list sized once.
class Reader {
public:
    // Relative names are joined to the folder as `base / name` joins them on POSIX: with a
    // separator unless the folder is empty or ends in one.
    explicit Reader(const fs::path& base) : base_(base.native()) {
        if (base.has_filename()) base_ += '/';
    }

    // Before the first walk: the paths take at most the document's size unless they are relative.
    void start(std::size_t document_size, bool backslashes) {
        backslashes_ = backslashes;
        paths_.reserve(document_size);
    }

    std::expected<void, ProjectWorkspaceError> count() {
        if (++entries_ > project_workspace_max_entries) return fail(Kind::too_many_entries);
        return {};
    }

    // The first walk: checks the elements below `element` and returns how many entries it holds.
    std::expected<std::uint32_t, ProjectWorkspaceError> scan(const pugi::xml_node& element, std::size_t depth) {
        const std::size_t level = depth + 1;
        std::uint32_t held = 0;
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            // Parsed with these options, an element holds elements, text and CDATA, and only
            // elements have names: the name tells an element without asking its kind.
            // Most elements are "File" without a prefix: known without measuring the name.
            const char* const tag = child.name();
            const std::string_view name = is_word(tag, "File") ? std::string_view("File") : local_name(child);
            if (name == "Folder") {
                if (level > project_workspace_max_depth) return fail(Kind::too_deep);
                if (auto counted = count(); !counted) return std::unexpected(counted.error());
                const pugi::xml_attribute attribute = name_attribute(child);
                if (!attribute) return fail(Kind::invalid, "Folder element needs a name attribute");
                auto folder_name = validate_project_name(attribute.value());
                if (!folder_name) return std::unexpected(folder_name.error());
                folder_names_.push_back(std::move(*folder_name));
                const std::size_t at = scanned_.size();
                scanned_.push_back(folder_mark);
                auto entries = scan(child, level);
                if (!entries) return std::unexpected(entries.error());
                scanned_[at] |= *entries;
                ++held;
            } else if (name == "File") {
                if (auto counted = count(); !counted) return std::unexpected(counted.error());
                // A missing attribute's value is "" too: told apart only then.
                const pugi::xml_attribute attribute = name_attribute(child);
                const char* const text = attribute.value();
                if (*text == '\0') {
                    if (!attribute) return fail(Kind::invalid, "File element needs a name attribute");
                    return fail(Kind::invalid, "File name cannot be empty");
                }
                // Below the folder unless absolute; every backslash is a separator, so "\\x" is as
                // absolute as "/x".
                const bool absolute = *text == '/' || *text == '\\';
                const std::string_view prefix = absolute ? std::string_view() : std::string_view(base_);
                const std::string_view value(text);
                paths_.append(prefix, value, backslashes_);
                // Below the top bit: the name lies within the 8 MiB document and the folder's path
                // within the system's path limit.
                scanned_.push_back(static_cast<std::uint32_t>(prefix.size() + value.size()));
                ++held;
            }
        }
        return held;
    }

    // Between the walks: the block keeps only what was gathered.
    void finish_scan() { paths_.finish(scanned_.size() - folder_names_.size()); }

    // The second walk: the next `entries` scanned entries as items.
    void build(std::vector<ProjectItem>& items, std::uint32_t entries) {
        items.reserve(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t entry = scanned_[next_entry_++];
            if ((entry & folder_mark) == 0) {
                items.push_back({paths_.file(next_path_, entry)});
                next_path_ += entry;
            } else {
                ProjectFolder folder{std::move(folder_names_[next_name_++]), {}};
                build(folder.children, entry & ~folder_mark);
                items.push_back({std::move(folder)});
            }
        }
    }

private:
    std::string base_;
    bool backslashes_ = false;
    std::uint64_t entries_ = 0;
    std::vector<std::uint32_t> scanned_;
    std::vector<std::string> folder_names_;
    project_detail::PathBlockWriter paths_;
    std::size_t next_entry_ = 0;
    std::size_t next_name_ = 0;
    std::size_t next_path_ = 0;
};

bool has_doctype(const pugi::xml_document& document) {
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_doctype) return true;
    }
    return false;
}

// Appends `text` escaped as escape_xml_text escapes it, runs without special characters at once.
void append_escaped(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            default:
                continue;
        }
        out.append(text, run, i - run);
        out += entity;
        run = i + 1;
    }
    out.append(text, run);
}

// A name as it was stored: one that validate_project_name keeps unchanged.
bool is_stored_project_name(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.empty() || trimmed.size() != name.size()) return false;
    for (const char32_t c : utf8_scalars(trimmed)) {
        if (is_control_character(c)) return false;
    }
    return true;
}

bool has_doubled_separator(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '/' && text[i - 1] == '/') return true;
    }
    return false;
}

// The part of a file path the writer stores: below the workspace file's folder (a component-wise
// prefix), the components after it; otherwise, or when only an empty component follows (the
// folder's own path ending in "/", which would be written as an empty name the reader refuses),
// the whole path. Texts without doubled separators
// have one separator between components, so the prefix test and the remainder are plain text;
// others are split into their components.
class StoredPath {
public:
    explicit StoredPath(fs::path base) : base_(std::move(base)) {
        const std::string_view folder = base_.native();
        root_ = folder == "/";
        plain_ = !has_doubled_separator(folder) && (root_ || !folder.ends_with('/'));
    }

    // A view of `text` or of a rejoined remainder held until the next call.
    std::string_view operator()(std::string_view text) {
        const std::string_view folder = base_.native();
        if (folder.empty()) return text;
        if (plain_ && !has_doubled_separator(text)) {
            // After the root the remainder starts at once; after a named folder, past its separator.
            const std::size_t cut = root_ ? 1 : folder.size() + 1;
            if (text.size() <= cut || !text.starts_with(folder) || text[cut - 1] != '/') return text;
            return text.substr(cut);
        }
        const fs::path file(text);
        auto f = file.begin();
        bool below = true;
        for (auto b = base_.begin(); below && b != base_.end(); ++b, ++f) {
            if (b->empty()) continue;
            if (f == file.end() || *f != *b) below = false;
        }
        if (!below || f == file.end()) return text;
        joined_.clear();
        for (; f != file.end(); ++f) joined_ /= *f;
        return joined_.empty() ? text : std::string_view(joined_.native());
    }

private:
    fs::path base_;
    fs::path joined_;
    bool root_ = false;
    bool plain_ = false;
};

// What the file-text scan makes of a byte.
enum ByteClass : std::uint8_t { plain_byte, escaped_byte, refused_byte, wide_byte };

constexpr std::array<std::uint8_t, 256> byte_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t c = 0; c < 0x20; ++c) classes[c] = refused_byte;
    classes[0x7F] = refused_byte;
    classes['\\'] = refused_byte;
    for (const unsigned char c : std::string_view("&<>\"'")) classes[c] = escaped_byte;
    for (std::size_t c = 0x80; c < 0x100; ++c) classes[c] = wide_byte;
    return classes;
}();

// Appends the file's text as the writer gives it: the stored part as UTF-8, "/" always, escaped.
std::expected<void, ProjectWorkspaceError> append_file_text(std::string& out, std::string_view stored) {
    // The reader would turn a backslash into a separator; a control character does not survive
    // every XML reader. Refused rather than written to read back differently.
    const auto refused = [] { return fail(Kind::invalid, "file path contains a control character or a backslash"); };
    unsigned seen = 0;
    for (const char c : stored) seen |= 1U << byte_classes[static_cast<unsigned char>(c)];
    if (seen & (1U << wide_byte)) {
        const std::string text = utf8_lossy(stored);
        for (const char32_t c : utf8_scalars(text)) {
            if (c == '\\' || is_control_character(c)) return refused();
        }
        append_escaped(out, text);
    } else if (seen & (1U << refused_byte)) {
        return refused();
    } else if (seen & (1U << escaped_byte)) {
        append_escaped(out, stored);
    } else {
        out += stored;
    }
    return {};
}

struct Writer {
    StoredPath stored;
    std::string out;

    std::expected<void, ProjectWorkspaceError> items(const std::vector<ProjectItem>& list, std::size_t level) {
        const std::size_t indent = 2 * level;
        const std::string file_start = std::string(indent, ' ') + "<File name=\"";
        for (const ProjectItem& item : list) {
            if (const ProjectFolder* folder = item.folder()) {
                if (!is_stored_project_name(folder->name)) return fail(Kind::invalid_name);
                out.append(indent, ' ');
                out += "<Folder name=\"";
                append_escaped(out, folder->name);
                out += "\">\n";
                if (auto inner = items(folder->children, level + 1); !inner) return inner;
                out.append(indent, ' ');
                out += "</Folder>\n";
            } else {
                out += file_start;
                if (auto text = append_file_text(out, stored(item.file()->path())); !text) return text;
                out += "\" />\n";
            }
        }
        return {};
    }
};

// Counts and bounds the entries as the reader does, and estimates the text's size.
std::expected<void, ProjectWorkspaceError> check_items(const std::vector<ProjectItem>& items, std::size_t level,
                                                       std::uint64_t& counter, std::size_t& bytes) {
    for (const ProjectItem& item : items) {
        if (++counter > project_workspace_max_entries) return fail(Kind::too_many_entries);
        if (const ProjectFolder* folder = item.folder()) {
            if (level > project_workspace_max_depth) return fail(Kind::too_deep);
            // The writer indents a project's entries one level deeper than they are counted here.
            bytes += 4 * (level + 1) + 27 + folder->name.size();
            if (auto inner = check_items(folder->children, level + 1, counter, bytes); !inner) return inner;
        } else {
            bytes += 2 * (level + 1) + 17 + item.file()->path().size();
        }
    }
    return {};
}

}  // namespace

std::string project_error_text(const ProjectWorkspaceError& error) {
    switch (error.kind) {
        case Kind::io:
            return "project workspace I/O failed: " + error.detail;
        case Kind::xml:
            return "project workspace XML is invalid: " + error.detail;
        case Kind::invalid:
            return "project workspace is invalid: " + error.detail;
        case Kind::missing_path:
            return "save the new workspace with a file name first";
        case Kind::invalid_name:
            return "project or folder name cannot be empty or contain control characters";
        case Kind::item_missing:
            return "the selected project item no longer exists";
        case Kind::invalid_target:
            return "files and folders can only be added below a project or virtual folder";
        case Kind::file_label:
            return "file labels come from their paths; modify the file path instead";
        case Kind::not_a_file:
            return "the selected project item is not a file";
        case Kind::at_edge:
            return "the project item is already at that edge";
        case Kind::not_a_folder:
            return "project directory is not a folder: " + error.detail;
        case Kind::import_too_large:
            return fmt::format("recursive project import exceeded {} entries", project_workspace_max_entries);
        case Kind::too_large:
            return fmt::format("project workspace exceeds {} bytes", project_workspace_max_bytes);
        case Kind::too_many_entries:
            return fmt::format("project workspace exceeds {} projects and entries", project_workspace_max_entries);
        case Kind::too_deep:
            return fmt::format("project workspace folder nesting exceeds {} levels", project_workspace_max_depth);
    }
    return {};
}

std::expected<std::string, ProjectWorkspaceError> validate_project_name(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return fail(Kind::invalid_name);
    for (const char32_t c : utf8_scalars(trimmed)) {
        if (is_control_character(c)) return fail(Kind::invalid_name);
    }
    return std::string(trimmed);
}

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

namespace {

// Each project's name and number of entries, as the first walk found them.
using ScannedProjects = std::vector<std::pair<std::string, std::uint32_t>>;

// Reads, checks and parses the file and takes the first walk. The document is gone before the
// items are built, so they can take the memory it held.
std::expected<ScannedProjects, ProjectWorkspaceError> scan_workspace(const fs::path& path, Reader& reader) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return fail(Kind::io, ec.message());
    if (size > project_workspace_max_bytes) return fail(Kind::too_large);
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(Kind::io, std::strerror(errno));
    // The size found and one byte more; a file that grew meanwhile is read on to one byte past the
    // limit. The buffer is not cleared before it is read into.
    std::string text;
    const auto read_to = [&in, &text](std::size_t wanted) {
        const std::size_t have = text.size();
        // Not the callback's size argument: this standard library passes the grown capacity there.
        text.resize_and_overwrite(wanted, [&in, have, wanted](char* data, std::size_t) {
            in.read(data + have, static_cast<std::streamsize>(wanted - have));
            return have + static_cast<std::size_t>(in.gcount());
        });
        return text.size() == wanted;
    };
    if (read_to(size + 1)) (void)read_to(project_workspace_max_bytes + 1);
    if (in.bad()) return fail(Kind::io, "could not read the file");
    if (text.size() > project_workspace_max_bytes) return fail(Kind::too_large);
    if (!is_valid_utf8(text)) return fail(Kind::io, "stream did not contain valid UTF-8");

    // Parsed in place: the text is not needed apart from the document.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) return fail(Kind::xml, fmt::format("{} at byte {}", parsed.description(), parsed.offset));
    if (has_doctype(document)) return fail(Kind::xml, "a document type declaration is not allowed");
    const pugi::xml_node root = document.document_element();
    if (local_name(root) != "NotepadPlus") return fail(Kind::invalid, "root element must be NotepadPlus");

    // Values are decoded in place, so a backslash in any of them is in the text: most files have none.
    reader.start(text.size(), std::memchr(text.data(), '\\', text.size()) != nullptr);
    ScannedProjects projects;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element || local_name(child) != "Project") continue;
        if (auto counted = reader.count(); !counted) return std::unexpected(counted.error());
        const pugi::xml_attribute attribute = name_attribute(child);
        if (!attribute) return fail(Kind::invalid, "Project element needs a name attribute");
        auto name = validate_project_name(attribute.value());
        if (!name) return std::unexpected(name.error());
        auto entries = reader.scan(child, 0);
        if (!entries) return std::unexpected(entries.error());
        projects.emplace_back(std::move(*name), *entries);
    }
    return projects;
}

}  // namespace

std::expected<ProjectWorkspace, ProjectWorkspaceError> load_project_workspace(const fs::path& path) {
    Reader reader(path.parent_path());
    auto projects = scan_workspace(path, reader);
    if (!projects) return std::unexpected(projects.error());
    reader.finish_scan();
    ProjectWorkspace workspace;
    workspace.projects.reserve(projects->size());
    for (auto& [name, entries] : *projects) {
        Project& project = workspace.projects.emplace_back(Project{std::move(name), {}});
        reader.build(project.items, entries);
    }
    workspace.path = path;
    workspace.dirty = false;
    return workspace;
}

std::expected<std::string, ProjectWorkspaceError> project_workspace_text(const std::vector<Project>& projects,
                                                                         const fs::path& target) {
    if (projects.size() > project_workspace_max_entries) return fail(Kind::too_many_entries);
    std::uint64_t counter = projects.size();
    std::size_t bytes = 64;
    for (const Project& project : projects) {
        bytes += 32 + project.name.size();
        if (auto checked = check_items(project.items, 1, counter, bytes); !checked) {
            return std::unexpected(checked.error());
        }
    }
    Writer writer{StoredPath(target.parent_path()), {}};
    writer.out.reserve(std::min<std::size_t>(bytes, project_workspace_max_bytes + 1));
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NotepadPlus>\n";
    for (const Project& project : projects) {
        if (!is_stored_project_name(project.name)) return fail(Kind::invalid_name);
        writer.out += "  <Project name=\"";
        append_escaped(writer.out, project.name);
        writer.out += "\">\n";
        if (auto items = writer.items(project.items, 2); !items) return std::unexpected(items.error());
        writer.out += "  </Project>\n";
    }
    writer.out += "</NotepadPlus>\n";
    if (writer.out.size() > project_workspace_max_bytes) return fail(Kind::too_large);
    return std::move(writer.out);
}

std::expected<void, ProjectWorkspaceError> write_project_workspace(const std::vector<Project>& projects,
                                                                   const fs::path& target) {
    auto text = project_workspace_text(projects, target);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomically(target, *text, SymlinkPolicy::follow); !written) {
        return fail(Kind::io, written.error().message);
    }
    return {};
}

}  // namespace quillmark
