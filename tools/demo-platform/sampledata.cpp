/*
 * Makes up the sample events, participants and tickets as JSON and draws the pictures they refer
 * to. generateDemoData() first lists the planned events, then fills each with people and tickets,
 * and finally sorts the events by start. It writes only picture addresses; demoImage() later draws
 * a picture from the name in such an address, so nothing has to be stored between the two. One
 * seeded generator feeds all the data, so adding, removing or moving a draw changes everything
 * drawn after it.
 */
#include "sampledata.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace lumbra::demo {

namespace {

// The tables hold UTF-8 text and have to be read with QString::fromUtf8(). Accents, apostrophes,
// spaces and long entries are included so that badges meet them. Adding or reordering entries
// changes who a given seed produces.
const char *const FIRST_NAMES[] = { "Anna", "Jürgen", "Zoë", "Søren", "Lena", "Mehmet", "Chiara", "Tomasz", "Aiko",
    "Lucas", "Émilie", "Jonas", "Fatima", "Niklas", "Olga", "Paul", "Ingrid", "Rafael", "Mia", "Kwame", "Sofia",
    "Henrik", "Leonie", "Dmitri", "Hannah", "Arjun", "Clara" };
const char *const LAST_NAMES[] = { "Müller", "Schmidt", "Nakamura", "O'Connor", "Kowalski", "Andersson", "Rossi",
    "Yilmaz", "Dubois", "Becker", "Haddad", "Fischer", "Novak", "García", "Lindqvist", "Wagner", "Okafor", "Petrov",
    "Schneider", "Hoffmann", "Bianchi", "Weber-Kleinschmidt", "Tanaka", "Jensen", "Richter", "Van der Berg" };
const char *const POSITIONS[] = { "Chief Executive Officer", "Head of Innovation", "Software Engineer",
    "Product Manager", "Investment Manager", "Research Fellow", "Founder", "Marketing Lead",
    "Head of Partnerships and Strategic Business Development", "Student", "Program Director", "Data Scientist" };

// One row of the company table; a participant gets a copy of its values as a JSON object.
struct Company {
    int id;
    const char *name;
    // With 0 the type key is left out of the JSON altogether, and typeName is not used.
    int typeId; // 0: no type
    const char *typeName;
    bool logo;
};

// The id is also part of the logo address, as in logo/company-3.png, and the logo is drawn from
// that name. A company therefore has the same logo for each of its people, and changing an id
// changes the picture.
const Company COMPANIES[] = {
    { 1, "Acme Corporation", 2, "Corporate", true },
    { 2, "Lichtwerk Labs", 1, "Startup", true },
    { 3, "Nordlicht Ventures", 4, "Investor", true },
    { 4, "Institut für Angewandte Forschung", 3, "Research", false },
    { 5, "Launchpad Accelerator", 5, "Incubator & Accelerator", true },
    { 6, "Stadtwerke Beispielstadt", 6, "Public Institution", true },
    { 7, "Green Future e.V.", 7, "NGO", false },
    { 8, "Pixel & Parcel GmbH", 1, "Startup", true },
    { 9, "Meridian Capital Partners International Holding", 4, "Investor", true },
    { 10, "Freelance", 0, "", false },
    { 11, "Kaffeerösterei Morgenrot", 9, "Other", true },
    { 12, "Universität Musterstadt", 3, "Research", true },
    { 13, "Quantum Leap Robotics", 1, "Startup", false },
    { 14, "Ministerium für Digitales", 6, "Public Institution", false },
};

// The position decides the type id sent with a ticket, counted from 1: "VIP" at index 1 has id 2.
// New types belong at the end if the existing ids are to stay.
const char *const TICKET_TYPES[] = { "Standard", "VIP", "Speaker", "Student", "Exhibitor" };

// Guests of the large event whose names are in other scripts, so that their badges can be tried.
struct InternationalGuest {
    const char *firstName;
    const char *lastName;
    const char *position;
    const char *company;
};

const InternationalGuest INTERNATIONAL_GUESTS[] = {
    { "小明", "王", "首席技术官", "北京星辰科技有限公司" },
    { "さくら", "山田", "プロダクトマネージャー", "株式会社みらい研究所" },
    { "민준", "김", "소프트웨어 엔지니어", "서울 로보틱스 주식회사" },
    { "محمد", "عبد الله", "مهندس برمجيات", "شركة الأفق للتقنية" },
    { "דוד", "כהן", "מנהל מוצר", "אופק טכנולוגיות" },
    { "अर्जुन", "शर्मा", "वरिष्ठ अभियंता", "भारत नवाचार प्रयोगशाला" },
    { "สมชาย", "ใจดี", "ผู้จัดการฝ่ายขาย", "บริษัท สยามเทค จำกัด" },
    { "Dr. محمد", "Ali", "Head of Partnerships", "Meridel Group" },
};

// The last drawn participants of the large event become the guests: their records keep everything
// else (ids, tickets, pictures), so the rest of the sample data stays as the seed makes it.
void welcomeInternationalGuests(QJsonArray &participants)
{
    const qsizetype count = qsizetype(std::size(INTERNATIONAL_GUESTS));
    // With 8 guests, fewer than 16 participants are left as they are, so guests never make up more
    // than half of the list.
    if (participants.size() < 2 * count)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        // Counts from the end: with 2400 participants the guests take the indexes 2392 to 2399.
        const qsizetype at = participants.size() - count + i;
        const InternationalGuest &guest = INTERNATIONAL_GUESTS[i];
        // This is a copy, as are the company and tickets below, so each changed value has to be
        // put back into its parent to take effect.
        QJsonObject person = participants.at(at).toObject();
        person.insert(QStringLiteral("firstName"), QString::fromUtf8(guest.firstName));
        person.insert(QStringLiteral("lastName"), QString::fromUtf8(guest.lastName));
        person.insert(QStringLiteral("position"), QString::fromUtf8(guest.position));
        // The old address was made from the replaced name. The id keeps the new one unique.
        person.insert(QStringLiteral("email"),
            QStringLiteral("guest.%1@example.com").arg(person.value(QStringLiteral("id")).toInt()));
        // Someone drawn without a company yields an empty object here and ends up with a company
        // that has only a name.
        QJsonObject company = person.value(QStringLiteral("company")).toObject();
        company.insert(QStringLiteral("name"), QString::fromUtf8(guest.company));
        person.insert(QStringLiteral("company"), company);
        // A ticket's own name would print instead of the guest's.
        QJsonArray tickets = person.value(QStringLiteral("tickets")).toArray();
        for (qsizetype t = 0; t < tickets.size(); ++t) {
            QJsonObject ticket = tickets.at(t).toObject();
            ticket.remove(QStringLiteral("name"));
            tickets.replace(t, ticket);
        }
        // A missing tickets key stays missing; it is one of the cases the sample data contains.
        if (person.contains(QStringLiteral("tickets")))
            person.insert(QStringLiteral("tickets"), tickets);
        participants.replace(at, person);
    }
}

// Gives text such as 2026-06-15T08:00:00.000Z, with milliseconds, unlike withOffset().
QString utc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The offset is one hour all year round, so 09:00 UTC always becomes 10:00:00+01:00. The sort in
// generateDemoData() relies on this common offset.
QString withOffset(const QDateTime &time)
{
    // Central European time, as a platform in that zone would send it.
    return time.toOffsetFromUtc(3600).toString(Qt::ISODate);
}

// Takes one number from the generator and returns a reference into the table itself. The size
// comes from the array type, so it can't be called with a pointer.
template<typename T, size_t N> const T &pick(QRandomGenerator &random, const T (&items)[N])
{
    return items[random.bounded(int(N))];
}

// The draw lies between 0 and 99, so 0 percent never succeeds and 100 always does. A number is
// drawn in either case, which keeps the sequence independent of the percentage.
bool chance(QRandomGenerator &random, int percent)
{
    return random.bounded(100) < percent;
}

// What is decided about an event before its JSON is built. The lists in generateDemoData() fill it
// by position, so the order of the fields matters.
struct EventPlan {
    // A number or a string, since the data contains both kinds of id.
    QJsonValue id;
    QString name; // empty: only a title
    QString title;
    // Days from the current UTC date; negative for past events. startHour is in UTC too.
    int dayOffset;
    int startHour;
    int hours;
    bool dateFieldsOnly; // startDate/endDate instead of startTime/endTime
    bool image;
    bool logo;
    QString color; // empty: no colors; "-" : colors without mainColor
    QString location;
    int participants;
    // Puts the event id into DemoData::attendeeEvents; the event's JSON doesn't show it.
    bool attendeeOnly;
};

// FNV-1a over UTF-16 units, with unsigned multiplication that wraps on purpose. Qt's own qHash()
// may be seeded differently in each process, whereas this gives a name the same picture in every
// run.
quint32 nameHash(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Only the hue comes from the hash. Callers pass shifted hashes to get different hues from one
// name.
QColor colorFrom(quint32 hash, int saturation = 150, int value = 200)
{
    return QColor::fromHsv(int(hash % 360), saturation, value);
}

// The quality of 85 affects how a JPEG looks; a PNG stays lossless with it.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

// Paints from back to front: background, shoulders, face, hair. Each part takes its color from
// other bits of the hash, so similar names still give different people.
QImage avatar(quint32 hash)
{
    QImage image(256, 256, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 256);
    background.setColorAt(0, colorFrom(hash, 60, 240));
    background.setColorAt(1, colorFrom(hash, 90, 190));
    // Covers the whole image, whose pixels are uninitialized until then.
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFrom(hash >> 8, 120, 120));
    // Reaches down to y = 330 in an image 256 high, so only the upper part shows, as shoulders.
    painter.drawEllipse(QRectF(38, 170, 180, 160));
    // The ranges keep the face in skin tones: hue 20 to 34, saturation 90 to 169, value 150 to
    // 239.
    painter.setBrush(QColor::fromHsv(20 + int(hash % 15), 90 + int((hash >> 4) % 80), 150 + int((hash >> 12) % 90)));
    painter.drawEllipse(QRectF(78, 56, 100, 116));
    painter.setBrush(colorFrom(hash >> 16, 80, 60 + int((hash >> 20) % 100)));
    QPainterPath hair;
    hair.addEllipse(QRectF(72, 44, 112, 70));
    painter.drawPath(hair);
    return image;
}

// Draws a colored shape with three bars beside it in place of lettering. The background stays
// transparent, so the logo can lie on any color.
QImage logo(quint32 hash)
{
    QImage image(480, 160, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor main = colorFrom(hash, 180, 180);
    painter.setBrush(main);
    // The remainder picks circle, rounded square or triangle. As 360 is a multiple of 3, each hue
    // always comes with the same shape.
    switch (hash % 3) {
    case 0:
        painter.drawEllipse(QRectF(10, 10, 140, 140));
        break;
    case 1:
        painter.drawRoundedRect(QRectF(10, 10, 140, 140), 28, 28);
        break;
    default: {
        const QPointF triangle[] = { { 80, 8 }, { 152, 150 }, { 8, 150 } };
        painter.drawPolygon(triangle, 3);
    }
    }
    painter.setBrush(main.darker(160));
    // The bars get shorter downwards, each by a random-looking 0 to 39 pixels more: the first is
    // 241 to 280 wide, the last 121 to 160. They end at x = 460 at most, inside the image.
    for (int bar = 0; bar < 3; ++bar)
        painter.drawRoundedRect(QRectF(180, 30 + bar * 40, 280 - bar * 60 - int((hash >> (bar * 3)) % 40), 24), 8, 8);
    return image;
}

QImage eventPicture(quint32 hash)
{
    QImage image(960, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 960, 480);
    background.setColorAt(0, colorFrom(hash, 170, 150));
    background.setColorAt(1, colorFrom(hash >> 9, 170, 230));
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    // A generator of its own, seeded by the name, repeats the same bubbles on each request and
    // leaves the sequence of the sample data alone.
    QRandomGenerator random(hash);
    for (int i = 0; i < 14; ++i) {
        QColor bubble = Qt::white;
        bubble.setAlpha(30 + random.bounded(60));
        painter.setBrush(bubble);
        const int size = 40 + random.bounded(220);
        // The drawn point is the bubble's center, so bubbles may be cut off at the edges.
        painter.drawEllipse(QRectF(random.bounded(960) - size / 2, random.bounded(480) - size / 2, size, size));
    }
    return image;
}

} // namespace

// Makes number and string ids comparable: 1001 becomes "1001" and "2031" stays as it is. The
// result is the key for participants and attendee events and part of the picture addresses.
QString demoIdText(const QJsonValue &id)
{
    if (id.isString())
        return id.toString();
    return QString::number(id.toInteger());
}

// The origin must have no slash at its end, since "/media/" is appended. The same seed and options
// repeat the same people and choices; dates follow the day of now, and scans of the large event
// follow its exact time.
DemoData generateDemoData(const DemoDataOptions &options, const QString &origin, const QDateTime &now)
{
    QRandomGenerator random(options.seed);
    DemoData data;
    // The last three digits of the seed, padded with zeros: 20260615 gives 615 and 7 gives 007.
    // Seeds that differ by a multiple of 1000 share an id.
    data.appId = QStringLiteral("meridel-demo-%1").arg(options.seed % 1000, 3, 10, QLatin1Char('0'));
    data.accounts = { { QStringLiteral("organizer@example.com"), options.password, {} },
        { QStringLiteral("mfa@example.com"), options.password, options.mfaCode } };
    const QString media = origin + QStringLiteral("/media/");
    data.theme = QJsonObject {
        { QStringLiteral("id"), 3 },
        { QStringLiteral("name"), QStringLiteral("Meridel Demo") },
        { QStringLiteral("general"),
            QJsonObject { { QStringLiteral("mainColor"), QStringLiteral("#0f766e") },
                { QStringLiteral("fontFamily"), QStringLiteral("Inter") } } },
        { QStringLiteral("logos"),
            QJsonObject { { QStringLiteral("logo"), media + QStringLiteral("logo/platform.png") },
                { QStringLiteral("favicon"), media + QStringLiteral("logo/favicon.png") } } },
    };

    // These fixed events cover cases by hand: only a title, an id sent as a string, dates without
    // times, colors without a main color, no participants, attendee only. The large event comes
    // first, so its people have the ids from 5000 on, and changing its size changes the people
    // drawn for the events after it.
    QList<EventPlan> plans = {
        { 1001, QStringLiteral("Meridel Summit"), {}, 5, 9, 9, false, true, true, QStringLiteral("#7c3aed"),
            QStringLiteral("Messe Berlin, Hall 4"), options.largeEventSize, false },
        { 1002, {}, QStringLiteral("Founders Breakfast"), 1, 8, 2, false, false, false, {},
            QStringLiteral("Café Kranz, München"), 12, false },
        { QStringLiteral("2031"), QStringLiteral("Investor Day"), {}, 12, 13, 5, false, true, false,
            QStringLiteral("#e11d48"), {}, 40, false },
        // Tonight, running past midnight: upcoming at whatever hour of the day the platform starts.
        { 1004, QStringLiteral("Research Night"), QStringLiteral("Lange Nacht der Forschung"), 0, 18, 12, true, false,
            true, {}, QStringLiteral("Universität Musterstadt, Audimax"), 80, false },
        { 1005, QStringLiteral("Workshop: Badge Design"), {}, 20, 10, 3, false, false, false, QStringLiteral("-"), {},
            0, false },
        { 1006, QStringLiteral("Open House"), {}, 8, 16, 4, false, true, false, {}, QStringLiteral("Hafenstraße 12"), 5,
            true },
    };
    const char *const pastNames[] = { "Meetup", "Demo Day", "Hackathon", "Networking Evening", "Pitch Night",
        "Roundtable", "Summer Party", "Tech Talk" };
    for (int i = 0; i < 28; ++i) {
        EventPlan plan;
        // Ids 900 to 927, below those of the fixed events.
        plan.id = 900 + i;
        const QString base = QString::fromUtf8(pick(random, pastNames));
        // About 15 percent have no name and can be shown only by their title.
        plan.name = chance(random, 85) ? QStringLiteral("%1 #%2").arg(base).arg(i + 1) : QString();
        plan.title = QStringLiteral("%1 %2").arg(base).arg(i + 1);
        // Spreads the events about nine days apart: the first lies 7 to 11 days back, the second
        // 16 to 20. Even one that runs past midnight is over before today, and no two share a
        // start.
        plan.dayOffset = -(7 + i * 9 + random.bounded(5));
        plan.startHour = 9 + random.bounded(10);
        plan.hours = 2 + random.bounded(6);
        plan.dateFieldsOnly = chance(random, 15);
        plan.image = chance(random, 60);
        plan.logo = chance(random, 40);
        plan.color = chance(random, 50) ? QColor::fromHsv(random.bounded(360), 180, 190).name() : QString();
        // The upper bound is excluded, so rooms run from 1 to 39.
        plan.location
            = chance(random, 70) ? QStringLiteral("Room %1, Innovation Campus").arg(random.bounded(1, 40)) : QString();
        plan.participants = 3 + random.bounded(23);
        plan.attendeeOnly = chance(random, 10);
        plans.append(plan);
    }

    // Has to match the id of the first plan as demoIdText() writes it; scans and international
    // guests depend on the comparison.
    data.largeEventId = QStringLiteral("1001");
    const QDateTime today(now.toUTC().date(), QTime(0, 0), QTimeZone::utc());
    // Both counters run on across events, so person and ticket ids are unique on the whole
    // platform.
    int nextPersonId = 5000;
    int nextTicketId = 70000;
    QList<QJsonObject> events;
    for (const EventPlan &plan : plans) {
        const QString idText = demoIdText(plan.id);
        const QDateTime start = today.addDays(plan.dayOffset).addSecs(plan.startHour * 3600);
        const QDateTime end = start.addSecs(plan.hours * 3600);
        // startDate and endDate are set for every event, which the sort below needs; startTime and
        // endTime are added only for some.
        QJsonObject event { { QStringLiteral("id"), plan.id }, { QStringLiteral("title"), plan.title },
            { QStringLiteral("slug"), QStringLiteral("event-%1").arg(idText) },
            { QStringLiteral("description"), QStringLiteral("Sample event for trying out badge printing.") },
            { QStringLiteral("timezone"), QStringLiteral("Europe/Berlin") },
            { QStringLiteral("startDate"), withOffset(start) }, { QStringLiteral("endDate"), withOffset(end) } };
        if (!plan.name.isEmpty())
            event.insert(QStringLiteral("name"), plan.name);
        if (!plan.dateFieldsOnly) {
            event.insert(QStringLiteral("startTime"), withOffset(start));
            event.insert(QStringLiteral("endTime"), withOffset(end));
        }
        // An event without a picture gets an empty string in about half of the cases and no key in
        // the others, so clients meet both forms.
        if (plan.image)
            event.insert(QStringLiteral("image"), media + QStringLiteral("event/%1.jpg").arg(idText));
        else if (chance(random, 50))
            event.insert(QStringLiteral("image"), QString());
        if (plan.logo)
            event.insert(QStringLiteral("logo"), media + QStringLiteral("logo/event-%1.png").arg(idText));
        // The marker has to be tested first, or "-" would be sent as a main color.
        if (plan.color == QLatin1String("-"))
            event.insert(QStringLiteral("colors"), QJsonObject { { QStringLiteral("secondaryColor"), "#fbbf24" } });
        else if (!plan.color.isEmpty())
            event.insert(QStringLiteral("colors"), QJsonObject { { QStringLiteral("mainColor"), plan.color } });
        if (!plan.location.isEmpty())
            event.insert(QStringLiteral("location"), plan.location);
        if (plan.attendeeOnly)
            data.attendeeEvents.insert(idText);

        const bool past = end < now;
        // Registration opens 60 days before the start. People register within the first 50 of
        // these days, tickets are created within the first 55.
        const QDateTime registrationStart = start.addDays(-60);
        QJsonArray participants;
        for (int p = 0; p < plan.participants; ++p) {
            const int personId = nextPersonId++;
            // Both names are drawn even if the record then leaves one out, because the e-mail
            // address and the ticket name still use them.
            const QString first = QString::fromUtf8(pick(random, FIRST_NAMES));
            const QString last = QString::fromUtf8(pick(random, LAST_NAMES));
            QJsonObject person { { QStringLiteral("id"), personId }, { QStringLiteral("title"), QString() },
                { QStringLiteral("isOrganizer"), chance(random, 3) },
                { QStringLiteral("registrationDate"),
                    utc(registrationStart.addSecs(random.bounded(50 * 24 * 3600))) } };
            if (!chance(random, 3))
                person.insert(QStringLiteral("firstName"), first);
            if (!chance(random, 2))
                person.insert(QStringLiteral("lastName"), last);
            if (chance(random, 80))
                person.insert(QStringLiteral("position"), QString::fromUtf8(pick(random, POSITIONS)));
            QString mailName = (first + QLatin1Char('.') + last).toLower();
            // Lowercasing comes first, as capitals would be removed too. Accents, apostrophes and
            // spaces vanish: "Zoë" becomes "zo" and "Van der Berg" becomes "vanderberg". The
            // person's id keeps shortened addresses apart.
            mailName.replace(QRegularExpression(QStringLiteral("[^a-z.]")), QString());
            person.insert(QStringLiteral("email"), QStringLiteral("%1.%2@example.com").arg(mailName).arg(personId));
            // Of 100 people about 2 get an address for which demoImage() returns nothing, 63 a
            // working one and 35 none. Odd ids use JPEG and even ids PNG, so both formats occur.
            const int picture = random.bounded(100);
            if (picture < 2)
                person.insert(
                    QStringLiteral("profilePicture"), media + QStringLiteral("avatar/missing-%1.png").arg(personId));
            else if (picture < 65)
                person.insert(QStringLiteral("profilePicture"),
                    media + QStringLiteral("avatar/%1.%2").arg(personId).arg(personId % 2 ? "jpg" : "png"));
            if (chance(random, 85)) {
                const Company &company = pick(random, COMPANIES);
                QJsonObject record { { QStringLiteral("id"), company.id },
                    { QStringLiteral("name"), QString::fromUtf8(company.name) } };
                if (company.logo)
                    record.insert(
                        QStringLiteral("logo"), media + QStringLiteral("logo/company-%1.png").arg(company.id));
                if (company.typeId)
                    record.insert(QStringLiteral("type"),
                        QJsonObject { { QStringLiteral("id"), company.typeId },
                            { QStringLiteral("name"), QString::fromUtf8(company.typeName) } });
                person.insert(QStringLiteral("company"), record);
            }

            const int ticketRoll = random.bounded(100);
            // A roll of 0 to 9 gives no ticket, 10 to 79 one, and 80 to 99 two or three.
            const int ticketCount = ticketRoll < 10 ? 0 : ticketRoll < 80 ? 1 : 2 + random.bounded(2);
            QJsonArray tickets;
            for (int t = 0; t < ticketCount; ++t) {
                QJsonObject ticket { { QStringLiteral("id"), nextTicketId++ },
                    { QStringLiteral("createdAt"), utc(registrationStart.addSecs(random.bounded(55 * 24 * 3600))) } };
                const int typeIndex = random.bounded(int(std::size(TICKET_TYPES)));
                ticket.insert(QStringLiteral("type"),
                    QJsonObject { { QStringLiteral("id"), typeIndex + 1 },
                        { QStringLiteral("name"), QString::fromUtf8(TICKET_TYPES[typeIndex]) } });
                // About 6 percent are revoked and 79 percent valid; the remaining 15 percent carry
                // no status at all.
                const int status = random.bounded(100);
                if (status < 6)
                    ticket.insert(QStringLiteral("status"), QStringLiteral("revoked"));
                else if (status < 85)
                    ticket.insert(QStringLiteral("status"), QStringLiteral("valid"));
                // Further tickets are made out to other people, while the first one names its
                // holder in about 30 percent of the cases and otherwise has no name.
                if (t > 0)
                    ticket.insert(QStringLiteral("name"),
                        QStringLiteral("%1 %2").arg(
                            QString::fromUtf8(pick(random, FIRST_NAMES)), QString::fromUtf8(pick(random, LAST_NAMES))));
                else if (chance(random, 30))
                    ticket.insert(QStringLiteral("name"), (first + QLatin1Char(' ') + last));
                // A ticket without a status counts as valid here, since the missing value reads as
                // an empty string.
                const bool valid = ticket.value(QStringLiteral("status")).toString() != QLatin1String("revoked");
                // Past events have about 60 percent of such tickets scanned, within an hour after
                // the start. Of the upcoming ones only the large event has scans, about 1 percent,
                // dated within the last hour before now.
                if (valid
                    && ((past && chance(random, 60)) || (!past && idText == data.largeEventId && chance(random, 1))))
                    ticket.insert(QStringLiteral("scannedAt"),
                        utc(past ? start.addSecs(random.bounded(3600)) : now.addSecs(-random.bounded(3600))));
                tickets.append(ticket);
            }
            // Someone without tickets gets an empty array or no key, each about half the time.
            if (!tickets.isEmpty() || chance(random, 50))
                person.insert(QStringLiteral("tickets"), tickets);
            participants.append(person);
        }
        // Uses no random numbers, so the events that follow are the same with or without guests.
        if (idText == data.largeEventId)
            welcomeInternationalGuests(participants);
        data.participants.insert(idText, participants);
        events.append(event);
    }
    // Comparing text is enough to order by time, because all the dates have the same format and
    // offset.
    std::sort(events.begin(), events.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("startDate")).toString() < b.value(QStringLiteral("startDate")).toString();
    });
    for (const QJsonObject &event : events)
        data.events.append(event);
    return data;
}

QByteArray makerLogo()
{
    // A name badge on a dark tile: the maker's sign as the login screen shows it.
    QImage image(192, 192, QImage::Format_ARGB32);
    // Without this the corners outside the rounded tile would show uninitialized pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x18, 0x18, 0x1b));
    // Later shapes cover earlier ones: tile, white badge, slot, round picture and two lines of
    // text. All are centered on x = 96, so a changed width needs a new left edge.
    painter.drawRoundedRect(QRectF(0, 0, 192, 192), 44, 44);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(46, 40, 100, 124), 14, 14);
    painter.setBrush(QColor(0x18, 0x18, 0x1b));
    painter.drawRoundedRect(QRectF(80, 52, 32, 9), 4.5, 4.5);
    painter.setBrush(QColor(0x63, 0x66, 0xf1));
    painter.drawEllipse(QRectF(76, 76, 40, 40));
    painter.setBrush(QColor(0xa1, 0xa1, 0xaa));
    painter.drawRoundedRect(QRectF(64, 126, 64, 9), 4.5, 4.5);
    painter.drawRoundedRect(QRectF(74, 142, 44, 7), 3.5, 3.5);
    // Finishes the drawing before encode() reads the image.
    painter.end();
    return encode(image, "PNG");
}

// Expects the part of the address after /media/, such as avatar/5001.jpg. If there is no such
// picture it returns empty bytes and leaves contentType untouched, so callers have to check the
// bytes first. Otherwise contentType has to point to an array.
QByteArray demoImage(const QString &mediaPath, QByteArray *contentType)
{
    // Static, so the pattern is built only once. The name may hold letters, digits and hyphens,
    // which fits all the addresses generateDemoData() writes.
    static const QRegularExpression pattern(QStringLiteral("^(avatar|logo|event)/([A-Za-z0-9-]+)\\.(png|jpg)$"));
    const QRegularExpressionMatch match = pattern.match(mediaPath);
    if (!match.hasMatch() || match.captured(2).startsWith(QLatin1String("missing")))
        return {};
    // Neither folder nor ending enters the hash, so avatar/5001.jpg and avatar/5001.png show the
    // same face.
    const quint32 hash = nameHash(match.captured(2));
    const QString kind = match.captured(1);
    const QImage image = kind == QLatin1String("avatar") ? avatar(hash)
        : kind == QLatin1String("logo")                  ? logo(hash)
                                                         : eventPicture(hash);
    const bool png = match.captured(3) == QLatin1String("png");
    *contentType = png ? "image/png" : "image/jpeg";
    // JPEG has no transparency, so the alpha channel of a logo is dropped before encoding.
    return encode(png ? image : image.convertToFormat(QImage::Format_RGB32), png ? "PNG" : "JPG");
}

} // namespace lumbra::demo
