// Runs the built program as a user would: child processes with captured output, a private
// Xvfb display, and window lookups and close requests as a window manager would send them.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillmark::system_test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timed_out = false;
};

// A child process with its standard output and error captured; killed on destruction.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits for the end, reading the output; kills the child when the time runs out.
    ProcessResult wait(std::chrono::milliseconds timeout);
    [[nodiscard]] bool running();

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<int> status_;
};

ProcessResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A fresh folder under the system temporary folder, removed with everything in it.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

// A private X server for one test; DISPLAY for the children comes from display().
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The environment of a program run on the display with its own home folder and no profile
// redirections inherited from the test's environment.
std::map<std::string, std::string> desktop_environment(const VirtualDisplay& display,
                                                       const std::filesystem::path& home);

// The id of a visible window whose name matches exactly, waiting up to the timeout.
std::optional<unsigned long> find_window(const std::string& display, const std::string& name,
                                         std::chrono::milliseconds timeout);

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel

    // Mean brightness (0 to 255) of a rectangle.
    [[nodiscard]] double mean_brightness(int x, int y, int w, int h) const;
};

// Grabs the window's pixels and writes them as a PNG file.
std::optional<Screenshot> capture_window(const std::string& display, unsigned long window, const std::string& png_path);

// Sends WM_DELETE_WINDOW, as a window manager's close button does.
bool request_window_close(const std::string& display, unsigned long window);

// The file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

// The clipboard's text as a paste would get it (UTF-8), waiting up to the timeout for its owner.
std::optional<std::string> read_clipboard(const std::string& display, std::chrono::milliseconds timeout);

}  // namespace quillmark::system_test
