// zelfire: render an image file through the ZEL Fire 2 filter from a terminal.
#include "apps/zelfire/zelfire.h"

int main(int argc, char** argv) { return zelfireMain(argc, argv); }
