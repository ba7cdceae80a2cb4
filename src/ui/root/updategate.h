#pragma once

#include "ui/root/updatecheck.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// The card that stops the program when its version is no longer supported: title, description,
// the versions, the download button with its hint (or the contact hint without a link) and
// "Check again", which reads "Checking..." and turns while a check runs. Object names:
// updateTitle, updateDescription, updateCurrentVersion, updateMinimumVersion, updateLatestVersion,
// updateDownload, updateDownloadHint, updateContactHint, updateCheckAgain.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(const storage::AppState &state, UpdateCheck check, QWidget *parent = nullptr);

    void setCheck(UpdateCheck check);
    void setChecking(bool checking);

Q_SIGNALS:
    void checkAgainRequested();

private:
    void retranslate();
    void openDownload();

    const storage::AppState &m_state;
    UpdateCheck m_check;
    bool m_checking = false;
    bool m_refocus = false;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_current;
    QLabel *m_minimum;
    QLabel *m_latest;
    QPushButton *m_download;
    QLabel *m_downloadHint;
    QLabel *m_contactHint;
    QPushButton *m_checkAgain;
};

} // namespace lumbra::ui
