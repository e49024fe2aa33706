// A query-server answer built byte by byte from the message schema's field ids and union
// values (FlatBuffers little-endian layout), never with the generated builders: a wrong
// id or union value in the schema fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "discovery/query_server_client.h"
#include "platform/window_messages.h"

namespace castora {
namespace {

TEST(QueryMessageBytes, AnswerBuiltByHandIsReadAsTheReceiversAddressAndName) {
  const std::vector<uint8_t> answer = {
      // 0: root: the Command table at 16
      0x10, 0x00, 0x00, 0x00,
      // 4: Command vtable: 12 bytes, table 16 bytes; field 0 (cmd_type) at 12, 1 (cmd) at 4, 2 (data_type) at 13, 3 (data) at 8
      0x0C, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x0D, 0x00, 0x08, 0x00,
      // 16: Command: vtable 12 back; cmd -> 40; data -> 60; cmd_type 2 (ResponseHead); data_type 6 (QueryServerResponseData)
      0x0C, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02, 0x06, 0x00, 0x00,
      // 32: ResponseHead vtable: 6 bytes, table 5 bytes; field 0 (result) at 4; 2 bytes padding
      0x06, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00,
      // 40: ResponseHead: vtable 8 back; result 1
      0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      // 48: QueryServerResponseData vtable: 10 bytes, table 16 bytes; field 0 (ip_list) at 4, 1 (name) at 8, 2 (extra) at 12; padding
      0x0A, 0x00, 0x10, 0x00, 0x04, 0x00, 0x08, 0x00, 0x0C, 0x00, 0x00, 0x00,
      // 60: QueryServerResponseData: vtable 12 back; ip_list -> 76; name -> 104; extra -> 116
      0x0C, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00,
      // 76: ip_list: 2 strings, -> 128, -> 88
      0x02, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      // 88: "10.20.30.40"
      0x0B, 0x00, 0x00, 0x00, 0x31, 0x30, 0x2E, 0x32, 0x30, 0x2E, 0x33, 0x30, 0x2E, 0x34, 0x30, 0x00,
      // 104: "Room A"
      0x06, 0x00, 0x00, 0x00, 0x52, 0x6F, 0x6F, 0x6D, 0x20, 0x41, 0x00, 0x00,
      // 116: "more"
      0x04, 0x00, 0x00, 0x00, 0x6D, 0x6F, 0x72, 0x65, 0x00, 0x00, 0x00, 0x00,
      // 128: "192.168.43.1" (an access point's own address)
      0x0C, 0x00, 0x00, 0x00, 0x31, 0x39, 0x32, 0x2E, 0x31, 0x36, 0x38, 0x2E, 0x34, 0x33, 0x2E, 0x31, 0x00, 0x00, 0x00, 0x00,
  };
  QueueEventPoster window;
  QueryServerHander client(&window);
  client.HandleMessage(answer.data(), answer.size());
  EXPECT_EQ(window.Drain(), (std::vector<PostedEvent>{{WM_EVENT_NSRV, WM_EV_NSRV_FOUND, 0}}));
  EXPECT_EQ(client.GetIp(), "10.20.30.40");  // the access point's address skipped
  EXPECT_EQ(client.GetName(), "Room A");
  EXPECT_EQ(client.GetExtra(), "more");

  // The same answer with result 0 (byte 44) is a refused PIN.
  std::vector<uint8_t> refused = answer;
  refused[44] = 0;
  client.HandleMessage(refused.data(), refused.size());
  EXPECT_EQ(window.Drain(), (std::vector<PostedEvent>{{WM_EVENT_NSRV, WM_EV_NSRV_BADPIN, 0}}));
}

}  // namespace
}  // namespace castora
