// Extended-screen mode end to end: a session against the receiver emulator with the
// program's extended-screen hook, a real capture of the run's Xorg with the dummy video
// driver, x264, and the pictures the emulator decodes. With the mode on, the receiver
// shows a second desktop (a virtual monitor plugged in when sharing starts), not the
// laptop's own monitor; with it off, a new share unplugs it again.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/encoder_front_end.h"
#include "capture/extended_screen.h"
#include "capture/mirroring_run.h"
#include "capture/x11/x11_display_services.h"
#include "shell/settings_values.h"
#include "tests/session/session_fixture.h"
#include "tests/virtmon/dummy_display.h"

namespace castora::testing {
namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A PPM (P6) picture as the emulator writes it.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool ReadPpm(const std::string& path, Picture* p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> p->width >> p->height >> maxValue;
  in.get();
  if (magic != "P6" || p->width <= 0 || p->height <= 0) return false;
  p->rgb.resize(static_cast<size_t>(p->width) * p->height * 3);
  in.read(reinterpret_cast<char*>(p->rgb.data()), static_cast<std::streamsize>(p->rgb.size()));
  return static_cast<bool>(in);
}

// Colours survive H.264 only roughly.
bool Reddish(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool Greenish(const Rgb& c) { return c.g > 150 && c.r < 100 && c.b < 100; }

class ExtendedMirroring : public SessionFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::UseDummyDisplay()) << "the run has no Xorg with the dummy driver";
    ASSERT_EQ(test::ActiveOutputs().size(), 1u);
    InstallX11DisplayServices();
    g_settings.encoderKind = kEncoderX264;
    SD_Initialize();
    ASSERT_TRUE(SD_HasVirtualMonitorDevice());
    picturePath_ = std::string(std::getenv("CASTORA_TEST_TMP") ? std::getenv("CASTORA_TEST_TMP") : "/tmp") +
                   "/extended-" + std::to_string(getpid()) + ".ppm";
  }
  void TearDown() override {
    MDS_Stop_Transmitting();
    if (sender) sender->SetAVStreamPointer(nullptr, nullptr);
    MDS_Release_Queues();
    SessionFixture::TearDown();  // the session's end unplugs
    SD_DestroyVirtualMonitorDevice();
    std::remove(picturePath_.c_str());
    EXPECT_EQ(test::ActiveOutputs().size(), 1u);
  }

  // Starts sharing as the main dialog does on notification 3; the captured size.
  castora::ScreenSize Share() {
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    EXPECT_TRUE(WaitEvent(WM_EV_AVS_SHAR, 20s));  // the hook plugs in and waits for the screen
    const castora::ScreenSize screen =
        MDS_Initialize_Transmitting(false, sender->FrameRate(), sender->BitRate(), sender->ResolutionCode());
    sender->SetAVStreamPointer(MDS_Mp3Queue(), MDS_NalQueue(), screen.width, screen.height);
    sender->RequestSyncScreenWH(screen.width, screen.height);
    return screen;
  }
  void StopSharing() {
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_STOP, 10s));
    MDS_Stop_Transmitting();
    sender->SetAVStreamPointer(nullptr, nullptr);
    MDS_Release_Queues();
  }
  // The newest decoded picture once it satisfies the check (pictures keep arriving).
  bool WaitForPicture(const std::function<bool(const Picture&)>& check, Picture* picture) {
    uint64_t frames = emulator->GetStats().videoFrames;
    for (int i = 0; i < 20; ++i) {
      if (!emulator->WaitVideoFrames(frames + 5, 20s)) return false;
      frames = emulator->GetStats().videoFrames;
      if (emulator->WriteLastPicture(picturePath_) && ReadPpm(picturePath_, picture) && check(*picture)) return true;
    }
    return false;
  }

  std::string picturePath_;
};

TEST_F(ExtendedMirroring, TheReceiverShowsTheSecondDesktopAndThenTheFirstAgain) {
  StartEmulator();
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
  sender->SetExtendedScreenHook(&VisualScreenHook());  // as the program's session does

  // "Extended Screen" on, then Mirror.
  g_settings.extendedScreenToggle = 1;
  g_settings.extendedScreenRequest = 1;
  const castora::ScreenSize screen = Share();
  ASSERT_EQ(test::ActiveOutputs().size(), 2u) << "a second monitor appears";
  EXPECT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.height, 1080);
  EXPECT_EQ(SD_ScreenIndex(), 1);
  {
    test::ColouredWindow laptop(0, 0, 1920, 1080, 0x00ff00);          // the laptop's monitor, all green
    test::ColouredWindow secondDesktop(1920, 0, 960, 1080, 0xff0000);  // left half of the second one red
    Picture picture;
    ASSERT_TRUE(WaitForPicture(
        [](const Picture& p) { return Reddish(p.At(p.width / 4, p.height / 2)); }, &picture));
    EXPECT_FALSE(Reddish(picture.At(picture.width * 3 / 4, picture.height / 2)));
    for (int y = 8; y < picture.height; y += 64)
      for (int x = 8; x < picture.width; x += 64)
        ASSERT_FALSE(Greenish(picture.At(x, y))) << "the laptop's monitor was sent, at " << x << "," << y;
  }
  StopSharing();
  EXPECT_EQ(test::ActiveOutputs().size(), 2u) << "the monitor stays until a share without the mode";

  // "Extended Screen" off, and a new share: one monitor again, and it is what is sent.
  g_settings.extendedScreenToggle = 0;
  g_settings.extendedScreenRequest = 0;
  Share();
  EXPECT_EQ(test::ActiveOutputs().size(), 1u);
  EXPECT_EQ(SD_ScreenIndex(), 0);
  {
    test::ColouredWindow laptop(0, 0, 1920, 1080, 0x00ff00);
    Picture picture;
    // Away from the middle, where the pointer is drawn in.
    ASSERT_TRUE(WaitForPicture([](const Picture& p) { return Greenish(p.At(p.width / 4, p.height / 3)); }, &picture));
  }
  StopSharing();
}

}  // namespace
}  // namespace castora::testing
