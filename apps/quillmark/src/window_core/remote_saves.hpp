// How a document that came from a remote site is written back: the remote area implements it and
// the state holds it, so that the file commands save such a document without knowing SFTP.
// Window thread only.
#pragma once

#include <functional>

#include "quillmark/documents/document_manager.hpp"

namespace quillmark::app {

class RemoteSaves {
public:
    virtual ~RemoteSaves() = default;
    // False when the document did not come from a remote site (the file commands save it);
    // otherwise the save is under way or was refused, and `after` runs once it succeeded.
    virtual bool save_remote_document(DocumentId id, std::function<void()> after) = 0;
};

}  // namespace quillmark::app
