#include "quillmark/project_workspace/project_workspace.hpp"

#include <pugixml.hpp>

#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "project_workspace/project_fail.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

using Kind = ProjectWorkspaceError::Kind;

using project_detail::fail;

std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

class Reader {
public:
    explicit Reader(fs::path base) : base_(std::move(base)) {}

    std::expected<void, ProjectWorkspaceError> count() {
        if (++entries_ > project_workspace_max_entries) return fail(Kind::too_many_entries);
        return {};
    }

    std::expected<std::vector<ProjectItem>, ProjectWorkspaceError> items(const pugi::xml_node& element,
                                                                         std::size_t depth) {
        const std::size_t level = depth + 1;
        std::vector<ProjectItem> read;
        // Sized once: a project of 100,000 files would otherwise move its items about 17 times.
        std::size_t elements = 0;
        for (const pugi::xml_node& child : element.children()) elements += child.type() == pugi::node_element;
        read.reserve(elements);
        for (const pugi::xml_node& child : element.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string_view name = local_name(child);
            if (name == "Folder") {
                if (level > project_workspace_max_depth) return fail(Kind::too_deep);
                if (auto counted = count(); !counted) return std::unexpected(counted.error());
                const pugi::xml_attribute attribute = child.attribute("name");
                if (!attribute) return fail(Kind::invalid, "Folder element needs a name attribute");
                auto folder_name = validate_project_name(attribute.value());
                if (!folder_name) return std::unexpected(folder_name.error());
                auto children = items(child, level);
                if (!children) return std::unexpected(children.error());
                read.push_back({ProjectFolder{std::move(*folder_name), std::move(*children)}});
            } else if (name == "File") {
                if (auto counted = count(); !counted) return std::unexpected(counted.error());
                const pugi::xml_attribute attribute = child.attribute("name");
                if (!attribute) return fail(Kind::invalid, "File element needs a name attribute");
                std::string text = attribute.value();
                if (text.empty()) return fail(Kind::invalid, "File name cannot be empty");
                for (char& c : text) {
                    if (c == '\\') c = '/';
                }
                fs::path path(std::move(text));
                read.push_back({ProjectFile{path.is_absolute() ? std::move(path) : base_ / path}});
            }
        }
        return read;
    }

private:
    fs::path base_;
    std::uint64_t entries_ = 0;
};

bool has_doctype(const pugi::xml_document& document) {
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_doctype) return true;
    }
    return false;
}

// The file's text as the writer gives it: relative below the workspace file's folder, "/" always.
std::expected<std::string, ProjectWorkspaceError> file_text(const fs::path& file, const fs::path& base) {
    fs::path written = file;
    auto f = file.begin();
    bool below = !base.empty();
    for (auto b = base.begin(); below && b != base.end(); ++b, ++f) {
        if (b->empty()) continue;
        if (f == file.end() || *f != *b) below = false;
    }
    if (below && f != file.end()) {
        written.clear();
        for (; f != file.end(); ++f) written /= *f;
    }
    const std::string text = plain_display_text(written);
    for (const char32_t c : utf8_scalars(text)) {
        // The reader would turn a backslash into a separator; a control character does not survive
        // every XML reader. Refused rather than written to read back differently.
        if (c == '\\' || is_control_character(c)) {
            return fail(Kind::invalid, "file path contains a control character or a backslash");
        }
    }
    return escape_xml_text(text);
}

struct Writer {
    fs::path base;
    std::string out;

    std::expected<void, ProjectWorkspaceError> items(const std::vector<ProjectItem>& list, std::size_t level) {
        const std::string indent(2 * level, ' ');
        for (const ProjectItem& item : list) {
            if (const ProjectFolder* folder = item.folder()) {
                auto name = validate_project_name(folder->name);
                if (!name || *name != folder->name) return fail(Kind::invalid_name);
                out += fmt::format("{}<Folder name=\"{}\">\n", indent, escape_xml_text(folder->name));
                if (auto inner = items(folder->children, level + 1); !inner) return inner;
                out += indent + "</Folder>\n";
            } else {
                auto text = file_text(item.file()->path, base);
                if (!text) return std::unexpected(text.error());
                out += fmt::format("{}<File name=\"{}\" />\n", indent, *text);
            }
        }
        return {};
    }
};

std::expected<void, ProjectWorkspaceError> check_items(const std::vector<ProjectItem>& items, std::size_t level,
                                                       std::uint64_t& counter) {
    for (const ProjectItem& item : items) {
        if (++counter > project_workspace_max_entries) return fail(Kind::too_many_entries);
        if (const ProjectFolder* folder = item.folder()) {
            if (level > project_workspace_max_depth) return fail(Kind::too_deep);
            if (auto inner = check_items(folder->children, level + 1, counter); !inner) return inner;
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
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::expected<ProjectWorkspace, ProjectWorkspaceError> load_project_workspace(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return fail(Kind::io, ec.message());
    if (size > project_workspace_max_bytes) return fail(Kind::too_large);
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(Kind::io, std::strerror(errno));
    std::string text;
    text.resize(project_workspace_max_bytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return fail(Kind::io, "could not read the file");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > project_workspace_max_bytes) return fail(Kind::too_large);
    if (!is_valid_utf8(text)) return fail(Kind::io, "stream did not contain valid UTF-8");

    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) return fail(Kind::xml, fmt::format("{} at byte {}", parsed.description(), parsed.offset));
    if (has_doctype(document)) return fail(Kind::xml, "a document type declaration is not allowed");
    const pugi::xml_node root = document.document_element();
    if (local_name(root) != "NotepadPlus") return fail(Kind::invalid, "root element must be NotepadPlus");

    Reader reader(path.parent_path());
    ProjectWorkspace workspace;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element || local_name(child) != "Project") continue;
        if (auto counted = reader.count(); !counted) return std::unexpected(counted.error());
        const pugi::xml_attribute attribute = child.attribute("name");
        if (!attribute) return fail(Kind::invalid, "Project element needs a name attribute");
        auto name = validate_project_name(attribute.value());
        if (!name) return std::unexpected(name.error());
        auto items = reader.items(child, 0);
        if (!items) return std::unexpected(items.error());
        workspace.projects.push_back({std::move(*name), std::move(*items)});
    }
    workspace.path = path;
    workspace.dirty = false;
    return workspace;
}

std::expected<std::string, ProjectWorkspaceError> project_workspace_text(const std::vector<Project>& projects,
                                                                         const fs::path& target) {
    if (projects.size() > project_workspace_max_entries) return fail(Kind::too_many_entries);
    std::uint64_t counter = projects.size();
    for (const Project& project : projects) {
        if (auto checked = check_items(project.items, 1, counter); !checked) return std::unexpected(checked.error());
    }
    Writer writer{target.parent_path(), {}};
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NotepadPlus>\n";
    for (const Project& project : projects) {
        auto name = validate_project_name(project.name);
        if (!name || *name != project.name) return fail(Kind::invalid_name);
        writer.out += fmt::format("  <Project name=\"{}\">\n", escape_xml_text(project.name));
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
