#pragma once

#include "records/authrecord.h"

#include <QString>

#include <optional>

namespace lumbra::records {

// Where the platform requests find the signed-in session and the language they ask in, and where
// sign-in and renewal put the session they made (none signs out). The application state is the
// store of the run; the requests need nothing else of it.
class SessionStore {
public:
    virtual const std::optional<AuthRecord> &auth() const = 0;
    virtual void setAuth(std::optional<AuthRecord> auth) = 0;
    virtual const QString &language() const = 0;

protected:
    ~SessionStore() = default;
};

} // namespace lumbra::records
