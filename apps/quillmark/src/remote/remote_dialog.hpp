// The "Open Remote (SFTP)…" window: saved site profiles, the profile's fields and login choice, a
// masked password field, a message line, and New profile / Save profile / Cancel / Open. One window
// at a time; its form outlives it in `RemoteFiles`, the typed secret does not.
#pragma once

#include "quillmark/remote/secret_text.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Opens the window, or brings the open one forward.
void open_remote_sftp_dialog(AppState& state);
// The window shows the form and message line as `RemoteFiles` holds them now.
void refresh_remote_dialog(RemoteFiles& remote);
// Puts a typed secret back into the password field (after an untrusted-host answer); wiped when
// the window is closed.
void restore_remote_dialog_secret(RemoteFiles& remote, SecretText secret);
void close_remote_dialog(RemoteFiles& remote);

}  // namespace quillmark::app
