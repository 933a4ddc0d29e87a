#pragma once
// The small socket layer of the client, the script upload and the daemon: IPv4 and IPv6
// by address lookup, connect with a time-out, listen and accept. Sockets are plain file
// descriptors; -1 is "none".
#include <string>

namespace qlx {

constexpr int TCP_NONE = -1;

// Kept for the callers' start/stop pairs; nothing to do on this platform.
void tcp_start();
void tcp_stop();
// Connects to host and port (text); tries every address the lookup gives. The socket, or
// TCP_NONE (a failed lookup is logged).
int tcp_connect(const std::string& host, const std::string& port, int timeout_ms = 5000);
// Listens on host:port ("" or "*" every address; port "0" picks a free one). The socket or
// TCP_NONE; *bound_port gets the port.
int tcp_listen(const std::string& host, const std::string& port, int* bound_port = nullptr);
// Accepts a connection, waiting up to timeout_ms (program ms, -1 forever); TCP_NONE when
// none came. *peer gets "addr:port".
int tcp_accept(int listen_sock, int timeout_ms, std::string* peer = nullptr);
// Waits up to timeout_ms (program ms; 0 polls) for data or a close: 1 readable, 0 none,
// negative on an error.
int tcp_readable(int sock, int timeout_ms);
// What recv gives: the byte count, 0 when the peer closed, negative on an error.
int tcp_recv(int sock, void* buf, int max);
// Sends everything: len, or -1 when not all was sent.
int tcp_send(int sock, const void* buf, int len);
// Shuts down both directions and closes.
void tcp_close(int sock);

}  // namespace qlx
