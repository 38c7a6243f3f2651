#include <cstdio>

#include "driver/conversion.h"

int main(int argc, char* argv[])
{
    // Each console line reaches a pipe or a file when it is complete, so that a run stopped by a
    // signal (Ctrl-C through "| iconv", timeout -s INT) leaves every line it printed.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return run_conversion(argc, argv);
}
