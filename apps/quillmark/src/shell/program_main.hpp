// The program's entry: command line, help and errors, then the main window and its event loop.
#pragma once

namespace quillmark::app {

// Runs on the process's main thread, which becomes the window thread. Returns the exit status.
int program_main(int argc, char** argv);

}  // namespace quillmark::app
