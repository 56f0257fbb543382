/*
 * Times messages through a channel and posts into a request mailbox. A channel round includes
 * starting and joining its producer threads, while the benchmark thread is the sole receiver. The
 * mailbox is posted to from one thread, and its jobs are taken only after the timing loop.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"

namespace {

// Messages per second through one channel: range(0) producers, capacity range(1) (0 = unbounded).
void channel_throughput(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    const auto capacity = static_cast<std::size_t>(state.range(1));
    constexpr int per_producer = 20'000;
    for (auto _ : state) {
        auto [tx, rx] = quillmark::make_channel<int>(capacity);
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([sender = tx]() mutable {
                for (int i = 0; i < per_producer; ++i) sender.send(i);
            });
        }
        // Drops the original sender so that only the producers' copies keep the channel open;
        // otherwise the loop below would wait forever after the last message.
        tx = quillmark::Sender<int>{};
        long long sum = 0;
        while (auto message = rx.recv()) sum += *message;
        benchmark::DoNotOptimize(sum);
    }
    // With 4 producers, each round counts 80,000 messages.
    state.SetItemsProcessed(state.iterations() * producers * per_producer);
}
BENCHMARK(channel_throughput)
    ->ArgsProduct({{1, 4}, {0, 1, 128}})
    ->ArgNames({"producers", "capacity"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The poster's cost of one post into a mailbox with a pending wake: the window thread pays this per edit.
void mailbox_post(benchmark::State& state) {
    auto [mailbox, taker] = quillmark::make_request_mailbox<int, std::string>();
    const quillmark::Instant due = quillmark::system_clock().now() + std::chrono::milliseconds(180);
    int key = 0;
    for (auto _ : state) {
        mailbox.post(key, "job", due);
        // Keys run from 0 to 63, so from the 65th post on every key has been used before.
        key = (key + 1) % 64;
    }
    benchmark::DoNotOptimize(taker.take_due(due).taken.size());
}
BENCHMARK(mailbox_post);

}  // namespace
