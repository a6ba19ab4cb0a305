#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

// A process out of file descriptors: while it lives, the soft limit is
// lowered to `slack` above the files open now and every free slot is taken,
// so the next open(), socket() or accept() fails with EMFILE. free() gives
// the slots back before the limit returns.
namespace ovara::testing {

class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t slack = 16) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(highestOpen() + 1) + slack;
        setrlimit(RLIMIT_NOFILE, &limited);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
    }
    ~OpenFileLimit() {
        free();
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    void free() {
        for (const int fd : taken_) ::close(fd);
        taken_.clear();
    }
    std::size_t taken() const { return taken_.size(); }

private:
    static int highestOpen() {
        int highest = 2;
        for (int fd = 0; fd < 65536; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
        }
        return highest;
    }

    rlimit saved_{};
    std::vector<int> taken_;
};

}  // namespace ovara::testing
