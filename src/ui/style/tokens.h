#pragma once

#include <QColor>

namespace lumbra::ui {

// The named design values every screen draws with. Screens never spell a colour themselves: they take
// it from these tokens or from the palette that applyTheme fills from them.
struct Tokens {
    QColor background; // the page behind the cards
    QColor muted; // quiet surfaces: hover, chips, placeholders
    QColor card;
    QColor border;
    QColor text;
    QColor mutedText;
    QColor primary;
    QColor primaryText;
    QColor destructive;
    QColor destructiveText;
    QColor notice; // amber notice box
    QColor noticeText;
    QColor noticeBorder;
    QColor banner; // blue information banner
    QColor bannerText;
    QColor focusRing;
    QColor success;
    int radius; // of cards, dialogs and toasts; controls use radius - 2
    int spacing; // the grid unit: every gap and padding is a multiple of it
    // Beyond the shared names: the blue banner's border and the error box.
    QColor bannerBorder;
    QColor error;
    QColor errorText;
    QColor errorBorder;
    QColor info; // the information sign of a toast
    QColor warning; // the warning sign of a toast
    QColor hover; // a filled button under the pointer
};

const Tokens &lightTokens();
const Tokens &darkTokens();

} // namespace lumbra::ui
