/*
 * Opens and saves documents over SFTP without blocking the window: a request is packed on the
 * window thread, a transfer thread runs it and sends the outcome through a channel, and
 * apply_remote_file_result applies that outcome to the document store. An open files the
 * document's origin and typed secret under its id, and a later save looks both up again by that
 * id. A started save leaves a record under its ticket and marks its document as saving; its result
 * removes both, after which a waiting save may start.
 */
#include "remote/remote_files.hpp"

#include <pthread.h>

#include <algorithm>

#include <Qsci/qsciscintilla.h>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "remote/remote_dialog.hpp"

namespace quillmark::app {

namespace {

// Linux takes at most 15 characters in a thread name and refuses longer ones; this one has 14.
constexpr const char* transfer_thread_name = "quillmark-sftp";
constexpr const char* remote_results_thread_name = "quillmark-sftp-results";

// Secrets of documents that have closed are wiped as soon as the window thread next looks.
void forget_closed_documents(const DocumentManager& documents, RemoteFiles& remote) {
    // Runs at the start of a save and when a result arrives, so a secret goes at the first of
    // these after its document has left the store.
    std::erase_if(remote.remote_credentials,
                  [&](const auto& item) { return documents.find_document_entry(item.first) == nullptr; });
}

// Failures keep the dialog up with a message so that the user can try again; only a document that
// was really added closes it.
void apply_opened(EditorAccess editor, RemoteFiles& remote, SftpOpened opened) {
    if (!opened.content) {
        // An untrusted key is a question more than a failure: the fingerprint goes into the form
        // for the next Open, and the secret goes back to its field. Other errors clear the secret
        // instead.
        if (const auto* untrusted = opened.content.error().get_if<RemoteFileError::UntrustedHostKey>()) {
            remote.form.host_key = untrusted->fingerprint;
            remote.message =
                "Server fingerprint loaded. Verify it out of band, then click Open again to trust it; credentials "
                "are retained only until this dialog closes.";
            restore_remote_dialog_secret(remote, std::move(opened.secret));
        } else {
            remote.message = "Could not open remote file: " + sftp_error_text(opened.content.error());
            opened.secret.clear();
        }
        refresh_remote_dialog(remote);
        return;
    }
    RemoteFileContent& content = *opened.content;
    // Remote text is strict UTF-8, never guessed: its mark and line ending go back on save.
    DocumentContent document;
    document.text = Rope(content.text.text);
    document.encoding = content.text.encoding;
    document.line_ending = content.text.line_ending;
    // Adding comes first because the origin and the secret are both filed under the id it returns.
    auto added = add_document_entry(editor, std::move(document));
    if (!added) {
        remote.message = "Could not open remote file: " + added.error();
        refresh_remote_dialog(remote);
        return;
    }
    RemoteFileOrigin origin{content.stamp, std::move(opened.profile), std::move(opened.relative_name)};
    // Taken before the origin is moved into the entry, since the status text at the end still
    // needs it.
    const std::string address = remote_origin_address(origin);
    if (DocumentEntry* entry = editor.documents.store.find_document_entry(*added)) {
        entry->remote_origin = std::move(origin);
    }
    // An empty secret gets no entry, so start_remote_save can read a missing entry as no secret at
    // hand.
    if (!opened.secret.empty()) remote.remote_credentials.insert_or_assign(*added, std::move(opened.secret));
    notify_document_state(editor);
    close_remote_dialog(remote);
    set_status_text(editor.documents.cells, "Opened " + address);
}

// The caller must have taken the id out of saving first, or start_remote_save would only queue the
// save again.
void run_queued_save(AppState& state, RemoteFiles& remote, DocumentId id) {
    auto queued = remote.queued_saves.extract(id);
    if (queued.empty()) return;
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    // A document that closed or lost its remote origin while the save waited drops the save
    // together with its follow-up.
    if (entry == nullptr || !entry->remote_origin) return;
    (void)start_remote_save(state, id, std::move(queued.mapped().after));
}

// Settles one finished save. The record's follow-up runs only if the text written is still the
// text in the editor, because it may close the document.
void apply_saved(AppState& state, RemoteFiles& remote, SftpSaved<RemoteSaveTicket> saved) {
    auto found = remote.saves.extract(saved.bookkeeping);
    if (found.empty()) return;
    RemoteSaveRecord record = std::move(found.mapped());
    // Cleared ahead of the failure and stale returns; an id left behind in saving would make each
    // later save of the document wait for a transfer that is over.
    remote.saving.erase(record.id);
    // Erasing both reads and removes the mark, so a failed plugin save does not silence the event
    // of the next ordinary one.
    const bool from_plugin = remote.plugin_remote_saves.erase(record.id) != 0;
    DocumentManager& documents = state.handles.document_store;
    FileCommandState& files = file_commands(state);
    if (!saved.stamp) {
        const std::string text = sftp_error_text(saved.stamp.error());
        set_status_text(state, "Remote save failed: " + text);
        files.host().show_error_dialog("Could not save remote file", text);
        // The chain stops here, and the document keeps its modified state.
        remote.queued_saves.erase(record.id);
        return;
    }
    DocumentEntry* entry = documents.find_document_entry(record.id);
    // The id alone is not enough: if the entry now has another origin, the new stamp and saved
    // state would be put on the wrong file.
    if (entry == nullptr || !entry->remote_origin || *entry->remote_origin != record.origin) {
        set_status_text(state, "Ignored a stale remote save result");
        run_queued_save(state, remote, record.id);
        return;
    }
    // With revision 7 recorded at the start and 9 now, the server holds 7: the document stays
    // dirty and a queued save, if there is one, writes the newer text.
    const bool unchanged = entry->text_revision == record.text_revision;
    // The saved point is the history state from the start of the transfer, not the present one,
    // since that is the text the server received.
    entry->history.set_saved(std::move(record.saved_state));
    // The next save request is built with this stamp, so it must describe the file as just
    // written.
    entry->remote_origin->stamp = *saved.stamp;
    const HistoryTrimReport trim = trim_document_history(documents, record.id, {});
    files.host().report_history_trim(trim);
    (void)documents.set_document_dirty(record.id, !unchanged);
    // The Scintilla save point marks the buffer's present text as saved, which holds only when
    // nothing was typed during the transfer.
    if (unchanged) {
        if (EditorBuffer* buffer = state.document_views().buffer(record.id)) {
            buffer->owner().SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
        }
    }
    notify_document_state(state);
    files.host().snapshot_recovery_now();
    // A save a plugin asked for is not reported back to plugins.
    if (!from_plugin) state.ports.document_save.saved(record.id);
    if (!unchanged) {
        set_status_text(state, "Remote file saved; newer editor changes remain unsaved");
        run_queued_save(state, remote, record.id);
        return;
    }
    set_status_text(state, "Remote file saved");
    if (remote.queued_saves.contains(record.id)) {
        // Asked for again while this one ran, with nothing newer to write: the waiting save's
        // follow-up runs now.
        auto queued = remote.queued_saves.extract(record.id);
        // Follow-ups run in the order they were asked for. The waiting entry and the saving mark
        // are already gone, so a follow-up that saves again starts a transfer of its own.
        if (record.after) record.after();
        if (queued.mapped().after) queued.mapped().after();
        return;
    }
    if (record.after) record.after();
}

}  // namespace

RemoteFiles::RemoteFiles(AppState& state) : state_(state) {}

// Creates the channel and its stream on the first call and hands out the same sender afterwards.
// There is no lock, so it belongs to the window thread.
Sender<RemoteFileResult> RemoteFiles::result_sender() {
    // Most runs open nothing over SFTP: the stream's forwarder starts with the first transfer.
    if (!results_) {
        auto [sender, receiver] = make_channel<RemoteFileResult>(unbounded);
        sender_ = std::move(sender);
        results_ = std::make_unique<ResultStream<RemoteFileResult>>(
            state_.handles.threads, remote_results_thread_name, "remote file result stream", std::move(receiver),
            [&state = state_](RemoteFileResult result) { apply_remote_file_result(state, std::move(result)); });
    }
    return sender_;
}

// The join has to happen before the members go: destroying a std::thread that is still joinable
// ends the program.
RemoteFiles::~RemoteFiles() { stop_transfers(); }

bool RemoteFiles::start_transfer(std::function<void(std::shared_ptr<SftpCancellation>)> body) {
    // Ended threads are joined here or at exit, so the vector may hold finished transfers between
    // two starts.
    reap_finished();
    // The thread holds its own shares of the cancellation and the flag, so moving the Transfer
    // into a growing vector does not disturb it.
    Transfer transfer{{}, std::make_shared<SftpCancellation>(), std::make_shared<std::atomic<bool>>(false)};
    try {
        transfer.thread =
            std::thread([body = std::move(body), cancellation = transfer.cancellation, done = transfer.done] {
                pthread_setname_np(pthread_self(), transfer_thread_name);
                body(cancellation);
                // Set as the last step, so a join after seeing it waits just for the thread to
                // wind up.
                done->store(true);
            });
    } catch (const std::system_error&) {
        return false;
    }
    transfers_.push_back(std::move(transfer));
    return true;
}

void RemoteFiles::stop_transfers() {
    // All are cancelled before the first join, so the transfers wind down side by side instead of
    // one after another.
    for (Transfer& transfer : transfers_) transfer.cancellation->cancel();
    for (Transfer& transfer : transfers_) {
        if (transfer.thread.joinable()) transfer.thread.join();
    }
    transfers_.clear();
}

std::size_t RemoteFiles::running_transfers() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(transfers_, [](const Transfer& transfer) { return !transfer.done->load(); }));
}

void RemoteFiles::reap_finished() {
    std::erase_if(transfers_, [](Transfer& transfer) {
        if (!transfer.done->load()) return false;
        transfer.thread.join();
        return true;
    });
}

// Needs build_remote_files to have run, as the pointer is dereferenced directly.
RemoteFiles& remote_files(AppState& state) { return *state.remote_files; }

void build_remote_files(AppState& state) { state.remote_files = std::make_unique<RemoteFiles>(state); }

void start_remote_open(RemoteFiles& remote, SftpProfile profile, SecretText secret, std::string relative_name) {
    SftpReadRequest request{std::move(profile), std::move(secret), std::move(relative_name), remote.limits, nullptr};
    // std::function needs a copyable callable, and the shared pointer makes the lambda one
    // whatever the request holds. It also leaves the caller a way to clear the secret if no thread
    // starts.
    auto shared = std::make_shared<SftpReadRequest>(std::move(request));
    const bool started = remote.start_transfer(
        [shared, sender = remote.result_sender()](std::shared_ptr<SftpCancellation> cancel) mutable {
            // The cancellation is created inside start_transfer, so the request can receive it
            // only here.
            shared->cancellation = std::move(cancel);
            sftp_read_thread(std::move(*shared), [&sender](SftpOpened opened) { sender.send(std::move(opened)); });
        });
    if (!started) {
        shared->secret.clear();
        remote.message = "Could not open remote file: the transfer thread could not be started";
        refresh_remote_dialog(remote);
    }
}

bool start_remote_save(AppState& state, DocumentId id, std::function<void()> after) {
    DocumentManager& documents = state.handles.document_store;
    const DocumentEntry* entry = documents.find_document_entry(id);
    if (entry == nullptr || !entry->remote_origin) return false;
    FileCommandState& files = file_commands(state);
    // A refusal still answers true: false would tell the caller to save the document as a local
    // one.
    if (!ensure_saving_allowed(files.host())) return true;
    RemoteFiles& remote = remote_files(state);
    forget_closed_documents(state.handles.document_store, remote);
    // Only the wish to save is queued. The text is read when the waiting save starts, so it
    // includes edits made until then.
    if (remote.saving.contains(id)) {
        // One transfer per document: this one waits, replacing an older waiting one but keeping its
        // follow-up when it brings none.
        QueuedRemoteSave& queued = remote.queued_saves[id];
        if (after) queued.after = std::move(after);
        set_status_text(state, "Saving remote file…");
        return true;
    }
    const RemoteFileOrigin& origin = *entry->remote_origin;
    const auto credential = remote.remote_credentials.find(id);
    // Just a password login is refused for want of a stored secret; other logins go on with an
    // empty one.
    if (std::holds_alternative<SftpPasswordLogin>(origin.profile.authentication) &&
        credential == remote.remote_credentials.end()) {
        set_status_text(state, "Remote password is no longer in memory; reopen the SFTP profile to authenticate");
        open_remote_sftp_dialog(state);
        return true;
    }
    // The request gets a clone, which leaves the stored secret for later saves.
    SecretText secret = credential != remote.remote_credentials.end() ? credential->second.clone() : SecretText();
    const RemoteSaveTicket ticket = remote.next_ticket++;
    const HistoryRevision* current = entry->history.current_revision();
    RemoteSaveRecord record{id, origin, entry->text_revision,
                            current != nullptr ? std::optional<HistorySnapshot>(current->snapshot) : std::nullopt,
                            std::move(after)};
    SftpWriteRequest<RemoteSaveTicket> request{
        origin.stamp,
        origin.profile,
        origin.relative_name,
        std::move(secret),
        encode_remote_text(entry->text.to_string(), entry->encoding, entry->line_ending),
        ticket,
        remote.limits,
        nullptr};
    auto shared = std::make_shared<SftpWriteRequest<RemoteSaveTicket>>(std::move(request));
    set_status_text(state, "Saving remote file…");
    const bool started = remote.start_transfer(
        [shared, sender = remote.result_sender()](std::shared_ptr<SftpCancellation> cancel) mutable {
            shared->cancellation = std::move(cancel);
            sftp_write_thread(std::move(*shared),
                              [&sender](SftpSaved<RemoteSaveTicket> saved) { sender.send(std::move(saved)); });
        });
    if (!started) {
        shared->secret.clear();
        set_status_text(state, "Remote save failed: the transfer thread could not be started");
        return true;
    }
    // The transfer may already have ended, but its result is applied on this same window thread
    // and therefore after both inserts.
    remote.saves.emplace(ticket, std::move(record));
    remote.saving.insert(id);
    return true;
}

void apply_remote_file_result(AppState& state, RemoteFileResult result) {
    RemoteFiles& remote = remote_files(state);
    forget_closed_documents(state.handles.document_store, remote);
    if (auto* opened = std::get_if<SftpOpened>(&result)) {
        apply_opened(state, remote, std::move(*opened));
    } else {
        apply_saved(state, remote, std::move(std::get<SftpSaved<RemoteSaveTicket>>(result)));
    }
}

namespace {

// Lets the file commands save a remote document through the RemoteSaves interface. It keeps a
// reference to the state that owns it.
class SftpSaves final : public RemoteSaves {
public:
    explicit SftpSaves(AppState& state) : state_(state) {}
    bool save_remote_document(DocumentId id, std::function<void()> after) override {
        return start_remote_save(state_, id, std::move(after));
    }

private:
    AppState& state_;
};

}  // namespace

void install_remote_saves(AppState& state) { state.remote_saves = std::make_unique<SftpSaves>(state); }

}  // namespace quillmark::app
