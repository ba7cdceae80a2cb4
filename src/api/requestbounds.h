#pragma once

namespace lumbra::api {

// How long each kind of platform request may take. Past its bound a request fails as a dropped
// connection does (an Error without a message), so the screens show their own text and a poll
// simply ends; without a bound a platform that stops answering keeps requests open for good and
// starves every later one of connections.
struct RequestBounds {
    int dataIdleMs = 30000; // events, participants, theme: the longest silence while a reply comes
    int scanPollMs = 10000; // one request of the scanned tickets, whole
    int signInMs = 30000; // the configuration document and the login request, each whole
    int renewalMs = 30000; // a token renewal, at start-up or after a 401, whole
};

// The bounds in force for the process; tests shorten them so that a stall takes seconds.
RequestBounds requestBounds();
void setRequestBounds(const RequestBounds &bounds);

} // namespace lumbra::api
