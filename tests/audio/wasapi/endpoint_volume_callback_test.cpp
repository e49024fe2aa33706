// IAEPVC as the audio service uses it: COM reference counting, the interfaces it answers,
// and what a notification does.
#include "audio/wasapi/endpoint_volume_callback.h"

#include <audioclient.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace castora::wasapi {
namespace {

// The Windows structure ends in an array declared with one element, so a single channel is what
// fits in it without extra memory.
AUDIO_VOLUME_NOTIFICATION_DATA Notification(float master, BOOL muted) {
  AUDIO_VOLUME_NOTIFICATION_DATA data{};
  data.guidEventContext = GUID_NULL;
  data.bMuted = muted;
  data.fMasterVolume = master;
  data.nChannels = 1;
  data.afChannelVolumes[0] = master;
  return data;
}

// A new object already holds one reference, its creator's, which is why the first AddRef answers
// 2.
TEST(EndpointVolumeCallback, CountsReferencesAndIsDeletedByTheLastRelease) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  // The listener holds the only other owner of "alive": it goes when the object is deleted.
  auto* callback = new IAEPVC(1.0f, [alive](const DeviceVolume&) {});
  // Without this the local pointer would keep the value alive, and watch could not show that the
  // object was deleted.
  alive.reset();
  EXPECT_EQ(callback->AddRef(), 2u);
  EXPECT_EQ(callback->AddRef(), 3u);
  EXPECT_EQ(callback->Release(), 2u);
  EXPECT_EQ(callback->Release(), 1u);
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(callback->Release(), 0u);
  EXPECT_TRUE(watch.expired()) << "the last Release did not delete the object";
}

TEST(EndpointVolumeCallback, AnswersItsTwoInterfacesAndNoOther) {
  struct Case {
    const char* name;
    IID iid;
    HRESULT result;
  };
  const Case cases[] = {
      {"IUnknown", __uuidof(IUnknown), S_OK},
      {"IAudioEndpointVolumeCallback", __uuidof(IAudioEndpointVolumeCallback), S_OK},
      {"IAudioEndpointVolume", __uuidof(IAudioEndpointVolume), E_NOINTERFACE},
      {"IAudioClient", __uuidof(IAudioClient), E_NOINTERFACE},
      {"IDispatch", __uuidof(IDispatch), E_NOINTERFACE},
  };
  // No notification is sent in this test, so the listener may be null.
  auto* callback = new IAEPVC(1.0f, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = reinterpret_cast<void*>(0x1);  // must be overwritten either way
    EXPECT_EQ(callback->QueryInterface(c.iid, &object), c.result);
    if (c.result == S_OK) {
      // Both interfaces must give the same address, the callback's single IUnknown base.
      EXPECT_EQ(object, static_cast<IAudioEndpointVolumeCallback*>(callback));
      EXPECT_EQ(callback->Release(), 1u) << "QueryInterface did not add exactly one reference";
    } else {
      EXPECT_EQ(object, nullptr);
      // AddRef can answer 2 only if the refusal left the count at 1; the Release after it restores
      // that for the next row.
      EXPECT_EQ(callback->AddRef(), 2u) << "a refused interface changed the count";
      callback->Release();
    }
  }
  // With nowhere to put the pointer no reference may be added, which the last Release proves by
  // reaching 0.
  EXPECT_EQ(callback->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
  EXPECT_EQ(callback->Release(), 0u);
}

TEST(EndpointVolumeCallback, NotificationCopiesTheMasterVolumeAndIgnoresMute) {
  std::vector<DeviceVolume> heard;
  auto* callback = new IAEPVC(0.8f, [&heard](const DeviceVolume& v) { heard.push_back(v); });
  EXPECT_FLOAT_EQ(callback->Scalar(), 0.8f);
  // The second notice repeats the volume 0.25 and changes only the mute, yet it must be heard too:
  // four notices, four calls. The muted 1.0 must stay 1.0 rather than become 0.
  const struct {
    float master;
    BOOL muted;
  } notices[] = {{0.25f, FALSE}, {0.25f, TRUE}, {1.0f, TRUE}, {0.0f, FALSE}};
  for (const auto& n : notices) {
    AUDIO_VOLUME_NOTIFICATION_DATA data = Notification(n.master, n.muted);
    EXPECT_EQ(callback->OnNotify(&data), S_OK);
    EXPECT_FLOAT_EQ(callback->Scalar(), n.master) << "a muted endpoint's notice changed the scalar";
  }
  ASSERT_EQ(heard.size(), 4u);
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_FLOAT_EQ(heard[i].linear, notices[i].master);
    EXPECT_FALSE(heard[i].monitorCarriesVolume) << "the loopback hears the mix before the endpoint volume";
  }
  // Detach cuts off the listener but not the object: a late notice still succeeds and moves the
  // scalar to 0.5, while heard stays at four entries.
  callback->Detach();
  AUDIO_VOLUME_NOTIFICATION_DATA late = Notification(0.5f, FALSE);
  EXPECT_EQ(callback->OnNotify(&late), S_OK);
  EXPECT_EQ(heard.size(), 4u) << "a detached callback still called its listener";
  EXPECT_FLOAT_EQ(callback->Scalar(), 0.5f);
  // A null notice is answered with an error and must not be read.
  EXPECT_EQ(callback->OnNotify(nullptr), E_POINTER);
  callback->Release();
}

}  // namespace
}  // namespace castora::wasapi
