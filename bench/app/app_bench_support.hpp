// What the desktop-program benchmarks share: the offscreen QApplication around the benchmark
// run, and a probe that notices a widget's first paint.
#pragma once

#include <QEvent>
#include <QObject>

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

}  // namespace quillmark::bench
