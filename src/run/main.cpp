/*
 * Parses the command line, runs it and returns the exit status.
 */
#include "run/options.h"
#include "run/run_command.h"

int main(int argc, char* argv[]) { return run::runCommand(run::parseOptions(argc, argv)); }
