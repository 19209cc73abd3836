#pragma once
// The connectivity test: a plain GET of the probe page. Any error (no connection, name lookup,
// TLS, an HTTP error status, a time-out) means offline; the body is not looked at. No retry. The
// fetch ends when the HTTP client ends it: a server that stops sending is cut off by the client's
// low-speed limit, and the whole probe by the client's probe time-out (HttpClient::Limits).

#include <functional>

#include "engine/Routine.h"

class ConnectivityTest {
public:
    // The answer of the main controller's last test, which the controller also shows under its
    // own name; the tests of items leave it alone.
    static inline bool isInternetAvailable = false;

    // A routine that calls onResult exactly once with true when the probe succeeded.
    static eng::Routine run(std::function<void(bool)> onResult);

    // The no-connection dialog; its "Retry" reloads the scene.
    static void openNoConnectionDialog();
};
