/*
 * Performs one blocking HTTP GET or JSON POST with libcurl, and both public functions go through
 * perform(). perform() re-checks the address and sets up an easy handle. Its write callback
 * collects the body into a Transfer up to a size limit, and its progress callback polls the cancel
 * flag. It then runs the transfer and maps the outcome onto an HttpResponse. libcurl's global
 * state is set up once per process, on first use.
 */
#include "linux/net/CurlRequest.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "linux/net/WebAddress.h"

namespace ovara::net {

namespace {

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Shared by the two callbacks through their user pointer. It lives on perform's stack for the
// whole of curl_easy_perform.
struct Transfer {
    std::string body;
    std::size_t maxBody;
    const std::atomic<bool>* cancel;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Returning fewer bytes than given makes libcurl fail with a write error, so an oversized body
    // ends as an error rather than a truncated success.
    if (transfer->body.size() + bytes > transfer->maxBody) return 0;  // aborts the transfer
    transfer->body.append(data, bytes);
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer. With no cancel flag, only the timeouts stop it.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

HttpResponse perform(const std::string& address, const std::string* postJson, const HttpLimits& limits) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpResponse response;
    // What was checked is what is fetched: curl gets the address as QUrl read it.
    const CheckedAddress checked = checkWebAddress(address);
    if (!checked.ok()) {
        response.error = "address refused: " + checked.refusal;
        return response;
    }
    // A reference into checked, which stays alive until perform returns.
    const std::string& url = checked.url;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "could not create a transfer";
        return response;
    }
    Transfer transfer{{}, limits.maxBodyBytes, limits.cancel};
    // libcurl writes its detailed message here on failure. It is preferred over the generic text
    // for the code when non-empty.
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    CURL* c = curl.get();
    // Redirects go to https only: plain http is for this machine, and where a
    // redirect points is not checked. A libcurl that cannot promise this gets no request.
    if (curl_easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK) {
        response.error = "this libcurl cannot limit requests to http and https";
        return response;
    }
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM from worker threads
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Ovara");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off unless this is cleared; without it the cancel flag would never be
    // polled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    if (postJson) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        // libcurl keeps only this pointer, which is valid because the caller's string outlives the
        // call. The explicit size means the body's length is not taken from its first NUL.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postJson->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postJson->size()));
    }
    const CURLcode code = curl_easy_perform(c);
    // Read even after a failure; status stays 0 when no response arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // The address itself was http or https, so only a redirect gets here.
        response.error = "redirected to an address that is not https";
    } else if (code != CURLE_OK) {
        response.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (response.status < 200 || response.status >= 300) {
        response.error = "HTTP status " + std::to_string(response.status);
    }
    // The body collected so far is handed back in every outcome that reaches this point.
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace

HttpResponse httpGet(const std::string& url, const HttpLimits& limits) { return perform(url, nullptr, limits); }

HttpResponse httpPostJson(const std::string& url, const std::string& json, const HttpLimits& limits) {
    return perform(url, &json, limits);
}

}  // namespace ovara::net
