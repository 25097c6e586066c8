// The port monitor's end of the despool channel (K72Platform/despool_channel.h) on a machine
// that prints through CUPS: the CUPS backend program connects once per job, the job's bytes are
// kept in the machine's spool folder (which wakes the port workers), and the port workers take
// the jobs through the spooler interface exactly as they take local jobs. The inbox wraps the
// machine's spooler: TakeNextJob, SetJobStatus, ReleaseJob and FinishJob work on the jobs that
// came over the channel, everything else goes to the machine's spooler.
//
// What the backend hears: "printing" when a port takes its job; "printed" when the job is out
// (FinishJob); "failed ..." when its job waited wait_seconds while its port did not ask for jobs
// (the printer does not answer, or no printer of the machine prints on the port); "retry ..."
// when the monitor stops first. A backend that goes away (its CUPS job was cancelled) cancels
// the job: a waiting job is dropped, one being sent stops at the next cancel check.
//
//   std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
//   std::shared_ptr<DespoolInbox> inbox = DespoolInbox::ForMachine(root, spooler);
//   if (inbox) spooler = inbox;   // the workers take CUPS jobs from here
//   ...
//   inbox->Stop();                // after the workers stopped: waiting backends retry later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "K72Platform/despool_channel.h"
#include "K72Platform/pipe.h"
#include "K72Platform/spooler.h"

namespace k72::monitor {

class DespoolInbox : public platform::SpoolerBackend {
 public:
  using Clock = std::chrono::steady_clock;

  // A port counts as served while it works on a job of the inbox, and this long after its worker
  // last asked for a job (or reported on one).
  static constexpr auto kServedWindow = std::chrono::seconds(3);

  // The inbox of the machine at root when that machine prints through CUPS and the channel's
  // pipe can be had (a failure is logged); null otherwise.
  static std::shared_ptr<DespoolInbox> ForMachine(const std::filesystem::path &root,
                                                  std::shared_ptr<platform::SpoolerBackend> inner);

  DespoolInbox(std::shared_ptr<platform::SpoolerBackend> inner, std::filesystem::path spool);
  ~DespoolInbox() override;
  DespoolInbox(const DespoolInbox &) = delete;
  DespoolInbox &operator=(const DespoolInbox &) = delete;

  // Takes the pipe and starts accepting backends; false with the platform's last error.
  bool Start();
  // Stops accepting; backends still waiting are told to retry. Waits for every connection.
  void Stop();

  bool EnumPrinters(std::vector<platform::PrinterInfo2> *printers) override {
    return inner_->EnumPrinters(printers);
  }
  bool AddPrinter(const platform::NewPrinter &printer) override {
    return inner_->AddPrinter(printer);
  }
  std::unique_ptr<platform::PrinterSession> OpenPrinter(std::string_view name,
                                                        uint32_t access) override {
    return inner_->OpenPrinter(name, access);
  }
  bool EnumDrivers(std::vector<platform::DriverInfo> *drivers) override {
    return inner_->EnumDrivers(drivers);
  }
  bool AddDriver(const platform::DriverInfo &driver) override { return inner_->AddDriver(driver); }
  bool DeleteDriver(std::string_view name) override { return inner_->DeleteDriver(name); }
  std::filesystem::path DriverFolder() override { return inner_->DriverFolder(); }
  bool EnumPorts(std::vector<platform::PortInfo> *ports) override {
    return inner_->EnumPorts(ports);
  }
  bool GetPort(std::string_view name, platform::PortInfo *port) override {
    return inner_->GetPort(name, port);
  }
  using SpoolerBackend::AddPort;
  bool AddPort(std::string_view name, std::string_view device, std::string_view monitor) override {
    return inner_->AddPort(name, device, monitor);
  }
  bool SetPortDevice(std::string_view name, std::string_view device) override {
    return inner_->SetPortDevice(name, device);
  }
  bool DeletePort(std::string_view name) override { return inner_->DeletePort(name); }

  bool TakeNextJob(std::string_view port, platform::DespoolJob *job) override;
  bool SetJobStatus(uint32_t id, uint32_t status) override;
  bool ReleaseJob(uint32_t id, uint32_t status) override;
  bool FinishJob(uint32_t id) override;

 private:
  enum class State { kWaiting, kTaken, kDone };
  struct Entry {
    platform::DespoolRequest request;
    std::string port_key;  // the port's folded name
    std::filesystem::path file;
    uint64_t size = 0;
    uint64_t order = 0;
    State state = State::kWaiting;
    bool told_printing = false;
    bool cancelled = false;  // the backend went away
    Clock::time_point waiting_since{};
    std::string verdict;  // the line to send once state is kDone
    int wake_fd = -1;     // an eventfd the connection's thread polls
  };
  struct Connection {
    std::thread thread;
    std::shared_ptr<bool> done;
  };

  void AcceptLoop();
  void Serve(platform::PipeConnection connection);
  // Reads the header and the bytes; the entry, or null after telling the backend why not.
  std::shared_ptr<Entry> Receive(platform::DespoolStream &stream);
  // Ends the entry with a verdict; under mutex_.
  void Conclude(Entry &entry, std::string verdict);
  void Touch(const std::string &port_key);
  bool PortServed(const std::string &port_key, Clock::time_point now) const;
  void Remove(uint32_t id);

  std::shared_ptr<platform::SpoolerBackend> inner_;
  std::filesystem::path spool_;
  platform::PipeServer server_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<Entry>> entries_;
  std::map<std::string, Clock::time_point> served_;  // by folded port name
  uint64_t next_order_ = 0;
  std::list<Connection> connections_;
};

}  // namespace k72::monitor
