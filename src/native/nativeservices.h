#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The native operations the interface calls. Each runs its blocking work on the worker pool and
// fails with lumbra::Error carrying the exact text of the failure. Being typed C++ functions, a
// call by an unknown name or with arguments of the wrong type cannot compile.
// print_window lives with the widgets (ui/printwindow.h).
namespace lumbra::native {

QCoro::Task<> print_pdf_cups(QString printerName, QString pdfBase64, quint32 widthMm, quint32 heightMm, quint32 copies);
QCoro::Task<> open_pdf_for_print(QString pdfBase64);
QCoro::Task<> open_url(QString url);
// Whether a link that came from outside (the platform, the update manifest) may go to open_url:
// only https:// to a host, and plain http:// to localhost (the demo platform). Any other (file:,
// a desktop entry, a scheme that starts a program) the desktop would open just as readily. Links
// from the installation file are the administrator's and need no check.
bool isOpenableOutsideLink(const QString &url);
QCoro::Task<QString> save_certificate(QString content);
QCoro::Task<QString> version();

} // namespace lumbra::native
