/*
 * Parses the tool's command line and runs the one subcommand chosen. The command functions take
 * their streams as parameters and return an exit code, so they do not depend on the process's own
 * standard streams; runContentTool passes those in. Results go to the output stream and
 * diagnostics mainly to the error stream, which keeps the output usable in a pipe. For serving,
 * the order matters: the fault options are completed after parsing, the termination signals are
 * blocked next, and the server starts its threads only after that.
 */
#include "tools/ContentTool.h"
#include "tools/SampleSitePacker.h"
#include "tools/SiteVerifier.h"

#include "app/AppComponents.h"
#include "content/CryptoHelper.h"
#include "engine/SceneFile.h"
#include "platform/AtomicFile.h"
#include "tools/ContentServer.h"

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <regex>

namespace tools {
namespace {

// Reads to the end of the stream and keeps every byte, newlines and NULs included; an empty stream
// gives an empty string.
std::string readAll(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

// SIGINT and SIGTERM are blocked from construction on, in this thread and in every thread it
// starts afterwards (the server's), and wait() takes them synchronously: no handler runs in an
// arbitrary thread, and shutdown happens on the waiting thread in plain code.
class TerminationSignals {
public:
    // pthread_sigmask changes the calling thread's mask only, and new threads inherit it. The
    // object must therefore exist before any thread that should not receive these signals is
    // started. The old mask is kept for the destructor.
    TerminationSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    // Must run on the thread that constructed the object, since the mask belongs to that thread. A
    // further signal that arrived after wait() returned has stayed pending and is delivered once
    // the mask is back.
    ~TerminationSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    // A copy would put the old mask back a second time, possibly while the first object is still
    // waiting.
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Returns the number of the signal taken. sigwait needs the signals blocked, which the
    // constructor has done; a signal that arrived before this call is pending and is returned at
    // once.
    int wait() const {
        int signal = 0;
        // A nonzero result is an error number, not a signal, so the wait is repeated.
        while (sigwait(&set_, &signal) != 0) {}
        return signal;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

// An empty password counts as none, even when given explicitly. Callers check this before they
// touch standard input, so a missing password does not leave the tool waiting for data.
bool checkPassword(const std::string& command, const std::string& password, std::ostream& err) {
    if (!password.empty()) return true;
    err << "glimmora-content " << command << ": no password: give --password PW or set " << kPasswordEnv << "\n";
    return false;
}

// The file's text and its canonical text; throws when it cannot be read or does not load.
std::pair<std::string, std::string> sceneTexts(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk, because callers compare this text with the
    // canonical one exactly; a difference in line endings alone makes a file non-canonical.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be opened");
    std::string text = readAll(in);
    // canonicalText is given the path, not the text read above. Both callers run
    // registerAppComponents() first, before any scene is loaded.
    return {std::move(text), eng::SceneFile::canonicalText(file)};
}

}  // namespace

// Faults found in the site are the result and go to out, one per line; an exception means the
// check itself could not finish and goes to err. Both end in kExitFailure, so the streams tell the
// two cases apart.
int verifyCommand(const std::filesystem::path& site, std::ostream& out, std::ostream& err) {
    try {
        const std::vector<std::string> faults = SiteVerifier::verify(site);
        for (const std::string& line : faults) out << line << "\n";
        return faults.empty() ? kExitOk : kExitFailure;
    } catch (const std::exception& e) {
        err << "glimmora-content verify: " << e.what() << "\n";
        return kExitFailure;
    }
}

// One bad file does not stop the run: its error is reported, the remaining files are still
// formatted, and the failure status is kept to the end. Rewriting a file is a success here,
// whereas sceneCheckCommand counts the same file as a failure.
int sceneFmtCommand(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err) {
    registerAppComponents();
    int status = kExitOk;
    for (const auto& file : files) {
        try {
            auto [text, canonical] = sceneTexts(file);
            // A file already in canonical form is not written and not mentioned, so a second run
            // over the same files leaves them untouched.
            if (text == canonical) continue;
            // Through a temporary file and a rename: an interrupted run leaves the old file whole.
            platform::writeFileAtomically(file, canonical);
            out << file.string() << ": rewritten\n";
        } catch (const std::exception& e) {
            err << "glimmora-content scene fmt: " << e.what() << "\n";
            status = kExitFailure;
        }
    }
    return status;
}

// Files that do not load are part of the list being asked for, so they go to out along with the
// non-canonical ones, and the error stream stays unused.
int sceneCheckCommand(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream&) {
    registerAppComponents();
    int status = kExitOk;
    for (const auto& file : files) {
        try {
            auto [text, canonical] = sceneTexts(file);
            if (text == canonical) continue;
            out << file.string() << ": not in canonical form (glimmora-content scene fmt rewrites it)\n";
        } catch (const std::exception& e) {
            out << file.string() << ": does not load: " << e.what() << "\n";
        }
        // Reached both after a difference and after an exception; only a canonical file skips it,
        // through the continue above.
        status = kExitFailure;
    }
    return status;
}

int encryptCommand(const std::string& password, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!checkPassword("encrypt", password, err)) return kExitUsage;
    const std::string plain = readAll(in);
    // The cast is needed where char is signed: the byte 0xC3 would otherwise compare as -61 and
    // never reach 0x80. An "é" in UTF-8 is the two bytes 0xC3 0xA9, and either one triggers the
    // warning. It is only a warning; enciphering goes on.
    if (std::any_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        err << "glimmora-content encrypt: warning: the input holds non-ASCII characters; each enciphers as '?'"
               " (write them as JSON \\u escapes)\n";
    }
    // No newline is added to the cipher text. The flush comes before the stream is tested, so a
    // write error that buffering would hide, such as a full disk, turns into a failure status.
    out << CryptoHelper::encipherWithPassword(plain, password) << std::flush;
    return out ? kExitOk : kExitFailure;
}

int decryptCommand(const std::string& password, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!checkPassword("decrypt", password, err)) return kExitUsage;
    std::string plain;
    try {
        // The whole input is processed before anything is written, so input that cannot be
        // deciphered leaves out empty. Only DecryptError is handled here; other exceptions pass to
        // the caller.
        plain = CryptoHelper::encryptName(readAll(in), password);
    } catch (const CryptoHelper::DecryptError& e) {
        err << "glimmora-content decrypt: " << e.what() << "\n";
        return kExitFailure;
    }
    out << plain << std::flush;
    return out ? kExitOk : kExitFailure;
}

// Splits REGEX=CODE and returns nullopt for anything malformed. It serves twice: as the option's
// check during parsing and later to build the rules.
std::optional<ContentServer::StatusFault> parseStatusFault(const std::string& text) {
    // The last '=' separates the parts, so the pattern may contain others: "id=7=404" gives the
    // pattern "id=7" and status 404. An '=' in first place would mean an empty pattern and is
    // refused.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    const std::string pattern = text.substr(0, equals);
    const std::string code = text.substr(equals + 1);
    int status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    // from_chars stops at the first character that is not part of the number, so the end position
    // is compared too: "404x" parses as 404 but stops before the x and is refused. "99999999999"
    // fails with a range error, and "-404" falls to the lower limit.
    if (code.empty() || error != std::errc() || end != code.data() + code.size() || status < 200 || status > 599) {
        return std::nullopt;
    }
    try {
        // Compiled only to find out whether it is valid; the rule carries the pattern as text, and
        // ContentServer compiles it again.
        std::regex check(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    return ContentServer::StatusFault{pattern, status};
}

// Blocks until waitForStop returns; the caller decides what ends the run. If waitForStop throws,
// the server's destructor stops it and the exception is reported like a failed start.
int serveCommand(const ServeOptions& options, std::ostream& out, std::ostream& err,
                 const std::function<void()>& waitForStop) {
    try {
        ContentServer server(
            {options.root, options.host, options.port, options.songRequestLog, options.accessLog, options.faults});
        server.start();
        // The URL is known only after start(), since port 0 is replaced by the port actually
        // bound. std::endl flushes, so a script reading the pipe gets the address before the wait
        // begins.
        out << server.baseUrl() << std::endl;
        waitForStop();
        server.stop();
    } catch (const std::exception& e) {
        err << "glimmora-content serve: " << e.what() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

int runContentTool(int argc, char** argv) {
    // Standard output carries data (cipher texts, the base URL); logs go to standard error.
    auto logger = spdlog::get("glimmora-content");
    // spdlog refuses to create a second logger under a registered name, so an existing one is
    // reused when this function runs again in the same process.
    if (!logger) logger = spdlog::stderr_color_mt("glimmora-content");
    spdlog::set_default_logger(logger);

    CLI::App app{"glimmora-content: the content team's tool for Glimmora Video Maker"};
    // Exactly one subcommand is required; the dispatch after parsing relies on this.
    app.require_subcommand(1);

    std::string password;
    const auto addPassword = [&password](CLI::App* command) {
        // The environment variable is used only when the option is absent from the command line.
        command->add_option("--password", password, "catalog password")->envname(kPasswordEnv);
    };

    CLI::App* encrypt = app.add_subcommand("encrypt", "encipher standard input to Base64 on standard output");
    addPassword(encrypt);
    CLI::App* decrypt = app.add_subcommand("decrypt", "decipher Base64 on standard input to standard output");
    addPassword(decrypt);

    ServeOptions serve;
    CLI::App* serveApp = app.add_subcommand("serve", "serve a content site folder over HTTP until SIGINT/SIGTERM");
    serveApp->add_option("ROOT", serve.root, "the site folder")->required()->check(CLI::ExistingDirectory);
    serveApp->add_option("--host", serve.host, "address to bind")->capture_default_str();
    serveApp->add_option("--port", serve.port, "port to bind; 0 picks a free one")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    serveApp
        ->add_option("--song-request-log", serve.songRequestLog,
                     "append each song request to FILE as one JSON line (default: log on stderr)")
        ->type_name("FILE");
    serveApp
        ->add_option("--access-log", serve.accessLog, "append one line per request to FILE: METHOD PATH STATUS BYTES")
        ->type_name("FILE");
    serveApp->add_flag("--fault-head-no-length", serve.faults.headWithoutContentLength,
                       "test fault: HEAD answers carry no Content-Length");
    serveApp->add_flag("--fault-get-no-length", serve.faults.getWithoutContentLength,
                       "test fault: GET answers of files carry no Content-Length and end by closing the connection");
    std::vector<std::string> statusFaults;
    serveApp
        ->add_option("--fault-status", statusFaults,
                     "test fault: GET/HEAD of a path matching REGEX answer CODE (REGEX=CODE, repeatable)")
        ->check(CLI::Validator(
            [](std::string& value) {
                // CLI11 takes an empty string as "accepted" and any other text as the error
                // message.
                return parseStatusFault(value) ? std::string()
                                               : "expected REGEX=CODE with a valid regular expression and a "
                                                 "status from 200 to 599, got " +
                                                     value;
            },
            "REGEX=CODE"));
    std::uint64_t closeAfter = 0;
    CLI::Option* closeAfterOption =
        serveApp
            ->add_option("--fault-close-after", closeAfter, "test fault: cut every file body after N bytes")
            // Checked before conversion, which would take "-5" for a huge unsigned number.
            ->check(CLI::Validator(
                [](std::string& value) {
                    // Digits only, so signs, spaces and an empty value are refused before
                    // conversion.
                    return value.find_first_not_of("0123456789") == std::string::npos && !value.empty()
                               ? std::string()
                               : "expected a number of bytes, got " + value;
                },
                "N"));
    // The upper limit is one hour, 60 * 60 * 1000 milliseconds. The lower one turns a negative
    // delay into a usage error here instead of an exception from ContentServer.
    serveApp->add_option("--fault-delay", serve.faults.delayMs, "test fault: wait MS milliseconds before each answer")
        ->check(CLI::Range(0, 3'600'000));
    serveApp->add_option("--fault-bandwidth", serve.faults.bytesPerSecond,
                         "test fault: send file bodies at about N bytes a second");
    std::string holdPattern;
    CLI::Option* holdOption =
        serveApp
            ->add_option("--fault-hold", holdPattern,
                         "test fault: leave GET/HEAD of a path matching REGEX unanswered until the server stops")
            ->type_name("REGEX")
            ->check(CLI::Validator(
                [](std::string& value) {
                    try {
                        std::regex check(value, std::regex::ECMAScript);
                        return std::string();
                    } catch (const std::regex_error&) {
                        return "expected a regular expression, got " + value;
                    }
                },
                "REGEX"));

    std::filesystem::path packSource, packSite;
    CLI::App* pack = app.add_subcommand("pack", "build a content site from plain sources (samples/content/site.json)");
    pack->add_option("SOURCE", packSource, "the site's source description")->required()->check(CLI::ExistingFile);
    pack->add_option("SITE", packSite, "the site folder to write")->required();

    std::filesystem::path verifySite;
    CLI::App* verify = app.add_subcommand("verify", "check a content site: catalogs, named files, packages");
    verify->add_option("SITE", verifySite, "the site folder")->required();

    // Shared by fmt and check, which cannot both be given because scene requires exactly one
    // subcommand.
    std::vector<std::filesystem::path> sceneFiles;
    CLI::App* scene = app.add_subcommand("scene", "scene and prefab files (resources/scenes)");
    scene->require_subcommand(1);
    CLI::App* sceneFmt = scene->add_subcommand("fmt", "rewrite scene files in canonical form");
    sceneFmt->add_option("FILE", sceneFiles, "scene or prefab files")->required()->check(CLI::ExistingFile);
    CLI::App* sceneCheck =
        scene->add_subcommand("check", "list scene files not in canonical form or not loading (status 1 if any)");
    sceneCheck->add_option("FILE", sceneFiles, "scene or prefab files")->required()->check(CLI::ExistingFile);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help also arrives here as a ParseError; exit() prints the help or the error and
        // returns the matching exit code.
        return app.exit(e);
    }

    if (encrypt->parsed()) return encryptCommand(password, std::cin, std::cout, std::cerr);
    if (decrypt->parsed()) return decryptCommand(password, std::cin, std::cout, std::cerr);
    if (sceneFmt->parsed()) return sceneFmtCommand(sceneFiles, std::cout, std::cerr);
    if (sceneCheck->parsed()) return sceneCheckCommand(sceneFiles, std::cout, std::cerr);
    if (pack->parsed()) {
        try {
            SampleSitePacker::pack(packSource, packSite);
            return kExitOk;
        } catch (const std::exception& e) {
            std::cerr << "glimmora-content pack: " << e.what() << "\n";
            return kExitFailure;
        }
    }

    if (verify->parsed()) return verifyCommand(verifySite, std::cout, std::cerr);

    // The option's check has already run the same parser over each text, so the optional holds a
    // value here. The command-line order is kept, and it matters because the first matching rule
    // wins.
    for (const std::string& text : statusFaults) serve.faults.statusFor.push_back(*parseStatusFault(text));
    // The count, not the value, tells whether the option was given: 0 is a valid setting that cuts
    // a body before its first byte, while leaving the option out means no cut.
    if (closeAfterOption->count() > 0) serve.faults.closeAfterBytes = closeAfter;
    // afterBytes stays empty, so requests are held before their answer. This tool never calls
    // releaseAll(), so they wait until stop() answers them with 503.
    if (holdOption->count() > 0) serve.faults.hold = ContentServer::HoldFault{holdPattern};
    // The server's own threads block SIGPIPE; ignoring it process-wide as well means no write to
    // a client that went away, from whichever thread, can end the server.
    std::signal(SIGPIPE, SIG_IGN);
    // Block the signals before the server starts its threads, so that they inherit the mask.
    TerminationSignals signals;
    // The wait runs on this thread, inside serveCommand, after the URL has been printed. The
    // captured signals object outlives the call, so the mask is restored only after the server has
    // stopped and its listener thread has been joined.
    return serveCommand(serve, std::cout, std::cerr, [&signals] {
        const int signal = signals.wait();
        spdlog::info("received {}, stopping", signal == SIGINT ? "SIGINT" : "SIGTERM");
    });
}

}  // namespace tools
