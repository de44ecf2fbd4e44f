// The dialog tests' program: every registered test, one line per check, then the totals.
// Usage: dialogtests [--out FOLDER] [--only NAME-PART]
#include "tests/dialogtests/harness.h"

int main(int argc, char** argv) { return runDialogTests(argc, argv); }
