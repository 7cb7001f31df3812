// Pixveil's entry point: runs the program; command-line arguments are ignored.
#include "shell/program.h"

int main() {
    return pixveil::run_program();
}
