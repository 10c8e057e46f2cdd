#pragma once

#include <QColor>

// The windows' named colours, kept together so that the windows that share
// one keep sharing it.
namespace palette {

// The main window and the editor.
inline constexpr QColor background{0xC9, 0xD6, 0xD8}; // the window face
inline constexpr QColor slate{0x4D, 0x5B, 0x84};      // lists, frames, the volume level
inline constexpr QColor cyan{0x80, 0xFF, 0xFF};       // text on slate, the focused knob
inline constexpr QColor darkSlate{0x2A, 0x33, 0x4D};  // the volume knob's edge
inline constexpr QColor paleFace{0xE8, 0xEE, 0xF0};   // the volume knob without focus
inline constexpr QColor darkGreen{0x00, 0x40, 0x00};  // the editor's list name
inline constexpr QColor rust{0xC0, 0x40, 0x00};       // the full-screen hint

// The start-up screen.
inline constexpr QColor red{0xFF, 0x00, 0x00};
inline constexpr QColor periwinkle{0x80, 0x80, 0xFF};
inline constexpr QColor leafGreen{0x00, 0xC0, 0x00};

// The about window.
inline constexpr QColor link{0x2D, 0xB3, 0xEC};
inline constexpr QColor linkHover{0x80, 0x00, 0x80};
inline constexpr QColor brightGreen{0x00, 0xFF, 0x00};
inline constexpr QColor lavender{0xC0, 0xC0, 0xFF};
inline constexpr QColor grey{0x80, 0x80, 0x80};
inline constexpr QColor darkGrey{0x40, 0x40, 0x40};

} // namespace palette
