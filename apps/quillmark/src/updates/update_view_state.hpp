// What the Software Updates window shows: one value per step of a check and a staging, held in
// the update commands' `view_state` cell and replaced whole at each step. Window thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "quillmark/updates/update_staging.hpp"

namespace quillmark::app {

struct UpdateIdle {
    friend bool operator==(const UpdateIdle&, const UpdateIdle&) = default;
};
struct UpdateChecking {
    friend bool operator==(const UpdateChecking&, const UpdateChecking&) = default;
};
struct UpdateAvailable {
    UpdateCandidate candidate;
    friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
};
struct UpdateStaging {
    UpdateCandidate candidate;
    friend bool operator==(const UpdateStaging&, const UpdateStaging&) = default;
};
struct UpdateVerified {
    UpdateCandidate candidate;
    StagedUpdate staged;
    friend bool operator==(const UpdateVerified&, const UpdateVerified&) = default;
};
struct UpdateUpToDate {
    std::optional<UpdateCandidate> newest;  // the newest published release, when there is one
    friend bool operator==(const UpdateUpToDate&, const UpdateUpToDate&) = default;
};
struct UpdateFailed {
    std::string text;
    friend bool operator==(const UpdateFailed&, const UpdateFailed&) = default;
};

using UpdateViewState = std::variant<UpdateIdle, UpdateChecking, UpdateAvailable, UpdateStaging, UpdateVerified,
                                     UpdateUpToDate, UpdateFailed>;

}  // namespace quillmark::app
