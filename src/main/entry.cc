#include "src/main/run_shell.h"

int main(int argc, char** argv) { orvel::shell::run_shell(argc, argv); }
