// glimmora: the app. In a window by default; --headless runs the same scene offscreen on a
// virtual clock for scripts, tests and the demo.

#include <CLI/CLI.hpp>

#include "app/App.h"
#include "app/MakeCommand.h"

namespace {

// `glimmora make ...`: one video from the command line.
int make(int argc, char** argv) {
    // Each add_option below keeps a reference to a field of o, so o must outlive cli, and its
    // fields hold the user's values only after parse() returns. An optional field whose option is
    // not given stays empty, which lets runMake tell "not given" from a value.
    MakeOptions o;
    CLI::App cli{"Makes one video with the app's own scene, headless; prints the MP4's path last", "glimmora make"};
    // required() makes parse() throw when the option is missing, though --help still works without
    // it.
    cli.add_option("--template", o.templateName, "the template: its catalog name or its package name")->required();
    // Paths collect in the order typed, and that order pairs photos with slots: --photo a.jpg
    // --photo b.jpg gives the first slot a.jpg and the second b.jpg.
    cli.add_option("--photo", o.photos, "a photo for the next photo slot (repeatable)");
    cli.add_option("--name", o.name, "the name typed into the template");
    cli.add_option("--music", o.music, "a music library track, by its title (installed when needed)");
    // Kept as raw text here: parse() accepts any string, and the split at the comma is left to
    // what runs after it.
    cli.add_option("--trim", o.trim,
                   "FROM,TO in seconds: only this window (up to 30 s) of the music, cut in the trim screen; "
                   "the --music track's, else the template's own");
    cli.add_option("--lyrics-theme", o.lyricsTheme, "a lyrics theme, by its package name");
    cli.add_option("--magic-theme", o.magicTheme, "a magic theme, by its package name");
    cli.add_option("--font", o.font, "a font of the lyrics, by its package name");
    cli.add_option("--filter", o.filter, "a photo filter, by the name on its button");
    cli.add_option("--transition", o.transition, "a photo transition, by the name on its button");
    cli.add_option("--server", o.server, "content server base address, ending in /");
    cli.add_option("--data-root", o.dataRoot, "the app's private data folder");
    cli.add_option("--pictures-dir", o.picturesDir, "the public pictures folder (the videos go below it)");
    // The match is exact and case-sensitive, so "bar" passes and "Bar" ends the parse with an
    // error. The default in MakeOptions is not checked, so it must stay one of these words.
    cli.add_option("--progress", o.progress, "progress on standard error: auto, bar, lines or none")
        ->check(CLI::IsMember({"auto", "bar", "lines", "none"}));
    cli.add_option("--log-level", o.logLevel, "trace, debug, info, warn, error or off");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by throwing too: exit() prints the help and returns 0. For a real
        // error it prints the message and returns its own code, such as 106 for a missing required
        // option, which is folded to 1 to keep to the two statuses that runMake documents.
        return cli.exit(e) == 0 ? 0 : 1;
    }
    return runMake(o);
}

}  // namespace

int main(int argc, char** argv) {
    // The word counts only as the first argument; after an option such as --headless it reaches
    // the parser below, which has no positional arguments and rejects it. The shift by one makes
    // "make" the argv[0] that CLI11 skips: `glimmora make --template X` arrives as three
    // arguments, with --template at index 1. The string_view compares the characters, where two
    // bare char pointers would compare addresses.
    if (argc > 1 && std::string_view(argv[1]) == "make") return make(argc - 1, argv + 1);
    AppOptions o;
    CLI::App cli{"Glimmora Video Maker"};
    cli.add_flag("--headless", o.headless, "run without a window, on a fixed-step virtual clock");
    cli.add_option("--data-root", o.dataRoot, "the app's private data folder");
    cli.add_option("--pictures-dir", o.picturesDir, "the public pictures folder (the videos go below it)");
    cli.add_option("--persistent-dir", o.persistentDir,
                   "the engine's persistent-data folder (default: the data root when given)");
    cli.add_option("--settings", o.settingsFile, "settings file (default $XDG_CONFIG_HOME/glimmora/settings.toml)");
    cli.add_option("--resources", o.resourcesDir, "folder of the packaged read-only files");
    cli.add_option("--server", o.server, "content server base address, ending in /");
    cli.add_option("--font-server", o.fontServer, "font server base address, ending in /");
    cli.add_option("--probe", o.probe, "connectivity probe address");
    cli.add_option("--frames", o.frames, "run this many frames, then quit (0: until the app quits)");
    // Zero and negative rates are refused while parsing, since a fixed step of one second divided
    // by the rate needs a positive rate.
    cli.add_option("--fps", o.fps, "frames per second of the virtual clock")->check(CLI::PositiveNumber);
    cli.add_flag("--unpaced", o.unpaced, "headless: run frames as fast as possible (same virtual time)");
    cli.add_option("--log-level", o.logLevel, "trace, debug, info, warn, error or off");
    cli.add_option("--answer", o.dialogAnswers, "headless: press this dialog button next (repeatable)");
    cli.add_option("--low-memory-at-frame", o.lowMemoryAtFrame, "headless: raise the low-memory signal at frame N");
    cli.add_option("--scene", o.scene, "scene to load");
    cli.add_option("--screenshot", o.screenshot, "headless: write a PNG of the last frame to this file");
    cli.add_option("--tap", o.taps, "headless: FRAME:PATH taps the object at PATH after FRAME frames (repeatable)");
    cli.add_option("--key", o.keys,
                   "headless: FRAME:KEY presses a key (back, enter, backspace, delete, left, right) after FRAME frames "
                   "(repeatable)");
    cli.add_option("--type", o.typed,
                   "headless: FRAME:TEXT types TEXT into the focused field after FRAME frames (repeatable)");
    cli.add_option("--screenshot-at", o.screenshotsAt, "headless: FRAME:FILE writes a PNG of frame FRAME (repeatable)");
    cli.add_option(
        "--wait-for", o.waitFor,
        "headless: the FRAMEs of --tap and --screenshot-at count from when the object at this path is active");
    cli.add_option("--print-text", o.printTexts,
                   "headless: print the text at this scene path whenever it changes (repeatable)");
    cli.add_option("--pick", o.picks,
                   "headless: the gallery answers its next pick with FILE (repeatable; none left: cancelled)");
    cli.add_option("--drag", o.drags,
                   "headless: FRAME:X1,Y1:X2,Y2 drags a finger between two screen points (pixels, top-left origin)");
    cli.add_option("--pinch", o.pinches,
                   "headless: FRAME:X,Y:SCALE pinches two fingers about a point, apart by SCALE (repeatable)");
    cli.add_option("--show", o.show, "activate the object at this scene path after loading (repeatable)");
    cli.add_option("--hide", o.hide, "deactivate the object at this scene path after loading (repeatable)");
    // The macro wraps parse() in a try block and returns from main on --help or an error, so
    // runApp starts only with fully parsed options. Unlike make(), it passes CLI11's own error
    // code on as the exit status.
    CLI11_PARSE(cli, argc, argv);
    return runApp(o);
}
