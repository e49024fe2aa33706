/*
 * Gives tests a sound server they can inspect, feed, record and kill. Server state is read and
 * changed by running pactl and parsing its text, while sound goes through PulseAudio's blocking
 * simple API on a thread per player or recorder. Those threads share atomic flags with their
 * owner, and the recorded samples are guarded by a mutex. Constructors do not throw when the
 * server refuses: a null sink, tone or daemon that failed shows it through Loaded, Started or
 * Running, which a test should check first. Processes started here are ended with SIGKILL and
 * reaped.
 */
#include "pulse_tools.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "audio_signal.h"

namespace castora::test {

// The command goes through the shell, so quoting inside args is the caller's task. Error output is
// merged into the result and the exit status is dropped: a failed command shows only in the text.
// If the pipe cannot be opened the result is empty.
std::string Pactl(const std::string& args, const std::string& server) {
  std::string command = "pactl ";
  if (!server.empty()) command += "-s '" + server + "' ";
  command += args + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string DefaultSink(const std::string& server) { return Pactl("get-default-sink", server); }

std::vector<std::string> SinkNames(const std::string& server) {
  std::vector<std::string> names;
  std::istringstream lines(Pactl("list short sinks", server));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, name;
    // The short list has the index first and the name second; a line with fewer than two fields is
    // skipped.
    if (fields >> index >> name) names.push_back(name);
  }
  return names;
}

bool OwnVirtualSinkExists(const std::string& server) {
  for (const std::string& name : SinkNames(server)) {
    // rfind from position 0 can match only at the start, so a name that merely contains the prefix
    // does not count.
    if (name.rfind("castora_virtual_", 0) == 0) return true;
  }
  return false;
}

size_t ModuleCount() {
  std::istringstream lines(Pactl("list short modules"));
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) ++count;
  return count;
}

NullSink::NullSink(const std::string& name, const std::string& description, const std::string& extra,
                   const std::string& properties) {
  // The shell removes the outer double quotes and the backslashes. For the description My Sink the
  // module then receives sink_properties='device.description="My Sink" ', which keeps the blank
  // inside one value.
  const std::string out = Pactl("load-module module-null-sink sink_name=" + name +
                                " \"sink_properties='device.description=\\\"" + description + "\\\" " +
                                properties + "'\" " + extra);
  char* end = nullptr;
  const long index = std::strtol(out.c_str(), &end, 10);
  // On success pactl prints just the new module's index. The whole text must be a number: "27" is
  // taken, while an empty or worded answer leaves module_ at -1, which means not loaded.
  if (end != out.c_str() && *end == '\0') module_ = index;
}

void NullSink::Unload() {
  if (module_ < 0) return;
  Pactl("unload-module " + std::to_string(module_));
  // Makes a second call do nothing, so the destructor may follow an explicit Unload.
  module_ = -1;
}

TonePlayer::TonePlayer() {
  thread_ = std::thread([this] {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 44100, 1};
    pa_buffer_attr attr{};
    // The largest uint32_t value leaves a buffer setting to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 44100 / 10 * sizeof(float);  // 100 ms ahead
    attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "castora-test-tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                                 &attr, &error);
    if (!s) return;
    started_.store(true);
    uint64_t frame = 0;
    while (running_.load()) {
      // 441 frames are 10 ms at 44,100 Hz. The write blocks while the server's buffer is full,
      // which paces this loop; frame carries the position from one chunk to the next.
      const std::vector<float> chunk = Sine(1000.0, 44100, 441, 1, 0.5f, frame);
      frame += 441;
      if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
    }
    pa_simple_free(s);
  });
  // If the stream cannot be opened, the thread ends without setting started_, and this wait runs
  // its full three seconds.
  WaitFor([this] { return started_.load(); }, 3000);
  // An idle null sink has rendered seconds of silence ahead; restarting its clock now that
  // the tone asks for a short latency makes the tone play in real time.
  Pactl("suspend-sink @DEFAULT_SINK@ 1");
  Pactl("suspend-sink @DEFAULT_SINK@ 0");
}

TonePlayer::~TonePlayer() {
  running_.store(false);
  thread_.join();
}

MonitorRecorder::MonitorRecorder(const std::string& sink) {
  // The thread starts in the constructor's body because mutex_ and samples_ are declared after
  // thread_ and must exist before it runs. The device name is held by value, since the thread can
  // outlive the sink argument.
  thread_ = std::thread([this, device = sink + ".monitor"] {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 44100, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = 441 * 2 * sizeof(float);
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "castora-test-monitor", PA_STREAM_RECORD, device.c_str(), "monitor", &spec,
                                 nullptr, &attr, &error);
    if (!s) return;
    started_.store(true);
    std::vector<float> chunk(441 * 2);
    while (running_.load()) {
      if (pa_simple_read(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
      // The lock is taken only after the blocking read, so Samples never waits for sound to
      // arrive.
      std::lock_guard<std::mutex> lock(mutex_);
      samples_.insert(samples_.end(), chunk.begin(), chunk.end());
    }
    pa_simple_free(s);
  });
  WaitFor([this] { return started_.load(); }, 3000);
  Pactl("suspend-sink " + sink + " 1");  // as for the tone: record in real time from now on
  Pactl("suspend-sink " + sink + " 0");
}

void MonitorRecorder::Stop() {
  running_.store(false);
  // Stop may be called more than once, as the destructor calls it again; joining a thread already
  // joined would throw.
  if (thread_.joinable()) thread_.join();
}

std::vector<float> MonitorRecorder::Samples() {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

// With -n the daemon loads no default script, only the two modules named here. Its own socket,
// runtime and state directories keep it apart from any other daemon of the same user.
PrivatePulseDaemon::PrivatePulseDaemon(const std::string& directory) {
  mkdir(directory.c_str(), 0700);
  const std::string runtime = directory + "/runtime";
  const std::string state = directory + "/state";
  mkdir(runtime.c_str(), 0700);
  mkdir(state.c_str(), 0700);
  const std::string socket = directory + "/native";
  server_ = "unix:" + socket;
  const std::string protocol = "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
  const std::string sink = "--load=module-null-sink sink_name=speakers sink_properties=device.description=Speakers";
  const std::string log = "--log-target=file:" + directory + "/pulse.log";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
    setenv("PULSE_STATE_PATH", state.c_str(), 1);
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
           "--use-pid-file=no", log.c_str(), protocol.c_str(), sink.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process; the parent notices through its wait below.
    _exit(127);
  }
  // Seeing "speakers" as the default proves that the socket answers and the sink is loaded. On a
  // timeout Kill also reaps the child, and Running turns false.
  if (pid_ < 0 || !WaitFor([this] { return DefaultSink(server_) == "speakers"; }, 10000)) Kill();
}

void PrivatePulseDaemon::Kill() {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

KillableProgram::KillableProgram(const std::string& path) {
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // After a failed spawn the content of pid_ is not defined, so it is set back to -1 for Kill and
  // Pid.
  if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
}

void KillableProgram::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace castora::test
