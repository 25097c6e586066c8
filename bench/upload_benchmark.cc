// Upload preparation speed next to the outside tools that read the same files, in one run:
//
//   WideCharsetStart/1 and /24  starting a wide character set session on the 400 x 11375 picture
//                               at 1 and 24 bits per pixel (ms per start)
//   ImageMagickDecode/1 and /24 `convert F gray:/dev/null` on the same files (ms per command)
//   FirmwareStart               starting a firmware session on a 1 MiB image in Intel HEX (MB/s
//                               of image)
//   ObjcopyIhexToBinary         `objcopy -I ihex -O binary` of the same file (MB/s of image)
//
// The inputs are made at start in a temporary folder: the picture by ImageMagick (random ink, the
// worst case for every reader), the Intel HEX by objcopy from a random 1 MiB image. The tools
// run as whole commands, start-up included, the way a user would run them; all figures are wall
// time.
//
//   K72UploadBenchmarks --benchmark_filter='Wide|ImageMagick'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "K72TB.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The first of the names found on PATH, else the last name as it is. ImageMagick's real program
// is preferred to a `convert` that may be a wrapper script in front of it.
std::string FindTool(std::initializer_list<const char *> names) {
  const char *path = std::getenv("PATH");
  std::string last;
  for (const char *name : names) {
    last = name;
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string candidate = std::string(rest.substr(0, colon)) + "/" + name;
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return last;
}

// Runs a command with its output thrown away; its exit status, or -1.
int Run(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

constexpr size_t kFirmwareBytes = 1 << 20;

// The generated inputs, made once and removed at exit.
class Inputs {
 public:
  static Inputs &Get() {
    static Inputs inputs;
    return inputs;
  }

  const std::string &wide(int bits) const { return bits == 1 ? wide1_ : wide24_; }
  const std::string &hex() const { return hex_; }
  std::string Scratch(const std::string &name) const { return (dir_ / name).string(); }
  const std::string convert = FindTool({"convert-im6.q16", "convert-im6", "convert"});
  const std::string objcopy = FindTool({"objcopy"});
  std::string error;  // why the inputs could not be made

 private:
  Inputs() {
    std::string pattern = (fs::temp_directory_path() / "k72-upload-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot create a temporary folder";
      return;
    }
    dir_ = pattern;
    wide1_ = Scratch("wide1.K72WCS");
    wide24_ = Scratch("wide24.K72WCS");
    if (Run({convert, "-size", "400x11375", "xc:gray50", "-seed", "72", "+noise", "Random",
             "-colorspace", "gray", "-threshold", "50%", "-type", "bilevel", "BMP3:" + wide1_}) !=
            0 ||
        Run({convert, wide1_, "-type", "truecolor", "BMP3:" + wide24_}) != 0) {
      error = "ImageMagick (" + convert + ") could not make the pictures";
      return;
    }
    std::vector<char> image(kFirmwareBytes);
    std::mt19937 random(72);
    for (char &byte : image) byte = static_cast<char>(random());
    std::ofstream(Scratch("firmware.bin"), std::ios::binary)
        .write(image.data(), static_cast<std::streamsize>(image.size()));
    hex_ = Scratch("firmware.K72FW");
    if (Run({objcopy, "-I", "binary", "-O", "ihex", Scratch("firmware.bin"), hex_}) != 0)
      error = "objcopy (" + objcopy + ") could not make the Intel HEX file";
  }
  ~Inputs() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  std::string wide1_, wide24_, hex_;
};

void WideCharsetStart(benchmark::State &state) {
  const Inputs &inputs = Inputs::Get();
  if (!inputs.error.empty()) return state.SkipWithError(inputs.error.c_str());
  const std::string &file = inputs.wide(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    K72UploadSession *session = K72Tb_UwcStartWideCharsetUpload(3000, file.c_str());
    if (session == nullptr)
      return state.SkipWithError("the wide character set session did not start");
    benchmark::DoNotOptimize(session);
    K72Tb_UwcEndWideCharsetUpload(session);
  }
}
BENCHMARK(WideCharsetStart)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void ImageMagickDecode(benchmark::State &state) {
  const Inputs &inputs = Inputs::Get();
  if (!inputs.error.empty()) return state.SkipWithError(inputs.error.c_str());
  const std::string &file = inputs.wide(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (Run({inputs.convert, file, "gray:/dev/null"}) != 0)
      return state.SkipWithError("convert failed");
}
BENCHMARK(ImageMagickDecode)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void FirmwareStart(benchmark::State &state) {
  const Inputs &inputs = Inputs::Get();
  if (!inputs.error.empty()) return state.SkipWithError(inputs.error.c_str());
  for (auto _ : state) {
    K72UploadSession *session = K72Tb_UfStartFirmwareUpload(3000, inputs.hex().c_str());
    if (session == nullptr) return state.SkipWithError("the firmware session did not start");
    benchmark::DoNotOptimize(session);
    K72Tb_UfEndFirmwareUpload(session);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFirmwareBytes));
}
BENCHMARK(FirmwareStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void ObjcopyIhexToBinary(benchmark::State &state) {
  const Inputs &inputs = Inputs::Get();
  if (!inputs.error.empty()) return state.SkipWithError(inputs.error.c_str());
  const std::string out = inputs.Scratch("objcopy.bin");
  for (auto _ : state)
    if (Run({inputs.objcopy, "-I", "ihex", "-O", "binary", inputs.hex(), out}) != 0)
      return state.SkipWithError("objcopy failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFirmwareBytes));
}
BENCHMARK(ObjcopyIhexToBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
