// The update host stand-in is built with this test program only.
#include "fakes/update_server/fake_update_server.cpp"
