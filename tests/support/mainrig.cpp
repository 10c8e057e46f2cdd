/*
 * Builds the main window on a freshly reset store, silences its timers and routes its dialogs and
 * messages into the rig's lists.
 */
#include "mainrig.h"

#include "fakeplayer.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

MainRig::MainRig(MediaPlayer *mediaPlayer, Ticks ticks)
{
    Module1::reset();
    if (!mediaPlayer)
        mediaPlayer = player = new FakePlayer;
    main = std::make_unique<FrmMain>(mediaPlayer);
    wireStore(main.get(), nullptr);
    main->Timer6.stop();
    if (ticks == Ticks::ByHand)
        main->Timer4.stop();
    attach(main->CommonDialog1);
    main->setListName = [this](const QString &name) { listNames << name; };
    messagebox::setResponder([this](const messagebox::Shown &s) { messages << s; });
}

MainRig::~MainRig()
{
    // The window goes first, so that nothing its end does to the store outlives the reset.
    main.reset();
    Module1::reset();
    messagebox::setResponder({});
}
