#pragma once
// The commands of glimmora-content, the content team's tool. Each command is a function that
// takes its streams and returns the process exit status, so that tests can run it in-process;
// tools/main.cpp only calls runContentTool.
//
// Exit status: 0 success, 1 the command failed (for example a cipher text that does not
// decipher), 2 a usage error found after parsing (such as a missing password). Errors CLI11
// finds while parsing (unknown subcommands or options) keep CLI11's own non-zero codes.

#include "tools/ContentServer.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Environment variable read for the password when --password is not given, so that it need not
// show in process lists.
inline constexpr const char* kPasswordEnv = "GLIMMORA_CONTENT_PASSWORD";
inline constexpr int kDefaultServePort = 8787;

// Reads all of `in` as UTF-8 text and writes its cipher text to `out`: Base64 on one line with
// no trailing newline, so the output is exactly the content of an enciphered file. Non-ASCII
// characters encipher as '?'; a warning on `err` says so.
int encryptCommand(const std::string& password, std::istream& in, std::ostream& out, std::ostream& err);

// Reads a Base64 cipher text from `in` (white space anywhere is skipped) and writes the plain
// text to `out` exactly, with nothing added. When it does not decipher (invalid Base64, not
// whole blocks, bad padding) it writes one line to `err`, nothing to `out`, and returns 1.
int decryptCommand(const std::string& password, std::istream& in, std::ostream& out, std::ostream& err);

struct ServeOptions {
    std::filesystem::path root;
    std::string host = "127.0.0.1";
    int port = kDefaultServePort;            // 0 picks a free port
    std::filesystem::path songRequestLog{};  // --song-request-log FILE
    std::filesystem::path accessLog{};       // --access-log FILE
    ContentServer::Faults faults{};          // the --fault-* flags
};

// "REGEX=CODE" of --fault-status, split at the last '=' (a pattern may hold '='): nullopt when
// there is no '=', the pattern is empty or not a regular expression, or CODE is not a status
// from 200 to 599.
std::optional<ContentServer::StatusFault> parseStatusFault(const std::string& text);

// Serves `options.root`, writes the base URL as the first line of `out` (flushed at once), then
// blocks in waitForStop() and stops the server cleanly when it returns. Returns 1 when the server
// cannot start (a port in use, a log file that cannot be opened).
int serveCommand(const ServeOptions& options, std::ostream& out, std::ostream& err,
                 const std::function<void()>& waitForStop);

// `scene fmt`: rewrites each file in canonical form (engine/SceneFile.h), leaving a file that is
// already canonical untouched. A file that does not load keeps its text and is named on `err`
// with the error; then the status is 1. The app's component types are registered first.
int sceneFmtCommand(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err);

// `scene check`: one line on `out` for each file that is not in canonical form or does not load,
// and status 1 when there is any; nothing and status 0 when all are canonical.
int sceneCheckCommand(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err);

// `verify`: one line on `out` for each fault of the content site `site` (tools/SiteVerifier.h),
// and status 1 when there is any; nothing and status 0 when it is sound.
int verifyCommand(const std::filesystem::path& site, std::ostream& out, std::ostream& err);

// The whole command line on the process's standard streams; `serve` runs until SIGINT or SIGTERM.
int runContentTool(int argc, char** argv);

}  // namespace tools
