// The minisign helpers, for the updater command tests of this program.
#include "updater/minisign_tool.cpp"
