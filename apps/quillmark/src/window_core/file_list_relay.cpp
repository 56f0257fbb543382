/*
 * Turns each file-open event into a launch request of one path and consumes it; other events pass
 * on.
 */
#include "window_core/file_list_relay.hpp"

#include <QFileOpenEvent>

namespace quillmark::app {

bool FileListRelay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const auto* open = static_cast<QFileOpenEvent*>(event);
        // An event without a local file name sends its URL instead.
        const QString path = open->file().isEmpty() ? open->url().toString() : open->file();
        (void)sender_.try_send(LaunchRequest{path.toStdString()});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmark::app
