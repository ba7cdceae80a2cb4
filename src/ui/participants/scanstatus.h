#pragma once

#include "ui/screencontext.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lumbra::ui {

class DialogFrame;
class Notice;
class ScanPoller;

// What scan-to-print tells beside its blue banner: the amber banner while polls fail, the offer to
// resume after a run that ended with the switch on, and the question before a large catch-up.
class ScanStatus : public QWidget {
    Q_OBJECT
public:
    ScanStatus(ScreenContext context, ScanPoller *poller, QWidget *parent = nullptr);

    // Whether polls fail now (the blue banner then gives way to the amber one).
    bool isFailing() const;
    void retranslate();
    void showState();

Q_SIGNALS:
    void changed();

private:
    void askCatchUp(qsizetype count);

    ScreenContext m_context;
    ScanPoller *m_poller;
    Notice *m_failing;
    QWidget *m_resumeRow;
    Notice *m_resumeText;
    QPushButton *m_resume;
    QPointer<DialogFrame> m_question;
};

} // namespace lumbra::ui
