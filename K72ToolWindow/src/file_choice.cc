// The toolbox file dialog for a tool window.
#include "K72ToolWindow/file_choice.h"

#include "K72TB2.h"

namespace k72::toolwindow {

bool ChooseFileName(QWidget &owner, const std::string &title,
                    const std::vector<std::pair<std::string, std::string>> &filters, bool save,
                    std::string &path) {
  // Description and pattern, each ended by a zero byte, the list by one more.
  std::string filter;
  for (const auto &[description, pattern] : filters) {
    filter += description;
    filter += '\0';
    filter += pattern;
    filter += '\0';
  }
  filter += '\0';
  char buffer[260] = {};
  path.copy(buffer, sizeof buffer - 1);
  if (!K72Tb2_LfsOpenFileName(&owner, buffer, sizeof buffer, title.c_str(), filter.data(),
                              save ? 1 : 0))
    return false;
  path = buffer;
  return true;
}

}  // namespace k72::toolwindow
