// Loaded with LD_PRELOAD, this library stands in for the C library's start routine and swaps the program's
// main() for its own, which writes CLOCK_MONOTONIC (nanoseconds, decimal) to the file named by
// ORVANTO_MAIN_CLOCK_FILE and ends the process at once. Everything before main() still runs as usual: the
// dynamic loader maps and relocates every library and runs their initialisers, and the C library runs the
// program's own. The library has no initialiser itself, so it adds the same small cost to any program it is
// loaded into and the difference between two programs is theirs alone.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using MainFunction = int (*)(int, char**, char**);
using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

int stand_in_main(int, char**, char**) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char text[32];
  int length =
      std::snprintf(text, sizeof text, "%lld\n",
                    static_cast<long long>(now.tv_sec) * 1'000'000'000LL + static_cast<long long>(now.tv_nsec));
  if (const char* path = std::getenv("ORVANTO_MAIN_CLOCK_FILE")) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (::write(fd, text, static_cast<size_t>(length)) != length) ::_exit(2);
      ::close(fd);
    }
  }
  ::_exit(0);  // no exit handlers: nothing of the program ran, so nothing needs tearing down
}

}  // namespace

extern "C" int __libc_start_main(MainFunction, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  auto real = reinterpret_cast<StartFunction>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  if (real == nullptr) ::_exit(3);
  return real(stand_in_main, argc, argv, init, fini, rtld_fini, stack_end);
}
