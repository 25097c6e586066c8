/*
 * Splits each control line into words, then dispatches on the verb and the argument count to the
 * built-in commands, then to added commands. A built-in verb is matched only with its own argument
 * count; otherwise the line can still reach an extension with that verb. Extensions are tried
 * before quit and shutdown. Every reply text starts with "ok" or "error" and ends in a newline.
 * Set changes the printer's Conditions or speed and writes the change to the journal only when it
 * succeeds.
 */
#include "control.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace k72::vprinter {
namespace {

constexpr double kMaxSpeed = 1000;

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const size_t begin = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    if (at > begin) words.push_back(line.substr(begin, at - begin));
  }
  return words;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number &value) {
  // The whole text must be consumed; "12x" and "" fail, and "-1" fails for unsigned numbers.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

const char *OnOff(bool on) {
  return on ? "on" : "off";
}

Control::Reply Ok(const std::string &text) {
  // An empty text gives just "ok\n"; anything else follows after one space.
  return {"ok" + (text.empty() ? "" : " " + text) + "\n"};
}
Control::Reply Error(const std::string &text) {
  return {"error " + text + "\n"};
}

// These 12 lines make up the built-in part of the "help" reply; help itself is not listed.
constexpr const char *kHelp[] = {
    "status",
    ("set power|paper-out|paper-low|jam|cover|fatal|presenting|incomplete|temperature-alert|"
     "mute on|off"),
    "set cover open|closed",
    "set temperature C          (-42 to 85)",
    "set speed MM_PER_S         (0 to 1000, 0 = no waiting)",
    "take",
    "journal [FROM]",
    "journal-next",
    "version",
    "sector N                   (0 to 255)",
    "quit",
    "shutdown",
};

}  // namespace

std::string Control::StatusText() const {
  const PrinterState &state = printer_.state();
  const Conditions &c = state.conditions;
  const auto bytes = printer_.StatusBytes();
  char hex[16];
  // The four status bytes become 8 hex digits, so bytes 10 00 00 0F show as "1000000F".
  std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  std::string text = "status=" + std::string(hex);
  text += std::string(" power=") + OnOff(c.power_on);
  text += std::string(" paper-out=") + OnOff(c.paper_out);
  text += std::string(" paper-low=") + OnOff(c.paper_low);
  text += std::string(" jam=") + OnOff(c.jam);
  text += std::string(" cover=") + (c.cover_open ? "open" : "closed");
  text += std::string(" fatal=") + OnOff(c.fatal_error);
  text += std::string(" presenting=") + OnOff(c.presenting);
  text += std::string(" incomplete=") + OnOff(c.incomplete);
  text += " temperature=" + std::to_string(c.temperature);
  text += std::string(" temperature-alert=") + OnOff(c.temperature_alert);
  text += std::string(" mute=") + OnOff(c.mute);
  char speed[32];
  // "%g" shows 250 as "250" and 0.5 as "0.5".
  std::snprintf(speed, sizeof speed, "%g", printer_.speed());
  text += std::string(" speed=") + speed;
  text += " tickets=" + std::to_string(state.tickets_cut);
  text += std::string(" busy=") + (printer_.Busy() ? "yes" : "no");
  text += " queued=" + std::to_string(printer_.QueuedBytes());
  const FlashUpload &upload = printer_.upload();
  text += std::string(" upload=") + (upload.active()    ? "active"
                                     : upload.refused() ? "refused"
                                                        : "idle");
  text += std::string(" write-protect=") + OnOff(upload.write_protected());
  text += " version=" + printer_.FirmwareText();
  text += " version-code=" + std::to_string(printer_.flash().version_code());
  return text;
}

Control::Reply Control::Set(std::string_view name, std::string_view value) {
  Conditions &c = printer_.state().conditions;
  std::string shown(value);
  if (name == "temperature") {
    int celsius = 0;
    if (!ParseNumber(value, celsius) || celsius < kMinTemperature || celsius > kMaxTemperature)
      return Error("temperature must be a whole number from -42 to 85");
    c.temperature = celsius;
  } else if (name == "speed") {
    double speed = 0;
    // Written as a negated range test so that a NaN parsed from "nan" also fails.
    if (!ParseNumber(value, speed) || !(speed >= 0 && speed <= kMaxSpeed))
      return Error("speed must be a number of mm/s from 0 to 1000");
    printer_.SetSpeed(speed);
  } else {
    bool on = false;
    // The value is checked before the name, so "set bogus maybe" reports a bad value rather than
    // an unknown condition.
    if (value == "on" || (name == "cover" && value == "open")) {
      on = true;
    } else if (value == "off" || (name == "cover" && value == "closed")) {
      on = false;
    } else {
      return Error("value must be on or off" +
                   std::string(name == "cover" ? " (or open, closed)" : ""));
    }
    bool *flag = nullptr;
    if (name == "power") flag = &c.power_on;
    if (name == "paper-out") flag = &c.paper_out;
    if (name == "paper-low") flag = &c.paper_low;
    if (name == "jam") flag = &c.jam;
    if (name == "cover") flag = &c.cover_open;
    if (name == "fatal") flag = &c.fatal_error;
    if (name == "presenting") flag = &c.presenting;
    if (name == "incomplete") flag = &c.incomplete;
    if (name == "temperature-alert") flag = &c.temperature_alert;
    if (name == "mute") flag = &c.mute;
    if (flag == nullptr) return Error("unknown condition \"" + std::string(name) + "\"");
    *flag = on;
    // The reply and the journal echo the normalised value, so "set cover on" answers "ok
    // cover=open".
    shown = name == "cover" ? (on ? "open" : "closed") : OnOff(on);
  }
  const std::string change = std::string(name) + "=" + shown;
  // The journal line is tagged "control" with the same name=value text as the reply.
  journal_.Note("control", change);
  return Ok(change);
}

void Control::AddCommand(std::string verb, std::string help, Handler handler) {
  extensions_.push_back(Extension{std::move(verb), std::move(help), std::move(handler)});
}

Control::Reply Control::Execute(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return Error("empty command (try help)");
  const std::string_view verb = words[0];
  const size_t args = words.size() - 1;
  if (verb == "status" && args == 0) return Ok(StatusText());
  if (verb == "set" && args == 2) return Set(words[1], words[2]);
  // "take" goes through Set, so it is journalled as presenting=off like an explicit set.
  if (verb == "take" && args == 0) return Set("presenting", "off");
  if (verb == "version" && args == 0) return Ok(printer_.FirmwareText());
  if (verb == "journal-next" && args == 0) return Ok(std::to_string(journal_.next_sequence()));
  if (verb == "journal" && args <= 1) {
    uint64_t from = 1;
    if (args == 1 && !ParseNumber(words[1], from)) return Error("journal takes a sequence number");
    const std::vector<std::string> lines = journal_.Lines(from);
    // The first line gives the count of lines that follow, so a client knows how many to read.
    Reply reply = Ok(std::to_string(lines.size()));
    for (const std::string &journal_line : lines) reply.text += journal_line + "\n";
    return reply;
  }
  if (verb == "sector" && args == 1) {
    unsigned sector = 0;
    // Numbers outside 0 to kSectorCount - 1 are refused before the flash is read.
    if (!ParseNumber(words[1], sector) || sector >= kSectorCount)
      return Error("sector takes a number from 0 to 255");
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(kSectorSize * 2);
    for (const uint8_t byte : printer_.flash().Sector(sector)) {
      // Each byte becomes two digits, high nibble first.
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0x0F];
    }
    return Ok(hex);
  }
  if (verb == "help" && args == 0) {
    // The count covers the built-in lines and one line per added command, matching the lines that
    // follow.
    Reply reply = Ok(std::to_string(std::size(kHelp) + extensions_.size()));
    for (const char *help_line : kHelp) reply.text += std::string(help_line) + "\n";
    for (const Extension &extension : extensions_) reply.text += extension.help + "\n";
    return reply;
  }
  for (const Extension &extension : extensions_)
    if (verb == extension.verb)
      return extension.handler(std::vector<std::string_view>(words.begin() + 1, words.end()));
  if (verb == "quit" && args == 0) {
    Reply reply = Ok("bye");
    reply.close = true;
    return reply;
  }
  if (verb == "shutdown" && args == 0) {
    Reply reply = Ok("shutting down");
    reply.shutdown = true;
    return reply;
  }
  // Only the first 80 characters of the line are echoed, which keeps the error reply short.
  return Error("unknown command \"" + std::string(line.substr(0, 80)) + "\" (try help)");
}

}  // namespace k72::vprinter
