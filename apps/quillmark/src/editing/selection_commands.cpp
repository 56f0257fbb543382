/*
 * Turns the selected text into something to open or search for, and answers double clicks in the
 * editor views. The three On Selection commands start from `selection_target_text`, which checks
 * the selection and cleans it; two of them then resolve it to an existing path, and the web search
 * encodes it into an address. Double clicks arrive through an event filter on the viewports, which
 * turns the mouse position into a byte offset for `handle_editor_double_click`. That function
 * opens a link, selects a range, or returns false so that the editor handles the click itself.
 * Refusals of a command are reported in the status bar.
 */
#include "editing/selection_commands.hpp"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "files/linked_file_commands.hpp"
#include "platform/system_open.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/files/link_targets.hpp"
#include "quillmark/files/selected_path.hpp"
#include "quillmark/preferences/editing_preferences.hpp"
#include "quillmark/syntax/url_detection.hpp"
#include "sessions/workspace_commands.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Measured in bytes after the outer blanks are trimmed but before enclosing quotes are removed, so
// the quotes count towards it.
constexpr std::size_t max_selection_target_bytes = 16384;
constexpr std::string_view empty_selection_text = "Select one file path or search phrase first";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text and must not outlive it. Text made of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

void refuse(EditorAccess editor, std::string text) {
    set_status_text(editor.documents.cells, std::move(text));
    refocus_active_editor(editor);
}

// With the error-code overload a folder that cannot be read gives an empty path instead of an
// exception.
std::filesystem::path current_folder() {
    std::error_code error;
    return std::filesystem::current_path(error);
}

// The selected target as an existing file or folder; none after showing why not.
std::optional<SelectedPath> resolve_selection_target(AppState& state) {
    const auto target = selection_target_text(state);
    if (!target) return std::nullopt;
    auto resolved =
        resolve_selected_path(target->text, target->document_path, workspace_roots(state), current_folder());
    if (!resolved) {
        refuse(state, std::move(resolved.error()));
        return std::nullopt;
    }
    return std::move(*resolved);
}

// Works byte by byte, so a character outside ASCII becomes one escape per UTF-8 byte: "a b" gives
// "a%20b" and "é" gives "%C3%A9". The test against 0x80 keeps bytes escaped that `isalnum` might
// accept as letters under some locale.
std::string percent_encoded_query(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            encoded += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0F];
        }
    }
    return encoded;
}

// `start` and `end` are byte offsets into `text`, but the status counts Unicode scalars: a
// selected "é" is two bytes and is shown as 1 character. The trigger is raised after the selection
// is set, so whoever reacts to it finds the new selection.
void select_range(AppSignals& cells, EditorView& view, std::size_t start, std::size_t end, const Rope& text) {
    set_editor_selection(view, single_region(start, end));
    cells.editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    const std::size_t count = utf8_scalar_count(text.substr(start, end - start));
    set_status_text(cells, "Selected " + std::to_string(count) + " character" + (count == 1 ? "" : "s"));
}

// Passes the double clicks of an editor view's text area to the handler.
class DoubleClickFilter final : public QObject {
public:
    DoubleClickFilter(AppState& state, QObject* parent) : QObject(parent), state_(state) {}

protected:
    // Returning true consumes the click; false lets it travel on to the editor. The filter sits on
    // the viewport, so the editor view is the parent of the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        auto* view = qobject_cast<EditorView*>(watched->parent());
        if (view == nullptr) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        // Scintilla answers with a byte position in the document. The `max` further down keeps a
        // negative answer from turning into a huge unsigned offset.
        const long offset = view->SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()),
                                                static_cast<long>(point.y()));
        const Qt::KeyboardModifiers held = mouse->modifiers();
        DelimiterClick click;
        click.ctrl = held.testFlag(Qt::ControlModifier);
        click.shift = held.testFlag(Qt::ShiftModifier);
        click.alt = held.testFlag(Qt::AltModifier);
        click.meta = held.testFlag(Qt::MetaModifier);
        click.click_count = 2;
        click.primary_button = mouse->button() == Qt::LeftButton;
        return handle_editor_double_click(state_, view->document(), view->pane(),
                                          static_cast<std::size_t>(std::max(offset, 0L)), click);
    }

private:
    AppState& state_;
};

}  // namespace

// The checks run from the editor to the text: a view, insert mode, one region, a region that is
// not empty, then offsets that lie inside the document on character boundaries. The text is read
// once these have passed. Apart from the missing editor, each refusal also gives the focus back to
// the editor.
std::optional<SelectionTarget> selection_target_text(EditorAccess editor) {
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return std::nullopt;
    }
    if (active->view->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) {
        refuse(editor, "On Selection commands require insert mode");
        return std::nullopt;
    }
    const Selection selection = editor_selection(*active->view);
    if (selection.regions.size() > 1) {
        refuse(editor, "On Selection commands require one continuous selection");
        return std::nullopt;
    }
    if (selection.regions.empty() || selection.regions.front().empty()) {
        refuse(editor, std::string(empty_selection_text));
        return std::nullopt;
    }
    const Rope text = active->buffer->rope();
    const TextSource source(text);
    const SelectionRegion& region = selection.regions.front();
    // The upper end is compared with the size first, so the boundary tests run on offsets inside
    // the text.
    if (region.upper() > text.size() || !is_char_boundary(source, region.lower()) ||
        !is_char_boundary(source, region.upper())) {
        refuse(editor, "The active selection is outside the document");
        return std::nullopt;
    }
    // Bytes past the limit plus room for trimming are never read.
    const std::size_t length = region.upper() - region.lower();
    const std::string selected = text.substr(region.lower(), length);
    std::string_view target = trimmed(selected);
    if (target.size() > max_selection_target_bytes) {
        refuse(editor, "The selected text is too long for an On Selection command");
        return std::nullopt;
    }
    // The size test keeps a lone quote character as it is, since it cannot be both ends of a pair.
    // One pair is removed and the inside trimmed again, so `" a b "` with its quotes becomes `a
    // b`; a pair with nothing between leaves an empty target, which is refused below.
    if (target.size() > 1 && target.front() == target.back() &&
        (target.front() == '"' || target.front() == '\'' || target.front() == '`')) {
        target = trimmed(target.substr(1, target.size() - 2));
    }
    if (target.empty()) {
        refuse(editor, std::string(empty_selection_text));
        return std::nullopt;
    }
    const DocumentEntry* entry = editor.documents.store.find_document_entry(active->id);
    SelectionTarget result{std::string(target), std::nullopt};
    // A document with a remote origin passes no path on, so its path is not used when the selected
    // text is resolved on this machine.
    if (entry != nullptr && !entry->remote_origin) result.document_path = entry->path;
    return result;
}

// A resolved folder is turned away here, since the resolver accepts folders as well as files.
// Success is judged by finding the path in the document store after `open_path`; if it is not
// there, the status text is left as it stands.
void open_selection_as_file(AppState& state) {
    const auto resolved = resolve_selection_target(state);
    if (!resolved) return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(resolved->path, error)) {
        refuse(state, "The selected target is not a file: " + resolved->text);
        return;
    }
    FileCommandState& commands = file_commands(state);
    open_path(commands.host(), commands.files, resolved->path, {});
    if (state.handles.document_store.find_document_by_path(resolved->path)) {
        const std::string name =
            resolved->path.has_filename() ? resolved->path.filename().string() : display_path(resolved->path);
        set_status_text(state, "Opened selected file: " + name);
    }
}

// A selected folder is opened itself, while for a file the parent is opened: `/a/b.txt` opens
// `/a`.
void open_containing_folder(AppState& state) {
    const auto resolved = resolve_selection_target(state);
    if (!resolved) return;
    std::error_code error;
    std::filesystem::path folder = resolved->path;
    if (!std::filesystem::is_directory(folder, error)) {
        // A root path is its own parent, so comparing the two catches a path with nowhere further
        // up to go.
        if (!folder.has_parent_path() || folder.parent_path() == folder) {
            refuse(state, "The selected target has no containing folder");
            return;
        }
        folder = folder.parent_path();
    }
    const std::string shown = display_path(folder);
    const auto opened = open_with_default_handler(folder.string());
    set_status_text(state, opened ? "Opened containing folder: " + shown
                                  : "Could not open containing folder " + shown + ": " + opened.error());
    refocus_active_editor(state);
}

// The template is validated before anything is built from it, and each `{query}` in it is
// replaced. With the template `s?q={query}` and the text `a b`, the address is `s?q=a%20b`. The
// status shows the phrase as selected, not its encoded form.
void launch_web_search(EditorAccess editor) {
    const auto target = selection_target_text(editor);
    if (!target) return;
    const std::string url_template(trimmed(editor.settings.selection_actions.search_url_template));
    if (auto refused = validate_search_url_template(url_template)) {
        set_status_text(editor.documents.cells, std::move(*refused));
        return;
    }
    const std::string query(trimmed(target->text));
    const std::string encoded = percent_encoded_query(query);
    std::string address;
    for (std::size_t at = 0;;) {
        const std::size_t found = url_template.find("{query}", at);
        address += url_template.substr(at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) break;
        address += encoded;
        // Steps over the seven characters of `{query}`. The search runs on the template and never
        // on the address built so far, so inserted text is not scanned for placeholders.
        at = found + 7;
    }
    const auto opened = open_with_default_handler(address);
    set_status_text(editor.documents.cells, opened ? "Searched the internet for: " + query
                                                   : "Could not open the search engine: " + opened.error());
    refocus_active_editor(editor);
}

// A `file:` link that maps to a local path goes to the editor or the shell, and the rest go to the
// system's handler as they are. The pane is activated first, with the document that is active at
// that moment, so that a file opened next lands in the clicked pane.
void open_link_text(FileCommandAccess files, SplitPane pane, const std::string& link) {
    if (const auto id = files.store.active_id()) activate_document_in_pane(files, pane, *id);
    if (const auto path = file_url_local_path(link)) {
        // A pipe, socket or device named by a link would hold the reader or the handler: refused.
        std::error_code error;
        // `status` follows symbolic links, so the test judges what a link points to. A path that
        // does not exist is not refused here but passed on to `open_in_editor_or_shell`.
        const auto status = std::filesystem::status(*path, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
            !std::filesystem::is_directory(status)) {
            set_status_text(files.settings.cells, link_not_a_regular_file_text(link));
            return;
        }
        open_in_editor_or_shell(files, *path, "linked file");
        return;
    }
    const auto opened = open_with_default_handler(link);
    set_status_text(files.settings.cells, opened ? "Opened " + link : "Could not open " + link + ": " + opened.error());
}

// Ctrl selects between delimiters, and a plain click tries links before the word. Shift, Alt, Meta
// or AltGr leave the click to the editor even when Ctrl is held too, because they are tested
// first. When no range is found the result is false and the selection has not been changed.
bool handle_editor_double_click(AppState& state, DocumentId id, SplitPane pane, std::size_t offset,
                                const DelimiterClick& click) {
    if (click.click_count != 2 || !click.primary_button) return false;
    EditorBuffer* buffer = state.document_views().buffer(id);
    EditorView* view = state.document_views().view(id, pane);
    if (buffer == nullptr || view == nullptr) return false;
    const Settings& settings = state.handles.settings.settings;
    const UrlPreferences urls = settings.url;
    const DelimiterPreferences delimiters = settings.delimiter;
    // A large document has clickable links only if the performance settings allow them as well,
    // which spares it the link search.
    const bool links_on = urls.enabled && (!is_large_document(state, id) || settings.performance.allow_clickable_links);
    const bool others = click.shift || click.alt || click.meta || click.alt_gr;
    if (others) return false;
    const Rope text = buffer->rope();
    offset = std::min(offset, text.size());
    const std::size_t line_index = text.line_of(offset);
    const std::size_t line_start = text.line_start(line_index);
    // One less than the next line's start leaves the line break out, and the last line runs to the
    // end of the text. For "ab\ncd" and offset 4 the line starts at 3 and ends at 5, and the
    // column is 1.
    const std::size_t line_end = line_index + 1 < text.line_count() ? text.line_start(line_index + 1) - 1 : text.size();
    const std::string line = text.substr(line_start, line_end - line_start);
    const std::size_t column = offset - line_start;
    if (click.ctrl) {
        const bool whole = delimiters.allow_multiline;
        const std::string scope = whole ? text.to_string() : line;
        // The offset passed in and the range returned are both relative to `scope`. With the whole
        // text that is already a document offset, so the base is 0; with a single line the line's
        // start has to be added back.
        const auto range = select_between_delimiters(scope, whole ? offset : column, click, delimiters);
        if (!range) return false;
        const std::size_t base = whole ? 0 : line_start;
        select_range(state.cells(), *view, base + range->start, base + range->end, text);
        return true;
    }
    if (links_on) {
        for (const LinkRange& link : find_links_in_text(line, link_scheme_prefixes(urls))) {
            // Half-open: a click on the column just after the link's last byte does not open it.
            if (link.start <= column && column < link.end) {
                open_link_text(state, pane, line.substr(link.start, link.end - link.start));
                return true;
            }
        }
    }
    const auto range = select_between_delimiters(line, column, click, delimiters);
    if (!range) return false;
    select_range(state.cells(), *view, line_start + range->start, line_start + range->end, text);
    return true;
}

// One filter serves all views, and the main window owns it as its parent. Views that exist now get
// it in the loop, and the preparation hook installs it on views created later; without the hook,
// those would keep the editor's own double click.
void install_selection_commands(AppState& state) {
    auto* filter = new DoubleClickFilter(state, state.main_window.data());
    DocumentViewStore& store = state.document_views();
    for (const auto& [id, parts] : store.parts()) {
        for (const auto& view : parts.views) {
            if (view) view->viewport()->installEventFilter(filter);
        }
    }
    store.add_view_preparation([filter](EditorView& view) { view.viewport()->installEventFilter(filter); });
}

}  // namespace quillmark::app
