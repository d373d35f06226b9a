#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fadewell::test {

using namespace std::chrono_literals;

// A real HTTPS server on 127.0.0.1 (https_test_server.py in a child process) with a self-signed
// certificate made for this run. It records every request and answers as told.
class HttpsTestServer final {
  public:
    HttpsTestServer();  // fails the test (and leaves port() 0) when it cannot start
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const;
    // The server's certificate, to trust as the only authority.
    std::string caFile() const { return dir_ + "/cert.pem"; }

    // How to answer from now on: {"status", "body", "padTo", "chunked", "delayMs"}.
    void respondWith(const nlohmann::json& plan);
    void respondWithBody(const std::string& body, int status = 200);

    // Requests received so far: {"method", "path", "headers" (lower-case names), "body"}.
    std::vector<nlohmann::json> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = 10s) const;

  private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A temporary folder removed with everything in it at the end of the scope.
class TemporaryFolder final {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs a program to its end with its error output discarded; returns its exit status, or -1
// when it could not run.
int runProgram(const std::vector<std::string>& arguments);

}  // namespace fadewell::test
