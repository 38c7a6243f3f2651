// morvane-ren: see tools/file_commands.h and man/morvane-ren.1.
#include "tools/file_commands.h"

int main(int argc, char* argv[]) { return tools::run_ren(argc, argv); }
