#pragma once
// Whether this system offers a hardware H.264 encoder (encoder kind 3): the settings
// menu offers that encoder only where one exists. The system is asked once per process,
// on a thread of its own (in a COM apartment of its own on Windows, where the question
// loads the graphics drivers' encoders and takes its time): the program starts the
// question at start-up, and the first settings load waits for the answer only if it is
// not there yet. Later calls give the same answer.
namespace castora {
bool HardwareH264EncoderPresent();
void StartHardwareEncoderProbe();

// For tests: how many times the system was asked, and forgetting the answer so that the
// next call asks again.
int HardwareEncoderEnumerations();
void ForgetHardwareEncoderProbe();
}  // namespace castora
