// morvane-get: see tools/file_commands.h and man/morvane-get.1.
#include "tools/file_commands.h"

int main(int argc, char* argv[]) { return tools::run_get(argc, argv); }
