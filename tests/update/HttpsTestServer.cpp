/*
 * Runs a real HTTPS server for update tests as a Python child process and exchanges data with it
 * through files in a private temporary folder. The constructor makes the folder, has openssl make
 * a self-signed certificate there, spawns the script with its standard output on a pipe, and
 * learns the port from a "PORT n" line. Tests then write the answer plan to response.json and read
 * the logged requests back from requests.jsonl in that same folder. The destructor stops the child
 * and removes the folder. Any setup failure is reported with ADD_FAILURE and leaves the port at 0.
 * TemporaryFolder and runProgram are smaller helpers built on the same system calls.
 */
#include "HttpsTestServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TestSupport.h"

namespace fadewell::test {

namespace {

// The pointers point into the strings' own buffers, so the result is valid only while `arguments`
// lives unchanged. It ends with nullptr, as the spawn calls require.
std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Reads one line from `fd`, giving up after `timeout`.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        // The time left is recomputed before every byte, so the whole line is bounded by
        // `timeout`, not each byte. For example, with 20s allowed and 19.5s spent, the next poll
        // waits at most 500ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // An expired deadline, a poll timeout and a poll error all end the read with whatever has
        // been gathered, possibly an empty string.
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return line;
        }
        char c = 0;
        // Reads one byte at a time so nothing past the newline is consumed. End of file, such as
        // when the child exits without writing, also returns the partial line.
        if (read(fd, &c, 1) != 1 || c == '\n') {
            return line;
        }
        line += c;
    }
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the Xs in place. On failure path_ stays empty, which callers check and the
    // destructor relies on.
    std::string pattern = (std::filesystem::temp_directory_path() / "fadewell-update-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ignored);
    }
}

int runProgram(const std::vector<std::string>& arguments) {
    // Copied because argvOf needs mutable strings to hand out non-const char pointers.
    std::vector<std::string> copy = arguments;
    auto argv = argvOf(copy);
    // Progress chatter goes nowhere; the exit status says whether it worked.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard error is redirected; standard output is still inherited.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A program ended by a signal is reported like one that could not start, as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

HttpsTestServer::HttpsTestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fadewell-https-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    dir_ = pattern;
    const int made = runProgram(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", dir_ + "/key.pem", "-out", dir_ + "/cert.pem", "-days", "2", "-subj",
         "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    if (made != 0) {
        ADD_FAILURE() << "openssl could not make a certificate (status " << made << ")";
        return;
    }

    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and both original ends are
    // closed so that only standard output holds the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<std::string> arguments = {"/usr/bin/python3",
                                          FADEWELL_SOURCE_DIR "/tests/update/https_test_server.py",
                                          "--cert",
                                          dir_ + "/cert.pem",
                                          "--key",
                                          dir_ + "/key.pem",
                                          "--state",
                                          dir_};
    auto argv = argvOf(arguments);
    // posix_spawn does not search PATH, which is why the interpreter is given by its full path.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise readLine would never see end of file if
    // the child died without printing.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        // Reset so the destructor does not signal or wait on a process that never started.
        pid_ = -1;
        ADD_FAILURE() << "cannot start the HTTPS test server";
        return;
    }
    const std::string ready = readLine(pipeFds[0], 20s);
    close(pipeFds[0]);
    // The line must start with "PORT ". For example, "PORT 43117" yields atoi of the text after
    // the first five characters, which is 43117.
    if (ready.rfind("PORT ", 0) != 0) {
        ADD_FAILURE() << "the HTTPS test server did not report its port: '" << ready << "'";
        return;
    }
    port_ = std::atoi(ready.c_str() + 5);
}

HttpsTestServer::~HttpsTestServer() {
    if (pid_ > 0) {
        // The child is terminated and reaped before its folder is deleted underneath it.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string HttpsTestServer::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void HttpsTestServer::respondWith(const nlohmann::json& plan) {
    // Written beside and renamed, so the server never reads half a plan.
    const std::string path = dir_ + "/response.json";
    {
        // The temporary name sits in the same folder, so the rename below replaces the file within
        // one file system.
        std::ofstream out(path + ".new", std::ios::trunc);
        out << plan.dump();
    }
    std::filesystem::rename(path + ".new", path);
}

void HttpsTestServer::respondWithBody(const std::string& body, int status) {
    respondWith({{"status", status}, {"body", body}});
}

// Rereads the whole log on every call. A missing file yields an empty list.
std::vector<nlohmann::json> HttpsTestServer::requests() const {
    std::vector<nlohmann::json> result;
    std::ifstream in(dir_ + "/requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        // The server writes each line in one go; a line still being written is left for later.
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            // Stops at the first line that does not parse, dropping it and every line after it
            // until a later call.
            break;
        }
        result.push_back(std::move(parsed));
    }
    return result;
}

bool HttpsTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    // Polls by rereading the log until it holds at least `count` entries or the time runs out.
    return waitUntil([&] { return requests().size() >= count; }, timeout);
}

}  // namespace fadewell::test
