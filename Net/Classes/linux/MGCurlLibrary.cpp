// libcurl opened on first use instead of at the program's start: with the
// thirty-odd libraries it pulls in (TLS, Kerberos, LDAP, SSH, ...) it is a
// large part of what the dynamic loader does before main, and a game that
// has not started a transfer yet does not need it. The functions here stand
// in for the libcurl entries the program calls and forward to them. When
// libcurl cannot be opened, every call fails as libcurl's own calls fail
// (no handle, CURLE_FAILED_INIT).

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/linux/CCLazyLibrary.h"

namespace {

stage2d::CCLazyLibrary s_curl("libcurl.so.4", "HTTP transfers fail");

} // namespace

// Each entry is looked up as CC_LAZY_ENTRY says.
#define MG_CURL_ENTRY(name) CC_LAZY_ENTRY(s_curl, name)

CURLcode curl_global_init(long flags)
{
    MG_CURL_ENTRY(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    MG_CURL_ENTRY(curl_global_cleanup);
    if (real) {
        real();
    }
}

CURL* curl_easy_init(void)
{
    MG_CURL_ENTRY(curl_easy_init);
    return real ? real() : nullptr;
}

// The option's number says the type of its one value.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    MG_CURL_ENTRY(curl_easy_setopt);
    if (!real) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = real(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = real(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = real(handle, option, va_arg(args, void (*)(void)));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = real(handle, option, va_arg(args, curl_off_t));
    } else {
        code = real(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    MG_CURL_ENTRY(curl_easy_getinfo);
    if (!real) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, info);
    CURLcode code = real(handle, info, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
    MG_CURL_ENTRY(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle)
{
    MG_CURL_ENTRY(curl_easy_cleanup);
    if (real) {
        real(handle);
    }
}

const char* curl_easy_strerror(CURLcode code)
{
    MG_CURL_ENTRY(curl_easy_strerror);
    return real ? real(code) : "libcurl is not available";
}

char* curl_easy_escape(CURL* handle, const char* text, int length)
{
    MG_CURL_ENTRY(curl_easy_escape);
    return real ? real(handle, text, length) : nullptr;
}

void curl_free(void* pointer)
{
    MG_CURL_ENTRY(curl_free);
    if (real) {
        real(pointer);
    }
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    MG_CURL_ENTRY(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    MG_CURL_ENTRY(curl_slist_free_all);
    if (real) {
        real(list);
    }
}

CURLM* curl_multi_init(void)
{
    MG_CURL_ENTRY(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    MG_CURL_ENTRY(curl_multi_add_handle);
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    MG_CURL_ENTRY(curl_multi_remove_handle);
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    MG_CURL_ENTRY(curl_multi_perform);
    return real ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready)
{
    MG_CURL_ENTRY(curl_multi_poll);
    return real ? real(multi, extra, extraCount, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    MG_CURL_ENTRY(curl_multi_wakeup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    MG_CURL_ENTRY(curl_multi_info_read);
    if (!real) {
        *queued = 0;
        return nullptr;
    }
    return real(multi, queued);
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    MG_CURL_ENTRY(curl_multi_cleanup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLSH* curl_share_init(void)
{
    MG_CURL_ENTRY(curl_share_init);
    return real ? real() : nullptr;
}

// What to share is a number; the lock functions are functions; the user
// data is a pointer.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    MG_CURL_ENTRY(curl_share_setopt);
    if (!real) {
        return CURLSHE_NOT_BUILT_IN;
    }
    va_list args;
    va_start(args, option);
    CURLSHcode code;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        code = real(share, option, va_arg(args, int));
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        code = real(share, option, va_arg(args, void (*)(void)));
        break;
    default:
        code = real(share, option, va_arg(args, void*));
        break;
    }
    va_end(args);
    return code;
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    MG_CURL_ENTRY(curl_share_cleanup);
    return real ? real(share) : CURLSHE_INVALID;
}
