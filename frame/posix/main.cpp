// fenwarth: Fenwarth's saver for Linux desktops, X11 or Wayland, chosen when it
// starts. The command line, the stop signals and the choice are made here once;
// each window system's side does the rest behind the same two calls.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/posix/event_wait.h"
#include "common/posix/failure.h"
#include "frame/options.h"
#include "frame/window_system.h"

namespace {

const WindowSystemSide* BuiltSide(WindowSystem system)
{
    for (const WindowSystemSide* const* side = kBuiltWindowSystems; *side != nullptr; ++side) {
        if ((*side)->system == system) return *side;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const SaverParse parsed =
        ParseSaverOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
    if (parsed.outcome == ParseOutcome::Help || parsed.outcome == ParseOutcome::Version) {
        std::fputs(parsed.outcome == ParseOutcome::Help ? SaverUsage().c_str() : SaverVersion().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitEnded : kExitFailed;
    }
    if (parsed.outcome == ParseOutcome::Error) return Fail(kSaverName, parsed.error, kExitBadArguments);
    const SaverOptions& options = parsed.options;

    if (!WatchStopSignals()) return Fail(kSaverName, "cannot watch for signals", kExitFailed);
    const WindowSystemTries tries =
        WindowSystemsToTry(options, std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    std::string failure;
    for (int32_t i = 0; i < tries.count; ++i) {
        const WindowSystemSide* side = BuiltSide(tries.systems[i]);
        if (side == nullptr) {
            failure = std::string("built without ") + WindowSystemName(tries.systems[i]);
            continue;
        }
        const Connection connection = side->connect(options);
        if (connection.handle != nullptr) return side->run(connection.handle, options);
        failure = connection.failure;
    }
    return Fail(kSaverName, failure, kExitFailed);
}
