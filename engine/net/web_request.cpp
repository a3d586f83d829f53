/*
 * Fetches http, https and file URLs for a request object that is polled or waited on by its owner.
 * Send reads a file URL at once on the calling thread, while an http or https URL is queued to a
 * single worker thread that runs its transfers through one curl multi handle. Both sides share a
 * reference-counted Transfer: the worker fills it and marks it done, and the request's getters
 * then copy the outcome over once, through Harvest. Abort and the destructor set a flag that the
 * worker acts on, so neither blocks on the network.
 */
#include "engine/net/web_request.h"

#include "engine/core/background_work.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

// The shared state of one transfer: written by the worker thread, read by the request's owner
// once `done` is set.
struct WebRequest::Transfer {
  std::string url;
  long timeout_seconds = 0;
  // Set last, under `mutex`, once the results are in place; after that the worker leaves the body
  // alone, which lets the request share it without a lock.
  std::atomic<bool> done{false};
  std::atomic<bool> abort{false};
  // Atomic because Progress reads the two counters without `mutex` while the transfer runs.
  std::atomic<std::int64_t> received{0};
  std::atomic<std::int64_t> expected{0};

  std::mutex mutex;
  std::condition_variable finished;
  // Results, under `mutex`.
  bool network_error = false;
  long response_code = 0;
  std::string error;
  std::shared_ptr<Bytes> body = std::make_shared<Bytes>();

  // Worker-only.
  CURL* easy = nullptr;
  // Lives here because curl keeps the pointer and writes to it for as long as the easy handle
  // exists.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  std::string status_line;

  BackgroundWork::Token work;  // an http(s) transfer in flight

  // Ends the transfer with its results; called once for each transfer, whatever the outcome.
  void Finish(bool network_error_now, long code, std::string error_text) {
    {
      std::lock_guard lock(mutex);
      network_error = network_error_now;
      response_code = code;
      error = std::move(error_text);
      // Stored while `mutex` is held: a waiter that has just found it false cannot miss the
      // notification that follows.
      done.store(true, std::memory_order_release);
    }
    finished.notify_all();
    work.Done();
  }
};

namespace {

// Tells requests that outlive the static worker, as during process exit, not to wake it any more.
std::atomic<bool> g_worker_gone{false};

// One thread drives every http(s) transfer through a curl multi handle.
class NetWorker {
 public:
  // Created by the first http or https request, so a program that uses only file URLs starts
  // neither curl nor the thread.
  static NetWorker& Get() {
    static NetWorker worker;
    return worker;
  }

  void Start(std::shared_ptr<WebRequest::Transfer> t) {
    {
      // The check and the push share one lock, so a transfer is either refused here or found by
      // the worker's last swap of the queue; none is left without a result.
      std::lock_guard lock(mutex_);
      if (stopping_) {
        t->Finish(true, 0, "Request aborted");
        return;
      }
      incoming_.push_back(std::move(t));
      EnsureThread();
    }
    curl_multi_wakeup(multi_);
  }

  void Wake() { curl_multi_wakeup(multi_); }

  // The thread is joined before the multi handle is freed, since Run uses that handle until it
  // returns.
  ~NetWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
    g_worker_gone = true;
  }

 private:
  NetWorker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
  }

  // Called with `mutex_` held, so two first requests cannot both start a thread.
  void EnsureThread() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<WebRequest::Transfer*>(user);
    std::size_t n = size * count;
    std::lock_guard lock(t->mutex);
    t->body->insert(t->body->end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + n);
    // Any count other than the one received would make curl fail the transfer with a write error.
    return n;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<WebRequest::Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      t->status_line = std::string(line);
      // A redirect's body is not the response: start over.
      std::lock_guard lock(t->mutex);
      t->body->clear();
    }
    return size * count;
  }

  // Curl passes 0 as the total while the length is unknown. A nonzero return ends the transfer
  // with CURLE_ABORTED_BY_CALLBACK.
  static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<WebRequest::Transfer*>(user);
    t->expected = total;
    t->received = now;
    return t->abort ? 1 : 0;
  }

  void Begin(const std::shared_ptr<WebRequest::Transfer>& t) {
    CURL* e = curl_easy_init();
    if (!e) {
      t->Finish(true, 0, "Cannot start the transfer");
      return;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds for each redirect too: an http server cannot send the transfer on to a file URL.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (t->timeout_seconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, t->timeout_seconds);
    curl_multi_add_handle(multi_, e);
    // This reference keeps the Transfer alive for the raw pointers given to curl above, even after
    // the request itself is destroyed.
    active_.push_back(t);
  }

  // Takes a transfer already removed from `active_`, or one of the final sweep, frees its curl
  // handle and then publishes the outcome.
  void End(const std::shared_ptr<WebRequest::Transfer>& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi_, t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    // Checked before the code, so a transfer aborted just as it completed still reports the abort.
    if (t->abort) {
      t->Finish(true, 0, "Request aborted");
    } else if (code != CURLE_OK) {
      std::string text = t->error_buffer[0] ? t->error_buffer : curl_easy_strerror(code);
      t->Finish(true, status, std::move(text));
    } else if (status >= 400) {
      // An HTTP failure is not a network error: a 404 keeps its code and body, and its error text
      // is the status line, such as "HTTP/1.1 404 Not Found".
      t->Finish(false, status, t->status_line.empty() ? "HTTP error " + std::to_string(status) : t->status_line);
    } else {
      t->Finish(false, status, "");
    }
  }

  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<WebRequest::Transfer>> fresh;
      bool stopping;
      {
        std::lock_guard lock(mutex_);
        fresh.swap(incoming_);
        stopping = stopping_;
      }
      for (auto& t : fresh) {
        // Nothing was begun for this transfer, so it has no curl handle and is finished directly
        // rather than through End.
        if (stopping || t->abort) {
          t->Finish(true, 0, "Request aborted");
        } else {
          Begin(t);
        }
      }
      if (stopping) break;
      // Aborted transfers end at once rather than at their next progress call.
      for (std::size_t i = 0; i < active_.size();) {
        if (active_[i]->abort) {
          auto t = active_[i];
          active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
          End(t, CURLE_ABORTED_BY_CALLBACK);
        } else {
          ++i;
        }
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t->easy == msg->easy_handle; });
        if (it == active_.end()) continue;
        // A copy, because the erase drops the list's reference and End still needs the transfer.
        auto t = *it;
        active_.erase(it);
        // The result is passed by value; `msg` is no longer valid once End removes the handle.
        End(t, msg->data.result);
      }
      // Sleeps until there is socket activity, a wakeup or 200 ms have passed. A wakeup sent
      // before this call makes it return at once, so a request queued since the swap does not
      // wait.
      curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
    for (auto& t : active_) {
      t->abort = true;
      End(t, CURLE_ABORTED_BY_CALLBACK);
    }
    active_.clear();
  }

  // Guards `incoming_` and `stopping_`.
  std::mutex mutex_;
  std::vector<std::shared_ptr<WebRequest::Transfer>> incoming_;
  bool stopping_ = false;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::vector<std::shared_ptr<WebRequest::Transfer>> active_;  // worker thread only
};

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string SchemeOf(const std::string& url) {
  auto pos = url.find("://");
  if (pos == std::string::npos) return "";
  return Lower(url.substr(0, pos));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file URL, or none when the URL names another host or is malformed.
std::optional<std::string> FileUrlPath(const std::string& url) {
  // The URL must contain "://"; Send calls this only after SchemeOf has found it.
  std::string rest = url.substr(url.find("://") + 3);
  auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string host = Lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string encoded = rest.substr(slash);
  if (auto q = encoded.find_first_of("?#"); q != std::string::npos) encoded.resize(q);
  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      // Both digits must be present: in "/a%4" the percent sign is at 2 and the size is 4, so it
      // is refused.
      if (i + 2 >= encoded.size()) return std::nullopt;
      int hi = HexDigit(encoded[i + 1]), lo = HexDigit(encoded[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      char c = static_cast<char>(hi * 16 + lo);
      // A zero byte would cut the path short where the system reads it as a C string.
      if (c == '\0') return std::nullopt;
      path += c;
      i += 2;
    } else {
      path += encoded[i];
    }
  }
  return path;
}

}  // namespace

std::string PathToFileUrl(const std::string& path) {
  // Anything but an absolute path is returned as it is, which lets Get pass web URLs through here.
  if (path.empty() || path[0] != '/') return path;
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

WebRequest::WebRequest(std::string url) : url_(std::move(url)) {}

WebRequest::~WebRequest() {
  // A running transfer ends on the worker; nothing waits for it here.
  if (transfer_ && !transfer_->done) {
    transfer_->abort = true;
    if (!g_worker_gone) NetWorker::Get().Wake();
  }
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_shared<WebRequest>(PathToFileUrl(url));
}

// Zero, and so any negative value, means no time limit. Send copies the value, so a later change
// does not reach a transfer already sent.
void WebRequest::SetTimeout(int seconds) { timeout_seconds_ = std::max(0, seconds); }

// Works once per request; later calls do nothing. Every path that does not go to the worker has
// finished the transfer on return.
void WebRequest::Send() {
  if (sent_) return;
  sent_ = true;
  transfer_ = std::make_shared<Transfer>();
  transfer_->url = url_;
  transfer_->timeout_seconds = timeout_seconds_;
  const std::string scheme = SchemeOf(url_);
  if (scheme == "http" || scheme == "https") {
    // Begun before the transfer is handed over, because the worker may finish it, and end this
    // token, before Start returns.
    transfer_->work = BackgroundWork::Begin();
    NetWorker::Get().Start(transfer_);
    return;
  }
  if (scheme == "file") {
    auto path = FileUrlPath(url_);
    if (!path) {
      transfer_->Finish(true, 0, "not a local file URL");
      return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) {
      transfer_->Finish(true, 0, "the file does not exist");
      return;
    }
    std::ifstream in(*path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      transfer_->Finish(true, 0, "the file cannot be read");
      return;
    }
    transfer_->expected = transfer_->received = static_cast<std::int64_t>(data.size());
    *transfer_->body = std::move(data);
    transfer_->Finish(false, 0, "");
    return;
  }
  transfer_->Finish(true, 0, url_.empty() ? "The URL is empty" : "Unsupported protocol in '" + url_ + "'");
}

bool WebRequest::IsDone() const { return transfer_ && transfer_->done.load(std::memory_order_acquire); }

float WebRequest::Progress() const {
  if (IsDone()) return 1.0f;
  if (!transfer_) return 0.0f;
  std::int64_t total = transfer_->expected, now = transfer_->received;
  // Stays 0 while the total is unknown; 50 of 200 bytes gives 0.25.
  return total > 0 ? std::min(1.0f, static_cast<float>(now) / static_cast<float>(total)) : 0.0f;
}

void WebRequest::WaitUntilDone() {
  if (!sent_) Send();
  std::unique_lock lock(transfer_->mutex);
  transfer_->finished.wait(lock, [&] { return transfer_->done.load(); });
}

// Returns false if the time runs out first, leaving the transfer running. Zero or a negative time
// only checks the state.
bool WebRequest::WaitUntilDone(double seconds) {
  if (!sent_) Send();
  std::unique_lock lock(transfer_->mutex);
  return transfer_->finished.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                                      [&] { return transfer_->done.load(); });
}

void WebRequest::Abort() {
  if (!sent_) {
    // Marks the request as sent, so a later Send does nothing and the abort stands as its result.
    sent_ = true;
    transfer_ = std::make_shared<Transfer>();
    transfer_->url = url_;
    transfer_->Finish(true, 0, "Request aborted");
    return;
  }
  if (!transfer_ || transfer_->done) return;
  // Only asks: IsDone turns true later, when the worker has ended the transfer.
  transfer_->abort = true;
  if (!g_worker_gone) NetWorker::Get().Wake();
}

// Runs from the const getters and does nothing until the transfer is done; until then they return
// the request's own initial values.
void WebRequest::Harvest() const {
  if (harvested_ || !IsDone()) return;
  std::lock_guard lock(transfer_->mutex);
  harvested_ = true;
  network_error_ = transfer_->network_error;
  response_code_ = transfer_->response_code;
  error_ = transfer_->error;
  // Shares the buffer instead of copying it; Text and Data make a new copy on each call.
  body_ = transfer_->body;
}

bool WebRequest::IsNetworkError() const {
  Harvest();
  return network_error_;
}

bool WebRequest::IsHttpError() const {
  Harvest();
  return !network_error_ && response_code_ >= 400;
}

long WebRequest::ResponseCode() const {
  Harvest();
  return response_code_;
}

// The body's bytes unchanged, zero bytes included, with no character set conversion.
std::string WebRequest::Text() const {
  Harvest();
  return body_ ? std::string(body_->begin(), body_->end()) : std::string();
}

Bytes WebRequest::Data() const {
  Harvest();
  return body_ ? *body_ : Bytes();
}

const std::string& WebRequest::Error() const {
  Harvest();
  return error_;
}

ENGINE_REGISTER_CLASS(WebRequest, "WebRequest") {
  // Scripts reach the network, not the machine's files: http and https only. Files of the app's
  // own folders are read through LoadFileUtils, which keeps them inside those folders.
  c.StaticMethod("Get", [](std::string url) {
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https") {
      throw ValueError("WebRequest.Get: scripts may request http and https URLs only, not '" + url +
                       "'; read the app's own files with LoadFileUtils");
    }
    // The scheme check has ruled out plain paths, so Get cannot turn this string into a file URL.
    return WebRequest::Get(std::move(url));
  });
  c.Method("Send", &WebRequest::Send);
  c.Method("Abort", &WebRequest::Abort);
  // The lambda picks the overload without a time limit; it blocks the calling script's thread
  // until the transfer ends.
  c.Method("WaitUntilDone", [](WebRequest& self) { self.WaitUntilDone(); });
  c.Property("url", [](WebRequest& self) { return self.Url(); });
  c.Property("timeout", &WebRequest::Timeout, &WebRequest::SetTimeout);
  c.Property("isDone", &WebRequest::IsDone);
  c.Property("progress", &WebRequest::Progress);
  c.Property("isNetworkError", &WebRequest::IsNetworkError);
  c.Property("isHttpError", &WebRequest::IsHttpError);
  c.Property("responseCode", &WebRequest::ResponseCode);
  c.Property("text", &WebRequest::Text);
  c.Property("data", &WebRequest::Data);
  c.Property("error", [](WebRequest& self) { return self.Error(); });
}

}  // namespace engine
