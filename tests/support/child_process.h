// A second process for the tests that need one: another program holding or
// writing a file, or a job to be killed with SIGKILL partway.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qst::test {

class ChildProcess {
 public:
  // What the child runs; it calls `ready` once it has got where the parent
  // waits for it. A body that returns ends the child with status 2.
  using Body = std::function<void(const std::function<void()>& ready)>;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) Kill();
  }

  // Forks a child running `body` and returns once it has called `ready`:
  // true then; false when it could not start or ended before.
  bool Start(const Body& body) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      body([fd = fds[1]] {
        const char c = 'x';
        if (write(fd, &c, 1) != 1) _exit(4);
      });
      _exit(2);
    }
    close(fds[1]);
    char got = 0;
    const auto n = read(fds[0], &got, 1);
    close(fds[0]);
    return n == 1;
  }

  // Kills the child with SIGKILL and waits for it: true when it was still
  // running until then; otherwise exitStatus() tells how it ended.
  bool Kill() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    Reap();
    return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
  }

  // Waits for the child to end by itself; its exit status (-1 when killed).
  int Wait() {
    if (pid_ > 0) Reap();
    return exitStatus();
  }

  int exitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  void Reap() {
    waitpid(pid_, &status_, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int status_ = 0;
};

}  // namespace qst::test
