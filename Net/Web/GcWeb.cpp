/*
 * Runs HTTP transfers on one worker thread through a single libcurl multi handle. GcWebRequest
 * fills a WebRequest, queues it in s_pending and wakes the worker, which adds it to the multi
 * handle, drives all transfers together and ends each in IComplete. The request object belongs to
 * the queue, then to the worker's running list, and is deleted after its completion function
 * returns. GcWebOpen must come before the first request, and GcWebClose joins the worker before
 * the multi handle goes away.
 */
#include "Net/Web/GcWeb.h"

#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// libcurl keeps this object's address for the write callback, the private pointer and the error
// buffer, so it must stay in place until the easy handle is cleaned up.
struct WebRequest
{
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    GcWebCompletion completion = nullptr;
    void* param = nullptr;
    TArray<uint8_t> response{256};
    // libcurl does not copy POST data given as POSTFIELDS, so the body has to outlive the
    // transfer.
    void* body = nullptr;
    char error[CURL_ERROR_SIZE] = {};
};

// Guards s_pending only. The transfers are driven by the worker alone; other threads just wake the
// multi handle, which libcurl allows.
std::mutex s_mutex;
std::vector<WebRequest*> s_pending;
CURLM* s_multi;
ExeThread* s_thread;
std::atomic<bool> s_stop;
char s_userAgent[64];

size_t IWrite(char* data, size_t size, size_t count, void* param)
{
    WebRequest* request = (WebRequest*)param;
    const size_t bytes = size * count;
    const unsigned old = request->response.Count();
    // After 1000 bytes, a chunk of 500 makes the count 1500 and lands at offset 1000. Ptr is read
    // after the resize, which may move the storage.
    request->response.SetCount(old + (unsigned)bytes);
    memcpy(request->response.Ptr() + old, data, bytes);
    return bytes;
}

void IComplete(WebRequest* request, unsigned result)
{
    GcWebResponse response{};
    if (result == GC_WEB_OK)
    {
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = (uint32_t)status;
        response.bytes = request->response.Count();
        response.body = request->response.Ptr();
    }
    // Called before the cleanup because the response points into the request; the completion
    // function must copy what it wants to keep.
    request->completion(result, result == GC_WEB_OK ? &response : nullptr, request->param);
    // The easy handle leaves the multi handle before its cleanup, and the headers and body it
    // refers to are freed after it.
    curl_multi_remove_handle(s_multi, request->easy);
    curl_easy_cleanup(request->easy);
    curl_slist_free_all(request->headers);
    MemFree(request->body);
    delete request;
}

uint32_t IWorker(ExeThreadRec*)
{
    std::vector<WebRequest*> running;
    while (!s_stop)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            for (WebRequest* request : s_pending)
            {
                curl_multi_add_handle(s_multi, request->easy);
                running.push_back(request);
            }
            s_pending.clear();
        }
        int active = 0;
        curl_multi_perform(s_multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(s_multi, &left))
        {
            if (msg->msg != CURLMSG_DONE)
                continue;
            WebRequest* request = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, (char**)&request);
            // Copied now, because the message does not survive the removal of its handle in
            // IComplete.
            const CURLcode code = msg->data.result;
            if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
                LogMsg(LOG_ERROR, "Web request invalid certificate");
            else if (code != CURLE_OK)
                LogMsg(LOG_ERROR, "Web request error: %s", request->error[0] ? request->error : curl_easy_strerror(code));
            // Dropped from the list before IComplete deletes it, or the shutdown loop would
            // complete it a second time.
            std::erase(running, request);
            IComplete(request, code == CURLE_OK ? GC_WEB_OK : GC_WEB_FAILED);
        }
        // Sleeps up to 100 ms, less when a socket is ready or another thread calls
        // curl_multi_wakeup.
        curl_multi_poll(s_multi, nullptr, 0, 100, nullptr);
    }
    // Requests still running or queued fail.
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        running.insert(running.end(), s_pending.begin(), s_pending.end());
        s_pending.clear();
    }
    for (WebRequest* request : running)
        IComplete(request, GC_WEB_FAILED);
    return 0;
}
} // namespace

const char* GcWebUserAgent()
{
    if (!s_userAgent[0])
    {
        char shortName[16];
        StrToUtf8(shortName, ProductGetShortName(), sizeof(shortName));
        snprintf(s_userAgent, sizeof(s_userAgent), "%s/%u.0 (Win32)", shortName, BuildGetId());
    }
    return s_userAgent;
}

void GcWebStartup()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void GcWebOpen()
{
    if (s_multi)
        return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    s_multi = curl_multi_init();
    ASSERT_TEXT(s_multi, "s_session");
    // A previous close leaves the flag true, and a new worker would exit at once.
    s_stop = false;
    s_thread = ExeThreadCreate(IWorker, nullptr, u"GcWeb");
}

void GcWebClose()
{
    if (!s_multi)
        return;
    // Set before the wakeup, so the worker sees it as soon as it leaves the poll.
    s_stop = true;
    curl_multi_wakeup(s_multi);
    // The worker still uses s_multi while it fails the remaining requests, so the join comes
    // before the cleanup.
    ExeThreadWaitClose(s_thread);
    s_thread = nullptr;
    curl_multi_cleanup(s_multi);
    s_multi = nullptr;
}

void GcWebRequest(const char* host, bool secure, unsigned method, unsigned port, const char* path,
                  unsigned headerCount, const GcWebHeader* headers, unsigned bodyBytes,
                  void* body, GcWebCompletion completion, void* param)
{
    ASSERT_TEXT(s_multi, "s_session");
    WebRequest* request = new WebRequest;
    request->completion = completion;
    request->param = param;
    request->body = body;
    request->easy = curl_easy_init();
    ASSERT_TEXT(request->easy, "request");
    char url[1024];
    if (port)
        snprintf(url, sizeof(url), "%s://%s:%u%s", secure ? "https" : "http", host, port, path);
    else
        snprintf(url, sizeof(url), "%s://%s%s", secure ? "https" : "http", host, path);
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, GcWebUserAgent());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, IWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    switch (method)
    {
    case GC_WEB_GET:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    case GC_WEB_POST:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? (const char*)body : "");
        // With an explicit size the body may contain zero bytes; otherwise libcurl would measure
        // it with strlen.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, (long)bodyBytes);
        break;
    default:
        ASSERT_FAIL("No valid case for switch variable 'method'");
    }
    // A header name with nothing after the colon removes the Expect header that libcurl may add to
    // a POST, and with it the wait for a 100 reply.
    request->headers = curl_slist_append(nullptr, "Expect:");
    for (unsigned at = 0; at < headerCount; ++at)
    {
        if (!headers[at].value || !headers[at].value[0])
            continue;
        char name[128], value[512], line[660];
        StrToUtf8(name, headers[at].name, sizeof(name));
        StrToUtf8(value, headers[at].value, sizeof(value));
        snprintf(line, sizeof(line), "%s: %s", name, value);
        request->headers = curl_slist_append(request->headers, line);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // From here the worker may complete and delete the request at any moment, so everything is
        // set up earlier and nothing touches it afterwards.
        s_pending.push_back(request);
    }
    curl_multi_wakeup(s_multi);
}
