// The failure value of the project-workspace operations, shared by the unit's sources.
#pragma once

#include <expected>
#include <string>

#include "quillmark/project_workspace/project_workspace.hpp"

namespace quillmark::project_detail {

inline std::unexpected<ProjectWorkspaceError> fail(ProjectWorkspaceError::Kind kind, std::string detail = {}) {
    return std::unexpected(ProjectWorkspaceError{kind, std::move(detail)});
}

}  // namespace quillmark::project_detail
