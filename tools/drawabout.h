#pragma once

#include <QString>

// Draws the about window's background tile and the maker's photo into dir.
bool drawAbout(const QString &dir);
