#include "editor/editor_buffer.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/component_loader.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The owner hears of changes only before they are made. The editor component's own handling of
// a made change converts its byte position to a character count from the start of the text, so
// each made-change notification would cost time in proportion to the document's size.
constexpr unsigned long owner_event_mask = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;

void configure_text_model(QsciScintillaBase& editor) {
    editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    editor.SendScintilla(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    editor.SendScintilla(Sci::SCI_SETPASTECONVERTENDINGS, 1);
    // Typing and pasting reach every caret of a multiple selection, as users expect.
    editor.SendScintilla(Sci::SCI_SETMULTIPLESELECTION, 1);
    editor.SendScintilla(Sci::SCI_SETADDITIONALSELECTIONTYPING, 1);
    editor.SendScintilla(Sci::SCI_SETMULTIPASTE, Sci::SC_MULTIPASTE_EACH);
}

// Room beyond the text: the component grows a full buffer by copying the whole text (and its style
// bytes) into a zero-filled larger one, which on a large document made the first typed key cost
// seconds. With an eighth spare, typing reaches that copy only after megabytes.
std::size_t allocation_for(std::size_t text_size) { return text_size + std::max<std::size_t>(4096, text_size / 8); }

// Where an offset goes when [start, end) is replaced by `inserted` bytes, as the editor moves its
// carets: inside or at the end of the removed bytes, to their start.
std::size_t through_replacement(std::size_t offset, std::size_t start, std::size_t end, std::size_t inserted) {
    if (offset <= start) return offset;
    if (offset <= end) return start;
    return offset - (end - start) + inserted;
}

bool is_one_character(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= 4 && utf8_scalar_count(bytes) == 1;
}

}  // namespace

EditorBuffer::EditorBuffer(const Rope& text) : owner_(std::make_unique<QsciScintillaBase>()) {
    configure_text_model(*owner_);
    connect(owner_.get(),
            qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED), this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                keep(position, type, length);
            });
    load(text);
}

EditorBuffer::~EditorBuffer() { cancel_loading(); }

const Rope& EditorBuffer::rope() {
    if (!delivering_) deliver();
    return rope_;
}

void EditorBuffer::load(const Rope& text) {
    places_.clear();
    load_text(text);
}

void EditorBuffer::replace_as_load(std::size_t start, std::size_t end, std::string_view replacement,
                                   const Rope& text_after) {
    end_edit_step();
    // Views waiting for an earlier load show nothing yet; the places kept then still hold.
    if (!loading()) {
        places_.clear();
        std::erase_if(views_, [](const QPointer<QsciScintilla>& view) { return view.isNull(); });
        for (const QPointer<QsciScintilla>& view : views_) {
            const long first_visible = view->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
            const long first_line =
                view->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first_visible));
            const long first_line_start =
                view->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(std::max(first_line, 0L)));
            places_.push_back(ViewPlace{view, text_offset(view->SendScintilla(Sci::SCI_GETANCHOR)),
                                        text_offset(view->SendScintilla(Sci::SCI_GETCURRENTPOS)),
                                        text_offset(first_line_start), view->SendScintilla(Sci::SCI_GETXOFFSET)});
        }
    }
    for (ViewPlace& place : places_) {
        for (std::size_t* offset : {&place.anchor, &place.caret, &place.first_line_start}) {
            *offset = through_replacement(*offset, start, end, replacement.size());
        }
    }
    // Handed on as the editor reports its own replacement; the editor is not asked for the bytes.
    delivering_ = true;
    step_open_ = true;
    if (end > start) {
        TextChange removal;
        removal.position = start;
        removal.removed = end - start;
        removal.removed_line_breaks = rope_.line_of(end) - rope_.line_of(start);
        removal.starts_action = true;
        rope_.erase(start, end - start);
        if (on_change) on_change(removal);
    }
    if (!replacement.empty()) {
        TextChange insertion;
        insertion.position = start;
        insertion.inserted = replacement.size();
        insertion.starts_action = end == start;
        if (text_after.size() == rope_.size() + replacement.size()) {
            rope_ = text_after;
        } else {
            rope_.insert(start, replacement);
        }
        if (on_change) on_change(insertion);
    }
    delivering_ = false;
    last_undo_or_redo_ = false;
    typing_end_.reset();
    deletion_at_.reset();
    // Edits the handler made meanwhile, if any, reach the rope before the text goes in.
    end_edit_step();
    const Rope text = rope_;
    load_text(text);
}

void EditorBuffer::load_text(const Rope& text) {
    end_edit_step();
    // A load from inside the change handler replaces the text the changes still queued refer to.
    pending_.clear();
    // While a load is under way its document is read-only for the wait only.
    // A text shown in pieces is read-only in the component whatever the owner wants.
    if (!cancel_loading() && !shown_in_pieces()) read_only_ = owner_->SendScintilla(Sci::SCI_GETREADONLY) != 0;
    owner_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0ul);
    if (static_cast<std::size_t>(owner_->SendScintilla(Sci::SCI_GETLENGTH)) >= background_load_bytes) {
        // Clearing a large text walks every byte of it on this thread; an empty document takes
        // its place at once, and the old one is freed when the last view lets go of it.
        const long fresh = owner_->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0ul, 0l);
        owner_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void*>(fresh));
        owner_->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void*>(fresh));
        configure_text_model(*owner_);
        std::erase_if(views_, [](const QPointer<QsciScintilla>& view) { return view.isNull(); });
        for (const QPointer<QsciScintilla>& view : std::vector(views_)) attach(*view);
    } else {
        owner_->SendScintilla(Sci::SCI_SETREADONLY, 0ul);
        owner_->SendScintilla(Sci::SCI_CLEARALL);
    }
    // Neither undo steps nor change notifications are wanted for a load: a large text goes in at
    // copying speed.
    owner_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0ul);
    rope_ = text;
    typing_end_.reset();
    deletion_at_.reset();
    breaks_ = DisplayBreaks();
    if (text.size() >= background_load_bytes && start_loading(text)) {
        // Until the text is in, nothing typed into the empty document could reach the rope.
        owner_->SendScintilla(Sci::SCI_SETREADONLY, 1ul);
        settle();
        return;
    }
    breaks_ = DisplayBreaks::of(text);
    fill(text, breaks_);
    settle();
    owner_->SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(read_only_ || shown_in_pieces()));
    if (on_loaded) on_loaded();
    restore_places();
}

void EditorBuffer::fill(const Rope& text, const DisplayBreaks& breaks) {
    owner_->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(allocation_for(text.size() + breaks.size())));
    // Appending chunk by chunk avoids joining a large text into one more copy.
    for_each_displayed_chunk(text, breaks, [&](std::string_view chunk) {
        owner_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(chunk.size()), chunk.data());
    });
}

std::size_t EditorBuffer::text_offset(long component_position) const {
    const auto position = static_cast<std::size_t>(std::max(0l, component_position));
    return breaks_.empty() ? position : breaks_.to_text(position);
}

long EditorBuffer::component_position(std::size_t text_offset) const {
    return static_cast<long>(breaks_.empty() ? text_offset : breaks_.to_display(text_offset));
}

void EditorBuffer::settle() {
    owner_->SendScintilla(Sci::SCI_SETMODEVENTMASK, owner_event_mask);
    owner_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1ul);
    owner_->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    owner_->SendScintilla(Sci::SCI_SETSAVEPOINT);
}

bool EditorBuffer::start_loading(const Rope& text) {
    // The component's direct entry point. Creating a loader's document touches none of the editor's
    // own state, so the worker can make it, with room for the whole text and the spare beyond it:
    // made here, that room would be zero-filled on the window thread; added to an empty document,
    // the text would make the component copy it whole again to grow by the spare.
    using DirectFunction = long (*)(long, unsigned int, unsigned long, long);
    const auto direct = reinterpret_cast<DirectFunction>(owner_->SendScintilla(Sci::SCI_GETDIRECTFUNCTION));
    const long target = owner_->SendScintilla(Sci::SCI_GETDIRECTPOINTER);
    if (direct == nullptr || target == 0) return false;
    load_status_ = Sci::SC_STATUS_OK;
    loaded_ = nullptr;
    const std::uint64_t generation = ++load_generation_;
    // Only the worker touches the new document until it is joined; no view watches it yet.
    loaded_breaks_ = DisplayBreaks();
    auto worker = spawn_named_worker("quillmark-load", [this, direct, target, text, generation](std::stop_token stop) {
        // Lines too long to lay out go in cut into pieces.
        DisplayBreaks breaks = DisplayBreaks::of(text);
        auto* loader = reinterpret_cast<ILoader*>(direct(
            target, Sci::SCI_CREATELOADER, static_cast<unsigned long>(allocation_for(text.size() + breaks.size())), 0));
        int status = loader == nullptr ? Sci::SC_STATUS_FAILURE : Sci::SC_STATUS_OK;
        // The chunks go in through one small reused buffer: a few large additions instead of one
        // per chunk, without a second copy of the whole text.
        constexpr std::size_t batch_bytes = std::size_t{1} << 20;
        std::string batch;
        batch.reserve(batch_bytes);
        const auto add = [&] {
            if (status == Sci::SC_STATUS_OK && !batch.empty()) {
                status = loader->AddData(batch.data(), static_cast<std::ptrdiff_t>(batch.size()));
            }
            batch.clear();
        };
        bool stopped = false;
        for_each_displayed_chunk(text, breaks, [&](std::string_view chunk) {
            if (status != Sci::SC_STATUS_OK || stopped || (stopped = stop.stop_requested())) return;
            if (batch.size() + chunk.size() > batch_bytes) add();
            if (chunk.size() >= batch_bytes) {
                status = loader->AddData(chunk.data(), static_cast<std::ptrdiff_t>(chunk.size()));
            } else {
                batch.append(chunk);
            }
        });
        add();
        loaded_ = loader;
        loaded_breaks_ = std::move(breaks);
        load_status_ = status;
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == load_generation_) finish_loading();
            },
            Qt::QueuedConnection);
    });
    if (!worker) return false;
    load_thread_ = std::move(*worker);
    return true;
}

void EditorBuffer::finish_loading() {
    if (!loading()) return;
    load_thread_.join();
    ILoader* loader = std::exchange(loaded_, nullptr);
    breaks_ = std::exchange(loaded_breaks_, DisplayBreaks());
    owner_->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0ul);
    if (load_status_ == Sci::SC_STATUS_OK && loader != nullptr) {
        void* document = loader->ConvertToDocument();
        owner_->SendScintilla(Sci::SCI_SETDOCPOINTER, 0, document);
        // The owner holds the document now; the loader's own reference goes.
        owner_->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0, document);
        configure_text_model(*owner_);
        // The room was made while loading; this only makes sure of it.
        owner_->SendScintilla(Sci::SCI_ALLOCATE,
                              static_cast<unsigned long>(allocation_for(rope_.size() + breaks_.size())));
    } else {
        // The component ran out of room off the window thread; the text goes in here instead.
        if (loader != nullptr) loader->Release();
        owner_->SendScintilla(Sci::SCI_SETREADONLY, 0ul);
        owner_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0ul);
        if (breaks_.empty()) breaks_ = DisplayBreaks::of(rope_);
        fill(rope_, breaks_);
    }
    settle();
    owner_->SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(read_only_ || shown_in_pieces()));
    std::erase_if(views_, [](const QPointer<QsciScintilla>& view) { return view.isNull(); });
    for (const QPointer<QsciScintilla>& view : std::vector(views_)) {
        attach(*view);
        view->setReadOnly(read_only_);
    }
    if (on_loaded) on_loaded();
    restore_places();
}

void EditorBuffer::restore_places() {
    const std::size_t size = rope_.size();
    for (const ViewPlace& place : std::exchange(places_, {})) {
        if (place.view.isNull()) continue;
        QsciScintilla& view = *place.view;
        view.SendScintilla(Sci::SCI_SETSELECTION,
                           static_cast<unsigned long>(component_position(std::min(place.caret, size))),
                           component_position(std::min(place.anchor, size)));
        const long first_line =
            view.SendScintilla(Sci::SCI_LINEFROMPOSITION,
                               static_cast<unsigned long>(component_position(std::min(place.first_line_start, size))));
        const long line = view.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(first_line));
        view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(line));
        view.SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(place.x_offset));
    }
    for (const std::function<void()>& action : std::exchange(when_loaded_, {})) action();
}

void EditorBuffer::when_loaded(std::function<void()> action) {
    if (loading()) {
        when_loaded_.push_back(std::move(action));
    } else {
        action();
    }
}

bool EditorBuffer::cancel_loading() {
    if (!loading()) return false;
    load_thread_.request_stop();
    load_thread_.join();
    if (ILoader* loader = std::exchange(loaded_, nullptr)) loader->Release();
    return true;
}

void EditorBuffer::set_read_only(bool read_only) {
    read_only_ = read_only;
    // Text typed between pieces would reach the rope at the wrong offsets.
    if (!loading())
        owner_->SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(read_only || shown_in_pieces()));
}

void EditorBuffer::attach(QsciScintilla& view) {
    configure_text_model(view);
    const long document = owner_->SendScintilla(Sci::SCI_GETDOCPOINTER);
    view.SendScintilla(Sci::SCI_SETDOCPOINTER, 0, reinterpret_cast<void*>(document));
    // The owner reports every change; a view's own text notifications would only repeat them, and
    // the component's handling of each costs time that grows with the document.
    view.SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(Sci::SC_MOD_CHANGEFOLD));
    if (std::ranges::none_of(views_, [&](const QPointer<QsciScintilla>& known) { return known.data() == &view; })) {
        views_.emplace_back(&view);
    }
}

void EditorBuffer::end_edit_step() {
    deliver();
    step_open_ = false;
}

void EditorBuffer::break_editing_step() {
    end_edit_step();
    typing_end_.reset();
    deletion_at_.reset();
    // An empty undo group: the editor's own undo does not run the next typed or deleted character
    // into its last step either.
    owner_->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    owner_->SendScintilla(Sci::SCI_ENDUNDOACTION);
}

void EditorBuffer::keep(int position, int type, int length) {
    const bool inserting = (type & Sci::SC_MOD_BEFOREINSERT) != 0;
    const bool deleting = (type & Sci::SC_MOD_BEFOREDELETE) != 0;
    if ((!inserting && !deleting) || length <= 0) return;
    // The previous change is made by now, and nothing has touched its bytes yet.
    read_inserted_text();
    PendingChange pending;
    pending.change.position = static_cast<std::size_t>(position);
    pending.change.undo_or_redo = (type & (Sci::SC_PERFORMED_UNDO | Sci::SC_PERFORMED_REDO)) != 0;
    if (inserting) {
        pending.change.inserted = static_cast<std::size_t>(length);
    } else {
        pending.change.removed = static_cast<std::size_t>(length);
        pending.text_read = true;
    }
    pending_.push_back(std::move(pending));
    // Edits made outside any view event or command still reach the handler on the next turn.
    if (!delivery_posted_) {
        delivery_posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                delivery_posted_ = false;
                end_edit_step();
            },
            Qt::QueuedConnection);
    }
}

void EditorBuffer::read_inserted_text() {
    if (pending_.empty() || pending_.back().text_read) return;
    PendingChange& pending = pending_.back();
    const std::size_t length = pending.change.inserted;
    std::string bytes(length + 1, '\0');
    owner_->SendScintilla(Sci::SCI_GETTEXTRANGE, static_cast<long>(pending.change.position),
                          static_cast<long>(pending.change.position + length), bytes.data());
    bytes.resize(length);
    pending.text = std::move(bytes);
    pending.text_read = true;
}

void EditorBuffer::deliver() {
    if (delivering_) return;
    delivering_ = true;
    // The handler may edit again; its changes queue behind and are handed on in order.
    while (!pending_.empty()) {
        read_inserted_text();
        PendingChange pending = std::move(pending_.front());
        pending_.pop_front();
        TextChange& change = pending.change;
        const bool typed = !change.undo_or_redo && change.removed == 0 && is_one_character(pending.text);
        // One character (of one or two bytes, as the editor's own undo has it) deleted by Backspace
        // or Delete where the previous one went.
        const bool deleted_one =
            !change.undo_or_redo && change.inserted == 0 && change.removed > 0 && change.removed <= 2;
        if (!step_open_) {
            // A character typed where the previous typed one ended continues that step; so does a
            // character deleted next to the previous deleted one: the editor keeps such runs as one
            // undo step of its own.
            const bool deletion_goes_on =
                deleted_one && deletion_at_ &&
                (change.position + change.removed == *deletion_at_ || change.position == *deletion_at_);
            change.starts_action = !(typed && typing_end_ == change.position) && !deletion_goes_on;
            step_open_ = true;
        } else if (change.undo_or_redo != last_undo_or_redo_) {
            // Undo and redo never share a step with edits.
            change.starts_action = true;
        }
        last_undo_or_redo_ = change.undo_or_redo;
        if (change.inserted > 0) {
            rope_.insert(change.position, pending.text);
        } else {
            change.removed_line_breaks =
                rope_.line_of(change.position + change.removed) - rope_.line_of(change.position);
            rope_.erase(change.position, change.removed);
        }
        typing_end_ = typed ? std::optional(change.position + change.inserted) : std::nullopt;
        deletion_at_ = deleted_one ? std::optional(change.position) : std::nullopt;
        if (on_change) on_change(change);
    }
    delivering_ = false;
}

std::string editor_text(QsciScintillaBase& view) {
    const long length = view.SendScintilla(Sci::SCI_GETLENGTH);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    view.SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(length + 1), text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace quillmark::app
