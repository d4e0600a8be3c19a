/*
 * Passes all arguments, program name first, to run and returns its exit code.
 */
#include "host/run.h"

int main(int argc, char** argv) { return quorvane::host::run({argv, argv + argc}); }
