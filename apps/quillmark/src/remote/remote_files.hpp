// The window half of remote files: the transfers that open and save documents over SFTP, the
// passwords typed for open documents, and applying the transfers' results to the documents. Each
// transfer runs on a named thread of its own with a cancellation the exit uses (its socket is shut
// down, so a blocked call ends at once); results come back through one result stream and are
// matched to their document by id and origin. One transfer per document: a save asked for while one
// runs waits for it. Window thread only, apart from the transfer bodies.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/remote/sftp_profile_form.hpp"
#include "quillmark/remote/sftp_transfer.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

// A save's result names its bookkeeping in `RemoteFiles::saves` by this number.
using RemoteSaveTicket = std::uint64_t;
using RemoteFileResult = std::variant<SftpOpened, SftpSaved<RemoteSaveTicket>>;

// What a save recorded when it started; kept on the window thread until its result arrives.
struct RemoteSaveRecord {
    DocumentId id = 0;
    RemoteFileOrigin origin;  // as the save was made for
    std::uint64_t text_revision = 0;
    std::optional<HistorySnapshot> saved_state;  // the history's current state at the start
    // Runs after a successful save of the whole text (the close prompt's close, a Save All's next
    // step).
    std::function<void()> after;
};

// A save waiting for the document's running transfer.
struct QueuedRemoteSave {
    std::function<void()> after;
};

class RemoteFiles {
public:
    explicit RemoteFiles(AppState& state);
    ~RemoteFiles();
    RemoteFiles(const RemoteFiles&) = delete;
    RemoteFiles& operator=(const RemoteFiles&) = delete;

    // The "Open Remote (SFTP)…" window's form, selection and message line, kept while it is closed.
    SftpProfileForm form;
    std::optional<std::size_t> selected_profile;
    std::string message;
    QPointer<QWidget> dialog;

    // Passwords and passphrases typed when a document was opened; never written anywhere, wiped
    // when their document has closed.
    std::map<DocumentId, SecretText> remote_credentials;
    // Documents whose save a plugin started (no document-saved event for those).
    std::set<DocumentId> plugin_remote_saves;
    std::map<RemoteSaveTicket, RemoteSaveRecord> saves;
    RemoteSaveTicket next_ticket = 1;
    // Documents with a save under way, and the one save each may have waiting.
    std::set<DocumentId> saving;
    std::map<DocumentId, QueuedRemoteSave> queued_saves;
    // Time-outs and deadline of every transfer (tests shorten them).
    SftpTransferLimits limits;

    // Starts `body` on a named transfer thread; false when the system refused the thread.
    bool start_transfer(std::function<void(std::shared_ptr<SftpCancellation>)> body);
    // Cancels every transfer and joins them all (the exit's end).
    void stop_transfers();
    [[nodiscard]] std::size_t running_transfers() const;
    [[nodiscard]] Sender<RemoteFileResult> result_sender();

private:
    struct Transfer {
        std::thread thread;
        std::shared_ptr<SftpCancellation> cancellation;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reap_finished();

    AppState& state_;
    Sender<RemoteFileResult> sender_;
    std::vector<Transfer> transfers_;
    std::unique_ptr<ResultStream<RemoteFileResult>> results_;
};

[[nodiscard]] RemoteFiles& remote_files(AppState& state);
// Built by the shell before the file commands; the result stream starts with the first transfer.
void build_remote_files(AppState& state);

// Starts an open of `relative_name` through the profile; its result fills the dialog or opens the
// document.
void start_remote_open(RemoteFiles& remote, SftpProfile profile, SecretText secret, std::string relative_name);

// Starts the save of a remote document: true when the document is remote (the save started, was
// queued behind a running one, or was refused with a message), false when the caller saves it as a
// local document. `after` runs once the whole text is saved.
bool start_remote_save(AppState& state, DocumentId id, std::function<void()> after);
// Gives the file commands their way to save remote documents (`AppState::remote_saves`). Once, before
// the file commands.
void install_remote_saves(AppState& state);

// Applies one transfer result on the window thread.
void apply_remote_file_result(AppState& state, RemoteFileResult result);

}  // namespace quillmark::app
