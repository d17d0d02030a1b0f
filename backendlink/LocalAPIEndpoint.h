/*
 * Names the backend paths a request can be made for. makeRequest turns the enumerator into text
 * with rawValue and appends any further path after a slash, so a new enumerator needs its text
 * there too.
 */
#pragma once

#include <string_view>

// The LocalAPI paths; the raw value is what follows "/localapi/v0/".
enum class LocalAPIEndpoint {
    debug,
    debugLog,
    bugReport,
    prefs,
    fileTargets,
    uploadClientMetrics,
    start,
    loginInteractive,
    resetAuth,
    logout,
    profiles,
    profilesCurrent,
    status,
    ckaStatus,
    ckaSign,
    ckaVerifyDeeplink,
    ping,
    setPushDeviceToken,
    handlePushMessage,
    files,
    filePut,
    watchNwkBus,
    dnsConfig,
    peerByID,
    driveFileserverAddress,
    driveShares,
    setGUIVisible,
    suggestExitNode,
    setExpirySooner,
    logtap,
    services,
    pins,
};

std::string_view rawValue(LocalAPIEndpoint endpoint);
