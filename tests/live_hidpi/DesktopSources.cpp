// The private Xvfb and the X helpers of the live settings tests, built into
// this program too: each test folder is a program of its own.
#include "live_services/PrivateXServer.cpp"
#include "live_settings/X11Desktop.cpp"
