// Single instance and command-line forwarding: a second start hands its command line to the
// running instance, which calls the main class's main(String[]) again on a thread of its own.
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kestrel {

// "KESTREL:MUTEX:" + the executable's file name: the name of both single-instance modes.
std::string getMutexName(const std::string& exeFileName);

// The forwarded command line: every argument from argv[0] on, each followed by a line feed,
// then one NUL (included in the result's size).
std::string composeCommandLine(int argc, char** argv);

// Cuts `text` (NUL-terminated) in place at every line feed; entry i is line i. The number of
// entries is the number of line feeds; text after the last line feed is not a line.
std::vector<char*> splitLines(char* text);

// A received payload as the worker gets it: a terminated copy of its text up to the first NUL,
// or null when the payload is no forwarded command line (no NUL inside the received bytes, or
// no line feed before it). Free with std::free.
char* acceptPayload(const char* data, std::size_t size);

// First instance: takes the name and starts the server (returns 0). Second instance: forwards
// the command line and returns 1. `worker` runs once per received command line.
int ddeSingleInstance(void (*worker)(char*), const std::string& name, int argc, char** argv);

// The server's receiver: checks the payload and starts the worker with a copy of it. A payload
// that is no command line is taken and dropped; false when 16 forwarded starts are running
// already (or no thread could be started): the command line is refused.
bool receiveCommandLine(const char* data, std::size_t size);

// Worker: takes ownership of `text` (malloc), waits for the launch to publish the main class,
// attaches, calls main with lines 1..n-1, reports an exception, detaches, frees.
void runForwardedMain(char* text);

// Called by the launch once mainClass and mainMethod are set (true) or once it has failed
// before that (false); waiting workers go on or drop their command lines.
void publishMain(bool ready);

JNIEnv* attachThread();
void detachThread();

} // namespace kestrel
