// What the desktop-program benchmarks share: the offscreen QApplication around the benchmark
// run, a probe that notices a widget's first paint, and the time of reading a file to nowhere.
#pragma once

#include <QEvent>
#include <QObject>

#include <filesystem>

namespace quillmark::bench {

class PaintProbe : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs the registered benchmarks inside one offscreen QApplication; returns the exit status.
int run_app_benchmarks(int argc, char** argv);

// How long reading the file to nowhere takes (cat FILE > /dev/null): the yardstick of file benchmarks.
double cat_seconds(const std::filesystem::path& path);

}  // namespace quillmark::bench
