// The program's icon, drawn in code: a tile of vegetation-index cells under a curved graticule. One drawing
// serves the window and the desktop (packaging/make_icon writes it as the PNG that is installed).
#pragma once

#include <QIcon>
#include <QImage>

namespace quorvel {

// The icon at `size` x `size` pixels, transparent around its rounded tile.
QImage DrawIcon(int size);

// The icon at the sizes a title bar, a task bar and a launcher ask for.
QIcon ApplicationIcon();

}  // namespace quorvel
