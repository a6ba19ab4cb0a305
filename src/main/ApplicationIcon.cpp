/*
 * Takes the themed application icon, falling back to the SVG built into the program's resources.
 */
#include "main/ApplicationIcon.h"

namespace ovara {

QIcon applicationIcon() {
    return QIcon::fromTheme(QStringLiteral("io.github.ovara.Ovara"),
                            QIcon(QStringLiteral(":/ovara/io.github.ovara.Ovara.svg")));
}

}  // namespace ovara
