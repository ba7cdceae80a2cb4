#pragma once

#include "native/installation.h"
#include "storage/appstate.h"
#include "ui/screencontext.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace lumbra::shots {

// What a shot builds its screen from. Every shot runs with a fresh temporary home (HOME and the XDG
// folders point into it) and a fresh application state already set to `language`.
struct ShotEnv {
    storage::AppState &state;
    Installation &installation;
    ui::ScreenContext context;
    QString language;
    QString platformUrl; // the demo platform, started on localhost by the tool for the whole run
    QString homeDir;
};

// One picture per language: `build` returns the widget to photograph (the tool owns it afterwards);
// the tool sizes it to `size` (1280 × 960, or a small window's 800 × 600), shows it, lets it settle
// for `settleMs` and grabs it together with any dialog it has opened.
struct Shot {
    QString name;
    std::function<QWidget *(ShotEnv &)> build;
    int settleMs = 400;
    QSize size = QSize(1280, 960);
};

inline const QSize SMALL_WINDOW(800, 600);

void addShot(Shot shot);

// QZ Tray for the shots. The shared QZ Tray client reads its installation once, at its first
// connection, so every shot that talks to QZ Tray first points it at the one port of the run
// (useQzPort); a stand-in with three printers listens there between start and stop.
void useQzPort(const Installation &installation);
void startQzStandIn();
void stopQzStandIn();

// For the tool: the registered shot functions run (once), then the shots they added.
using ShotFunction = void (*)();
bool registerShotFunction(ShotFunction function);
const std::vector<Shot> &registeredShots();

} // namespace lumbra::shots

// Registers, before main runs, a `void function()` that calls addShot for each state of a screen.
// Use it at file scope of a tools/screenshots/shots_<screen>.cpp, with the function at file scope too
// (not inside a namespace):
//     static void loginShots() { lumbra::shots::addShot({ ... }); }
//     LUMBRA_SHOTS(loginShots)
#define LUMBRA_SHOTS(function)                                                                                         \
    static void function();                                                                                            \
    [[maybe_unused]] static const bool lumbraShotsRegistered_##function                                                \
        = ::lumbra::shots::registerShotFunction(&function);
