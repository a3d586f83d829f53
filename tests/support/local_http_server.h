#pragma once
// A web server on 127.0.0.1 for one test. Add routes to `Routes()`, then `Start()`; it stops when
// it goes (or at `Stop()`). A class that keeps state its handlers read declares its server last,
// so the server stops before that state goes.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

class LocalHttpServer {
 public:
  LocalHttpServer() { server_.set_keep_alive_max_count(1); }  // close after each response, so stopping never waits
  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& Routes() { return server_; }

  // Binds a free port, listens on a thread of its own and waits until it answers.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void Stop() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int Port() const { return port_; }

  // For a handler that holds its answer back: waits up to `limit`, less once the server stops.
  void HoldBack(std::chrono::milliseconds limit) const {
    for (auto waited = std::chrono::milliseconds(0); waited < limit && !stopping_; waited += std::chrono::milliseconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  httplib::Server server_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testing_support
