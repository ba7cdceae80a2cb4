#pragma once

#include <QString>
#include <QCoro/QCoroTask>

// The native operations the interface calls. Each runs its blocking work on the worker pool and
// fails with lumbra::Error carrying the exact text of the failure. Being typed C++ functions, a
// call by an unknown name or with arguments of the wrong type cannot compile.
// print_window lives with the widgets (ui/printwindow.h).
namespace lumbra::native {

QCoro::Task<> print_pdf_cups(QString printerName, QString pdfBase64, quint32 widthMm, quint32 heightMm, quint32 copies);
QCoro::Task<> open_pdf_for_print(QString pdfBase64);
QCoro::Task<> open_url(QString url);
QCoro::Task<QString> save_certificate(QString content);
QCoro::Task<QString> version();

} // namespace lumbra::native
