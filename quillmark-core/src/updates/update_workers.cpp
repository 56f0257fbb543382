/*
 * Bodies for the background threads of the updater. Each makes one call that does the work, then
 * posts a single message to its sender, so results and failures reach the receiver by the same
 * route. Arguments are taken by value, which leaves the thread independent of its starter's
 * variables.
 */
#include "quillmark/updates/update_workers.hpp"

namespace quillmark {

void update_check_thread(Sender<UpdateWorkerMessage> sender, UpdateSettings settings,
                         std::shared_ptr<const std::atomic<bool>> stop) {
    // The stop parameter shares ownership of the flag, so the raw pointer stays valid for the
    // whole check.
    auto outcome = check_for_updates(settings, update_token_from_environment(), stop.get());
    CheckFinished message;
    // A failure is turned into readable text here, so the message holds either the check's result
    // or a string.
    if (outcome)
        message.result = std::move(*outcome);
    else
        message.result = std::unexpected(update_error_text(outcome.error()));
    sender.send(std::move(message));
}

void update_staging_thread(Sender<UpdateWorkerMessage> sender, UpdateCandidate candidate,
                           std::filesystem::path staging_root, UpdateSettings settings,
                           std::shared_ptr<const std::atomic<bool>> stop) {
    auto result = stage_update(candidate, staging_root, update_token_from_environment(), settings, stop.get());
    // The candidate is moved only after staging has finished with it, and travels with the result
    // so the receiver knows which update it belongs to.
    sender.send(StagingFinished{std::move(candidate), std::move(result)});
}

void staged_update_inspection_thread(Sender<UpdateWorkerMessage> sender, std::filesystem::path staging_root,
                                     UpdateSettings settings) {
    sender.send(InspectionFinished{inspect_staged_updates(staging_root, settings)});
}

}  // namespace quillmark
