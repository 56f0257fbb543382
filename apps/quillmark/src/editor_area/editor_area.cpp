#include "editor_area/editor_area.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

#include "editing/editor_popups.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_gutter.hpp"
#include "editor/editor_indentation.hpp"
#include "editor/fold_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "quillmark/documents/pane_variant.hpp"
#include "quillmark/ui/editor_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "widgets/editor_style_adapter.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"
#include "window_core/toolbar_bindings.hpp"

namespace quillmark::app {

namespace {

EditorLookPreferences look_preferences(const Settings& settings) {
    const EditorPreferences& editor = settings.editor;
    EditorLookPreferences look;
    look.theme = editor.theme;
    look.display = editor;
    look.fixed_line_number_width = editor.line_number_width == LineNumberWidth::fixed;
    look.current_line_indicator = static_cast<CurrentLineIndicator>(editor.current_line_indicator);
    return look;
}

EolMarker eol_marker(LineEnding ending) {
    switch (ending) {
        case LineEnding::cr_lf:
            return EolMarker::crlf;
        case LineEnding::cr:
            return EolMarker::cr;
        case LineEnding::lf:
            break;
    }
    return EolMarker::lf;
}

// What a view's look and indentation were last set from; built with the view. Setting the look
// again costs a full restyle of the view, so a settings change that leaves it as it is skips the
// view, and a view that is not on screen gets it when it is next shown.
class AppliedLook : public QObject {
public:
    struct Indentation {
        IndentStyle indent;
        bool auto_indent = false;
        friend bool operator==(const Indentation&, const Indentation&) = default;
    };
    explicit AppliedLook(QObject* view) : QObject(view) {}
    std::optional<DocumentEditorStyle> style;
    std::optional<Indentation> indentation;
    std::optional<EditorFont> font;
    std::uint64_t times_applied = 0;
};

// The view's record, found among its children.
AppliedLook& applied_look(EditorView& view) {
    for (QObject* child : view.children())
        if (auto* found = dynamic_cast<AppliedLook*>(child)) return *found;
    // Every view is prepared by the editor area, which builds the record first.
    std::abort();
}

// The display options of one editor view, from the preferences and its document. The look waits
// for the view to be shown unless `look_now`; the typing options never wait.
void style_editor_view(EditorAccess editor, EditorView& view, bool look_now) {
    const Settings& settings = editor.settings;
    const DocumentEntry* entry = editor.documents.store.find_document_entry(view.document());
    const bool large = is_large_document(editor, view.document());
    std::optional<EolMarker> eol;
    if (entry) eol = eol_marker(entry->line_ending);
    view.setReadOnly(entry && entry->read_only);
    AppliedLook& applied = applied_look(view);
    // The plain text is drawn at the preferred size; the zoom steps raise every style from there,
    // held within 1 to 255 points.
    const EditorFont font = editor_font(settings.editor.font_size);
    if (applied.font != font) {
        apply_editor_font(view, font);
        applied.font = font;
    }
    const int zoom = zoomed_font_size(settings.editor.font_size, editor.documents.cells.editor_zoom.peek()) -
                     static_cast<int>(settings.editor.font_size);
    view.SendScintilla(QsciScintillaBase::SCI_SETZOOM, static_cast<unsigned long>(zoom));
    apply_editor_line_height(view);
    follow_line_count(view);
    const AppliedLook::Indentation indentation{editor_indentation_for(editor, view), settings.editor.auto_indent};
    if (applied.indentation != indentation) {
        apply_editor_indentation(editor, view);
        applied.indentation = indentation;
    }
    if (!look_now) return;
    DocumentEditorStyle style =
        document_editor_style(look_preferences(settings), large ? LargeDocument::yes : LargeDocument::no,
                              settings.performance.deactivate_word_wrap, eol);
    if (applied.style == style) return;
    apply_document_editor_style(view, view.paint_layer(), style);
    applied.style = std::move(style);
    ++applied.times_applied;
}

// Whether any region of the selection holds text (the component's own flag follows the main one).
EditorEditFacts edit_facts_of(QsciScintilla& view) {
    return {view.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0};
}

// Selection changes reach the toolbar's enabled rules through the cell; it changes only when one
// of the facts does, so moving the caret costs the toolbar nothing.
void report_edit_facts(DocumentAccess documents, EditorView& view) {
    const auto editor = active_editor(documents);
    if (editor && editor->view == &view) documents.cells.active_editor_edit_facts.set(edit_facts_of(view));
}

// The header of a pane while the window is split: its name and the three split buttons.
class PaneHeader : public QWidget {
public:
    PaneHeader(EditorAccess editor, SplitPane pane, QWidget* parent) : QWidget(parent), editor_(editor), pane_(pane) {
        setObjectName(QStringLiteral("pane_header"));
        setFixedHeight(32);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        label_->setObjectName(QStringLiteral("pane_header_label"));
        row->addWidget(label_, 1);
        auto add = [&](const char* text, auto action) {
            auto* button = new QPushButton(QString::fromUtf8(text), this);
            connect(button, &QPushButton::clicked, this, action);
            row->addWidget(button);
        };
        add("Move tab",
            [this] { with_document([this](DocumentId id) { move_tab_to_other_view(editor_, pane_, id); }); });
        add("Clone tab",
            [this] { with_document([this](DocumentId id) { clone_tab_to_other_view(editor_, pane_, id); }); });
        add("Close split", [this] { close_split_view(editor_); });
        bind_effect(*this, [this] {
            const SplitLayout layout = editor_.documents.cells.split_layout.get();
            (void)editor_.documents.cells.settings_revision.get();
            label_->setText(QString::fromStdString(
                split_pane_header(static_cast<std::uint8_t>(pane_), static_cast<std::uint8_t>(layout.active_view))));
            // The style hides the header when not split. Showing it even for a moment would lay
            // the pane out around it at once and move the tab bar away from under the pointer.
            apply_style(*this,
                        style_pane_header(make_ui_palette(editor_.settings.editor.theme), pane_arrangement(layout)));
        });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (label_->geometry().contains(event->position().toPoint())) {
            set_active_view(editor_, pane_);
            refocus_active_editor(editor_);
        }
    }

private:
    template <class F>
    void with_document(F&& action) {
        if (const auto id = editor_.documents.cells.split_layout.peek().view(pane_).active) action(*id);
    }

    EditorAccess editor_;
    SplitPane pane_;
    QLabel* label_ = nullptr;
};

// The view the active pane shows for the active document.
bool is_active_view(const AppSignals& cells, const EditorView& view) {
    const SplitLayout& layout = cells.split_layout.peek();
    return view.pane() == layout.active_view && layout.view(view.pane()).active == view.document();
}

}  // namespace

ToolbarFacts active_editor_facts(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.cells.active_document.get();
    (void)documents.cells.editor_revision.get();
    ToolbarFacts facts;
    const DocumentEntry* entry = id ? documents.store.find_document_entry(*id) : nullptr;
    if (!entry) return facts;
    facts.has_document = true;
    facts.modified = entry->dirty;
    facts.read_only = entry->read_only;
    // Subscribes to what the active view reports; the values themselves are read live, since
    // a view that just came forward has reported nothing yet.
    (void)documents.cells.active_editor_edit_facts.get();
    if (auto editor = active_editor(documents)) {
        const EditorEditFacts edit = edit_facts_of(*editor->view);
        facts.has_selection = edit.has_selection;
    }
    return facts;
}

void restyle_editor_views(EditorAccess editor) {
    for (const auto& [id, parts] : editor.documents.views.parts()) {
        for (const auto& view : parts.views) {
            if (view) style_editor_view(editor, *view, view->isVisible());
        }
    }
}

std::uint64_t editor_view_restyle_count(EditorView& view) { return applied_look(view).times_applied; }

void focus_active_editor_view(DocumentAccess documents) {
    if (auto editor = active_editor(documents)) editor->view->setFocus(Qt::OtherFocusReason);
}

void build_editor_area(AppState& state, const std::array<QWidget*, 2>& panes) {
    DocumentViewStore& store = state.document_views();
    store.add_view_preparation([&state](EditorView& view) {
        new AppliedLook(&view);
        view.on_focus_in = [&state](SplitPane pane) { set_active_view(state, pane); };
        view.on_zoom_wheel = [&state](int steps) {
            for (int i = 0; i < std::abs(steps); ++i) {
                change_editor_zoom(state, steps > 0 ? ZoomKind::zoom_in : ZoomKind::zoom_out);
            }
        };
        // Scintilla reports every scroll of the view as an update of its display.
        QObject::connect(&view, &QsciScintillaBase::SCN_UPDATEUI, &view, [&state, &view](int updated) {
            if (updated & QsciScintillaBase::SC_UPDATE_V_SCROLL || updated & QsciScintillaBase::SC_UPDATE_H_SCROLL) {
                synchronize_pane_scroll(state, view);
            }
            if (updated & QsciScintillaBase::SC_UPDATE_CONTENT) follow_line_count(view);
            if (updated & QsciScintillaBase::SC_UPDATE_SELECTION) follow_selection_for_current_line(view);
            if (updated & (QsciScintillaBase::SC_UPDATE_SELECTION | QsciScintillaBase::SC_UPDATE_CONTENT)) {
                report_edit_facts(state, view);
            }
            if ((updated & (QsciScintillaBase::SC_UPDATE_SELECTION | QsciScintillaBase::SC_UPDATE_CONTENT)) &&
                is_active_view(state.cells(), view)) {
                if (view.buffer) (void)view.buffer->rope();  // the status reads the text the caret is in
                if (updated & QsciScintillaBase::SC_UPDATE_SELECTION) reveal_caret_fold(state, view);
                state.cells().caret_revision.update([](std::uint64_t& revision) { ++revision; });
            }
            state.document_views().place_popups(view.pane());
        });
        // The component refuses typing into a document shown in pieces; the status says why.
        QObject::connect(&view, &QsciScintillaBase::SCN_MODIFYATTEMPTRO, &view, [&state, &view] {
            const DocumentEntry* entry = state.handles.document_store.find_document_entry(view.document());
            if (view.buffer && view.buffer->shown_in_pieces() && entry && !entry->read_only) {
                set_status_text(state, std::string(pieces_read_only_text));
            }
        });
        style_editor_view(state, view, true);
        attach_editor_gutter(state, view);
    });

    for (std::size_t index = 0; index < 2; ++index) {
        const SplitPane pane = static_cast<SplitPane>(index);
        QWidget* host = panes[index];
        auto* column = qobject_cast<QVBoxLayout*>(host->layout());
        column->addWidget(new PaneHeader(state, pane, host));
        column->addWidget(new TabBarView(state, pane, host));
        auto* stack = new QStackedWidget(host);
        stack->setObjectName(QStringLiteral("pane_content"));
        stack->addWidget(make_pane_placeholder("No document in this view").release());
        QWidget* unavailable = make_pane_placeholder("The selected document is unavailable").release();
        stack->addWidget(unavailable);
        column->addWidget(stack, 1);
        store.pane_stacks[index] = stack;
        build_editor_popups(state, pane, *host);

        // The content shows the pane's active document; views of tabs that left the pane go.
        bind_effect(*stack, [&state, pane, stack, unavailable] {
            const SplitLayout layout = state.cells().split_layout.get();
            (void)state.cells().editor_revision.get();
            DocumentViewStore& views = state.document_views();
            const bool swapping = std::exchange(views.swapping_views, true);
            const SplitView& view = layout.view(pane);
            for (const auto& [id, parts] : views.parts()) {
                if (parts.views[static_cast<std::size_t>(pane)] &&
                    std::ranges::find(view.tabs, id) == view.tabs.end()) {
                    views.remove_view(id, pane);
                }
            }
            const std::optional<DocumentId> shown = pick_pane_variant(layout, pane);
            EditorView* editor = shown ? views.ensure_view(*shown, pane) : nullptr;
            if (editor) {
                // A view hidden while the settings changed takes its look before it shows.
                style_editor_view(state, *editor, true);
                editor->setReadOnly(document_is_read_only(state, *shown));
                stack->setCurrentWidget(editor);
            } else if (shown) {
                stack->setCurrentWidget(unavailable);
            } else {
                stack->setCurrentIndex(0);
            }
            views.swapping_views = swapping;
        });
        // The frame: no border unless split, 2 px on the active view, 1 px on the other.
        host->setAttribute(Qt::WA_StyledBackground);
        bind_effect(*host, [&state, host, pane] {
            const SplitLayout layout = state.cells().split_layout.get();
            apply_style(*host, style_split_pane(pane_arrangement(layout), pane, layout.active_view));
        });
    }
    // Display options follow the preferences.
    bind_effect(*panes[0], [&state] {
        (void)state.cells().settings_revision.get();
        (void)state.cells().editor_zoom.get();
        restyle_editor_views(state);
    });
}

}  // namespace quillmark::app
