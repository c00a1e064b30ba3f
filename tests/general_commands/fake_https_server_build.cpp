// The shared fake lives under tests/fakes; this program builds it in.
#include "fakes/https_server/fake_https_server.cpp"
