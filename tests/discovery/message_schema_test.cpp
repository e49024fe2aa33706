// Framing, the two message schemas and the login digest.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "discovery/manager_client.h"
#include "discovery/manager_messages.h"
#include "discovery/md5_digest.h"
#include "discovery/message_frame.h"
#include "discovery/query_messages.h"
#include "discovery/query_server_client.h"
#include "discovery/utf8_text.h"
#include "platform/window_messages.h"

namespace castora {
namespace {

// Exercises the wire layer beneath both clients without the emulated services. Frames built with
// FrameBytes are read back with ReadFrame from memory and, in one test, from a loopback socket.
// Buffers from the request builders are verified and then read field by field, while hand-made
// answers go straight to HandleMessage, whose effect shows in the posted events and the getters.
// Framing and schema stay separate: HandleMessage and the verifying functions take a buffer
// without its four length bytes. The digest and UTF-8 tables at the end depend on none of this.
std::vector<uint8_t> Frame(std::vector<uint8_t> bytes) { return FrameBytes(bytes.data(), bytes.size()); }

// Takes the first part by value, so the append works on a copy and the caller's vector keeps its
// bytes.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(MessageFrame, LengthIsBigEndianBeforeTheBuffer) {
  // 0x0102 is 258 bytes, so the two low length bytes differ and a swapped byte order would show as
  // 2, 1, 0, 0 instead of 0, 0, 1, 2.
  std::vector<uint8_t> body(0x0102, 0xAB);
  std::vector<uint8_t> frame = FrameBytes(body.data(), body.size());
  ASSERT_EQ(frame.size(), body.size() + 4);
  EXPECT_EQ((std::vector<uint8_t>{frame.begin(), frame.begin() + 4}), (std::vector<uint8_t>{0, 0, 1, 2}));
}

// The outcome depends on where the stream ends. Fewer than four length bytes give kNoLength, the
// same as an empty stream; once the length is complete, a short body gives kBodyFailed, as when 5
// bytes are announced and 2 follow. A zero length is a valid message with an empty body.
TEST(MessageFrame, ReaderOutcomes) {
  const std::vector<uint8_t> over_bound = {0x00, 0x10, 0x00, 0x01};  // 1 MiB + 1
  const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    FrameStatus first;
    size_t body_size;
  } cases[] = {
      {"whole frame", Frame({1, 2, 3}), FrameStatus::kMessage, 3},
      {"empty frame", Frame({}), FrameStatus::kMessage, 0},
      {"length cut", {0, 0, 0}, FrameStatus::kNoLength, 0},
      {"nothing", {}, FrameStatus::kNoLength, 0},
      {"body cut", {0, 0, 0, 5, 1, 2}, FrameStatus::kBodyFailed, 0},
      {"over the bound", over_bound, FrameStatus::kTooLong, 0},
      {"4 GiB announced", huge, FrameStatus::kTooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryByteSource source(c.stream.data(), c.stream.size());
    std::vector<uint8_t> body;
    EXPECT_EQ(ReadFrame(source, body), c.first);
    // The size is compared for whole messages only, so the 0 in the failing rows is never checked
    // and says nothing about what a failed read leaves in the body.
    if (c.first == FrameStatus::kMessage) {
      EXPECT_EQ(body.size(), c.body_size);
    }
  }
  // The largest allowed frame is still read.
  std::vector<uint8_t> big(kMaxFrameLength, 7);
  // Together with the over-bound row above this pins both sides of the limit: a body of exactly
  // kMaxFrameLength must pass, so the comparison in the reader has to be inclusive.
  std::vector<uint8_t> stream = FrameBytes(big.data(), big.size());
  MemoryByteSource source(stream.data(), stream.size());
  std::vector<uint8_t> body;
  EXPECT_EQ(ReadFrame(source, body), FrameStatus::kMessage);
  EXPECT_EQ(body.size(), kMaxFrameLength);
}

TEST(MessageFrame, FramesFollowEachOther) {
  std::vector<uint8_t> stream = Concat(Frame({9}), Frame({8, 7}));
  MemoryByteSource source(stream.data(), stream.size());
  std::vector<uint8_t> body;
  ASSERT_EQ(ReadFrame(source, body), FrameStatus::kMessage);
  EXPECT_EQ(body, (std::vector<uint8_t>{9}));
  // The same vector is reused, so the second read must replace the 9 rather than append to it. The
  // read after that finds the stream ended on a frame boundary, which is reported as kNoLength.
  ASSERT_EQ(ReadFrame(source, body), FrameStatus::kMessage);
  EXPECT_EQ(body, (std::vector<uint8_t>{8, 7}));
  EXPECT_EQ(ReadFrame(source, body), FrameStatus::kNoLength);
}

TEST(MessageFrame, BodySplitAcrossSegmentsIsReadWhole) {
  // Port 0 lets the system pick a free port, which LocalPort then reports. The socket is already
  // listening before the client connects, so it does not matter whether the writer thread has
  // reached its accept yet.
  net::SocketHandle listener = net::TcpListen("127.0.0.1", 0);
  ASSERT_NE(listener, net::kInvalidSocket);
  uint16_t port = net::LocalPort(listener);
  std::vector<uint8_t> request = BuildQueryServerRequest("246810");
  std::vector<uint8_t> frame = FrameBytes(request.data(), request.size());
  std::thread writer([&] {
    net::SocketHandle s = net::TcpAccept(listener);
    // With Nagle's algorithm off, the small pieces are sent at once instead of being held back and
    // merged, which would hide the splits this test is about.
    net::SetNoDelay(s, true);
    // Each entry is the end offset of one piece: the first stops inside the length, the second
    // right after it, the third halfway through the body and the last at the end of the frame. The
    // pause after each send gives the reader time to meet a partial read.
    size_t cuts[] = {2, 4, 4 + request.size() / 2, frame.size()};
    size_t from = 0;
    for (size_t to : cuts) {
      net::SendAll(s, frame.data() + from, to - from);
      from = to;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    net::CloseSocket(s);
  });
  net::SocketHandle client = net::TcpConnect("127.0.0.1", port, 2000);
  ASSERT_NE(client, net::kInvalidSocket);
  SocketByteSource source(client);
  std::vector<uint8_t> body;
  EXPECT_EQ(ReadFrame(source, body), FrameStatus::kMessage);
  EXPECT_EQ(body, request);
  // The writer uses the listener and the frame by reference, so it has to finish before the
  // listener is closed and the locals go away.
  writer.join();
  net::CloseSocket(client);
  net::CloseSocket(listener);
}

TEST(MessageSchema, QueryRequestHasEmptyHeadAndThePin) {
  std::vector<uint8_t> buffer = BuildQueryServerRequest("123456");
  const query::Command* command = VerifiedQueryCommand(buffer.data(), buffer.size());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->cmd_type(), query::CommandHead_RequestHead);
  ASSERT_NE(command->cmd_as_RequestHead(), nullptr);  // present, though empty
  // A null token means the field was left out of the table, which differs from a token that is
  // present but empty.
  EXPECT_EQ(command->cmd_as_RequestHead()->token(), nullptr);
  // The typed accessor returns null unless the union's type value matches, so this also checks
  // data_type.
  ASSERT_NE(command->data_as_QueryServerRequestData(), nullptr);
  EXPECT_EQ(command->data_as_QueryServerRequestData()->pin()->str(), "123456");
}

TEST(MessageSchema, LoginCarriesEmptyUserLoginTypeAndEmptyHead) {
  const std::string digest = Md5HexDigest("secret");
  std::vector<uint8_t> buffer = BuildAuthRequest(kManagerLoginType, "", digest);
  const manager::Command* command = VerifiedManagerCommand(buffer.data(), buffer.size());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->cmd_type(), manager::CommandHead_RequestHead);
  const manager::RequestHead* head = command->cmd_as_RequestHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->token(), nullptr);
  const manager::RequestAuthData* auth = command->data_as_RequestAuthData();
  ASSERT_NE(auth, nullptr);
  ASSERT_NE(auth->user(), nullptr);  // present as an empty string
  EXPECT_EQ(auth->user()->size(), 0u);
  // A scalar accessor returns the schema's default when the field is absent, so the value alone
  // can't prove that the login type was written. CheckField looks in the table's vtable instead.
  // The cast is needed because generated tables inherit flatbuffers::Table privately.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(auth)->CheckField(
      manager::RequestAuthData::VT_LOGIN_TYPE));
  EXPECT_EQ(auth->login_type(), 1);
  EXPECT_EQ(auth->password()->str(), digest);
}

TEST(MessageSchema, LaterRequestsCarryTheTokenAndTheirBody) {
  struct Case {
    std::vector<uint8_t> buffer;
    manager::CommandData type;
  } cases[] = {
      {BuildEmptyRequest("tok", manager::CommandData_RequestOrvaneInfoData), manager::CommandData_RequestOrvaneInfoData},
      {BuildEmptyRequest("tok", manager::CommandData_RequestSystemInfoData), manager::CommandData_RequestSystemInfoData},
      {BuildEmptyRequest("tok", manager::CommandData_RequestPingData), manager::CommandData_RequestPingData},
      {BuildSwitchDeviceStateRequest("tok", "10.0.0.9"), manager::CommandData_RequestSwitchDeviceStateData},
  };
  for (const Case& c : cases) {
    const manager::Command* command = VerifiedManagerCommand(c.buffer.data(), c.buffer.size());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->cmd_as_RequestHead()->token()->str(), "tok");
    EXPECT_EQ(command->data_type(), c.type);
    EXPECT_NE(command->data(), nullptr);  // body present, as an empty table where it carries nothing
  }
  // The command is read in place, so the buffer is kept in a variable that outlives the accessors,
  // and its pointer and size come from the same build.
  auto sw = BuildSwitchDeviceStateRequest("tok", "10.0.0.9");
  EXPECT_EQ(VerifiedManagerCommand(sw.data(), sw.size())->data_as_RequestSwitchDeviceStateData()->ip()->str(),
            "10.0.0.9");
}

// A response head whose result was left out (the default 0) is a refusal.
TEST(MessageSchema, ResponseHeadWithoutResultIsAFailure) {
  {
    flatbuffers::FlatBufferBuilder fbb;
    // Called without a result, and FlatBuffers does not store a scalar equal to its default, so
    // the field is absent from the buffer and reads back as 0. The address and name below are
    // usable, leaving the result as the only ground for refusal.
    auto head = query::CreateResponseHead(fbb);
    auto ips = fbb.CreateVectorOfStrings({"10.1.1.1"});
    auto data = query::CreateQueryServerResponseData(fbb, ips, fbb.CreateString("n"));
    fbb.Finish(query::CreateCommand(fbb, query::CommandHead_ResponseHead, head.Union(),
                                    query::CommandData_QueryServerResponseData, data.Union()));
    QueueEventPoster window;
    QueryServerHander client(&window);
    client.HandleMessage(fbb.GetBufferPointer(), fbb.GetSize());
    // The two clients report a refusal differently: the query client posts WM_EV_NSRV_BADPIN and
    // keeps its address empty, while the manager client below posts nothing and just leaves its
    // token unset.
    EXPECT_EQ(window.History(), (std::vector<PostedEvent>{{WM_EVENT_NSRV, WM_EV_NSRV_BADPIN, 0}}));
    EXPECT_EQ(client.GetIp(), "");
  }
  {
    flatbuffers::FlatBufferBuilder fbb;
    auto head = manager::CreateResponseHead(fbb);
    auto data = manager::CreateResponseAuthDataDirect(fbb, "token");
    fbb.Finish(manager::CreateCommand(fbb, manager::CommandHead_ResponseHead, head.Union(),
                                      manager::CommandData_ResponseAuthData, data.Union()));
    QueueEventPoster window;
    CommandHander client(&window, nullptr);
    client.HandleMessage(fbb.GetBufferPointer(), fbb.GetSize());
    EXPECT_TRUE(window.History().empty());
    EXPECT_EQ(client.GetToken(), "");
  }
}

// Bodies the clients do not know (unused union values) and broken buffers change nothing.
TEST(MessageSchema, UnknownBodiesAndBrokenBuffersAreIgnored) {
  flatbuffers::FlatBufferBuilder fbb;
  // Result 1 and a body holding a real token make this a successful login in all but its type
  // value, so the token can stay empty only if the type is respected.
  auto head = manager::CreateResponseHead(fbb, 1);
  auto body = manager::CreateResponseAuthDataDirect(fbb, "token");
  // Value 9 is no table of the schema; the verifier lets it through unread.
  fbb.Finish(manager::CreateCommand(fbb, manager::CommandHead_ResponseHead, head.Union(),
                                    static_cast<manager::CommandData>(9), body.Union()));
  std::vector<uint8_t> unknown(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());

  std::vector<uint8_t> login = BuildAuthRequest(1, "", "x");
  // Dropping the last 8 bytes leaves offsets and lengths that point past the end, which the
  // verifier must catch before any field is read.
  std::vector<uint8_t> cut(login.begin(), login.end() - 8);
  // The first four bytes are the little-endian root offset, here 0x7FFFFFFF, far outside an 8-byte
  // buffer.
  std::vector<uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};

  QueueEventPoster window;
  CommandHander manager_client(&window, nullptr);
  QueryServerHander query_client(&window);
  // Both clients get every buffer and share one window, so a single empty history at the end
  // covers them both.
  for (const auto* buffer : {&unknown, &cut, &garbage}) {
    manager_client.HandleMessage(buffer->data(), buffer->size());
    query_client.HandleMessage(buffer->data(), buffer->size());
  }
  manager_client.HandleMessage(nullptr, 0);
  query_client.HandleMessage(nullptr, 0);
  EXPECT_EQ(VerifiedManagerCommand(cut.data(), cut.size()), nullptr);
  EXPECT_EQ(VerifiedManagerCommand(garbage.data(), garbage.size()), nullptr);
  EXPECT_TRUE(window.History().empty());
  EXPECT_EQ(manager_client.GetToken(), "");
}

TEST(Md5Digest, PublishedTestSuiteInLowerCaseHex) {
  // The digest is 16 bytes, hence 32 hex digits. The 80-character input is longer than MD5's
  // 64-byte block and so runs through a second one; the shorter inputs fit in one block with their
  // padding, and the empty input is padding alone.
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5HexDigest(c.input), c.digest) << c.input;
}

// Every byte that is not part of a valid sequence becomes its own U+FFFD (EF BF BD), so the cut
// two-byte sequence yields two of them and the surrogate ED A0 80, which would decode to U+D800,
// yields three. C0 AF would decode to 0x2F, a slash, which must be written in one byte.
TEST(Utf8Text, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    // Held as std::string rather than char pointers so the row with an embedded NUL keeps its full
    // three bytes. The literals are split before "b" because a hex escape would otherwise take the
    // b as another digit.
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},      // two CJK characters
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                             // not a lead byte
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // cut sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},       // surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out);
}

}  // namespace
}  // namespace castora
