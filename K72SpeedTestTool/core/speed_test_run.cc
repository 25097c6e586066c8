/*
 * RunSpeedTest drives one print speed test on a named printer and reports every step through
 * SpeedTestProgress. Body walks four phases strictly in order: open the connection, check it with
 * a status request, print a setup block and the tickets, then close. It checks for a stop request
 * after each phase and twice per ticket. Execute maps Body's result to one of three endings and
 * then calls WorkerFinished. The open connection handle is the state these steps share; Body
 * closes it on success, and otherwise the endings or the destructor close it.
 */
#include "speed_test_run.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "K72SDK.h"
#include "K72TB.h"
#include "speed_test_tickets.h"

namespace k72::speedtest {
namespace {

constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kIoTimeoutMs = 5000;
constexpr uint32_t kTicketWriteTimeoutMs = 15000;
// This pause lies between sending the status request and reading its answer.
constexpr uint32_t kAnswerDelayMs = 500;
constexpr uint32_t kPollMs = 50;
constexpr uint32_t kEndingWaitMs = 1000;
constexpr uint8_t kAutomaticStatusRequest = 0x16;

enum class Ending { kSuccess, kStop, kError };

void SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

class Run {
 public:
  // A null printer name becomes an empty string. A null parameters pointer is accepted here and
  // refused in Body. options_ is held by reference, which holds because RunSpeedTest keeps the
  // options alive for the whole call.
  Run(const char *printer, SpeedTestParameters *parameters, SpeedTestProgress &progress,
      const RunOptions &options)
      : printer_(printer != nullptr ? printer : ""),
        parameters_(parameters),
        progress_(progress),
        options_(options) {}
  ~Run() { CloseConnection(); }
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  // WorkerFinished comes only after the chosen ending returns. The success and error endings block
  // until a stop is requested, so on those paths it comes only after a stop.
  void Execute() {
    switch (Body()) {
      case Ending::kSuccess:
        EndWithSuccess();
        break;
      case Ending::kStop:
        EndWithStop();
        break;
      case Ending::kError:
        EndWithError();
        break;
    }
    progress_.WorkerFinished();
  }

 private:
  // Fail reports the text through ThreadHasError and returns kError, so callers can write "return
  // Fail(...)".
  Ending Fail(const char *text) {
    progress_.ThreadHasError(text);
    return Ending::kError;
  }

  // An empty vector returns false without calling the library. Success needs a non-negative result
  // equal to the full size, so a short write counts as a failure.
  bool Write(const std::vector<uint8_t> &bytes, uint32_t timeout_ms) {
    if (bytes.empty()) return false;
    const int written = K72Sdk_PioPrinterWrite(connection_, bytes.data(),
                                               static_cast<uint32_t>(bytes.size()), timeout_ms);
    return written >= 0 && static_cast<size_t>(written) == bytes.size();
  }

  // Waits ms, or less when a stop is requested meanwhile.
  void WaitUnlessStopped(uint32_t ms) {
    const uint32_t stamp = K72Tb_LtTimGetStampMs();
    while (!progress_.StopRequested()) {
      const uint32_t age = K72Tb_LtTimGetAgeMs(stamp);
      if (age >= ms) return;
      SleepMs(std::min(kPollMs, ms - age));
    }
  }

  // There is no timeout here: this returns only once a stop is requested.
  void WaitForStop() {
    while (!progress_.StopRequested()) SleepMs(kPollMs);
  }

  // Setting the handle to null makes a second call, such as the one from the destructor after an
  // ending, do nothing.
  void CloseConnection() {
    if (connection_ == nullptr) return;
    // A close frees the connection whatever it answers; a refused one is tried once more, which
    // the library answers safely.
    if (K72Sdk_PioPrinterClose(connection_) == 0) K72Sdk_PioPrinterClose(connection_);
    connection_ = nullptr;
  }

  Ending Body() {
    if (parameters_ == nullptr) return Fail("ERROR\nINVALID PARAMETERS IN THREAD");
    // The clamped speed is written back through the pointer, so the caller's parameters hold the
    // speed actually used.
    parameters_->speed = ClampSpeed(parameters_->speed);
    const int32_t speed = parameters_->speed;

    progress_.SetTitle("K-72 SPEEDTEST TOOL - PRINT SPEED TEST ...");
    progress_.SetPhaseText(kPhaseOpen, "Open connection to printer");
    progress_.SetPhaseText(kPhaseCheck, "Check connection with printer");
    progress_.SetPhaseText(kPhasePrint, "Print character set on printer");
    progress_.SetPhaseText(kPhaseClose, "Close connection to printer");
    // Return value 2 stands until EndWithSuccess sets 1, so any other ending leaves 2.
    progress_.SetReturnValue(2);

    progress_.SetPhaseActive(kPhaseOpen);
    progress_.SetPhaseText(kPhaseOpen, "Opening connection to printer ....");
    progress_.SetStatusText("\nOPENING CONNECTION TO PRINTER");
    connection_ = K72Sdk_PioPrinterOpen(printer_.c_str(), kOpenTimeoutMs);
    if (connection_ == nullptr) return Fail("ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER");
    K72Sdk_PioPrinterReadClear(connection_);
    progress_.SetPhaseText(kPhaseOpen, "Connection to printer opened");
    progress_.SetPhaseDone(kPhaseOpen);
    if (progress_.StopRequested()) return Ending::kStop;

    progress_.SetPhaseActive(kPhaseCheck);
    progress_.SetPhaseText(kPhaseCheck, "Checking connection with printer ....");
    progress_.SetStatusText("\nCHECKING CONNECTION WITH PRINTER");
    // Pending input is cleared again just before the request, so the four bytes read next follow
    // the request.
    K72Sdk_PioPrinterReadClear(connection_);
    std::vector<uint8_t> request(3);
    K72Tb_LcSetStatusRequest(request.data(), 3, kAutomaticStatusRequest);
    if (!Write(request, kIoTimeoutMs)) return Fail("ERROR\nCOULD NOT SEND DATA TO PRINTER");
    SleepMs(kAnswerDelayMs);
    uint8_t answer[4];
    // Only the byte count is checked; any answer of four bytes passes.
    if (K72Sdk_PioPrinterRead(connection_, answer, sizeof answer, kIoTimeoutMs) < 4)
      return Fail("ERROR\nCOULD NOT RECEIVE DATA FROM PRINTER");
    progress_.SetPhaseText(kPhaseCheck, "Connection with printer checked");
    progress_.SetPhaseDone(kPhaseCheck);
    if (progress_.StopRequested()) return Ending::kStop;

    progress_.SetPhaseActive(kPhasePrint);
    progress_.SetPhaseText(kPhasePrint, "Printing information on printer ....");
    progress_.SetStatusText("\nPRINTING INFORMATION ON PRINTER\n");
    if (!Write(BuildSetupBlock(speed), kIoTimeoutMs))
      return Fail("ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER");
    // PrintTickets has already reported its failure through Fail, so this line only returns
    // kError.
    if (!PrintTickets(speed)) return Ending::kError;
    progress_.SetPhaseBusy(false);
    progress_.SetPhaseText(kPhasePrint, "Information printed on printer");
    progress_.SetPhaseDone(kPhasePrint);
    if (progress_.StopRequested()) return Ending::kStop;

    progress_.SetPhaseActive(kPhaseClose);
    progress_.SetPhaseText(kPhaseClose, "Closing connection to printer ....");
    progress_.SetStatusText("\nCLOSING CONNECTION TO PRINTER");
    const int closed = K72Sdk_PioPrinterClose(connection_);
    // The handle is cleared before the result is tested, so the error path's CloseConnection does
    // not close it a second time.
    connection_ = nullptr;  // freed by the close, whatever it answered
    if (closed == 0) return Fail("ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER");
    progress_.SetPhaseText(kPhaseClose, "Connection to printer closed");
    progress_.SetPhaseDone(kPhaseClose);
    if (progress_.StopRequested()) return Ending::kStop;
    return Ending::kSuccess;
  }

  // The ticket loop; false after a failed write (reported).
  bool PrintTickets(int32_t speed) {
    const int32_t length = parameters_->length;
    if (length <= 0) return true;
    const auto type = static_cast<TicketType>(parameters_->ticket_type);
    int32_t printed = 0;
    int32_t written_tickets = 0;
    uint32_t first_written = 0;
    int64_t units = 0;
    do {
      // units grows by 1000 per ticket, and the progress value is units / length. For example,
      // with length 60 the value after three tickets is 3000 / 60 = 50.
      units += 1000;
      printed += kTicketCm;
      progress_.SetPhaseBusy(true);

      const auto build_start = std::chrono::steady_clock::now();
      std::tm local{};
      const std::time_t now = std::time(nullptr);
      // If either the clock or localtime_r fails, BuildTicket receives null in place of a time.
      const bool have_time = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local);
      const std::vector<uint8_t> ticket =
          BuildTicket(type, speed, printed, have_time ? &local : nullptr);
      // Building and writing are timed separately, and write_ns is filled in after the write.
      TicketTiming timing{printed, NanosecondsSince(build_start), 0};

      const auto write_start = std::chrono::steady_clock::now();
      const bool written = Write(ticket, kTicketWriteTimeoutMs);
      timing.write_ns = NanosecondsSince(write_start);
      if (!written) {
        progress_.SetPhaseBusy(false);
        Fail("ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER");
        return false;
      }
      // first_written is stamped only at the first successful write. The pause before each next
      // ticket is then computed from the count of written tickets and the time since that stamp.
      if (++written_tickets == 1) first_written = K72Tb_LtTimGetStampMs();
      if (options_.on_ticket) options_.on_ticket(timing);
      if (progress_.StopRequested()) break;
      progress_.SetPhaseProgress(kPhasePrint, static_cast<int>(units / length));
      // Nothing is being written while the run waits for the paper: a stop ends the loop here.
      WaitUnlessStopped(
          PauseBeforeNextTicketMs(speed, written_tickets, K72Tb_LtTimGetAgeMs(first_written)));
      if (progress_.StopRequested()) break;
    } while (printed < length);
    return true;
  }

  // The success ending shows the completion text and waits up to one second. It then marks the
  // test completed, sets return value 1 and blocks until a stop is requested.
  void EndWithSuccess() {
    progress_.SetStatusText("\nPRINT SPEED TEST COMPLETED");
    WaitUnlessStopped(kEndingWaitMs);
    progress_.ThreadIsCompleted();
    progress_.SetReturnValue(1);
    WaitForStop();
  }

  // A stop is already requested at this point, so the loop waits a full second by its own clock
  // instead of using WaitUnlessStopped. It then closes the connection.
  void EndWithStop() {
    progress_.SetStatusText("\nPRINT SPEED TEST CANCELLED");
    const uint32_t stamp = K72Tb_LtTimGetStampMs();
    while (K72Tb_LtTimGetAgeMs(stamp) < kEndingWaitMs) SleepMs(kPollMs);
    CloseConnection();
  }

  // The error ending closes the connection first and then blocks until a stop is requested.
  void EndWithError() {
    CloseConnection();
    WaitForStop();
  }

  std::string printer_;
  SpeedTestParameters *parameters_;
  SpeedTestProgress &progress_;
  const RunOptions &options_;
  PrinterConnection connection_ = nullptr;
};

}  // namespace

// The call is synchronous. It returns only after the ending has finished, and the Run's destructor
// closes any connection still open.
void RunSpeedTest(const char *printer, SpeedTestParameters *parameters, SpeedTestProgress &progress,
                  const RunOptions &options) {
  Run(printer, parameters, progress, options).Execute();
}

}  // namespace k72::speedtest
