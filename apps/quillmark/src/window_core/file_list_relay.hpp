// Forwards the paths that the system hands to the running application (file-open events)
// into the launch-request channel, where the window treats them like a second launch.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "quillmark/concurrency/channel.hpp"

namespace quillmark::app {

using LaunchRequest = std::vector<std::string>;

class FileListRelay : public QObject {
    Q_OBJECT

public:
    explicit FileListRelay(Sender<LaunchRequest> sender, QObject* parent = nullptr)
        : QObject(parent), sender_(std::move(sender)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Sender<LaunchRequest> sender_;
};

}  // namespace quillmark::app
