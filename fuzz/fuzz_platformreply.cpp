#include "api/eventdata.h"
#include "native/error.h"
#include "records/jsonreply.h"
#include "records/records.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace lumbra::api;
using namespace lumbra::records;

namespace {

// Every accessor on one record, read as each kind of record the platform sends.
void readRecord(const QJsonObject &record, const QJsonObject &theme)
{
    idText(record.value(QLatin1String("id")));
    recordId(record);
    eventDisplayName(record);
    eventStart(record);
    eventEnd(record);
    eventImage(record);
    eventLocation(record);
    eventLogo(record, theme);
    eventMainColor(record, theme);
    themeMainColor(record);
    themeLogo(record);
    firstName(record);
    lastName(record);
    fullName(record);
    participantPosition(record);
    participantEmail(record);
    profilePicture(record);
    participantCompany(record);
    companyId(record);
    companyName(record);
    companyLogo(record);
    companyTypeId(record);
    companyTypeName(record);
    for (const QJsonValue ticket : participantTickets(record)) {
        const QJsonObject object = ticket.toObject();
        ticketStatus(object);
        isRevoked(object);
        ticketName(object);
        ticketCreatedAt(object);
        ticketTypeName(object);
        ticketScannedAt(object);
        isScanned(object);
        ticketHolderId(object);
    }
}

} // namespace

// A platform reply: its first line read as the event count header, the whole as the body, parsed
// as the session parses it, then every record in it (the reply itself, the members of a list, and
// the items of a paged reply) read through the accessors.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (totalFromHeader(bytes.left(bytes.indexOf('\n'))) < 0)
        __builtin_trap();
    QJsonValue reply;
    try {
        reply = parseJson(bytes);
    } catch (const lumbra::Error &) {
        return 0;
    }
    jsonText(reply);
    const QJsonObject object = reply.toObject();
    readRecord(object, object);
    QJsonArray list = reply.toArray();
    for (const QJsonValue member : object)
        if (member.isArray())
            list = member.toArray();
    for (const QJsonValue member : list) {
        jsonText(member);
        readRecord(member.toObject(), object);
    }
    return 0;
}
