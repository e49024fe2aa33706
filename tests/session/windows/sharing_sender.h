#pragma once
// The start of every Windows-to-emulator test: the sender connects to the receiver on
// 127.0.0.1, is set up, and its Mirror button is pressed until the receiver shares.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"

namespace castora::test {

inline ::testing::AssertionResult ConnectAndShare(AVDataSender& sender, QueueEventPoster& events, uint8_t station,
                                                  std::chrono::milliseconds wait) {
  using namespace std::chrono_literals;
  if (!sender.Start(station, "127.0.0.1", "Windows sender", PasswordMode::kAsk, ""))
    return ::testing::AssertionFailure() << "the sender did not start";
  if (!events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_CONT, wait))
    return ::testing::AssertionFailure() << "no connection to the receiver";
  // Commands are read by the state machine once the sender is set up.
  for (int i = 0; i < 500 && sender.MirrorStateNow() != STATUS_WAIT_SENDING; ++i) std::this_thread::sleep_for(10ms);
  if (sender.MirrorStateNow() != STATUS_WAIT_SENDING)
    return ::testing::AssertionFailure() << "the sender was never set up (state " << sender.MirrorStateNow() << ")";
  sender.SetUiSharingCommand(SharingCommand::kToggle);  // the Mirror button
  if (!events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_SHAR, wait))
    return ::testing::AssertionFailure() << "the receiver did not share";
  return ::testing::AssertionSuccess();
}

}  // namespace castora::test
