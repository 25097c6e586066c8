// The filter of a file dialog: description and pattern pairs, each zero-terminated, ended by an
// extra zero, as Qt name filters.
//
//   FilterToQt("K72 FIRMWARE (*.K72FW)\0*.K72FW\0All(*.*)\0*.*\0")
//     -> {"K72 FIRMWARE (*.K72FW) (*.K72FW)", "All(*.*) (*)"}
#pragma once

#include <QStringList>

namespace k72::tb2 {

// Qt name filters: each pair's description followed by its patterns in brackets (Qt reads the
// last bracket), "*.*" taken as "*" so that names without a dot count. A pair without its pattern
// is dropped. At most 64 pairs are read.
QStringList FilterToQt(const char *filter);

}  // namespace k72::tb2
