#pragma once
// The capture side of a mirroring run: which screen is captured, the capture thread
// paced by the frame timer, the back-end selection and the stable status that tells
// the program's own display changes from the user's.
#include <cstdint>

#include "capture/picture_converter.h"
#include "capture/screen_rect.h"
#include "session/data_packet_queue.h"

namespace castora {

class PerfClock;

enum class ActiveCaptureBackend : int { kNone = 0, kFallback = 1, kFast = 2 };

// The stable counter settles at this value.
constexpr int kStableSettled = 125;

// Process start: clears the capture state.
void SD_Initialize();
// Prepares one run; returns the captured screen's size.
ScreenSize SD_PreInit_SampleDesktop(uint32_t frameRate);
// The run's frame queue (created and owned by the mirroring run).
void SD_BindFrameQueue(DataPacketQueue* frameQueue);
// Frames of this run are converted to the encoder's picture of encodeSize where they are
// captured, when the back end holds the picture in memory of its own and the conversion
// is the own one (else they go raw to the encoder thread). Cleared by the next
// SD_PreInit_SampleDesktop; taken when the capture thread starts.
void SD_ConvertFramesTo(ScreenSize encodeSize, ScaledConversion choice);
void SD_Start_SampleDesktop();
void SD_Stop_SampleDesktop();
// End of a run: deletes the video clock and the screen list.
void SD_ReleaseRun();

// Fills the list from the display's monitors; no monitors give the desktop rectangle.
void GetScreenList(ScreenList& list);

bool SD_GetStableStatus();
// A display change made by the program itself: restarts the stable counter.
void SD_MarkOwnDisplayChange();
int SD_StableCounter();

// Geometry of the current run.
int SD_ScreenIndex();
ScreenRect SD_CapturedRect();
bool SD_DrawCursor();
ActiveCaptureBackend SD_ActiveBackend();
// The run's video clock (null outside a run).
const PerfClock* SD_VideoClock();

// Steps of the capture thread, exposed for tests of the thread's rules.
bool SD_SelectCaptureBackend();
int SD_CaptureFrame(DataPacket* packet);
// The back end's answer whether the screen is as in its last frame (watching anew).
bool SD_ScreenUnchanged();
void SD_ReleaseCaptureBackend();

}  // namespace castora
