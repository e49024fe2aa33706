#pragma once
// BSD sockets, the way the clients of this program use them. A thread blocked in a
// receive on a socket is woken by ShutdownSocket (closing alone does not wake it on
// Linux), so owners that stop a reader call ShutdownSocket, join, then CloseSocket.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace castora::net {

// Wide enough for a Winsock SOCKET; its invalid value (all bits set) reads as -1.
using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// Starts and ends the system's socket library (Winsock; nothing to do elsewhere). Every
// StartNetworking that returned true is matched by one StopNetworking.
bool StartNetworking();
void StopNetworking();

// TCP client connect to a dotted IPv4 address or host name, bounded by timeout_ms
// (name resolution included). Returns kInvalidSocket on failure.
SocketHandle TcpConnect(const std::string& host, uint16_t port, int timeout_ms);

// Listening TCP socket on address:port (address "0.0.0.0" for all); SO_REUSEADDR set.
SocketHandle TcpListen(const std::string& address, uint16_t port, int backlog = 8);
// Accepts one connection; kInvalidSocket when the listener was shut down or failed.
// The peer's dotted address goes to peer_address when given.
SocketHandle TcpAccept(SocketHandle listener, std::string* peer_address = nullptr);
// The local port a socket is bound to (0 on failure), for listeners on port 0.
uint16_t LocalPort(SocketHandle s);

// Sends the whole buffer as one block (loops over partial sends). False on error, on the
// socket's send time-out and once ShutdownSocket was called.
bool SendAll(SocketHandle s, const void* data, size_t length);

// Set by the owner of a run to end the sends that watch it.
using StopFlag = std::atomic<bool>;
enum class SendResult { kSent, kStopped, kFailed };
// Sends the whole buffer as one block like SendAll, waiting for room in short slices so
// that a peer that stopped reading cannot hold it past a stop. Once stop is set, a buffer
// not begun yet is not sent, and a buffer partly sent is finished while the peer keeps
// taking bytes (a frame is not cut in half on a live connection) but given up when the
// peer takes nothing for a while or the rest takes too long: kStopped. kFailed on an
// error or a shut-down socket.
SendResult SendAllUnlessStopped(SocketHandle s, const void* data, size_t length, const StopFlag& stop);
// Waits until the socket has room to send (timeout_ms < 0: without end); 1 room, 0
// time-out, -1 error or shut down.
int WaitWritable(SocketHandle s, int timeout_ms);
// One send that takes what fits now without waiting: >0 bytes taken, 0 no room, <0 error.
long SendAvailable(SocketHandle s, const void* data, size_t length);
// Receives exactly length bytes. False when the peer closed or an error occurred.
bool RecvExact(SocketHandle s, void* data, size_t length);
// One recv: >0 bytes read, 0 peer closed, <0 error.
long RecvSome(SocketHandle s, void* data, size_t length);
// Waits until the socket is readable; 1 readable, 0 time-out, -1 error.
int WaitReadable(SocketHandle s, int timeout_ms);

// Receive and send time-outs (SO_RCVTIMEO / SO_SNDTIMEO); 0 means none.
bool SetRecvTimeout(SocketHandle s, int timeout_ms);
bool SetSendTimeout(SocketHandle s, int timeout_ms);
bool SetNoDelay(SocketHandle s, bool on);

// What a connected TCP socket holds of what was written to it: bytes not yet
// acknowledged by the peer (sent or not), and the rate the connection delivered lately
// (bytes per second, 0 when the system does not say). False when the system cannot tell.
struct TcpSendState {
  int64_t unackedBytes = -1;
  int64_t deliveredBytesPerSecond = 0;
};
bool QueryTcpSendState(SocketHandle s, TcpSendState* state);
// Keeps the socket from holding more than about bytes of data not yet sent, so that a
// slow link makes the writer wait instead of data ageing in the system's buffer
// (TCP_NOTSENT_LOWAT; a small send buffer where that is missing).
bool LimitUnsentBytes(SocketHandle s, int bytes);

// UDP socket bound to port on all addresses (0 = any port), broadcast allowed.
SocketHandle UdpBind(uint16_t port, bool allow_broadcast);
bool UdpSendTo(SocketHandle s, const std::string& ipv4, uint16_t port, const void* data, size_t length);
// One datagram; returns bytes or <0; peer address and port filled when given.
long UdpRecvFrom(SocketHandle s, void* data, size_t length, std::string* peer_ipv4 = nullptr,
                 uint16_t* peer_port = nullptr);

// Ends every blocking call on the socket (both directions); the handle stays open.
void ShutdownSocket(SocketHandle s);
// Closes the handle and sets it to kInvalidSocket; safe on kInvalidSocket.
void CloseSocket(SocketHandle& s);

// Dotted-quad text ↔ host-order address. ParseIPv4 accepts only four decimal parts 0..255.
bool ParseIPv4(const std::string& text, uint32_t* host_order);
std::string FormatIPv4(uint32_t host_order);

}  // namespace castora::net
