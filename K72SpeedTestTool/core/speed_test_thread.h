// The speed test as a worker procedure of the K72TB2 progress dialog: the window and the k72
// command both hand it to K72Tb2_DioDoDialogIo with the printer name and a SpeedTestParameters
// record.
//
//   SpeedTestParameters parameters{.speed = 160, .length = 500, .ticket_type = 0};
//   int32_t result = K72Tb2_DioDoDialogIo(window, 0, k72::speedtest::SpeedTestThread,
//                                         "K-72 Receipt", &parameters, 0);
//   bool done = result == 1;
#pragma once

#include "K72TB2.h"
#include "speed_test_run.h"

namespace k72::speedtest {

// Runs RunSpeedTest for the context's printer and parameters, reporting to its dialog.
void SpeedTestThread(DialogIoContext *context);

}  // namespace k72::speedtest
