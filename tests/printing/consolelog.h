/*
 * Captures Qt log messages for a test by installing its own message handler in the constructor and
 * putting the previous one back in the destructor. While it lives, messages are stored in order
 * and not passed on to the earlier handler. One object at a time may exist, as the handler finds
 * its target through a single shared pointer.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the warnings and errors written while it lives (the program's console texts).
class ConsoleLog {
public:
    struct Entry {
        QtMsgType type;
        QString text;
    };

    ConsoleLog() : m_previous(qInstallMessageHandler(&ConsoleLog::handle)) { current() = this; }
    ~ConsoleLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QList<Entry> entries() const { return m_entries; }
    // The handler stores messages of all types; the choice of type is made here, when they are
    // read.
    QStringList texts(QtMsgType type) const
    {
        QStringList result;
        for (const Entry &entry : m_entries)
            if (entry.type == type)
                result.append(entry.text);
        return result;
    }
    QStringList all() const
    {
        QStringList result;
        for (const Entry &entry : m_entries)
            result.append(entry.text);
        return result;
    }
    void clear() { m_entries.clear(); }

private:
    // Qt takes a plain function as its handler, with no room for an object, so the instance is
    // reached through this static. Keeping it inside a function lets the header do without a
    // separate definition.
    static ConsoleLog *&current()
    {
        static ConsoleLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (current())
            current()->m_entries.append({ type, text });
    }

    QtMessageHandler m_previous;
    QList<Entry> m_entries;
};
