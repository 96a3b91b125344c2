/*
 * Sends and receives on a socket without waiting, asking for that on each call whatever mode the
 * descriptor is in, and starts over when a signal interrupts.
 */
#include "MGNetSocketNow.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

long MGNetSendNow(int fd, const void* first, size_t firstLength, const void* second, size_t secondLength)
{
    iovec pieces[2];
    pieces[0].iov_base = const_cast<void*>(first);
    pieces[0].iov_len = firstLength;
    pieces[1].iov_base = const_cast<void*>(second);
    pieces[1].iov_len = secondLength;
    msghdr message = {};
    message.msg_iov = pieces;
    message.msg_iovlen = secondLength > 0 ? 2 : 1;
    for (;;) {
        const ssize_t sent = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<long>(sent);
        }
        if (errno == EINTR) {
            continue;
        }
        // A full socket buffer gives 0, as nothing was sent; -1 is a real failure. A short count
        // may end inside either piece.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long MGNetRecvNow(int fd, void* into, size_t length)
{
    for (;;) {
        const ssize_t got = recv(fd, into, length, MSG_DONTWAIT);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        // Nothing waiting has its own value, since 0 is how a stream reports that the peer closed.
        return errno == EAGAIN || errno == EWOULDBLOCK ? kMGNetNothingYet : -2;
    }
}
