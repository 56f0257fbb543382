// The bounded read of one candidate file, shared by Find and Replace runs: the size limit, the
// binary test on the head, and, for runs whose decoder is the default one, an early end for a
// file whose first bytes already show that it cannot be decoded.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>

#include "quillmark/search/file_search.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "search/file_batch_read.hpp"

namespace quillmark {

// Where a read stopped: at the file's end (or past the size limit), or early because the bytes
// read showed the file cannot be decoded.
enum class ReadEnd : std::uint8_t { whole, undecodable };

// Told the bytes held and the file's size as a read goes on through a file whose head holds a
// NUL; true stops the read there.
using UndecodableTest = std::function<bool(std::string_view held, std::uint64_t file_size)>;

// How far such a file is read before the test is asked again: most binary files are refused on
// these few bytes, as they would be on all of them.
inline constexpr std::array<std::size_t, 2> undecodable_read_steps{std::size_t{64} << 10, detection_sample_bytes};

// The read of `read_file_for_search`, of a file named relative to an open folder (or AT_FDCWD
// and a path), into `bytes`, whose room is reused from file to file.
[[nodiscard]] std::expected<ReadEnd, FileReadRefusal> read_file_at(int folder_fd, const char* name,
                                                                   std::uint64_t max_file_bytes, bool binary_test,
                                                                   std::string& bytes,
                                                                   const UndecodableTest& undecodable = {});

// The test of a run with the default decoder that keeps `tally`'s warnings: a file is read no
// further than the sample its warning's message needs while warnings are kept, and no further
// than its undecodable head once they are not.
[[nodiscard]] UndecodableTest default_undecodable_test(const FileRunTally& tally);

// Whether the binary test refuses a file whose first bytes are `head`.
[[nodiscard]] bool looks_binary(std::string_view head);

// A file's path, made only when a hit, a warning or a write needs it.
class LazyPath {
public:
    explicit LazyPath(const std::filesystem::path& path) : made_(&path) {}
    LazyPath(const std::filesystem::path& folder, std::string_view name) : folder_(&folder), name_(name) {}
    LazyPath(const LazyPath&) = delete;
    LazyPath& operator=(const LazyPath&) = delete;
    const std::filesystem::path& get() {
        if (made_ == nullptr) made_ = &own_.emplace(*folder_ / name_);
        return *made_;
    }

private:
    const std::filesystem::path* made_ = nullptr;
    const std::filesystem::path* folder_ = nullptr;
    std::string_view name_;
    std::optional<std::filesystem::path> own_;
};

// A file of a run's walk as its step sees it: where to open it (a folder and a name, or AT_FDCWD
// and the path), whether the binary test applies, and its bytes when the read-ahead read the
// whole file within the run's size limit.
struct WalkedFileRead {
    LazyPath& path;
    FolderFileRef ref;
    bool binary_test = false;
    std::optional<std::string_view> bytes;

    [[nodiscard]] int open_fd() const { return ref.name != nullptr ? ref.folder_fd : AT_FDCWD; }
    // The path is made only when the file has no folder to be opened in.
    [[nodiscard]] const char* open_name() { return ref.name != nullptr ? ref.name : path.get().c_str(); }
};
using WalkedFileStep = std::function<WalkStep(WalkedFileRead& file)>;

// A run's own check before its filters are compiled (a replacement's template); its error ends
// the run as the root and limit checks before it do.
using RunCheck = std::function<std::expected<void, FileSearchError>()>;

// The walk of `walk_search_folder`, reading the small files of each folder ahead in batches.
[[nodiscard]] std::expected<void, FileSearchError> walk_reading_ahead(const FileSearchRequest& request,
                                                                      const std::atomic<bool>& cancel,
                                                                      FileRunTally& tally, const WalkedFileStep& step,
                                                                      const WalkProgress& progress,
                                                                      const RunCheck& check = {});

}  // namespace quillmark
