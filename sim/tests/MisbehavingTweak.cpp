// Tweak libraries that misbehave in their initialiser, one way each, for the device session's
// tests. The way is chosen when the library is built (MISBEHAVIOUR):
//   loops          never returns
//   pauses         waits for a signal that never comes
//   prints         prints what the session's channel would take for an answer and an event
//   forks          forks a helper that sleeps (its pid appended to $MISBEHAVING_CHILDREN) and
//                  returns
//   forks_aborts   forks such a helper, then aborts
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

#define LOOPS 1
#define PAUSES 2
#define PRINTS 3
#define FORKS 4
#define FORKS_ABORTS 5

#if MISBEHAVIOUR == FORKS || MISBEHAVIOUR == FORKS_ABORTS
// Forks a child that sleeps for a minute, holding what it inherited, and records its pid.
void forkSleepingHelper() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::sleep(60);
        ::_exit(0);
    }
    if (const char* record = std::getenv("MISBEHAVING_CHILDREN")) {
        const std::string line = std::to_string(child) + "\n";
        const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }
}
#endif

__attribute__((constructor)) void misbehave() {
#if MISBEHAVIOUR == LOOPS
    volatile unsigned long spin = 0;
    for (;;) {
        const unsigned long next = spin + 1;
        spin = next;
    }
#elif MISBEHAVIOUR == PAUSES
    for (;;)
        ::pause();
#elif MISBEHAVIOUR == PRINTS
    std::printf("{\"ok\":true,\"printed\":\"by a tweak\"}\n");
    std::printf("{\"event\":\"open-app\",\"bundle\":\"com.apple.mobilenotes\"}\n");
    std::fflush(stdout);
    // The C++ stream and the bare descriptor too, the last line left without its newline.
    (void)!::write(STDOUT_FILENO, "{\"ok\":false}\n", 13);
    std::printf("unfinished");
#elif MISBEHAVIOUR == FORKS
    forkSleepingHelper();
#elif MISBEHAVIOUR == FORKS_ABORTS
    forkSleepingHelper();
    std::abort();
#else
#error "MISBEHAVIOUR names no way to misbehave"
#endif
}

} // namespace
