// qm-inspect workspace index ROOT...: indexes the roots as the window does and prints, per root,
// {"root","items","skipped","limit_reached","errors"} then its entries in entry order
// {"path","kind"}, and last {"report"} as the status bar shows it; a failing run prints only
// {"error"}, exit 1.
// qm-inspect workspace rows [--filter TEXT] [--limit N] [--expand REL]... ROOT...: indexes, expands
// every root and REL under each, then prints the visible rows {"row":"root","root"} or
// {"row":"entry","path","kind"}.
// qm-inspect project read FILE | project write IN OUT | project import DIR OUT: the project
// workspace reader, writer and directory import; errors on standard error, exit 1.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "inspect.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/project_workspace/project_tree.hpp"
#include "quillmark/project_workspace/project_workspace.hpp"
#include "quillmark/workspace/workspace_rows.hpp"
#include "quillmark/workspace/workspace_state.hpp"

namespace fs = std::filesystem;

namespace quillmark::inspect {

namespace {

// Indexes workspace folders and lists their contents, and reads, writes and imports project files.
// Both workspace commands fill a model through index_roots, which runs the indexing on a second
// thread and applies its events on the calling one, and then print from that model. The project
// commands load or import a structure and either print it as flat lines or write it to a file.
// Workspace failures are printed as JSON on standard output, project failures as text on standard
// error; both return 1.
void print_line(const nlohmann::ordered_json& line) {
    std::puts(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Runs one indexing run to its end on its own thread, applied to the model as the window does.
std::optional<std::string> index_roots(WorkspaceModel& model, const std::vector<fs::path>& roots) {
    WorkspaceEffects effects = set_workspace_roots(model, roots);
    // Without a run there is nothing to index, so no thread is started and the report stays empty.
    if (!effects.run) return std::nullopt;
    auto [sender, receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    // The sender is moved into the thread, so this function keeps no sending end of the channel.
    // The loop below ends when recv yields no further event.
    std::thread thread(run_workspace_indexing, effects.run->roots, effects.run->cancel, effects.run->generation,
                       std::move(sender));
    std::optional<std::string> report;
    while (auto event = receiver.recv()) {
        const WorkspaceEffects applied = apply_workspace_index_event(model, std::move(*event), {});
        // An event without a report leaves the earlier one in place, so the function returns the
        // last report that was given.
        if (applied.report) report = applied.report;
    }
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program.
    thread.join();
    return report;
}

std::string kind_text(bool is_file) { return is_file ? "file" : "folder"; }

int workspace_index(std::span<const std::string> arguments) {
    if (arguments.empty()) {
        std::fputs("usage: qm-inspect workspace index ROOT...\n", stderr);
        return 2;
    }
    WorkspaceModel model;
    const auto report = index_roots(model, {arguments.begin(), arguments.end()});
    // Failure is recognised by this exact status text in the model, here and in workspace_rows. If
    // the wording changes where it is set, both comparisons must change with it.
    if (model.status == "Workspace failed") {
        print_line({{"error", report.value_or("")}});
        return 1;
    }
    for (const WorkspaceRootIndex& record : model.index) {
        print_line({{"root", plain_display_text(record.root)},
                    {"items", record.item_count},
                    {"skipped", record.skipped_count},
                    {"limit_reached", record.limit_reached},
                    {"errors", record.errors.size()}});
        for (const WorkspaceEntry& entry : record.entries) {
            print_line({{"path", plain_display_text(entry.relative_path)}, {"kind", kind_text(entry.is_file)}});
        }
    }
    print_line({{"report", report.value_or("")}});
    return 0;
}

// Options and roots may be mixed in any order, because the words are sorted first and the model is
// built afterwards. Filter and limit affect just the listing; the roots are indexed in the same
// way whatever their values.
int workspace_rows(std::span<const std::string> arguments) {
    std::string filter;
    std::size_t limit = workspace_row_limit;
    std::vector<fs::path> expand, roots;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool valued = word == "--filter" || word == "--limit" || word == "--expand";
        // Checking once that a value follows lets the branches below advance i without a test of
        // their own. "--limit" as the last word ends here with exit code 2.
        if (valued && i + 1 >= arguments.size()) {
            std::fprintf(stderr, "bad option %s\n", word.c_str());
            return 2;
        }
        if (word == "--filter") {
            filter = arguments[++i];
        } else if (word == "--limit") {
            const auto number = parse_number<std::size_t>(arguments[++i]);
            if (!number) {
                std::fputs("bad option --limit\n", stderr);
                return 2;
            }
            limit = *number;
        } else if (word == "--expand") {
            // Collected for later, since an --expand applies to the roots named after it as well
            // as to those before it.
            expand.emplace_back(arguments[++i]);
        } else {
            roots.emplace_back(word);
        }
    }
    if (roots.empty()) {
        std::fputs("usage: qm-inspect workspace rows [--filter TEXT] [--limit N] [--expand REL]... ROOT...\n", stderr);
        return 2;
    }
    WorkspaceModel model;
    const auto report = index_roots(model, roots);
    if (model.status == "Workspace failed") {
        print_line({{"error", report.value_or("")}});
        return 1;
    }
    // Takes the roots from the model, not from the arguments, so that the keys match the paths the
    // model holds. The empty relative path stands for the root itself. Roots A and B with
    // "--expand src" insert four pairs: A with the empty path, A with src, B with the empty path,
    // and B with src.
    for (const fs::path& root : model.roots) {
        model.expanded.insert({root, {}});
        for (const fs::path& relative : expand) model.expanded.insert({root, relative});
    }
    for (const WorkspaceRow& row : list_visible_workspace_entries(model.index, model.expanded, filter, limit)) {
        // A row without an index is the line of the root itself. Otherwise the index is a position
        // in the entries of that root's record, not in the list of visible rows.
        if (!row.index) {
            print_line({{"row", "root"}, {"root", plain_display_text(row.root)}});
            continue;
        }
        const WorkspaceEntry& entry = find_workspace_record(model.index, row.root)->entries[*row.index];
        print_line(
            {{"row", "entry"}, {"path", plain_display_text(entry.relative_path)}, {"kind", kind_text(entry.is_file)}});
    }
    return 0;
}

// Prints a folder before its children and recurses with depth + 1, so order and depth together
// describe the tree. A file in a top-level folder has depth 2, as the project is 0 and the folder
// 1. An empty folder still gets its own line.
void print_items(const std::vector<ProjectItem>& items, std::size_t depth) {
    for (const ProjectItem& item : items) {
        if (const ProjectFolder* folder = item.folder()) {
            print_line({{"kind", "folder"}, {"name", folder->name}, {"depth", depth}});
            print_items(folder->children, depth + 1);
        } else {
            // The lossy conversion lets a path that is not valid UTF-8 be printed too.
            print_line({{"kind", "file"}, {"path", utf8_lossy(item.file()->path())}, {"depth", depth}});
        }
    }
}

int report_error(const ProjectWorkspaceError& error) {
    std::fprintf(stderr, "%s\n", project_error_text(error).c_str());
    return 1;
}

int project_read(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect project read FILE\n", stderr);
        return 2;
    }
    // The file is loaded completely before the first line is printed, so a failed load leaves
    // standard output empty.
    const auto workspace = load_project_workspace(arguments[0]);
    if (!workspace) return report_error(workspace.error());
    for (const Project& project : workspace->projects) {
        print_line({{"kind", "project"}, {"name", project.name}, {"depth", 0}});
        print_items(project.items, 1);
    }
    return 0;
}

// Passes the projects through the loaded structure, so OUT is written anew from it and is not a
// byte copy of IN. OUT is not touched if IN fails to load.
int project_write(std::span<const std::string> arguments) {
    if (arguments.size() != 2) {
        std::fputs("usage: qm-inspect project write IN OUT\n", stderr);
        return 2;
    }
    const auto workspace = load_project_workspace(arguments[0]);
    if (!workspace) return report_error(workspace.error());
    if (auto written = write_project_workspace(workspace->projects, arguments[1]); !written) {
        return report_error(written.error());
    }
    return 0;
}

int project_import(std::span<const std::string> arguments) {
    if (arguments.size() != 2) {
        std::fputs("usage: qm-inspect project import DIR OUT\n", stderr);
        return 2;
    }
    std::uint64_t counter = 0;
    auto imported = import_project_directory(arguments[0], counter);
    if (!imported) return report_error(imported.error());
    // The writer takes a list of projects, so the imported content is wrapped in a single one
    // named "Import".
    std::vector<Project> projects{{"Import", {std::move(*imported)}}};
    if (auto written = write_project_workspace(projects, arguments[1]); !written) return report_error(written.error());
    return 0;
}

// The && operators fix the order of registration, and a call that returned false would keep the
// ones after it from running.
const bool registered =
    register_subcommand("workspace index", "ROOT...", workspace_index) &&
    register_subcommand("workspace rows", "[--filter TEXT] [--limit N] [--expand REL]... ROOT...", workspace_rows) &&
    register_subcommand("project read", "FILE", project_read) &&
    register_subcommand("project write", "IN OUT", project_write) &&
    register_subcommand("project import", "DIR OUT", project_import);

}  // namespace

}  // namespace quillmark::inspect
