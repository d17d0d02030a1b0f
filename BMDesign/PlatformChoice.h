#pragma once

#include <utility>

// Values chosen by platform. This package is built for the desktop platform only, so each is a
// plain selection of one argument, with no run-time test.

template <class T>
T valueForMac(T mac, T otherwise) {
    (void)otherwise;
    return mac;
}

template <class T>
T valueForTvOS(T tvOS, T otherwise) {
    (void)tvOS;
    return otherwise;
}

template <class T>
T valueForPlatform(T iOS, T tvOS, T macOS) {
    (void)iOS;
    (void)tvOS;
    return macOS;
}
