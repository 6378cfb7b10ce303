#include "users/UsersWindows.h"

#include "shell/WindowRegistry.h"

void registerUsersWindows() {}
