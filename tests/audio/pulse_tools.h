#pragma once
// Tools for tests against the private PulseAudio daemon of the test runner: pactl,
// null sinks loaded and unloaded by the test, a client playing a 1 kHz tone into the
// default device, a recorder of one device's monitor, a daemon of the test's own.
#include <sys/types.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace castora::test {

// Runs pactl with the arguments (server: "" for the environment's); its output, trimmed.
std::string Pactl(const std::string& args, const std::string& server = "");
std::string DefaultSink(const std::string& server = "");
std::vector<std::string> SinkNames(const std::string& server = "");
// True when a sink of Castora's own exists.
bool OwnVirtualSinkExists(const std::string& server = "");
// Number of loaded modules.
size_t ModuleCount();

// A null sink for the life of the object.
class NullSink {
 public:
  // extra: more module arguments; properties: more sink properties, as key=value words.
  NullSink(const std::string& name, const std::string& description, const std::string& extra = "",
           const std::string& properties = "");
  ~NullSink() { Unload(); }
  void Unload();
  bool Loaded() const { return module_ >= 0; }

 private:
  long module_ = -1;
};

// Plays a 1 kHz sine (amplitude 0.5, mono float, 44,100 Hz) into the default device
// until destroyed; the stream follows the default device.
class TonePlayer {
 public:
  TonePlayer();
  ~TonePlayer();
  bool Started() const { return started_.load(); }

 private:
  std::atomic<bool> running_{true};
  std::atomic<bool> started_{false};
  std::thread thread_;
};

// Records a device's monitor (stereo float, 44,100 Hz) until destroyed or Stop.
class MonitorRecorder {
 public:
  explicit MonitorRecorder(const std::string& sink);
  ~MonitorRecorder() { Stop(); }
  void Stop();
  std::vector<float> Samples();

 private:
  std::atomic<bool> running_{true};
  std::atomic<bool> started_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<float> samples_;
};

// A PulseAudio daemon of the test's own (one null sink "speakers"), stopped by its PID.
class PrivatePulseDaemon {
 public:
  explicit PrivatePulseDaemon(const std::string& directory);
  ~PrivatePulseDaemon() { Kill(); }
  bool Running() const { return pid_ > 0; }
  const std::string& Server() const { return server_; }
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string server_;
};

// A program of the test's own, started with the test's environment; Kill ends it with
// SIGKILL, as a crash would, and reaps it.
class KillableProgram {
 public:
  explicit KillableProgram(const std::string& path);
  ~KillableProgram() { Kill(); }
  pid_t Pid() const { return pid_; }
  void Kill();

 private:
  pid_t pid_ = -1;
};

// Runs with PULSE_SERVER naming another server for the life of the object.
class ServerOverride {
 public:
  explicit ServerOverride(const std::string& server) {
    if (const char* old = std::getenv("PULSE_SERVER")) saved_ = old;
    setenv("PULSE_SERVER", server.c_str(), 1);
  }
  ~ServerOverride() { setenv("PULSE_SERVER", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Waits up to timeoutMs for the condition; true when it held. The default is generous: a
// sound server on a loaded machine (the sanitizer builds beside other work) may take
// seconds to start a stream, and a wait that holds returns at once.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace castora::test
