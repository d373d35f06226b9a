/*
 * Runs each JSON POST on a new worker thread, which makes one blocking libcurl transfer and then
 * hands the HttpResult to the caller's completion on that same thread. The client keeps its
 * threads in a list under a mutex and joins the finished ones each time a new request starts. On
 * destruction it raises a shared stop flag, which aborts transfers through the progress callback
 * and suppresses their completions, and then joins every thread. The response body is capped
 * twice, once by the announced length and once by the bytes actually received.
 */
#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/Text.h"

namespace fadewell {

namespace {

// libcurl wants curl_global_init before any other call and not concurrently with one; the first
// client does it, whatever thread it is created on.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state shared with libcurl's callbacks: the growing body, whether the cap was hit,
// and the client's stop flag, which stays valid because the destructor joins the thread first.
struct Transfer {
    std::string body;
    bool tooLarge = false;
    const std::atomic<bool>* stopping = nullptr;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Example: with the body 10 bytes below the cap, a 20-byte chunk is refused whole, tooLarge is
    // set, and perform reports tooLarge instead of a transport error.
    if (transfer->body.size() + bytes > kMaxResponseBytes) {
        transfer->tooLarge = true;
        return 0;  // anything short of `bytes` makes libcurl abort the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // libcurl calls this repeatedly during the transfer, and a non-zero return aborts it, so a
    // raised stop flag ends a pending request without waiting for its timeout.
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

HttpResult transportError(std::string error) {
    HttpResult result;
    result.outcome = HttpResult::Outcome::transportError;
    result.error = std::move(error);
    return result;
}

HttpResult perform(const CurlHttpClientOptions& options, const std::string& url,
                   const std::optional<std::string>& body, std::chrono::milliseconds timeout,
                   const std::atomic<bool>& stopping) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        return transportError("libcurl could not start a transfer");
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    // An empty "Expect:" keeps libcurl from waiting for "100 Continue" before large bodies.
    for (const char* header : {"Content-Type: application/json", "Expect:"}) {
        curl_slist* grown = curl_slist_append(headers.get(), header);
        if (grown == nullptr) {
            return transportError("libcurl could not build the request headers");
        }
        // curl_slist_append returns the head of the same list with the node added, so the old
        // pointer is released instead of freed before the new head is taken. On failure the
        // unchanged list stays owned and is freed on return.
        headers.release();
        headers.reset(grown);
    }

    Transfer transfer;
    transfer.stopping = &stopping;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const char* payload = body ? body->c_str() : "";
    const std::size_t payloadSize = body ? body->size() : 0;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this, libcurl may use signals for timeouts, which cannot be used when transfers run
    // on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.caFile) {
        curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile->c_str());
        // Clearing the directory path leaves the given file as the only source of trusted
        // authorities.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payloadSize));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Refuses at once when the announced length is too big; receive() catches the rest.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = curl_easy_perform(h);
    // Checked before the return code because a refused write shows up as a write error, and that
    // must read as tooLarge, not as a transport failure.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        HttpResult result;
        result.outcome = HttpResult::Outcome::tooLarge;
        return result;
    }
    if (code != CURLE_OK) {
        const std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
        return transportError(cat(detail, " (curl error ", static_cast<int>(code), ")"));
    }
    HttpResult result;
    result.outcome = HttpResult::Outcome::completed;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    result.body = std::move(transfer.body);
    return result;
}

}  // namespace

struct CurlHttpClient::Impl {
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    CurlHttpClientOptions options;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<Worker> workers;

    // Joins the threads whose requests are over; they are at their last instruction.
    void reapFinished() {
        // Runs under the caller's lock. A thread whose flag is set has stored it as its last step,
        // so the join returns at once.
        std::erase_if(workers, [](Worker& worker) {
            if (!worker.finished->load()) {
                return false;
            }
            worker.thread.join();
            return true;
        });
    }
};

CurlHttpClient::CurlHttpClient(CurlHttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    initialiseCurlOnce();
    impl_->options = std::move(options);
}

CurlHttpClient::~CurlHttpClient() {
    impl_->stopping = true;
    // The list is swapped out under the lock and joined outside it. The stop flag is raised first,
    // so each running transfer aborts at its next progress call and skips its completion.
    std::vector<Impl::Worker> workers;
    {
        std::lock_guard lock(impl_->mutex);
        workers.swap(impl_->workers);
    }
    for (Impl::Worker& worker : workers) {
        worker.thread.join();
    }
}

void CurlHttpClient::postJSON(std::string url, std::optional<std::string> body,
                              std::chrono::milliseconds timeout, Completion done) {
    std::lock_guard lock(impl_->mutex);
    impl_->reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        // The lambda holds a raw Impl pointer, which stays valid because the destructor joins
        // every thread before Impl is destroyed.
        std::thread thread([impl = impl_.get(), finished, url = std::move(url),
                            body = std::move(body), timeout, done]() {
            HttpResult result = perform(impl->options, url, body, timeout, impl->stopping);
            if (!impl->stopping.load()) {
                done(std::move(result));
            }
            finished->store(true);
        });
        impl_->workers.push_back(Impl::Worker{std::move(thread), std::move(finished)});
    } catch (const std::system_error& error) {
        // When no thread can be started, the completion runs synchronously on the caller's thread
        // while the client's lock is still held.
        done(transportError(cat("could not start a request thread: ", error.what())));
    }
}

}  // namespace fadewell
