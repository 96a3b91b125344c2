#include "MGCurl.h"

#include <mutex>

namespace {

std::mutex s_globalLock;
int s_globalHolders = 0;

const char* const kProtocols = "http,https";

} // namespace

MGCurlGlobal::MGCurlGlobal()
{
    std::lock_guard<std::mutex> guard(s_globalLock);
    if (s_globalHolders++ == 0) {
        curl_global_init(CURL_GLOBAL_ALL);
    }
}

MGCurlGlobal::~MGCurlGlobal()
{
    std::lock_guard<std::mutex> guard(s_globalLock);
    if (--s_globalHolders == 0) {
        curl_global_cleanup();
    }
}

CURLcode MGCurlSetCommonOptions(CURL* handle)
{
    CURLcode code = CURLE_OK;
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
