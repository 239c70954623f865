// The web build played in a headless Chromium: a server for the page and a
// data tree (serve.py beside this file), the browser pointed at the page with
// options in the URL, and the events the page reports read back as JSON lines.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace browser {

namespace fs = std::filesystem;

const fs::path webDir = ZESTRO_WEB_DIR;
const std::string chromium = ZESTRO_CHROMIUM;
const std::string python = ZESTRO_PYTHON;
const fs::path server = fs::path(ZESTRO_SOURCE_DIR) / "tests" / "web" / "serve.py";

// SwiftShader on two busy cores is slow; each run waits this long at most.
constexpr std::chrono::seconds runTimeout{60};

// A child process in a process group of its own (Chromium starts several),
// its output sent to files, stopped with the whole group when dropped.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            _exit(127);
        }
        if (pid_ > 0) {
            ::setpgid(pid_, pid_); // also here, so the group exists before any kill
        }
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ::kill(-pid_, SIGKILL);
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(-pid_, SIGTERM);
        for (int i = 0; i < 30 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The value of `key` in a flat JSON object as JSON.stringify writes it: a
// string unescaped, a number or literal as its text; nothing when absent.
inline std::optional<std::string> field(const std::string& json, const std::string& key) {
    const std::string name = "\"" + key + "\":";
    std::size_t at = 0;
    // Keys are matched outside strings only: skip over string values.
    while (at < json.size()) {
        if (json[at] == '"') {
            if (json.compare(at, name.size(), name) == 0) {
                break;
            }
            for (++at; at < json.size() && json[at] != '"'; ++at) {
                if (json[at] == '\\') {
                    ++at;
                }
            }
        }
        ++at;
    }
    if (at >= json.size()) {
        return std::nullopt;
    }
    std::size_t i = at + name.size();
    if (i < json.size() && json[i] != '"') {
        const std::size_t end = json.find_first_of(",}", i);
        return json.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    std::string value;
    for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            value += json[i];
            continue;
        }
        const char c = json[++i];
        switch (c) {
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case 'b':
            value += '\b';
            break;
        case 'f':
            value += '\f';
            break;
        case 'u': {
            const unsigned code = std::stoul(json.substr(i + 1, 4), nullptr, 16);
            i += 4;
            // Only what the show's messages hold: the Basic Multilingual Plane.
            if (code < 0x80) {
                value += static_cast<char>(code);
            } else if (code < 0x800) {
                value += static_cast<char>(0xC0 | (code >> 6));
                value += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                value += static_cast<char>(0xE0 | (code >> 12));
                value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                value += static_cast<char>(0x80 | (code & 0x3F));
            }
            break;
        }
        default:
            value += c;
            break; // \" \\ \/
        }
    }
    return value;
}

inline std::string eventOf(const std::string& line) {
    return field(line, "event").value_or("");
}

inline double numberOf(const std::string& line, const std::string& key) {
    const auto text = field(line, key);
    return text ? std::strtod(text->c_str(), nullptr) : 0.0;
}

// The manifest the page loads: every file below the top of `data`; `also`
// names files listed even though they are not there (the page skips what it
// cannot fetch, so the show's own loader reports it).
inline void writeManifest(const fs::path& data, const std::vector<std::string>& also = {}) {
    std::vector<std::string> paths = also;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        const fs::path relative = entry.path().lexically_relative(data);
        if (entry.is_regular_file() && relative.has_parent_path()) {
            paths.push_back(relative.generic_string());
        }
    }
    std::ofstream out(data / "manifest.json");
    out << "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out << (i ? "," : "") << "\"" << paths[i] << "\"";
    }
    out << "]";
}

inline std::string urlEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// One page load: the server over `data`, Chromium on the page with `query`
// (report=1 and autoplay=1 added), until stopped or dropped.
class PageRun {
  public:
    PageRun(const fs::path& data, const fs::path& scratch, const std::string& query)
        : scratch_(scratch), report_(scratch / "report.jsonl") {
        fs::create_directories(scratch_);
        fs::remove(report_);
        server_.emplace(std::vector<std::string>{python, server.string(), "--root", webDir.string(),
                                                 "--data", data.string(), "--report",
                                                 report_.string()},
                        scratch_ / "server.out", scratch_ / "server.err");
        int port = 0;
        for (int i = 0; i < 200 && port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::istringstream line(readFile(scratch_ / "server.out"));
            std::string word;
            if (line >> word >> port && word != "port") {
                port = 0;
            }
        }
        if (port == 0) {
            ADD_FAILURE() << "the server did not start: " << readFile(scratch_ / "server.err");
            return;
        }
        const std::string url =
            "http://127.0.0.1:" + std::to_string(port) + "/index.html?report=1&autoplay=1&" + query;
        browser_.emplace(
            std::vector<std::string>{chromium, "--headless=new", "--no-sandbox",
                                     "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                                     "--autoplay-policy=no-user-gesture-required", "--no-first-run",
                                     "--mute-audio",
                                     "--user-data-dir=" + (scratch_ / "profile").string(), url},
            scratch_ / "chromium.out", scratch_ / "chromium.err");
    }
    ~PageRun() { stop(); }

    std::vector<std::string> lines() const { return linesOf(readFile(report_)); }

    // The reported lines once one of them is the event `name`; a failure with
    // what was reported and the browser's last words when it does not come.
    std::vector<std::string> waitFor(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + runTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<std::string> seen = lines();
            for (const std::string& line : seen) {
                if (eventOf(line) == name) {
                    return seen;
                }
            }
            if (!browser_ || !browser_->running()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no " << name << " event within " << runTimeout.count() << " s\n"
                      << diagnostics();
        return lines();
    }

    std::string diagnostics() const {
        std::string text = "report:\n";
        for (const std::string& line : lines()) {
            text += "  " + line.substr(0, 300) + "\n";
        }
        // Without a session bus Chromium complains about it all the time.
        std::vector<std::string> err;
        for (const std::string& line : linesOf(readFile(scratch_ / "chromium.err"))) {
            if (line.find("dbus") == std::string::npos) {
                err.push_back(line);
            }
        }
        text += "chromium's standard error (last lines):\n";
        for (std::size_t i = err.size() > 25 ? err.size() - 25 : 0; i < err.size(); ++i) {
            text += "  " + err[i] + "\n";
        }
        return text;
    }

    void stop() {
        browser_.reset();
        server_.reset();
    }

  private:
    fs::path scratch_, report_;
    std::optional<Child> server_, browser_;
};

// The lines of the event `name`.
inline std::vector<std::string> eventsNamed(const std::vector<std::string>& lines,
                                            const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (eventOf(line) == name) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace browser
