/*
 * Shows the differences between two open documents in a tool window and copies chosen ones from
 * one side to the other. A view snapshots both documents and posts them to a worker; the finished
 * model comes back through a result stream to `CompareWindows`, which finds the view by its key.
 * The view puts the model into signals, and effects bound to its widgets redraw the cards, unified
 * text, source row and message line. A result for a closed window or an older request is dropped.
 * Copying merges the selected differences into the destination's editor text, then asks for a new
 * comparison.
 */
#include "compare/compare_window.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/panels/compare_style.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "quillmark/reactive/graph.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/code_font.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;
using ModelPtr = std::shared_ptr<const CompareModel>;

constexpr std::string_view comparing_text = "Comparing…";

QString css(Rgba colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.r).arg(colour.g).arg(colour.b).arg(colour.a);
}

QString css(CompareBlockColour colour) { return css(Rgba{colour.red, colour.green, colour.blue, colour.alpha}); }

// A difference block's look: the kind's colour behind the text, stronger on the emphasised side.
QString compare_text_style(DifferenceKind kind, CompareEmphasis emphasis, const UiPalette& palette) {
    return QStringLiteral("QLabel { padding: 10px; color: %1; background: %2; }")
        .arg(css(palette.text), css(compare_block_background(kind, emphasis)));
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind;
// until it gets a case it is shown as "MOVED".
std::string_view badge_text(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::Inserted:
            return "INSERTED";
        case DifferenceKind::Deleted:
            return "DELETED";
        case DifferenceKind::Modified:
            return "MODIFIED";
        case DifferenceKind::Moved:
            break;
    }
    return "MOVED";
}

// Flushes both editors' pending changes into their ropes, then snapshots both documents.
std::optional<CompareSnapshot> snapshot_documents(AppState& state, DocumentId left, DocumentId right) {
    for (const DocumentId id : {left, right}) {
        // A document without an editor buffer has no pending edit step to end here and is read
        // from the store as it stands.
        if (EditorBuffer* buffer = state.document_views().buffer(id)) buffer->end_edit_step();
    }
    return snapshot_compare_documents(state.handles.document_store, left, right);
}

// A difference card: the left cell, the kind's badge and the right cell; a click toggles it.
class DifferenceCard final : public QFrame {
public:
    // `index` is handed back on a click and becomes a member of the selection, so it has to be the
    // difference's place in the model's list.
    DifferenceCard(std::size_t index, std::function<void(std::size_t)> clicked)
        : index_(index), clicked_(std::move(clicked)) {
        setObjectName(QStringLiteral("compare_card"));
        setProperty("difference_index", QVariant::fromValue<qulonglong>(index));
    }
    [[nodiscard]] std::size_t index() const { return index_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons keep QFrame's handling. A left press on a cell or the badge arrives here
        // too, because a QLabel with plain text leaves the press to its parent.
        if (event->button() != Qt::LeftButton) {
            QFrame::mousePressEvent(event);
            return;
        }
        event->accept();
        clicked_(index_);
    }

private:
    std::size_t index_;
    std::function<void(std::size_t)> clicked_;
};

// What the window does with the model of a request when it comes back.
enum class ComparePurpose : std::uint8_t { opened, refreshed, chosen_tab, applied };

}  // namespace

// One Compare and Diff window's content and its own state.
class CompareView final : public QWidget {
public:
    CompareView(AppState& state, QWidget& window, DocumentId left, DocumentId right)
        : QWidget(&window), state_(state), window_(&window) {
        setObjectName(QStringLiteral("compare_view"));
        auto placeholder = std::make_shared<CompareModel>();
        placeholder->left_id = left;
        placeholder->right_id = right;
        // The model must be set before `build()`, whose effects dereference it without a null
        // test. The placeholder has no differences but carries both ids, so the source row can
        // already leave out the left document and highlight the right one.
        model_.set(std::move(placeholder));
        build();
        windows_ = &compare_windows(state_);
        // The key goes out with each request and leads the result back to this view, so
        // registration has to come before the first `request()`.
        key_ = windows_->add_view(*this);
    }
    // Members are destroyed before the QWidget base, which would otherwise delete the child
    // widgets only after the signals had gone. The key is given back last, unless the owner has
    // already gone and cleared `windows_`.
    ~CompareView() override {
        // The views and their effects go first, while the signals they read still exist.
        qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
        if (windows_ != nullptr) windows_->remove_view(key_);
    }
    // The windows' owner is going before this window.
    void forget_windows() { windows_ = nullptr; }
    CompareView(const CompareView&) = delete;
    CompareView& operator=(const CompareView&) = delete;

    // Posts the snapshot; the model comes back with the request's generation.
    void request(CompareSnapshot snapshot, ComparePurpose purpose, std::size_t applied = 0) {
        // Purpose and count describe the latest request alone. That is enough because
        // `take_result` refuses answers to older ones: if a refresh is followed by a tab choice
        // before its answer arrives, that answer is not shown under the tab's message.
        purpose_ = purpose;
        applied_count_ = applied;
        latest_generation_ =
            post_compare_request(compare_windows(state_).mailbox(), key_, std::move(snapshot), generation_counter_);
        // Later requests leave the previous comparison and its message in place until the new
        // result arrives.
        if (!has_result_) message_.set(std::string(comparing_text));
    }

    // False when the result answers an older request.
    bool take_result(CompareResult result) {
        if (!compare_result_is_current(result, latest_generation_)) return false;
        // A plain flag, not a signal, so setting it redraws nothing by itself. It is set before
        // the signals change because the message effect reads it when they do.
        has_result_ = true;
        // The signals change as one step, so that the effects do not see the new model together
        // with the old selection.
        batch([&] {
            model_.set(std::make_shared<const CompareModel>(std::move(result.model)));
            // The selection holds places in the old model's list, which may mean other differences
            // in the new one.
            selection_.set({});
            // A new pair of documents starts at the first difference, while a refresh or a copy
            // keeps the current place. That place may now lie past the end: with 4 current and
            // three differences left, no card is marked as current until the user moves or clicks.
            switch (purpose_) {
                case ComparePurpose::opened:
                    current_.set(0);
                    message_.set("");
                    break;
                case ComparePurpose::refreshed:
                    message_.set("Comparison refreshed");
                    break;
                case ComparePurpose::chosen_tab:
                    current_.set(0);
                    message_.set("Comparison refreshed for the selected tab");
                    break;
                case ComparePurpose::applied:
                    message_.set(compare_applied_message(applied_count_));
                    break;
            }
        });
        return true;
    }

private:
    // Reads without subscribing, for the click handlers. The reference lasts only as long as the
    // signal holds that model, so code that may outlast a new result keeps a `ModelPtr` instead.
    const CompareModel& model() const { return *model_.peek(); }

    void build() {
        // The palette is read once and copied into the effects below, so cards and source row keep
        // the colours of the theme in force when the window was built.
        const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(8);

        // Header: title, summary, view modes.
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Compare and Diff"), this);
        QFont title_font = title->font();
        title_font.setBold(true);
        title_font.setPointSizeF(14);
        title->setFont(title_font);
        header->addWidget(title);
        auto* summary = new PlainLabel({}, this);
        summary->setObjectName(QStringLiteral("compare_summary"));
        QFont small = summary->font();
        small.setPointSizeF(11);
        summary->setFont(small);
        summary->set_elide(true);
        header->addWidget(summary, 1);
        auto* side_by_side = button("compare_side_by_side", "Side by side", *header);
        auto* unified = button("compare_unified_mode", "Unified", *header);
        column->addLayout(header);

        // Source row: the documents the left one may be compared with.
        auto* source = new QHBoxLayout;
        auto* source_label = new QLabel(QStringLiteral("Compare active source with:"), this);
        QFont bold = source_label->font();
        bold.setBold(true);
        source_label->setFont(bold);
        source->addWidget(source_label);
        auto* source_scroll = new QScrollArea(this);
        source_scroll->setObjectName(QStringLiteral("compare_sources"));
        source_scroll->setWidgetResizable(true);
        // The row is one line of buttons at a fixed height, so it scrolls sideways and a vertical
        // bar would only take up room.
        source_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        source_scroll->setFrameShape(QFrame::NoFrame);
        source_scroll->setFixedHeight(40);
        source->addWidget(source_scroll, 1);
        column->addLayout(source);

        // Content: the cards, or the unified text.
        cards_scroll_ = new QScrollArea(this);
        cards_scroll_->setObjectName(QStringLiteral("compare_cards"));
        cards_scroll_->setWidgetResizable(true);
        column->addWidget(cards_scroll_, 1);
        // Shares its place with the cards: both stretch in the same column, and the view mode
        // effect hides one of them, which then takes no space.
        unified_ = new QPlainTextEdit(this);
        unified_->setObjectName(QStringLiteral("compare_unified"));
        unified_->setReadOnly(true);
        unified_->setLineWrapMode(QPlainTextEdit::NoWrap);
        unified_->setFont(code_font(unified_->font().pointSizeF()));
        column->addWidget(unified_, 1);

        // Message line.
        auto* message = new PlainLabel({}, this);
        message->setObjectName(QStringLiteral("compare_message"));
        message->setFont(small);
        message->setMinimumHeight(26);
        message->setContentsMargins(5, 5, 5, 5);
        message->set_elide(true);
        column->addWidget(message);

        // Buttons.
        auto* buttons = new QHBoxLayout;
        auto* previous = button("compare_previous", "Previous difference", *buttons);
        auto* next = button("compare_next", "Next difference", *buttons);
        auto* select_all = button("compare_select_all", "Select all", *buttons);
        auto* copy_right = button("compare_copy_right", "Copy selected →", *buttons);
        auto* copy_left = button("compare_copy_left", "← Copy selected", *buttons);
        buttons->addStretch(1);
        auto* refresh = button("compare_refresh", "Refresh", *buttons);
        auto* close = button("compare_close", "Close", *buttons);
        column->addLayout(buttons);

        connect(side_by_side, &QPushButton::clicked, this, [this] { view_mode_.set(0); });
        connect(unified, &QPushButton::clicked, this, [this] { view_mode_.set(1); });
        connect(previous, &QPushButton::clicked, this, [this] { step(StepDirection::backward); });
        connect(next, &QPushButton::clicked, this, [this] { step(StepDirection::forward); });
        connect(select_all, &QPushButton::clicked, this, [this] {
            std::set<std::size_t> all;
            // Uses the same zero-based places as the cards: three differences give the selection
            // {0, 1, 2}.
            for (std::size_t i = 0; i < model().differences.size(); ++i) all.insert(i);
            selection_.set(std::move(all));
        });
        connect(copy_right, &QPushButton::clicked, this,
                [this] { apply_compare_changes(CompareCopyDirection::to_right); });
        connect(copy_left, &QPushButton::clicked, this,
                [this] { apply_compare_changes(CompareCopyDirection::to_left); });
        connect(refresh, &QPushButton::clicked, this, [this] { refresh_compare(); });
        connect(close, &QPushButton::clicked, this, [this] {
            if (window_) window_->close();
        });

        // An effect runs again when a signal it read with `get()` changes. A signal that is needed
        // but not read this way leaves the widget out of date.
        bind_effect(*summary, [this, summary] {
            const ModelPtr model = model_.get();
            summary->setText(QString::fromStdString(
                compare_header_text(model->left_name, model->right_name, model->differences.size())));
        });
        // The row lists the store's documents, which are not a signal of this view; reading the
        // editor revision makes the effect follow changes outside the model.
        bind_effect(*source_scroll, [this, source_scroll, palette] {
            (void)state_.cells().editor_revision.get();
            const ModelPtr model = model_.get();
            build_source_row(*source_scroll, *model, palette);
        });
        bind_effect(*cards_scroll_, [this, palette] {
            const ModelPtr model = model_.get();
            build_cards(*model, palette);
        });
        // Kept apart from building the cards, so that a click restyles borders without making the
        // cards anew. The model is read just to subscribe: new cards start without a border style
        // and need marking even if selection and current place are unchanged.
        bind_effect(*cards_scroll_, [this, palette] {
            const std::set<std::size_t> selection = selection_.get();
            const std::size_t current = current_.get();
            (void)model_.get();
            mark_cards(selection, current, palette);
        });
        bind_effect(*unified_, [this] {
            const bool show_unified = view_mode_.get() == 1;
            const ModelPtr model = model_.get();
            cards_scroll_->setVisible(!show_unified);
            unified_->setVisible(show_unified);
            // The unified text is built only while it is shown.
            if (show_unified && unified_model_ != model) {
                // Each result brings a new model object, so comparing pointers is enough, and
                // switching views back and forth keeps the text as it is. Holding the model also
                // stops a later one from getting the same address and passing for this one.
                unified_model_ = model;
                unified_->setPlainText(QString::fromStdString(unified_compare_text(*model)));
            }
        });
        // Edits of either document show as the stale line right after they reach the document.
        bind_effect(*message, [this] {
            const ModelPtr model = model_.get();
            watch_document_edits(model->left_id, model->right_id);
        });
        bind_effect(*message, [this, message] {
            (void)state_.cells().editor_revision.get();
            documents_edited_.track();
            const ModelPtr model = model_.get();
            const std::string text = message_.get();
            // The placeholder was never compared with the documents' text, so staleness is not
            // asked about before the first result.
            const bool stale = has_result_ && compare_model_is_stale(state_.handles.document_store, *model);
            message->setText(QString::fromStdString(
                compare_message_line(stale ? CompareStaleness::stale : CompareStaleness::current, text)));
        });
    }

    void watch_document_edits(DocumentId left, DocumentId right) {
        // Without this, each new model would add another pair of connections to the same editors.
        // Disconnecting an empty or already ended connection does nothing, which covers the first
        // call and a document without a buffer.
        for (QMetaObject::Connection& connection : edit_watches_) disconnect(connection);
        const std::array<DocumentId, 2> ids = {left, right};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EditorBuffer* buffer = state_.document_views().buffer(ids[i]);
            if (buffer == nullptr) continue;
            edit_watches_[i] = connect(
                &buffer->owner(),
                qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED),
                this, [this](int, int type) {
                    // The hidden owner reports only the announcements of changes.
                    constexpr int text_changes = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE |
                                                 Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT;
                    // `type` is a set of bits. Changes of styling or markers also arrive through
                    // this signal but carry none of these four, so they do not make the staleness
                    // check run.
                    if ((type & text_changes) == 0) return;
                    // Queued: the document's revision follows the edit once the editor has made it.
                    QMetaObject::invokeMethod(
                        this, [this] { documents_edited_.notify(); }, Qt::QueuedConnection);
                });
        }
    }

    QPushButton* button(const char* name, const char* text, QHBoxLayout& row) {
        // The labels hold arrows outside Latin-1, so they are read as UTF-8; the object names are
        // plain ASCII.
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, an auto-default button can be pressed by Enter while the focus is
        // elsewhere.
        b->setAutoDefault(false);
        row.addWidget(b);
        return b;
    }

    void build_source_row(QScrollArea& scroll, const CompareModel& model, const UiPalette& palette) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto& documents = state_.handles.document_store.documents();
        for (std::size_t position = 0; position < documents.size(); ++position) {
            const DocumentEntry& entry = documents[position];
            if (entry.id == model.left_id) continue;
            // The one-based position counts the left document although it is skipped: with three
            // documents and the first on the left, the other two are passed 2 and 3, their places
            // in the store's list.
            const std::string name =
                document_display_name(entry.remote_origin, entry.path, entry.untitled, position + 1);
            auto* choice = new QPushButton(QString::fromStdString(name), row);
            choice->setObjectName(QStringLiteral("compare_source_button"));
            choice->setAutoDefault(false);
            if (entry.id == model.right_id) {
                choice->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                          .arg(css(palette.accent), css(palette.on_accent)));
            }
            // The id is copied, because `entry` refers into the store's list, which may change
            // before the click.
            connect(choice, &QPushButton::clicked, this, [this, id = entry.id] { compare_with_chosen_tab(id); });
            layout->addWidget(choice);
        }
        layout->addStretch(1);
        // The scroll area takes ownership of the new row and deletes the one it held, along with
        // its buttons.
        scroll.setWidget(row);
    }

    void build_cards(const CompareModel& model, const UiPalette& palette) {
        auto* list = new QWidget;
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(6);
        // These are bare pointers to cards owned by the old list, which `setWidget` deletes at the
        // end. They are dropped first and filled again with the new cards, so none of them points
        // to a deleted widget.
        cards_.clear();
        marked_.clear();
        const QFont mono = code_font(font().pointSizeF());
        for (const CompareDifference& difference : model.differences) {
            auto* card = new DifferenceCard(difference.index, [this](std::size_t index) { toggle_difference(index); });
            card->setParent(list);
            auto* row = new QHBoxLayout(card);
            // The top and bottom margins of 4 make up the 8 taken off the strut below: 50 for the
            // content and 8 for the margins give 58.
            row->setContentsMargins(4, 4, 4, 4);
            // At least 58 pixels high, and more when the cells need it: a fixed minimum would let the
            // scrolled list squeeze the cards down to it and cut their text off.
            row->addStrut(58 - 8);
            const auto cell = [&](const std::vector<std::string>& lines, std::size_t start, std::size_t end,
                                  CompareEmphasis emphasis) {
                auto* label = new QLabel(card);
                label->setObjectName(QStringLiteral("compare_cell"));
                // Document text is shown as written; with automatic detection, a line that looks
                // like HTML would be rendered.
                label->setTextFormat(Qt::PlainText);
                label->setText(QString::fromStdString(difference_cell_text(lines, start, end)));
                label->setFont(mono);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // The width the text asks for is ignored, so the equal stretch gives both cells
                // the same width however long a line is.
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                label->setStyleSheet(compare_text_style(difference.kind, emphasis, palette));
                row->addWidget(label, 1);
            };
            cell(model.left_lines, difference.left_start, difference.left_end, CompareEmphasis::plain);
            auto* badge = new QLabel(QString::fromUtf8(badge_text(difference.kind).data(),
                                                       static_cast<int>(badge_text(difference.kind).size())),
                                     card);
            badge->setObjectName(QStringLiteral("compare_badge"));
            badge->setFixedWidth(84);
            badge->setAlignment(Qt::AlignCenter);
            QFont bold = badge->font();
            bold.setBold(true);
            badge->setFont(bold);
            badge->setStyleSheet(
                QStringLiteral("QLabel { color: %1; }").arg(css(difference_kind_colour(difference.kind))));
            row->addWidget(badge);
            // The right side gets the stronger background for all kinds, which sets the two sides
            // apart at a glance.
            cell(model.right_lines, difference.right_start, difference.right_end, CompareEmphasis::emphasised);
            layout->addWidget(card);
            cards_.push_back(card);
            // Matches neither 0 nor 1, so the first pass of `mark_cards` styles the card whichever
            // state it is in.
            marked_.push_back(-1);
        }
        // Takes up the spare height, so a few cards stay at the top at their own size.
        layout->addStretch(1);
        cards_scroll_->setWidget(list);
    }

    // Borders in the accent colour for selected and current cards; only changed cards restyle.
    void mark_cards(const std::set<std::size_t>& selection, std::size_t current, const UiPalette& palette) {
        // The place in `cards_` is compared with the indices in the selection, so cards must stay
        // in the order of the model's differences.
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            // Selected and current cards look the same. With four cards, the selection {0, 2} and
            // 1 current, cards 0, 1 and 2 get the accent border and card 3 the faint one.
            const int marked = selection.contains(i) || i == current ? 1 : 0;
            if (marked_[i] == marked) continue;
            marked_[i] = marked;
            cards_[i]->setProperty("marked", marked == 1);
            // The object name in the selector matters: QLabel is a QFrame as well, so a bare
            // QFrame rule would also put the border around the cells and the badge.
            cards_[i]->setStyleSheet(QStringLiteral("QFrame#compare_card { border: 2px solid %1; border-radius: 4px; "
                                                    "background: %2; }")
                                         .arg(css(marked == 1 ? palette.accent : at_percent(palette.text, 12)),
                                              css(at_percent(palette.accent, 10))));
        }
        // Also covers an empty comparison, where the current place is 0 but there is no card.
        if (current < cards_.size()) cards_scroll_->ensureWidgetVisible(cards_[current], 0, 0);
    }

    void toggle_difference(std::size_t index) {
        batch([&] {
            selection_.update([index](std::set<std::size_t>& selection) {
                // `erase` returns how many it removed, so 0 means the index was absent and is
                // added. Clicking card 2 turns {0, 2} into {0}, and {0} into {0, 2}; it becomes
                // the current card both times.
                if (!selection.erase(index)) selection.insert(index);
            });
            current_.set(index);
        });
    }

    void step(StepDirection direction) {
        // Moves the current mark and leaves the selection alone, so looking through the
        // differences does not change what a copy would take.
        current_.set(step_current_difference(current_.peek(), model().differences.size(), direction));
    }

    void refresh_compare() {
        // If either document is gone, nothing is posted and the last comparison stays on screen
        // under the message.
        auto snapshot = snapshot_documents(state_, model().left_id, model().right_id);
        if (!snapshot) {
            message_.set("A compared document was closed");
            return;
        }
        request(std::move(*snapshot), ComparePurpose::refreshed);
    }

    void compare_with_chosen_tab(DocumentId id) {
        auto snapshot = snapshot_documents(state_, model().left_id, id);
        if (!snapshot) return;
        // The left document stays. The right one changes when the result arrives; until then the
        // model, the highlighted button and the cards still show the previous pair.
        request(std::move(*snapshot), ComparePurpose::chosen_tab);
    }

    void apply_compare_changes(CompareCopyDirection direction) {
        // Keeps this model alive to the end of the function, even if a new result replaces it in
        // the signal while the question is open.
        const ModelPtr model = model_.peek();
        // A copy out of the set, so the indices are ascending and without duplicates, and a later
        // change of the selection does not alter what the user was asked about.
        const std::vector<std::size_t> selected(selection_.peek().begin(), selection_.peek().end());
        if (selected.empty()) {
            message_.set("Select one or more differences first");
            return;
        }
        // The differences are line ranges in the texts as they were compared; in an edited
        // document the same ranges could cover other lines.
        if (!has_result_ || compare_model_is_stale(state_.handles.document_store, *model)) {
            message_.set("Documents changed; refresh before applying");
            return;
        }
        // Only copying to the right asks first. The left document is the one that was active when
        // the window opened, and it is changed without a question.
        if (direction == CompareCopyDirection::to_right) {
            DialogService* dialogs = state_.file_commands ? state_.file_commands->dialogs.get() : nullptr;
            // Becomes null if the view is destroyed during the question. No member may be touched
            // between the answer and the test of this pointer.
            const QPointer<CompareView> alive(this);
            // Owned by this window: it opens over it and hands the focus back to it.
            const QuestionAnswer answer =
                dialogs != nullptr
                    ? dialogs->ask_over(Question{"Replace text in another document?",
                                                 compare_apply_question(selected.size(), model->right_name),
                                                 QuestionButtons::yes_no, MessageLevel::warning},
                                        *window())
                    : QuestionAnswer::cancel;
            // The window may have been closed while the question was open.
            if (!alive) return;
            if (answer != QuestionAnswer::yes) {
                message_.set("Copy cancelled");
                return;
            }
        }
        const DocumentId destination = direction == CompareCopyDirection::to_right ? model->right_id : model->left_id;
        // Looked up after the question, since the document may have been closed while it was open;
        // a buffer fetched earlier could be gone by now.
        EditorBuffer* buffer = state_.document_views().buffer(destination);
        if (buffer == nullptr || state_.handles.document_store.find_document_entry(destination) == nullptr) {
            message_.set("Destination document was closed");
            return;
        }
        if (!guard_read_only_edit(state_, destination)) {
            message_.set("Destination document is read-only");
            return;
        }
        const std::string current = buffer->rope().to_string();
        // The merge works on a copy of the text, so a failure shows its message and leaves the
        // document untouched.
        auto merged = merge_selected_changes(*model, selected, direction, current);
        if (!merged) {
            message_.set(merged.error().message());
            return;
        }
        // Only the changed span is replaced: marks and folds outside it stay where they are.
        const TextSpanReplacement span = changed_span(current, *merged);
        // Nothing removed and nothing inserted means the merge gave the same text, so no edit is
        // made; the steps after it still run.
        if (span.removed_bytes > 0 || !span.inserted.empty()) {
            // The edit takes a start and an end, while the span has a start and a length: start 2
            // with 1 byte removed becomes the range from 2 to 3.
            apply_document_edit(*buffer, {span.start, span.start + span.removed_bytes, span.inserted});
        }
        notify_document_state(state_);
        state_.ports.recovery.snapshot_due(SnapshotDue::at_once);
        // The copy has just changed the destination, so the model on screen no longer describes
        // it. Both documents are read again and compared anew, and the number copied travels along
        // for the message.
        auto snapshot = snapshot_documents(state_, model->left_id, model->right_id);
        if (!snapshot) {
            message_.set("A compared document was closed");
            return;
        }
        request(std::move(*snapshot), ComparePurpose::applied, selected.size());
    }

    AppState& state_;
    QPointer<QWidget> window_;
    // Null once the owner has gone, which tells the destructor not to give the key back.
    CompareWindows* windows_ = nullptr;
    CompareWindowKey key_ = 0;
    // Passed along with each post; shared ownership keeps the counter alive for whoever still
    // holds it after the view has gone.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_counter_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t latest_generation_ = 0;
    ComparePurpose purpose_ = ComparePurpose::opened;
    std::size_t applied_count_ = 0;
    bool has_result_ = false;

    Signal<ModelPtr> model_;
    // 0 shows the cards side by side, 1 the unified text.
    Signal<std::uint8_t> view_mode_{0};
    Signal<std::set<std::size_t>> selection_;
    Signal<std::size_t> current_{0};
    Signal<std::string> message_;
    Trigger documents_edited_;
    // The left document's connection, then the right one's.
    std::array<QMetaObject::Connection, 2> edit_watches_;

    QScrollArea* cards_scroll_ = nullptr;
    QPlainTextEdit* unified_ = nullptr;
    ModelPtr unified_model_;
    std::vector<DifferenceCard*> cards_;
    // One entry per card, at the same place as in `cards_`: -1 not styled yet, 0 plain, 1 selected
    // or current.
    std::vector<int> marked_;
};

CompareWindows::CompareWindows(AppState& state) : state_(state) {}

void CompareWindows::start_worker() {
    AppState& state = state_;
    auto [mailbox, taker] = make_request_mailbox<CompareWindowKey, CompareRequest>();
    // A filled `mailbox_` is also how `add_view` knows that the worker has been started.
    mailbox_.emplace(std::move(mailbox));
    // Without a bound, the worker does not wait for the window thread to take a result before it
    // goes on.
    auto [sender, receiver] = make_channel<CompareResult>(unbounded);
    // std::function needs a copyable body; the worker's ends travel in a shared holder.
    struct WorkerEnds {
        CompareTaker taker;
        Sender<CompareResult> results;
    };
    auto ends = std::make_shared<WorkerEnds>(WorkerEnds{std::move(taker), std::move(sender)});
    ThreadGroup& threads = state.handles.threads;
    const Clock* clock = state.handles.clock;
    start_worker_or_exit(threads, std::string(compare_worker_thread_name), "compare worker",
                         [ends, clock](std::stop_token stop) mutable {
                             // The sender is moved out of the shared holder, so this body can do
                             // its work only once, even though the function object can be copied.
                             run_compare_worker(ends->taker, std::move(ends->results), *clock, stop);
                             // Lets go of the request taker when the worker ends, without waiting
                             // for the thread's function object to be destroyed.
                             ends.reset();
                         });
    // The callback holds a bare `this`, so the stream must not outlive this object, which owns it.
    results_ = std::make_unique<ResultStream<CompareResult>>(
        threads, std::string(compare_results_thread_name), "compare result stream", std::move(receiver),
        [this](CompareResult result) { apply_result(std::move(result)); });
}

// The views are told to forget this object because their destructors would otherwise call
// `remove_view` on it after it had gone.
CompareWindows::~CompareWindows() {
    // A window may outlive the state (it goes with the main window's children).
    for (const auto& [key, view] : views_) view->forget_windows();
}

CompareWindowKey CompareWindows::add_view(CompareView& view) {
    // Most runs compare nothing: the worker and its stream start with the first window.
    if (!mailbox_) start_worker();
    // Keys count up and are not given out again, so a late result for a closed window finds no
    // view instead of landing in a newer one.
    const CompareWindowKey key = next_key_++;
    views_[key] = &view;
    return key;
}

void CompareWindows::remove_view(CompareWindowKey key) { views_.erase(key); }

void CompareWindows::apply_result(CompareResult result) {
    const auto found = views_.find(result.window);
    // The window is looked up before the result is moved into the view. The count of dropped
    // results covers both closed windows and answers to older requests.
    if (found == views_.end() || !found->second->take_result(std::move(result))) {
        ++dropped_results;
        return;
    }
    ++applied_results;
}

// `build_compare_windows` must have run before this, as the pointer is followed without a test.
CompareWindows& compare_windows(AppState& state) { return *state.compare_windows; }

void build_compare_windows(AppState& state) { state.compare_windows = std::make_unique<CompareWindows>(state); }

QWidget* open_compare_window(AppState& state) {
    const std::optional<DocumentId> left = state.handles.document_store.active_id();
    if (!left) {
        set_status_text(state, "No active document to compare");
        return nullptr;
    }
    // The first document in the store's order that is not the active one: with A, B and C open and
    // B active, the window starts with A on the right. The source row offers the others.
    std::optional<DocumentId> right;
    for (const DocumentEntry& entry : state.handles.document_store.documents()) {
        if (entry.id != *left) {
            right = entry.id;
            break;
        }
    }
    if (!right) {
        set_status_text(state, "Open another document before starting Compare and Diff");
        return nullptr;
    }
    // Taken before the window is made, so a failure leaves a status text and no empty window.
    auto snapshot = snapshot_documents(state, *left, *right);
    if (!snapshot) {
        set_status_text(state, "Could not snapshot both documents");
        return nullptr;
    }
    // The callback refers to this function's locals and moves the snapshot out, so it has to run
    // before this function returns, and no more than once.
    return open_tool_window(state, nullptr, ToolWindow::compare, [&](QWidget& window) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new CompareView(state, window, *left, *right);
        layout->addWidget(view);
        // The view received its key in the constructor, so the first request can go out at once.
        view->request(std::move(*snapshot), ComparePurpose::opened);
    });
}

}  // namespace quillmark::app
