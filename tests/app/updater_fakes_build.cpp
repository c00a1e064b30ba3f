// The update host stand-in and the minisign helpers, for the updater command
// tests of this program.
#include "fakes/update_server/fake_update_server.cpp"
#include "updater/minisign_tool.cpp"
