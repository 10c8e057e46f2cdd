#pragma once

#include <QString>

// The display name of a path: the file name without its folder and without
// its last extension. Both "\" and "/" separate folders, so lists written on
// Windows show proper names here too.
QString getname(const QString &path);
