// One run of morvane: morvane TAPE DISK copies the programs of the tape image onto the disk image.
#pragma once

// Takes the program's argument count and vector; returns the exit status: 255 for too few
// arguments, 1 when the disk image or the tape cannot be opened or the disk has a media type
// without a BASIC layout, 0 otherwise. Everything it prints goes to standard output.
int run_conversion(int argc, char* argv[]);
