// k72 status / job / queue / properties / version: what the SDK reports about a printer, for a
// person at a terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "commands.h"

namespace k72::cli {
namespace {

// Byte 0 of the printer's status, bit by bit from the highest.
constexpr const char *kStatusFlags[8] = {
    "fatal error", "presenting ticket", "temperature alert", "last printout incomplete",
    "paper jam",   "paper low",         "out of paper",      "power on"};
constexpr const char *kJobBits[5] = {"spooling", "spooled", "printing", "printed", "confirmed"};

std::string JobBitsInWords(uint32_t bits) {
  std::string words;
  for (int bit = 0; bit < 5; ++bit)
    if (bits & (1u << bit)) words += (words.empty() ? "" : ", ") + std::string(kJobBits[bit]);
  return words.empty() ? "no bits (not handed out)" : words;
}

void ShowStatus(const std::string &printer) {
  uint32_t age = 0;
  const uint32_t status = K72Sdk_PmGetPrinterStatus(printer.c_str(), &age);
  if (status == 0 && K72Pf_GetLastError() == K72_ERROR_CANTOPEN)
    throw CommandError("'" + printer + "' is not a K-72 printer of this machine");
  uint32_t whole = 0, byte1_bits = 0;
  int32_t temperature = 0;
  uint8_t byte3 = 0;
  K72Sdk_GpExpandStatus(status, &whole, &temperature, &byte1_bits, &byte3);
  std::printf("printer      %s\n", printer.c_str());
  std::printf("status word  %08X\n", whole);
  if (age == 0xFFFFFFFFu)
    std::printf("age          never updated (is the port monitor running?)\n");
  else
    std::printf("age          %u ms%s\n", age, age > 10000 ? " (stale: older than 10 s)" : "");
  std::string flags;
  for (int bit = 7; bit >= 0; --bit)
    if (status & (1u << bit)) flags += (flags.empty() ? "" : ", ") + std::string(kStatusFlags[bit]);
  if (!(status & 0x80u)) flags = "power off or not connected" + (flags.empty() ? "" : ", " + flags);
  std::printf("flags        %s\n", flags.c_str());
  std::printf("temperature  %d °C\n", temperature);
  std::printf("byte 1       %02X (low bits %u), byte 3 %02X\n", (status >> 8) & 0xFF, byte1_bits,
              byte3);
  char firmware[32] = "";
  K72Sdk_PmGetFwVersion(printer.c_str(), firmware, sizeof firmware);
  std::printf("firmware     %s\n", firmware);
  const uint8_t confirmed = K72Sdk_PmGetJobNrConfirmed(printer.c_str());
  if (confirmed == K72_JOB_NONE)
    std::printf("confirmed    none\n");
  else
    std::printf("confirmed    job %02u\n", confirmed);
}

volatile std::sig_atomic_t g_stop = 0;

void Status(const std::string &printer, bool watch, unsigned interval_ms) {
  RequireMachine();
  if (!watch) return ShowStatus(printer);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  while (!g_stop) {
    std::printf("\033[H\033[2J");  // clear the terminal between readings
    ShowStatus(printer);
    std::printf("\n(refreshing every %u ms; Ctrl+C ends)\n", interval_ms);
    std::fflush(stdout);
    platform::SleepMs(interval_ms);
  }
}

void Job(const std::string &printer, int number) {
  RequireMachine();
  if (number < 0 || number > 30) throw CommandError("a job number runs from 0 to 30");
  const uint32_t bits = K72Sdk_PmGetJobStatus(printer.c_str(), static_cast<uint8_t>(number));
  std::printf("job %02d on %s: %02X %s\n", number, printer.c_str(), bits,
              JobBitsInWords(bits).c_str());
}

void Queue(const std::string &printer, bool purge) {
  RequireMachine();
  const int count = K72Sdk_PmGetSpoolerJobCount(printer.c_str());
  if (count < 0) throw CommandError("'" + printer + "' is not a K-72 printer of this machine");
  if (!purge) {
    std::printf("%s: %d job%s queued\n", printer.c_str(), count, count == 1 ? "" : "s");
    return;
  }
  if (!K72Sdk_PmClearSpooler(printer.c_str()))
    throw CommandError("the spooler refused to purge '" + printer + "'");
  std::printf("%s: purged %d job%s\n", printer.c_str(), count, count == 1 ? "" : "s");
}

void PropertiesGet(const std::string &printer, const std::string &output) {
  RequireMachine();
  std::string text(K72_PROPERTIES_SIZE, '\0');
  const int result = K72Sdk_PmGetProperties(printer.c_str(), text.data(), K72_PROPERTIES_SIZE);
  if (result == -2) throw CommandError("'" + printer + "' is not a K-72 printer of this machine");
  if (result != K72_PROPERTIES_SIZE)
    throw CommandError("the settings of '" + printer + "' cannot be read");
  text.resize(K72_PROPERTIES_SIZE - 1);
  if (output.empty()) {
    std::printf("%s\n", text.c_str());
    return;
  }
  std::ofstream out(output, std::ios::binary);
  out << text << '\n';
  if (!out.flush()) throw CommandError("cannot write '" + output + "'");
  std::printf("saved the settings of %s to %s\n", printer.c_str(), output.c_str());
}

void PropertiesSet(const std::string &printer, const std::string &input) {
  RequireMachine();
  std::ifstream in(input, std::ios::binary);
  if (!in) throw CommandError("cannot read '" + input + "'");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != K72_PROPERTIES_SIZE - 1)
    throw CommandError("'" + input + "' holds " + std::to_string(text.size()) +
                       " characters; a properties text has " +
                       std::to_string(K72_PROPERTIES_SIZE - 1));
  static const char *const kReasons[] = {
      "",
      "the text has the wrong length",
      "the text holds a character that is not 0-9 or A-F",
      "the text does not end where it should",
      "the CRC does not match the settings (the text was changed)",
      "not a K-72 printer of this machine",
      "the settings cannot be stored"};
  const int result = K72Sdk_PmSetProperties(printer.c_str(), text.c_str(), K72_PROPERTIES_SIZE);
  if (result < 0) throw CommandError("'" + printer + "': " + kReasons[-result]);
  std::printf("stored the settings of %s on %s\n", input.c_str(), printer.c_str());
}

void Version() {
  RequireMachine();
  char text[64];
  if (!K72Sdk_GpGetVersion(text, sizeof text))
    throw CommandError("the driver is not installed on this machine (no version of K72RC.dll)");
  std::printf("%s\n", text);
}

}  // namespace

void AddStatusCommands(CLI::App &app) {
  auto printer = std::make_shared<std::string>();

  CLI::App *status =
      app.add_subcommand("status", "The printer's status as the port monitor last stored it");
  auto watch = std::make_shared<bool>(false);
  auto interval = std::make_shared<unsigned>(500);
  status->add_option("PRINTER", *printer, "A K-72 printer")->required();
  status->add_flag("--watch", *watch, "Refresh until Ctrl+C");
  status->add_option("--interval", *interval, "Milliseconds between refreshes")
      ->check(CLI::Range(50u, 60000u));
  status->callback([=] { Status(*printer, *watch, *interval); });

  CLI::App *job = app.add_subcommand("job", "A job number's progress bits");
  auto number = std::make_shared<int>(0);
  job->add_option("PRINTER", *printer, "A K-72 printer")->required();
  job->add_option("N", *number, "The job number (0 to 30)")->required();
  job->callback([=] { Job(*printer, *number); });

  CLI::App *queue = app.add_subcommand("queue", "How many jobs wait; --purge deletes them");
  auto purge = std::make_shared<bool>(false);
  queue->add_option("PRINTER", *printer, "A K-72 printer")->required();
  queue->add_flag("--purge", *purge, "Delete every job of the queue");
  queue->callback([=] { Queue(*printer, *purge); });

  CLI::App *properties =
      app.add_subcommand("properties", "Save, restore or copy a printer's settings");
  properties->require_subcommand(1);
  CLI::App *get = properties->add_subcommand("get", "The settings as a checked text");
  auto file = std::make_shared<std::string>();
  get->add_option("PRINTER", *printer, "A K-72 printer")->required();
  get->add_option("-o,--output", *file, "Write the text to FILE instead of the terminal");
  get->callback([=] { PropertiesGet(*printer, *file); });
  CLI::App *set = properties->add_subcommand("set", "Store a text made by 'properties get'");
  set->add_option("PRINTER", *printer, "A K-72 printer")->required();
  set->add_option("FILE", *file, "The properties text")->required();
  set->callback([=] { PropertiesSet(*printer, *file); });

  CLI::App *version = app.add_subcommand("version", "The installed driver's version text");
  version->callback([] { Version(); });
}

}  // namespace k72::cli
