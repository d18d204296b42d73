// The sendmsg or recvmsg header of one datagram: its bytes in iov, its address in
// name (the destination; received: the sender, or from an error queue the
// original destination), its control messages in control.
#pragma once

#include <sys/socket.h>

#include <cstddef>

namespace vorlan {

template <typename Address>
msghdr MessageHeader(iovec& iov, Address& name, unsigned char* control, size_t controlSize) {
    msghdr msg{};
    msg.msg_name = &name;
    msg.msg_namelen = sizeof name;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = controlSize;
    return msg;
}

} // namespace vorlan
