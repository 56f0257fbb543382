// Where and how a later launch meets the running editor of its profile: a Unix socket in a
// private folder of the user, claimed by whoever holds the lock beside it, each end checking
// that the other runs as the same user. The listener proves it holds the token before the
// client sends its arguments; every connection has one deadline, every line a size limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/instance/instance_handoff.hpp"

namespace quillmark {

struct RuntimeFolderInputs {
    // $XDG_RUNTIME_DIR, used when it is an absolute folder of the user with mode 0700.
    std::optional<std::string> runtime_dir;
    unsigned uid = 0;
    // Where "quillmark-<uid>" is made otherwise.
    std::filesystem::path temp_root = "/tmp";
};

[[nodiscard]] RuntimeFolderInputs runtime_folder_inputs_from_environment();

// "<runtime>/quillmark", made 0700 where missing; an error when a folder is not a real folder of
// the user without group or other permissions (it is never repaired).
[[nodiscard]] std::expected<std::filesystem::path, std::string> instance_runtime_folder(
    const RuntimeFolderInputs& inputs);

struct InstanceEndpoint {
    std::filesystem::path socket;
    std::filesystem::path lock;
};

[[nodiscard]] InstanceEndpoint instance_endpoint(const std::filesystem::path& folder, std::uint16_t port);

struct InstanceTiming {
    // Everything one connection may take, on either end.
    std::chrono::milliseconds connection_deadline{2000};
};

// The listening end, for the life of the process that claimed it. Its thread serves every
// connection side by side, each under its own deadline, and offers each proven argument list to
// the queue without waiting.
class InstanceListener {
public:
    InstanceListener(int lock_fd, int listen_fd, InstanceEndpoint endpoint, std::string token,
                     Sender<InstanceArguments> queue, InstanceTiming timing);
    // Stops and joins the thread, removes the socket file and releases the lock.
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    [[nodiscard]] const InstanceEndpoint& endpoint() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

enum class ClaimError { held, failed };

// Takes the lock, removes a stale socket file, binds and listens, and starts the listener;
// `held` when another process holds the lock.
[[nodiscard]] std::expected<std::unique_ptr<InstanceListener>, ClaimError> claim_instance_endpoint(
    const InstanceEndpoint& endpoint, std::string token, Sender<InstanceArguments> queue, InstanceTiming timing = {});

// The client's side of the exchange; true only after the listener proved the token and
// answered that it took the arguments.
[[nodiscard]] bool hand_off_to_instance(const InstanceEndpoint& endpoint, std::string_view token,
                                        const InstanceArguments& arguments, InstanceTiming timing = {});

struct InstanceHandedOff {};
struct InstanceListening {
    std::unique_ptr<InstanceListener> listener;
    Receiver<InstanceArguments> second_launches;
};
struct InstanceIndependent {
    // The status text of a launch that could not take part although it should have: its folder
    // for the meeting place is not the user's own.
    std::optional<std::string> notice;
};
using InstanceHandoffOutcome = std::variant<InstanceHandedOff, InstanceListening, InstanceIndependent>;

struct InstanceHandoffInputs {
    std::filesystem::path settings_path;
    // Already absolute where they name paths.
    InstanceArguments arguments;
    RuntimeFolderInputs runtime;
    InstanceTiming timing;
};

// The whole step for a launch that takes part: token, folder, then listener or client.
[[nodiscard]] InstanceHandoffOutcome run_instance_handoff(const InstanceHandoffInputs& inputs);

}  // namespace quillmark
