/*
 * Counts the holders of libcurl's global state under one mutex, and gives transfer handles their
 * shared options.
 */
#include "MGCurl.h"

#include <mutex>

namespace {

std::mutex s_globalLock;
int s_globalHolders = 0;
// libcurl's global set-up is done (it fails while libcurl cannot be
// opened, and is done by the next holder once it can)
bool s_globalSetUp = false;

const char* const kProtocols = "http,https";

// Under s_globalLock.
bool setUpGlobal()
{
    // A failure leaves the flag false, so the next call tries again; a success is not repeated,
    // which pairs it with one cleanup.
    if (!s_globalSetUp) {
        s_globalSetUp = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    }
    return s_globalSetUp;
}

} // namespace

MGCurlGlobal::MGCurlGlobal()
{
    std::lock_guard<std::mutex> guard(s_globalLock);
    ++s_globalHolders;
    setUpGlobal();
}

bool MGCurlGlobal::SetUp()
{
    std::lock_guard<std::mutex> guard(s_globalLock);
    return setUpGlobal();
}

MGCurlGlobal::~MGCurlGlobal()
{
    std::lock_guard<std::mutex> guard(s_globalLock);
    // Set-up may have failed for every holder, and then there is nothing to clean up.
    if (--s_globalHolders == 0 && s_globalSetUp) {
        curl_global_cleanup();
        s_globalSetUp = false;
    }
}

CURLcode MGCurlSetCommonOptions(CURL* handle)
{
    CURLcode code = CURLE_OK;
    // After a failure the remaining options are skipped, so the first error is the one returned.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(handle, option, value);
        }
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_MAXREDIRS, MGCurlMaxRedirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    return code;
}
