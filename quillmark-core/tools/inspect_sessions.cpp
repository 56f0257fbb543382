// qm-inspect session read FILE: reads FILE as a session file with all its checks and prints the
// exact bytes the writer gives for the session read (compact, no final line break), exit 0; else
// the error text and a line break on standard error, exit 1.
// qm-inspect recovery discover [--settings-dir DIR]: the recovery discovery of a start with the same
// profile choice (DIR as the launch folder), one JSON line per loaded snapshot
// {"path","documents","unsaved"} and per failure {"path","error"}; a whole failure prints only
// {"error"} and exits 1; no store prints nothing. The locks it takes go with the process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/sessions/recovery_store.hpp"
#include "quillmark/sessions/session_file.hpp"

namespace quillmark::inspect {

namespace {

class StdoutSink final : public ByteSink {
public:
    std::expected<void, SinkError> write(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            return std::unexpected(SinkError{std::make_error_code(std::errc::io_error), "could not write the output"});
        }
        return {};
    }
};

int session_read(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect session read FILE\n", stderr);
        return 2;
    }
    const auto session = read_session_file(arguments[0]);
    if (!session) {
        std::fprintf(stderr, "%s\n", session_file_error_text(session.error()).c_str());
        return 1;
    }
    StdoutSink out;
    const auto written = write_session_json(out, session->documents, session->active_index, session->split_layout);
    if (std::fflush(stdout) != 0 || !written) return 1;
    return 0;
}

const bool registered = register_subcommand("session read", "FILE", session_read);

void print_json_line(const nlohmann::ordered_json& json) {
    std::puts(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

int recovery_discover(std::span<const std::string> arguments) {
    ProfileStartInputs inputs;
    if (arguments.size() == 2 && arguments[0] == "--settings-dir") {
        inputs.settings_dir = arguments[1];
    } else if (!arguments.empty()) {
        std::fputs("usage: qm-inspect recovery discover [--settings-dir DIR]\n", stderr);
        return 2;
    }
    if (const char* env = std::getenv("QUILLMARK_PROFILE_DIR")) inputs.profile_dir_env = env;
    inputs.folders = profile_folders();
    inputs.now = system_clock().wall_now();
    const ProfileSelection selection = select_profile_at_start(inputs);
    const auto store = recovery_store_at_start(selection, inputs.profile_dir_env, inputs.folders);
    if (!store) return 0;
    const auto discovery = discover_recovery_snapshots(*store);
    if (!discovery) {
        print_json_line({{"error", recovery_error_text(discovery.error())}});
        return 1;
    }
    for (const LoadedRecoverySnapshot& snapshot : discovery->snapshots) {
        const auto& documents = snapshot.session.documents;
        const auto unsaved = std::count_if(documents.begin(), documents.end(), [](const auto& d) { return d.dirty; });
        print_json_line(
            {{"path", snapshot.source.snapshot.string()}, {"documents", documents.size()}, {"unsaved", unsaved}});
    }
    for (const RecoveryDiscoveryFailure& failure : discovery->failures) {
        print_json_line({{"path", failure.path.string()}, {"error", recovery_error_text(failure.error)}});
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const bool recovery_registered = register_subcommand("recovery discover", "[--settings-dir DIR]", recovery_discover);

}  // namespace

}  // namespace quillmark::inspect
