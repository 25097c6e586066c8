// Which spooler a machine uses, the k72: device URIs of CUPS queues and their PPD text.
#include <cstdlib>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler_cups.h"

namespace k72::platform {
namespace {

// Registry value under kSpoolerChoiceKey that names the spooler kind. ReadSpoolerChoice compares
// it case-folded against kCupsKindText.
constexpr std::string_view kKindValue = "Spooler";
constexpr std::string_view kServerValue = "Print Server";
constexpr std::string_view kCupsKindText = "cups";
constexpr std::string_view kLocalKindText = "local";
// Upper bound for the wait query parameter: 24 * 3600 = 86400 seconds, one day.
constexpr uint32_t kMaxWaitSeconds = 24 * 3600;

// Unreserved characters pass through Encode unescaped. With keep_slash a '/' also passes, so
// machine paths stay readable while a slash in a port name is escaped.
bool Unreserved(char c, bool keep_slash) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
}

// Percent-encodes each byte outside the unreserved set as two uppercase hex digits: a space
// becomes %20 and byte 0xC3 becomes %C3. Empty text gives an empty string.
std::string Encode(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (Unreserved(c, keep_slash)) {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Gives the value of one hex digit in either case, or -1 so Decode can reject the escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses Encode. On a truncated escape such as a trailing "%4", or a non-hex one such as "%G1",
// it returns false, and out then holds only the bytes decoded before it.
bool Decode(std::string_view text, std::string *out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // An escape needs two more characters after '%', so '%' must sit at least three characters
    // from the end.
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// True for any ASCII control byte (below 0x20, or DEL). Bytes of 0x80 and above are not counted as
// control bytes.
bool HasControl(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace

// A missing key or value leaves the default-constructed choice, and a Spooler value other than the
// cups text (in any case) keeps the default kind. Only a null choice or a failure to open the
// machine's registry is reported as an error.
uint32_t ReadSpoolerChoice(const std::filesystem::path &root, SpoolerChoice *choice) {
  if (choice == nullptr) return kErrorInvalidParameter;
  uint32_t error = kErrorSuccess;
  std::shared_ptr<Registry> reg = Registry::ForMachine(root, &error);
  if (!reg) return error;
  SpoolerChoice read;
  RegistryKey key;
  if (reg->OpenKey(kHkeyLocalMachine, kSpoolerChoiceKey, &key) == kErrorSuccess) {
    RegistryValue kind, server;
    if (reg->GetValue(key, kKindValue, &kind) == kErrorSuccess &&
        FoldRegistryName(kind.AsString().value_or("")) == FoldRegistryName(kCupsKindText))
      read.kind = SpoolerKind::kCups;
    if (reg->GetValue(key, kServerValue, &server) == kErrorSuccess)
      read.server = server.AsString().value_or("");
  }
  *choice = std::move(read);
  return kErrorSuccess;
}

uint32_t WriteSpoolerChoice(const std::filesystem::path &root, const SpoolerChoice &choice) {
  // Rejects a server name with control bytes or longer than kMaxDeviceBytes before the registry is
  // touched.
  if (HasControl(choice.server) || choice.server.size() > kMaxDeviceBytes)
    return kErrorInvalidParameter;
  uint32_t error = kErrorSuccess;
  std::shared_ptr<Registry> reg = Registry::ForMachine(root, &error);
  if (!reg) return error;
  // Both values are written inside one transaction. Any failed step returns before Commit, so this
  // code never commits half a choice.
  Registry::Transaction tx(*reg);
  if (tx.status()) return tx.status();
  RegistryKey key;
  if (uint32_t code = reg->CreateKey(kHkeyLocalMachine, kSpoolerChoiceKey, &key)) return code;
  // Every kind other than kCups is stored as the local text.
  const std::string_view kind = choice.kind == SpoolerKind::kCups ? kCupsKindText : kLocalKindText;
  if (uint32_t code = reg->SetValue(key, kKindValue, RegistryValue::String(kind))) return code;
  if (uint32_t code = reg->SetValue(key, kServerValue, RegistryValue::String(choice.server)))
    return code;
  return tx.Commit();
}

// Builds a queue's device URI from the scheme, ":/", the escaped port and the machine root as an
// absolute, lexically normalised path. For example, port "LPT 1" and root "/srv/m/./a" give
// <scheme>:/LPT%201?machine=/srv/m/a. If absolute() fails, the root is used as given.
std::string CupsDeviceUri(std::string_view port, const std::filesystem::path &root) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  if (ec) absolute = root;
  return std::string(kCupsUriScheme) + ":/" + Encode(port, false) +
         "?machine=" + Encode(absolute.lexically_normal().string(), true);
}

// Accepts the scheme in any case, followed by any number of slashes. The port must decode and be a
// valid port name, and the only query names allowed are machine and wait. An unknown name, a pair
// without '=', a bad escape or a decoded control byte rejects the whole URI and leaves device
// untouched.
bool ParseCupsDeviceUri(std::string_view uri, CupsDevice *device) {
  const std::string prefix = std::string(kCupsUriScheme) + ":";
  if (uri.size() < prefix.size() ||
      FoldRegistryName(uri.substr(0, prefix.size())) != FoldRegistryName(prefix))
    return false;
  std::string_view rest = uri.substr(prefix.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const size_t question = rest.find('?');
  CupsDevice out;
  if (!Decode(rest.substr(0, question), &out.port) || !IsValidPortName(out.port)) return false;
  // Without a '?' the URI has no query, and machine and wait keep their defaults.
  std::string_view query = question == std::string_view::npos ? "" : rest.substr(question + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    std::string value;
    if (!Decode(pair.substr(eq + 1), &value) || HasControl(value)) return false;
    const std::string_view name = pair.substr(0, eq);
    if (name == "machine") {
      out.machine = value;
    } else if (name == "wait") {
      char *end = nullptr;
      const unsigned long seconds = std::strtoul(value.c_str(), &end, 10);
      // wait must be a non-empty decimal number of at most kMaxWaitSeconds. "90s" fails on its
      // trailing character, and "90000" fails the bound.
      if (value.empty() || *end != '\0' || seconds > kMaxWaitSeconds) return false;
      out.wait_seconds = static_cast<uint32_t>(seconds);
    } else {
      return false;
    }
  }
  *device = std::move(out);
  return true;
}

// Produces a minimal PPD for a raw queue named after the driver. Quotes and control bytes in the
// name become blanks so they cannot break a quoted PPD string. The maker is the text before the
// first blank (driver "Foo Bar 80" gives "Foo"), and ShortNickName is cut to 31 bytes.
std::string CupsRawPpd(std::string_view driver) {
  std::string model(driver);
  for (char &c : model) {
    if (c == '"' || HasControl(std::string_view(&c, 1))) c = ' ';
  }
  const std::string maker = model.substr(0, model.find(' '));
  std::string ppd;
  auto line = [&ppd](const std::string &text) { ppd += text + "\n"; };
  line("*PPD-Adobe: \"4.3\"");
  line("*FormatVersion: \"4.3\"");
  line("*FileVersion: \"1.0\"");
  line("*LanguageVersion: English");
  line("*LanguageEncoding: ISOLatin1");
  line("*PCFileName: \"K72RAW.PPD\"");
  line("*Manufacturer: \"" + maker + "\"");
  line("*Product: \"(" + model + ")\"");
  line("*ModelName: \"" + model + "\"");
  line("*ShortNickName: \"" + model.substr(0, 31) + "\"");
  line("*NickName: \"" + model + "\"");
  line("*PSVersion: \"(3010.000) 0\"");
  line("*LanguageLevel: \"3\"");
  line("*ColorDevice: False");
  line("*DefaultColorSpace: Gray");
  line("*FileSystem: False");
  line("*Throughput: \"1\"");
  line("*LandscapeOrientation: Plus90");
  line("*TTRasterizer: Type42");
  // The suite sends the printer's own command language: every job goes out unchanged.
  line("*cupsFilter2: \"application/vnd.cups-raw application/vnd.cups-raw 0 -\"");
  // Arbitrary binary data is also mapped to raw, with no filter program.
  line("*cupsFilter2: \"application/octet-stream application/vnd.cups-raw 0 -\"");
  line("*OpenUI *PageSize/Paper: PickOne");
  line("*OrderDependency: 10 AnySetup *PageSize");
  line("*DefaultPageSize: Roll80");
  // A single fixed 80 mm roll of 227 x 1000 points. Its imageable area runs from x 8 to 219.
  line("*PageSize Roll80/80 mm roll: \"<</PageSize[227 1000]>>setpagedevice\"");
  line("*CloseUI: *PageSize");
  line("*OpenUI *PageRegion/Paper: PickOne");
  line("*OrderDependency: 10 AnySetup *PageRegion");
  line("*DefaultPageRegion: Roll80");
  line("*PageRegion Roll80/80 mm roll: \"<</PageSize[227 1000]>>setpagedevice\"");
  line("*CloseUI: *PageRegion");
  line("*DefaultImageableArea: Roll80");
  line("*ImageableArea Roll80/80 mm roll: \"8 0 219 1000\"");
  line("*DefaultPaperDimension: Roll80");
  line("*PaperDimension Roll80/80 mm roll: \"227 1000\"");
  return ppd;
}

}  // namespace k72::platform
