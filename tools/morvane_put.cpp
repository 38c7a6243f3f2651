// morvane-put: see tools/file_commands.h and man/morvane-put.1.
#include "tools/file_commands.h"

int main(int argc, char* argv[]) { return tools::run_put(argc, argv); }
