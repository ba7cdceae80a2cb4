#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Placeholder values in the order they are filled; each is text or a number.
using TranslationValues = QList<QPair<QString, QVariant>>;

using Dictionary = QHash<QString, QString>;

// The dictionaries by language code, read from the resources once, on first use.
struct DictionaryTable {
    const QHash<QString, Dictionary> &all() const;
    // nullptr when the language has no dictionary
    const Dictionary *find(const QString &language) const;
};
inline constexpr DictionaryTable DICTIONARIES {};

// The text of `key` in `language`, else in English, else the key itself. Each value fills only the
// first occurrence of its {name} in the dictionary text; braces inside values are plain text.
QString translate(
    const QString &key, const QString &language = QStringLiteral("en"), const TranslationValues &values = {});
// The same lookup over the given dictionaries, keyed by language code.
QString translateIn(const QHash<QString, Dictionary> &dictionaries, const QString &key, const QString &language,
    const TranslationValues &values = {});

// A text from outside (a name, a version from the platform or the manifest) made fit for a {name}
// in a translated sentence: set off between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE, so that its right-to-left letters or direction controls cannot reorder the words around
// it. Its own isolates are balanced first: a stray U+2069 in it would end the isolation early.
QString isolated(const QString &text);

struct LanguageOption {
    QString value;
    QString label; // the same in every interface language
};
extern const QList<LanguageOption> LANGUAGE_OPTIONS;

// A translation function bound to the current language of the application state.
class Translator {
public:
    explicit Translator(const storage::AppState &state) : m_state(&state) { }

    QString operator()(const QString &key, const TranslationValues &values = {}) const;
    QString language() const;

    // Runs `retranslate` now and again on every language change while `context` lives.
    void bind(QObject *context, std::function<void()> retranslate) const;

private:
    const storage::AppState *m_state;
};

// Qt's own texts (a field's context menu: Undo, Cut, Paste…) follow the interface language while
// `context` lives: Qt's translations of the language when it has them (German), none for English.
void followLanguageWithQtTexts(const storage::AppState &state, QObject *context);

} // namespace lumbra::ui
