// A tool window's file dialog: the progress-dialog library's file dialog (K72Tb2_LfsOpenFileName)
// with the filter pairs as a list and the path as a string, so every tool asks the same way.
//
//   std::string path = last_path;
//   if (k72::toolwindow::ChooseFileName(*this, "K72 FIRMWARE FILE TO LOAD ...",
//                                       {{"K72 FIRMWARE (*.K72FW)", "*.K72FW"},
//                                        {"All(*.*)", "*.*"}},
//                                       /*save=*/false, path))
//     Load(path);
#pragma once

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace k72::toolwindow {

// Shows the file dialog owned by owner with path as the initial name (at most 259 bytes are
// offered); true with path set to the chosen file's path, false (path unchanged) when cancelled.
bool ChooseFileName(QWidget &owner, const std::string &title,
                    const std::vector<std::pair<std::string, std::string>> &filters, bool save,
                    std::string &path);

}  // namespace k72::toolwindow
