/*
 * Runs find and replace over a folder or project files on a worker thread, so the window stays
 * usable. A command checks the dialog's values, asks first if it will replace, and gives start_run
 * a body that sends progress and one finished event through a channel; apply_file_search_event
 * shows them. Runs are numbered, and events not from the newest one are dropped. A replacement has
 * a second stage: changed files open in tabs are reloaded, and its report waits in pending_report
 * for the last reply. The channel comes from install_file_search_commands, which must precede the
 * first run.
 */
#include "search/file_search_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/settings/settings_normalize.hpp"
#include "search/find_window_commands.hpp"
#include "search/search_results_panel.hpp"
#include "sessions/project_panels.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

namespace fs = std::filesystem;

// A finished replacement waiting for the reloads of its open tabs.
struct PendingReplaceReport {
    ReplaceSummary summary;
    // Set for a folder run and empty for a project run; the report's wording is chosen by it.
    std::optional<fs::path> root;
    // Display paths of changed files whose tab kept its old text, with the error added where the
    // read could not be submitted.
    std::vector<std::string> not_refreshed;
    // Reloads in flight: request id, document and the revision it had when asked.
    struct Reload {
        std::uint64_t request = 0;
        DocumentId id = 0;
        // A clean tab whose revision differs from this after the reply has taken the new text.
        std::uint64_t revision = 0;
        fs::path path;
    };
    std::vector<Reload> reloads;
    std::size_t refreshed = 0;
};

// An event as the channel carries it: stamped with the run that sent it, so that nothing an earlier
// run sends late reaches a newer run's panel.
struct StampedFileSearchEvent {
    std::uint64_t run = 0;
    FileSearchEvent event;
};

// What a run's body sends through: each event leaves stamped with the run's number.
class FileSearchSender {
public:
    FileSearchSender(Sender<StampedFileSearchEvent> sender, std::uint64_t run)
        : sender_(std::move(sender)), run_(run) {}
    bool send(FileSearchEvent event) { return sender_.send(StampedFileSearchEvent{run_, std::move(event)}); }

private:
    Sender<StampedFileSearchEvent> sender_;
    std::uint64_t run_;
};

// What one find session keeps about its file runs: the channel, the newest worker with its cancel
// flag, and what a replacement still has to finish. A worker is given copies or shared pointers
// and does not reach into this object, so a lingering one may outlive it.
class FileSearchRuns {
public:
    FileSearchRuns() = default;
    FileSearchRuns(const FileSearchRuns&) = delete;
    FileSearchRuns& operator=(const FileSearchRuns&) = delete;
    // A run still going at exit is cancelled and given two seconds to end.
    ~FileSearchRuns() {
        // The flag is null between runs, because the finished event resets it.
        if (cancel) cancel->store(true);
        if (!worker.thread.joinable()) return;
        // The wait goes through the future because std::thread has no timed join; a plain join
        // could hold the exit for as long as one slow file takes.
        if (done.valid() && done.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
            worker.thread.join();
        } else if (lingering) {
            // Still inside a slow file: the program's lingering threads keep it until it ends.
            lingering->add(std::move(worker));
        }
    }

    // Empty until install_file_search_commands has run; start_run dereferences it.
    std::optional<Sender<StampedFileSearchEvent>> sender;
    std::unique_ptr<ResultStream<StampedFileSearchEvent>> stream;
    std::shared_ptr<std::atomic<bool>> cancel;  // of the running run
    std::uint64_t run = 0;                      // the newest run's number; older runs' events are dropped
    TrackedThread worker;
    // Becomes ready as the last step of the worker's body, so the thread can then be joined almost
    // at once.
    std::future<void> done;
    std::shared_ptr<LingeringThreads> lingering;
    // Canonical paths a running replacement may touch, held from its start until its report or
    // failure. The file commands get the same set as files_being_written.
    std::set<fs::path> replace_in_progress_paths;
    std::optional<PendingReplaceReport> pending_report;
    // Copied into a replacement when it starts, so a hook set during a run takes effect from the
    // next one.
    BeforeReplaceWrite before_write;
    // Copied at the start of each run and called on the worker thread, after the body has sent its
    // finished event and before done becomes ready.
    std::function<void()> after_run;
};

namespace {

// Quotes user text for the confirmation question, so that line breaks and control characters
// appear as escapes instead of altering the message. Works byte by byte; the bytes of multi-byte
// UTF-8 characters pass through unchanged.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// A worker's outcome as its finished event carries it: the summary, or the error's text.
template <class Summary>
std::expected<Summary, std::string> event_outcome(std::expected<Summary, FileSearchError>&& outcome) {
    if (outcome) return std::move(*outcome);
    return std::unexpected(file_search_error_text(outcome.error()));
}

// The query of the dialog, or the refusal as the status text.
std::optional<CompiledSearchQuery> file_query(FindAccess search) {
    // There are two ways to fail: the outer error is a query that could not be built and brings
    // its own text, while an empty inner value means there is nothing to find.
    auto query = build_find_query(find_dialog_values(search.session.cells));
    if (!query) {
        set_status_text(search.documents.cells, query.error());
        return std::nullopt;
    }
    if (!*query) {
        set_status_text(search.documents.cells, "Enter text to find");
        return std::nullopt;
    }
    return std::move(**query);
}

// Gives the dialog's folder in canonical form, which open_paths_in_folder needs for its
// comparison, or nothing with the reason in the status.
std::optional<fs::path> search_folder(FindAccess search) {
    std::string text = search.session.cells.search_directory.peek();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // For a text of space, /src, space, first is 1 and last is 4, so four characters are kept.
    // Text made of blanks alone has no first position and becomes empty.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const fs::path folder = text.empty() ? fs::path() : canonical_path_or_original(fs::path(text));
    std::error_code error;
    // The overload with an error code makes a folder that cannot be examined count as not a
    // directory instead of throwing.
    if (text.empty() || !fs::is_directory(folder, error)) {
        set_status_text(search.documents.cells,
                        fmt::format("Search folder does not exist: {}", text.empty() ? "" : display_path(folder)));
        return std::nullopt;
    }
    return folder;
}

using RunBody = std::function<void(FileSearchSender&, const std::atomic<bool>&)>;

// Starts the body on a thread of its own. The previous run's thread is never joined here: it is
// told to stop and handed to the program's lingering threads, which join it once it has ended, so
// a thread still finishing (or held inside a slow file) never holds the window.
bool start_run(FindAccess search, RunBody body, std::string_view what) {
    FileSearchRuns& runs = *search.session.file_runs;
    // Callers refuse a new run while one is marked as running, so this thread has normally sent
    // its finished event and is merely winding up.
    if (runs.worker.thread.joinable()) {
        if (runs.cancel) runs.cancel->store(true);
        // Threads that have ended are collected before another is added, so repeated searches do
        // not pile them up.
        runs.lingering->join_ended();
        runs.lingering->add(std::move(runs.worker));
    }
    // Each run has a flag of its own. Resetting a shared one would set a lingering worker going
    // again, and leaving it set would stop the new run at once.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    const std::uint64_t run = runs.run + 1;
    auto started =
        spawn_tracked_thread("qm-file-search", [body = std::move(body), sender = FileSearchSender(*runs.sender, run),
                                                cancel, finished, after = runs.after_run](std::stop_token) mutable {
            // The order matters: the body sends its finished event, then the hook runs, and the
            // promise comes last so that a ready future means nothing is left to do.
            body(sender, *cancel);
            if (after) after();
            finished->set_value();
        });
    if (!started) {
        set_status_text(search.documents.cells, fmt::format("Could not start {}: {}", what, started.error()));
        return false;
    }
    // Stored after the thread exists, so a failed start leaves the old number in force. Events the
    // worker has sent by now are compared with it later, on the window thread, which is still busy
    // here.
    runs.run = run;
    runs.worker = std::move(*started);
    runs.done = std::move(done);
    runs.cancel = std::move(cancel);
    // The finished event clears this, not the end of the thread, so a body has to send one however
    // its work ends.
    search.session.cells.file_search_running.set(true);
    return true;
}

// Gathers the files of the ticked panels. none_chosen keeps nothing ticked apart from ticked
// panels without files, as the two get different messages. Choice i belongs to workspace i, so
// there must be at least as many workspaces as choices.
std::vector<fs::path> chosen_project_files(const FindSignals& cells, const ProjectPanels* projects, bool& none_chosen) {
    const auto choices = cells.project_panel_choices.peek();
    std::vector<fs::path> files;
    none_chosen = true;
    // Without project panels none_chosen stays true, and the user is told to select one.
    if (!projects) return files;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (!choices[i]) continue;
        none_chosen = false;
        auto panel = collect_project_files(projects->workspaces[i].projects);
        files.insert(files.end(), std::make_move_iterator(panel.begin()), std::make_move_iterator(panel.end()));
    }
    return files;
}

// The dialog's query for a new run, or the refusal (a run already going, a bad query) as the status.
std::optional<CompiledSearchQuery> query_for_new_run(FindAccess search, std::string_view busy_text) {
    if (search.session.cells.file_search_running.peek()) {
        set_status_text(search.documents.cells, std::string(busy_text));
        return std::nullopt;
    }
    return file_query(search);
}

// The files of the chosen project panels, or the refusal (none chosen, no files) as the status.
std::optional<std::vector<fs::path>> project_run_files(FindAccess search, const ProjectPanels* projects) {
    bool none_chosen = true;
    std::vector<fs::path> paths = chosen_project_files(search.session.cells, projects, none_chosen);
    if (none_chosen) {
        set_status_text(search.documents.cells, "Select at least one project panel");
        return std::nullopt;
    }
    if (paths.empty()) {
        set_status_text(search.documents.cells, "The selected project panels contain no files");
        return std::nullopt;
    }
    return paths;
}

// Ends a replacement: releases the paths it held, then shows the totals and names the tabs that
// kept their old text. Reached directly when no tab needs a reload, otherwise after the last
// reply.
void report_replace_in_files(FindAccess search) {
    FileSearchRuns& runs = *search.session.file_runs;
    if (!runs.pending_report) return;
    // Taken out of the shared state before anything is shown, so a further call finds no report
    // and returns at once.
    PendingReplaceReport report = std::move(*std::exchange(runs.pending_report, std::nullopt));
    runs.replace_in_progress_paths.clear();
    search.files->files.files_being_written.clear();
    const std::string kind = report.root ? "Replace in Files" : "Replace in Projects";
    const ReplaceSummary& summary = report.summary;
    const char* suffix = summary.tally.cancelled ? " (cancelled)" : "";
    search.session.cells.file_search_status.set(replace_file_search_status(summary));
    // The query and hit list are empty on purpose: a replacement shows one title line with its
    // totals and no single matches.
    show_search_results(search, group_results_by_path(fmt::format("{} \u2014 {} replacements in {} files{}", kind,
                                                                  summary.replacements, summary.files_changed, suffix),
                                                      {}, {}));
    set_status_text(search.documents.cells, replace_finished_status(kind, summary, report.refreshed));
    if (report.not_refreshed.empty()) return;
    std::string text =
        "These tabs changed while replacement was running or could not be reloaded. Their in-memory contents were "
        "preserved:\n";
    // Names at most five tabs to keep the box short; with eight in the list, the first five
    // appear.
    for (std::size_t i = 0; i < report.not_refreshed.size() && i < 5; ++i) text += "\n" + report.not_refreshed[i];
    search.files->dialogs->show_message("Some open tabs were not refreshed", text, MessageLevel::warning);
}

// Called after each file reply: the report follows the last reload of the replacement.
void settle_replace_reloads(FindAccess search) {
    FileSearchRuns& runs = *search.session.file_runs;
    if (!runs.pending_report) return;
    PendingReplaceReport& report = *runs.pending_report;
    const auto& pending = search.files->files.pending;
    // Counts and removes in one pass. Take a reload asked for at revision 12: while its request is
    // pending it stays; once answered, a clean tab at 13 counts as refreshed, and a tab that is
    // dirty, closed or still at 12 is listed as not refreshed.
    std::erase_if(report.reloads, [&](const PendingReplaceReport::Reload& reload) {
        if (pending.contains(reload.request)) return false;
        const DocumentEntry* entry = search.documents.store.find_document_entry(reload.id);
        // A reload changes the revision of a clean tab; a tab edited meanwhile was left alone.
        if (entry != nullptr && !entry->dirty && entry->text_revision != reload.revision) {
            ++report.refreshed;
        } else {
            report.not_refreshed.push_back(display_path(reload.path));
        }
        return true;
    });
    if (report.reloads.empty()) report_replace_in_files(search);
}

// Starts the second stage of a replacement. Each changed file that is open in a tab is either
// submitted for a reload or noted as not refreshed; changed files without a tab need nothing.
void finish_replacement(FindAccess search, ReplaceFinishedEvent event) {
    FileSearchRuns& runs = *search.session.file_runs;
    FindSignals& cells = search.session.cells;
    FileCommandState& files = *search.files;
    const std::string kind = event.root ? "Replace in Files" : "Replace in Projects";
    if (!event.outcome) {
        // No report follows a failure, so the paths are released here instead of in
        // report_replace_in_files.
        runs.replace_in_progress_paths.clear();
        files.files.files_being_written.clear();
        cells.file_search_status.set(kind + " failed");
        set_status_text(search.documents.cells, fmt::format("{} failed: {}", kind, event.outcome.error()));
        return;
    }
    PendingReplaceReport report{.summary = std::move(*event.outcome), .root = event.root};
    for (const fs::path& changed : report.summary.changed_files) {
        const fs::path path = canonical_path_or_original(changed);
        const auto id = search.documents.store.find_document_by_path(path);
        if (!id) continue;
        const DocumentEntry* entry = search.documents.store.find_document_entry(*id);
        // The tab may have been edited since the confirmation. A reload would overwrite that text,
        // so the tab is left as it is and named in the report.
        if (entry->dirty || document_is_read_only(search.documents, *id)) {
            report.not_refreshed.push_back(display_path(path));
            continue;
        }
        auto request = submit_file_read(files.files, path, detect_encoding_value,
                                        ReloadOperation{std::nullopt, *id, entry->text_revision});
        if (!request) {
            report.not_refreshed.push_back(fmt::format("{} ({})", display_path(path), request.error().message()));
            continue;
        }
        // Keeps the same revision that went into the request, for settle_replace_reloads to
        // compare with.
        report.reloads.push_back({*request, *id, entry->text_revision, path});
    }
    // Read before the report is moved away. The report has to be in pending_report on both paths,
    // because report_replace_in_files and the later file replies look for it there.
    const bool waiting = !report.reloads.empty();
    runs.pending_report = std::move(report);
    if (!waiting) {
        report_replace_in_files(search);
        return;
    }
    set_status_text(search.documents.cells, "Refreshing changed open files in the background\u2026");
}

void finish_search(FindAccess search, SearchFinishedEvent event) {
    FindSignals& cells = search.session.cells;
    if (!event.outcome) {
        cells.file_search_status.set("Search failed");
        set_status_text(search.documents.cells, event.outcome.error());
        return;
    }
    FileSearchSummary& summary = *event.outcome;
    const std::string kind = event.root ? "Find in Files" : "Find in Projects";
    // The three texts are made first, since the hits are then moved out of the summary they
    // describe.
    std::string title = file_search_results_title(kind, summary);
    const std::string done = file_search_done_text(summary);
    const std::string status = file_search_finished_status(kind, summary);
    show_search_results(search, group_results_by_path(std::move(title), std::move(event.query),
                                                      file_search_result_hits(std::move(summary.hits), event.root)));
    cells.file_search_status.set(done);
    set_status_text(search.documents.cells, status);
}

// The open documents inside the folder (at any depth with subfolders, else directly in it).
std::set<fs::path> open_paths_in_folder(const DocumentManager& store, const fs::path& folder, bool subfolders) {
    std::set<fs::path> targets;
    for (const DocumentEntry& entry : store.documents()) {
        // A document that has never been saved has no path and cannot be in the folder.
        if (!entry.path) continue;
        const fs::path path = canonical_path_or_original(*entry.path);
        const fs::path relative = path.lexically_relative(folder);
        // Against /a, the path /a/b/c.txt gives b/c.txt and is inside, while /ab/c.txt gives
        // ../ab/c.txt and is not; comparing the text prefix would confuse the two. An empty result
        // means no relative path exists.
        if (relative.empty() || *relative.begin() == ".." || relative.is_absolute()) continue;
        if (!subfolders && std::distance(relative.begin(), relative.end()) != 1) continue;
        targets.insert(path);
    }
    return targets;
}

// What a replacement needs, gathered before the question is asked, so that the run does what the
// question described. Either request is set, or paths and filters are used.
struct PreparedReplacement {
    CompiledSearchQuery query;
    std::string replacement;
    std::optional<FileSearchRequest> request;  // a folder run
    std::vector<fs::path> paths;               // a project run
    std::string filters;
    // Canonical paths to check for blocking tabs and to hold during the run: for a folder the open
    // documents inside it, for projects all the chosen files.
    std::set<fs::path> targets;
};

void start_file_replacement(FindAccess search, PreparedReplacement run) {
    FileCommandState& files = *search.files;
    if (!ensure_saving_allowed(files.host())) return;
    FileSearchRuns& runs = *search.session.file_runs;
    FindSignals& cells = search.session.cells;
    // query_for_new_run looks at the running flag alone. A replacement waiting for reloads has
    // cleared that flag but still owns its report and paths, which a second one would overwrite.
    if (cells.file_search_running.peek() || runs.pending_report) {
        set_status_text(search.documents.cells, "A file search or replacement is already running");
        return;
    }
    // These values are read out here because run is moved into the worker's body below.
    const bool folder = run.request.has_value();
    const std::size_t project_files = run.paths.size();
    std::set<fs::path> targets = run.targets;
    BeforeReplaceWrite hook = runs.before_write;
    const bool started = start_run(
        search,
        [run = std::move(run), hook = std::move(hook)](FileSearchSender& sender,
                                                       const std::atomic<bool>& cancel) mutable {
            const auto progress = [&](const FileSearchProgress& p) { (void)sender.send(ReplaceProgressEvent{p}); };
            std::expected<ReplaceSummary, FileSearchError> outcome =
                run.request ? replace_in_files(*run.request, run.query, run.replacement, cancel, progress, hook)
                            : replace_in_projects(std::move(run.paths), run.filters, run.query, run.replacement, cancel,
                                                  progress, hook);
            // The root travels with the outcome, so that finish_replacement can tell a folder run
            // from a project run.
            ReplaceFinishedEvent finished{run.request ? std::optional(run.request->root) : std::nullopt,
                                          event_outcome(std::move(outcome))};
            (void)sender.send(std::move(finished));
        },
        "Replace in Files");
    if (!started) return;
    // Marked only after a successful start: a run that never began sends no finished event, and
    // nothing would release the paths again.
    runs.replace_in_progress_paths = targets;
    files.files.files_being_written = std::move(targets);
    if (folder) {
        cells.file_search_status.set("Starting directory replacement\u2026");
        set_status_text(search.documents.cells, "Replacing matches in directory files\u2026");
    } else {
        cells.file_search_status.set(fmt::format("Starting project replacement across {} files\u2026", project_files));
        set_status_text(search.documents.cells, "Replacing matches in project files\u2026");
    }
}

// Refuses with a status and a box when an open tab in scope blocks the run, then asks.
bool confirm_replacement(FindAccess search, const std::set<fs::path>& targets, std::string_view kind,
                         std::string_view noun, const std::string& question) {
    // Besides testing, this shows the reason, so both calls below report a blocker in the same
    // way.
    const auto blocked = [&] {
        if (auto blocker = find_replacement_blocker(search.documents, targets, noun)) {
            set_status_text(search.documents.cells, *blocker);
            search.files->dialogs->show_message(fmt::format("{} blocked", kind), *blocker, MessageLevel::warning);
            return true;
        }
        return false;
    };
    if (blocked()) return false;
    const QuestionAnswer answer = search.files->dialogs->ask(
        Question{std::string(kind), question, QuestionButtons::yes_no, MessageLevel::warning});
    if (answer != QuestionAnswer::yes) return false;
    // The user may have edited a tab while the question was shown.
    return !blocked();
}

}  // namespace

FindSession::FindSession(AppState& state)
    : worker(state.handles.threads, state.handles.clock), file_runs(std::make_shared<FileSearchRuns>()) {
    // Shares the program's lingering threads, so a worker that outlasts the session still has an
    // owner to join it.
    file_runs->lingering = state.handles.lingering_threads;
}

FileSearchRuns& file_search_runs(AppState& state) { return *find_session(state).file_runs; }

void set_before_replace_write(FindAccess search, BeforeReplaceWrite hook) {
    search.session.file_runs->before_write = std::move(hook);
}

void set_after_file_search_run(FindAccess search, std::function<void()> hook) {
    search.session.file_runs->after_run = std::move(hook);
}

// Stays true after a replacement's worker has ended, for as long as reloads of its tabs are
// awaited.
bool file_search_busy(FindAccess search) {
    return search.session.cells.file_search_running.peek() || search.session.file_runs->pending_report.has_value();
}

// Copies the dialog's filters into the settings. The excluded folders are normalized and written
// back to the dialog, so the field, the settings and the run agree. Writing the settings out is
// left to the caller.
FileSearchPreferences store_file_search_filters(FindSignals& cells, Settings& settings) {
    FileSearchPreferences preferences{cells.search_excluded_folders.peek(), cells.respect_gitignore.peek(),
                                      cells.skip_binary_files.peek()};
    normalize_excluded_folders(preferences.excluded_folders);
    cells.search_excluded_folders.set(preferences.excluded_folders);
    settings.file_search = preferences;
    return preferences;
}

// Terms and filters are stored ahead of the checks, so they are remembered even when the search is
// then refused.
void start_find_in_files(FindAccess search) {
    remember_search_terms(search, false);
    const FileSearchPreferences preferences =
        store_file_search_filters(search.session.cells, search.handles.settings.settings);
    persist_settings_and_report({search.handles, search.documents.cells});
    FindSignals& cells = search.session.cells;
    auto query = query_for_new_run(search, "A file search is already running");
    if (!query) return;
    const auto folder = search_folder(search);
    if (!folder) return;
    FileSearchRequest request =
        new_file_search_request(*folder, cells.search_filters.peek(), cells.search_subfolders.peek(), preferences);
    // Made now, because the dialog's fields may change before the results are shown.
    SearchResultsQuery results_query =
        make_search_request(search.session.cells, fmt::format("directory {}", display_path(*folder)));
    const bool started = start_run(
        search,
        [request = std::move(request), query = std::move(*query), results_query = std::move(results_query)](
            FileSearchSender& sender, const std::atomic<bool>& cancel) mutable {
            auto outcome = find_in_files(request, query, cancel, [&](const FileSearchProgress& p) {
                (void)sender.send(SearchProgressEvent{p});
            });
            SearchFinishedEvent finished{request.root, std::move(results_query), event_outcome(std::move(outcome))};
            (void)sender.send(std::move(finished));
        },
        "file search");
    // start_run has already put the reason in the status, and the texts below would replace it.
    if (!started) return;
    cells.file_search_status.set("Starting search\u2026");
    set_status_text(search.documents.cells, "Searching files\u2026");
}

// Searches the files of the ticked project panels. The excluded-folder and binary settings are not
// read here; just the file filters go along. The finished event carries no root, which selects the
// project wording.
void start_find_in_projects(FindAccess search, const ProjectPanels* projects) {
    remember_search_terms(search, false);
    FindSignals& cells = search.session.cells;
    auto query = query_for_new_run(search, "A file search is already running");
    if (!query) return;
    auto chosen = project_run_files(search, projects);
    if (!chosen) return;
    std::vector<fs::path> paths = std::move(*chosen);
    // Counted before the list is moved into the worker's body.
    const std::size_t count = paths.size();
    SearchResultsQuery results_query = make_search_request(cells, "selected project panels");
    const bool started = start_run(
        search,
        [paths = std::move(paths), filters = cells.search_filters.peek(), query = std::move(*query),
         results_query = std::move(results_query)](FileSearchSender& sender, const std::atomic<bool>& cancel) mutable {
            auto outcome = find_in_projects(std::move(paths), filters, query, cancel, [&](const FileSearchProgress& p) {
                (void)sender.send(SearchProgressEvent{p});
            });
            SearchFinishedEvent finished{std::nullopt, std::move(results_query), event_outcome(std::move(outcome))};
            (void)sender.send(std::move(finished));
        },
        "file search");
    if (!started) return;
    cells.file_search_status.set(fmt::format("Starting project search across {} files\u2026", count));
    set_status_text(search.documents.cells, "Searching project files\u2026");
}

// Only asks the worker to stop. The run still counts as running until its finished event arrives,
// so a new one is refused until then. Once a replacement has come to its reloads there is nothing
// left to cancel.
void cancel_file_search(FindAccess search) {
    FileSearchRuns& runs = *search.session.file_runs;
    if (!runs.cancel || !search.session.cells.file_search_running.peek()) {
        set_status_text(search.documents.cells, "No file search or replacement is running");
        return;
    }
    runs.cancel->store(true);
    search.session.cells.file_search_status.set("Cancelling\u2026");
    set_status_text(search.documents.cells, "Cancelling file operation\u2026");
}

void choose_search_folder(FindAccess search) {
    std::error_code error;
    const fs::path current(search.session.cells.search_directory.peek());
    // The picker gets a starting folder only if the field names an existing one; a half-typed path
    // is left out.
    const std::optional<fs::path> start =
        !current.empty() && fs::is_directory(current, error) ? std::optional(current) : std::nullopt;
    if (auto chosen = search.files->dialogs->ask_folder("Choose folder to search", start)) {
        search.session.cells.search_directory.set(chosen->string());
    }
}

// Returns the message for the first open tab that stands in the way, or nothing. Tab paths are
// made canonical before the lookup, so targets must hold canonical paths too. A tab that is both
// unsaved and read-only gets the message about unsaved text.
std::optional<std::string> find_replacement_blocker(DocumentAccess documents, const std::set<fs::path>& targets,
                                                    std::string_view noun) {
    for (const DocumentEntry& entry : documents.store.documents()) {
        if (!entry.path || !targets.contains(canonical_path_or_original(*entry.path))) continue;
        if (entry.dirty) {
            return fmt::format("Save or close the unsaved {} before replacing: {}", noun, display_path(*entry.path));
        }
        if (document_is_read_only(documents, entry.id)) {
            return fmt::format("Make this open {} tab editable or close it before replacing: {}", noun,
                               display_path(*entry.path));
        }
    }
    return std::nullopt;
}

// Prepares the whole run, then asks, then starts it. Nothing is marked as being written until
// start_file_replacement has a running worker, so each earlier return can simply leave.
void replace_in_files_command(FindAccess search) {
    remember_search_terms(search, true);
    const FileSearchPreferences preferences =
        store_file_search_filters(search.session.cells, search.handles.settings.settings);
    persist_settings_and_report({search.handles, search.documents.cells});
    FindSignals& cells = search.session.cells;
    auto query = query_for_new_run(search, "A file search or replacement is already running");
    if (!query) return;
    const auto folder = search_folder(search);
    if (!folder) return;
    const bool subfolders = cells.search_subfolders.peek();
    // The two empty members are the path list and filters of a project run; a folder run has its
    // filters inside the request.
    PreparedReplacement run{std::move(*query),
                            cells.replace_text.peek(),
                            new_file_search_request(*folder, cells.search_filters.peek(), subfolders, preferences),
                            {},
                            {},
                            open_paths_in_folder(search.documents.store, *folder, subfolders)};
    const std::string question = fmt::format(
        "Replace every match for {} with {} in {} ({}, filtered by {}, excluding folders {}, {}, {})?\n\nA +filter "
        "deliberately overrides path exclusions and default binary classification, but never size or I/O bounds. "
        "Changed files are written atomically and this multi-file operation cannot be undone as one step. Clean "
        "open tabs will be refreshed.",
        quoted_text(cells.find_text.peek()), quoted_text(run.replacement), display_path(*folder),
        subfolders ? "including all subfolders" : "without subfolders", quoted_text(cells.search_filters.peek()),
        quoted_text(preferences.excluded_folders),
        preferences.respect_gitignore ? "respecting nested .gitignore rules" : "without .gitignore rules",
        preferences.skip_binary_files ? "skipping binary files" : "including binary-classified files");
    if (!confirm_replacement(search, run.targets, "Replace in Files", "directory search file", question)) {
        // A refusal means either a blocker or a no. The blocker's text is already in the status
        // and should stay, so the cancelled wording is set only when no tab blocks.
        if (!find_replacement_blocker(search.documents, run.targets, "directory search file")) {
            set_status_text(search.documents.cells, "Directory replacement cancelled");
        }
        return;
    }
    start_file_replacement(search, std::move(run));
}

// Like the folder command, but the scope is a fixed list of files, so the targets can be worked
// out from the list itself.
void replace_in_projects_command(FindAccess search, const ProjectPanels* projects) {
    remember_search_terms(search, true);
    FindSignals& cells = search.session.cells;
    auto query = query_for_new_run(search, "A file search or replacement is already running");
    if (!query) return;
    auto chosen = project_run_files(search, projects);
    if (!chosen) return;
    std::vector<fs::path> paths = std::move(*chosen);
    // A file may be in more than one chosen panel. unique drops only equal neighbours, hence the
    // sort: b, a, b becomes a, b, b and then a, b. The question then gives the number of distinct
    // paths.
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::set<fs::path> targets;
    // Paths with the same canonical form share one target, so this set can be smaller than the
    // list.
    for (const fs::path& path : paths) targets.insert(canonical_path_or_original(path));
    // The missing request is what makes the worker take the project branch.
    PreparedReplacement run{std::move(*query), cells.replace_text.peek(),   std::nullopt,
                            std::move(paths),  cells.search_filters.peek(), std::move(targets)};
    const std::string question = fmt::format(
        "Replace every match for {} with {} in the selected project panels ({} project files, filtered by {})?\n\n"
        "Changed files are written atomically and this multi-file operation cannot be undone as one step. Clean "
        "open tabs will be refreshed.",
        quoted_text(cells.find_text.peek()), quoted_text(run.replacement), run.paths.size(), quoted_text(run.filters));
    if (!confirm_replacement(search, run.targets, "Replace in Projects", "project file", question)) {
        if (!find_replacement_blocker(search.documents, run.targets, "project file")) {
            set_status_text(search.documents.cells, "Project replacement cancelled");
        }
        return;
    }
    start_file_replacement(search, std::move(run));
}

// Applies one event of the newest run on the window thread. Progress just changes the status line;
// a finished event first ends the run and then shows its outcome.
void apply_file_search_event(FindAccess search, FileSearchEvent event) {
    FindSignals& cells = search.session.cells;
    if (const auto* progress = std::get_if<SearchProgressEvent>(&event)) {
        cells.file_search_status.set(file_search_progress_text(progress->progress, "matches"));
        return;
    }
    if (const auto* progress = std::get_if<ReplaceProgressEvent>(&event)) {
        cells.file_search_status.set(file_search_progress_text(progress->progress, "replacements"));
        return;
    }
    FileSearchRuns& runs = *search.session.file_runs;
    // Cleared before the outcome is handled, so a failed search or replacement also leaves the
    // dialog ready for another run.
    cells.file_search_running.set(false);
    runs.cancel.reset();
    if (auto* finished = std::get_if<SearchFinishedEvent>(&event)) {
        finish_search(search, std::move(*finished));
    } else {
        finish_replacement(search, std::move(std::get<ReplaceFinishedEvent>(event)));
    }
}

void install_file_search_commands(AppState& state) {
    FindSignals& cells = find_cells(state);
    const FileSearchPreferences& preferences = state.handles.settings.settings.file_search;
    std::error_code error;
    // With the error code an unreadable working directory does not throw; the folder field then
    // starts empty.
    const fs::path current = fs::current_path(error);
    batch([&] {
        cells.search_directory.set(error ? std::string() : current.string());
        cells.search_excluded_folders.set(preferences.excluded_folders);
        cells.respect_gitignore.set(preferences.respect_gitignore);
        cells.skip_binary_files.set(preferences.skip_binary_files);
    });
    // The sender stays with the session for all its runs, and each run sends through a copy
    // stamped with its own number.
    FileSearchRuns& runs = file_search_runs(state);
    auto [sender, receiver] = make_channel<StampedFileSearchEvent>(unbounded);
    runs.sender.emplace(std::move(sender));
    runs.stream = std::make_unique<ResultStream<StampedFileSearchEvent>>(
        state.handles.threads, "quillmark-results-file-search", "file search result stream", std::move(receiver),
        [&state](StampedFileSearchEvent stamped) {
            // A run that was replaced says nothing more.
            if (stamped.run != file_search_runs(state).run) return;
            apply_file_search_event(state, std::move(stamped.event));
        });
    // This hook brings a waiting replacement report to its end, since each file reply checks the
    // open reloads again. It is set only if the file commands exist already, so they have to be
    // built before this call.
    if (state.file_commands) {
        file_commands(state).after_file_reply = [&state] { settle_replace_reloads(state); };
    }
}

}  // namespace quillmark::app
