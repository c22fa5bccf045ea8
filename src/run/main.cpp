#include "run/run_analysis.h"

int main() { return run::runAnalysis(); }
