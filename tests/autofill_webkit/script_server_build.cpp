// The stand-in server launcher, shared with the logic tests.
#include "autofill/script_server.cpp"
