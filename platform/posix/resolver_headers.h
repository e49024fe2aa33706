#pragma once
// The system's resolver and address functions (getaddrinfo, inet_pton, gethostname).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
