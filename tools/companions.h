// The entry points of morvane-ls, morvane-list and morvane-tape, each over an opener through which
// it reaches the images and tapes it is given by name: their main functions hand them the file
// system, a front end without files hands them stores over bytes it holds. Each takes the
// program's argument count and vector and returns its exit status. Every one is compiled with its
// own main function, in its executable or (main renamed) in a front end that holds them all.
#pragma once

#include "common/file_store.h"

namespace tools {

int run_ls(int argc, char* argv[], StoreOpener& files);
int run_list(int argc, char* argv[], StoreOpener& files);
int run_tape(int argc, char* argv[], StoreOpener& files);

}  // namespace tools
