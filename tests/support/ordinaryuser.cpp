/*
 * For root, the check's result returns as a child's exit status, cut to eight bits.
 */
#include "ordinaryuser.h"

#include <sys/wait.h>
#include <unistd.h>

int asOrdinaryUser(const std::function<int()>& check) {
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child < 0)
        return 100;
    if (child == 0) {
        // Group first, since setuid gives up the right to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(101);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 102;
    return WEXITSTATUS(status);
}
