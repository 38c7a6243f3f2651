// morvane-attr: see tools/attr_command.cpp and man/morvane-attr.1.
#include "tools/file_commands.h"

int main(int argc, char* argv[]) { return tools::run_attr(argc, argv); }
