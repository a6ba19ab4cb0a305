#pragma once

#include <exception>
#include <string>

namespace ovara {

// A failure with a user-facing description. Typed error enumerations convert
// to it; the domain names the enumeration (or "AudioRouter" for the router's
// generic error) and the code its case.
struct Error {
    std::string domain;
    int code = 0;
    std::string localizedDescription;

    friend bool operator==(const Error&, const Error&) = default;
};

// Start operations throw this; failures after a start arrive through onError.
class ErrorException : public std::exception {
public:
    explicit ErrorException(Error error) : error_(std::move(error)) {}
    const Error& error() const noexcept { return error_; }
    const char* what() const noexcept override { return error_.localizedDescription.c_str(); }

private:
    Error error_;
};

}  // namespace ovara
