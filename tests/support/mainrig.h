#pragma once

#include "dialoganswers.h"
#include "platform/messagebox.h"
#include "player/frmmain.h"

#include <QList>
#include <QStringList>

#include <memory>

class FakePlayer;
class MediaPlayer;

// The real main window as the tests drive it, on a clean store (Module1 is
// reset before and after). Its file dialog is answered from `answers`, the
// message boxes shown are kept in `messages` and the list names it gives out
// in `listNames` (an editor installed later takes those over). The window is
// not shown.
// Make a new rig only after the old one is gone: its end resets the store.
struct MainRig : DialogAnswers {
    // The caption's scroll (Timer6) always stops; Timer1 and Timer5 start
    // only with playing.
    enum class Ticks {
        ByHand,        // the time labels' Timer4 stopped too
        LabelsRunning, // Timer4 left running
    };

    // The window takes player; a FakePlayer is made when none is given.
    explicit MainRig(MediaPlayer *player = nullptr, Ticks ticks = Ticks::ByHand);
    ~MainRig();

    std::unique_ptr<FrmMain> main;
    FakePlayer *player = nullptr; // the FakePlayer made here, else null
    QList<messagebox::Shown> messages;
    QStringList listNames;
};
