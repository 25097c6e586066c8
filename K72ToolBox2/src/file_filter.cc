// File dialog filters: description and pattern pairs as Qt name filters.
#include <cstring>

#include "file_dialog.h"

namespace k72::tb2 {

QStringList FilterToQt(const char *filter) {
  QStringList filters;
  if (filter == nullptr) return filters;
  const char *at = filter;
  // Each round takes a description and then its pattern, stepping past each terminating zero.
  // Reading stops at the empty string that ends the list or after 64 pairs.
  for (int pair = 0; pair < 64 && *at != '\0'; ++pair) {
    const QString description = QString::fromLatin1(at);
    at += std::strlen(at) + 1;
    if (*at == '\0') break;
    QString patterns = QString::fromLatin1(at);
    at += std::strlen(at) + 1;
    // Semicolon-separated patterns such as "*.a;*.b" become "*.a *.b", the separator Qt expects.
    patterns.replace(QLatin1String(";"), QLatin1String(" "));
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    filters << description + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  return filters;
}

}  // namespace k72::tb2
