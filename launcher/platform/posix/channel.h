// The POSIX forwarding channel's conversation, open for tests and fuzzing.
#pragma once

#include "../platform.h"

namespace kestrel::platform::posix {

// Serves one accepted conversation on `fd` (requests and pokes, see instance.cpp) and returns when
// the peer ends it, breaks the protocol or is of another user. Does not close `fd`.
void serveConversation(int fd, ForwardReceiver received);

} // namespace kestrel::platform::posix
