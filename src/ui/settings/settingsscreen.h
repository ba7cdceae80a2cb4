/*
 * Declares a settings widget that keeps pointers to its parts, a layout flag and an optional JSON
 * theme. The theme is loaded by a coroutine that holds only a guarded pointer to the screen, and
 * other code reads the state through the accessors.
 */
#pragma once

#include "native/latestonly.h"
#include "ui/screencontext.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumbra::ui {

class BadgePreview;
class IconButton;
class LabelDesigner;
class LocalDataCard;
class PrinterCard;

// Badge design and printing set-up, with a live preview beside it. Every change is stored at once;
// "Back" returns to the screen underneath.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Side by side, the two columns take at least 380 + 480 = 860 px, before margins and spacing.
    static constexpr int PREVIEW_COLUMN_WIDTH = 380;
    // Narrower sections than this stack the preview under them instead of beside them.
    static constexpr int MIN_SECTIONS_WIDTH = 480;

    explicit SettingsScreen(ScreenContext context, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    const std::optional<QJsonObject> &theme() const { return m_theme; }
    PrinterCard *printerCard() const { return m_printerCard; }
    LocalDataCard *localDataCard() const { return m_localData; }
    BadgePreview *preview() const { return m_preview; }
    bool isPreviewStacked() const { return m_stacked; }

Q_SIGNALS:
    void back();
    void themeLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePreview();
    QWidget *makeHeader();
    QWidget *section(const QString &headingKey, QWidget *content, QList<QPair<QLabel *, QString>> &headings);
    void retranslate();
    void showSummary();
    void showTheme();
    // Static, so the coroutine has no `this`: the screen can be destroyed while the load is
    // suspended, and the QPointer then reads null. Check it after each co_await.
    static QCoro::Task<> loadThemeInto(QPointer<SettingsScreen> screen);

    ScreenContext m_context;
    // No value differs from an empty JSON object, so users of theme() must test for a value before
    // reading it.
    std::optional<QJsonObject> m_theme;
    LatestOnly m_themeLoads;
    // Plain pointers: an entry must not outlive its label.
    QList<QPair<QLabel *, QString>> m_headings;
    IconButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    LabelDesigner *m_designer = nullptr;
    PrinterCard *m_printerCard = nullptr;
    LocalDataCard *m_localData = nullptr;
    BadgePreview *m_preview = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_previewColumn = nullptr;
    QScrollArea *m_previewScroll = nullptr;
    QHBoxLayout *m_columns = nullptr;
    QVBoxLayout *m_sections = nullptr;
    bool m_stacked = false;
};

} // namespace lumbra::ui
