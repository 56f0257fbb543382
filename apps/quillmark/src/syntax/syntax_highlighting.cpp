#include "syntax/syntax_highlighting.hpp"

#include <QMenu>

#include <algorithm>
#include <utility>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_indentation.hpp"
#include "quillmark/base/free_memory.hpp"
#include "quillmark/reactive/effect.hpp"
#include "quillmark/search/find_commands.hpp"
#include "quillmark/syntax/language_resolution.hpp"
#include "quillmark/ui/translations.hpp"
#include "syntax/language_menu.hpp"
#include "widgets/style_binding.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

constexpr std::string_view unavailable_prefix = "Syntax analysis unavailable: ";
constexpr std::string_view warning_prefix = "Syntax analysis warning: ";

Theme editor_theme(const Settings& settings) { return settings.editor.theme; }

EditorViewOptions view_options_from(const Settings& settings, const AppSignals& cells) {
    EditorViewOptions options;
    options.dark_theme = settings.editor.theme == Theme::dark;
    options.font_size = zoomed_font_size(settings.editor.font_size, cells.editor_zoom.peek());
    options.tab_width = settings.editor.tab_width;
    options.display = settings.editor;
    return options;
}

// Large documents find links only when the performance preferences allow it.
UrlPreferences link_options_for(SyntaxAccess access, DocumentId id) {
    UrlPreferences options = access.settings.url;
    const DocumentEntry* entry = access.store.find_document_entry(id);
    if (entry && entry->large_file && !access.settings.performance.allow_clickable_links) options.enabled = false;
    return options;
}

// Brings every document's styling options up to the settings; restyles those whose look changed
// and analyses again those whose link options changed.
void follow_settings(SyntaxAccess access) {
    SyntaxStyleTable& table = access.syntax->styles();
    const Theme theme = editor_theme(access.settings);
    const bool theme_changed = table.theme() != theme;
    if (theme_changed) table.reset(theme);
    // The styles that follow the plain text font are defined again when its size changes.
    const EditorFont font = editor_font(access.settings.editor.font_size);
    const bool font_changed = std::exchange(access.syntax->defined_font, font) != font;
    std::vector<DocumentId> relink;
    std::vector<DocumentId> restyle;
    std::vector<DocumentId> ids;
    for (const auto& entry : access.views.parts()) ids.push_back(entry.first);
    for (const DocumentId id : ids) {
        DocumentWindowParts* parts = access.views.find(id);
        DocumentSyntaxState& syntax = parts->styling.syntax;
        const std::uint64_t before = syntax.revision();
        syntax.set_style_overrides(access.settings.styles.overrides);
        syntax.set_view_options(view_options_from(access.settings, access.cells));
        const UrlPreferences links = link_options_for(access, id);
        if (!(syntax.clone_link_options() == links)) {
            syntax.set_link_options(links);
            relink.push_back(id);
        }
        if (theme_changed || syntax.revision() != before) restyle.push_back(id);
        if (theme_changed || font_changed) {
            for (const auto& view : parts->views) {
                if (view) define_syntax_styles(access, *view);
            }
        }
    }
    for (const DocumentId id : restyle) restyle_document(access, id);
    for (const DocumentId id : relink) request_syntax_update(access, id, std::nullopt);
}

}  // namespace

SyntaxHighlighting::SyntaxHighlighting(AppState& state, const Clock& clock)
    : user_language_files(system_open_files_dialog(state)), clock_(clock) {
    auto [mailbox, taker] = make_request_mailbox<DocumentId, SyntaxJob>();
    mailbox_.emplace(std::move(mailbox));
    auto [sender, receiver] = make_channel<SyntaxResult>(0);
    // std::function needs a copyable body; the worker's ends travel in a shared holder.
    struct WorkerEnds {
        SyntaxTaker taker;
        Sender<SyntaxResult> results;
    };
    auto ends = std::make_shared<WorkerEnds>(WorkerEnds{std::move(taker), std::move(sender)});
    ThreadGroup& threads = state.handles.threads;
    start_worker_or_exit(threads, std::string(syntax_thread_name), "syntax worker",
                         [ends, &clock](std::stop_token stop) mutable {
                             run_syntax_worker(ends->taker, std::move(ends->results), clock, stop);
                             ends.reset();
                         });
    auto [leftover_sender, leftover_receiver] = make_channel<SyntaxLeftovers>(0);
    leftovers_.emplace(std::move(leftover_sender));
    auto release_end = std::make_shared<Receiver<SyntaxLeftovers>>(std::move(leftover_receiver));
    start_worker_or_exit(threads, std::string(syntax_release_thread_name), "syntax release worker",
                         [release_end](std::stop_token stop) mutable {
                             const std::stop_callback close_on_stop(stop, release_end->closer());
                             while (auto leftovers = release_end->recv()) {
                                 const bool large = leftovers->result.text.size() >= shown_first_bytes &&
                                                    !leftovers->result.mended_lines;
                                 leftovers.reset();
                                 // What a large text's spans held goes back to the system.
                                 if (large) release_free_memory();
                             }
                             release_end.reset();
                         });
    styles_.reset(editor_theme(state.handles.settings.settings));
    styles_.on_allocate = [&state, this](int number, const TextLook& look) {
        const EditorFont font = editor_font(state.handles.settings.settings.editor.font_size);
        for (const auto& [id, parts] : state.document_views().parts()) {
            for (const auto& view : parts.views) {
                if (!view) continue;
                define_syntax_style(*view, number, look, styles_.theme(), font);
                // A style of its own family or size may be the view's tallest font.
                apply_editor_line_height(*view);
            }
        }
    };
    results_ = std::make_unique<ResultStream<SyntaxResult>>(
        threads, std::string(syntax_results_thread_name), "syntax result stream", std::move(receiver),
        [&state](SyntaxResult result) { syntax_results_effect(state, std::move(result)); });
    // Results of many documents at once (a long list opened) bring the panels up to date once.
    results_->handle_in_runs([](const SyntaxResult&) { return true; });
}

SyntaxHighlighting::~SyntaxHighlighting() = default;

void SyntaxHighlighting::release(SyntaxLeftovers leftovers) {
    if (leftovers_) (void)leftovers_->send(std::move(leftovers));
}

void install_syntax_highlighting(AppState& state, const Clock& clock, const std::vector<QMenu*>& menu_bar) {
    state.syntax = std::make_unique<SyntaxHighlighting>(state, clock);
    state.syntax->document_changes = state.events.document_changed.subscribe(
        DocumentChangeStage::syntax,
        [&state](DocumentId id, const TextChange& change) { request_syntax_update_for_change(state, id, change); });
    DocumentViewStore& views = state.document_views();
    views.add_view_preparation([&state](EditorView& view) { attach_syntax_styling(state, view); });
    if (QWidget* window = state.main_window.data()) {
        bind_effect(*window, [&state] {
            (void)state.cells().settings_revision.get();
            (void)state.cells().editor_zoom.get();
            if (state.syntax) follow_settings(state);
        });
    }
    if (QMenu* language = menu_titled(menu_bar, "Language")) install_language_menu(*language, state);
}

namespace {

// Resolves and stores the document's language; true when it changed.
bool resolve_and_store_language(const Settings& settings, DocumentEntry& entry, DocumentWindowParts& parts) {
    ResolvedLanguage resolved;
    // Large documents stay plain text, whatever their name or a chosen language says.
    if (!entry.large_file) {
        resolved = resolve_document_language(entry.path, settings.user_languages, entry.language_override);
    }
    // The override becomes the name it matched, or goes when the language came from the path.
    entry.language_override = resolved.name;
    DocumentSyntaxState& syntax = parts.styling.syntax;
    std::optional<UserLanguage>& user_language = parts.styling.requests.user_language;
    if (syntax.document_language().language == resolved.language && user_language == resolved.user_language) {
        return false;
    }
    (void)syntax.set_document_language(resolved.language);
    user_language = std::move(resolved.user_language);
    return true;
}

// The lines the document's views show, in order; a view not laid out yet shows the top of the text.
std::vector<std::pair<std::size_t, std::size_t>> shown_document_lines(DocumentWindowParts& parts) {
    constexpr std::size_t first_screen = 200;
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    if (!parts.buffer->loading()) {
        for (const auto& view : parts.views) {
            if (view && view->isVisible()) lines.push_back(visible_document_lines(*view));
        }
    }
    if (lines.empty()) lines.emplace_back(0, first_screen);
    std::ranges::sort(lines);
    return lines;
}

}  // namespace

void detect_document_language_again(SyntaxAccess access, EditorAccess editor, DocumentId id) {
    DocumentWindowParts* parts = access.views.find(id);
    DocumentEntry* entry = access.store.find_document_entry(id);
    if (!parts || !entry) return;
    if (resolve_and_store_language(access.settings, *entry, *parts)) restyle_document(access, id);
    apply_document_indentation(editor, id);
    request_syntax_update(access, id, std::nullopt);
}

void begin_document_syntax(SyntaxAccess access, EditorAccess editor, DocumentId id) {
    DocumentWindowParts* parts = access.views.find(id);
    DocumentEntry* entry = access.store.find_document_entry(id);
    if (!parts || !entry) return;
    (void)resolve_and_store_language(access.settings, *entry, *parts);
    apply_document_indentation(editor, id);
    DocumentSyntaxState& syntax = parts->styling.syntax;
    syntax.set_view_options(view_options_from(access.settings, access.cells));
    syntax.set_style_overrides(access.settings.styles.overrides);
    syntax.set_link_options(link_options_for(access, id));
    request_syntax_update(access, id, std::nullopt);
}

void request_syntax_update(SyntaxAccess access, DocumentId id, std::optional<std::vector<TextDelta>> edits) {
    if (!access.syntax) return;
    DocumentWindowParts* parts = access.views.find(id);
    if (!parts || !access.store.find_document_entry(id)) return;
    DocumentSyntaxRequests& requests = parts->styling.requests;
    const DocumentSyntaxState& syntax = parts->styling.syntax;
    const bool delayed = edits.has_value();
    const LanguageId language = syntax.document_language().language;
    UrlPreferences links = syntax.clone_link_options();
    // Counted before the skip, so a result in flight for the older text is refused on arrival.
    const std::uint64_t generation = requests.generation->fetch_add(1) + 1;
    if (syntax_edit_can_be_skipped(delayed, language, requests.user_language.has_value(), syntax.hidden_line_count(),
                                   links)) {
        return;
    }
    SyntaxJob job;
    job.link_options = std::move(links);
    job.user_language = requests.user_language;
    job.edits = std::move(edits);
    job.generation_counter = requests.generation;
    job.text = parts->buffer->rope();
    job.link_cache = requests.link_cache;
    job.parse_cache = requests.parse_cache;
    job.shown_lines = shown_document_lines(*parts);
    job.document = id;
    job.generation = generation;
    job.delayed = delayed;
    job.language = language;
    post_syntax_job(access.syntax->mailbox(), std::move(job), access.syntax->clock());
}

void expect_batch_edit(SyntaxAccess access, DocumentId id, const DocumentEdit& edit) {
    DocumentWindowParts* parts = access.views.find(id);
    if (!parts || !access.syntax || edit.replaced.empty()) return;
    DocumentSyntaxRequests::Batch batch{edit.start, edit.end - edit.start, edit.text.size(), false, {}};
    batch.edits.reserve(edit.replaced.size());
    // Front to back, each in the text the ones before it made.
    std::size_t length = parts->buffer->rope().size();
    std::ptrdiff_t moved = 0;
    for (const DocumentEdit::Replaced& piece : edit.replaced) {
        TextDelta delta;
        delta.base_len = length;
        delta.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(piece.start) + moved);
        delta.removed = piece.end - piece.start;
        delta.inserted = edit.text.substr(piece.at, piece.length);
        length = length - delta.removed + piece.length;
        moved += static_cast<std::ptrdiff_t>(piece.length) - static_cast<std::ptrdiff_t>(delta.removed);
        batch.edits.push_back(std::move(delta));
    }
    parts->styling.requests.batch = std::move(batch);
}

namespace {

// Whether the change is one the pending batch expects: its removal, then its insertion; the batch's
// edits go out with the last. A change it does not expect ends it.
bool take_batch_change(SyntaxAccess access, DocumentId id, DocumentSyntaxRequests& requests, const TextChange& change) {
    if (!requests.batch) return false;
    DocumentSyntaxRequests::Batch& batch = *requests.batch;
    const bool removal = batch.removed > 0 && !batch.removal_seen && change.position == batch.start &&
                         change.removed == batch.removed && change.inserted == 0;
    const bool insertion = (batch.removed == 0 || batch.removal_seen) && change.position == batch.start &&
                           change.removed == 0 && change.inserted == batch.inserted;
    if (!removal && !insertion) {
        requests.batch.reset();
        return false;
    }
    if (removal) batch.removal_seen = true;
    if (insertion || batch.inserted == 0) {
        std::vector<TextDelta> edits = std::move(batch.edits);
        requests.batch.reset();
        request_syntax_update(access, id, std::move(edits));
    } else {
        // The removal alone describes no text the analysis is given; results in flight are stale.
        requests.generation->fetch_add(1);
    }
    return true;
}

void show_syntax_warning(AppSignals& cells, const std::string& warning) {
    set_status_text(cells, warning.starts_with(warning_prefix) ? warning : std::string(warning_prefix) + warning);
}

}  // namespace

void request_syntax_update_for_change(SyntaxAccess access, DocumentId id, const TextChange& change) {
    EditorBuffer* buffer = access.views.buffer(id);
    if (!buffer || !access.syntax) return;
    DocumentWindowParts* parts = access.views.find(id);
    if (parts && take_batch_change(access, id, parts->styling.requests, change)) return;
    // Copying a large insertion into the delta would cost the window thread more than an
    // analysis of the whole text costs the worker, which redoes most of it either way.
    if (change.inserted >= background_load_bytes) {
        request_syntax_update(access, id, std::nullopt);
        return;
    }
    // The buffer already holds the new text; the delta describes the text before the change.
    const Rope& text = buffer->rope();
    TextDelta delta;
    delta.base_len = text.size() - change.inserted + change.removed;
    delta.start = change.position;
    delta.removed = change.removed;
    if (change.inserted > 0) delta.inserted = text.substr(change.position, change.inserted);
    std::vector<TextDelta> edits;
    edits.push_back(std::move(delta));
    request_syntax_update(access, id, std::move(edits));
}

void syntax_results_effect(SyntaxAccess access, SyntaxResult result) {
    if (!access.syntax) return;
    DocumentWindowParts* parts = access.views.find(result.document);
    if (!parts || !access.store.find_document_entry(result.document)) return;
    DocumentSyntaxRequests& requests = parts->styling.requests;
    // A newer request exists, or the text moved on without one: the spans would not fit it. The
    // comparison skips the subtrees both ropes share, so a current result costs next to nothing.
    if (result.generation != requests.generation->load() || !(result.text == parts->buffer->rope())) {
        ++access.syntax->dropped_results;
        return;
    }
    if (!result.outcome) {
        set_status_text(access.cells, std::string(unavailable_prefix) + result.outcome.error());
        return;
    }
    if (result.outcome->keeps_shown) {
        // The parse ran out of time: the colours, folds and outline shown stay, with the warning.
        if (result.warning) show_syntax_warning(access.cells, *result.warning);
        access.syntax->release(SyntaxLeftovers{std::move(result), {}});
        return;
    }
    DocumentSyntaxState& syntax = parts->styling.syntax;
    const TextSource text(result.text);
    // Links found with other options than the document's now are found again here.
    const UrlPreferences current_links = syntax.clone_link_options();
    LineSpanMap link_spans = current_links == result.link_options
                                 ? std::move(result.link_spans)
                                 : link_spans_from_ranges(text, find_links_in_document(text, current_links));
    if (result.shown_only && result.split) {
        // The shown lines first; the whole result of the same request follows.
        SyntaxLineSpans replaced =
            syntax.apply_shown_lines(std::move(*result.split), result.outcome->has_errors, std::move(link_spans));
        requests.applied_generation = result.generation;
        ++access.syntax->applied_results;
        restyle_document(access, result.document);
        access.syntax->release(SyntaxLeftovers{std::move(result), std::move(replaced)});
        return;
    }
    requests.outline = std::move(result.outcome->outline);
    SyntaxLineSpans replaced;
    if (result.split) {
        replaced =
            syntax.apply_syntax_results(std::move(*result.outcome), std::move(*result.split), std::move(link_spans));
    } else {
        syntax.apply_syntax_results(text, *result.outcome, std::move(link_spans));
    }
    // Only lines that the result changed are styled again, when the views show the whole result it
    // mends (not the shown lines of a later one, whose other lines may be older still).
    const bool mends_shown = result.mended_lines &&
                             result.mended_lines->base_generation == requests.applied_generation &&
                             requests.whole_generation == requests.applied_generation;
    requests.applied_generation = result.generation;
    requests.whole_generation = result.generation;
    ++access.syntax->applied_results;
    if (result.mended_lines) ++access.syntax->mended_results;
    if (mends_shown) {
        restyle_document_lines(access, result.document, *result.mended_lines);
    } else {
        restyle_document(access, result.document);
    }
    refresh_document_layout({access.store, access.views, access.cells}, result.document);
    // The outline and the text behind it changed: the Function List, the Document Map and the
    // status bar follow.
    access.cells.syntax_revision.update([](std::uint64_t& revision) { ++revision; });
    if (result.warning) show_syntax_warning(access.cells, *result.warning);
    access.syntax->release(SyntaxLeftovers{std::move(result), std::move(replaced)});
}

void set_active_document_language(SyntaxAccess access, EditorAccess editor, LanguageId language) {
    const std::optional<DocumentId> id = access.store.active_id();
    if (!id) {
        set_status_text(access.cells, "No active editor");
        return;
    }
    DocumentEntry* entry = access.store.find_document_entry(*id);
    DocumentWindowParts* parts = access.views.find(*id);
    if (entry && parts) {
        parts->styling.requests.user_language.reset();
        entry->language_override = std::string(language_display_name(language));
        (void)parts->styling.syntax.set_document_language(language);
        restyle_document(access, *id);
    }
    request_syntax_update(access, *id, std::nullopt);
    access.cells.editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    // A chosen language is part of the recovered state: written now, not after the interval.
    editor.ports.recovery.snapshot_due(SnapshotDue::at_once);
    set_status_text(access.cells, "Using language " + std::string(language_display_name(language)));
    refocus_active_editor(editor);
}

}  // namespace quillmark::app
