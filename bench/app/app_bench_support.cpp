/*
 * Wraps the benchmark run in a QApplication that outlives it, and times a sequential read of a
 * file in 64 KiB blocks.
 */
#include "app_bench_support.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>

namespace quillmark::bench {

// The platform is set before QApplication reads it, and the 0 keeps a value already in the
// environment.
int run_app_benchmarks(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

double cat_seconds(const std::filesystem::path& path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    static char block[1 << 16];
    while (::read(fd, block, sizeof block) > 0) {
    }
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quillmark::bench
