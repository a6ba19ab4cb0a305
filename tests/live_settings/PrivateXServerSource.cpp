// The private Xvfb of the live service tests, built into this program too:
// each test folder is a program of its own.
#include "live_services/PrivateXServer.cpp"
