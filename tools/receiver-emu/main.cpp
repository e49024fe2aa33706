// receiver-emu: a receiver box in software, for trying Castora without one.
#include <csignal>
#include <cstdio>
#include <thread>

#include "tools/receiver-emu/discovery/discovery_services.h"
#include "tools/receiver-emu/receiver_emulator.h"
#include "tools/receiver-emu/share/share_button_service.h"
#include "tools/receiver-emu/touch/tap_service.h"
#include "tools/receiver-emu/reverse/emu_reverse_service.h"

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }
}  // namespace

int main(int argc, char** argv) {
  using namespace castora::emu;
  CommandLine cl = ParseCommandLine(argc, argv);
  if (cl.help) {
    std::fputs(UsageText().c_str(), stdout);
    std::fputs(ReverseUsageText().c_str(), stdout);
    std::fputs(DiscoveryServices::UsageText(), stdout);
    std::fputs(ShareButtonService::UsageText(), stdout);
    std::fputs(TapService::UsageText(), stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "%s\n%s", cl.error.c_str(), UsageText().c_str());
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  ReceiverEmulator emulator(cl.options);
  if (!emulator.Start()) {
    std::fprintf(stderr, "receiver-emu: cannot listen on %s (ports 11101-11104 in use?)\n", cl.options.address.c_str());
    return 1;
  }
  if (cl.extra.count("silent")) emulator.SetSilent(true);

  // ---- Extra services -------------------------------------------------------------
  // Services beside the receiver protocol start here from their options (cl.extra holds
  // every "--key=value" the parser did not know) and are stopped below, after the loop.
  // Each service keeps its own code in a subfolder of tools/receiver-emu/.
  // ----------------------------------------------------------------------------------
  DiscoveryServices discovery;  // LAN responder, query server, manager service
  std::string discoveryError;
  if (!discovery.Start(cl.extra, cl.options.address, &discoveryError)) {
    std::fprintf(stderr, "receiver-emu: %s\n", discoveryError.c_str());
    emulator.Stop();
    return 1;
  }
  std::fputs(discovery.Describe().c_str(), stderr);

  ReverseOptions reverseOptions;  // reverse mirroring on request, reverse-touch port
  reverseOptions.touchAddress = cl.options.address;
  std::string reverseError;
  if (!ReverseOptionsFromCommandLine(cl.extra, &reverseOptions, &reverseError)) {
    std::fprintf(stderr, "receiver-emu: %s\n%s", reverseError.c_str(), ReverseUsageText().c_str());
    discovery.Stop();
    emulator.Stop();
    return 2;
  }
  EmuReverseService reverse(emulator, reverseOptions);
  if (!reverse.Start())
    std::fprintf(stderr, "receiver-emu: reverse-touch port %u in use, touches are not recorded\n",
                 reverseOptions.touchPort);

  ShareButtonService share(emulator);  // --press-share-ms=N
  std::string shareError;
  if (!share.Start(cl.extra, &shareError)) {
    std::fprintf(stderr, "receiver-emu: %s\n", shareError.c_str());
    reverse.Stop();
    discovery.Stop();
    emulator.Stop();
    return 2;
  }

  TapService taps(emulator);  // --taps=X,Y;... --tap-after-ms=N
  std::string tapError;
  if (!taps.Start(cl.extra, &tapError)) {
    std::fprintf(stderr, "receiver-emu: %s\n%s", tapError.c_str(), TapService::UsageText());
    share.Stop();
    reverse.Stop();
    discovery.Stop();
    emulator.Stop();
    return 2;
  }

  std::fprintf(stderr, "receiver-emu listening on %s (control 11102, audio 11103, video 11104, touch 11101)\n",
               cl.options.address.c_str());
  auto start = std::chrono::steady_clock::now();
  while (!g_interrupted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!cl.quiet) std::fprintf(stderr, "\r\033[K%s", emulator.StatusLine().c_str());
    if (cl.seconds > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= cl.seconds)
      break;
  }
  if (!cl.quiet) std::fputc('\n', stderr);

  // ---- Extra services stop here, before the emulator. ----
  taps.Stop();
  share.Stop();
  reverse.Stop();
  discovery.Stop();

  emulator.Stop();  // writes summary.json and the picture when asked
  std::fputs(emulator.StatusLine().c_str(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
