/*
 * Checks the translation dictionaries and the lookup that reads them. The key lists below are the
 * reference: both shipped dictionaries must hold exactly these keys in this order, and the keys
 * found in the program's sources must exist in both languages. Lookup is tested on the shipped
 * texts, while fallback and placeholder rules that those texts cannot show go through
 * translateIn() with small dictionaries made in the test. Adding a key means adding it to both
 * dictionary files and, at the same position, to the lists here.
 */
#include "ui/i18n.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using lumbra::ui::Dictionary;
using lumbra::ui::translate;
using lumbra::ui::TranslationValues;

// Lets QTest carry the type in a QVariant, as addColumn() and QFETCH do. The macro has to stand
// outside any namespace and before the first such use.
Q_DECLARE_METATYPE(TranslationValues)

namespace {

// Every key the screens use, grouped and ordered as the dictionaries hold them.
const QStringList KEYS = {
    "common.offline",
    "common.settings",
    "common.logout",
    "common.loading",
    "common.retry",
    "common.done",
    "common.back",
    "common.cancel",
    "logout.title",
    "logout.description",
    "logout.clearCache",
    "logout.clearCacheHint",
    "logout.confirm",
    "data.title",
    "data.deleteAll",
    "data.deleteTitle",
    "data.deleteDescription",
    "data.deleteWarning",
    "data.deleteConfirm",
    "data.deleting",
    "data.deleteFailed",
    "data.unknownError",
    "login.title",
    "login.subtitle",
    "login.platformUrl",
    "login.email",
    "login.password",
    "login.mfaCode",
    "login.mfaHint",
    "login.button",
    "login.buttonMfa",
    "login.errorPlatformUrl",
    "login.errorCredentials",
    "login.errorScheme",
    "login.errorNotAddress",
    "events.title",
    "events.subtitle",
    "events.showPast",
    "events.showUpcoming",
    "events.noEvents",
    "events.loadMore",
    "events.offlineCached",
    "events.count",
    "participants.count",
    "participants.searchPlaceholder",
    "participants.badgePreview",
    "participants.print",
    "participants.closePreview",
    "participants.manualBadge",
    "participants.scanToPrint",
    "participants.scanning",
    "participants.scanOffline",
    "participants.scanToPrintHint",
    "participants.scanningBanner",
    "participants.printingBadge",
    "participants.notStored",
    "participants.ticketCount",
    "participants.ticketOf",
    "participants.ticketOfCount",
    "participants.scanTypes",
    "participants.scanTypesAll",
    "participants.scanTypesOnly",
    "participants.scanTypesBanner",
    "participants.scanUnknown",
    "participants.scanChooseOne",
    "manualBadge.title",
    "manualBadge.description",
    "manualBadge.firstName",
    "manualBadge.lastName",
    "manualBadge.position",
    "manualBadge.organization",
    "manualBadge.printButton",
    "settings.title",
    "settings.subtitle",
    "settings.template",
    "settings.elements",
    "settings.dateFormat",
    "settings.preview",
    "settings.printer",
    "settings.printers",
    "settings.printersHint",
    "settings.sameNameWarning",
    "settings.noPrinters",
    "settings.noPrinterSelected",
    "settings.notConnected",
    "settings.orphanSingle",
    "settings.orphanMultiple",
    "settings.strategy",
    "settings.strategyHint",
    "settings.roundRobin",
    "settings.roundRobinDesc",
    "settings.duplicate",
    "settings.duplicateDesc",
    "settings.labelSizeCustom",
    "settings.labelWidth",
    "settings.labelHeight",
    "settings.copies",
    "settings.blackAndWhite",
    "settings.rotate",
    "settings.downloadCert",
    "settings.certDownloaded",
    "settings.savedTo",
    "settings.rerunWizard",
    "settings.documentation",
    "settings.qzConnected",
    "settings.qzNotDetected",
    "settings.personalizationHint",
    "settings.language",
    "label.title",
    "label.type",
    "label.dieCut",
    "label.dieCutDesc",
    "label.continuous",
    "label.continuousDesc",
    "label.size",
    "label.tapeWidth",
    "label.length",
    "label.lengthAuto",
    "label.lengthHint",
    "label.sizeMinimum",
    "label.notOnCompact",
    "label.summaryDieCut",
    "label.summaryContinuous",
    "label.layoutPortrait",
    "label.layoutCompact",
    "config.showProfilePicture",
    "config.showPosition",
    "config.showCompanyName",
    "config.showCompanyLogo",
    "config.showCompanyType",
    "config.showEmail",
    "config.showEventLogo",
    "config.showEventName",
    "config.showEventDate",
    "config.showQrCode",
    "onboarding.step1Title",
    "onboarding.step1Subtitle",
    "onboarding.step1Desc",
    "onboarding.downloadQz",
    "onboarding.qzInfo",
    "onboarding.alreadyInstalled",
    "onboarding.continueCert",
    "onboarding.skipSystem",
    "onboarding.step2Title",
    "onboarding.step2Subtitle",
    "onboarding.step2Desc",
    "onboarding.certStep1Download",
    "onboarding.certStep1Done",
    "onboarding.certStep2",
    "onboarding.certStep3",
    "onboarding.certStep4",
    "onboarding.certStep5",
    "onboarding.certStep6",
    "onboarding.testConnection",
    "onboarding.testing",
    "onboarding.connected",
    "onboarding.notDetected",
    "onboarding.notTested",
    "onboarding.retryConnection",
    "onboarding.connectionHint",
    "onboarding.continuePrinter",
    "onboarding.skipPrinterSetup",
    "onboarding.skipLater",
    "onboarding.step3Title",
    "onboarding.step3Subtitle",
    "onboarding.step3Desc",
    "onboarding.loadingPrinters",
    "onboarding.noPrinters",
    "onboarding.sameNameWarning",
    "onboarding.saveFinish",
    "onboarding.finish",
    "onboarding.skipPrinters",
    "update.title",
    "update.description",
    "update.currentVersion",
    "update.minimumVersion",
    "update.latestVersion",
    "update.download",
    "update.downloadHint",
    "update.contactHint",
    "update.checkAgain",
    "update.checking",
    "installation.title",
    "installation.notFound",
    "installation.unreadable",
    "installation.example",
    "installation.manual",
    "installation.quit",
};

// The print journal's texts, after the others.
const QStringList PRINT_KEYS = {
    "prints.history",
    "prints.printedCount",
    "prints.printedChip",
    "prints.failedChip",
    "prints.againQuestion",
    "prints.printAgain",
    "prints.printedNotice",
    "prints.viewerNotice",
    "prints.failedNotice",
    "prints.unavailable",
    "prints.viewer",
    "prints.filterLabel",
    "prints.filterAll",
    "prints.filterNotPrinted",
    "prints.filterPrinted",
    "prints.filterFailed",
    "prints.sourceList",
    "prints.sourcePanel",
    "prints.sourceCustom",
    "prints.sourceScan",
    "prints.sourceReprint",
    "prints.sourceBulk",
    "prints.outcomePending",
    "prints.outcomeSent",
    "prints.outcomeFailed",
    "prints.outcomeUnknown",
    "prints.outcomeSkipped",
    "prints.skippedTicketType",
    "prints.historyTitle",
    "prints.historySearch",
    "prints.historyEmpty",
    "prints.closeHistory",
    "prints.exportCsv",
    "prints.exported",
    "prints.exportFailed",
    "prints.reprint",
    "prints.columnTime",
    "prints.columnName",
    "prints.columnSource",
    "prints.columnPrinter",
    "prints.columnOutcome",
};

// Scan-to-print's catch-up, resume and reach texts.
const QStringList SCAN_KEYS = {
    "scan.failing",
    "scan.resume",
    "scan.resumeButton",
    "scan.catchUpTitle",
    "scan.catchUpQuestion",
    "scan.catchUpPrint",
    "scan.catchUpSkip",
    "scan.sessionStopped",
};

// The order of the parts is the order expected in the dictionary files. Constants in one source
// file are initialised from top to bottom, so the three lists must stay above this line.
const QStringList ALL_KEYS = KEYS + PRINT_KEYS + SCAN_KEYS;

// Names a text from KEYS may use in braces. A new placeholder has to be added here as well, or
// placeholdersAgreeBetweenLanguages() fails with the key and the name, which also catches a
// misspelling made in both languages.
const QSet<QString> PLACEHOLDER_NAMES = { "count", "total", "name", "index", "message", "path", "version", "width",
    "height", "layout", "auto", "time", "types", "code" };
const QSet<QString> PRINT_PLACEHOLDER_NAMES = PLACEHOLDER_NAMES + QSet<QString> { "time", "printer" };

// Returns the sorted names, so texts that use the same placeholders in a different order compare
// equal. Repeats are kept: "{name} and {name}" gives two entries and would not match a translation
// that uses the name once.
QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression braces(QStringLiteral("\\{(\\w+)\\}"));
    QStringList names;
    for (const auto &match : braces.globalMatch(text))
        names.append(match.captured(1));
    names.sort();
    return names;
}

// Key order as written in the file; a parsed JSON object would sort it.
QStringList keysInFileOrder(const QString &resource)
{
    QFile file(resource);
    // An unreadable resource gives an empty list, which then fails the comparison with ALL_KEYS in
    // the calling test.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Matches a member that starts its line with an indent of exactly two spaces, so the
    // dictionaries must keep one member per line in that form. With the multiline option, ^
    // matches at the start of each line and not just at the start of the file.
    static const QRegularExpression member(QStringLiteral("^  \"([^\"]+)\": "), QRegularExpression::MultilineOption);
    QStringList keys;
    for (const auto &match : member.globalMatch(QString::fromUtf8(file.readAll())))
        keys.append(match.captured(1));
    return keys;
}

} // namespace

// The tests share no state and can run in any order. Where a test has a partner ending in _data,
// QTest calls it once for each row defined there, and the QFETCH names and types must match the
// columns.
class TestI18n : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dictionariesHoldTheKeyList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }

    // Compares the keys twice, since the two checks find different mistakes: the parsed dictionary
    // shows which keys can be looked up, and the raw file shows how they are written.
    void dictionariesHoldTheKeyList()
    {
        QFETCH(QString, language);
        const Dictionary *dictionary = lumbra::ui::DICTIONARIES.find(language);
        QVERIFY(dictionary);
        // Sets ignore order, so a failure here means a key too many or too few and not a misplaced
        // one.
        QCOMPARE(QSet<QString>(dictionary->keyBegin(), dictionary->keyEnd()),
            QSet<QString>(ALL_KEYS.begin(), ALL_KEYS.end()));
        // Besides the order, this finds a key written twice. Parsing keeps one value per key and
        // hides the repeat, while the list read from the file has both entries.
        QCOMPARE(keysInFileOrder(QStringLiteral(":/assets/i18n/%1.json").arg(language)), ALL_KEYS);
        // An empty text would still count as present in the checks above and would leave a blank
        // label on the screen.
        for (const QString &key : ALL_KEYS)
            QVERIFY2(!dictionary->value(key).isEmpty(), qPrintable(key));
    }

    // Every key the program looks up is in both dictionaries: each text literal of the form
    // "group.item" in src/ whose group is a dictionary group.
    void everyKeyUsedInTheSourcesExists()
    {
        const Dictionary *en = lumbra::ui::DICTIONARIES.find(QStringLiteral("en"));
        const Dictionary *de = lumbra::ui::DICTIONARIES.find(QStringLiteral("de"));
        QVERIFY(en && de);
        QSet<QString> groups;
        // Takes the part before the dot as the group, so "events.count" gives "events". Deriving
        // the groups from the dictionary means that a new group is covered without a change here.
        for (auto it = en->keyBegin(); it != en->keyEnd(); ++it)
            groups.insert(it->section(u'.', 0, 0));
        // Matches a complete literal of two parts: "events.count" fits, while a longer sentence or
        // a name with a second dot does not. Keys put together at run time cannot be found this
        // way.
        static const QRegularExpression literal(QStringLiteral("\"([a-z][A-Za-z]*)\\.([A-Za-z][A-Za-z0-9]*)\""));
        QSet<QString> used;
        QStringList missing;
        // The source folder is compiled in through LUMBRA_SOURCE_DIR, so this test needs the
        // sources in that place when it runs.
        QDirIterator files(QStringLiteral(LUMBRA_SOURCE_DIR "/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto &match : literal.globalMatch(text)) {
                // File names ("onboarding.json") share the shape.
                static const QStringList extensions { "json", "db", "pdf", "png", "svg", "crt", "pem", "qm" };
                // A literal such as "settings.json" has a known group but is a file name. The
                // price is that no key may have one of these extensions as its item, because it
                // would be skipped here.
                if (!groups.contains(match.captured(1)) || extensions.contains(match.captured(2)))
                    continue;
                const QString key = match.captured(1) + u'.' + match.captured(2);
                used.insert(key);
                // Collected with the file name instead of failing at once, so a single run reports
                // all of the missing keys. Absence from either language is enough to be listed.
                if (!en->contains(key) || !de->contains(key))
                    missing << files.fileName() + QStringLiteral(": ") + key;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // The scan reads the sources: keys of a screen, a dialog and the element switches are among them.
        for (const char *key : { "settings.title", "data.deleteFailed", "config.showCompanyName" })
            QVERIFY2(used.contains(QString::fromLatin1(key)), key);
    }

    // A placeholder left out of a translation would lose its value, and one with a different name
    // would stay on screen in braces. Comparing the sorted names of both texts finds either case.
    void placeholdersAgreeBetweenLanguages()
    {
        const Dictionary *en = lumbra::ui::DICTIONARIES.find(QStringLiteral("en"));
        const Dictionary *de = lumbra::ui::DICTIONARIES.find(QStringLiteral("de"));
        QVERIFY(en && de);
        for (const QString &key : KEYS) {
            const QStringList names = placeholdersOf(en->value(key));
            // Word order may differ between the languages, so "{count} of {total}" agrees with a
            // translation that names the total first.
            QVERIFY2(names == placeholdersOf(de->value(key)), qPrintable(key));
            for (const QString &name : names)
                QVERIFY2(PLACEHOLDER_NAMES.contains(name), qPrintable(key + QLatin1Char(' ') + name));
        }
    }

    // Holds the exact wording of the listed texts in both languages, with the braces still in
    // place because the lookup is made without values. A deliberate change of wording has to be
    // repeated here.
    void textsWithPlaceholders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // The key also serves as the row's name, so a failure names the text at once. The
        // conversion from UTF-8 is spelled out because many texts contain umlauts, dashes or
        // multiplication signs.
        const auto row = [](const char *key, const char *english, const char *german) {
            QTest::newRow(key) << QString::fromUtf8(key) << QString::fromUtf8(english) << QString::fromUtf8(german);
        };
        row("events.count", "{count} of {total} events", "{count} von {total} Events");
        row("participants.count", "{count} participants", "{count} Teilnehmer");
        row("participants.ticketCount", "{count} tickets", "{count} Tickets");
        row("participants.ticketOf", "Ticket of {name}", "Ticket von {name}");
        row("participants.ticketOfCount", "Ticket {index}/{total}", "Ticket {index}/{total}");
        row("participants.scanTypesBanner", "Printing {types} tickets only",
            "Es werden nur Tickets der Art {types} gedruckt");
        row("participants.scanUnknown", "No participant for '{code}'", "Kein Teilnehmer für „{code}“");
        row("participants.scanChooseOne", "{count} matches — choose one", "{count} Treffer — bitte einen auswählen");
        row("participants.printingBadge", "Printing badge for {name}", "Badge wird gedruckt für {name}");
        row("participants.notStored", "The offline copy could not be updated",
            "Die Offline-Kopie konnte nicht aktualisiert werden");
        row("data.deleteFailed", "Could not delete local data: {message}",
            "Lokale Daten konnten nicht gelöscht werden: {message}");
        row("settings.savedTo", "Saved to: {path}", "Gespeichert unter: {path}");
        row("settings.orphanMultiple",
            "{count} selected printers are no longer connected and will be skipped while printing. Uncheck to "
            "remove from the list.",
            "{count} ausgewählte Drucker sind nicht mehr verbunden und werden beim Drucken übersprungen. Abwählen, "
            "um sie aus der Liste zu entfernen.");
        row("label.lengthHint", "Each badge is cut at this length. Leave empty for automatic (≈ {auto} mm).",
            "Jedes Badge wird auf diese Länge geschnitten. Leer lassen für automatisch (≈ {auto} mm).");
        row("label.summaryDieCut", "{width} × {height} mm die-cut label · {layout}",
            "{width} × {height} mm Stanzetikett · {layout}");
        row("label.summaryContinuous", "{width} mm tape, cut at {height} mm · {layout}",
            "{width} mm Band, geschnitten auf {height} mm · {layout}");
        row("update.currentVersion", "Installed version: {version}", "Installierte Version: {version}");
        row("update.minimumVersion", "Minimum required version: {version}",
            "Mindestens erforderliche Version: {version}");
        row("update.latestVersion", "Latest version: {version}", "Neueste Version: {version}");
    }

    // Calls translate() without values, which must return the stored text unchanged and not blank
    // out its placeholders.
    void textsWithPlaceholders()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(translate(key, QStringLiteral("en")), english);
        QCOMPARE(translate(key, QStringLiteral("de")), german);
    }

    // Covers the lookup when the language or the key is not known. An unknown language reads
    // English, and an unknown key comes back as it is, so a mistake shows up as a readable key
    // instead of an empty label.
    void lookupFallsBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "events.loadMore"
                                 << "en"
                                 << "Load more";
        QTest::newRow("german") << "events.loadMore"
                                << "de"
                                << "Mehr laden";
        // The null QString stands for "no language given": lookupFallsBack() then calls
        // translate() with the key alone and so tests its default argument.
        QTest::newRow("default language is english") << "events.loadMore" << QString() << "Load more";
        QTest::newRow("other stored code reads english") << "events.loadMore"
                                                         << "fr"
                                                         << "Load more";
        // Language codes are compared with regard to case. "DE" is therefore an unknown code and
        // gives the English text, not the German one.
        QTest::newRow("upper-case code is another code") << "events.loadMore"
                                                         << "DE"
                                                         << "Load more";
        QTest::newRow("product name in both") << "login.title"
                                              << "de"
                                              << "Lumbra";
        QTest::newRow("unknown key english") << "events.nothing"
                                             << "en"
                                             << "events.nothing";
        // The key is missing in English too, so the fallback from German ends with the key itself.
        QTest::newRow("unknown key german") << "events.nothing"
                                            << "de"
                                            << "events.nothing";
        QTest::newRow("typographic characters kept") << "settings.labelSizeCustom"
                                                     << "en"
                                                     << "Custom…";
    }

    void lookupFallsBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Tests for null and not for empty, because only a null string marks the row that leaves
        // the language out.
        QCOMPARE(language.isNull() ? translate(key) : translate(key, language), expected);
    }

    // The shipped dictionaries have the same keys, so a gap in the German one can be shown only
    // with dictionaries made for the test. The three lookups cover a key in English alone, one in
    // both languages and one in neither.
    void keyMissingInGermanReadsEnglish()
    {
        const QHash<QString, Dictionary> dictionaries {
            { QStringLiteral("en"), { { "a.only", "English only" }, { "a.both", "Both" } } },
            { QStringLiteral("de"), { { "a.both", "Beide" } } },
        };
        QCOMPARE(lumbra::ui::translateIn(dictionaries, QStringLiteral("a.only"), QStringLiteral("de")),
            QStringLiteral("English only"));
        QCOMPARE(lumbra::ui::translateIn(dictionaries, QStringLiteral("a.both"), QStringLiteral("de")),
            QStringLiteral("Beide"));
        QCOMPARE(lumbra::ui::translateIn(dictionaries, QStringLiteral("a.none"), QStringLiteral("de")),
            QStringLiteral("a.none"));
    }

    // Sets out how values are put into a text. Values form an ordered list of name and value pairs
    // in which a name may occur more than once.
    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TranslationValues>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text value") << "Ticket of {name}" << TranslationValues { { "name", "Ada Lovelace" } }
                                    << "Ticket of Ada Lovelace";
        QTest::newRow("whole number") << "{auto} mm" << TranslationValues { { "auto", 62 } } << "62 mm";
        QTest::newRow("fraction") << "{auto} mm" << TranslationValues { { "auto", 1.5 } } << "1.5 mm";
        // A double without a fraction is written like a whole number, so 99.0 gives "99" and not
        // "99.0".
        QTest::newRow("whole double plain") << "{auto} mm" << TranslationValues { { "auto", 99.0 } } << "99 mm";
        // Qt's default number format has six significant digits and would write this value as
        // 1e+06, so the conversion cannot rely on it.
        QTest::newRow("round double without exponent")
            << "{count}" << TranslationValues { { "count", 1000000.0 } } << "1000000";
        QTest::newRow("small fraction without exponent")
            << "{auto}" << TranslationValues { { "auto", 0.0001 } } << "0.0001";
        QTest::newRow("negative") << "{auto}" << TranslationValues { { "auto", -3 } } << "-3";
        // One pair fills one place. The second {name} stays in braces because no further pair is
        // left for it.
        QTest::newRow("only first occurrence")
            << "{name} and {name}" << TranslationValues { { "name", "X" } } << "X and {name}";
        // The pairs are used in order, each for the next open place of its name: X takes the first
        // {name} and Y the second.
        QTest::newRow("same name twice fills both")
            << "{name} and {name}" << TranslationValues { { "name", "X" }, { "name", "Y" } } << "X and Y";
        // A placeholder without a value stays visible in its braces, so an omission in the calling
        // code can be noticed on screen.
        QTest::newRow("missing value keeps braces")
            << "{count} of {total}" << TranslationValues { { "count", 3 } } << "3 of {total}";
        QTest::newRow("no values keeps braces") << "{count} of {total}" << TranslationValues {} << "{count} of {total}";
        QTest::newRow("value for absent name ignored") << "Plain" << TranslationValues { { "name", "X" } } << "Plain";
        // Values are matched by name and not by position. The total is given first here and still
        // lands in second place.
        QTest::newRow("order of values free")
            << "{count} of {total}" << TranslationValues { { "total", 30 }, { "count", 25 } } << "25 of 30";
        // Sequences that have a meaning in regular expression replacements or in QString::arg()
        // must come through as plain text, since names come from outside and may contain anything.
        QTest::newRow("replacement patterns literal")
            << "[{name}]" << TranslationValues { { "name", "$& $1 $$ \\1 %1 %n" } } << "[$& $1 $$ \\1 %1 %n]";
        // An inserted value is not searched again. The name becomes the text "{total}", and the 7
        // must still go to the placeholder of the original text. Replacing the first match in the
        // result so far would give "7: {total}" instead.
        QTest::newRow("braces in a value stay")
            << "{name}: {total}" << TranslationValues { { "name", "{total}" }, { "total", 7 } } << "{total}: 7";
        // An empty value counts as given: the braces disappear, unlike for a value that is
        // missing.
        QTest::newRow("empty value") << "<{name}>" << TranslationValues { { "name", "" } } << "<>";
        QTest::newRow("unicode value") << "{name}" << TranslationValues { { "name", "Jörg — Ünal" } } << "Jörg — Ünal";
    }

    // Each text is placed in a dictionary of its own under a single English key, so the rows
    // depend on the replacement rules and not on any shipped wording.
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(TranslationValues, values);
        QFETCH(QString, expected);
        const QHash<QString, Dictionary> dictionaries { { QStringLiteral("en"), { { "t.text", text } } } };
        QCOMPARE(
            lumbra::ui::translateIn(dictionaries, QStringLiteral("t.text"), QStringLiteral("en"), values), expected);
    }

    // Joins lookup and replacement on the shipped texts. For "sv", which has no dictionary, the
    // English text is chosen first and the values are then filled in as usual.
    void eventCount()
    {
        const TranslationValues values { { "count", 25 }, { "total", 30 } };
        QCOMPARE(
            translate(QStringLiteral("events.count"), QStringLiteral("en"), values), QStringLiteral("25 of 30 events"));
        QCOMPARE(translate(QStringLiteral("events.count"), QStringLiteral("de"), values),
            QStringLiteral("25 von 30 Events"));
        QCOMPARE(
            translate(QStringLiteral("events.count"), QStringLiteral("sv"), values), QStringLiteral("25 of 30 events"));
    }

    // Fixes the order and the labels of the language choice. Each language is named in its own
    // language, and the values are the codes that translate() takes. The size is compared first,
    // and a failure there returns before an index could run past the end.
    void languageOptions()
    {
        QCOMPARE(lumbra::ui::LANGUAGE_OPTIONS.size(), 2);
        QCOMPARE(lumbra::ui::LANGUAGE_OPTIONS[0].value, QStringLiteral("en"));
        QCOMPARE(lumbra::ui::LANGUAGE_OPTIONS[0].label, QStringLiteral("English"));
        QCOMPARE(lumbra::ui::LANGUAGE_OPTIONS[1].value, QStringLiteral("de"));
        QCOMPARE(lumbra::ui::LANGUAGE_OPTIONS[1].label, QStringLiteral("Deutsch"));
    }
};

// Runs the tests with a QCoreApplication, so no display or window system is needed. A test that
// creates widgets cannot be added here without changing this line.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
