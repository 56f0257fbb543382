// qm-inspect session read FILE: reads FILE as a session file with all its checks and prints the
// exact bytes the writer gives for the session read (compact, no final line break), exit 0; else
// the error text and a line break on standard error, exit 1.
#include <cstdio>
#include <string>

#include "inspect.hpp"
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

}  // namespace

}  // namespace quillmark::inspect
