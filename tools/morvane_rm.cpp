// morvane-rm: see tools/file_commands.h and man/morvane-rm.1.
#include "tools/file_commands.h"

int main(int argc, char* argv[]) { return tools::run_rm(argc, argv); }
