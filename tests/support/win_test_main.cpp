// The main of the Windows test programs: Winsock is started for the whole run, as the
// program starts it before any network use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/socket.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  const bool networking = castora::net::StartNetworking();
  const int result = RUN_ALL_TESTS();
  if (networking) castora::net::StopNetworking();
  return result;
}
