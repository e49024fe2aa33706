// The connection to a receiver, over loopback against the receiver emulator.
#include <algorithm>
#include <random>

#include "platform/adapters.h"
#include "session/name_pieces.h"
#include "tests/session/session_fixture.h"
#include "tests/support/eventually.h"

namespace castora::testing {
namespace {

using namespace proto;

std::vector<int> ExpectedAnnouncement() {
  std::vector<int> codes = {ANNOUNCE_40};
  auto pieces = SplitNamePieces(UserDisplayName());
  for (size_t i = 0; i < pieces.size(); ++i) codes.push_back(i == 0 ? SET_NAME : SET_NAME_MORE);
  for (int c : {ANNOUNCE_12, ANNOUNCE_17, ANNOUNCE_20, SET_MAC, ANNOUNCE_41, GET_VERSION, ANNOUNCE_27, GET_HOST_INFO})
    codes.push_back(c);
  return codes;
}

class SessionConnect : public SessionFixture {};

TEST_F(SessionConnect, AnnouncesInOrderThenAsksOrSendsThePassword) {
  struct Case {
    PasswordMode mode;
    int passwordCode;
    bool authenticatedAtOnce;
  };
  for (Case c : {Case{PasswordMode::kPin6, SET_PASSWORD, true}, Case{PasswordMode::kPin8, SET_PASSWORD, true},
                 Case{PasswordMode::kAsk, QUERY_PASSWORD, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    StartEmulator();
    Connect(c.mode, "4711");
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    ASSERT_TRUE(emulator->WaitForRequest(static_cast<uint8_t>(c.passwordCode), 3s));
    std::vector<int> expected = ExpectedAnnouncement();
    expected.push_back(c.passwordCode);
    std::vector<int> seen = RequestCodes();
    seen.resize(std::min(seen.size(), expected.size()));
    EXPECT_EQ(seen, expected);

    auto received = emulator->Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().packet[kByteStation], kStation);
    EXPECT_EQ(Requests(ANNOUNCE_12).at(0)[kByteGroup], kGroup3);
    EXPECT_EQ(Requests(ANNOUNCE_20).at(0)[4], 1);
    EXPECT_EQ(Requests(ANNOUNCE_20).at(0)[5], 3);
    if (c.passwordCode == SET_PASSWORD) {
      EXPECT_EQ(PasswordOf(Requests(SET_PASSWORD).at(0)), "4711");
    }
    EXPECT_EQ(emulator->GetStats().senderName, UserDisplayName());

    // The receiver's answers: version and host information (type 1, 30 fps, code 4).
    ASSERT_TRUE(emulator->WaitForPacket([](const CommandPacket&) { return true; }, 1s));
    // The two answers come separately: wait for both.
    for (int i = 0; i < 100 && (sender->VersionMajor() != 2 || sender->ResolutionCode() != 4); ++i)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sender->VersionString(), "2.1.7");
    EXPECT_EQ(sender->VersionMinor(), 1);
    EXPECT_EQ(sender->VersionPatch(), 7);
    EXPECT_EQ(sender->FrameRate(), 30);
    EXPECT_EQ(sender->ResolutionCode(), 4);
    for (int i = 0; i < 100 && !sender->Authenticated(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(sender->Authenticated());
    TearDown();
    events.Drain();
  }
}

TEST_F(SessionConnect, PasswordNeededThenRefusedThenAccepted) {
  emu::Behaviour b;
  b.requirePassword = true;
  b.password = "123456";
  StartEmulator(b);
  Connect();
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_PSW));
  EXPECT_FALSE(sender->Authenticated());
  sender->CheckPassword("999999");
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_AU_F));
  EXPECT_FALSE(sender->Authenticated());
  sender->CheckPassword("123456");
  for (int i = 0; i < 100 && !sender->Authenticated(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(sender->Authenticated());
  // A receiver that withdraws the authentication asks for the password again.
  emulator->InvalidateAuth();
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_PSW));
  EXPECT_FALSE(sender->Authenticated());
}

TEST_F(SessionConnect, RefusedTouchPortClosesTheOtherChannelsAndReportsConnectionLost) {
  emu::Behaviour b;
  b.listenTouch = false;
  StartEmulator(b);
  AVDataSender::Options options;
  sender = std::make_unique<AVDataSender>(events, options);
  ASSERT_TRUE(sender->Start(kStation, "127.0.0.1", nullptr, PasswordMode::kAsk, ""));
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_TOUT));
  // The control channel was opened (the receiver may accept it only after the sender has
  // given up), then closed again.
  EXPECT_TRUE(castora::test::Eventually([&] { return emulator->GetStats().connections == 1; }));
  for (int i = 0; i < 100 && emulator->GetStats().senderConnected; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(emulator->GetStats().senderConnected);
  EXPECT_FALSE(sender->IsWorking());
  EXPECT_TRUE(emulator->Received().empty());
}

TEST_F(SessionConnect, NoReceiverAtAllReportsConnectionLost) {
  sender = std::make_unique<AVDataSender>(events, AVDataSender::Options{});
  ASSERT_TRUE(sender->Start(kStation, "127.0.0.1", nullptr, PasswordMode::kAsk, ""));
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_TOUT));
  // The object is reusable: a later Start connects.
  StartEmulator();
  ASSERT_TRUE(sender->Start(kStation, "127.0.0.1", nullptr, PasswordMode::kAsk, ""));
  EXPECT_TRUE(emulator->WaitConnected(5s));
}

TEST_F(SessionConnect, StartWhileRunningChangesNothing) {
  StartEmulator();
  Connect(PasswordMode::kPin6, "first");
  ASSERT_TRUE(emulator->WaitForRequest(SET_PASSWORD, 3s));
  EXPECT_TRUE(sender->Start(9, "127.0.0.2", "other", PasswordMode::kPin6, "second"));
  EXPECT_EQ(sender->StationId(), kStation);
  EXPECT_EQ(sender->TargetName(), "Room emulator");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(emulator->GetStats().connections, 1);
  EXPECT_EQ(Requests(SET_PASSWORD).size(), 1u);
}

TEST_F(SessionConnect, SilentReceiverEndsTheSessionWithLostThenEnded) {
  StartEmulator();
  Connect(PasswordMode::kPin6, "", /*heartbeatTimeout=*/4);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  // Heartbeats flowing: the session stays up well past the time-out.
  std::this_thread::sleep_for(3500ms);
  EXPECT_TRUE(sender->IsWorking());
  events.Drain();
  emulator->SetSilent(true);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_TOUT, 8s));
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_DISC, 3s));  // after 7, and nothing between them but 7
  EXPECT_FALSE(sender->IsWorking());
  for (int i = 0; i < 100 && emulator->GetStats().senderConnected; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(emulator->GetStats().senderConnected);
}

TEST_F(SessionConnect, HeartbeatWatchDisabledNeverEndsTheSession) {
  emu::Behaviour b;
  b.heartbeatIntervalMs = 0;  // a receiver that never sends heartbeats
  StartEmulator(b);
  AVDataSender::Options options;
  options.heartbeatTimeoutSeconds = 2;  // would end the session at the first check
  sender = std::make_unique<AVDataSender>(events, options);
  sender->SetHeartbeatEnabled(false);
  ASSERT_TRUE(sender->Start(kStation, "127.0.0.1", nullptr, PasswordMode::kPin6, ""));
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(sender->IsWorking());
  EXPECT_TRUE(events.Drain().empty());
  sender->SetHeartbeatEnabled(true);
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_TOUT, 4s));
}

TEST_F(SessionConnect, AnswersTheReceiversRequests) {
  StartEmulator();
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  auto responseTo = [&](uint8_t code) {
    std::optional<CommandPacket> found;
    emulator->WaitForPacket(
        [&](const CommandPacket& p) {
          if (KindOf(p) == kKindResponse && AnsweredCodeOf(p) == code) found = p;
          return found.has_value();
        },
        3s);
    return found;
  };
  // An unknown request is refused with its code echoed.
  emulator->SendRequest(99);
  auto unknown = responseTo(99);
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)[kByteResult], kResultRefused);
  EXPECT_EQ((*unknown)[kByteAnsweredStation], emulator->options().behaviour.stationId);
  EXPECT_EQ((*unknown)[kByteStation], kStation);

  // UPDATE_FRAMERATE: 0 keeps a value (whether a change restarts the stream is a
  // matter of the mirroring state machine, which clears the flag while not sharing).
  for (int i = 0; i < 200 && sender->HostType() == kHostTypeUnknown; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(sender->FrameRate(), 30);
  ASSERT_EQ(sender->ResolutionCode(), 4);
  emulator->UpdateFrameRate(0, 3);
  ASSERT_TRUE(responseTo(UPDATE_FRAMERATE));
  EXPECT_EQ(sender->FrameRate(), 30);
  EXPECT_EQ(sender->ResolutionCode(), 3);

  // SET_DEVICE_STATUS with an unknown status is answered and changes nothing.
  const SharingStatus before = sender->DeviceStatus();
  emulator->SetDeviceStatus(5);
  auto status = responseTo(SET_DEVICE_STATUS);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[kByteResult], kResultDone);
  EXPECT_EQ(sender->DeviceStatus(), before);

  // Key frame wanted and reverse mirroring announced reach the main dialog.
  emulator->RequestKeyFrame();
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_IDR));
  emulator->StartReverseMirror();
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_REVM));
}

}  // namespace
}  // namespace castora::testing

namespace castora::testing {
namespace {

TEST_F(SessionConnect, GarbageFromTheReceiverLeavesTheSessionWorkingAndStoppable) {
  StartEmulator();
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  std::mt19937 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    proto::CommandPacket p;
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    if (proto::KindOf(p) == proto::kKindCommand && proto::CodeOf(p) == proto::INVALIDATE_AUTH) continue;
    ASSERT_TRUE(emulator->SendPacket(p));
  }
  std::vector<uint8_t> junk(4096);
  for (auto& b : junk) b = static_cast<uint8_t>(rng());
  // The sender is connected once its connects succeed; the receiver may accept later.
  ASSERT_TRUE(castora::test::Eventually([&] { return emulator->GetStats().touchConnected; }));
  ASSERT_TRUE(emulator->WriteTouchChannel(junk.data(), junk.size()));
  // Still answering: an unknown request gets its refusal.
  size_t mark = emulator->Received().size();
  emulator->SendRequest(200);
  EXPECT_TRUE(emulator->WaitForPacket(
      [](const proto::CommandPacket& p) { return proto::KindOf(p) == proto::kKindResponse && proto::AnsweredCodeOf(p) == 200; },
      5s, mark));
  sender->StopMirror();
  EXPECT_FALSE(sender->IsWorking());
}

}  // namespace
}  // namespace castora::testing
