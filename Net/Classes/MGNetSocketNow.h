#ifndef MOBILEGAME_NET_MGNETSOCKETNOW_H
#define MOBILEGAME_NET_MGNETSOCKETNOW_H

#include <cstddef>

// Calls on a connected stream socket that never wait, whichever thread
// makes them.

// What the socket takes at once of two pieces, one after the other, in one
// call, without raising SIGPIPE: the bytes written; 0 when it takes nothing
// now; -1 on an error (the connection is broken).
long MGNetSendNow(int fd, const void* first, size_t firstLength, const void* second, size_t secondLength);

// MGNetRecvNow's answer when nothing has arrived.
const long kMGNetNothingYet = -1;

// Up to length bytes of what has arrived: the bytes read; 0 when the peer
// has closed; kMGNetNothingYet; -2 on an error.
long MGNetRecvNow(int fd, void* into, size_t length);

#endif
