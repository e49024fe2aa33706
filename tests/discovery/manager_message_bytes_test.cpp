// A manager-service answer built byte by byte from the message schema's field ids and
// union values (FlatBuffers little-endian layout), never with the generated builders: a
// wrong id or union value in the schema fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/manager_client.h"
#include "platform/window_messages.h"

namespace castora {
namespace {

class NoList : public ManagerListView {
 public:
  void RowsChanged() override {}
  std::string SelectedAddress() const override { return {}; }
};

TEST(ManagerMessageBytes, InformationAnswerBuiltByHandIsRead) {
  const std::vector<uint8_t> answer = {
      // 0: root: the Command table at 16
      0x10, 0x00, 0x00, 0x00,
      // 4: Command vtable: 12 bytes, table 16 bytes; field 0 (cmd_type) at 12, 1 (cmd) at 4, 2 (data_type) at 13, 3 (data) at 8
      0x0C, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x0D, 0x00, 0x08, 0x00,
      // 16: Command: vtable 12 back; cmd -> 40; data -> 60; cmd_type 2 (ResponseHead); data_type 4 (ResponseOrvaneInfoData)
      0x0C, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00,
      // 32: ResponseHead vtable: 6 bytes, table 5 bytes; field 0 (result) at 4; padding
      0x06, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00,
      // 40: ResponseHead: vtable 8 back; result 1
      0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      // 48: ResponseOrvaneInfoData vtable: 12 bytes, table 17 bytes; field 0 (lock_state) at 16, 1 (display_mode) at 4, 2 (server_name) at 8, 3 (devices) at 12
      0x0C, 0x00, 0x11, 0x00, 0x10, 0x00, 0x04, 0x00, 0x08, 0x00, 0x0C, 0x00,
      // 60: ResponseOrvaneInfoData: vtable 12 back; display_mode 2; server_name -> 116; devices -> 80; lock_state true; padding
      0x0C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      // 80: devices: 1 table, -> 100
      0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
      // 88: OrvaneDeviceInfo vtable: 10 bytes, table 13 bytes; field 0 (ip) at 4, 1 (name) at 8, 2 (status) at 12; padding
      0x0A, 0x00, 0x0D, 0x00, 0x04, 0x00, 0x08, 0x00, 0x0C, 0x00, 0x00, 0x00,
      // 100: OrvaneDeviceInfo: vtable 12 back; ip -> 128; name -> 144; status 2 (sharing); padding
      0x0C, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      // 116: "Hall"
      0x04, 0x00, 0x00, 0x00, 0x48, 0x61, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00,
      // 128: "10.0.0.7"
      0x08, 0x00, 0x00, 0x00, 0x31, 0x30, 0x2E, 0x30, 0x2E, 0x30, 0x2E, 0x37, 0x00, 0x00, 0x00, 0x00,
      // 144: "Laptop"
      0x06, 0x00, 0x00, 0x00, 0x4C, 0x61, 0x70, 0x74, 0x6F, 0x70, 0x00, 0x00,
  };
  QueueEventPoster window;
  NoList list;
  CommandHander client(&window, &list);
  client.HandleMessage(answer.data(), answer.size());
  EXPECT_EQ(window.Drain(), (std::vector<PostedEvent>{{WM_EVENT_MANAGER, WM_EV_MGR_INFO, 0}}));
  EXPECT_EQ(client.GetServerName(), "Hall");
  EXPECT_EQ(client.GetDisplayMode(), 2);
  EXPECT_EQ(client.GetLockState(), 1);
  EXPECT_EQ(client.Rows(), (std::vector<ManagerDeviceRow>{{"10.0.0.7", "Laptop", "Sharing"}}));
}

}  // namespace
}  // namespace castora
