#ifndef MOBILEGAME_NET_MGCURL_H
#define MOBILEGAME_NET_MGCURL_H

// libcurl as every HTTP transfer of the program uses it: the file
// downloader's and the HTTP request client's.

#include <curl/curl.h>

// Keeps libcurl's global state alive while held. libcurl's global set-up is
// not thread-safe, so holders are counted under one lock: the first sets it
// up, the last tears it down. Hold one for as long as any handle of yours
// lives.
class MGCurlGlobal {
public:
    MGCurlGlobal();
    ~MGCurlGlobal();
    MGCurlGlobal(const MGCurlGlobal&) = delete;
    MGCurlGlobal& operator=(const MGCurlGlobal&) = delete;

    // Whether libcurl's global set-up is done, tried again when it is not
    // (libcurl could not be opened for a moment when this holder was made).
    bool SetUp();
};

// Sets the options every transfer shares: no signals (transfers run on
// worker threads), plain or secure HTTP only, for the first request and for
// redirects alike, at most MGCurlMaxRedirects redirects when the caller
// follows them, and peers and host names always verified. CURLE_OK, or the
// first option that failed.
CURLcode MGCurlSetCommonOptions(CURL* handle);

constexpr long MGCurlMaxRedirects = 10;

#endif
