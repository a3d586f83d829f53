#pragma once
// Web requests: GET of an http(s) URL, a file URL or a plain absolute path.
//
// http and https transfers run on the net layer's worker thread; the main thread polls IsDone (or
// a routine co_awaits the request) and then reads the results. file:// URLs and plain absolute
// paths are read inside Send: the request is done when Send returns, with a network error for a
// missing file. WaitUntilDone blocks the calling thread until the transfer ends; the transfer
// never needs the main thread. A request dropped while its transfer runs is aborted.
//
//   auto req = engine::WebRequest::Get("http://127.0.0.1:8080/list.json");
//   req->Send();
//   co_await req;
//   if (!req->IsNetworkError() && !req->IsHttpError()) Use(req->Text());
//
// Scripts make requests of http and https URLs only: WebRequest.Get of anything else (a file
// URL, a plain path) raises a Lua error. Native callers may request files.

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/routine.h"
#include "engine/reflect/value.h"

namespace engine {

class WebRequest : public AsyncOperation {
 public:
  struct Transfer;
  explicit WebRequest(std::string url);
  ~WebRequest() override;

  // A new GET request; a plain absolute path becomes a file URL.
  static std::shared_ptr<WebRequest> Get(std::string url);

  const std::string& Url() const { return url_; }
  // Limits the whole transfer; 0 (the default) means no limit.
  void SetTimeout(int seconds);
  int Timeout() const { return timeout_seconds_; }

  // Starts the request; a second call does nothing.
  void Send();
  bool IsSent() const { return sent_; }
  bool IsDone() const override;
  float Progress() const override;  // the downloaded share, when the size is known
  // Blocks until the request is done (sending it first if needed).
  void WaitUntilDone();
  // The same with a limit; false when the request is still not done after `seconds`.
  bool WaitUntilDone(double seconds);
  // Stops a running transfer; the request ends with a network error "Request aborted".
  void Abort();

  // Results, valid once done (empty before).
  bool IsNetworkError() const;   // no response: bad URL, connection, timeout, missing file
  bool IsHttpError() const;      // a response with a status of 400 or more
  long ResponseCode() const;     // the HTTP status; 0 for files and when no response came
  std::string Text() const;      // the body, as UTF-8 text
  Bytes Data() const;            // the body
  const std::string& Error() const;  // empty when neither kind of error occurred

 private:
  void Harvest() const;

  std::string url_;
  int timeout_seconds_ = 0;
  bool sent_ = false;
  std::shared_ptr<Transfer> transfer_;
  // Results copied from the transfer on the thread that sees it done.
  mutable bool harvested_ = false;
  mutable bool network_error_ = false;
  mutable long response_code_ = 0;
  mutable std::string error_;
  mutable std::shared_ptr<const Bytes> body_;
};

// Turns a plain absolute path into a file URL ("/a b/c.txt" gives "file:///a%20b/c.txt"); other
// text is returned unchanged.
std::string PathToFileUrl(const std::string& path);

}  // namespace engine
