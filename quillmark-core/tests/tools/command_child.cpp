// The program the external-command tests start: one behaviour per first argument.
//   args A…              prints each argument on a line of its own
//   flood N [err]        writes N bytes of 'x' to standard output (or standard error)
//   invalid-utf8         prints bytes that are not UTF-8
//   exit CODE OUT ERR    prints OUT and ERR (as lines) and exits with CODE
//   hang [ignore-term]   blocks until killed, with SIGTERM ignored when asked
//   grandchild [flood]   leaves a child that ignores SIGTERM and holds both pipes (writing a dot
//                        every 100 ms, or without a pause), then exits
//   env NAME             prints the variable's value, or "(unset)"
//   cwd                  prints the working folder
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::_Exit(3);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void print(int fd, const std::string& text) { write_all(fd, text.data(), text.size()); }

[[noreturn]] void hang() {
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) print(1, std::string(argv[i]) + "\n");
        return 0;
    }
    if (mode == "flood" && argc >= 3) {
        const int fd = argc >= 4 && std::strcmp(argv[3], "err") == 0 ? 2 : 1;
        std::size_t left = std::strtoull(argv[2], nullptr, 10);
        const std::vector<char> block(65536, 'x');
        while (left > 0) {
            const std::size_t n = left < block.size() ? left : block.size();
            write_all(fd, block.data(), n);
            left -= n;
        }
        return 0;
    }
    if (mode == "invalid-utf8") {
        print(1, std::string("a\xff"
                             "b\xc3"));
        return 0;
    }
    if (mode == "exit" && argc >= 5) {
        if (argv[3][0] != '\0') print(1, std::string(argv[3]) + "\n");
        if (argv[4][0] != '\0') print(2, std::string(argv[4]) + "\n");
        return std::atoi(argv[2]);
    }
    if (mode == "hang") {
        if (argc >= 3 && std::strcmp(argv[2], "ignore-term") == 0) ::signal(SIGTERM, SIG_IGN);
        print(1, "waiting\n");
        hang();
    }
    if (mode == "grandchild") {
        const pid_t child = ::fork();
        if (child < 0) return 4;
        if (child == 0) {
            ::signal(SIGTERM, SIG_IGN);
            // Holds the pipes until its writes fail once the reader has gone, at most a minute.
            const bool flood = argc >= 3 && std::strcmp(argv[2], "flood") == 0;
            ::alarm(60);  // never outlives a broken test by more than a minute
            const std::vector<char> block(65536, '.');
            for (;;) {
                // Ends when its writes fail once the reader has gone.
                if (::write(1, block.data(), flood ? block.size() : 1) < 0) std::_Exit(0);
                if (!flood) ::usleep(100'000);
            }
            std::_Exit(0);
        }
        print(2, "parent done\n");
        return 0;
    }
    if (mode == "env" && argc >= 3) {
        const char* value = std::getenv(argv[2]);
        print(1, std::string(value != nullptr ? value : "(unset)") + "\n");
        return 0;
    }
    if (mode == "cwd") {
        char folder[4096];
        if (::getcwd(folder, sizeof folder) == nullptr) return 5;
        print(1, std::string(folder) + "\n");
        return 0;
    }
    return 2;
}
