// A view for the upload tool's behaviour without a window: it keeps what the behaviour set,
// answers file dialogs from a queue and records the operations it was asked to run.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "upload_tool_settings.h"
#include "upload_tool_view.h"
#include "upload_tool_window.h"

namespace k72::uploadtool::testing {

// Every view call is backed by plain maps keyed by control id. A test presets or reads texts,
// enabling, lists and selections directly through the public fields below, with no window
// involved.
class FakeView : public UploadToolView {
 public:
  struct Operation {
    K72Tb2Worker worker;
    std::string printer;
    void *parameters;
  };

  // The choose buttons start with bare captions, so ControlText answers these before the behaviour
  // has set any text.
  FakeView() {
    texts[kIdChooseFirmware] = "FIRMWARE";
    texts[kIdChoosePrimary08x16] = "08X16 CHARACTER SET";
    texts[kIdChoosePrimary12x24] = "12X24 CHARACTER SET";
    texts[kIdChooseSecondary08x16] = "08X16 CHARACTER SET";
    texts[kIdChooseSecondary12x24] = "12X24 CHARACTER SET";
    texts[kIdChooseWide] = "WIDE CHARACTER SET (20X20 OR 24X24)";
    texts[kIdChooseBinary] = "BINARY FILE";
  }

  // operator[] makes an unknown id answer an empty string, and it also adds an empty entry to
  // texts.
  std::string ControlText(int id) override { return texts[id]; }
  void SetControlText(int id, const std::string &text) override { texts[id] = text; }
  void EnableControl(int id, bool on) override { enabled[id] = on; }
  // Refilling a list resets its selection to -1, so a test that refills a list must select a row
  // again.
  void SetListItems(int id, const std::vector<std::string> &items) override {
    lists[id] = items;
    selected[id] = -1;
  }
  void SelectListRow(int id, int row) override { selected[id] = row; }
  // count is checked first, so an id that was never filled or selected answers -1 (no selection)
  // and adds no entry.
  int SelectedListRow(int id) override { return selected.count(id) ? selected[id] : -1; }
  // Every request is recorded, cancelled ones too, and each call uses up one answer. An empty
  // queue and a nullopt answer both report a cancel, and path is written only for a queued string.
  bool ChooseFile(const FileDialogRequest &request, std::string &path) override {
    requests.push_back(request);
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    path = *answers.front();
    answers.pop_front();
    return true;
  }
  // Nothing is run: the worker, the printer and the raw parameter pointer are kept, and every call
  // answers run_result.
  int32_t RunOperation(K72Tb2Worker worker, const std::string &printer, void *parameters) override {
    operations.push_back({worker, printer, parameters});
    return run_result;
  }

  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selected;
  std::deque<std::optional<std::string>> answers;  // nullopt: the person cancels
  std::vector<FileDialogRequest> requests;
  std::vector<Operation> operations;
  int32_t run_result = 1;
};

// Settings entries in memory.
class MemoryStore : public SettingsStore {
 public:
  // An unknown key answers nullopt. Write always succeeds and replaces any earlier bytes under the
  // same key.
  std::optional<std::vector<uint8_t>> Read(const std::string &key) override {
    auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  }
  bool Write(const std::string &key, const std::vector<uint8_t> &bytes) override {
    entries[key] = bytes;
    return true;
  }
  std::map<std::string, std::vector<uint8_t>> entries;
};

}  // namespace k72::uploadtool::testing
