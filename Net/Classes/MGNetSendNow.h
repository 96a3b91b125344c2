#ifndef MOBILEGAME_NET_MGNETSENDNOW_H
#define MOBILEGAME_NET_MGNETSENDNOW_H

#include <cstddef>

// Writes to a connected stream socket what it takes at once of two pieces,
// one after the other, in one call: never waits and never raises SIGPIPE.
// The bytes written; 0 when the socket takes nothing now; -1 on an error
// (the connection is broken).
long MGNetSendNow(int fd, const void* first, size_t firstLength, const void* second, size_t secondLength);

#endif
