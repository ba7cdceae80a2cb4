/*
 * Turns dictionary keys into interface texts and keeps them in step with the chosen language. A
 * lookup goes through translateIn(), which falls back from the language to English to the key and
 * then fills the placeholders piece by piece. Translator supplies the current language from the
 * application state and reruns a caller's retranslation when it changes. Qt's own texts follow the
 * same signal through a separate QTranslator.
 */
#include "ui/i18n.h"

#include "storage/appstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumbra::ui {

namespace {

// A resource that cannot be opened, or that holds no JSON object, gives an empty dictionary, so
// lookups fall through to English or the key. A value that is not a string is stored as empty text
// under its key.
Dictionary loadDictionary(const QString &resource)
{
    QFile file(resource);
    Dictionary dictionary;
    if (!file.open(QIODevice::ReadOnly))
        return dictionary;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        dictionary.insert(it.key(), it.value().toString());
    return dictionary;
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest digits that read back the same, never in exponent form: 1.5, 62 for 62.0, 1000000.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

// The text is kept as pieces so that a later value never fills a brace pair that an earlier
// value brought in.
struct Piece {
    QString text;
    // True for text in which placeholders are still looked for; fillFirst() steps over the pieces
    // where it is false.
    bool fromDictionary;
};

// Splits the first dictionary piece that holds the placeholder into head, value and tail. With "Hi
// {a}, {b}" and a = "{b}", the pieces become "Hi ", "{b}" and ", {b}"; a later value for b then
// fills only the last one. A placeholder that is not found changes nothing.
void fillFirst(QList<Piece> &pieces, const QString &placeholder, const QString &value)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].fromDictionary)
            continue;
        const qsizetype at = pieces[i].text.indexOf(placeholder);
        if (at < 0)
            continue;
        const QString text = pieces[i].text;
        pieces[i].text = text.left(at);
        // Both inserts use the same index: the tail goes in first and the value then pushes it
        // back, giving head, value, tail.
        pieces.insert(i + 1, { text.mid(at + placeholder.size()), true });
        pieces.insert(i + 1, { value, false });
        return;
    }
}

} // namespace

QString isolated(const QString &text)
{
    constexpr char16_t firstStrongIsolate = u'\u2068';
    constexpr char16_t popDirectionalIsolate = u'\u2069';
    QString result;
    result.reserve(text.size() + 2);
    result += QChar(firstStrongIsolate);
    // Counts the isolates opened in the text and not yet closed. For "a", U+2069, "b", U+2067, "c"
    // the stray closer is dropped and the count ends at 1, so two closers are appended: one for
    // the inner isolate and one for the outer.
    int open = 0;
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++open;
            break;
        case QChar::DirPDI:
            if (open == 0)
                continue; // it would close the isolate around the whole text
            --open;
            break;
        default:
            break;
        }
        result += c;
    }
    // An isolate closes every embedding and override opened inside it.
    result += QString(open + 1, QChar(popDirectionalIsolate));
    return result;
}

const QHash<QString, Dictionary> &DictionaryTable::all() const
{
    // Built on the first call and unchanged afterwards, so the pointers that find() hands out stay
    // valid.
    static const QHash<QString, Dictionary> all {
        { QStringLiteral("en"), loadDictionary(QStringLiteral(":/assets/i18n/en.json")) },
        { QStringLiteral("de"), loadDictionary(QStringLiteral(":/assets/i18n/de.json")) },
    };
    return all;
}

const Dictionary *DictionaryTable::find(const QString &language) const
{
    const auto it = all().constFind(language);
    return it == all().constEnd() ? nullptr : &it.value();
}

QString translate(const QString &key, const QString &language, const TranslationValues &values)
{
    return translateIn(DICTIONARIES.all(), key, language, values);
}

QString translateIn(const QHash<QString, Dictionary> &dictionaries, const QString &key, const QString &language,
    const TranslationValues &values)
{
    QString text = key;
    const auto chosen = dictionaries.constFind(language);
    const auto english = dictionaries.constFind(QStringLiteral("en"));
    if (chosen != dictionaries.constEnd() && chosen->contains(key))
        text = chosen->value(key);
    else if (english != dictionaries.constEnd() && english->contains(key))
        text = english->value(key);
    // Without values the text is returned as it stands, its {name} placeholders included.
    if (values.isEmpty())
        return text;

    QList<Piece> pieces { { text, true } };
    // A name listed twice fills two occurrences in turn: "{n} of {n}" with n = 1 and n = 2 gives
    // "1 of 2".
    for (const auto &[name, value] : values)
        fillFirst(pieces, QLatin1Char('{') + name + QLatin1Char('}'), valueText(value));
    QString result;
    for (const Piece &piece : pieces)
        result += piece.text;
    return result;
}

// A language offered here also needs its entry in DictionaryTable::all(); without one its texts
// would appear in English.
const QList<LanguageOption> LANGUAGE_OPTIONS = {
    { QStringLiteral("en"), QStringLiteral("English") },
    { QStringLiteral("de"), QStringLiteral("Deutsch") },
};

QString Translator::operator()(const QString &key, const TranslationValues &values) const
{
    return translate(key, m_state->language(), values);
}

QString Translator::language() const
{
    return m_state->language();
}

void Translator::bind(QObject *context, std::function<void()> retranslate) const
{
    retranslate();
    QObject::connect(m_state, &storage::AppState::languageChanged, context, retranslate);
}

void followLanguageWithQtTexts(const storage::AppState &state, QObject *context)
{
    auto *translator = new QTranslator(context);
    const auto follow = [&state, translator] {
        // Removed first, so that a switch to English or a failed load leaves no earlier language's
        // Qt texts behind. Removing a translator that is not installed does no harm.
        QCoreApplication::removeTranslator(translator);
        const QString language = state.language();
        // English is Qt's own language; a language without a dictionary shows English texts, Qt's too.
        if (language != QLatin1String("en") && DICTIONARIES.find(language)
            && translator->load(
                QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    };
    follow();
    // The translator is the receiver, so the connection ends with it and the lambda never uses a
    // deleted pointer.
    QObject::connect(&state, &storage::AppState::languageChanged, translator, follow);
}

} // namespace lumbra::ui
