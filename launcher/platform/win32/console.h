// The console of a GUI program on Windows. Started from a console, a GUI-subsystem program gets
// no standard handles: it attaches to the console of the process that started it and reopens its
// standard output and error there, so that the start-up trace and the VM's own messages can be
// seen. Started from Explorer there is no such console and nothing is opened.
#pragma once

#include <windows.h>

namespace kestrel::platform {

// True when `handle` leads somewhere a program can write: a file, a pipe, a console.
bool leadsSomewhere(HANDLE handle);

// The decision: true when standard output or standard error leads nowhere.
bool needsParentConsole(HANDLE output, HANDLE error);

// Attaches to the parent's console when needsParentConsole says so and reopens there each of
// standard output and error that leads nowhere (the C streams and the process's handles, which
// the VM library takes when it is loaded). True when it attached.
bool attachParentConsole();

} // namespace kestrel::platform
