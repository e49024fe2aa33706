// What the capture changes on the sound devices is noted before it is made: a Castora
// killed while it captured leaves a record that the next start puts back; the default
// device is switched for every role (through a policy-configuration object of the tests'
// own, registered for this process: Wine has none) and each role gets its own device back.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/wasapi/sound_change_record.h"
#include "audio/wasapi/wasapi_endpoint.h"
#include "platform/win/wide_text.h"

namespace castora::wasapi {
namespace {

using Calls = std::vector<std::string>;

// Set only in the child process, where its value is the path of the record to write. The
// killed-run test starts this same program again with the variable set, and SoundRecordChild reads
// it to tell that start from an ordinary run.
constexpr const wchar_t* kChildVariable = L"CASTORA_SOUND_RECORD_CHILD";
const char* RoleName(ERole role) {
  return role == eConsole ? "console" : role == eMultimedia ? "multimedia" : "communications";
}

// GetTempPathW ends its result with a backslash, so the name is appended without a separator.
std::string TempRecordPath(const char* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return win::Narrow(folder) + name;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(win::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The condition is tested before the clock, so one that already holds returns at once. Otherwise
// it is polled every 10 ms for up to 30 s.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Changes no device: it writes down what it is asked to do and reports success. Mutes and defaults
// share one list, so comparing it with kPutBack also checks their order.
class RecordingTarget final : public SoundChangeTarget {
 public:
  bool ApplyMute(const std::string& device, bool muted) override {
    calls.push_back("mute " + device + (muted ? " on" : " off"));
    return true;
  }
  bool ApplyDefault(const std::string& device, ERole role) override {
    calls.push_back("default " + device + " " + RoleName(role));
    return true;
  }
  Calls calls;
};

// The changes a capture notes before muting the speakers and switching the default away
// from them (the call application's device is another).
void NoteTheRunsChanges(SoundChangeRecord& record) {
  record.NoteMute("{speakers}", false);
  // The devices stand in role order: console, multimedia, communications. That is why kPutBack
  // expects {headset} for communications only.
  record.NoteDefaults({"{speakers}", "{speakers}", "{headset}"});
}

// The mute is expected "off" because NoteMute was given false, the state before the capture.
const Calls kPutBack = {"mute {speakers} off", "default {speakers} console", "default {speakers} multimedia",
                        "default {headset} communications"};

TEST(SoundChangeRecord, AKilledRunsChangesArePutBackAtTheNextStartAndOnlyThen) {
  const std::string path = TempRecordPath("castora-killed-run.ini");
  const std::string ready = path + ".ready";
  // Files left by an earlier, broken-off run would mislead this one: an old ready file would end
  // the wait before the child had noted anything.
  DeleteFileW(win::Widen(path).c_str());
  DeleteFileW(win::Widen(ready).c_str());

  // A Castora that notes its changes, then is killed while it captures.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The filter limits the child to the one test that notes changes; without it the child would run
  // this test too and start children of its own. CreateProcessW may write to the command line,
  // hence a modifiable string.
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=SoundRecordChild.NotesChangesAndCaptures";
  // The child inherits the environment as it is when CreateProcessW runs, so the variable is set
  // just before. It is cleared right after, so that SoundRecordChild still skips in this process.
  SetEnvironmentVariableW(kChildVariable, win::Widen(path).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  SetEnvironmentVariableW(kChildVariable, nullptr);
  ASSERT_TRUE(WaitFor([&ready] { return FileExists(ready); })) << "the child did not note its changes";

  RecordingTarget target;
  // While the child lives its record must be left alone: nothing is applied and the file stays.
  EXPECT_EQ(RestoreSoundChangesOfEndedRun(target, path), 0) << "its owner still runs";
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(FileExists(path));

  // Termination runs no destructors in the child, so its record stays behind. TerminateProcess may
  // return before the process has ended, and the next restore needs the owner gone, hence the
  // wait.
  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);

  // The result is 1 although four calls reach the target, so it does not count the single changes.
  EXPECT_EQ(RestoreSoundChangesOfEndedRun(target, path), 1);
  EXPECT_EQ(target.calls, kPutBack);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(RestoreSoundChangesOfEndedRun(target, path), 0) << "put back once";
  EXPECT_EQ(target.calls.size(), kPutBack.size());
  DeleteFileW(win::Widen(ready).c_str());
}

TEST(SoundChangeRecord, ChangesGivenBackLeaveNoRecord) {
  const std::string path = TempRecordPath("castora-ended-run.ini");
  DeleteFileW(win::Widen(path).c_str());
  {
    SoundChangeRecord record(path);
    NoteTheRunsChanges(record);
    record.NoteMute("{speakers}", true);  // the state as found stays the first one noted
    EXPECT_TRUE(FileExists(path));
    record.AfterMute("{speakers}", true, true, true);  // muted: still to be given back
    EXPECT_TRUE(record.HasMute("{speakers}"));
    record.NoteMute("{dock}", true);  // a device already muted, muted again: nothing to give back
    record.AfterMute("{dock}", true, true, true);
    EXPECT_FALSE(record.HasMute("{dock}"));
    record.NoteMute("{hdmi}", false);  // a refused mute changed nothing
    record.AfterMute("{hdmi}", true, false, true);
    EXPECT_FALSE(record.HasMute("{hdmi}"));
    // {dock} and {hdmi} have already dropped out, so once this unmute and the defaults are settled
    // nothing is left to give back. The file must go while the record object still exists, not
    // just when it is destroyed.
    record.AfterMute("{speakers}", false, true, false);
    record.ForgetDefaults();
    EXPECT_FALSE(FileExists(path));
  }
}

class SoundRecordChild : public ::testing::Test {};

TEST_F(SoundRecordChild, NotesChangesAndCaptures) {
  wchar_t path[MAX_PATH] = {};
  // In an ordinary run of the whole program the variable is absent, the call returns 0 and the
  // test skips instead of sleeping for ever.
  if (GetEnvironmentVariableW(kChildVariable, path, MAX_PATH) == 0) GTEST_SKIP() << "a part of another test";
  SoundChangeRecord record(win::Narrow(path));
  NoteTheRunsChanges(record);
  // Created only after the changes are noted, since the parent takes this file as the sign that
  // the record is complete. The name must match the parent's path plus ".ready".
  HANDLE ready = CreateFileW((std::wstring(path) + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(ready);
  Sleep(INFINITE);  // captures until killed
}

// The policy-configuration object as the system offers it: SetDefaultEndpoint is the
// fourteenth method, counting the three of IUnknown.
// {870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}
constexpr CLSID kPolicyConfigClass = {0x870af99c, 0x171d, 0x4f9e, {0xaf, 0x0d, 0xe6, 0x3d, 0xf4, 0x0c, 0x2b, 0xc9}};
// {F8679F50-850A-41CF-9C72-430F290290C8}
constexpr IID kPolicyConfigInterface = {0xf8679f50, 0x850a, 0x41cf, {0x9c, 0x72, 0x43, 0x0f, 0x29, 0x02, 0x90, 0xc8}};

// Callers reach the methods by their place in the virtual table, so the order of declaration
// matters. Three methods of IUnknown and the ten from Unused4 to Unused13 put SetDefaultEndpoint
// in place 14; adding, removing or moving one would send calls to the wrong method.
class FakePolicyConfig : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == kPolicyConfigInterface) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  // Never deletes, even at zero, because the object is a local variable of the test.
  STDMETHODIMP_(ULONG) Release() override { return --references_; }  // lives as long as the test
  virtual HRESULT STDMETHODCALLTYPE Unused4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused11() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused12() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Unused13() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(const wchar_t* id, ERole role) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(win::Narrow(id) + " " + RoleName(role));
    return S_OK;
  }
  // Empties the list as it reads it, so each check sees only the calls made since the last one.
  Calls Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  Calls calls_;
};

// Hands out the one FakePolicyConfig for every creation, so the test can read the calls made
// through it. The factory is a local variable too: its reference counts are fixed numbers and it
// does not own the policy.
class PolicyFactory : public IClassFactory {
 public:
  explicit PolicyFactory(FakePolicyConfig* policy) : policy_(policy) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return policy_->QueryInterface(riid, object);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  FakePolicyConfig* policy_;
};

TEST(WasapiDefaultDevice, EveryRoleIsSwitchedAndEachGetsItsOwnDeviceBack) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  FakePolicyConfig policy;
  PolicyFactory factory(&policy);
  DWORD cookie = 0;
  // Must come before the endpoint asks for the class. REGCLS_MULTIPLEUSE lets one registration
  // serve repeated creations.
  ASSERT_TRUE(SUCCEEDED(
      CoRegisterClassObject(kPolicyConfigClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)));
  // The endpoint keeps its record at the default path, so that file is watched here rather than
  // one in the temporary folder.
  const std::string record = SoundChangeRecord::DefaultPath();
  {
    // The inner block destroys the endpoint before the class is revoked and COM is shut down.
    WasapiEndpoint endpoint;
    ASSERT_TRUE(endpoint.Connect());
    std::string before;
    ASSERT_TRUE(endpoint.DefaultDevice(&before)) << "no default device (the private PulseAudio daemon?)";
    ASSERT_TRUE(endpoint.SetDefaultDevice("{virtual cable}"));
    EXPECT_EQ(policy.Take(), (Calls{"{virtual cable} console", "{virtual cable} multimedia",
                                    "{virtual cable} communications"}));
    EXPECT_TRUE(FileExists(record)) << "the switch is not on record";
    // Going back to the device found at the start settles the change, so the record must
    // disappear.
    ASSERT_TRUE(endpoint.SetDefaultDevice(before));
    EXPECT_EQ(policy.Take(), (Calls{before + " console", before + " multimedia", before + " communications"}));
    EXPECT_FALSE(FileExists(record));
  }
  // The registration refers to the local factory, so it is withdrawn before that goes out of
  // scope.
  CoRevokeClassObject(cookie);
  CoUninitialize();
}

}  // namespace
}  // namespace castora::wasapi
