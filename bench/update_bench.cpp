// Staging and re-verification against their peers, each pair measured in one run on the same
// 256 MiB installer served by the loopback HTTPS test service:
// - download + hash: `fetch_verified_update` (metadata, signature checks, streamed download,
//   SHA-256, rename into the staging folder) against `curl -so FILE` followed by `sha256sum FILE`;
// - re-verification: `verify_staged_update` (signature, file checks, SHA-256 in 8 KiB reads)
//   against `sha256sum` of the same file.
// Run the release build with tests enabled (the service lives with the test support):
//   cmake --preset release && cmake --build --preset release --target update_bench
//   build/release/bench/update_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_inputs.hpp"
#include "loopback_https.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/updates/update_staging.hpp"

// POSIX leaves this declaration to the program. `run_shell` hands it to the child, so `sh`
// inherits PATH and can find openssl, curl and sha256sum.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using Json = nlohmann::json;

// 256 × 2^20 = 268,435,456 bytes. It has to stay a multiple of 8, because the fill loop in
// `Release` copies 8 bytes at every step.
constexpr std::size_t installer_bytes = 256u << 20;

// Runs the command through `sh -c` and returns its exit code, or -1 when the shell could not be
// started or was ended by a signal.
int run_shell(const std::string& command) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    // Blocks until the shell exits, so a benchmark that times this call measures the whole
    // command, process start included.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Passes message and signature through two fixed files in `dir`, which each call overwrites, and
// returns the raw signature as base64. `-rawin` gives openssl the message itself instead of a
// digest of it.
std::string sign(const fs::path& key, const fs::path& dir, std::string_view message) {
    // The temporary stream closes at the end of this statement, so the message is completely
    // written before openssl reads it.
    std::ofstream(dir / "message.bin", std::ios::binary) << message;
    run_shell("openssl pkeyutl -sign -rawin -inkey " + key.string() + " -in " + (dir / "message.bin").string() +
              " -out " + (dir / "signature.bin").string());
    std::ifstream in(dir / "signature.bin", std::ios::binary);
    return encode_base64(std::string(std::istreambuf_iterator<char>(in), {}));
}

// One service, one signed 256 MiB release, for every benchmark of the run.
struct Release {
    // Members are built before the constructor body runs, so the port and CA file can be read
    // there.
    testing::LoopbackHttpsService service;
    fs::path dir = bench::bench_dir() / "update";
    UpdateSettings settings;
    UpdateCandidate candidate;
    PinnedUpdateKey key;
    fs::path installer;

    Release() {
        fs::create_directories(dir);
        installer = dir / "installer.msi";
        std::string bytes(installer_bytes, '\0');
        bench::Random random(7);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t value = random.next();
            // Copies the eight bytes without assuming that the string's buffer is aligned for a
            // 64-bit write.
            std::memcpy(bytes.data() + i, &value, 8);
        }
        std::ofstream(installer, std::ios::binary) << bytes;
        const auto key_file = dir / "key.pem";
        run_shell("openssl genpkey -algorithm ed25519 -out " + key_file.string() + " && openssl pkey -in " +
                  key_file.string() + " -pubout -outform DER -out " + (dir / "pub.der").string());
        std::ifstream der_in(dir / "pub.der", std::ios::binary);
        const std::string der(std::istreambuf_iterator<char>(der_in), {});
        settings.update_key_id = "bench";
        // The DER form of an Ed25519 public key is a 12-byte header followed by the 32-byte key.
        // For those 44 bytes the substring starts at 12 and keeps only the raw key.
        settings.update_public_key = encode_base64(der.substr(der.size() - 32));
        settings.release_host = "127.0.0.1:" + std::to_string(service.port());
        settings.release_repository_path = "/owner/quillmark";
        settings.ca_file = service.ca_file();
        settings.download_timeout = std::chrono::minutes(10);
        // Needs the key id and public key set above, and is dereferenced unchecked.
        key = *load_pinned_update_key(settings);

        const auto version = *parse_semantic_version("2.0.0");
        SignedArtifactDescriptor descriptor{"windows",
                                            "x86_64",
                                            ArtifactKind::windows_msi,
                                            PlatformTrust::authenticode,
                                            std::string(40, 'A'),
                                            "setup-x64.msi",
                                            bytes.size(),
                                            sha256_hex(bytes),
                                            ""};
        // Signed only once size and hash are in the descriptor, since the message is made from it.
        descriptor.signature = sign(key_file, dir, *artifact_signing_message(version, descriptor));
        // Repeats the signed descriptor as JSON, with its enum values spelled as text. A change to
        // one has to be made in the other as well.
        Json artifact{{"operating_system", "windows"},
                      {"architecture", "x86_64"},
                      {"kind", "windows_msi"},
                      {"platform_trust", "authenticode"},
                      {"platform_signer", descriptor.platform_signer},
                      {"file_name", descriptor.file_name},
                      {"size", descriptor.size},
                      {"sha256", descriptor.sha256},
                      {"signature", descriptor.signature}};
        // Serialized once into a string, so that the signature and the base64 field below cover
        // exactly the same bytes.
        const std::string payload = Json{{"schema", 1}, {"version", "2.0.0"}, {"artifacts", {artifact}}}.dump();
        const std::string metadata = Json{
            {"schema", 1},
            {"key_id", "bench"},
            {"payload", encode_base64(payload)},
            {"signature", sign(key_file, dir,
                               payload)}}.dump();
        const std::string base = "/owner/quillmark/releases/download/v2.0.0/";
        // The metadata is served from memory and the installer from its file on disk. These paths
        // have to match the URLs given to `candidate` below.
        service.set_routes({{base + "meta.json", {{"status", 200}, {"body", metadata}}},
                            {base + "setup-x64.msi", {{"status", 200}, {"file", installer.string()}}}});
        candidate.version = version;
        candidate.metadata = ReleaseAssetLink{"meta.json", service.url() + base + "meta.json", metadata.size()};
        candidate.assets = {ReleaseAssetLink{"setup-x64.msi", service.url() + base + "setup-x64.msi", bytes.size()}};
    }
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, so
// making keys and writing the installer stay out of the results.
Release& release() {
    static Release shared;
    return shared;
}

void BM_DownloadAndHash_Quillmark(benchmark::State& state) {
    auto& r = release();
    for (auto _ : state) {
        // Clears the previous iteration's result so that each one starts without a staged update.
        // The removal is part of the measured time.
        fs::remove_all(r.dir / "staging");
        const auto staged = fetch_verified_update(r.candidate, r.dir / "staging", r.key, std::nullopt, r.settings);
        if (!staged) state.SkipWithError(update_error_text(staged.error()).c_str());
    }
    // Total bytes over all iterations, from which the library derives throughput: 3 × 256 MiB =
    // 768 MiB here.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installer_bytes));
}
BENCHMARK(BM_DownloadAndHash_Quillmark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadAndHash_CurlThenSha256sum(benchmark::State& state) {
    auto& r = release();
    // Fetches the same installer URL, trusting the service through its CA file. `&&` starts the
    // hash only after curl succeeds, and either failure reaches the loop as a nonzero exit code.
    const std::string command = "curl -so " + (r.dir / "curl.msi").string() + " --cacert " +
                                r.service.ca_file().string() + " " + r.candidate.assets[0].download_url +
                                " && sha256sum " + (r.dir / "curl.msi").string() + " >/dev/null";
    for (auto _ : state)
        if (run_shell(command) != 0) state.SkipWithError("curl or sha256sum failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installer_bytes));
}
// Wall-clock time is needed here because curl and sha256sum run in child processes, whose work is
// missing from this process's own CPU time.
BENCHMARK(BM_DownloadAndHash_CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Reverify_Quillmark(benchmark::State& state) {
    auto& r = release();
    // Stages one fresh copy before timing starts, so the loop measures verification alone.
    fs::remove_all(r.dir / "staging");
    const auto staged = fetch_verified_update(r.candidate, r.dir / "staging", r.key, std::nullopt, r.settings);
    if (!staged) {
        state.SkipWithError(update_error_text(staged.error()).c_str());
        // Leaves before the loop, as `*staged` holds no value after a failure.
        return;
    }
    for (auto _ : state)
        if (!verify_staged_update(*staged, r.key)) state.SkipWithError("re-verification failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installer_bytes));
}
BENCHMARK(BM_Reverify_Quillmark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Reverify_Sha256sum(benchmark::State& state) {
    auto& r = release();
    // Hashes the installer the service hands out, so no staging is needed first. The digest is
    // discarded and only the exit code counts.
    const std::string command = "sha256sum " + r.installer.string() + " >/dev/null";
    for (auto _ : state)
        if (run_shell(command) != 0) state.SkipWithError("sha256sum failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installer_bytes));
}
BENCHMARK(BM_Reverify_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
