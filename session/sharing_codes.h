#pragma once
// The numbers the session and the main dialog share: the device status the receiver
// reported, the sharing commands of the user and of the receiver, and Start's password modes.

namespace castora {

// The session's device status, as the receiver reported it.
enum class SharingStatus : int {
  kNotConnected = -1,
  kConnected = 0,
  kConnectOk = 1,  // SHARING_STATUS_CONNECT_OK
  kSharing = 2,    // SHARING_STATUS_SHARING
};

// Sharing commands of the main dialog (Mirror button, resume, stop) and of the receiver.
enum class SharingCommand : int {
  kNone = -1,
  kToggle = 0,
  kStart = 1,  // also the dialog's resume after an unlock
  kStop = 2,
};

// Password modes of Start.
enum class PasswordMode : int {
  kPin6 = 0,  // the PIN is the password
  kPin8 = 1,  // empty password, sent as such
  kAsk = 2,   // ask the receiver whether it wants one
};

}  // namespace castora
