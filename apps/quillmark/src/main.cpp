/*
 * Passes the process arguments to program_main and returns its result.
 */
#include "shell/program_main.hpp"

int main(int argc, char** argv) { return quillmark::app::program_main(argc, argv); }
