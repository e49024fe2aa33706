#pragma once
// The system's resolver and address functions (getaddrinfo, inet_pton, gethostname).
#include <winsock2.h>
#include <ws2tcpip.h>
