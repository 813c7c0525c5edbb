#pragma once

#include <functional>

// Root may write anywhere, so a check of what an ordinary user may not write runs, as root, in
// a child process as the user nobody; otherwise it runs here. The check's own result (0 for
// success) comes back; 100 to 102 say that the child could not be made or became no one.
int asOrdinaryUser(const std::function<int()>& check);
