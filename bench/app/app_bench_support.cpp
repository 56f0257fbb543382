#include "app_bench_support.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

namespace quillmark::bench {

int run_app_benchmarks(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillmark::bench
