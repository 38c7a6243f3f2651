// The file commands over a BASIC disk: morvane-get, morvane-put, morvane-rm, morvane-ren and
// morvane-attr. Each takes the program's argument count and vector and returns its exit status: 0
// when it did what was asked, 1 when it failed (one line on standard error; the disk as it was, or
// at worst with lost clusters), 2 for bad usage. They live in a library, apart from their entry points, so that
// the tests can run them over stores that fail chosen writes: each opens its image through
// `files`, the file system when none is given.
#pragma once

#include "common/file_store.h"

namespace tools {

int run_get(int argc, char* argv[], StoreOpener& files);
int run_put(int argc, char* argv[], StoreOpener& files);
int run_rm(int argc, char* argv[], StoreOpener& files);
int run_ren(int argc, char* argv[], StoreOpener& files);
int run_attr(int argc, char* argv[], StoreOpener& files);
int run_get(int argc, char* argv[]);
int run_put(int argc, char* argv[]);
int run_rm(int argc, char* argv[]);
int run_ren(int argc, char* argv[]);
int run_attr(int argc, char* argv[]);

}  // namespace tools
