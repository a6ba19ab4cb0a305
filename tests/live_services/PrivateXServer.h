#pragma once

#include <sys/types.h>

#include <string>

namespace ovara::testing {

// An Xvfb display of this test process alone, so that key grabs and typed
// keys never meet those of tests running beside it. Xvfb picks a free display
// number itself (-displayfd). Stopped on destruction.
class PrivateXServer {
public:
    // `screen` as Xvfb's -screen takes it: width x height x depth.
    explicit PrivateXServer(const std::string& screen = "640x480x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const { return !name_.empty(); }
    // ":<number>", or empty when the server did not come up.
    const std::string& name() const { return name_; }
    // Ends the server at once, as a crash or the end of a session does.
    void kill();

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace ovara::testing
