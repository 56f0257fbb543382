/*
 * Turns the launch options into one open request per file and passes the requests in list order to
 * `open_path`. The language override and the launch positions are worked out once, before the
 * loop; an empty list opens nothing.
 */
#include "files/launch_open.hpp"

#include "files/file_commands.hpp"
#include "quillmark/syntax/language_resolution.hpp"

namespace quillmark::app {

void open_launch_paths(FileCommandAccess access, const LaunchOptions& options,
                       const std::vector<std::filesystem::path>& files, std::optional<DocumentId> placeholder) {
    FileCommandState& commands = access.commands;
    const std::optional<std::string> language =
        options.language ? std::optional(launch_language_override(*options.language)) : std::nullopt;
    const LaunchPositions positions = launch_positions(options);
    // However many files a launch names, each waits its turn for the reader; one summary ends it.
    const std::uint64_t batch = files.size() < 2 ? 0 : begin_open_batch(commands.files, files.size());
    // `index` counts from 1 for display: with three files, i = 2 gives index 3 of 3, and only that
    // request gets monitoring and the positions. A single file meets the same test at i = 0, with
    // batch 0.
    for (std::size_t i = 0; i < files.size(); ++i) {
        OpenFileOptions open;
        open.replace_document = placeholder;
        open.language_override = language;
        open.index = i + 1;
        open.total = files.size();
        open.read_only = options.read_only;
        open.wait = OpenWait::wait;
        open.batch = batch;
        if (i + 1 == files.size()) {
            open.monitoring = options.monitor;
            if (!positions.empty()) open.launch_positions = positions;
        }
        open_path(commands.host(), commands.files, files[i], std::move(open));
    }
}

}  // namespace quillmark::app
